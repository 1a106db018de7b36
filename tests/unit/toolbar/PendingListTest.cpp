// A host's createView builds the toolbar while it holds the toolkit's message-manager lock, so the
// message thread, where the library's rebuild runs, stands still meanwhile. A toolbar built while
// a scan is pending must come back at once and fill its lists when the rebuild's display update
// arrives.
#include "tests/unit/toolbar/ToolbarRig.h"

#include <cstdio>
#include <future>

namespace Sylo::TestSupport
{
using Strings = std::vector<std::string>;

TEST_F(ToolbarTest, BuiltWhileTheHostHoldsTheGuiThreadDuringAScanFillsLater)
{
    AddPreset("User/A/a1.qrmp", u"Lead");
    AddPreset("User/B/b1.qrmp", u"Pad");
    RescanAndWait();
    SetName(InternalParamIds::kLastLoadedPresetName, "b1");
    SetName(InternalParamIds::kLastLoadedPresetBank, "B");

    bool pendingWhileBuilt = false;
    std::string shownWhilePending;
    int itemsWhilePending = -1;
    std::promise<void> built;
    std::future<void> done = built.get_future();
    std::thread host([&] {
        juce::MessageManagerLock lock;
        // The rescan's scan is posted to the message thread, which cannot run it now.
        Manager()->Rescan();
        pendingWhileBuilt = !(*Holder())->IsReady();
        mToolbar = std::make_unique<SyloToolbar>(mController.get(), mManager.get());
        mToolbar->mRunDialog = [this](TempComp& content) { return Answer(content); };
        shownWhilePending = mToolbar->GetPresetList().getText().toStdString();
        itemsWhilePending = mToolbar->GetPresetList().getNumItems();
        built.set_value();
    });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    {
        // The host thread is stuck holding the toolkit's lock: nothing can go on.
        std::fprintf(stderr, "FAILED: building the toolbar did not return within 20 s\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    host.join();
    EXPECT_TRUE(pendingWhileBuilt);
    EXPECT_EQ(shownWhilePending, "b1");
    EXPECT_EQ(itemsWhilePending, 0);

    // The rebuild ends with the display update that a view hands to its toolbar.
    WaitForList();
    ASSERT_TRUE((*Holder())->IsReady());
    OnGui([this] { mToolbar->UpdatePresetDisplay(); });
    EXPECT_EQ((Strings{"a1", "b1"}), Items(mToolbar->GetPresetList()));
    EXPECT_EQ("b1", TextOf(mToolbar->GetPresetList()));
    EXPECT_TRUE(mManager->mLoads.empty());
}
} // namespace Sylo::TestSupport
