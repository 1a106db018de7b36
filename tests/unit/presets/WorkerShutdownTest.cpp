// The shutdown's wait for the running job is bounded: a load that the file system does not answer
// is left behind after 500 ms (and said so), a save is waited for to its end. A load left behind
// owns what it still reads through, the compression streams' factory included, and frees it when
// it ends, also after the last controller has gone. A file manager whose calls stand still at a
// gate plays the file system.
#include "JuceMelvoraLib/src/JucedFileManager.h"
#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "JuceMelvoraLib/src/PresetArchive.h"
#include "WrapperLib/src/Preset/GzipStreamFactory.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/Gate.h"
#include "tests/unit/presets/PresetRig.h"

#include <condition_variable>

namespace Sylo::TestSupport
{
namespace
{
// Reads of a path holding "stuck" wait at the gate until it opens; saves to a path holding "slow"
// take 800 ms before they start writing.
// The gates outlive every thread that may still stand at them.
Gate& TheGate()
{
    static Gate* gate = new Gate();
    return *gate;
}

// Stops reads inside a preset's compressed data.
Gate& TheDataGate()
{
    static Gate* gate = new Gate();
    return *gate;
}

// A file's stream whose reads past the uncompressed part of a preset file (its first 2,404 bytes)
// wait at the data gate; closing it counts as the gate's pass.
class StallingStream : public JucedStreamBase
{
public:
    explicit StallingStream(Steinberg::IBStream* file) : mFile(file) {}
    Steinberg::IBStream* GetFile() const { return mFile; }

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        Steinberg::int64 at = 0;
        mFile->tell(&at);
        if (at >= 2404 && !mStalled)
        {
            mStalled = true;
            TheDataGate().Pass();
        }
        return mFile->read(buffer, numBytes, numBytesRead);
    }
    Steinberg::tresult PLUGIN_API write(void*, Steinberg::int32, Steinberg::int32* written) override
    {
        return RefuseTransfer(written);
    }
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        return mFile->seek(pos, mode, result);
    }
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override { return mFile->tell(pos); }

private:
    Steinberg::IBStream* mFile;
    bool mStalled = false;
};

class GateFileManager : public JucedFileManager
{
public:
    Steinberg::IBStream* OpenInputStream(const PathString& path) override
    {
        if (ToJuceString(path).contains("stuck"))
            TheGate().Pass();
        if (ToJuceString(path).contains("stall"))
            return new StallingStream(JucedFileManager::OpenInputStream(path));
        return JucedFileManager::OpenInputStream(path);
    }
    void CloseInputStream(Steinberg::IBStream* stream) override
    {
        if (auto* stalling = dynamic_cast<StallingStream*>(stream))
        {
            JucedFileManager::CloseInputStream(stalling->GetFile());
            stalling->release();
            std::lock_guard<std::mutex> lock(TheDataGate().mMutex);
            ++mClosedStalling;
            TheDataGate().mChanged.notify_all();
            return;
        }
        JucedFileManager::CloseInputStream(stream);
    }
    static int mClosedStalling;
    Steinberg::IBStream* OpenOutputStream(const PathString& path, bool deleteExisting) override
    {
        if (ToJuceString(path).contains("slow"))
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
        return JucedFileManager::OpenOutputStream(path, deleteExisting);
    }
};

// Records what the manager posts instead of delivering it: the completions are not handled, as
// after the controller's terminate.
class PostRecorder : public IUIThreadMessenger, public IControllerProcessorNotifier
{
public:
    void PostUiMessage(int32_t type, int32_t, int32_t, void*) override
    {
        if (type == kPresetJobDone || type == kPresetJobFailed || type == kPresetImportDone)
            ++mCompletions;
        if (type == kPresetImportQuestion)
            ++mQuestions;
    }
    void HandleUiMessage(int32_t, int32_t, int32_t, void*) override {}
    bool ReceiveNotification(int32_t) override { return true; }
    bool SendNotification(int32_t) override { return true; }
    std::atomic<int> mCompletions{0};
    std::atomic<int> mQuestions{0};
};

// Answers the import's chooser; the overwrite question never reaches it here (the messages that
// would carry it are recorded, not delivered).
class ImportChooser : public IPresetDialogs
{
public:
    explicit ImportChooser(std::string archive) : mArchive(std::move(archive)) {}
    bool ChooseExportFile(std::string&) override { return false; }
    bool ChooseImportFile(std::string& path) override
    {
        path = mArchive;
        return true;
    }
    int AskOverwrite(const std::string&) override { return kOverwrite; }
    void ShowMessage(const std::string&, const std::string&) override {}

private:
    std::string mArchive;
};

class GateManager : public JucedPresetManager
{
public:
    GateManager(ParamManagerInterface* params, PostRecorder* recorder) : JucedPresetManager(params, recorder, recorder)
    {
        SetErrorReporter([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(mErrorMutex);
            mErrors.push_back(text);
        });
    }
    std::vector<std::string> Errors()
    {
        std::lock_guard<std::mutex> lock(mErrorMutex);
        return mErrors;
    }

protected:
    std::unique_ptr<IFileManager> CreateFileManager() override { return std::make_unique<GateFileManager>(); }

private:
    std::mutex mErrorMutex;
    std::vector<std::string> mErrors;
};

int GateFileManager::mClosedStalling = 0;

long long MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

using WorkerShutdownTest = PresetTest;
} // namespace

TEST_F(WorkerShutdownTest, LoadThatTheFileSystemDoesNotAnswerIsLeftBehind)
{
    Gate& gate = TheGate();
    PostRecorder recorder;
    auto manager = std::make_unique<GateManager>(mController.get(), &recorder);
    manager->Initialize();
    const std::string path = mHome.Path("stuck.qrmp");
    ASSERT_TRUE(manager->LoadPresetFile(P("stuck.qrmp")));
    ASSERT_TRUE(gate.WaitFor(gate.mWaiting, 1));

    const auto start = std::chrono::steady_clock::now();
    manager->Shutdown();
    const long long took = MillisecondsSince(start);
    EXPECT_GE(took, PresetManager::kWorkerExitWaitMs - 50);
    // A hang, not the time the preferences' save takes on a busy disk.
    EXPECT_LT(took, 60000);
    EXPECT_EQ(manager->Errors(), std::vector<std::string>{"Can't open file " + path + "\n"
                                                          + PresetManager::kAbandonedReadText + "\n"});
    // The preferences are saved all the same.
    EXPECT_EQ(ReadFileBytes(mHome.Path("Melvora/Vantorin Qorm V/plugin.pref")).size(), 548u);

    // The manager goes; the read then ends (a missing file) and reports to no one.
    manager.reset();
    gate.Open();
    ASSERT_TRUE(gate.WaitFor(gate.mPassed, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(recorder.mCompletions.load(), 0);
}

TEST_F(WorkerShutdownTest, LoadLeftBehindOutlivesTheLastController)
{
    // A stalled network folder, then the host closes the project: the read is still inside the
    // preset's compressed data when the last controller goes.
    ASSERT_EQ(mController->SavePresetToFile(mHome.Path("stall.qrmp").c_str()), Steinberg::kResultOk);
    ASSERT_TRUE(mController->WaitIdle());
    Gate& gate = TheDataGate();
    PostRecorder recorder;
    auto manager = std::make_unique<GateManager>(mController.get(), &recorder);
    manager->Initialize();
    ASSERT_TRUE(manager->LoadPresetFile(P("stall.qrmp")));
    ASSERT_TRUE(gate.WaitFor(gate.mWaiting, 1));
    manager->Shutdown();
    manager.reset();
    Close(mController);
    ASSERT_EQ(JucedController::GetActivePluginCount(), 0);
    // The job still holds the compression streams' factory.
    EXPECT_NE(GzipStreamFactory::sInstance.load(), nullptr);

    // The read goes on, ends, and the job frees what it held: the factory goes with it.
    gate.Open();
    ASSERT_TRUE(gate.WaitFor(GateFileManager::mClosedStalling, 1));
    const auto start = std::chrono::steady_clock::now();
    while (GzipStreamFactory::sInstance.load() != nullptr && MillisecondsSince(start) < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(GzipStreamFactory::sInstance.load(), nullptr);
    EXPECT_EQ(recorder.mCompletions.load(), 0);
}

TEST_F(WorkerShutdownTest, ImportWaitingForAnAnswerStopsAtTheShutdown)
{
    // A local preset that the archive's first entry would replace, and a new one after it. The
    // library's first listing is over before the bank is made (it deletes bank folders it finds
    // empty).
    IPresetListCache** holder = mController->GetPresetManager()->GetPresetListCacheHolder();
    for (int i = 0; i < 20000 && !(*holder)->IsReady(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(mController->SavePresetToFile(mHome.Path("source.qrmp").c_str()), Steinberg::kResultOk);
    ASSERT_TRUE(mController->WaitIdle());
    const std::vector<uint8_t> localBytes = ReadFileBytes(mHome.Path("source.qrmp"));
    ASSERT_GT(localBytes.size(), 100u);
    const std::string local = mHome.Path("Melvora/Vantorin Qorm V/Preset Library/User/A/x.qrmp");
    WriteFileBytes(local, localBytes);
    std::vector<PresetArchive::EntryToWrite> entries(2);
    entries[0].mName = "A/x.qrmp";
    entries[1].mName = "A/y.qrmp";
    for (PresetArchive::EntryToWrite& e : entries)
    {
        e.mData.append(localBytes.data(), localBytes.size());
        e.mData[30] ^= 1; // in the type text: still a preset, not the local one
    }
    juce::MemoryOutputStream zip;
    ASSERT_TRUE(PresetArchive::Write(zip, entries));
    const auto* zipBytes = static_cast<const uint8_t*>(zip.getData());
    WriteFileBytes(mHome.Path("two.qrmx"), std::vector<uint8_t>(zipBytes, zipBytes + zip.getDataSize()));

    PostRecorder recorder;
    // What the import holds goes when it ends: the answers it was given tell when that is.
    auto answers = std::make_shared<ImportChooser>(mHome.Path("two.qrmx"));
    const std::weak_ptr<ImportChooser> held = answers;
    auto manager = std::make_unique<GateManager>(mController.get(), &recorder);
    manager->Initialize();
    ASSERT_NE(manager->ImportArchive(mHome.Path("two.qrmx"), std::move(answers)), nullptr);
    const auto asked = std::chrono::steady_clock::now();
    while (recorder.mQuestions.load() == 0 && MillisecondsSince(asked) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(recorder.mQuestions.load(), 1);
    EXPECT_TRUE(manager->IsImportRunning());

    // Nobody answers: the shutdown ends the question itself (the import is not left waiting for
    // an answer that never comes) and says what was left undone.
    manager->Shutdown();
    EXPECT_FALSE(manager->IsImportRunning());
    const auto stopped = std::chrono::steady_clock::now();
    while (!held.expired() && MillisecondsSince(stopped) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(held.expired());
    ASSERT_FALSE(manager->Errors().empty());
    EXPECT_EQ(manager->Errors().front(), "The import of " + mHome.Path("two.qrmx")
                                             + " was stopped when the plug-in closed, after 0 of its 2 entries.\n");
    EXPECT_EQ(ReadFileBytes(local), localBytes);
    EXPECT_FALSE(juce::File(mHome.Path("Melvora/Vantorin Qorm V/Preset Library/User/A/y.qrmp")).exists());
    manager.reset();
    EXPECT_EQ(recorder.mCompletions.load(), 0);
}

// A worker's thread still runs code of the module after its job has said that it is done (here a
// destructor of the thread's own storage, which runs as the thread ends): the worker is deleted
// only once that is over, so that the module may go right after it.
TEST_F(WorkerShutdownTest, WorkerIsDeletedOnlyAfterItsThreadHasEnded)
{
    static std::atomic<bool> sTailEnded{false};
    struct Tail
    {
        ~Tail()
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            sTailEnded.store(true);
        }
    };
    struct Job : IPresetWorkerThreadClient
    {
        void DoJob(int32_t) override
        {
            thread_local Tail tail;
            (void)tail;
        }
    };
    auto worker = std::make_unique<JucedPresetWorkerThread>(std::make_shared<Job>(), kLoadPreset);
    ASSERT_TRUE(worker->WaitUntilDone(10000));
    worker.reset();
    EXPECT_TRUE(sTailEnded.load());
}

TEST_F(WorkerShutdownTest, SaveIsWaitedForToItsEnd)
{
    PostRecorder recorder;
    auto manager = std::make_unique<GateManager>(mController.get(), &recorder);
    manager->Initialize();
    const std::string path = mHome.Path("slow.qrmp");
    ASSERT_TRUE(manager->SavePresetFile(P("slow.qrmp")));
    const auto start = std::chrono::steady_clock::now();
    manager->Shutdown();
    EXPECT_GE(MillisecondsSince(start), 600);
    EXPECT_TRUE(manager->Errors().empty());
    const std::vector<uint8_t> saved = ReadFileBytes(path);
    ASSERT_GT(saved.size(), 2404u);
    EXPECT_EQ(std::memcmp(saved.data(), "RIFF", 4), 0);
    manager.reset();
}
} // namespace Sylo::TestSupport
