#pragma once
// The preset manager on the GUI toolkit: the file manager, the worker thread, the list cache, and
// the library operations that act directly on the "User" folder (GUI thread).
#include "JuceMelvoraLib/src/IPresetDialogs.h"
#include "WrapperLib/src/Preset/PresetManager.h"
#include "WrapperLib/src/Preset/PresetQueries.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Sylo
{
class PresetBankFolder;

// Runs one job of its client on a thread of its own, "Preset Worker Thread" unless named otherwise.
// The thread shares the client and its own state with this object, so that an abandoned job ends
// alone and frees what it holds without anything waiting for it or for the thread.
class JucedPresetWorkerThread : public PresetWorkerThread
{
public:
    // When no thread can be started, the job runs on the calling thread, or, without
    // runHereWithoutThread, not at all (HasStarted is then false).
    JucedPresetWorkerThread(std::shared_ptr<IPresetWorkerThreadClient> client, int32_t kind,
                            bool runHereWithoutThread = true, const char* threadName = "Preset Worker Thread");
    // Deleted once the job has ended, after the thread itself has ended (it waits for both), or
    // once abandoned; the thread is never killed (that would abort the host). A thread that says
    // its job is done still runs this module's code for a moment: the module stays loaded until
    // the thread has ended.
    ~JucedPresetWorkerThread() override;
    void Run() override;
    bool WaitUntilDone(int timeoutMs) override;
    // Keeps the plug-in's module loaded for good: the host may unload it while the thread still
    // waits in a read.
    void Abandon() override;

    // Whether the job runs (on its thread, or ran on the calling thread); if not, why.
    bool HasStarted() const { return mStartFailure.empty(); }
    const std::string& GetStartFailure() const { return mStartFailure; }

private:
    // A function of this module, to find the module by.
    static void CodeAnchor();

    struct State;
    std::shared_ptr<State> mState;
    std::thread mThread;
    std::string mStartFailure;
    bool mAbandoned = false;
};

class JucedPresetManager : public PresetManager
{
public:
    // The largest preset file an archive entry may hold (a preset file is about 7 KB).
    static constexpr juce::int64 kMaxPresetFileSize = LoaderSaverInFile::kMaxPresetFileBytes;
    // Followed by each file left out of an export with the reason.
    static constexpr const char* kNotExportedText = "These files were not exported:";
    // Why an export wrote nothing: only factory presets matched; nothing matched at all. (A bank
    // that no bank of the library is named after is named in the words.)
    static constexpr const char* kFactoryPresetsText = "It is impossible to export factory presets.";
    static constexpr const char* kNoUserPresetText = "There is no user preset to export.";
    // Why an operation that works on the listed presets (delete by type, retype, type codes,
    // export) did nothing: the list is being made again, or an import is changing the library
    // under it, and it would have worked on the one from before. Deleting a bank or all of them
    // waits for an import alone.
    static constexpr const char* kBeingListedText = "the library is being listed; try again";
    static constexpr const char* kBeingImportedText = "presets are being imported; try again";
    // Why an import did nothing: its archive holds no entries at all.
    static constexpr const char* kNoPresetsInArchiveText = "the archive holds no presets";
    // How long a thread other than the toolkit's waits for a pending list (tests shorten it).
    static constexpr int kListWaitMs = 20000;
    void SetListWait(int milliseconds) { mListWaitMs.store(milliseconds); }

    struct TypeCode
    {
        const char16_t* mType;
        const char16_t* mCode;
    };
    static const TypeCode kTypeCodes[13];

    JucedPresetManager(ParamManagerInterface* params, IUIThreadMessenger* messenger,
                       IControllerProcessorNotifier* notifier);
    // A manager never shut down (no terminate) still stops its import and deletes its list cache on
    // the toolkit's thread.
    ~JucedPresetManager() override;

    // Where the questions of the library operations go; none: choosers cancel, warnings become
    // error texts, an overwrite question keeps the local preset.
    void SetDialogs(IPresetDialogs* dialogs) { mDialogs = dialogs; }
    IPresetDialogs* GetDialogs() const { return mDialogs; }

    bool DeletePresets(const NameString& bank, const NameString& type, const NameString& name) override;
    bool RenameType(const NameString& bank, const NameString& oldType, const NameString& newType) override;
    bool AppendTypeCodesToFileNames(const NameString& bank) override;

    // An import runs off the GUI thread, from the chosen archive to the rescan after it (any thread).
    bool IsImportRunning() const override { return mImporting.load(); }
    // What an import has done so far, shared with whoever started it.
    struct ImportTally
    {
        std::atomic<size_t> mImported{0}; // presets written
        std::atomic<size_t> mEntriesStarted{0}; // entries taken in hand: how far the import has gone
    };
    // Imports an archive that our own hosts name, its overwrite questions answered by answers
    // (which the import keeps) instead of the dialogs (GUI thread). The import's tally, or null
    // when it did not start (the reason is shown).
    std::shared_ptr<const ImportTally> ImportArchive(const std::string& archive, std::shared_ptr<IPresetDialogs> answers);
    static constexpr const char* kNoImportThreadText = "no thread could be started for it";
    // GUI thread: the running import asks whether to overwrite a local preset (UI message 4), and
    // it has ended (UI message 5).
    void OnImportQuestion();
    void OnImportDone();
    // Stops a running import before the rest of the manager: waits at most kWorkerExitWaitMs for
    // the entry in hand, then leaves an import that does not end behind.
    void Shutdown() override;

    // The "User" folder and a bank's folder in it (paths joined as text).
    juce::File GetUserFolder();
    juce::File GetUserBankFolder(const NameString& bank);

    // Whether the list is the library's as it stands: no rebuild pending and, with andImport, no
    // import running (it ends with one). The toolkit's thread never waits; any other thread waits
    // for it at most the list wait (kListWaitMs). Called without the manager's lock.
    bool WaitForList(bool andImport);

protected:
    std::unique_ptr<IPresetListCache> CreatePresetListCache() override;
    void DestroyPresetListCache(std::unique_ptr<IPresetListCache> cache) override;
    std::unique_ptr<IFileManager> CreateFileManager() override;
    std::unique_ptr<PresetWorkerThread> CreateWorkerThread(std::shared_ptr<IPresetWorkerThreadClient> client,
                                                           int32_t kind) override;
    bool DoExportPresets(const NameString& bankFilter, const NameString& typeFilter, const NameString& name) override;
    bool DoImportPresets() override;

private:
    // Writes bytes to a file through the file manager's safe replace.
    void WriteFileSafely(const juce::File& file, const void* data, size_t size);
    // Deletes every file that names a preset of a bank's folder; true when none is left, also when
    // none was there. A bank that cannot be read, or a file that could not be deleted, raises
    // ECantDeleteFile with the reason; false (said) for a file outside "User".
    bool DeletePresetFiles(PresetBankFolder& folder, const juce::String& name);
    // Deletes a path of the "User" folder (a file, or recursive: a folder with all it holds); true,
    // also when it is gone already, or ECantDeleteFile with the reason in words.
    bool DeleteUserPath(const juce::File& path, bool recursive);
    enum class Move
    {
        kMoved,
        kTaken,  // a file or folder already has a name that the preset's files would take
        kFailed, // the preset's file could not be moved
    };
    // Moves the files of a preset of a bank's folder to another name of a preset, each keeping
    // its extension; why a file could not move (its new path too long to be held, the system's
    // refusal) goes to notes, unless its new name is taken by another preset (kTaken).
    Move MovePresetFiles(PresetBankFolder& folder, const juce::String& name, const juce::String& newName,
                         juce::StringArray& notes);
    // Checked before a path of the "User" folder is written or deleted: true when the path lies
    // inside it; otherwise the user is told and the caller leaves the path alone.
    bool IsInsideUserFolder(const juce::File& path);
    // WaitForList (import included) for an operation on the listed presets; false, with
    // "Error: <nothingDone>: " and kBeingListedText or kBeingImportedText shown, when the list is
    // not the library's as it stands. Without onTheList, for an operation on the folders that an
    // import writes to: only the import is waited for.
    bool WaitForListOrSay(const char* nothingDone, bool onTheList = true);
    // WaitForList, for the list or the import or both.
    bool WaitForLibrary(bool list, bool import);
    // Ends a running import (shutdown); says what was left undone.
    void StopImport();
    // Starts the import of an archive on a thread of its own; null, said in words, when it cannot.
    std::shared_ptr<const ImportTally> StartImport(const std::string& archive, std::shared_ptr<IPresetDialogs> answers);

    IPresetDialogs* mDialogs = nullptr;
    // The running import, shared with its thread.
    class ImportRun;
    std::shared_ptr<ImportRun> mImportRun;
    std::unique_ptr<JucedPresetWorkerThread> mImportThread;
    std::atomic<bool> mImporting{false};
    std::atomic<int> mListWaitMs{kListWaitMs};
};
} // namespace Sylo
