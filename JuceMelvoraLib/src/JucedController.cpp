#include "JuceMelvoraLib/src/JucedController.h"

#include "JuceMelvoraLib/src/JucedFileManager.h"
#include "JuceMelvoraLib/src/JucedMessageThread.h"
#include "JuceMelvoraLib/src/JucedPresetManager.h"
#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "JuceMelvoraLib/src/protection/ZlibChunkStreams.h"
#include "JuceMelvoraLib/src/JucedToolkitAccess.h"
#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <cstring>
#include <mutex>
#include <vector>

namespace Sylo
{
namespace
{
// Live controllers. Hosts create and destroy controllers on their GUI thread; not locked.
std::vector<JucedController*>& ActivePlugins()
{
    static std::vector<JucedController*> sActivePlugins;
    return sActivePlugins;
}


std::u16string ToText(const ParamValue& value)
{
    if (value.GetType() == kString256)
        return value.GetString256()->ToU16String();
    if (value.GetType() == kString32)
        return value.GetString32()->ToU16String();
    return {};
}
} // namespace

// Posted messages reach the controller through a mailbox that every queued message keeps
// alive; the controller detaches from it before it is taken apart, so a message handled on the
// toolkit's thread never reaches a controller that is being destroyed on another thread.
class JucedController::UiMailbox final
{
public:
    explicit UiMailbox(JucedController* owner) : mOwner(owner) {}

    void Deliver(int32_t type, int32_t a, int32_t b, void* pointer)
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        if (mOwner != nullptr)
            mOwner->HandleUiMessage(type, a, b, pointer);
    }

    void Detach()
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        mOwner = nullptr;
    }

private:
    std::recursive_mutex mMutex;
    JucedController* mOwner;
};

// Hands feedback values that arrived off the GUI thread to their parameters, on the message thread.
// While values come the drain looks for them every few milliseconds (a look hands on all that
// came since the last one); after a look without any it stops looking and waits to be woken by
// the next value, so that an idle editor costs almost no wake-ups (the processor still reports
// its load twice a second). Values come from the thread that delivers the processor's messages,
// never the audio thread, so waking the message thread from there is allowed.
class JucedController::FeedbackDrain final : public juce::Timer, private juce::AsyncUpdater
{
public:
    explicit FeedbackDrain(JucedController& controller) : mController(controller) {}

    ~FeedbackDrain() override { cancelPendingUpdate(); }

    void Start() { startTimer(kFeedbackDrainMs); }

    // Any thread: a value waits where none waited before.
    void Wake()
    {
        if (mWaiting.exchange(false))
            triggerAsyncUpdate();
    }

    bool IsWaiting() const { return mWaiting.load(); }

    void timerCallback() override
    {
        if (mController.HasPendingFeedback())
        {
            mController.ApplyPendingFeedback();
            return;
        }
        stopTimer();
        mWaiting.store(true);
        // A value that came between the last look and now found the drain still looking, and
        // did not wake it.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (mController.HasPendingFeedback())
            Wake();
    }

private:
    void handleAsyncUpdate() override
    {
        mController.ApplyPendingFeedback();
        startTimer(kFeedbackDrainMs);
    }

    JucedController& mController;
    std::atomic<bool> mWaiting{false};
};

// The answers of one library operation asked for by our own hosts. An import asks its questions
// while it runs, so it keeps its answers as long as it runs.
class JucedController::FixedDialogs : public IPresetDialogs
{
public:
    FixedDialogs(std::string archive, int answer) : mArchive(std::move(archive)), mAnswer(answer) {}
    bool ChooseExportFile(std::string& path) override { path = mArchive; return !path.empty(); }
    bool ChooseImportFile(std::string& path) override { path = mArchive; return !path.empty(); }
    int AskOverwrite(const std::string&) override { return mAnswer; }
    void ShowMessage(const std::string& title, const std::string& text) override { mMessage = title + ": " + text; }
    std::string mMessage;

private:
    std::string mArchive;
    int mAnswer;
};

JucedController::JucedController(PotardMappingFactory* curveFactory) : BaseController(curveFactory)
{
    if (!JucedMessageThread::IsToolkitInitialised())
        JucedMessageThread::InitialiseToolkit();
    mMailbox = std::make_shared<UiMailbox>(this);
    // The compression streams of preset files: made by the first controller, deleted when the last
    // of their users (the controllers and the preset jobs that run) lets go.
    SyloGzipStreamFactory::Acquire();
    mPresetManager = std::make_unique<JucedPresetManager>(this, this, this);
    // Until the editor's error dialog exists, errors go to standard output and are kept for our
    // own hosts to read.
    mPresetManager->SetErrorReporter([this](const std::string& text) {
        {
            std::lock_guard<std::mutex> lock(mErrorMutex);
            mLastPresetError = text;
            ++mPresetErrorCount;
        }
        std::printf("%s", text.c_str());
        std::fflush(stdout);
        ShowPresetError(text);
    });
    mFeedbackDrain = std::make_unique<FeedbackDrain>(*this);
    mFeedbackDrain->Start();
    // Listed last: a construction that throws leaves no dangling entry behind.
    ActivePlugins().push_back(this);
}

JucedController::~JucedController()
{
    StopUiMessages();
    mPresetManager.reset();
    auto& plugins = ActivePlugins();
    const auto it = std::find(plugins.begin(), plugins.end(), this);
    SYLO_ASSERT(it != plugins.end());
    if (plugins.size() == 1 && it != plugins.end())
        JucedMessageThread::ShutdownToolkit();
    if (it != plugins.end())
        plugins.erase(it);
    SyloGzipStreamFactory::Release();
}

int32_t JucedController::GetActivePluginCount()
{
    return static_cast<int32_t>(ActivePlugins().size());
}

bool JucedController::IsActivePlugin(const JucedController* controller)
{
    const auto& plugins = ActivePlugins();
    return std::find(plugins.begin(), plugins.end(), controller) != plugins.end();
}

bool JucedController::IsGuiThread() const
{
    return BaseController::IsGuiThread() || juce::MessageManager::existsAndIsCurrentThread();
}

void JucedController::PostUiMessage(int32_t type, int32_t a, int32_t b, void* pointer)
{
    if (mMailbox == nullptr)
        return;
    std::shared_ptr<UiMailbox> mailbox = mMailbox;
    juce::MessageManager::callAsync([mailbox, type, a, b, pointer] { mailbox->Deliver(type, a, b, pointer); });
}

void JucedController::StopUiMessages()
{
    if (mMailbox != nullptr)
        mMailbox->Detach();
    if (mFeedbackDrain != nullptr)
    {
        // No callback is running while the message thread is held.
        JucedToolkitAccess access;
        const std::lock_guard<std::mutex> lock(mFeedbackDrainMutex);
        mFeedbackDrain.reset();
    }
}

void JucedController::OnFeedbackPending()
{
    const std::lock_guard<std::mutex> lock(mFeedbackDrainMutex);
    if (mFeedbackDrain != nullptr)
        mFeedbackDrain->Wake();
}

bool JucedController::IsFeedbackDrainWaiting() const
{
    const std::lock_guard<std::mutex> lock(mFeedbackDrainMutex);
    return mFeedbackDrain != nullptr && mFeedbackDrain->IsWaiting();
}

Steinberg::tresult PLUGIN_API JucedController::terminate()
{
    StopUiMessages();
    return BaseController::terminate();
}

void JucedController::HandleUiMessage(int32_t type, int32_t, int32_t b, void*)
{
    switch (type)
    {
    case kUpdatePresetDisplay: UpdatePresetDisplay(); break;
    case kGetEditorView:
        GetEditorView();
        // The processor has answered: a preset asked for meanwhile starts now.
        if (mPresetManager != nullptr)
            mPresetManager->RunNextQueuedJob();
        break;
    case kPresetJobDone:
        if (mPresetManager != nullptr)
            mPresetManager->OnJobDone(b);
        OnPresetJobDone(b);
        break;
    case kPresetJobFailed:
        if (mPresetManager != nullptr)
            mPresetManager->OnJobFailed();
        OnPresetJobFailed();
        break;
    case kPresetImportQuestion:
        if (mPresetManager != nullptr)
            mPresetManager->OnImportQuestion();
        break;
    case kPresetImportDone:
        if (mPresetManager != nullptr)
            mPresetManager->OnImportDone();
        break;
    default: SYLO_ASSERT(0); break;
    }
}

void JucedController::StartPresetManager()
{
    mPresetManager->Initialize();
    mPresetManager->LoadPreferences();
}

void JucedController::StopPresetManager()
{
    mPresetManager->Shutdown();
}

void JucedController::OnPresetAcknowledged()
{
    mPresetManager->OnProcessorAnswer();
}

namespace
{
// A host's path as the preset code holds it; false, said as the job would say it, when it is too
// long to be held (it is never cut or emptied).
bool PathFromUtf8(JucedPresetManager& manager, const char* path, int32_t kind, PathString& out)
{
    try
    {
        out = JucedFileManager::PathOf(juce::String::fromUTF8(path != nullptr ? path : ""));
        return true;
    }
    catch (...)
    {
        manager.ReportError(PresetManager::DescribeJobFailure(kind, std::current_exception()));
        return false;
    }
}
} // namespace

Steinberg::tresult PLUGIN_API JucedController::SavePresetToFile(const char* path)
{
    PathString file;
    return PathFromUtf8(*mPresetManager, path, kSavePreset, file) && mPresetManager->SavePresetFile(file)
               ? Steinberg::kResultOk
               : Steinberg::kResultFalse;
}

Steinberg::tresult PLUGIN_API JucedController::LoadPresetFromFile(const char* path)
{
    PathString file;
    return PathFromUtf8(*mPresetManager, path, kLoadPreset, file) && mPresetManager->LoadPresetFile(file)
               ? Steinberg::kResultOk
               : Steinberg::kResultFalse;
}

namespace
{
// Waits until done() holds or timeoutMs ran out. On the toolkit's own thread what the wait is for
// arrives through its queue (completions, the finished listing), so that is dispatched meanwhile.
template <typename Done> Steinberg::tresult WaitUntil(Steinberg::int32 timeoutMs, Done done)
{
    const juce::uint32 end = juce::Time::getMillisecondCounter() + juce::uint32(std::max(0, timeoutMs));
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return Steinberg::kResultFalse;
        if (juce::MessageManager::existsAndIsCurrentThread())
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        else
            juce::Thread::sleep(5);
    }
    return Steinberg::kResultTrue;
}
} // namespace

Steinberg::tresult PLUGIN_API JucedController::WaitForPresetJobs(Steinberg::int32 timeoutMs)
{
    return WaitUntil(timeoutMs, [this] { return mPresetManager->IsIdle() && !mPresetManager->IsImportRunning(); });
}

Steinberg::tresult PLUGIN_API JucedController::WaitForLibraryList(Steinberg::int32 timeoutMs)
{
    return WaitUntil(timeoutMs, [this] {
        IPresetListCache** holder = mPresetManager->GetPresetListCacheHolder();
        return holder == nullptr || *holder == nullptr || (*holder)->IsReady();
    });
}

Steinberg::int32 PLUGIN_API JucedController::GetLastPresetError(char* buffer, Steinberg::int32 size)
{
    std::lock_guard<std::mutex> lock(mErrorMutex);
    if (buffer != nullptr && size > 0)
    {
        const size_t n = std::min(mLastPresetError.size(), size_t(size - 1));
        std::memcpy(buffer, mLastPresetError.data(), n);
        buffer[n] = 0;
    }
    return mPresetErrorCount;
}

namespace
{
// Runs work on the toolkit's thread, where the library operations and the list live.
void RunOnToolkitThread(const std::function<void()>& work)
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr || manager->isThisTheMessageThread())
    {
        work();
        return;
    }
    manager->callFunctionOnMessageThread(
        [](void* w) -> void* {
            (*static_cast<const std::function<void()>*>(w))();
            return nullptr;
        },
        const_cast<std::function<void()>*>(&work));
}

// Our own hosts ask from a thread of their own and want the list as it is after a rescan: they
// wait for a pending rebuild there (bounded). The toolkit's thread never waits for one. True when
// the list is the one after the rescan.
bool WaitForListOffToolkitThread(JucedPresetManager* manager)
{
    return !juce::MessageManager::existsAndIsCurrentThread() && manager->WaitForList(true);
}

NameString NameFromUtf8(const char* text)
{
    return FromJuceString<128>(juce::String::fromUTF8(text != nullptr ? text : ""));
}
} // namespace

Steinberg::int32 PLUGIN_API JucedController::ListLibrary(char* buffer, Steinberg::int32 size)
{
    std::string text;
    WaitForListOffToolkitThread(mPresetManager.get());
    RunOnToolkitThread([&] {
        IPresetListCache** holder = mPresetManager->GetPresetListCacheHolder();
        if (holder == nullptr || *holder == nullptr)
            return;
        for (const BankInfo* bank : (*holder)->WaitForBanks())
        {
            const juce::String bankName = ToJuceString(bank->GetName());
            text += ("bank\t" + bankName + "\t" + (bank->IsFactory() ? "F" : "U") + "\n").toStdString();
            for (const PresetInfo* preset : bank->GetPresets())
                text += ("preset\t" + bankName + "\t" + ToJuceString(preset->GetName()) + "\t"
                         + ToJuceString(preset->GetType().GetName()) + "\n")
                            .toStdString();
        }
    });
    if (buffer != nullptr && size > 0)
    {
        const size_t n = std::min(text.size(), size_t(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return Steinberg::int32(text.size() + 1);
}

Steinberg::tresult PLUGIN_API JucedController::ExportPresetArchive(const char* bank, const char* type,
                                                                   const char* name, const char* archive)
{
    bool done = false;
    FixedDialogs dialogs(archive != nullptr ? archive : "", IPresetDialogs::kKeepLocal);
    // The export works on the list: a pending one is waited for here (the toolkit's thread would
    // refuse it).
    WaitForListOffToolkitThread(mPresetManager.get());
    RunOnToolkitThread([&] {
        IPresetDialogs* previous = mPresetManager->GetDialogs();
        mPresetManager->SetDialogs(&dialogs);
        done = mPresetManager->ExportPresets(NameFromUtf8(bank), NameFromUtf8(type), NameFromUtf8(name));
        mPresetManager->SetDialogs(previous);
    });
    if (!dialogs.mMessage.empty())
        mPresetManager->ReportError(dialogs.mMessage);
    return done ? Steinberg::kResultOk : Steinberg::kResultFalse;
}

Steinberg::tresult PLUGIN_API JucedController::ImportPresetArchive(const char* archive, Steinberg::int32 answer)
{
    // The answers go with this import alone: the dialogs the manager has (the editor's) stay.
    const std::string path = archive != nullptr ? archive : "";
    auto answers = std::make_shared<FixedDialogs>(path, int(answer));
    std::shared_ptr<const JucedPresetManager::ImportTally> tally;
    RunOnToolkitThread([&] { tally = mPresetManager->ImportArchive(path, answers); });
    if (tally == nullptr)
        return Steinberg::kResultFalse;
    // The import runs off the toolkit's thread and asks its questions there; the rescan that
    // follows it lists what came in. On the toolkit's thread nothing waits: the import has started.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return Steinberg::kResultOk;
    // Elsewhere the wait goes on for as long as the import moves on, however many entries it has:
    // its bound is for an import that stalls, which has not ended (kResultFalse).
    for (size_t started = tally->mEntriesStarted.load(); !WaitForListOffToolkitThread(mPresetManager.get());)
    {
        const size_t now = tally->mEntriesStarted.load();
        if (!mPresetManager->IsImportRunning())
            break; // it has ended; only its listing is slow
        if (now == started)
            return Steinberg::kResultFalse;
        started = now;
    }
    return tally->mImported.load() > 0 ? Steinberg::kResultOk : Steinberg::kResultFalse;
}

Steinberg::tresult PLUGIN_API JucedController::queryInterface(const Steinberg::TUID iid, void** obj)
{
    if (IPresetFileAccess::IsIid(iid))
    {
        addRef();
        *obj = static_cast<IPresetFileAccess*>(this);
        return Steinberg::kResultOk;
    }
    return BaseController::queryInterface(iid, obj);
}

std::u16string JucedController::GetDisplayText(ParamId id, int32_t kind)
{
    BaseParameter* param = GetParameter(id);
    if (!SYLO_ASSERT(param != 0))
        return {};
    return ToText(param->GetDisplayValue(kind));
}

std::u16string JucedController::GetParamTooltipText(ParamId id)
{
    if (InternalParamIds::IsInternalParamKind(ParamBlockKinds::kShared, id))
        return {};
    BaseParameter* param = GetParameter(id);
    if (!SYLO_ASSERT(param != 0))
        return {};
    std::u16string text = param->GetTitle();
    text += u": ";
    text += ToText(param->GetDisplayValue(0));
    text += u" ";
    text += UnitLabels::GetText(ParameterDescriptors::GetDescriptor(id).mUnitLabel);
    return text;
}

void JucedController::ShowParamTooltip(ParamId id, juce::Component* component)
{
    const std::u16string text = GetParamTooltipText(id);
    if (!text.empty())
        ShowTooltipText(component, text);
}

void JucedController::ScheduleTooltipHide(ParamId id)
{
    if (InternalParamIds::IsInternalParamKind(ParamBlockKinds::kShared, id))
        return;
    HideTooltipAt(juce::Time::getMillisecondCounter() + kTooltipHideDelayMs);
}
} // namespace Sylo
