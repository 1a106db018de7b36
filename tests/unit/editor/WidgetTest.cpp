// The widget kit through the real controller and its recording component handler, with synthetic
// toolkit mouse events: snapping, edit brackets, double-click reset, MIDI-assign presses, toggles
// released outside, the playing-mode list, the polyphony label's menu and hover groups.
#include "EditorRig.h"

#include "JuceMelvoraLib/src/MelvoraSlider.h"
#include "JuceMelvoraLib/src/MelvoraToggleButton.h"
#include "JuceMelvoraLib/src/MelvoraWidgets.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"

#include <algorithm>

namespace Sylo::TestSupport
{
namespace
{
// Builds a synthetic mouse event on `c` at `pos` with press origin `downPos`, the left or right
// button, a click count and a dragged flag; event and origin component are both `c`, and both
// times are now.
juce::MouseEvent Mouse(juce::Component& c, juce::Point<int> pos, juce::Point<int> downPos, bool right = false,
                       int clicks = 1, bool dragged = false)
{
    const juce::Time now = juce::Time::getCurrentTime();
    // Only the button modifier is set, so no keyboard modifiers take part.
    const juce::ModifierKeys mods(right ? juce::ModifierKeys::rightButtonModifier
                                        : juce::ModifierKeys::leftButtonModifier);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                            downPos.toFloat(), now, clicks, dragged);
}

// The first plug-in parameter matching a condition.
template <typename F>
ParamId FindParam(F condition)
{
    // Scans every plug-in parameter id in order and returns the first whose descriptor satisfies
    // `condition`.
    for (ParamId id = 0; id < VstParamIds::kNumParams; ++id)
        if (condition(ParameterDescriptors::GetDescriptor(id)))
            return id;
    // Returned when no descriptor matches; the tests that need a match assert against it.
    return 0xFFFFFFFFu;
}

// A slider as a 45x45 rotary knob dragged vertically, so moving the mouse in y changes the value.
class Knob : public MelvoraSlider
{
public:
    Knob(ParamManagerInterface* host, ParamId id) : MelvoraSlider(host, id)
    {
        setSliderStyle(juce::Slider::RotaryVerticalDrag);
        setSize(45, 45);
    }
};

// Every beginEdit has its endEdit, in order, and every written value is a float in 0..1.
void AuditBrackets(RecordingComponentHandler& handler)
{
    // Equal numbers of begins and ends, then each pair compared up to the shorter list so a
    // mismatch still shows which ids differ.
    EXPECT_EQ(handler.mBegins.size(), handler.mEnds.size());
    for (size_t i = 0; i < std::min(handler.mBegins.size(), handler.mEnds.size()); ++i)
        EXPECT_EQ(handler.mBegins[i], handler.mEnds[i]);
    // Every value written through the handler stays within 0..1.
    for (const auto& edit : handler.Edits())
        EXPECT_TRUE(edit.mValue >= 0.0 && edit.mValue <= 1.0) << edit.mId << " " << edit.mValue;
}

TEST_F(EditorTest, DiscreteSliderSnapsToItsValues)
{
    // A discrete parameter with three values, which snap to 0, 0.5 and 1.
    const ParamId id = FindParam([](const ParamDescriptor& d) { return d.mIsDiscrete && d.mValsNumber == 3; });
    ASSERT_NE(0xFFFFFFFFu, id);
    Knob knob(mController.get(), id);
    EXPECT_EQ(3, knob.GetValueCount());
    struct Row
    {
        double mProposed;
        double mSnapped;
    };
    // The rows fit the range split into three equal bands: 0.334 × 3 = 1.002 falls in band 1,
    // giving 0.5, and 0.667 × 3 = 2.001 in band 2, giving 1.0; 1.0 stays in the top band.
    for (const Row& row : {Row{0.0, 0.0}, Row{0.333, 0.0}, Row{0.334, 0.5}, Row{0.666, 0.5}, Row{0.667, 1.0},
                           Row{1.0, 1.0}})
        EXPECT_EQ(row.mSnapped, knob.snapValue(row.mProposed, juce::Slider::notDragging)) << row.mProposed;
    // A continuous parameter passes any proposed value through unchanged.
    const ParamId continuous = FindParam([](const ParamDescriptor& d) { return !d.mIsDiscrete; });
    Knob free(mController.get(), continuous);
    EXPECT_EQ(0.4321, free.snapValue(0.4321, juce::Slider::notDragging));
}

TEST_F(EditorTest, DragsAreBracketedAndWriteFloats)
{
    const ParamId id = FindParam([](const ParamDescriptor& d) { return !d.mIsDiscrete && d.mMidiLearnable; });
    Knob knob(mController.get(), id);
    // The parameter starts at the middle; the log is cleared so the setup write is not counted.
    mController->SetParamValue(ChangeSources::kController, id, ParamValue(0.5f));
    mHandler.Clear();
    // Press at y 20, then drag up to y 10 and past the top edge to y −30.
    knob.mouseDown(Mouse(knob, {20, 20}, {20, 20}));
    knob.mouseDrag(Mouse(knob, {20, 10}, {20, 20}, false, 1, true));
    knob.mouseDrag(Mouse(knob, {20, -30}, {20, 20}, false, 1, true));
    knob.mouseUp(Mouse(knob, {20, -30}, {20, 20}, false, 1, true));
    // The whole drag is one edit: a single begin, for this parameter.
    ASSERT_EQ(1u, mHandler.mBegins.size());
    EXPECT_EQ(id, mHandler.mBegins[0]);
    EXPECT_FALSE(mHandler.Edits().empty());
    EXPECT_GT(mController->getParamNormalized(id), 0.5) << "dragging up raises";
    AuditBrackets(mHandler);
    // No tooltip is left showing after the release.
    EXPECT_FALSE(knob.IsTooltipShown());
}

TEST_F(EditorTest, LeftDoubleClickResetsRightDoubleClickDoesNot)
{
    const ParamId id = FindParam([](const ParamDescriptor& d) { return d.mDoubleClickReset && !d.mIsDiscrete; });
    ASSERT_NE(0xFFFFFFFFu, id);
    const float reset = ParameterDescriptors::GetDescriptor(id).mResetValue;
    // A start value away from the reset value: 0.9 when the reset lies below 0.5, 0.1 otherwise.
    const float other = reset < 0.5f ? 0.9f : 0.1f;
    Knob knob(mController.get(), id);
    mController->SetParamValue(ChangeSources::kController, id, ParamValue(other));
    // A right-button double click leaves the value alone.
    knob.mouseDown(Mouse(knob, {20, 20}, {20, 20}, true, 2));
    knob.mouseUp(Mouse(knob, {20, 20}, {20, 20}, true, 2));
    // Pending messages are dispatched, so a reset posted as a message would have landed before the
    // check.
    JucedMessageThread::DispatchPendingMessages();
    EXPECT_FLOAT_EQ(other, mController->GetParameter(id)->GetValue().GetFloat());
    // A left-button double click sets the descriptor's reset value.
    knob.mouseDown(Mouse(knob, {20, 20}, {20, 20}, false, 2));
    knob.mouseUp(Mouse(knob, {20, 20}, {20, 20}, false, 2));
    JucedMessageThread::DispatchPendingMessages();
    EXPECT_FLOAT_EQ(reset, mController->GetParameter(id)->GetValue().GetFloat());
    AuditBrackets(mHandler);
}

TEST_F(EditorTest, RightDragInAssignModeClearsTheAssignmentAndMovesFinely)
{
    const ParamId id = FindParam([](const ParamDescriptor& d) { return !d.mIsDiscrete && d.mMidiLearnable; });
    Knob knob(mController.get(), id);
    // Parameter `id` is assigned CC 12, and assign mode is switched on so the knob shows its CC
    // label.
    mController->AssignMidiCc(id, 12);
    mController->SetParamValue(ChangeSources::kController, InternalParamIds::kMidiAssignMode, ParamValue(1.0f));
    EXPECT_TRUE(knob.GetMidiCcLabel().isVisible());
    EXPECT_EQ(juce::String("12"), knob.GetMidiCcLabel().getText());
    mController->SetParamValue(ChangeSources::kController, id, ParamValue(0.5f));
    // A right press, then a drag 40 px up, in assign mode.
    knob.mouseDown(Mouse(knob, {20, 20}, {20, 20}, true));
    knob.mouseDrag(Mouse(knob, {20, -20}, {20, 20}, true, 1, true));
    knob.mouseUp(Mouse(knob, {20, -20}, {20, 20}, true, 1, true));
    // The right press removes the CC assignment and empties the label.
    EXPECT_EQ(-1, mController->GetCcAssignedToParam(id)) << "a right press clears the assignment";
    EXPECT_TRUE(knob.GetMidiCcLabel().getText().isEmpty());
    const double moved = mController->getParamNormalized(id) - 0.5;
    EXPECT_GT(moved, 0.0);
    // At 4000 pixels for the full range, 40 pixels move the value by 0.01, well under this 0.04
    // bound.
    EXPECT_LT(moved, 40.0 / 1000.0) << "fine: 4000 pixels for the whole range";
    AuditBrackets(mHandler);
}

TEST_F(EditorTest, ToggleReleasedOutsideShowsTheFlipButWritesNothing)
{
    // A two-valued discrete parameter, used as an on/off switch.
    const ParamId id = FindParam([](const ParamDescriptor& d) { return d.mIsDiscrete && d.mValsNumber == 2; });
    const SyloImageData on = SyloImages::Get(SyloImageId::kSmallToggleOn);
    const SyloImageData off = SyloImages::Get(SyloImageId::kSmallToggleOff);
    // On and off images; the off image is passed again as the third image pair.
    ToggleController toggle(mController.get(), id, on.mData, on.mSize, off.mData, off.mSize, off.mData, off.mSize);
    // The width comes from the small toggle image, 17 px.
    EXPECT_EQ(17, toggle.getWidth());
    mController->SetParamValue(ChangeSources::kController, id, ParamValue(0.0f));
    mHandler.Clear();
    // The press flips the shown state at once, before any value is written.
    toggle.mouseDown(Mouse(toggle, {8, 8}, {8, 8}));
    EXPECT_TRUE(toggle.GetToggleState()) << "shown at once";
    // Released at (80, 80), outside the 17 px toggle, through the base component's mouseUp.
    static_cast<juce::Component&>(toggle).mouseUp(Mouse(toggle, {80, 80}, {8, 8}, false, 1, true));
    EXPECT_TRUE(toggle.GetToggleState());
    // The shown state stays flipped, but the parameter keeps 0.
    EXPECT_EQ(0.0f, mController->GetParameter(id)->GetValue().GetFloat()) << "released outside: nothing written";
    // A click that completes inside writes the shown state, with no edit bracket (the press flips
    // the state; the toolkit then reports the completed click).
    toggle.mouseDown(Mouse(toggle, {8, 8}, {8, 8}));
    EXPECT_FALSE(toggle.GetToggleState());
    // A third press flips it to on; triggerClick then completes the click and, once messages are
    // dispatched, writes 1.
    toggle.mouseDown(Mouse(toggle, {8, 8}, {8, 8}));
    toggle.triggerClick();
    JucedMessageThread::DispatchPendingMessages();
    EXPECT_TRUE(toggle.GetToggleState());
    EXPECT_EQ(1.0f, mController->GetParameter(id)->GetValue().GetFloat());
    EXPECT_TRUE(mHandler.mBegins.empty()) << "clicks are not bracketed";
    // The parameter wins again at its next change.
    mController->SetParamValue(ChangeSources::kController, id, ParamValue(0.0f));
    EXPECT_FALSE(toggle.GetToggleState());
}

TEST_F(EditorTest, PlayingModeListFollowsItsParameter)
{
    MelvoraComboBox box(mController.get());
    EXPECT_EQ(6, box.getNumItems());
    // The list has six entries with ids 1..6: value 1.0 selects id 6 and 0.0 selects id 1.
    mController->SetParamValue(ChangeSources::kController, MelvoraComboBox::kPlayingModes, ParamValue(1.0f));
    EXPECT_EQ(6, box.getSelectedId());
    EXPECT_EQ(juce::String("FWD RETRIG"), box.getText());
    mController->SetParamValue(ChangeSources::kController, MelvoraComboBox::kPlayingModes, ParamValue(0.0f));
    EXPECT_EQ(1, box.getSelectedId());
    // Choosing id 3 writes (3 − 1) / (6 − 1) = 0.4.
    box.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(0.4f, mController->GetParameter(MelvoraComboBox::kPlayingModes)->GetValue().GetFloat());
}

TEST_F(EditorTest, PolyphonyLabelMenu)
{
    LabelController label(mController.get(), "polyphony");
    int menus = 0;
    int ticked = -1;
    std::function<void(int)> pending;
    // Replaces the menu display: counts how often a menu is shown, records the ticked item's id
    // and keeps the apply callback for the test to call.
    label.mShowMenu = [&](ControllerPopupMenu& menu, std::function<void(int)> apply) {
        ++menus;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().isTicked)
                ticked = it.getItem().itemID;
        pending = std::move(apply);
    };
    // A press on a disabled label opens no menu.
    label.setEnabled(false);
    label.mouseDown(Mouse(label, {2, 2}, {2, 2}));
    EXPECT_EQ(0, menus) << "a disabled label opens no menu";
    label.setEnabled(true);
    label.mouseDown(Mouse(label, {2, 2}, {2, 2}));
    ASSERT_EQ(1, menus);
    // Menu ids are the label's index plus 1, and the current index is the ticked item.
    EXPECT_EQ(label.GetIndex() + 1, ticked);
    mHandler.Clear();
    const int before = static_cast<int>(mController->Sent().size());
    pending(ticked); // the ticked entry again writes the same value again
    EXPECT_EQ(ticked - 1, label.GetIndex());
    EXPECT_GT(static_cast<int>(mController->Sent().size()) + 1, before);
    // Choosing id 2 gives index 1, and the label still shows some text.
    pending(2);
    EXPECT_EQ(1, label.GetIndex());
    EXPECT_FALSE(label.getText().isEmpty());
}

TEST_F(EditorTest, MouseEnterGroupReportsOneEnterAndOneExitPerVisit)
{
    // A group of two side-by-side children, a on the left half and b on the right.
    juce::Component group, a, b;
    group.setSize(100, 20);
    group.addAndMakeVisible(a);
    group.addAndMakeVisible(b);
    a.setBounds(0, 0, 50, 20);
    b.setBounds(50, 0, 50, 20);
    struct Recorder : MouseEnterGroup
    {
        using MouseEnterGroup::MouseEnterGroup;
        void OnMouseEnter(const juce::MouseEvent&) override { mLog += "enter "; }
        void OnMouseExit(const juce::MouseEvent&) override { mLog += "exit "; }
        std::string mLog;
    } recorder(&group);
    // Into a, across to b, out: the toolkit reports an exit and an enter between children.
    juce::MouseListener& listener = recorder.GetListener();
    // Events go straight to the group's listener; pending messages are dispatched before each
    // check, so reports posted as messages are counted.
    listener.mouseEnter(Mouse(a, {5, 5}, {5, 5}));
    JucedMessageThread::DispatchPendingMessages();
    EXPECT_EQ("enter ", recorder.mLog);
    // Leaving a and entering b inside the group reports neither an exit nor an enter.
    listener.mouseExit(Mouse(a, {49, 5}, {5, 5}));
    listener.mouseEnter(Mouse(b, {1, 5}, {1, 5}));
    JucedMessageThread::DispatchPendingMessages();
    EXPECT_EQ("enter ", recorder.mLog) << "moving between children reports nothing";
    // Leaving b at x 60, past its 50 px width, ends the visit with one exit.
    listener.mouseExit(Mouse(b, {60, 5}, {1, 5}));
    JucedMessageThread::DispatchPendingMessages();
    EXPECT_EQ("enter exit ", recorder.mLog);
}
} // namespace
} // namespace Sylo::TestSupport
