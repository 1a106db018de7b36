// The voice programmer's tile: its layout, the row buttons choosing the shown row, the bars'
// clicks, drags and their edit brackets, "Clear", and the flash of a triggered board.
#include "EditorRig.h"
#include "MouseEvents.h"

#include "JuceMelvoraLib/src/MelvoraWidgets.h"
#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/BaseParameter.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "src/StaticLib/View/SyloColours.h"
#include "src/StaticLib/View/Top/VoiceProgrammer/VoiceProgrammerEditComponent.h"
#include "src/StaticLib/View/Top/VoiceProgrammer/VoiceProgrammerPanel.h"
#include "src/StaticLib/View/Widgets/SyloOnOffToggle.h"
#include "tests/support/AssertCapture.h"

#include <thread>

namespace Sylo::TestSupport
{
namespace
{
using VoiceProgrammer::ValueId;

// Fixture giving each test a voice programmer panel built on the editor rig's controller, at its
// full 453x164 size.
class VoiceProgrammerTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Built after EditorTest::SetUp, which provides the controller the panel binds to.
        mPanel = std::make_unique<VoiceProgrammerPanel>(mController.get());
        mPanel->setBounds(0, 0, 453, 164);
        // Clears whatever the panel's construction recorded, so tests see only their own edits.
        mHandler.Clear();
    }
    void TearDown() override
    {
        // The panel goes first, before the base teardown, because it was built on the fixture's
        // controller.
        mPanel.reset();
        EditorTest::TearDown();
    }

    VoiceProgrammerEditComponent& Grid() { return mPanel->GetGrid(); }
    // The bar for board `board` (0..7) and row `row` (0..5).
    VoiceProgrammerVoiceBar& Bar(int32_t board, int32_t row) { return *Grid().GetBar(board, row); }
    float Value(ParamId id) { return mController->GetParameter(id)->GetValue().GetFloat(); }
    void Set(ParamId id, float v) { mController->SetParamValue(ChangeSources::kController, id, ParamValue(v)); }
    // Writes the row's destination parameter as index `index` among 24 choices, normalized.
    void SetDestination(int32_t row, int32_t index)
    {
        Set(InternalParamIds::kVoiceProgrammerAssignParam + static_cast<ParamId>(row), IndexToNormalized(index, 24));
    }
    // Every opened edit closed, in the order opened.
    void ExpectBalancedBrackets(const std::vector<ParamId>& expected)
    {
        // Both the begin list and the end list must equal `expected`: every edit opened was
        // closed, and in the same order.
        std::vector<ParamId> begins(mHandler.mBegins.begin(), mHandler.mBegins.end());
        std::vector<ParamId> ends(mHandler.mEnds.begin(), mHandler.mEnds.end());
        EXPECT_EQ(expected, begins);
        EXPECT_EQ(expected, ends);
    }

    std::unique_ptr<VoiceProgrammerPanel> mPanel;
};

TEST_F(VoiceProgrammerTest, TileLaysOutItsRowsGridAndBoards)
{
    // The grid sits right of the row buttons, which end at x 86.
    EXPECT_EQ(juce::Rectangle<int>(87, 25, 362, 146), Grid().getBounds());
    EXPECT_EQ(VoiceProgrammer::kOnOff, mPanel->GetOnOff().GetParamId());
    EXPECT_EQ(juce::Point<int>(5, 3), mPanel->GetOnOff().getPosition());
    EXPECT_TRUE(mPanel->GetOnOff().IsMidiAssignable());
    // Six row buttons stacked 20 px apart, each 19 px tall; row k starts at y 24 + 20k, so row 5
    // starts at 124.
    for (int32_t k = 0; k < 6; ++k)
    {
        SyloMultiTimbralParamButton& row = mPanel->GetRowButton(k);
        EXPECT_EQ(juce::Rectangle<int>(4, 24 + 20 * k, 82, 19), row.getBounds()) << k;
        // Row k's button drives destination parameter kVoiceProgrammerAssignParam + k and toggle
        // kFirstRowOnOff + k.
        EXPECT_EQ(InternalParamIds::kVoiceProgrammerAssignParam + static_cast<ParamId>(k), row.GetDestinationId());
        EXPECT_EQ(VoiceProgrammer::kFirstRowOnOff + static_cast<ParamId>(k), row.GetOnOffToggle().GetParamId());
        EXPECT_EQ(juce::Colour(SyloColours::kRowLight[k]), row.GetOnColour());
        EXPECT_EQ(juce::String(k + 1), row.getButtonText()) << "the row number until the destination reports";
        EXPECT_FALSE(row.getTooltip().isEmpty());
        // All rows share radio group 1, so one row is selected at a time; row 0 is selected at
        // start.
        EXPECT_EQ(1, row.getRadioGroupId());
        EXPECT_TRUE(row.getClickingTogglesState());
        EXPECT_EQ(k == 0, row.getToggleState());
    }
    // Column width 45: bars 46x119 from the top, board buttons at y 116.
    for (int32_t j = 0; j < 8; ++j)
    {
        for (int32_t k = 0; k < 6; ++k)
        {
            // Each 46 px bar overlaps the next column by 1 px; all six rows of a board share the
            // same bounds.
            EXPECT_EQ(juce::Rectangle<int>(45 * j, 0, 46, 119), Bar(j, k).getBounds());
            EXPECT_EQ(ValueId(j, k), Bar(j, k).GetParamId());
            // Only the selected row's bars are visible, row 0 at start.
            EXPECT_EQ(k == 0, Bar(j, k).isVisible());
        }
        VoiceProgrammerVoiceButton* button = Grid().GetBoardButton(j);
        // Each board button is inset 4 px into its 45 px column.
        EXPECT_EQ(juce::Rectangle<int>(4 + 45 * j, 116, 38, 25), button->getBounds());
        EXPECT_EQ(VoiceProgrammer::kFirstBoardOnOff + static_cast<ParamId>(j), button->GetParamId());
    }

    // The playing-mode list is in view only while the tile is fully open.
    EXPECT_EQ(juce::Rectangle<int>(5, 146, 70, 15), mPanel->GetPlayingModes().getBounds());
    // At any height short of the full 164, the list is moved to x 453, the panel's right edge, out
    // of view.
    for (int height : {22, 100, 163})
    {
        mPanel->setSize(453, height);
        EXPECT_EQ(juce::Rectangle<int>(453, height, 70, 15), mPanel->GetPlayingModes().getBounds()) << height;
    }
}

TEST_F(VoiceProgrammerTest, RowButtonsChooseTheShownRowAndClearTheirRow)
{
    // Calls the panel's button handler directly, as a click on row button 3 would.
    mPanel->buttonClicked(&mPanel->GetRowButton(3));
    EXPECT_EQ(3, Grid().GetSelectedRow());
    for (int32_t j = 0; j < 8; ++j)
        for (int32_t k = 0; k < 6; ++k)
            EXPECT_EQ(k == 3, Bar(j, k).isVisible()) << j << "," << k;

    // Anything else than a row button is reported and changes nothing.
    AssertCapture capture;
    juce::TextButton stranger;
    // A button the panel does not own raises one captured assertion and leaves the selected row as
    // it was.
    mPanel->buttonClicked(&stranger);
    EXPECT_EQ(1, capture.Count());
    EXPECT_EQ(3, Grid().GetSelectedRow());

    // "Clear" sets the row of all 8 boards to no offset, and nothing else.
    for (int32_t j = 0; j < 8; ++j)
    {
        // Rows 2 and 3 are set away from the middle so the clear can be told apart from untouched
        // values.
        Set(ValueId(j, 2), 0.9f);
        Set(ValueId(j, 3), 0.1f);
    }
    SyloMultiTimbralParamButton& row2 = mPanel->GetRowButton(2);
    // Applies the row button's "Clear" menu item without opening a menu.
    row2.ApplyMenuChoice(row2.GetClearItemId());
    for (int32_t j = 0; j < 8; ++j)
    {
        // 0.5 is the middle line, meaning no offset; both the parameter and the bar's own value
        // show it.
        EXPECT_FLOAT_EQ(0.5f, Value(ValueId(j, 2))) << j;
        EXPECT_FLOAT_EQ(0.5f, Bar(j, 2).GetValue());
        EXPECT_FLOAT_EQ(0.1f, Value(ValueId(j, 3))) << j;
    }
    EXPECT_TRUE(mHandler.mBegins.empty()) << "a menu choice is one click for the host";
}

TEST_F(VoiceProgrammerTest, ClickOnABarSetsItsHeightInSemitonesForCoarseDestinations)
{
    struct Case
    {
        int32_t mDestination;
        int mY;
        int mClicks;
        float mExpected;
    };
    // For coarse destinations the free height is rounded to a whole 1/48: at y 49 the free height
    // is 0.588, and 0.588 × 48 = 28.2 rounds to 28, giving 28/48 = 0.5 + 4/48.
    const float coarse = 0.5f + 4.0f / 48.0f;
    // Free height is 1 − y/119 over the bar's 119 px: y 0 gives 1, y 119 gives 0, y 49 gives about
    // 0.588.
    const float free = 1.0f - 49.0f / 119.0f;
    // Destination indices 0, 1 and 4 are the coarse tunings.
    for (const Case& c : {Case{2, 0, 1, 1.0f}, Case{2, 119, 1, 0.0f}, Case{2, 49, 1, free}, Case{1, 49, 1, coarse},
                          Case{0, 49, 1, coarse}, Case{4, 49, 1, coarse}, Case{3, 49, 1, free}, Case{1, 0, 1, 1.0f},
                          Case{1, 119, 1, 0.0f}, Case{2, 10, 2, 0.5f}})
    {
        // Each case starts from its own destination on row 0, board 5 at 0.25, and an empty edit
        // log.
        SetDestination(0, c.mDestination);
        Set(ValueId(5, 0), 0.25f);
        mHandler.Clear();
        VoiceProgrammerVoiceBar& bar = Bar(5, 0);
        // The double click at y 10 expects 0.5: a double click resets the bar to the middle line
        // wherever it lands.
        bar.mouseDown(MouseAt(bar, {20, c.mY}, Button::kLeft, c.mClicks));
        bar.mouseUp(MouseAt(bar, {20, c.mY}));
        EXPECT_NEAR(c.mExpected, Value(ValueId(5, 0)), 1e-6) << c.mDestination << " at " << c.mY;
        EXPECT_NEAR(c.mExpected, bar.GetValue(), 1e-6);
        // A press is a gesture; a double click is a click like the others.
        ExpectBalancedBrackets(c.mClicks == 2 ? std::vector<ParamId>{} : std::vector<ParamId>{ValueId(5, 0)});
    }
}

TEST_F(VoiceProgrammerTest, DragsPaintTheShownRowAcrossBoardsInOneBracketedGesture)
{
    // Row 3 is shown with a free destination, and every board starts on the middle line.
    mPanel->buttonClicked(&mPanel->GetRowButton(3));
    SetDestination(3, 2);
    for (int32_t j = 0; j < 8; ++j)
        Set(ValueId(j, 3), 0.5f);
    mHandler.Clear();
    VoiceProgrammerVoiceBar& start = Bar(2, 3);
    const juce::Point<int> down{10, 60};
    // The press at y 60 on board 2 sets it to 1 − 60/119.
    start.mouseDown(MouseAt(start, down));
    // Sideways across boards 3, 4 and 5 (bar x 90 in the grid), rising as it goes; then back to 4.
    const int ys[] = {50, 40, 30};
    for (int i = 0; i < 3; ++i)
        start.mouseDrag(MouseAt(start, {10 + 45 * (i + 1), ys[i]}, Button::kLeft, 1, down));
    // Back on board 4, higher; the last value written to a board is the one it keeps.
    start.mouseDrag(MouseAt(start, {10 + 45 * 2, 20}, Button::kLeft, 1, down));
    // Outside the grid on either side nothing is written.
    start.mouseDrag(MouseAt(start, {-100, 0}, Button::kLeft, 1, down));
    start.mouseDrag(MouseAt(start, {400, 0}, Button::kLeft, 1, down));
    // One open edit per board touched (2, 3, 4 and 5); revisiting board 4 does not open a second.
    EXPECT_EQ(4u, start.GetOpenEdits().size());
    EXPECT_TRUE(mHandler.mEnds.empty()) << "the edits stay open until the mouse is released";
    start.mouseUp(MouseAt(start, {400, 0}));

    // The press value, 0.5 − 60/119 + 0.5 = 1 − 60/119.
    EXPECT_NEAR(0.5f - 60.0f / 119.0f + 0.5f, Value(ValueId(2, 3)), 1e-6);
    EXPECT_NEAR(1.0f - 50.0f / 119.0f, Value(ValueId(3, 3)), 1e-6);
    // Board 4 holds the later y 20, not the y 40 of its first visit.
    EXPECT_NEAR(1.0f - 20.0f / 119.0f, Value(ValueId(4, 3)), 1e-6);
    EXPECT_NEAR(1.0f - 30.0f / 119.0f, Value(ValueId(5, 3)), 1e-6);
    // Boards not touched by the drag keep 0.5.
    for (int32_t j : {0, 1, 6, 7})
        EXPECT_FLOAT_EQ(0.5f, Value(ValueId(j, 3))) << j;
    // Edits close in the order the boards were first touched.
    ExpectBalancedBrackets({ValueId(2, 3), ValueId(3, 3), ValueId(4, 3), ValueId(5, 3)});
}

TEST_F(VoiceProgrammerTest, RightButtonDragsMoveAHundredTimesSlower)
{
    SetDestination(0, 2);
    VoiceProgrammerVoiceBar& bar = Bar(1, 0);
    const juce::Point<int> down{10, 60};
    struct Case
    {
        Button mButton;
        float mExpected;
    };
    // Both presses set the height at y 60; the left drag then follows the mouse to y 20, while the
    // right drag's 40 px count as 0.4 px, ending at y 59.6.
    for (const Case& c : {Case{Button::kLeft, 1.0f - 20.0f / 119.0f}, Case{Button::kRight, 1.0f - 59.6f / 119.0f}})
    {
        // Only the log is cleared; each press sets the bar afresh from its own y.
        mHandler.Clear();
        bar.mouseDown(MouseAt(bar, down, c.mButton));
        bar.mouseDrag(MouseAt(bar, {10, 20}, c.mButton, 1, down));
        bar.mouseUp(MouseAt(bar, {10, 20}, c.mButton));
        EXPECT_NEAR(c.mExpected, Value(ValueId(1, 0)), 1e-5);
        ExpectBalancedBrackets({ValueId(1, 0)});
    }
}

TEST_F(VoiceProgrammerTest, AGestureCutShortStillClosesItsEdits)
{
    VoiceProgrammerVoiceBar& bar = Bar(0, 0);
    bar.mouseDown(MouseAt(bar, {10, 30}));
    // Dragging from x 10 to x 60 on board 0 reaches board 1, so two edits are open.
    bar.mouseDrag(MouseAt(bar, {60, 30}, Button::kLeft, 1, {10, 30}));
    // A second press without a release (a lost mouse-up) starts a fresh gesture.
    bar.mouseDown(MouseAt(bar, {10, 40}));
    // The second press first closes both open edits, in the order they were opened.
    EXPECT_EQ((std::vector<Steinberg::Vst::ParamID>{ValueId(0, 0), ValueId(1, 0)}), mHandler.mEnds);
    bar.mouseDrag(MouseAt(bar, {60, 40}, Button::kLeft, 1, {10, 40}));
    // The editor closes under the mouse.
    mPanel.reset();
    // Two gestures, each opening boards 0 and 1, give four balanced pairs.
    ExpectBalancedBrackets({ValueId(0, 0), ValueId(1, 0), ValueId(0, 0), ValueId(1, 0)});
}

TEST_F(VoiceProgrammerTest, BarsDrawTheirOffsetFromTheMiddleLine)
{
    struct Case
    {
        float mValue;
        int mY; // a row of the bar's edge column, which only the dark fill covers
        bool mCovered;
    };
    VoiceProgrammerVoiceBar& bar = Bar(4, 0);
    // The dark fill colour of row 0, the row these bars belong to.
    const juce::Colour dark(SyloColours::kRowDark[0]);
    // The fill runs from the middle line (about y 59.5) to the value's height: at 0.75 the top is
    // near y 30, so y 40 is covered and y 20 is not; at 0.5 nothing is covered.
    for (const Case& c : {Case{0.5f, 59, false}, Case{0.5f, 10, false}, Case{1.0f, 1, true}, Case{1.0f, 70, false},
                          Case{0.75f, 40, true}, Case{0.75f, 20, false}, Case{0.0f, 110, true}, Case{0.0f, 50, false},
                          Case{0.25f, 80, true}, Case{0.25f, 100, false}})
    {
        Set(ValueId(4, 0), c.mValue);
        // Render gives the bar's pixels on its own, so uncovered pixels are fully transparent.
        const juce::Image image = Render(bar);
        const juce::Colour pixel = image.getPixelAt(0, c.mY);
        if (c.mCovered)
        {
            // Covered pixels show the dark fill at about 0.7 alpha, with its red channel.
            EXPECT_NEAR(0.7, pixel.getFloatAlpha(), 0.02) << c.mValue << " at " << c.mY;
            EXPECT_NEAR(dark.getRed(), pixel.getRed(), 2);
        }
        else
        {
            EXPECT_EQ(0, pixel.getAlpha()) << c.mValue << " at " << c.mY;
        }
    }
}

TEST_F(VoiceProgrammerTest, ATriggerFlashesTheShownBarOfItsBoardAndItsButton)
{
    // Row 1 is shown, so board 3's flash should land on bar (3, 1).
    mPanel->buttonClicked(&mPanel->GetRowButton(1));
    // Board 3 is switched on before its trigger arrives.
    Set(VoiceProgrammer::kFirstBoardOnOff + 3, 1.0f);
    // Collapsed to its title bar: the bars keep their own visibility and still flash.
    mPanel->setSize(453, 22);
    const float one = 1.0f;
    // Feedback arrives on the thread that delivers the processor's messages.
    std::thread audio(
        [&] { mController->SetInternalParamFromProcessor(&one, 4, InternalParamIds::kFirstBoardTriggered + 3); });
    audio.join();
    // A flash counter of −1 means no flash is running.
    EXPECT_EQ(-1, Bar(3, 1).GetFlashCounter()) << "nothing happens off the GUI thread";
    // Pending feedback is applied on the GUI thread, then the messages it posts are dispatched.
    mController->ApplyPendingFeedback();
    JucedMessageThread::DispatchPendingMessages();
    // The test ticks the flash from here on (nothing dispatches the toolkit's timer messages any
    // more); on a busy machine its 50 ms timer may have ticked while the messages were dispatched.
    const int32_t started = Bar(3, 1).GetFlashCounter();
    // A flash starts at 20 ticks; up to two may already have passed.
    EXPECT_GE(started, 18);
    EXPECT_LE(started, 20);
    for (int32_t j = 0; j < 8; ++j)
        for (int32_t k = 0; k < 6; ++k)
        {
            // Every other bar, including board 3's hidden rows, stays without a flash.
            if (j != 3 || k != 1)
            {
                EXPECT_EQ(-1, Bar(j, k).GetFlashCounter()) << j << "," << k;
            }
        }

    VoiceProgrammerVoiceButton& button = *Grid().GetBoardButton(3);
    // The button's look before any tick, for comparison.
    const juce::Image unlit = Render(button);
    // One tick of the bar lowers its count and passes it to the board button, which lights in row
    // 1's colour.
    Bar(3, 1).timerCallback();
    EXPECT_EQ(started - 1, button.GetFlashCounter());
    EXPECT_EQ(juce::Colour(SyloColours::kRowLight[1]), button.GetFlashColour());
    const juce::Image lit = Render(button);
    // Counts pixels that changed between the unlit and the lit renderings.
    int differing = 0;
    for (int y = 0; y < lit.getHeight(); ++y)
        for (int x = 0; x < lit.getWidth(); ++x)
            differing += lit.getPixelAt(x, y) != unlit.getPixelAt(x, y) ? 1 : 0;
    EXPECT_GT(differing, 100) << "the lit button shows the flash";
    // The remaining ticks bring the bar to 0.
    for (int i = 1; i < started; ++i)
        Bar(3, 1).timerCallback();
    EXPECT_EQ(0, Bar(3, 1).GetFlashCounter());
    EXPECT_EQ(0, button.GetFlashCounter()) << "the button's flash ends with the bar's";
    // Board 2's button was never lit and stays at 0.
    EXPECT_EQ(0, Grid().GetBoardButton(2)->GetFlashCounter()) << "other boards do not flash";
}
} // namespace
} // namespace Sylo::TestSupport
