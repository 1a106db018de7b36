#include "WrapperLib/src/Preset/PresetManager.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/ParamValue.h"
#include "WrapperLib/src/Preset/FileExceptions.h"
#include "WrapperLib/src/Preset/GzipStreamFactory.h"
#include "WrapperLib/src/Preset/PresetQueries.h"
#include "WrapperLib/src/VST3/IControllerProcessorNotifier.h"
#include "WrapperLib/src/VST3/IUIThreadMessenger.h"
#include "WrapperLib/src/VST3/ParamManagerInterface.h"

#include <chrono>
#include <cstdio>
#include <iostream>

namespace Sylo
{
namespace
{
ParamValue String32Value(const NameString& text)
{
    ParamValue value = ParamValue::OfType(kString32);
    // A kString32 value keeps at most 31 characters.
    value.SetString(text.GetBuffer(), std::min<uint32_t>(text.GetLength(), 31), false);
    return value;
}

// The exception's own first line, then what its code means in words.
std::string CodeText(const char* what, const char* meaning)
{
    return std::string(what) + "\n" + meaning + "\n";
}
} // namespace

// One job as its worker thread runs it. What the job needs is copied in before the thread starts
// and the result goes out under the record's own lock, so that a job left behind by the shutdown
// touches nothing of the manager any more: only this record, the loader-saver and file manager
// that it then owns, and the compression streams' factory, whose use it holds while it runs. The
// record lives as long as its thread, and takes all of it along when it goes.
class PresetManager::JobRun final : public IPresetWorkerThreadClient
{
public:
    JobRun(int32_t kind, const PathString& path, LoaderSaverInFile* loaderSaver, IUIThreadMessenger* messenger)
        : mKind(kind), mPath(path), mLoaderSaver(loaderSaver), mMessenger(messenger)
    {
    }

    int32_t GetKind() const { return mKind; }
    const PathString& GetPath() const { return mPath; }
    bool IsSave() const { return mKind == kSavePreset || mKind == kSaveAndSelectPreset || mKind == kSavePreferences; }

    void DoJob(int32_t kind) override
    {
        int32_t result = IUIThreadMessenger::kPresetJobDone;
        std::string errorText;
        try
        {
            switch (kind)
            {
            case kSavePreset:
            case kSaveAndSelectPreset: mLoaderSaver->WritePresetFile(mPath); break;
            case kLoadPreset: mLoaderSaver->ReadPresetFile(mPath); break;
            case kSavePreferences: mLoaderSaver->WritePreferencesFile(mPath); break;
            case kLoadPreferences: mLoaderSaver->ReadPreferencesFile(mPath); break;
            default: SYLO_ASSERT(0); break;
            }
        }
        catch (...)
        {
            // The text goes with the completion; the GUI thread shows it.
            errorText = DescribeJobFailure(kind, std::current_exception());
            result = IUIThreadMessenger::kPresetJobFailed;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        if (mAbandoned)
            return;
        mErrorText = errorText;
        mMessenger->PostUiMessage(result, 0, kind, nullptr);
    }

    // From now on the job reports nothing (its manager may be gone when it ends), and it owns the
    // loader-saver and file manager it works with, if they are handed over.
    void Abandon(std::unique_ptr<LoaderSaverInFile> loaderSaver = nullptr,
                 std::unique_ptr<IFileManager> files = nullptr)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mAbandoned = true;
        mOwnedFiles = std::move(files);
        mOwnedLoaderSaver = std::move(loaderSaver);
    }

    std::string TakeErrorText()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return std::move(mErrorText);
    }

private:
    // The use of the factory goes last, after the tree and streams that may need it.
    GzipStreamFactory::Use mFactoryUse;
    const int32_t mKind;
    const PathString mPath;
    LoaderSaverInFile* const mLoaderSaver;
    IUIThreadMessenger* const mMessenger;
    std::mutex mMutex;
    bool mAbandoned = false;
    std::string mErrorText;
    // Declared in this order: the loader-saver goes before the file manager it reads through.
    std::unique_ptr<IFileManager> mOwnedFiles;
    std::unique_ptr<LoaderSaverInFile> mOwnedLoaderSaver;
};

PresetManager::PresetManager(ParamManagerInterface* params, IUIThreadMessenger* messenger,
                             IControllerProcessorNotifier* notifier)
    : mParamManager(params), mUiThreadMessenger(messenger), mNotifier(notifier)
{
}

PresetManager::~PresetManager()
{
    StopWatchdog();
    // The controller's terminate normally did this; a manager never started or terminated twice
    // has nothing left to stop.
    StopWorker();
}

uint32_t PresetManager::NowMs() const
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void PresetManager::SetErrorReporter(ErrorReporter reporter)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mErrorReporter = std::move(reporter);
}

void PresetManager::ShowError(const std::string& text)
{
    if (text.empty())
        return;
    if (mErrorReporter)
        mErrorReporter(text);
    else
        std::cout << text << std::flush;
}

void PresetManager::StartWatchdog()
{
    StopWatchdog();
    {
        std::lock_guard<std::mutex> lock(mWatchMutex);
        mWatchStop = false;
    }
    mWatchdog = std::thread([this] { WatchdogLoop(); });
}

void PresetManager::StopWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(mWatchMutex);
        mWatchStop = true;
    }
    mWatchCondition.notify_all();
    if (mWatchdog.joinable())
        mWatchdog.join();
}

void PresetManager::WakeWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(mWatchMutex);
    }
    mWatchCondition.notify_all();
}

void PresetManager::WatchdogLoop()
{
    std::unique_lock<std::mutex> lock(mWatchMutex);
    while (!mWatchStop)
    {
        if (mBusyFlags.load() != (kJobRunning | kWaitingForProcessor))
        {
            mWatchCondition.wait_for(lock, std::chrono::milliseconds(250));
            continue;
        }
        const uint32_t waited = NowMs() - mWaitingSinceMs.load();
        const uint32_t timeout = mAnswerTimeoutMs.load();
        if (waited < timeout)
        {
            mWatchCondition.wait_for(lock, std::chrono::milliseconds(timeout - waited));
            continue;
        }
        lock.unlock();
        if (CheckProcessorAnswer())
            mUiThreadMessenger->PostUiMessage(IUIThreadMessenger::kGetEditorView, 0, 0, nullptr);
        lock.lock();
    }
}

void PresetManager::Initialize()
{
    StartWatchdog();
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mFileManager = CreateFileManager();
    mLoaderSaver = std::make_unique<LoaderSaverInFile>(mParamManager, mFileManager.get());
    mPresetListCache = CreatePresetListCache();
    mPresetListCacheHolder = mPresetListCache.get();
    Rescan();
}

bool PresetManager::GetPreferencesPath(int32_t kind, PathString& path)
{
    try
    {
        mFileManager->GetPreferencesFilePath(path);
        return true;
    }
    catch (...)
    {
        // A path too long to be held: said as the job would have said it.
        ShowError(DescribeJobFailure(kind, std::current_exception()));
        return false;
    }
}

void PresetManager::LoadPreferences()
{
    if (mFileManager == nullptr)
        return;
    PresetJob job;
    job.mKind = kLoadPreferences;
    if (GetPreferencesPath(job.mKind, job.mPath))
        SubmitJob(job);
}

void PresetManager::SavePreferences()
{
    if (mFileManager == nullptr)
        return;
    PresetJob job;
    job.mKind = kSavePreferences;
    if (GetPreferencesPath(job.mKind, job.mPath))
        SubmitJob(job);
}

void PresetManager::RunSaveDirectly(int32_t kind, const PathString& path)
{
    try
    {
        mLoaderSaver->DeletePendingTree();
        if (kind == kSavePreferences)
        {
            mLoaderSaver->CapturePreferences();
            mLoaderSaver->WritePreferencesFile(path);
        }
        else
        {
            mLoaderSaver->CapturePreset();
            mLoaderSaver->WritePresetFile(path);
        }
    }
    catch (...)
    {
        // A file that cannot be written is the user's business, not a programming error: it is
        // said once, through the same path as the failures of a job.
        mLoaderSaver->DeletePendingTree();
        ShowError(DescribeJobFailure(kind, std::current_exception()));
    }
}

void PresetManager::Shutdown()
{
    // Before the lock: the watchdog may be waiting for it.
    StopWatchdog();
    std::unique_lock<std::recursive_mutex> lock(mMutex);
    // The running job ends first (jobs are small, a load that does not end is left behind); its
    // completion message is not delivered any more, so what it left between its two steps is
    // dropped here.
    if (StopWorker())
    {
        // The preferences are still saved, through new ones.
        mFileManager = CreateFileManager();
        mLoaderSaver = std::make_unique<LoaderSaverInFile>(mParamManager, mFileManager.get());
        ShowError("Can't open file " + mAbandonedJobPath.ToUtf8() + "\n" + kAbandonedReadText + "\n");
    }
    if (mLoaderSaver != nullptr)
    {
        mLoaderSaver->DeletePendingTree();
        mLoaderSaver->ClearDelayedParams();
        // Saves that were still waiting keep what the user asked for; loads no longer matter.
        for (const PresetJob& job : mJobQueue)
            if (job.mKind == kSavePreset || job.mKind == kSaveAndSelectPreset)
                RunSaveDirectly(job.mKind, job.mPath);
        mJobQueue.clear();
        if (mFileManager != nullptr)
        {
            PathString prefs;
            if (GetPreferencesPath(kSavePreferences, prefs))
                RunSaveDirectly(kSavePreferences, prefs);
        }
    }
    mJobQueue.clear();
    mBusyFlags.store(0);
    SetCurrentPreset(nullptr);
    mPresetListCacheHolder = nullptr;
    std::unique_ptr<IPresetListCache> cache = std::move(mPresetListCache);
    lock.unlock();
    // The cache goes first: its rebuild reads through the loader-saver.
    DestroyPresetListCache(std::move(cache));
    lock.lock();
    mLoaderSaver.reset();
    mFileManager.reset();
}

void PresetManager::BuildPresetPath(const NameString& bank, const NameString& name, bool factory, PathString& out,
                                    const std::u16string& extension)
{
    UnicodeString<2> separator;
    mFileManager->GetPathSeparator(separator);
    GetPresetLibraryPath(out);
    const NameString top(factory ? u"Factory" : u"User");
    const UnicodeString<8> ending(extension);
    // An empty library path would make the path one of the file system's root.
    if (out.IsEmpty())
        throw ECantOpenFile(out, ENOENT, "the preset library has no folder");
    std::string whole = out.ToUtf8();
    bool fits = true;
    const auto append = [&](const BaseUnicodeString& part) {
        fits = out.Append(part) && fits;
        whole += part.ToUtf8();
    };
    append(separator);
    append(top);
    append(separator);
    append(bank);
    if (!name.IsEmpty())
    {
        append(separator);
        append(name);
        append(ending);
    }
    // A path that does not fit is refused whole, never cut.
    if (!fits || ending.GetLength() != extension.size())
    {
        out.Clear();
        throw ECantOpenFile(whole, ENAMETOOLONG, EFileException::kPathTooLongText);
    }
}

void PresetManager::GetPresetLibraryPath(PathString& path)
{
    if (mFileManager != nullptr)
        mFileManager->GetSpecialFolderPath(kPresetLibraryFolder, path);
}

size_t PresetManager::QueuedJobCount() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mJobQueue.size();
}

void PresetManager::SubmitJob(const PresetJob& job)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mLoaderSaver == nullptr)
        return;
    CheckProcessorAnswer();
    if (mBusyFlags.load() != 0)
    {
        mJobQueue.push_back(job);
        return;
    }
    mBusyFlags.store(kJobRunning);
    try
    {
        mLoaderSaver->DeletePendingTree();
        if (job.mKind == kSavePreset || job.mKind == kSaveAndSelectPreset)
            mLoaderSaver->CapturePreset();
        else if (job.mKind == kSavePreferences)
            mLoaderSaver->CapturePreferences();
        StartJob(job);
    }
    catch (...)
    {
        // A job that cannot start leaves the manager idle, with nothing half done.
        mLoaderSaver->DeletePendingTree();
        mBusyFlags.store(0);
        ShowError(DescribeJobFailure(job.mKind, std::current_exception()));
    }
}

void PresetManager::StartJob(const PresetJob& job)
{
    SYLO_ASSERT(mPresetWorkerThread == 0);
    FinishWorker();
    mCurrentJobPath = job.mPath;
    mCurrentJobKind = job.mKind;
    mJobRun = std::make_shared<JobRun>(job.mKind, job.mPath, mLoaderSaver.get(), mUiThreadMessenger);
    mPresetWorkerThread = CreateWorkerThread(mJobRun, job.mKind);
}

std::string PresetManager::DescribeJobFailure(int32_t kind, std::exception_ptr error)
{
    try
    {
        std::rethrow_exception(error);
    }
    catch (const ECantOpenFile& e)
    {
        if (kind == kLoadPreferences)
            return {};
        return "Can't open file " + e.GetPathText() + "\n" + e.GetSystemText() + "\n";
    }
    catch (const EFileException& e)
    {
        return std::string(e.what()) + "\n" + e.GetPathText() + "\n" + e.GetSystemText() + "\n";
    }
    catch (const ECantLoadInvalidData& e)
    {
        if (kind == kLoadPreferences)
            return {};
        return CodeText(e.what(), ECantLoadInvalidData::DescribeCode(e.GetCode()));
    }
    catch (const ECantSaveData& e)
    {
        if (e.HasPath())
            return std::string(e.what()) + "\n" + e.GetPath().ToUtf8() + "\n" + e.GetSystemText() + "\n";
        return CodeText(e.what(), ECantSaveData::DescribeCode(e.GetCode()));
    }
    catch (const ECantLoadParams& e)
    {
        if (kind == kLoadPreferences)
            return "Could not open plugin's preferences";
        return CodeText(e.what(), ECantLoadParams::DescribeCode(e.GetCode()));
    }
    catch (const std::exception& e)
    {
        return std::string(e.what()) + "\n";
    }
    catch (...)
    {
        return "Error: unknown failure\n";
    }
}

std::string PresetManager::DescribeApplyFailure(int32_t kind, std::exception_ptr error)
{
    return DescribeJobFailure(kind, error);
}

void PresetManager::FinishWorker()
{
    std::unique_ptr<PresetWorkerThread> worker = std::move(mPresetWorkerThread);
    std::shared_ptr<JobRun> run = std::move(mJobRun);
    // The job has posted its completion: its thread is ending and touches nothing any more.
    if (worker == nullptr || worker->WaitUntilDone(kWorkerExitWaitMs))
        return;
    if (run != nullptr)
        run->Abandon();
    worker->Abandon();
}

bool PresetManager::StopWorker()
{
    std::unique_ptr<PresetWorkerThread> worker = std::move(mPresetWorkerThread);
    std::shared_ptr<JobRun> run = std::move(mJobRun);
    if (worker == nullptr || worker->WaitUntilDone(kWorkerExitWaitMs))
        return false;
    if (run == nullptr || run->IsSave())
    {
        // A save is never cut off: the file it writes would be left half done.
        worker->WaitUntilDone(-1);
        return false;
    }
    // A load that the file system does not answer: its thread goes on alone with the
    // loader-saver and the file manager it reads through, which go with it.
    mAbandonedJobPath = run->GetPath();
    run->Abandon(std::move(mLoaderSaver), std::move(mFileManager));
    worker->Abandon();
    return true;
}

void PresetManager::OnJobDone(int32_t kind)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    FinishWorker();
    if (mLoaderSaver == nullptr)
        return;
    try
    {
        switch (kind)
        {
        case kSaveAndSelectPreset: Rescan(); break;
        case kLoadPreset:
        {
            mLoaderSaver->ApplyPreset();
            mWaitingSinceMs.store(NowMs());
            mBusyFlags.store(kJobRunning | kWaitingForProcessor);
            // A processor that is not there cannot answer: nothing to wait for.
            if (!mNotifier->SendNotification(IControllerProcessorNotifier::kPresetApplied))
                mBusyFlags.store(0);
            if (mBusyFlags.load() == 0)
                RunNextQueuedJob();
            else
                WakeWatchdog();
            return;
        }
        case kLoadPreferences:
            if (const int32_t cleared = mLoaderSaver->ApplyPreferences(); cleared > 0)
                ShowError(std::string(kInvalidAssignmentsText) + "\n" + mCurrentJobPath.ToUtf8() + "\n"
                          + std::to_string(cleared) + " of them were cleared\n");
            break;
        default: break;
        }
    }
    catch (...)
    {
        mLoaderSaver->DeletePendingTree();
        ShowError(DescribeApplyFailure(kind, std::current_exception()));
    }
    mBusyFlags.store(0);
    RunNextQueuedJob();
}

void PresetManager::OnJobFailed()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    const std::string text = mJobRun != nullptr ? mJobRun->TakeErrorText() : std::string();
    FinishWorker();
    mBusyFlags.store(0);
    if (mLoaderSaver != nullptr)
        mLoaderSaver->DeletePendingTree();
    ShowError(text);
    RunNextQueuedJob();
}

void PresetManager::OnProcessorAnswer()
{
    uint32_t expected = kJobRunning | kWaitingForProcessor;
    mBusyFlags.compare_exchange_strong(expected, 0);
}

bool PresetManager::CheckProcessorAnswer()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mBusyFlags.load() != (kJobRunning | kWaitingForProcessor))
        return false;
    if (NowMs() - mWaitingSinceMs.load() < mAnswerTimeoutMs.load())
        return false;
    uint32_t expected = kJobRunning | kWaitingForProcessor;
    if (!mBusyFlags.compare_exchange_strong(expected, 0))
        return false;
    ReportAssertion("The processor did not acknowledge the preset load", __FILE__, __LINE__);
    return true;
}

void PresetManager::RunNextQueuedJob()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mBusyFlags.load() != 0 || mJobQueue.empty())
        return;
    const PresetJob job = mJobQueue.front();
    mJobQueue.pop_front();
    SubmitJob(job);
}

bool PresetManager::Rescan()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    SetCurrentPreset(nullptr);
    if (mPresetListCache == nullptr)
    {
        OnPresetListChanged();
        return true;
    }
    return mPresetListCache->Refresh();
}

void PresetManager::OnPresetListChanged()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // The preset to select once the list is in place, else the current one (whose list may be the
    // one just freed), each found again by its names in the new list.
    const bool pending = !mPendingPresetName.IsEmpty() && !mPendingBankName.IsEmpty();
    if (pending || mCurrentPreset != nullptr)
    {
        const NameString bankName = pending ? mPendingBankName : mCurrentBankName;
        const NameString presetName = pending ? mPendingPresetName : mCurrentPresetName;
        PresetInfo* found = nullptr;
        if (mPresetListCache != nullptr)
            for (BankInfo* bank : mPresetListCache->WaitForBanks())
                if (bank->GetName() == bankName)
                    for (PresetInfo* preset : bank->GetPresets())
                        if (found == nullptr && preset->GetName() == presetName)
                            found = preset;
        SetCurrentPreset(found);
        mPendingPresetName.Clear();
        mPendingBankName.Clear();
    }
    mUiThreadMessenger->PostUiMessage(IUIThreadMessenger::kUpdatePresetDisplay, 0, 0, nullptr);
}

void PresetManager::SetCurrentPreset(PresetInfo* preset)
{
    mCurrentPreset = preset;
    const BankInfo* bank = preset != nullptr ? preset->GetParentBankInfo() : nullptr;
    mCurrentPresetName = preset != nullptr ? preset->GetName() : NameString();
    mCurrentBankName = bank != nullptr ? bank->GetName() : NameString();
}

bool PresetManager::SavePreset(const NameString& bank, const NameString& type, const NameString& name,
                               bool selectAfterSave)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mFileManager == nullptr)
        return false;
    // The names become a folder and a file under "User": only legal names get there.
    if (!PresetQueries::IsLegalName(bank) || !PresetQueries::IsLegalName(name) || type.GetLength() > 31)
    {
        ShowError("Error: the name of a bank, a type or a preset is not valid\n");
        return false;
    }
    PresetJob job;
    job.mKind = selectAfterSave ? kSaveAndSelectPreset : kSavePreset;
    // A save over a listed user preset goes to its file, whatever the letter case of its extension:
    // a file of another case beside it would be a second file of the same preset.
    const PresetInfo* listed = PresetQueries::FindPreset(&mPresetListCacheHolder, bank, NameString(), name);
    const bool overListed =
        listed != nullptr && listed->GetParentBankInfo() != nullptr && !listed->GetParentBankInfo()->IsFactory();
    try
    {
        BuildPresetPath(bank, name, false, job.mPath, overListed ? listed->GetFileExtension() : u".qrmp");
    }
    catch (...)
    {
        ShowError(DescribeJobFailure(job.mKind, std::current_exception()));
        return false;
    }
    // Selected once the list holds it; a save that was refused selects nothing.
    if (selectAfterSave)
    {
        mPendingPresetName = name;
        mPendingBankName = bank;
    }
    mParamManager->SetParamValue(ChangeSources::kController, InternalParamIds::kPresetType, String32Value(type));
    mParamManager->SetParamValue(ChangeSources::kController, InternalParamIds::kPresetModified, ParamValue(0.0f));
    SubmitJob(job);
    return true;
}

bool PresetManager::LoadPreset(PresetInfo* preset)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (preset == nullptr || mFileManager == nullptr)
        return false;
    const BankInfo* bank = preset->GetParentBankInfo();
    const NameString bankName = bank != nullptr ? bank->GetName() : NameString();
    PresetJob job;
    job.mKind = kLoadPreset;
    // The file that was listed, whatever the case of its extension.
    try
    {
        BuildPresetPath(bankName, preset->GetName(), bank != nullptr && bank->IsFactory(), job.mPath,
                        preset->GetFileExtension());
    }
    catch (...)
    {
        ShowError(DescribeJobFailure(job.mKind, std::current_exception()));
        return false;
    }
    SubmitJob(job);
    SetCurrentPreset(preset);
    // The preset loaded last is the current one: a selection still waiting for a list would put
    // another in its place, and a Save would then write this sound over that one.
    mPendingPresetName.Clear();
    mPendingBankName.Clear();
    mParamManager->SetParamValue(ChangeSources::kPresetLoad, InternalParamIds::kLastLoadedPresetName,
                                 String32Value(preset->GetName()));
    mParamManager->SetParamValue(ChangeSources::kPresetLoad, InternalParamIds::kLastLoadedPresetBank,
                                 String32Value(bankName));
    mParamManager->SetParamValue(ChangeSources::kPresetLoad, InternalParamIds::kPresetModified, ParamValue(0.0f));
    return true;
}

bool PresetManager::SavePresetFile(const PathString& path)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mFileManager == nullptr || path.IsEmpty())
        return false;
    mParamManager->SetParamValue(ChangeSources::kController, InternalParamIds::kPresetModified, ParamValue(0.0f));
    SubmitJob(PresetJob{kSavePreset, path});
    return true;
}

bool PresetManager::LoadPresetFile(const PathString& path)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mFileManager == nullptr || path.IsEmpty())
        return false;
    SubmitJob(PresetJob{kLoadPreset, path});
    return true;
}

bool PresetManager::ExportPresets(const NameString& bankFilter, const NameString& typeFilter, const NameString& name)
{
    // Failures reach the user as an error text, never as an exception out of a GUI handler.
    try
    {
        return DoExportPresets(bankFilter, typeFilter, name);
    }
    catch (...)
    {
        ShowError(DescribeJobFailure(kSavePreset, std::current_exception()));
        return false;
    }
}

bool PresetManager::ImportPresets()
{
    // Without the lock: the file chooser stays open for as long as the user likes, and the import
    // takes the lock itself once it starts.
    return DoImportPresets();
}

void PresetManager::KeepCurrentPresetAfterRescan()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mCurrentPreset == nullptr)
        return;
    mPendingPresetName = mCurrentPresetName;
    mPendingBankName = mCurrentBankName;
}

bool PresetManager::DeletePresets(const NameString&, const NameString&, const NameString&)
{
    return false;
}
} // namespace Sylo
