#pragma once
// The preset manager: every file access of presets and preferences runs as a job on a worker
// thread of its own, one at a time; values are captured before a save and applied after a load on
// the GUI thread. After a preset has been applied the manager waits for the processor's answer
// before it starts the next job; jobs asked for meanwhile queue up and run in order.
//
// Threads: the front end (IPresetManager, OnJobDone, OnJobFailed, RunNextQueuedJob) may be
// called from the host's GUI thread and from the toolkit's message thread; a lock keeps it one at
// a time. The worker gets the loader-saver and the job's path before it starts and hands its
// result back through a GUI-thread message; it never takes the manager's lock, so the shutdown can
// wait for it (a bounded time). The processor's answer clears the busy flags in one atomic step
// from whatever thread delivers it.
#include "WrapperLib/src/Preset/IPresetManager.h"
#include "WrapperLib/src/Preset/LoaderSaverInFile.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Sylo
{
class IControllerProcessorNotifier;
class IUIThreadMessenger;
class ParamManagerInterface;

enum PresetJobType : int32_t
{
    kSavePreset = 0,
    kSaveAndSelectPreset = 1,
    kLoadPreset = 2,
    kSavePreferences = 3,
    kLoadPreferences = 4,
};

struct PresetJob
{
    int32_t mKind = kSavePreset;
    PathString mPath;
};

class IPresetWorkerThreadClient
{
public:
    virtual ~IPresetWorkerThreadClient() = default;
    virtual void DoJob(int32_t kind) = 0;
};

// The thread of one job. A thread is never killed: it is deleted once its job has ended, or, when
// it does not end (a read that the file system never answers), abandoned and left to end alone.
// The thread keeps its client alive until the job has ended.
class PresetWorkerThread
{
public:
    // Waits for the job to end, unless the thread was abandoned.
    virtual ~PresetWorkerThread() = default;
    virtual void Run() = 0;
    // Waits at most timeoutMs (-1: no bound) for the job to end; true when it has.
    virtual bool WaitUntilDone(int timeoutMs) = 0;
    // Called before deleting a thread that still runs: deleting it then does not wait, the job
    // ends alone, and the code it runs stays loaded.
    virtual void Abandon() = 0;
};

class PresetManager : public IPresetManager
{
public:
    // Shows an error text; until the editor's dialog exists, the text goes to standard output (and
    // tests put their own reporter here).
    using ErrorReporter = std::function<void(const std::string& text)>;

    static constexpr uint32_t kJobRunning = 1;
    static constexpr uint32_t kWaitingForProcessor = 2;
    // How long a loaded preset waits for the processor's answer before the manager carries on.
    static constexpr uint32_t kProcessorAnswerTimeoutMs = 3000;
    static constexpr const char* kPresetExtension = ".qrmp";
    // How long the shutdown (and the deletion of a finished job's thread) waits for a worker.
    static constexpr int kWorkerExitWaitMs = 500;
    // Shown after the preferences were loaded when some of their MIDI-controller assignments named
    // no parameter (followed by the file's path and how many were cleared).
    static constexpr const char* kInvalidAssignmentsText =
        "The preferences file holds MIDI controller assignments to parameters that do not exist";
    // Shown when the shutdown leaves a load behind that the file system did not answer.
    static constexpr const char* kAbandonedReadText = "The file did not answer within 500 ms; its load was abandoned";

    PresetManager(ParamManagerInterface* params, IUIThreadMessenger* messenger, IControllerProcessorNotifier* notifier);
    ~PresetManager() override;

    // Makes the file manager, the loader-saver and the list cache, then rescans.
    void Initialize();
    void LoadPreferences();
    void SavePreferences();
    // At terminate: waits for the running job, saves what queued saves and the preferences hold
    // directly on the calling thread, and deletes the worker, the loader-saver, the list cache and
    // the file manager.
    virtual void Shutdown();

    // The library path, the top folder ("Factory" or "User"), the bank and, with a name, the name
    // and the extension (a listed preset's own, see PresetInfo::GetFileExtension). A path that does
    // not fit raises ECantOpenFile (EFileException::kPathTooLongText) with the whole path.
    void BuildPresetPath(const NameString& bank, const NameString& name, bool factory, PathString& out,
                         const std::u16string& extension = u".qrmp");
    void SubmitJob(const PresetJob& job);
    // GUI-thread completions: UI message 2 (kind) and UI message 3.
    void OnJobDone(int32_t kind);
    void OnJobFailed();
    // The processor acknowledged the applied preset (any thread).
    void OnProcessorAnswer();
    // Starts the first queued job when the manager is idle (GUI thread).
    void RunNextQueuedJob();
    // Gives up on a processor answer that is overdue (GUI thread); true when it did.
    bool CheckProcessorAnswer();

    bool IsIdle() const { return mBusyFlags.load() == 0 && QueuedJobCount() == 0; }
    uint32_t GetBusyFlags() const { return mBusyFlags.load(); }
    size_t QueuedJobCount() const;

    // Saves the current sound to, or loads it from, a preset file at any path (the test host).
    bool SavePresetFile(const PathString& path);
    bool LoadPresetFile(const PathString& path);

    void SetErrorReporter(ErrorReporter reporter);
    // Shows an error text through the reporter (GUI thread).
    void ReportError(const std::string& text) { ShowError(text); }
    void SetProcessorAnswerTimeout(uint32_t milliseconds) { mAnswerTimeoutMs.store(milliseconds); }
    IFileManager* GetFileManager() { return mFileManager.get(); }

    // IPresetManager
    bool Rescan() override;
    void OnPresetListChanged() override;
    PresetInfo* GetCurrentPreset() override { return mCurrentPreset; }
    bool SavePreset(const NameString& bank, const NameString& type, const NameString& name,
                    bool selectAfterSave) override;
    bool LoadPreset(PresetInfo* preset) override;
    bool ExportPresets(const NameString& bankFilter, const NameString& typeFilter, const NameString& name) override;
    bool ImportPresets() override;
    void GetPresetLibraryPath(PathString& path) override;
    LoaderSaverInFile* GetLoaderSaver() override { return mLoaderSaver.get(); }
    bool DeletePresets(const NameString& bank, const NameString& type, const NameString& name) override;
    bool RenameType(const NameString&, const NameString&, const NameString&) override { return false; }
    bool AppendTypeCodesToFileNames(const NameString&) override { return false; }
    IPresetListCache* GetPresetListCache() override { return mPresetListCache.get(); }
    IPresetListCache** GetPresetListCacheHolder() override { return &mPresetListCacheHolder; }

    // The texts of the failures of a job of a kind; empty when nothing is shown.
    static std::string DescribeJobFailure(int32_t kind, std::exception_ptr error);
    static std::string DescribeApplyFailure(int32_t kind, std::exception_ptr error);

protected:
    virtual std::unique_ptr<IPresetListCache> CreatePresetListCache() = 0;
    // Deletes the list cache where it may be deleted (the GUI thread); called without the lock.
    virtual void DestroyPresetListCache(std::unique_ptr<IPresetListCache> cache) { cache.reset(); }
    virtual std::unique_ptr<IFileManager> CreateFileManager() = 0;
    // Starts a thread that runs client's DoJob (kind) once; the thread shares the client.
    virtual std::unique_ptr<PresetWorkerThread> CreateWorkerThread(std::shared_ptr<IPresetWorkerThreadClient> client,
                                                                   int32_t kind) = 0;
    // Shows an error to the user on the GUI thread.
    virtual void ShowError(const std::string& text);
    virtual bool DoExportPresets(const NameString&, const NameString&, const NameString&) { return false; }
    // Starts an import; false when none started.
    virtual bool DoImportPresets() { return false; }
    // The current preset becomes current again after the next rebuild, when it is still listed.
    void KeepCurrentPresetAfterRescan();
    // The current preset and its names.
    void SetCurrentPreset(PresetInfo* preset);
    virtual uint32_t NowMs() const;

    std::unique_ptr<LoaderSaverInFile> mLoaderSaver;
    ParamManagerInterface* mParamManager;
    std::unique_ptr<IPresetListCache> mPresetListCache;
    std::unique_ptr<IFileManager> mFileManager;
    std::deque<PresetJob> mJobQueue;
    std::unique_ptr<PresetWorkerThread> mPresetWorkerThread;
    // The running job as its worker sees it (the worker's client, shared with its thread).
    class JobRun;
    std::shared_ptr<JobRun> mJobRun;
    IUIThreadMessenger* mUiThreadMessenger;
    IControllerProcessorNotifier* mNotifier;
    PresetInfo* mCurrentPreset = nullptr;
    // The names of the current preset: a list put in place frees the one it was loaded from (it may
    // be the list still shown while a rescan runs), and it is found again by them.
    NameString mCurrentPresetName;
    NameString mCurrentBankName;
    std::atomic<uint32_t> mBusyFlags{0};
    IPresetListCache* mPresetListCacheHolder = nullptr;
    PathString mCurrentJobPath;
    int32_t mCurrentJobKind = -1;
    NameString mPendingPresetName;
    NameString mPendingBankName;

    mutable std::recursive_mutex mMutex;
    std::atomic<uint32_t> mWaitingSinceMs{0};
    std::atomic<uint32_t> mAnswerTimeoutMs{kProcessorAnswerTimeoutMs};
    ErrorReporter mErrorReporter;

private:
    // A thread that gives up on an overdue processor answer and then has the GUI thread start the
    // next queued job (UI message 1, as after an answer).
    void StartWatchdog();
    void StopWatchdog();
    void WatchdogLoop();
    void WakeWatchdog();

    std::thread mWatchdog;
    std::mutex mWatchMutex;
    std::condition_variable mWatchCondition;
    bool mWatchStop = false;

    void StartJob(const PresetJob& job);
    // After a job's completion: deletes its worker once the thread has ended (at most
    // kWorkerExitWaitMs; a thread still running then is abandoned, its job is done anyway).
    void FinishWorker();
    // Ends the running job (shutdown): waits at most kWorkerExitWaitMs. A save still running is
    // waited for to its end (a file is never left half written); a load that does not end is
    // abandoned, and the loader-saver and the file manager it reads through go with it (both then
    // null here; the job deletes them when it ends). True when a load was abandoned.
    bool StopWorker();
    PathString mAbandonedJobPath;
    void RunSaveDirectly(int32_t kind, const PathString& path);
    // The preferences file's path; false, with the failure said as a job of the kind says it, when
    // the file manager cannot give it (a path too long to be held).
    bool GetPreferencesPath(int32_t kind, PathString& path);
};
} // namespace Sylo
