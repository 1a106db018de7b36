// Loading a plug-in module and hosting its instance, against the mock module that logs every
// call the host makes.
#include "StandaloneTestSupport.h"

#include "standalonevst3/src/StandalonePaths.h"
#include "standalonevst3/src/Vst3Host.h"

#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace Steinberg;
using namespace Steinberg::Vst;
using StandaloneTest::MockModule;

// Exported with C linkage and default visibility so the symbol can be resolved by name at run
// time; the function-local static gives one configuration object for the whole process, shared by
// every test.
extern "C" __attribute__((visibility("default"))) MockVst3Config* SyloMockVst3Config()
{
    // Built on first call and alive until exit, so its settings and log outlive each test unless
    // the fixture resets them.
    static MockVst3Config config;
    return &config;
}

namespace
{
// Records what the plug-in asks of its window as plain data that the tests compare, instead of
// opening a real window.
class FakeWindow : public Sylo::Vst3ViewWindow
{
public:
    // A fixed non-null value; the expected log then shows the view attached with the X11 embed
    // type.
    void* GetNativeEditorParent() override { return reinterpret_cast<void*>(0x1234); }
    // Added to the editor's height when sizing the window: a 480-high editor gives 504, a resize
    // to 600 gives 624.
    int GetExtraHeight() const override { return 24; }
    void SetWindowSize(int width, int height, bool centre) override
    {
        // Each request becomes text such as "640x504 centred" or "640x624 kept", so whole
        // sequences compare as strings.
        mSizes.push_back(std::to_string(width) + "x" + std::to_string(height) + (centre ? " centred" : " kept"));
    }
    void ShowWindow() override { mShown = true; }
    void SetPlugin(Sylo::Vst3Plugin* plugin) override
    {
        mPlugin = plugin;
        // Sticky: stays true after the plug-in is later set back to null at quit, while mPlugin
        // keeps only the last value, so together they show the plug-in was set and then cleared.
        mPluginWasSet = mPluginWasSet || plugin != nullptr;
    }

    std::vector<std::string> mSizes;
    bool mShown = false;
    bool mPluginWasSet = false;
    Sylo::Vst3Plugin* mPlugin = nullptr;
};

// Every test starts and ends with a reset configuration, because the configuration is a
// process-wide static that would otherwise carry flags and log entries from one test to the next.
struct ModuleHosting : ::testing::Test
{
    ModuleHosting() { Config().Reset(); }
    ~ModuleHosting() override { Config().Reset(); }

    static MockVst3Config& Config() { return *SyloMockVst3Config(); }

    // Runs LoadPlugin and returns its result with what it printed.
    static int Load(Sylo::Vst3Host& host, const std::string& path, std::string* printed = nullptr)
    {
        // The capture is always ended right after LoadPlugin, whatever it returns, so later code
        // can start a new capture.
        testing::internal::CaptureStdout();
        const int result = host.LoadPlugin(path);
        const std::string out = testing::internal::GetCapturedStdout();
        if (printed != nullptr)
            *printed = out;
        return result;
    }

    // Declared before mPaths: members initialise in declaration order, so the paths are computed
    // after XDG_DATA_HOME points at this test's fresh folder.
    StandaloneTest::ScopedDataHome mDataHome;
    Sylo::StandalonePaths::LastStatePaths mPaths = Sylo::StandalonePaths::GetLastStatePaths();
};
} // namespace


TEST_F(ModuleHosting, CallsThePluginInTheExpectedOrderFromLoadToQuit)
{
    // A saved pair must exist for the expected log to contain the setState calls with "p-saved"
    // and "c-saved".
    StandaloneTest::WriteFile(mPaths.mProcessor, "p-saved");
    StandaloneTest::WriteFile(mPaths.mController, "c-saved");
    const std::string path = MockModule("full");
    FakeWindow window;
    {
        // Deleting the host runs the quit sequence, whose calls make up the second half of the
        // expected log; it is done before the log is taken.
        auto* host = new Sylo::Vst3Host();
        std::string printed;
        ASSERT_EQ(Load(*host, path, &printed), 0);
        // The bytes \xC3\xA9 are the UTF-8 encoding of é.
        EXPECT_EQ(printed, "Module " + path + " charg\xC3\xA9\n");
        Sylo::Vst3Plugin* plugin = host->GetPlugin();
        ASSERT_NE(plugin, nullptr);
        EXPECT_TRUE(plugin->isValid());
        plugin->AttachView(&window);
        // Changed after loading, so the files read at the end can only hold what getState returned
        // at quit, not what was restored at load.
        Config().mComponentState = "p-at-quit";
        Config().mControllerState = "c-at-quit";
        delete host;
    }
    // The order is the contract: restore happens after connection, and at quit the view is torn
    // down before the state is read and the instances are terminated.
    const std::vector<std::string> expected = {
        "module.loaded", "InitDll", "GetPluginFactory",
        "component A initialize", "controller.initialize",
        "component.activateBus audio in 0 on", "component.activateBus event in 0 on",
        "component.activateBus audio out 0 on",
        "controller.setComponentHandler", "controller.connect", "component.connect",
        "component.setState p-saved", "controller.setComponentState p-saved", "controller.setState c-saved",
        // the frame first: the editor asks it for the run loop when attached
        "controller.createView Vantorin Qorm V", "view.setFrame", "view.attached X11EmbedWindowID",
        // quit: the editor while its window exists, then the state (nothing is delivered any
        // more), then the instances
        "view.removed", "view.setFrame null", "view.destroyed", "component.getState", "controller.getState",
        "component.terminate", "controller.terminate", "component A destroyed", "controller.destroyed",
        "factory.destroyed", "ExitDll", "module.unloaded"};
    EXPECT_EQ(Config().TakeLog(), expected);
    // IsLoaded probes with RTLD_NOLOAD, so false means the module is no longer mapped in this
    // process.
    EXPECT_FALSE(StandaloneTest::IsLoaded(path));

    // Window: 640 x 480 editor plus the window's 24 for its menu bar, centred, then shown.
    EXPECT_EQ(window.mSizes, (std::vector<std::string>{"640x504 centred"}));
    EXPECT_TRUE(window.mShown);
    EXPECT_TRUE(window.mPluginWasSet);
    // mPluginWasSet shows a non-null plug-in was handed over before, so this null is the clearing
    // at quit.
    EXPECT_EQ(window.mPlugin, nullptr); // told that the editor is gone
    // The files hold exactly what getState wrote; no temporary file is left.
    EXPECT_EQ(StandaloneTest::ReadFile(mPaths.mProcessor), "p-at-quit");
    EXPECT_EQ(StandaloneTest::ReadFile(mPaths.mController), "c-at-quit");
    // Only the ".tmp" name is checked here; the broader scan for temporary names is in the test
    // below.
    EXPECT_FALSE(std::filesystem::exists(mPaths.mProcessor + ".tmp"));
}

TEST_F(ModuleHosting, ALastStateThatIsNotRestoredIsKeptAsideAndSaidOnce)
{
    // What to place at each last-state path before loading: nothing, a file with given bytes, or a
    // folder.
    enum Entry
    {
        kAbsent,
        kFile,
        kFolder,
    };
    struct Case
    {
        const char* mName;
        Entry mProcessor;
        std::string mProcessorBytes;
        Entry mController;
        std::string mControllerBytes;
        std::string mWhy; // in the notice
    };
    // Each case leaves the pair unusable: one member missing, one a folder, or contents the mock
    // refuses, an empty processor file included.
    const Case cases[] = {
        {"only the processor's file", kFile, "p-saved", kAbsent, "", "\"Vantorin Qorm V_Last.statec\" is missing"},
        {"only the controller's file", kAbsent, "", kFile, "c-saved", "\"Vantorin Qorm V_Last.statep\" is missing"},
        {"a folder in the processor's place", kFolder, "", kFile, "c-saved",
         "\"Vantorin Qorm V_Last.statep\" is a folder, not a file"},
        {"a folder in the controller's place", kFile, "p-saved", kFolder, "",
         "\"Vantorin Qorm V_Last.statec\" is a folder, not a file"},
        {"a processor state the instrument refuses", kFile, "corrupt p", kFile, "c-saved",
         "the instrument refused the contents of \"Vantorin Qorm V_Last.statep\""},
        {"a controller state the instrument refuses", kFile, "p-saved", kFile, "corrupt c",
         "the instrument refused the contents of \"Vantorin Qorm V_Last.statec\""},
        {"an empty processor file", kFile, "", kFile, "c-saved",
         "the instrument refused the contents of \"Vantorin Qorm V_Last.statep\""},
    };
    namespace fs = std::filesystem;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        // A fresh data home per case, so entries kept aside by earlier cases are not counted
        // again.
        StandaloneTest::ScopedDataHome home;
        const auto paths = Sylo::StandalonePaths::GetLastStatePaths();
        const fs::path folder = fs::path(paths.mProcessor).parent_path();
        // A folder gets a file inside it so the kept folder can later be checked for its contents.
        auto make = [](const std::string& path, Entry entry, const std::string& bytes) {
            if (entry == kFile)
                StandaloneTest::WriteFile(path, bytes);
            else if (entry == kFolder)
            {
                fs::create_directories(path);
                StandaloneTest::WriteFile(path + "/inside", "kept with its folder");
            }
        };
        make(paths.mProcessor, c.mProcessor, c.mProcessorBytes);
        make(paths.mController, c.mController, c.mControllerBytes);
        Config().TakeLog();
        // Counts developer reports made while it lives; an unrestorable last state must produce
        // none.
        Sylo::TestSupport::AssertCapture asserts;
        std::string printed;
        {
            Sylo::Vst3Host host;
            ASSERT_EQ(Load(host, MockModule("full"), &printed), 0);
            // The host is scoped so that its quit, and whatever it prints, happens before printed
            // is examined.
            EXPECT_NE(host.GetPlugin()->GetLastStateNotice().find(c.mWhy), std::string::npos)
                << host.GetPlugin()->GetLastStateNotice();
        }
        // Said once, in words, with what was kept where; no developer report.
        EXPECT_EQ(asserts.Count(), 0);
        const std::string notice = "The last state was not restored: " + c.mWhy + ".";
        EXPECT_NE(printed.find(notice), std::string::npos) << printed;
        // The first and last occurrence being equal means the phrase appears at most once; with
        // the check above, exactly once.
        EXPECT_EQ(printed.find("The last state"), printed.rfind("The last state")) << printed;

        // Every entry that was there is kept under a new name, unchanged.
        auto keptEntry = [&](const std::string& path) {
            // rfind(prefix, 0) == 0 is a starts-with test, e.g. for "Vantorin Qorm
            // V_Last.statep.unrestored-".
            const std::string prefix = fs::path(path).filename().string() + ".unrestored-";
            std::vector<fs::path> found;
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename().string().rfind(prefix, 0) == 0)
                    found.push_back(entry.path());
            return found;
        };
        // Both members of the pair get the same checks: none kept if absent, otherwise exactly one
        // kept entry whose full quoted path was printed.
        for (const auto& [path, entry, bytes] : {std::tuple(paths.mProcessor, c.mProcessor, c.mProcessorBytes),
                                                 std::tuple(paths.mController, c.mController, c.mControllerBytes)})
        {
            const std::vector<fs::path> kept = keptEntry(path);
            if (entry == kAbsent)
            {
                EXPECT_TRUE(kept.empty());
                continue;
            }
            ASSERT_EQ(kept.size(), 1u) << path;
            EXPECT_NE(printed.find("\"" + kept[0].string() + "\""), std::string::npos) << printed;
            if (entry == kFile)
                EXPECT_EQ(StandaloneTest::ReadFile(kept[0].string()), bytes);
            else
                EXPECT_EQ(StandaloneTest::ReadFile((kept[0] / "inside").string()), "kept with its folder");
        }
        // The run's own state is saved as a whole pair, and nothing temporary is left.
        EXPECT_EQ(StandaloneTest::ReadFile(paths.mProcessor), "p-initial");
        EXPECT_EQ(StandaloneTest::ReadFile(paths.mController), "c-initial");
        // Scans the whole folder for any name with ".tmp" or ".new", not only the two expected
        // names.
        for (const auto& entry : fs::directory_iterator(folder))
        {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name.find(".tmp") == std::string::npos && name.find(".new") == std::string::npos) << name;
        }
    }
}

TEST_F(ModuleHosting, AFirstStartAndARestoredStateSayNothingAndKeepNothing)
{
    namespace fs = std::filesystem;
    for (const bool withState : {false, true})
    {
        SCOPED_TRACE(withState ? "restored" : "first start");
        StandaloneTest::ScopedDataHome home;
        const auto paths = Sylo::StandalonePaths::GetLastStatePaths();
        if (withState)
        {
            StandaloneTest::WriteFile(paths.mProcessor, "p-saved");
            StandaloneTest::WriteFile(paths.mController, "c-saved");
        }
        std::string printed;
        {
            Sylo::Vst3Host host;
            ASSERT_EQ(Load(host, MockModule("full"), &printed), 0);
            EXPECT_EQ(host.GetPlugin()->GetLastStateNotice(), "");
        }
        EXPECT_EQ(printed.find("last state"), std::string::npos) << printed;
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(fs::path(paths.mProcessor).parent_path()))
            ++entries;
        // Exactly the pair: nothing was set aside and no temporary file remains, whether or not a
        // state was restored.
        EXPECT_EQ(entries, 2u);
    }
}

// Two programs and one last-state folder: the other one holds the folder's lock, stuck in the
// middle of its save (its temporary files and its processor's ".new" written, the controller's
// not yet). This program gives up waiting after about 2 s at start and at quit, and touches
// nothing of that save: it restores the pair in place as it is, and keeps its own state beside it,
// saying where. Once the other one is gone, the next start clears what it left.
TEST_F(ModuleHosting, AProgramWithoutTheFolderLockLeavesTheOthersSaveAlone)
{
    namespace fs = std::filesystem;
    std::string error;
    // The starting pair is written through the product's own writer, so it has the format and
    // layout the host expects.
    ASSERT_TRUE(Sylo::StandalonePaths::WriteLastStatePair(mPaths, {'p', '-', 's'}, {'c', '-', 's'}, error)) << error;
    // A pipe lets the child report that it holds the lock before the parent starts loading.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0)
    {
        // The child holds the folder lock for its whole life; it is released only when the child
        // is killed.
        Sylo::StandalonePaths::LastStateFolderLock lock(mPaths);
        // Temporary names carry the child's pid, so the parent can rebuild them from the pid fork
        // returned.
        const std::string own = ".tmp-" + std::to_string(getpid());
        StandaloneTest::WriteFile(mPaths.mProcessor + own, "other p");
        StandaloneTest::WriteFile(mPaths.mController + own, "other c");
        StandaloneTest::WriteFile(mPaths.mProcessor + ".new", "other p new");
        // Reports whether the lock was really obtained; the parent asserts on it rather than
        // testing a race.
        const char byte = lock.IsHeld() ? 1 : 0;
        [[maybe_unused]] const ssize_t written = write(ready[1], &byte, 1);
        // Keeps the lock held until the parent kills the child.
        for (;;)
            pause();
    }
    // The other program goes away with the test, whatever happens in it.
    struct Reaper
    {
        pid_t mPid;
        ~Reaper()
        {
            if (mPid > 0)
            {
                kill(mPid, SIGKILL);
                waitpid(mPid, nullptr, 0);
            }
        }
    } reaper{other};
    // The parent closes its own write end so that, if the child dies without writing, read sees
    // end-of-file and the assertion fails instead of blocking forever.
    close(ready[1]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    ASSERT_EQ(held, 1);
    const std::string others = ".tmp-" + std::to_string(other);
    // Five files that must stay byte-identical throughout: the child's two temporary files, its
    // ".new" and the pair in place.
    const std::vector<std::pair<std::string, std::string>> othersSave = {
        {mPaths.mProcessor + others, "other p"}, {mPaths.mController + others, "other c"},
        {mPaths.mProcessor + ".new", "other p new"}, {mPaths.mProcessor, "p-s"}, {mPaths.mController, "c-s"}};

    Config().mComponentState = "p-this run";
    Config().mControllerState = "c-this run";
    std::string printed;
    {
        Sylo::Vst3Host host;
        ASSERT_EQ(Load(host, MockModule("full"), &printed), 0);
        EXPECT_EQ(host.GetPlugin()->GetLastStateNotice(), "");
        // Restored and loaded, yet every file of the other save is untouched.
        for (const auto& [path, bytes] : othersSave)
            EXPECT_EQ(StandaloneTest::ReadFile(path), bytes) << path;
        // Capture starts inside the block so that the output of the host's destruction, where the
        // save at quit is attempted, is captured.
        testing::internal::CaptureStdout();
    }
    printed = testing::internal::GetCapturedStdout();
    for (const auto& [path, bytes] : othersSave)
        EXPECT_EQ(StandaloneTest::ReadFile(path), bytes) << path;
    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(fs::path(mPaths.mProcessor).parent_path()))
        if (entry.path().filename().string().find(".unsaved-") != std::string::npos)
            aside.push_back(entry.path().string());
    // Sorting puts ".statec" before ".statep" ('c' < 'p'), so aside[0] is the controller's file
    // and aside[1] the processor's.
    std::sort(aside.begin(), aside.end());
    ASSERT_EQ(aside.size(), 2u);
    EXPECT_EQ(StandaloneTest::ReadFile(aside[0]), "c-this run");
    EXPECT_EQ(StandaloneTest::ReadFile(aside[1]), "p-this run");
    EXPECT_NE(printed.find("The last state was not saved in place: another program has held the folder"),
              std::string::npos)
        << printed;
    // The notice names where the state was kept.
    EXPECT_NE(printed.find(aside[0]), std::string::npos) << printed;

    // A pair it cannot restore meanwhile: nothing is renamed (the other program may be between
    // its two files), and its own state goes beside them again.
    StandaloneTest::WriteFile(mPaths.mController, "corrupt c");
    {
        // A second run with a refused controller file while the lock is still held.
        Sylo::Vst3Host host;
        ASSERT_EQ(Load(host, MockModule("full")), 0);
        EXPECT_NE(host.GetPlugin()->GetLastStateNotice().find("the files are left as they are"), std::string::npos)
            << host.GetPlugin()->GetLastStateNotice();
        testing::internal::CaptureStdout();
    }
    testing::internal::GetCapturedStdout();
    // The refused file is left in place, not renamed aside.
    EXPECT_EQ(StandaloneTest::ReadFile(mPaths.mController), "corrupt c");
    int unsaved = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(mPaths.mProcessor).parent_path()))
    {
        EXPECT_EQ(entry.path().string().find(".unrestored-"), std::string::npos) << entry.path();
        unsaved += entry.path().string().find(".unsaved-") != std::string::npos ? 1 : 0;
    }
    // Two files set aside by the first run plus two by this one.
    EXPECT_EQ(unsaved, 4);
    // Makes the pair valid again for the run after the child is gone.
    StandaloneTest::WriteFile(mPaths.mController, "c-s");

    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    // The child is already reaped; zero stops Reaper from killing that pid a second time.
    reaper.mPid = 0;
    {
        Sylo::Vst3Host host;
        ASSERT_EQ(Load(host, MockModule("full")), 0);
        // With the lock free, this start removes what the killed program left behind.
        EXPECT_FALSE(fs::exists(mPaths.mProcessor + others));
        EXPECT_FALSE(fs::exists(mPaths.mController + others));
        EXPECT_FALSE(fs::exists(mPaths.mProcessor + ".new"));
        // What this program set aside earlier is not cleared.
        EXPECT_TRUE(fs::exists(aside[0]));
        testing::internal::CaptureStdout();
    }
    testing::internal::GetCapturedStdout();
    // This quit saved in place, since no other program held the lock.
    EXPECT_EQ(StandaloneTest::ReadFile(mPaths.mProcessor), "p-this run");
    EXPECT_TRUE(fs::exists(aside[1]));
}

TEST_F(ModuleHosting, ModulesThatCannotBeUsedFailLikeAMissingLibraryAndStayUnloaded)
{
    struct Case
    {
        const char* mName;
        std::string mPath;
        // Captureless lambdas convert to this plain function pointer.
        void (*mSetUp)(MockVst3Config&);
        std::string mReason; // said after the fixed line
    };
    // A path inside the mock module folder that holds no file.
    const std::string missing = std::string(SYLO_MOCK_MODULE_DIR) + "/no such module.so";
    const Case cases[] = {
        {"missing file", missing, [](MockVst3Config&) {}, missing + ": cannot open shared object file"},
        {"empty path", "", [](MockVst3Config&) {}, "no module path was given"},
        {"InitDll refuses", MockModule("full"), [](MockVst3Config& c) { c.mInitDllResult = false; },
         "its InitDll entry point refused to start"},
        {"no GetPluginFactory", MockModule("nofactory"), [](MockVst3Config&) {},
         "it has no GetPluginFactory entry point"},
        {"null factory", MockModule("full"), [](MockVst3Config& c) { c.mNullFactory = true; },
         "its GetPluginFactory entry point gave no factory"},
        {"no module class", MockModule("full"), [](MockVst3Config& c) { c.mNumComponentClasses = 0; },
         "it has no class of category \"Audio Module Class\""},
        {"component fails to initialise", MockModule("full"),
         [](MockVst3Config& c) { c.mFailComponentInitialize = true; }, "could not be created and initialised"},
        {"controller fails to initialise", MockModule("full"),
         [](MockVst3Config& c) { c.mFailControllerInitialize = true; }, "could not be created and initialised"},
    };
    // A saved pair that every failing case must leave as it is.
    StandaloneTest::WriteFile(mPaths.mProcessor, "p-saved");
    StandaloneTest::WriteFile(mPaths.mController, "c-saved");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        // Each case starts from a reset configuration so that one case's failure flag does not
        // carry into the next.
        Config().Reset();
        c.mSetUp(Config());
        Sylo::TestSupport::AssertCapture asserts;
        std::string printed;
        {
            Sylo::Vst3Host host;
            // Every failure returns -1 and leaves no plug-in.
            EXPECT_EQ(Load(host, c.mPath, &printed), -1);
            EXPECT_EQ(host.GetPlugin(), nullptr);
        }
        // A fixed line first, then an English sentence quoting the path, followed by the case's
        // reason.
        EXPECT_NE(printed.find("erreur de chargement du module\nCannot load the plug-in module \"" + c.mPath + "\": "),
                  std::string::npos)
            << printed;
        EXPECT_NE(printed.find(c.mReason), std::string::npos) << printed;
        // Skipped for the empty path, which names no module file.
        if (!c.mPath.empty())
        {
            EXPECT_FALSE(StandaloneTest::IsLoaded(c.mPath));
        }
        // Every object that was made is gone again; an initialised one was terminated first.
        const std::vector<std::string> log = Config().TakeLog();
        // Counts log entries equal to a text, used to check that every object made was torn down.
        auto count = [&](const std::string& text) { return std::count(log.begin(), log.end(), text); };
        EXPECT_EQ(count("component A initialize"), count("component A destroyed"));
        EXPECT_EQ(count("controller.initialize"), count("controller.destroyed"));
        // With a null factory, GetPluginFactory is called but leaves nothing to destroy, so one
        // fewer destruction is expected.
        EXPECT_EQ(count("GetPluginFactory") - (Config().mNullFactory ? 1 : 0), count("factory.destroyed"));
        // A module that was loaded is unloaded exactly once.
        if (count("module.loaded") > 0)
        {
            EXPECT_EQ(count("module.unloaded"), 1);
        }
        // The component was already initialised when the controller failed, so it must have been
        // terminated.
        if (Config().mFailControllerInitialize)
        {
            EXPECT_EQ(count("component.terminate"), 1);
        }
        // A start that failed never touches the last state.
        EXPECT_EQ(count("component.getState"), 0);
        EXPECT_EQ(StandaloneTest::ReadFile(mPaths.mProcessor), "p-saved");
        EXPECT_EQ(StandaloneTest::ReadFile(mPaths.mController), "c-saved");
    }
}

TEST_F(ModuleHosting, ExitHooksAreOptionalAndTheFirstModuleClassIsHosted)
{
    {
        Sylo::Vst3Host host;
        // A module without InitDll still loads, and is still unloaded at the end.
        ASSERT_EQ(Load(host, MockModule("noinitdll")), 0);
        EXPECT_TRUE(host.GetPlugin()->isValid());
    }
    std::vector<std::string> log = Config().TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "InitDll"), 0);
    EXPECT_EQ(log.back(), "module.unloaded");

    // With two module classes only the first, A, is created and initialised.
    Config().mNumComponentClasses = 2;
    {
        Sylo::Vst3Host host;
        ASSERT_EQ(Load(host, MockModule("full")), 0);
    }
    log = Config().TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "component A initialize"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "component B initialize"), 0);
}

TEST_F(ModuleHosting, AFailingGetStateKeepsThePreviousPair)
{
    StandaloneTest::WriteFile(mPaths.mProcessor, "p-saved");
    StandaloneTest::WriteFile(mPaths.mController, "c-saved");
    // The failed getState must not replace one member of the pair without the other.
    Config().mFailComponentGetState = true;
    Sylo::TestSupport::AssertCapture asserts;
    {
        Sylo::Vst3Host host;
        ASSERT_EQ(Load(host, MockModule("full")), 0);
    }
    // A failing getState is a developer report, unlike the unwritable folder case below.
    EXPECT_EQ(asserts.Count(), 1);
    // The two files belong together: neither is replaced.
    EXPECT_EQ(StandaloneTest::ReadFile(mPaths.mProcessor), "p-saved");
    EXPECT_EQ(StandaloneTest::ReadFile(mPaths.mController), "c-saved");
}

TEST_F(ModuleHosting, AnUnwritableStateFolderIsReportedNotThrown)
{
    // The product folder's place is taken by a file: nothing can be written below it.
    const std::filesystem::path folder = std::filesystem::path(mPaths.mProcessor).parent_path();
    // WriteFile creates the missing parent folders, so the parent exists; then the product
    // folder's path is turned into an empty regular file.
    StandaloneTest::WriteFile((folder.parent_path() / "placeholder").string(), "");
    std::filesystem::remove_all(folder);
    StandaloneTest::WriteFile(folder.string() + ".tmp", "");
    std::filesystem::rename(folder.string() + ".tmp", folder);
    Sylo::TestSupport::AssertCapture asserts;
    std::string printed;
    {
        Sylo::Vst3Host host;
        ASSERT_EQ(Load(host, MockModule("full")), 0);
        // Capture covers the host's destruction, where the write is attempted.
        testing::internal::CaptureStdout();
    }
    printed = testing::internal::GetCapturedStdout();
    // Not a fault of the program: said in words, without a developer report.
    EXPECT_EQ(asserts.Count(), 0);
    EXPECT_NE(printed.find("Cannot write the last state files"), std::string::npos) << printed;
}

TEST_F(ModuleHosting, MidiControllersEditTheMappedParameterAndTheViewFollowsResizes)
{
    Sylo::Vst3Host host;
    ASSERT_EQ(Load(host, MockModule("full")), 0);
    Sylo::Vst3Plugin* plugin = host.GetPlugin();

    // Channel 0 with the mapped controller is the only pairing that edits a parameter; the next
    // two calls change channel or controller and must be ignored.
    plugin->SetMidiControllerValue(0, MockVst3::kMappedController, 0.25f);
    plugin->SetMidiControllerValue(1, MockVst3::kMappedController, 0.75f); // not mapped
    plugin->SetMidiControllerValue(0, 1, 0.75f);                            // not mapped
    IParameterChanges* changes = plugin->GetInputParameterChanges();
    // One queue, with one point at offset 0 and value 0.25.
    ASSERT_EQ(changes->getParameterCount(), 1);
    IParamValueQueue* queue = changes->getParameterData(0);
    EXPECT_EQ(queue->getParameterId(), MockVst3::kFirstParamId);
    int32 offset = -1;
    ParamValue value = -1;
    ASSERT_EQ(queue->getPoint(0, offset, value), kResultOk);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(value, 0.25);
    // The controller is set to the same value, so an open editor follows the change.
    EXPECT_EQ(plugin->GetController()->getParamNormalized(MockVst3::kFirstParamId), 0.25);
    // A second fetch finds the list empty, so each change is handed out once.
    EXPECT_EQ(plugin->GetInputParameterChanges()->getParameterCount(), 0);

    FakeWindow window;
    plugin->AttachView(&window);
    ASSERT_NE(plugin->GetView(), nullptr);
    ViewRect bigger{0, 0, 800, 600};
    // The view asks for 800 x 600; the window keeps width 640 and gets height 600 + 24 = 624, and
    // is not recentred.
    EXPECT_EQ(plugin->resizeView(plugin->GetView(), &bigger), kResultOk);
    // The width stays the view's present one; the height is the new one plus the menu bar.
    EXPECT_EQ(window.mSizes.back(), "640x624 kept");
    const std::vector<std::string> log = Config().TakeLog();
    // The view is still given the full 800 x 600 it asked for.
    EXPECT_NE(std::find(log.begin(), log.end(), "view.onSize 800x600"), log.end());

    IPlugFrame* frame = nullptr;
    ASSERT_EQ(plugin->queryInterface(IPlugFrame::iid, reinterpret_cast<void**>(&frame)), kResultOk);
    // queryInterface added a reference; releasing it keeps the count balanced.
    frame->release();
    IComponentHandler* notAFrame = nullptr;
    // The plug-in answers only as a frame here; the component-handler interface is refused with
    // kNoInterface.
    EXPECT_EQ(plugin->queryInterface(IComponentHandler::iid, reinterpret_cast<void**>(&notAFrame)), kNoInterface);
}
