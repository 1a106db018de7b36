#include "standalonevst3/src/Vst3Plugin.h"

#include "standalonevst3/src/StandalonePaths.h"

#include "SharedSources/SyloAssert.h"
#include "SharedSources/SyloIdentity.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/base/smartpointer.h"
#include "public.sdk/source/common/memorystream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
namespace
{
constexpr const char* kViewName = Identity::kProductName;

// A stream over the bytes.
IPtr<MemoryStream> StreamOver(std::vector<char>& bytes)
{
    auto stream = owned(new MemoryStream());
    int32 written = 0;
    if (!bytes.empty())
        stream->write(bytes.data(), static_cast<int32>(bytes.size()), &written);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return stream;
}

std::vector<char> BytesOf(MemoryStream& stream)
{
    const char* data = stream.getData();
    return std::vector<char>(data, data + stream.getSize());
}

std::string Quoted(const std::string& path)
{
    return "\"" + std::filesystem::path(path).filename().string() + "\"";
}

// A whole path in quotes, for a file the user may have to find.
std::string QuotedPath(const std::string& path)
{
    return "\"" + path + "\"";
}

// Why a last-state file cannot be read (empty when it can), and its bytes.
std::string ReadStateFile(const std::string& path, std::vector<char>& bytes)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (!fs::exists(status))
        return Quoted(path) + " is missing";
    if (fs::is_directory(fs::status(path, error)))
        return Quoted(path) + " is a folder, not a file";
    if (!fs::is_regular_file(fs::status(path, error)))
        return Quoted(path) + " is not a regular file";
    errno = 0;
    if (!StandalonePaths::ReadWholeFile(path, bytes))
        return Quoted(path) + " cannot be read (" + std::strerror(errno != 0 ? errno : EIO) + ")";
    return {};
}
} // namespace

Vst3Plugin::Vst3Plugin(Vst3PluginLoader* loader) : mLoader(loader)
{
    mHandler = new Vst3PluginHandler();
    if (mLoader != nullptr)
    {
        if (mLoader->mComponent == nullptr)
            mInstancesCreated = mLoader->CreateInstances();
        else
            mInstancesCreated = mLoader->mController != nullptr;
        mProcessor = mLoader->mComponent;
        mController = mLoader->mController;
    }
    if (mProcessor != nullptr)
    {
        // The plug-in declares no audio input; the host asks for it anyway and ignores the answers.
        mProcessor->activateBus(kAudio, kInput, 0, true);
        mProcessor->activateBus(kEvent, kInput, 0, true);
        mProcessor->activateBus(kAudio, kOutput, 0, true);
    }
    mCommunicationThread = std::make_unique<Vst3PrivateCommunicationThread>();
}

Vst3Plugin::~Vst3Plugin()
{
    // No message may reach an object that is being saved or taken apart.
    mCommunicationThread->Stop();
    if (mSaveStateAtEnd)
        SaveLastState();
    DetachView();
    mHandler->SetController(nullptr);
    if (mLoader != nullptr)
        mLoader->ReleaseInstances();
    mProcessor = nullptr;
    mController = nullptr;
    mHandler->release();
    mHandler = nullptr;
    // Deletes the proxies with any message that was sent during termination.
    mCommunicationThread.reset();
    mLoader.reset();
}

tresult PLUGIN_API Vst3Plugin::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugFrame::iid))
    {
        addRef();
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
        return mRunLoop.queryInterface(iid, obj);
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API Vst3Plugin::addRef()
{
    return static_cast<uint32>(++mRefCount);
}

uint32 PLUGIN_API Vst3Plugin::release()
{
    return static_cast<uint32>(--mRefCount);
}

bool Vst3Plugin::initController()
{
    if (!isValid())
        return false;
    bool result = mController->setComponentHandler(mHandler) == kResultOk;

    IConnectionPoint* componentPoint = nullptr;
    IConnectionPoint* controllerPoint = nullptr;
    mProcessor->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&componentPoint));
    mController->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&controllerPoint));
    result = result && componentPoint != nullptr && controllerPoint != nullptr;
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        // Controller -> proxy A -> component; component -> proxy B -> controller.
        auto* proxyA = new Vst3ConnectionPointProxy(componentPoint);
        auto* proxyB = new Vst3ConnectionPointProxy(controllerPoint);
        mCommunicationThread->AddConnectionPointProxy(proxyA);
        mCommunicationThread->AddConnectionPointProxy(proxyB);
        if (controllerPoint->connect(proxyA) != kResultOk)
            result = false;
        if (componentPoint->connect(proxyB) != kResultOk)
            result = false;
    }
    // The proxies point at the connection points without counting; the objects live until the
    // delivery thread has stopped.
    if (componentPoint != nullptr)
        componentPoint->release();
    if (controllerPoint != nullptr)
        controllerPoint->release();

    // Saved at quit unless the restore finds a last state that it can neither use nor keep aside.
    mSaveStateAtEnd = true;
    RestoreLastState();
    mHandler->SetController(mController);
    return result;
}

void Vst3Plugin::RestoreLastState()
{
    namespace fs = std::filesystem;
    const StandalonePaths::LastStatePaths paths = StandalonePaths::GetLastStatePaths();
    StandalonePaths::LastStateFolderLock lock(paths);
    // Without the lock another program is in the middle of its save: its files are its own.
    if (!lock.IsHeldElsewhere())
        StandalonePaths::FinishInterruptedSave(paths);
    std::error_code error;
    const bool processorExists = fs::exists(fs::symlink_status(paths.mProcessor, error));
    const bool controllerExists = fs::exists(fs::symlink_status(paths.mController, error));
    if (!processorExists && !controllerExists)
        return; // a first start
    const std::string why = RestoreFrom(paths);
    if (why.empty())
        return;

    // What was not restored is not overwritten at quit: it is kept under another name, where the
    // user can find it.
    std::string notice = "The last state was not restored: " + why + ".";
    if (lock.IsHeldElsewhere())
    {
        // Another program has been saving for seconds (it may have been between its two files):
        // nothing here is renamed, and this run's state will be kept beside them at quit.
        notice += " Another program has held the folder " + QuotedPath(StandalonePaths::ProductDataFolder())
                  + " for more than 2 s while saving its state; the files are left as they are.";
        mSaveStateAside = true;
        mLastStateNotice = notice;
        std::printf("%s\n", notice.c_str());
        std::fflush(stdout);
        return;
    }
    std::string kept;
    for (const std::string& path : {paths.mProcessor, paths.mController})
    {
        if (!fs::exists(fs::symlink_status(path, error)))
            continue;
        std::string reason;
        const std::string target = StandalonePaths::KeepAside(path, reason);
        if (target.empty())
        {
            notice += " \"" + path + "\" could not be kept aside (" + reason
                      + "), so this run will not save its state over it.";
            mSaveStateAtEnd = false;
            continue;
        }
        kept += (kept.empty() ? " Kept \"" : " and \"") + path + "\" as \"" + target + "\"";
    }
    if (!kept.empty())
        notice += kept + "; the instrument starts without it.";
    mLastStateNotice = notice;
    std::printf("%s\n", notice.c_str());
    std::fflush(stdout);
}

std::string Vst3Plugin::RestoreFrom(const StandalonePaths::LastStatePaths& paths)
{
    std::vector<char> processorBytes;
    std::vector<char> controllerBytes;
    std::string why = ReadStateFile(paths.mProcessor, processorBytes);
    const std::string controllerWhy = ReadStateFile(paths.mController, controllerBytes);
    if (why.empty() || controllerWhy.empty())
        why += controllerWhy;
    else
        why += "; " + controllerWhy;
    if (!why.empty())
        return why;

    // All three calls are made even when one refuses, so that the controller shows what the
    // processor took of the state.
    IPtr<MemoryStream> processorStream = StreamOver(processorBytes);
    IPtr<MemoryStream> controllerStream = StreamOver(controllerBytes);
    bool processorTaken = mProcessor->setState(processorStream) == kResultOk;
    processorStream->seek(0, IBStream::kIBSeekSet, nullptr);
    processorTaken = mController->setComponentState(processorStream) == kResultOk && processorTaken;
    const bool controllerTaken = mController->setState(controllerStream) == kResultOk;
    if (!processorTaken)
        why = "the instrument refused the contents of " + Quoted(paths.mProcessor);
    if (!controllerTaken)
        why += (why.empty() ? "the instrument refused the contents of " : " and of ") + Quoted(paths.mController);
    return why;
}

void Vst3Plugin::SaveLastState()
{
    const StandalonePaths::LastStatePaths paths = StandalonePaths::GetLastStatePaths();
    // Both states are taken whole into memory first: the files are replaced as a pair or not at
    // all, so a failing getState leaves the previous pair.
    auto processorStream = owned(new MemoryStream());
    auto controllerStream = owned(new MemoryStream());
    if (!SYLO_ASSERT((mProcessor->getState(processorStream) == Steinberg::kResultOk))
        || !SYLO_ASSERT((mController->getState(controllerStream) == Steinberg::kResultOk)))
    {
        std::printf("The last state was not saved: the instrument did not give its state. The previous files are kept.\n");
        std::fflush(stdout);
        return;
    }
    StandalonePaths::LastStateFolderLock lock(paths);
    std::string error;
    if (lock.IsHeldElsewhere() || mSaveStateAside)
    {
        // The files are another program's to write now (it holds the lock), or were not restored
        // and could not be checked: this run's state goes beside them, said with where.
        const std::vector<std::string> kept =
            StandalonePaths::WriteLastStateAside(paths, BytesOf(*processorStream), BytesOf(*controllerStream), error);
        const std::string folder = QuotedPath(StandalonePaths::ProductDataFolder());
        const std::string why =
            lock.IsHeldElsewhere()
                ? "another program has held the folder " + folder + " for more than 2 s while saving its state"
                : std::string("the files there were not restored at start");
        if (kept.size() == 2)
            std::printf("The last state was not saved in place: %s. This run's state is kept as %s and %s.\n",
                        why.c_str(), QuotedPath(kept[0]).c_str(), QuotedPath(kept[1]).c_str());
        else
            std::printf("The last state was not saved: %s, and it could not be kept beside the files (%s).\n",
                        why.c_str(), error.c_str());
        std::fflush(stdout);
        return;
    }
    if (!StandalonePaths::WriteLastStatePair(paths, BytesOf(*processorStream), BytesOf(*controllerStream), error))
    {
        std::printf("Cannot write the last state files \"%s\" and \"%s\": %s. The previous ones are kept.\n",
                    paths.mProcessor.c_str(), paths.mController.c_str(), error.c_str());
        std::fflush(stdout);
    }
}

void Vst3Plugin::AttachView(Vst3ViewWindow* window)
{
    if (!isValid() || window == nullptr)
        return;
    mWindow = window;
    mView = mController->createView(kViewName);
    if (mView == nullptr)
        return;
    ViewRect rect{};
    mView->getSize(&rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top + window->GetExtraHeight();
    window->SetWindowSize(width, height, true);
    // The frame comes first: the editor asks it for the run loop when it is attached.
    mView->setFrame(this);
    if (mView->attached(window->GetNativeEditorParent(), kPlatformTypeX11EmbedWindowID) != kResultOk)
        ReportAssertion("mView->attached(...) == kResultOk", __FILE__, __LINE__);
    window->ShowWindow();
    window->SetPlugin(this);
}

void Vst3Plugin::DetachView()
{
    if (mView == nullptr)
        return;
    SYLO_ASSERT(Steinberg::kResultOk == mView->removed());
    mView->setFrame(nullptr);
    mView->release();
    mView = nullptr;
    if (mWindow != nullptr)
        mWindow->SetPlugin(nullptr);
    mWindow = nullptr;
}

tresult PLUGIN_API Vst3Plugin::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;
    ViewRect present{};
    view->getSize(&present);
    if (mWindow != nullptr)
    {
        const int width = present.right - present.left;
        const int height = newSize->bottom - newSize->top + mWindow->GetExtraHeight();
        mWindow->SetWindowSize(width, height, false);
    }
    view->onSize(newSize);
    return kResultOk;
}

IParameterChanges* Vst3Plugin::GetInputParameterChanges()
{
    mHandler->SwapParameterChanges();
    return mHandler->GetReadParameterChanges();
}

void Vst3Plugin::SetMidiControllerValue(int16 channel, CtrlNumber controller, float value)
{
    if (mController == nullptr)
        return;
    IMidiMapping* mapping = nullptr;
    if (!SYLO_ASSERT(mController->queryInterface(IMidiMapping::iid, reinterpret_cast<void**>(&mapping)) == kResultOk
                     && mapping != nullptr))
        return;
    ParamID id = 0;
    const tresult assigned = mapping->getMidiControllerAssignment(0, channel, controller, id);
    mapping->release();
    if (assigned != kResultOk)
        return;
    SYLO_ASSERT(value >= 0.f && value <= 1.f);
    mHandler->beginEdit(id);
    mHandler->performEdit(id, value);
    mHandler->endEdit(id);
    mController->setParamNormalized(id, value);
}
} // namespace Sylo
