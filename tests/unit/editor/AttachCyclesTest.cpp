// Editors attached to a real X11 window and removed again many times while GUI messages flow from
// another thread. Needs an X server: ctest runs this under xvfb-run (and it is the case to run under
// ThreadSanitizer); without a display it is skipped.
#include "EditorRig.h"

#include "JuceMelvoraLib/src/JucedHostRunLoop.h"
#include "tests/tools/XProbe.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace Sylo::TestSupport
{
namespace
{
// A host frame with a run loop that the test thread pumps, as a host's GUI thread does.
class LoopFrame : public Steinberg::IPlugFrame, public FakeRunLoop
{
public:
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* rect) SMTG_OVERRIDE
    {
        return view->onSize(rect);
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE
    {
        QUERY_INTERFACE(iid, obj, Steinberg::FUnknown::iid, Steinberg::IPlugFrame)
        QUERY_INTERFACE(iid, obj, Steinberg::IPlugFrame::iid, Steinberg::IPlugFrame)
        QUERY_INTERFACE(iid, obj, Steinberg::Linux::IRunLoop::iid, Steinberg::Linux::IRunLoop)
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }
};

// The toolkit looks the window-manager atoms up when it opens its display (the controller's
// initialisation does): a bare X server has no window manager, so they are created first.
class XEditorTest : public EditorTest
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr || !TestHost::XProbe::Open())
            GTEST_SKIP() << "needs an X server (ctest runs it under xvfb-run)";
        TestHost::XProbe::CreateWindowManagerAtoms();
        TestHost::XProbe::InstallErrorHandler();
        EditorTest::SetUp();
    }
    void TearDown() override
    {
        if (mController != nullptr)
            EditorTest::TearDown();
    }
};

TEST_F(XEditorTest, AttachAndRemoveCyclesWhileGuiMessagesFlow)
{

    // The host's window that the editor embeds into.
    juce::Component hostWindow;
    hostWindow.setBounds(0, 0, 919, 696);
    hostWindow.addToDesktop(0);
    hostWindow.setVisible(true);
    void* parent = hostWindow.getWindowHandle();
    ASSERT_NE(nullptr, parent);

    // The preset manager's first library scan refreshes the display once by itself (since preset
    // management came in): that update is let through before counting.
    WaitForFirstPresetScan();
    SettlePresetList();
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::thread poster([&] {
        while (!stop)
        {
            mController->PostUiMessage(0, 0, 0, nullptr);
            ++posted;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    LoopFrame frame;
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        mPlugView = mController->createView(Steinberg::Vst::ViewType::kEditor);
        mView = dynamic_cast<SyloView*>(mPlugView);
        ASSERT_NE(nullptr, mView);
        mPlugView->setFrame(&frame);
        ASSERT_EQ(Steinberg::kResultOk, mPlugView->attached(parent, Steinberg::kPlatformTypeX11EmbedWindowID));
        EXPECT_TRUE(mView->isOnDesktop());
        EXPECT_TRUE(mView->UsesHostRunLoop());
        EXPECT_FALSE(frame.mFds.empty());
        SetTopPanel(cycle % 2 == 0 ? 1.0f : 0.0f);
        frame.Pump();
        JucedMessageThread::DispatchPendingMessages();
        ASSERT_EQ(Steinberg::kResultOk, mPlugView->removed());
        EXPECT_FALSE(mView->isOnDesktop());
        EXPECT_TRUE(frame.mFds.empty());
        CloseView();
        JucedMessageThread::DispatchPendingMessages();
    }
    stop = true;
    poster.join();
    for (int i = 0; i < 500 && mController->mPresetDisplayUpdates < posted; ++i)
    {
        JucedMessageThread::DispatchPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(posted.load(), mController->mPresetDisplayUpdates.load());
    EXPECT_EQ(0, JucedHostRunLoop::AttachedCount());
    hostWindow.removeFromDesktop();
    TestHost::XProbe::Sync();
    EXPECT_EQ(0, TestHost::XProbe::ErrorCount());
}
} // namespace
} // namespace Sylo::TestSupport
