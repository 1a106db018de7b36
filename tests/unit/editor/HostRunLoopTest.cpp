// The hand-over of the toolkit to a host's run loop and back, with a fake run loop (no X server):
// the toolkit's descriptors are registered with one loop at a time, the host's thread becomes the
// message thread, and the plug-in's own thread takes over again after the last loop is gone.
#include "EditorRig.h"

#include "JuceMelvoraLib/src/JucedHostRunLoop.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace Sylo::TestSupport
{
namespace
{
class HostRunLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mController = Steinberg::owned(new TestController());
        ASSERT_EQ(mController->initialize(nullptr), Steinberg::kResultOk);
    }
    void TearDown() override
    {
        mController->terminate();
        mController = nullptr;
    }
    Steinberg::IPtr<TestController> mController;
};

TEST_F(HostRunLoopTest, TheHostsThreadDrivesTheToolkitWhileALoopIsAttached)
{
    ASSERT_TRUE(JucedMessageThread::IsRunning());
    FakeRunLoop a, b;
    std::atomic<int> delivered{0};
    std::thread host([&] {
        JucedHostRunLoop::Attach(&a);
        EXPECT_FALSE(JucedMessageThread::IsRunning()) << "the own thread stops";
        EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
        EXPECT_FALSE(a.mFds.empty()) << "the toolkit's descriptors are registered";
        JucedHostRunLoop::Attach(&b);
        EXPECT_EQ(2, JucedHostRunLoop::AttachedCount());
        EXPECT_NE(a.mFds.empty(), b.mFds.empty()) << "one loop at a time";

        // Posted GUI messages are delivered on the host's thread when its loop reports the descriptors.
        const auto hostThread = std::this_thread::get_id();
        juce::MessageManager::callAsync([&] {
            EXPECT_EQ(hostThread, std::this_thread::get_id());
            ++delivered;
        });
        for (int i = 0; i < 50 && delivered == 0; ++i)
        {
            a.Pump();
            b.Pump();
        }
        EXPECT_EQ(1, delivered.load());

        JucedHostRunLoop::Detach(&a);
        EXPECT_TRUE(a.mFds.empty());
        EXPECT_FALSE(b.mFds.empty()) << "the remaining loop takes the descriptors";
        EXPECT_FALSE(JucedMessageThread::IsRunning());
        JucedHostRunLoop::Detach(&b);
        EXPECT_TRUE(b.mFds.empty());
        EXPECT_EQ(0, JucedHostRunLoop::AttachedCount());
    });
    host.join();
    EXPECT_TRUE(JucedMessageThread::IsRunning()) << "the own thread takes over after the last loop";
    EXPECT_FALSE(juce::MessageManager::getInstance()->isThisTheMessageThread());
    // And it delivers again.
    juce::WaitableEvent done;
    juce::MessageManager::callAsync([&] { done.signal(); });
    EXPECT_TRUE(done.wait(2000));
}

// Views created and destroyed many times while another thread posts GUI messages: every message
// is delivered once, none reaches a destroyed view.
TEST_F(EditorTest, ManyViewCyclesWhileGuiMessagesFlow)
{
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
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        SyloView& view = OpenView();
        view.RefreshWidgets();
        SetTopPanel(cycle % 2 == 0 ? 1.0f : 0.0f);
        JucedMessageThread::DispatchPendingMessages();
        CloseView();
        JucedMessageThread::DispatchPendingMessages();
    }
    stop = true;
    poster.join();
    for (int i = 0; i < 200 && mController->mPresetDisplayUpdates < posted; ++i)
    {
        JucedMessageThread::DispatchPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(posted.load(), mController->mPresetDisplayUpdates.load());
    EXPECT_GT(posted.load(), 0);
}
} // namespace
} // namespace Sylo::TestSupport
