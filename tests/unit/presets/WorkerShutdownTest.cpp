// The shutdown's wait for the running job is bounded: a load that the file system does not answer
// is left behind after 500 ms (and said so), a save is waited for to its end. A file manager whose
// calls stand still at a gate plays the file system.
#include "JuceMelvoraLib/src/JucedFileManager.h"
#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/presets/PresetRig.h"

#include <condition_variable>

namespace Sylo::TestSupport
{
namespace
{
// Reads of a path holding "stuck" wait at the gate until it opens; saves to a path holding "slow"
// take 800 ms before they start writing.
struct Gate
{
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mOpen = false;
    int mWaiting = 0;
    int mPassed = 0;

    void Pass()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        ++mWaiting;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mOpen; });
        ++mPassed;
        mChanged.notify_all();
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }
    bool WaitFor(int& counter, int count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return counter >= count; });
    }
};

// The gate outlives every thread that may still stand at it.
Gate& TheGate()
{
    static Gate* gate = new Gate();
    return *gate;
}

class GateFileManager : public JucedFileManager
{
public:
    Steinberg::IBStream* OpenInputStream(const PathString& path) override
    {
        if (ToJuceString(path).contains("stuck"))
            TheGate().Pass();
        return JucedFileManager::OpenInputStream(path);
    }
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
        if (type == kPresetJobDone || type == kPresetJobFailed)
            ++mCompletions;
    }
    void HandleUiMessage(int32_t, int32_t, int32_t, void*) override {}
    bool ReceiveNotification(int32_t) override { return true; }
    bool SendNotification(int32_t) override { return true; }
    std::atomic<int> mCompletions{0};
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
    EXPECT_LT(took, 3000);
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
