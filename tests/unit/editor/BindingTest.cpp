// The binding of widgets to parameters through the real controller: change sources, the dispatch
// order over the MIDI-assign parameters, re-binding, and read-only views.
#include "EditorRig.h"

#include "JuceMelvoraLib/src/GuiParamController.h"

#include <string>

namespace Sylo::TestSupport
{
namespace
{
// Records each callback as a string in call order, so a test can compare the exact sequence that
// one controller change produced against an expected list.
class RecordingBinding : public GuiParamController
{
public:
    using GuiParamController::GuiParamController;
    void OnValueChanged(const ParamValue& value) override
    {
        // Unsigned values are widened to double as well, so std::to_string prints six decimals
        // either way; ParamValue(0.25f) becomes "value 0.250000" and FromUInt(17) would become
        // "value 17.000000".
        mCalls.push_back("value " + std::to_string(value.GetType() == kUInt ? static_cast<double>(value.GetUInt())
                                                                           : static_cast<double>(value.GetFloat())));
    }
    void SetMidiAssignMode(bool on) override { mCalls.push_back(on ? "mode on" : "mode off"); }
    void SetSelectedForMidiAssign(bool selected) override { mCalls.push_back(selected ? "selected" : "unselected"); }
    void ShowMidiCc(int32_t cc, bool assigned) override
    {
        // A removed assignment arrives as cc -1 with assigned false, which the last assignment
        // test expects as "cc -1 none".
        mCalls.push_back("cc " + std::to_string(cc) + (assigned ? " assigned" : " none"));
    }
    std::vector<std::string> mCalls;
};

using BindingTest = ControllerTest;

TEST_F(BindingTest, OwnWritesDoNotComeBackButReachOtherBindings)
{
    // Both bindings watch id 17, yet each is given its own change source.
    RecordingBinding a(mController.get(), 17), b(mController.get(), 17);
    EXPECT_NE(a.GetSource(), b.GetSource());
    EXPECT_GE(a.GetSource(), ChangeSources::kFirstGuiListener);
    // Written with a's own source, so the change skips a and reaches only b.
    mController->SetParamValue(a.GetSource(), 17, ParamValue(0.25f));
    EXPECT_TRUE(a.mCalls.empty());
    EXPECT_EQ(std::vector<std::string>{"value 0.250000"}, b.mCalls);
}

// The first matching rule decides; a change of the bound id wins over the assign-mode rule.
TEST_F(BindingTest, DispatchOverTheAssignParameters)
{
    RecordingBinding knob(mController.get(), 17);
    // Bound to the assign mode itself: follows it through OnValueChanged, once per change.
    RecordingBinding modeToggle(mController.get(), InternalParamIds::kMidiAssignMode);
    struct Row
    {
        ParamId mId;
        ParamValue mValue;
        std::vector<std::string> mKnob;
        std::vector<std::string> mToggle;
    };
    // Each row is one write, with the calls expected on the knob (bound to 17) and on the toggle
    // (bound to the assign mode). Turning the mode on tells the knob "mode on", but the toggle
    // gets a value, because its bound id matches first. Selecting 17 marks only the knob selected.
    // Selecting 18 unselects both. An assignment change naming 18 reaches neither binding, and one
    // naming 17 reaches only the knob.
    const Row rows[] = {
        {InternalParamIds::kMidiAssignMode, ParamValue(1.0f), {"mode on"}, {"value 1.000000"}},
        {InternalParamIds::kMidiAssignSelectedParam, ParamValue::FromUInt(17), {"selected"}, {"unselected"}},
        {InternalParamIds::kMidiAssignSelectedParam, ParamValue::FromUInt(18), {"unselected"}, {"unselected"}},
        {InternalParamIds::kMidiAssignmentChanged, ParamValue::FromUInt(18), {}, {}},
        {InternalParamIds::kMidiAssignmentChanged, ParamValue::FromUInt(17), {"cc -1 none"}, {}},
        {18, ParamValue(0.5f), {}, {}},
        {InternalParamIds::kMidiAssignMode, ParamValue(0.0f), {"mode off"}, {"value 0.000000"}},
    };
    for (const Row& row : rows)
    {
        knob.mCalls.clear();
        modeToggle.mCalls.clear();
        mController->SetParamValue(ChangeSources::kController, row.mId, row.mValue);
        // The id is printed in hex to identify the failing row.
        EXPECT_EQ(row.mKnob, knob.mCalls) << std::hex << row.mId;
        EXPECT_EQ(row.mToggle, modeToggle.mCalls) << std::hex << row.mId;
    }
    // The binding's own source is ignored even for the assign parameters.
    knob.mCalls.clear();
    mController->SetParamValue(knob.GetSource(), InternalParamIds::kMidiAssignMode, ParamValue(1.0f));
    EXPECT_TRUE(knob.mCalls.empty());
}

TEST_F(BindingTest, AssignmentsShowTheirControllerNumber)
{
    struct Row
    {
        ParamId mId;
        int32_t mSlot;
        std::string mExpected;
    };
    // Slots 128 and 129 show as given, so numbers above 127 pass through to the label unchanged.
    for (const Row& row : {Row{17, 7, "cc 7 assigned"}, Row{18, 128, "cc 128 assigned"},
                           Row{19, 129, "cc 129 assigned"}})
    {
        // Fresh bindings for each row keep the calls of earlier rows out of the check.
        RecordingBinding knob(mController.get(), row.mId);
        RecordingBinding other(mController.get(), 21);
        mController->AssignMidiCc(row.mId, row.mSlot);
        ASSERT_FALSE(knob.mCalls.empty()) << row.mSlot;
        EXPECT_EQ(row.mExpected, knob.mCalls.back()) << row.mSlot;
        EXPECT_TRUE(other.mCalls.empty()) << "a change naming another parameter reaches no ShowMidiCc";
    }
    // An assignment removed: the label empties.
    RecordingBinding knob(mController.get(), 20);
    mController->AssignMidiCc(20, 5);
    EXPECT_EQ("cc 5 assigned", knob.mCalls.back());
    // Slot -1 removes the assignment, and the label turns to "cc -1 none".
    mController->AssignMidiCc(20, -1);
    EXPECT_EQ("cc -1 none", knob.mCalls.back());
}

TEST_F(BindingTest, RebindingFollowsTheNewParameterOnly)
{
    mController->SetParamValue(ChangeSources::kController, 19, ParamValue(0.75f));
    RecordingBinding knob(mController.get(), 61);
    const uint32_t oldSource = knob.GetSource();
    // Rebinding takes a new source and at once reports the current value of 19, which was set to
    // 0.75 above.
    knob.SetParamId(19);
    EXPECT_EQ(19u, knob.GetParamId());
    EXPECT_NE(oldSource, knob.GetSource());
    EXPECT_EQ(std::vector<std::string>{"value 0.750000"}, knob.mCalls) << "shows the new value at once";
    knob.mCalls.clear();
    // 61 is the old id, so this write must not reach the knob any more.
    mController->SetParamValue(ChangeSources::kController, 61, ParamValue(0.1f));
    EXPECT_TRUE(knob.mCalls.empty()) << "the old parameter is ignored";
    mController->SetParamValue(ChangeSources::kController, 19, ParamValue(0.5f));
    EXPECT_EQ(std::vector<std::string>{"value 0.500000"}, knob.mCalls);
}

TEST_F(BindingTest, OwnableControllerForwardsToItsOwnerOrOnlyWrites)
{
    struct Owner
    {
        void OnChanged(ParamId id, const ParamValue& value)
        {
            mIds.push_back(id);
            mLast = value.GetFloat();
        }
        std::vector<ParamId> mIds;
        float mLast = -1.0f;
    } owner;
    mController->SetParamValue(ChangeSources::kController, 20, ParamValue(0.3f));
    // The forwarding binding calls Owner::OnChanged with the id and value, starting with the
    // current 0.3 during construction.
    OwnableGuiParamController<Owner> forwarding(mController.get(), 20, &owner, &Owner::OnChanged);
    EXPECT_EQ(std::vector<ParamId>{20}, owner.mIds) << "given the current value at construction";
    EXPECT_FLOAT_EQ(0.3f, owner.mLast);
    mController->SetParamValue(ChangeSources::kController, 20, ParamValue(0.6f));
    EXPECT_FLOAT_EQ(0.6f, owner.mLast);

    // Built without an owner or callback, it only writes; its write reaches the forwarding
    // binding, since a binding skips only changes carrying its own source.
    OwnableGuiParamController<Owner> writer(mController.get(), 20);
    mController->SetParamValue(writer.GetSource(), 20, ParamValue(0.9f));
    EXPECT_FLOAT_EQ(0.9f, owner.mLast) << "the writer's change reaches the other binding";
}

TEST_F(BindingTest, ViewsReceiveTheDisplayValueOfTheirKind)
{
    struct Owner
    {
        void OnDisplay(const ParamValue& value) { mValues.push_back(value.GetFloat()); }
        std::vector<float> mValues;
    } owner;
    // A view is told only about later changes, never the value held at construction.
    OwnableGuiParamView<Owner> view(mController.get(), InternalParamIds::kCurrentlyOpenFx, -1, &owner,
                                    &Owner::OnDisplay);
    EXPECT_TRUE(owner.mValues.empty()) << "a view does not read the value at construction";
    // The value 0.5 arrives as the plain value 1.0, the middle of the page parameter's three
    // values 0, 1 and 2.
    mController->SetParamValue(ChangeSources::kController, InternalParamIds::kCurrentlyOpenFx, ParamValue(0.5f));
    ASSERT_EQ(1u, owner.mValues.size());
    EXPECT_FLOAT_EQ(1.0f, owner.mValues[0]) << "plain value of the three-valued page parameter";
}
} // namespace
} // namespace Sylo::TestSupport
