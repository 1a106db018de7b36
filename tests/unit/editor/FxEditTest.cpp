// The top panel's effect accordion: the tile group's geometry and title-bar clicks, the group
// following "Currently open FX", the effect pages' widgets and parameters, the chorus and delay
// sync swaps and the delay link, through the real controller.
#include "EditorRig.h"

#include "SharedSources/SyloAssert.h"

#include "WrapperLib/src/Params/BaseParameter.h"
#include "src/StaticLib/View/ISyloViewTestAccess.h"
#include "src/StaticLib/View/SyloViewComponent.h"
#include "src/StaticLib/View/Top/SyloTopPanel.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "src/StaticLib/View/Top/FxEdit/SyloFxEditPanel.h"
#include "src/StaticLib/View/Top/SyloFXEditionPanel.h"
#include "src/StaticLib/View/Widgets/SyloKnob.h"
#include "src/StaticLib/View/Widgets/SyloOnOffToggle.h"

#include <thread>

namespace Sylo::TestSupport
{
namespace
{
// Builds a left-button press at pos with c as both the event's and the originating component, a
// click count of 1 and the mouse-down position equal to pos, so a handler that reads either
// position gets the same point in c's coordinates.
juce::MouseEvent PressAt(juce::Component& c, juce::Point<int> pos)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(),
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                            pos.toFloat(), now, 1, false);
}

// Three bare components registered as the tiles of a three-tile group and added as its children.
// The expanded index is set before the size, and the tests read the tiles' bounds right after
// construction, expecting the chosen tile already open at full height.
struct PlainTiles
{
    // Declared before mGroup, so by C++ member order the group is destroyed first, while the tiles
    // it points to still exist.
    juce::Component mTiles[3];
    MelvoraTileGroup<3> mGroup;
    explicit PlainTiles(int32_t expanded)
    {
        for (int32_t i = 0; i < 3; ++i)
        {
            mGroup.SetTile(i, &mTiles[i]);
            mGroup.addAndMakeVisible(mTiles[i]);
        }
        mGroup.SetExpandedIndex(expanded);
        // 455 by 215 holds the stack with room to spare: tiles start at y 1 with a 1-pixel gap, so
        // with tile 0 open the last bar ends at 189 + 22 = 211.
        mGroup.setSize(455, 215);
    }
    // Cancels without moving components to their destinations (false), so a movement started by a
    // click ends before the components it animates are destroyed.
    ~PlainTiles() { juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false); }
};

// The assert hooks below are captureless lambdas, so the count they raise lives at namespace
// scope; each test resets it to 0 before installing its hook.
int sAssertions = 0;

// Reads the parameter's current value as a float; the id must name an existing parameter, as the
// pointer is used unchecked.
float Value(TestController& c, ParamId id)
{
    return c.GetParameter(id)->GetValue().GetFloat();
}

class FxEditTest : public EditorTest
{
protected:
    // Writes as if the change came from the controller, so the pages react through their parameter
    // listeners just as they would to a host or preset change.
    void Set(ParamId id, float v) { mController->SetParamValue(ChangeSources::kController, id, ParamValue(v)); }
};

TEST(TileGroupTest, TilesStackWithTheExpandedOneAtFullHeight)
{
    struct Row
    {
        int32_t mExpanded;
        int mY[3];
        int mH[3];
    };
    // Each row gives the expanded index, then the expected y and height per tile. A collapsed bar
    // is 22 high and an open tile 164, stacked from y 1 with 1-pixel gaps: with tile 0 open, tile
    // 1 starts at 1 + 164 + 1 = 166 and tile 2 at 166 + 22 + 1 = 189.
    for (const Row& row : {Row{0, {1, 166, 189}, {164, 22, 22}}, Row{1, {1, 24, 189}, {22, 164, 22}},
                           Row{2, {1, 24, 47}, {22, 22, 164}}})
    {
        PlainTiles tiles(row.mExpanded);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(juce::Rectangle<int>(0, row.mY[i], 455, row.mH[i]), tiles.mTiles[i].getBounds())
                << "expanded " << row.mExpanded << " tile " << i;
        }
    }
}

TEST(TileGroupTest, TitleBarClicksExpandTheirTileWithAMovement)
{
    struct Row
    {
        int32_t mExpanded;
        int mX, mY;
        int32_t mAfter;
    };
    // With tile 0 open, tile 1's band is 164 < y < 187; clicks on the toggles' margin or on the open
    // tile do nothing.
    for (const Row& row : {Row{0, 100, 170, 1}, Row{0, 20, 170, 0}, Row{0, 100, 164, 0}, Row{0, 100, 100, 0},
                           Row{0, 100, 200, 2}, Row{1, 100, 10, 0}, Row{1, 100, 190, 2}, Row{1, 100, 23, 1},
                           Row{2, 100, 30, 1}, Row{2, 25, 30, 2}})
    {
        // The rows probe edges of the bands: with tile 0 open, y 164 is the last pixel of the open
        // tile and changes nothing, y 170 falls in tile 1's bar; with tile 1 open, y 23 lies just
        // below tile 0's bar (1 to 22) and does nothing. x 20 and x 25 sit in the toggles' margin.
        PlainTiles tiles(row.mExpanded);
        tiles.mGroup.mouseDown(PressAt(tiles.mGroup, {row.mX, row.mY}));
        EXPECT_EQ(row.mAfter, tiles.mGroup.GetExpandedIndex()) << row.mExpanded << " at " << row.mX << "," << row.mY;
        auto& animator = juce::Desktop::getInstance().getAnimator();
        // A changed index must start a movement whose destination for every tile is that tile's
        // bounds in the layout for the new index; an unchanged one must start none.
        if (row.mAfter != row.mExpanded)
        {
            for (int32_t i = 0; i < 3; ++i)
                EXPECT_EQ(tiles.mGroup.TileBounds(i, row.mAfter), animator.getComponentDestination(&tiles.mTiles[i]));
        }
        else
        {
            EXPECT_FALSE(animator.isAnimating());
        }
    }
    auto& animator = juce::Desktop::getInstance().getAnimator();
    PlainTiles tiles(0);
    // Tile 1 open sits below tile 0's bar and the gap: 1 + 22 + 1 = 24.
    EXPECT_EQ(juce::Rectangle<int>(0, 24, 455, 164), tiles.mGroup.TileBounds(1, 1));
    // A click on a tile's own widget reaches the group too, in the group's coordinates.
    tiles.mGroup.mouseDown(PressAt(tiles.mTiles[2], {100, 5}));
    EXPECT_EQ(2, tiles.mGroup.GetExpandedIndex());
    // Moves every component to its destination (true), so the isAnimating check below sees only
    // what ExpandTile(3) might start.
    animator.cancelAllAnimations(true);
    // A tile that does not exist is reported and nothing moves.
    sAssertions = 0;
    // The previous hook is kept and restored right after the call, and quiet mode is switched on
    // only for that call, so later tests get the usual assertion handling.
    const AssertHook previous = SetAssertHook([](const char*, const char*, int) { ++sAssertions; });
    SetAssertQuiet(true);
    // Index 3 is past the last of the three tiles: exactly one report is expected, and the open
    // tile and the animator stay as they were.
    tiles.mGroup.ExpandTile(3);
    SetAssertQuiet(false);
    SetAssertHook(previous);
    EXPECT_EQ(1, sAssertions);
    EXPECT_EQ(2, tiles.mGroup.GetExpandedIndex());
    EXPECT_FALSE(animator.isAnimating());
}

TEST_F(FxEditTest, EffectGroupFollowsTheOpenPageAndItsTitlesDoNotWriteIt)
{
    SyloFXEditionPanel panel(mController.get());
    panel.setBounds(495, 24, 373, 215);
    MelvoraTileGroup<3>& group = panel.GetGroup();
    // The group is inset 18 pixels from the panel's left edge and takes the panel's full 215-pixel
    // height.
    EXPECT_EQ(juce::Rectangle<int>(18, 0, 340, 215), group.getBounds());
    EXPECT_EQ(&panel.GetDisto(), group.GetTile(0));
    EXPECT_EQ(&panel.GetChorus(), group.GetTile(1));
    EXPECT_EQ(&panel.GetDelay(), group.GetTile(2));
    EXPECT_EQ(0, group.GetExpandedIndex()) << "the view does not read the stored page when built";

    // The page parameter spans the three pages over 0..1: 0.5 opens page 1 (chorus) and 1.0 opens
    // page 2 (delay).
    Set(InternalParamIds::kCurrentlyOpenFx, 0.5f);
    EXPECT_EQ(1, group.GetExpandedIndex());
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // The chorus moves to the same open-tile place as in the plain group, 24 down and 164 high, at
    // the group's 340-pixel width.
    EXPECT_EQ(juce::Rectangle<int>(0, 24, 340, 164), animator.getComponentDestination(&panel.GetChorus()));
    animator.cancelAllAnimations(true);
    // Writing the value the group already shows must not start a movement; the previous animation
    // was cancelled, so any animation now would come from this write.
    Set(InternalParamIds::kCurrentlyOpenFx, 0.5f);
    EXPECT_FALSE(animator.isAnimating()) << "the current page does not move";
    Set(InternalParamIds::kCurrentlyOpenFx, 1.0f);
    EXPECT_EQ(2, group.GetExpandedIndex());
    animator.cancelAllAnimations(true);

    // The overdrive title, clicked through its page's background, opens it without writing the page.
    const float stored = Value(*mController, InternalParamIds::kCurrentlyOpenFx);
    // With the delay open, the overdrive page is tile 0 at the top, so y 10 of its own coordinates
    // lies in its title bar. The group opens it locally while the stored page value stays at 1.0.
    group.mouseDown(PressAt(panel.GetDisto(), {100, 10}));
    EXPECT_EQ(0, group.GetExpandedIndex());
    EXPECT_EQ(stored, Value(*mController, InternalParamIds::kCurrentlyOpenFx));
    animator.cancelAllAnimations(true);
}

TEST_F(FxEditTest, PagesBindTheirWidgetsToTheirEffectParameters)
{
    SyloFXEditionPanel panel(mController.get());
    struct Row
    {
        SyloFxEditPanel* mPage;
        ParamId mId;
        int mX, mY;
        bool mVisible;
    };
    SyloFxEditPanel* disto = &panel.GetDisto();
    SyloFxEditPanel* chorus = &panel.GetChorus();
    SyloFxEditPanel* delay = &panel.GetDelay();
    // Each row gives a page, a parameter id, the widget's expected position and whether it shows
    // by default. Pairs sharing a position with one hidden are the rate knobs swapped by sync:
    // 49/50 on the chorus, 59/60 and 61/62 on the delay.
    const Row rows[] = {
        {disto, 154, 175, 67, true},  {disto, 46, 117, 67, true},   {disto, 47, 320, 26, true},
        {disto, 48, 5, 3, true},      {chorus, 49, 93, 38, true},   {chorus, 50, 93, 38, false},
        {chorus, 52, 171, 38, true},  {chorus, 54, 93, 91, true},   {chorus, 55, 171, 91, true},
        {chorus, 53, 248, 64, true},  {chorus, 51, 25, 65, true},   {chorus, 56, 24, 142, true},
        {chorus, 57, 320, 26, true},  {chorus, 58, 5, 3, true},     {delay, 60, 75, 45, false},
        {delay, 62, 75, 89, false},   {delay, 59, 75, 45, true},    {delay, 61, 75, 89, true},
        {delay, 63, 134, 45, true},   {delay, 64, 134, 89, true},   {delay, 67, 259, 66, true},
        {delay, 66, 24, 75, true},    {delay, 65, 186, 75, true},   {delay, 68, 24, 142, true},
        {delay, 69, 320, 26, true},   {delay, 70, 5, 3, true},
    };
    for (const Row& row : rows)
    {
        // Every id must find a widget on its page that is a GuiParamController bound to that same
        // id, at the listed position and visibility; any toggle among them must also be
        // MIDI-assignable.
        juce::Component* widget = row.mPage->FindWidget(row.mId);
        ASSERT_NE(nullptr, widget) << row.mId;
        auto* controller = dynamic_cast<GuiParamController*>(widget);
        ASSERT_NE(nullptr, controller) << row.mId;
        EXPECT_EQ(row.mId, controller->GetParamId());
        EXPECT_EQ(juce::Point<int>(row.mX, row.mY), widget->getPosition()) << row.mId;
        EXPECT_EQ(row.mVisible, widget->isVisible()) << row.mId;
        if (auto* toggle = dynamic_cast<SyloOnOffToggle*>(widget))
        {
            EXPECT_TRUE(toggle->IsMidiAssignable()) << row.mId;
        }
    }
    // The counts equal the number of rows per page in the table (10, 12 and 4), so the table
    // covers every child of each page.
    EXPECT_EQ(10, chorus->getNumChildComponents());
    EXPECT_EQ(12, delay->getNumChildComponents());
    EXPECT_EQ(4, disto->getNumChildComponents());
    // The synced rates move in 17 positions.
    auto* synced = dynamic_cast<juce::Slider*>(chorus->FindWidget(50));
    // An interval of 1/16 over the normalized range gives the 17 values 0, 1/16, …, 16/16.
    EXPECT_DOUBLE_EQ(1.0 / 16.0, synced->getInterval());
    // A toggle on the page writes its parameter.
    auto* toggle = dynamic_cast<SyloOnOffToggle*>(delay->FindWidget(65));
    // Only inequality is checked, so the click is tested from whatever value the toggle starts
    // with.
    const float before = Value(*mController, 65);
    toggle->mouseDown(PressAt(*toggle, {5, 5}));
    EXPECT_NE(before, Value(*mController, 65));
}

TEST_F(FxEditTest, ChorusAndDelaySyncSwapTheirRateKnobs)
{
    SyloFXEditionPanel panel(mController.get());
    SyloFxEditPanel& chorus = panel.GetChorus();
    SyloFxEditPanel& delay = panel.GetDelay();
    // Alternating on and off twice checks each swap in both directions and that a second pass
    // behaves like the first.
    for (float v : {1.0f, 0.0f, 1.0f, 0.0f})
    {
        // 56 is the chorus sync parameter: on shows the synced knob 50 and hides 49; the delay's
        // sync shows 60 and 62 in place of 59 and 61.
        Set(56, v);
        EXPECT_EQ(v != 0.0f, chorus.FindWidget(50)->isVisible());
        EXPECT_EQ(v == 0.0f, chorus.FindWidget(49)->isVisible());
        Set(SyloDelayEditPanel::kSync, v);
        for (ParamId id : {60, 62})
            EXPECT_EQ(v != 0.0f, delay.FindWidget(id)->isVisible()) << id;
        for (ParamId id : {59, 61})
            EXPECT_EQ(v == 0.0f, delay.FindWidget(id)->isVisible()) << id;
    }
}

TEST_F(FxEditTest, DelayLinkMakesTheRightKnobsEditTheLeftParameters)
{
    SyloFXEditionPanel panel(mController.get());
    SyloDelayEditPanel& delay = panel.GetDelay();
    // 61 gets a value distinct from the defaults first, so the test can show that linked edits
    // leave it alone and that unlinking shows it again.
    Set(61, 0.2f);
    Set(SyloDelayEditPanel::kLink, 1.0f);
    // Linked, each right-channel widget is rebound to its left counterpart: time 61 to 59,
    // feedback 64 to 63, synced time 62 to 60.
    EXPECT_EQ(59u, delay.GetRightTime()->GetParamId());
    EXPECT_EQ(63u, delay.GetRightFeedback()->GetParamId());
    EXPECT_EQ(60u, delay.GetRightSyncedTime()->GetParamId());

    // Turning the lower knob moves the left time, and the upper knob follows.
    delay.GetRightTime()->setValue(0.75, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(0.75f, Value(*mController, 59));
    EXPECT_FLOAT_EQ(0.2f, Value(*mController, 61)) << "the right channel keeps its value";
    // The left time knob (the 59-widget) shows the value written through the rebound right knob.
    EXPECT_DOUBLE_EQ(0.75, dynamic_cast<juce::Slider*>(delay.FindWidget(59))->getValue());

    Set(SyloDelayEditPanel::kLink, 0.0f);
    EXPECT_EQ(61u, delay.GetRightTime()->GetParamId());
    EXPECT_EQ(64u, delay.GetRightFeedback()->GetParamId());
    EXPECT_EQ(62u, delay.GetRightSyncedTime()->GetParamId());
    // Tolerance rather than equality, because the slider holds a double converted from the float
    // parameter.
    EXPECT_NEAR(0.2, delay.GetRightTime()->getValue(), 1e-6) << "shows 61's own value";

    // With sync and link both on, the visible lower knob is the 62-widget bound to 60.
    Set(SyloDelayEditPanel::kSync, 1.0f);
    Set(SyloDelayEditPanel::kLink, 1.0f);
    EXPECT_TRUE(delay.GetRightSyncedTime()->isVisible());
    EXPECT_EQ(60u, delay.GetRightSyncedTime()->GetParamId());

    // A notification for a parameter the page does not listen to is reported and changes nothing.
    sAssertions = 0;
    const AssertHook previous = SetAssertHook([](const char*, const char*, int) { ++sAssertions; });
    SetAssertQuiet(true);
    // 65 is not one of the parameters this page listens to: exactly one report, and the link and
    // sync state set above stay unchanged.
    delay.OnParamChanged(65, ParamValue(0.0f), ChangeSources::kController);
    SetAssertQuiet(false);
    SetAssertHook(previous);
    EXPECT_EQ(1, sAssertions);
    EXPECT_EQ(60u, delay.GetRightSyncedTime()->GetParamId());
    EXPECT_TRUE(delay.GetRightSyncedTime()->isVisible());
}
TEST_F(FxEditTest, ChangesFromAnotherThreadReachThePagesOnTheGuiThread)
{
    SyloFXEditionPanel panel(mController.get());
    // The worker writes sync, link and page; the page reactions are queued, and the test's own
    // thread acts as the GUI thread.
    std::thread worker([this] {
        Set(56, 1.0f);
        Set(SyloDelayEditPanel::kLink, 1.0f);
        Set(InternalParamIds::kCurrentlyOpenFx, 1.0f);
    });
    worker.join();
    // Right after join nothing has changed yet: the chorus still shows its unsynced knob and the
    // group its first page.
    EXPECT_FALSE(panel.GetChorus().FindWidget(50)->isVisible()) << "not changed from the worker";
    EXPECT_EQ(0, panel.GetGroup().GetExpandedIndex());
    // Delivers the queued updates on this thread; all three changes then show at once.
    JucedMessageThread::DispatchPendingMessages();
    EXPECT_TRUE(panel.GetChorus().FindWidget(50)->isVisible());
    EXPECT_FALSE(panel.GetChorus().FindWidget(49)->isVisible());
    EXPECT_EQ(59u, panel.GetDelay().GetRightTime()->GetParamId());
    EXPECT_EQ(2, panel.GetGroup().GetExpandedIndex());
    // The page change started a movement; finishing it here keeps it from acting on the panel
    // after the test.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations(true);
}

TEST_F(FxEditTest, AnOpeningEditorShowsTheStoredPageAndTheStoredSwaps)
{
    // The stored state is written before the view exists, so it can only reach the panel when the
    // view is refreshed.
    Set(InternalParamIds::kCurrentlyOpenFx, 1.0f);
    Set(56, 1.0f);
    Set(SyloDelayEditPanel::kLink, 1.0f);
    SyloView& view = OpenView();
    SyloFXEditionPanel* panel = Root().GetTopPanel()->GetFxEditionPanel();
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(juce::Rectangle<int>(495, 24, 373, 215), panel->getBounds());
    EXPECT_EQ(0, panel->GetGroup().GetExpandedIndex()) << "built on the first page";
    ISyloViewTestAccess* access = nullptr;
    // queryInterface adds a reference, which the release below gives back once the refresh is
    // done.
    ASSERT_EQ(Steinberg::kResultOk, view.queryInterface(ISyloViewTestAccess::iid, reinterpret_cast<void**>(&access)));
    // Applies the stored values to the built panel: the delay page opens, the chorus shows its
    // synced rate and the link rebinds the right time knob.
    access->RefreshAsAttached();
    access->release();
    EXPECT_EQ(2, panel->GetGroup().GetExpandedIndex());
    EXPECT_TRUE(panel->GetChorus().FindWidget(50)->isVisible());
    EXPECT_EQ(59u, panel->GetDelay().GetRightTime()->GetParamId());
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations(true);
}
} // namespace
} // namespace Sylo::TestSupport
