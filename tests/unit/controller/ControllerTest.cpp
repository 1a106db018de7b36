// The edit controller as a host and the editor drive it: host values, MIDI-controller mapping and
// learning, change sources, back-pressure, published parameters and units, tooltips, GUI-thread
// messages and the process-wide resources.
#include "ControllerFixture.h"
#include "TextHelpers.h"
#include "JuceMelvoraLib/src/JucedMessageThread.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "src/StaticLib/GuiMappings/SyloGuiMappingFactory.h"
#include "src/StaticLib/PotardMappings/SyloPotardMappingFactory.h"
#include "src/StaticLib/SyloParamIds.h"
#include "tests/support/AssertCapture.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace Sylo
{
namespace
{
using namespace Steinberg;
using TestSupport::AssertCapture;
using TestSupport::ControllerTest;
using TestSupport::TestController;
using TestSupport::ToUtf8;

constexpr ParamId kVcfFreq = SyloParamIds::kVcfFreq;  // 17
constexpr ParamId kVcfRes = SyloParamIds::kVcfRes;    // 19
// The forwarding helper for controller 74 is kFirstMidiCcHelper plus the controller number;
// whatever assignment slot 74 names is driven through it.
constexpr ParamId kCc74Helper = VstParamIds::kFirstMidiCcHelper + 74; // 233
// kNoParam is what an empty assignment slot reads and what the assignment lookups return when
// nothing is assigned.
constexpr uint32_t kNone = BaseController::kNoParam;

// Records every change notification a parameter sends, with the value as a double and the change
// source, so tests can check how often and from where a parameter heard of a change. It has no
// lock; the tests that use it read it only after changes made on their own thread.
struct Recorder : ParameterListener
{
    void OnParamChanged(ParamId id, const ParamValue& value, uint32_t source) override
    {
        mCalls.push_back({id, value.GetDouble(), source});
    }
    struct Call
    {
        ParamId mId;
        double mValue;
        uint32_t mSource;
    };
    std::vector<Call> mCalls;
};

// Hosts send values a rounding step outside 0..1: they are clamped; a value that is not a number
// is refused.
TEST_F(ControllerTest, HostValuesAreClampedAndNotANumberIsRefused)
{
    // The value before the refused writes; a NaN must leave it exactly as it was, so the
    // comparison below is exact.
    const double before = mController->getParamNormalized(kVcfFreq);
    EXPECT_EQ(mController->setParamNormalized(kVcfFreq, std::numeric_limits<double>::quiet_NaN()), kResultOk);
    // A NaN sent to a forwarding helper is refused too; had it been passed on, an edit or the
    // modified mark would show below.
    EXPECT_EQ(mController->setParamNormalized(kCc74Helper, std::numeric_limits<double>::quiet_NaN()), kResultOk);
    EXPECT_EQ(mController->getParamNormalized(kVcfFreq), before);
    EXPECT_TRUE(mHandler.Edits().empty());
    // A refused host value is no change, so the preset is not marked modified.
    EXPECT_EQ(FloatOf(InternalParamIds::kPresetModified), 0.0f);

    // 1.0000001 lies a rounding step above 1 and clamps to exactly 1.0; -1e-7 clamps to 0.0;
    // infinity clamps to 1.0 like any value above the range.
    EXPECT_EQ(mController->setParamNormalized(kVcfFreq, 1.0000001), kResultOk);
    EXPECT_EQ(mController->getParamNormalized(kVcfFreq), 1.0);
    EXPECT_EQ(mController->setParamNormalized(kVcfFreq, -1e-7), kResultOk);
    EXPECT_EQ(mController->getParamNormalized(kVcfFreq), 0.0);
    EXPECT_EQ(mController->setParamNormalized(kVcfFreq, std::numeric_limits<double>::infinity()), kResultOk);
    EXPECT_EQ(mController->getParamNormalized(kVcfFreq), 1.0);
}

TEST_F(ControllerTest, UnmappedControllerReachesItsAssignedParameterThroughTheForwardingParameter)
{
    // Assigning controller 74 writes the parameter id into slot 74, publishes that id through
    // kMidiAssignmentChanged and asks the host to reread the MIDI mapping with one restart.
    ASSERT_TRUE(mController->AssignMidiCc(kVcfFreq, 74));
    EXPECT_EQ(Slot(74), kVcfFreq);
    EXPECT_EQ(UIntOf(InternalParamIds::kMidiAssignmentChanged), kVcfFreq);
    EXPECT_EQ(mHandler.Restarts(), std::vector<int32>{Vst::kMidiCCAssignmentChanged});

    Vst::ParamID id = 0;
    // The host's mapping for bus 0, channel 0, controller 74 names the helper, not kVcfFreq; the
    // controller passes the helper's value on to whatever slot 74 holds.
    ASSERT_EQ(mController->getMidiControllerAssignment(0, 0, 74, id), kResultTrue);
    EXPECT_EQ(id, kCc74Helper);

    Recorder recorder;
    mController->AddListener(kVcfFreq, &recorder);
    mHandler.Clear();
    // The host plays controller 74 by writing its helper; the value reaches the assigned parameter
    // with the MIDI-controller change source.
    EXPECT_EQ(mController->setParamNormalized(kCc74Helper, 0.25), kResultOk);

    ASSERT_EQ(recorder.mCalls.size(), 1u);
    EXPECT_EQ(recorder.mCalls[0].mSource, ChangeSources::kMidiController);
    EXPECT_DOUBLE_EQ(recorder.mCalls[0].mValue, 0.25);
    // The forwarded value goes back to the host as an edit of kVcfFreq, since the host itself only
    // set the helper; it also marks the preset modified.
    const auto edits = mHandler.Edits();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].mId, kVcfFreq);
    EXPECT_DOUBLE_EQ(edits[0].mValue, 0.25);
    EXPECT_EQ(FloatOf(InternalParamIds::kPresetModified), 1.0f);
    EXPECT_DOUBLE_EQ(mController->getParamNormalized(kVcfFreq), 0.25);
    EXPECT_DOUBLE_EQ(mController->getParamNormalized(kCc74Helper), 0.0); // keeps its own value
    // The recorder lives on this stack frame, so it is removed before the test returns while the
    // controller lives on until TearDown.
    mController->RemoveListener(kVcfFreq, &recorder);
}

TEST_F(ControllerTest, LearningAssignsTheMovedControllerToTheSelectedParameter)
{
    ASSERT_TRUE(mController->AssignMidiCc(kVcfFreq, 10)); // 17 already on controller 10
    ASSERT_TRUE(mController->AssignMidiCc(kVcfRes, 74));  // controller 74 drives 19
    // Learning is on while kMidiAssignMode is set; here it is set as the editor would, with a GUI
    // listener source.
    mController->SetParamValue(ChangeSources::kFirstGuiListener, InternalParamIds::kMidiAssignMode, ParamValue(1.0f));
    ASSERT_TRUE(mController->IsMidiAssignModeOn());
    // false keeps existing assignments; the selected id is published in kMidiAssignSelectedParam
    // for the editor.
    mController->SelectParamForMidiAssign(kVcfFreq, false);
    EXPECT_EQ(UIntOf(InternalParamIds::kMidiAssignSelectedParam), kVcfFreq);
    mHandler.Clear();

    // Moving controller 74 while learning gives slot 74 to kVcfFreq, empties its old slot 10 and
    // takes controller 74 from kVcfRes, so each controller and each parameter keeps at most one
    // assignment.
    EXPECT_EQ(mController->setParamNormalized(kCc74Helper, 0.5), kResultOk);

    EXPECT_EQ(Slot(74), kVcfFreq);
    EXPECT_EQ(Slot(10), kNone);
    EXPECT_EQ(mController->GetCcAssignedToParam(kVcfRes), -1);
    EXPECT_EQ(mController->GetCcAssignedToParam(kVcfFreq), 74);
    EXPECT_EQ(UIntOf(InternalParamIds::kMidiAssignmentChanged), kVcfFreq);
    // EXPECT_GE allows one restart or more, since more than one slot changes here.
    EXPECT_GE(mHandler.Restarts().size(), 1u);
    // The learned controller's value is applied at once.
    EXPECT_DOUBLE_EQ(mController->getParamNormalized(kVcfFreq), 0.5);

    // Selecting with clear removes the assignment; internal ids are never selected.
    mController->SelectParamForMidiAssign(kVcfFreq, true);
    EXPECT_EQ(Slot(74), kNone);
    // kTopPanelOpen is an internal id, so the selection is refused and kMidiAssignSelectedParam
    // keeps kVcfFreq.
    mController->SelectParamForMidiAssign(InternalParamIds::kTopPanelOpen, false);
    EXPECT_EQ(UIntOf(InternalParamIds::kMidiAssignSelectedParam), kVcfFreq);

    // With the mode off nothing is learned.
    mController->SetParamValue(ChangeSources::kFirstGuiListener, InternalParamIds::kMidiAssignMode, ParamValue(0.0f));
    // With learning off, moving controller 74 leaves slot 74 as the clear above left it: empty.
    mController->setParamNormalized(kCc74Helper, 0.5);
    EXPECT_EQ(Slot(74), kNone);
}

TEST_F(ControllerTest, HostChangeOfAnAssignedParameterResetsItsForwardingParameter)
{
    ASSERT_TRUE(mController->AssignMidiCc(kVcfFreq, 74));
    // The helper gets a value as a state restore would set it, so that the reset below can be
    // seen.
    mController->GetParameter(kCc74Helper)->SetValue(ParamValue(0.6f), ChangeSources::kStateRestore);
    Recorder forwarder;
    mController->AddListener(kCc74Helper, &forwarder);
    mHandler.Clear();

    // The host setting kVcfFreq directly resets controller 74's helper once, with the controller
    // as the change source.
    EXPECT_EQ(mController->setParamNormalized(kVcfFreq, 0.4), kResultOk);

    ASSERT_EQ(forwarder.mCalls.size(), 1u);
    EXPECT_EQ(forwarder.mCalls[0].mSource, ChangeSources::kController);
    EXPECT_DOUBLE_EQ(mController->getParamNormalized(kCc74Helper), 0.0); // -1, as the host may see it
    EXPECT_TRUE(mHandler.Edits().empty()); // neither the host's own change nor the reset goes back
    EXPECT_DOUBLE_EQ(mController->getParamNormalized(kVcfFreq), 0.4);
    EXPECT_EQ(FloatOf(InternalParamIds::kPresetModified), 1.0f);

    // Removing the assignment resets it too.
    mController->GetParameter(kCc74Helper)->SetValue(ParamValue(0.6f), ChangeSources::kStateRestore);
    // -1 removes the assignment of kVcfFreq; its helper is reset again, still without an edit to
    // the host.
    ASSERT_TRUE(mController->AssignMidiCc(kVcfFreq, -1));
    EXPECT_DOUBLE_EQ(mController->getParamNormalized(kCc74Helper), 0.0);
    EXPECT_TRUE(mHandler.Edits().empty());
    mController->RemoveListener(kCc74Helper, &forwarder);
}

TEST_F(ControllerTest, AftertouchAndPitchBendSlotsHaveNoForwardingParameterToReset)
{
    // Slots 128 and 129 sit where 159 + slot would name "AllSoundsOff" and "AllNotesOff".
    ASSERT_TRUE(mController->AssignMidiCc(kVcfFreq, 128));
    // kVcfRes goes on slot 129; slots 128 and 129 have no helper of their own.
    ASSERT_TRUE(mController->AssignMidiCc(kVcfRes, 129));
    Recorder recorder;
    // Listeners on the two ids that helper arithmetic would reach; any reset wrongly landing on
    // them would be recorded.
    mController->AddListener(VstParamIds::kAllSoundsOff, &recorder);
    mController->AddListener(VstParamIds::kAllNotesOff, &recorder);
    // Host changes of both assigned parameters, then removal of one assignment: the paths that
    // reset a helper.
    mController->setParamNormalized(kVcfFreq, 0.4);
    mController->setParamNormalized(kVcfRes, 0.4);
    ASSERT_TRUE(mController->AssignMidiCc(kVcfFreq, -1));
    // No call on either id shows no reset was made for slots 128 and 129.
    EXPECT_TRUE(recorder.mCalls.empty());
    // The removal still empties slot 128.
    EXPECT_EQ(Slot(128), kNone);
    mController->RemoveListener(VstParamIds::kAllSoundsOff, &recorder);
    mController->RemoveListener(VstParamIds::kAllNotesOff, &recorder);
}

TEST_F(ControllerTest, MidiControllersMapByBus)
{
    // One row per bus and controller number: whether the host gets a mapping and which id it
    // names.
    struct Case
    {
        int32 mBus;
        int16 mController;
        bool mMapped;
        Vst::ParamID mId;
    };
    // On bus 0, controllers 0 and 127 name their helpers, 159 and 286 (kFirstMidiCcHelper plus the
    // number), while 1, 64, 120, 123, 128 and 129 name ids outside that pattern; on bus 1
    // controller 1 names its helper 160 and 128 has no mapping; on bus 0, 130 and -1 are out of
    // range.
    for (const Case& c : {Case{0, 1, true, 156}, Case{1, 1, true, 160}, Case{0, 64, true, 158},
                          Case{0, 120, true, 287}, Case{0, 123, true, 288}, Case{0, 128, true, 157},
                          Case{0, 129, true, 155}, Case{0, 0, true, 159}, Case{0, 127, true, 286},
                          Case{1, 128, false, 0}, Case{0, 130, false, 0}, Case{0, -1, false, 0}})
    {
        Vst::ParamID id = 0;
        // Every row asks on channel 3, so the expected ids are shown to hold on a channel other
        // than 0.
        const tresult r = mController->getMidiControllerAssignment(c.mBus, 3, c.mController, id);
        EXPECT_EQ(r == kResultTrue, c.mMapped) << c.mBus << "/" << c.mController;
        if (c.mMapped)
        {
            EXPECT_EQ(id, c.mId) << c.mBus << "/" << c.mController;
        }
    }
    // The host finds the mapping through queryInterface.
    Vst::IMidiMapping* mapping = nullptr;
    // queryInterface hands out a counted reference, which is released at once.
    ASSERT_EQ(mController->queryInterface(Vst::IMidiMapping::iid, reinterpret_cast<void**>(&mapping)), kResultOk);
    mapping->release();
}

TEST_F(ControllerTest, AssignmentSlotsAreLimitedToTheirRange)
{
    // The top panel's value is kept to show that a refused assignment to an internal id changes
    // nothing.
    const float topPanel = FloatOf(InternalParamIds::kTopPanelOpen);
    // 129 is the highest slot and is accepted.
    EXPECT_TRUE(mController->AssignMidiCc(kVcfFreq, 129));
    {
        // Each refused call raises one assertion, counted by the capture instead of stopping the
        // test: 130 is past the last slot, -2 lies below the -1 that means remove, and internal
        // ids cannot be assigned.
        AssertCapture capture;
        EXPECT_FALSE(mController->AssignMidiCc(kVcfRes, 130));
        EXPECT_FALSE(mController->AssignMidiCc(kVcfRes, -2));
        EXPECT_FALSE(mController->AssignMidiCc(InternalParamIds::kTopPanelOpen, 3));
        EXPECT_EQ(capture.Count(), 3);
    }
    EXPECT_EQ(FloatOf(InternalParamIds::kTopPanelOpen), topPanel);
    EXPECT_EQ(mController->GetCcAssignedToParam(kVcfRes), -1);
    EXPECT_EQ(mController->GetCcAssignedToParam(InternalParamIds::kTopPanelOpen), -1);
    EXPECT_TRUE(mController->AssignMidiCc(kVcfRes, -1)); // nothing to remove
}

TEST_F(ControllerTest, StoredSlotValuesThatAreNoVstIdBecomeEmpty)
{
    // Slot 5's stored value is written as a state restore would write it, without going through
    // AssignMidiCc's checks.
    const ParamId slot5 = InternalParamIds::kFirstMidiCcAssignment + 5;
    // Values that are no VST id: one with the top bit set, 290, and the largest signed 32-bit
    // value; each becomes kNoParam and raises at least one assertion.
    for (uint32_t stored : {0x80000005u, 290u, 0x7FFFFFFFu})
    {
        AssertCapture capture;
        mController->GetParameter(slot5)->SetValue(ParamValue::FromUInt(stored), ChangeSources::kStateRestore);
        EXPECT_EQ(Slot(5), kNone) << stored;
        EXPECT_GE(capture.Count(), 1) << stored;
        EXPECT_EQ(mController->GetParamIdAssignedToCc(5), kNone);
    }
    // 289 is kept as a valid id, and the slot change is published through kMidiAssignmentChanged
    // just as an AssignMidiCc call publishes it.
    mController->GetParameter(slot5)->SetValue(ParamValue::FromUInt(289), ChangeSources::kStateRestore);
    EXPECT_EQ(mController->GetParamIdAssignedToCc(5), 289u);
    EXPECT_EQ(UIntOf(InternalParamIds::kMidiAssignmentChanged), 289u);
}

TEST_F(ControllerTest, NormalisedValueOfAnIdThatIsNotTheHostsIsSafe)
{
    // An internal id, 290 and a large id: none is a host parameter.
    for (Vst::ParamID id : {Vst::ParamID(InternalParamIds::kPresetModified), Vst::ParamID(290), Vst::ParamID(0x7FFFFFFF)})
    {
        AssertCapture capture;
        double value = -1.0;
        // Reading such an id does not throw; it returns 0.0 and raises one assertion, while
        // writing it returns kResultFalse.
        EXPECT_NO_THROW(value = mController->getParamNormalized(id));
        EXPECT_EQ(value, 0.0);
        EXPECT_EQ(capture.Count(), 1);
        EXPECT_EQ(mController->setParamNormalized(id, 0.5), kResultFalse);
    }
}

TEST_F(ControllerTest, ChangeSourcesDecideTheModifiedMarkAndWhereTheValueGoes)
{
    // One row per change source and id: whether the write marks the preset modified and whether it
    // becomes an edit sent to the host.
    struct Case
    {
        uint32_t mSource;
        ParamId mId;
        bool mMarksModified;
        bool mToHost;
    };
    // Host and state-restore values are not echoed to the host; host, MIDI-controller and GUI
    // values mark the preset modified, controller, preset-load and state-restore ones do not; an
    // unknown source does neither; pitch bend goes to the host without marking; an internal id
    // like the top panel does neither.
    for (const Case& c : {Case{ChangeSources::kHost, kVcfFreq, true, false},
                          Case{ChangeSources::kStateRestore, kVcfFreq, false, false},
                          Case{ChangeSources::kController, kVcfFreq, false, true},
                          Case{ChangeSources::kPresetLoad, kVcfFreq, false, true},
                          Case{ChangeSources::kMidiController, kVcfFreq, true, true},
                          Case{ChangeSources::kFirstGuiListener + 3, kVcfFreq, true, true},
                          Case{0x80000001u, kVcfFreq, false, false},
                          Case{ChangeSources::kFirstGuiListener, VstParamIds::kPitchBend, false, true},
                          Case{ChangeSources::kFirstGuiListener, InternalParamIds::kTopPanelOpen, false, false}})
    {
        // Each row starts with the mark cleared, written straight on the parameter, and with no
        // recorded edits.
        mController->GetParameter(InternalParamIds::kPresetModified)->SetValue(ParamValue(0.0f), 1);
        mHandler.Clear();
        mController->SetParamValue(c.mSource, c.mId, ParamValue(0.5f));
        EXPECT_EQ(FloatOf(InternalParamIds::kPresetModified) == 1.0f, c.mMarksModified) << c.mSource << " " << c.mId;
        EXPECT_EQ(mHandler.Edits().size(), c.mToHost ? 1u : 0u) << c.mSource << " " << c.mId;
    }
    // Engine values of the editor go to the processor; the editor's own state stays here.
    mController->ClearRecords();
    // kVoiceProgrammerAssignParam from the editor goes to the processor; the top panel stays
    // editor state; kMonoPoly from a state restore is not sent, so Sent() holds only the first id.
    mController->SetParamValue(ChangeSources::kFirstGuiListener, InternalParamIds::kVoiceProgrammerAssignParam,
                               ParamValue(0.25f));
    mController->SetParamValue(ChangeSources::kFirstGuiListener, InternalParamIds::kTopPanelOpen, ParamValue(1.0f));
    mController->SetParamValue(ChangeSources::kStateRestore, InternalParamIds::kMonoPoly, ParamValue(1.0f));
    EXPECT_EQ(mController->Sent(), std::vector<ParamId>{InternalParamIds::kVoiceProgrammerAssignParam});
}

TEST_F(ControllerTest, BackPressureWaitsOnlyOnTheGuiThreadBeforeValuesThatLeaveTheController)
{
    // The test body runs on the thread the pauses are expected on, so its id is kept for the check
    // below.
    const std::thread::id gui = std::this_thread::get_id();
    // kMessagePoolLow sets the back-pressure flag; the next qualifying write on the GUI thread
    // pauses once and clears it.
    ASSERT_TRUE(mController->ReceiveNotification(IControllerProcessorNotifier::kMessagePoolLow));

    // Another thread (the one delivering processor feedback, say) never sleeps.
    std::thread other([&] {
        mController->SetParamValue(ChangeSources::kFirstGuiListener, kVcfFreq, ParamValue(0.2f));
        mController->SetParamValue(ChangeSources::kPresetLoad, kVcfFreq, ParamValue(0.3f));
        mController->SetParamValue(ChangeSources::kFirstGuiListener, InternalParamIds::kVoiceProgrammerAssignParam,
                                   ParamValue(0.5f));
    });
    other.join();
    EXPECT_TRUE(mController->Pauses().empty());
    EXPECT_TRUE(mController->IsBackPressureSet());
    // The two kVcfFreq writes from the other thread still reach the host as edits; the internal
    // value is sent to the processor instead.
    EXPECT_EQ(mHandler.Edits().size(), 2u);

    // A value that stays in the controller does not wait either.
    mController->SetParamValue(ChangeSources::kFirstGuiListener, InternalParamIds::kTopPanelOpen, ParamValue(1.0f));
    EXPECT_TRUE(mController->Pauses().empty());
    EXPECT_TRUE(mController->IsBackPressureSet());

    // The GUI thread's next host value waits once.
    mController->SetParamValue(ChangeSources::kFirstGuiListener, kVcfFreq, ParamValue(0.4f));
    // The second write finds the flag cleared, so only one pause is recorded, of
    // kBackPressurePauseMs, on the GUI thread.
    mController->SetParamValue(ChangeSources::kFirstGuiListener, kVcfFreq, ParamValue(0.5f));
    auto pauses = mController->Pauses();
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0].mMs, BaseController::kBackPressurePauseMs);
    EXPECT_EQ(pauses[0].mThread, gui);
    EXPECT_FALSE(mController->IsBackPressureSet());

    // So does its next value for the processor; a preset-load value pauses 1 ms after its edit.
    mController->ClearRecords();
    // Back-pressure is raised again, this time for the processor-bound path.
    mController->ReceiveNotification(IControllerProcessorNotifier::kMessagePoolLow);
    mController->SetParamValue(ChangeSources::kPresetLoad, InternalParamIds::kVoiceProgrammerAssignParam,
                               ParamValue(0.5f));
    // The processor-bound write pauses for back-pressure and clears the flag; the preset-load
    // write to kVcfFreq then pauses kPresetLoadPauseMs even with the flag cleared.
    mController->SetParamValue(ChangeSources::kPresetLoad, kVcfFreq, ParamValue(0.6f));
    pauses = mController->Pauses();
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_EQ(pauses[0].mMs, BaseController::kBackPressurePauseMs);
    EXPECT_EQ(pauses[1].mMs, BaseController::kPresetLoadPauseMs);
    EXPECT_EQ(mController->Sent(), std::vector<ParamId>{InternalParamIds::kVoiceProgrammerAssignParam});
}

TEST_F(ControllerTest, NoteStatusesFromTheProcessorDriveTheProgramTriggerWithoutPausing)
{
    // Back-pressure is set so that a pause, had one been taken, would show in Pauses().
    ASSERT_TRUE(mController->ReceiveNotification(IControllerProcessorNotifier::kMessagePoolLow));
    const float on = 1.0f, off = 0.0f;
    std::thread feedback([&] {
        // Each call passes the 4 bytes of one float; 60 and 64 are offsets from kFirstNoteStatus.
        mController->SetInternalParamFromProcessor(&on, 4, InternalParamIds::kFirstNoteStatus + 60);
        mController->SetInternalParamFromProcessor(&on, 4, InternalParamIds::kFirstNoteStatus + 64);
    });
    feedback.join();
    // Values from another thread reach the parameters on the message thread: both notes, not
    // only the first one that raises the trigger (on a busy machine the second can come later).
    auto bothArrived = [&] {
        return FloatOf(InternalParamIds::kFirstNoteStatus + 60) == 1.0f
               && FloatOf(InternalParamIds::kFirstNoteStatus + 64) == 1.0f;
    };
    // Polls every 5 ms for up to 20 seconds, so a slow machine does not fail the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!bothArrived() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(bothArrived());
    // The program trigger stays on while either of the two notes is on and drops when both are
    // off.
    EXPECT_EQ(FloatOf(InternalParamIds::kProgramTrigger), 1.0f);
    // These calls come from the test thread and are read back at once, so here the values are
    // applied without waiting for the message thread.
    mController->SetInternalParamFromProcessor(&off, 4, InternalParamIds::kFirstNoteStatus + 60);
    EXPECT_EQ(FloatOf(InternalParamIds::kProgramTrigger), 1.0f);
    mController->SetInternalParamFromProcessor(&off, 4, InternalParamIds::kFirstNoteStatus + 64);
    EXPECT_EQ(FloatOf(InternalParamIds::kProgramTrigger), 0.0f);
    EXPECT_TRUE(mController->Pauses().empty());
    {
        AssertCapture capture;
        // A non-internal id from the processor throws out_of_range and asserts; an unknown
        // notification code is refused and asserts.
        EXPECT_THROW(mController->SetInternalParamFromProcessor(&on, 4, kVcfFreq), std::out_of_range);
        EXPECT_FALSE(mController->ReceiveNotification(42));
        EXPECT_EQ(capture.Count(), 2);
    }
}

TEST_F(ControllerTest, PublishesEveryHostParameterAsTheDescriptorsDescribeIt)
{
    // Parameter indices and ids coincide: index i is published with id i.
    ASSERT_EQ(mController->getParameterCount(), static_cast<int32>(VstParamIds::kNumParams));
    for (int32 i = 0; i < mController->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        ASSERT_EQ(mController->getParameterInfo(i, info), kResultOk);
        const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(static_cast<ParamId>(i));
        SCOPED_TRACE(i);
        EXPECT_EQ(info.id, static_cast<Vst::ParamID>(i));
        EXPECT_EQ(ToUtf8(reinterpret_cast<const char16_t*>(info.title)), ToUtf8(d.mTitle));
        EXPECT_EQ(ToUtf8(reinterpret_cast<const char16_t*>(info.units)), ToUtf8(UnitLabels::GetText(d.mUnitLabel)));
        // A discrete parameter with n values reports n-1 steps; a continuous one reports 0.
        EXPECT_EQ(info.stepCount, d.mIsDiscrete ? d.mValsNumber - 1 : 0);
        EXPECT_GE(info.defaultNormalizedValue, 0.0);
        EXPECT_LE(info.defaultNormalizedValue, 1.0);
        // Defaults are compared at float precision; the current value must equal the published
        // default, since the fixture starts from the descriptors' defaults.
        EXPECT_FLOAT_EQ(static_cast<float>(info.defaultNormalizedValue), d.GetHostDefaultNormalized());
        EXPECT_EQ(info.flags, d.mHostFlags);
        EXPECT_EQ(info.unitId, d.mUnit);
        EXPECT_DOUBLE_EQ(mController->getParamNormalized(info.id), info.defaultNormalizedValue);
    }
}

TEST_F(ControllerTest, PublishesTheElevenUnits)
{
    struct Expected
    {
        Vst::UnitID mId;
        Vst::UnitID mParent;
        const char* mName;
    };
    const Expected expected[] = {{0, -1, "Root"},          {1, 0, "MIDICC"},   {2, 0, "Modulation Matrix"},
                                 {3, 0, "8 Voice Programmer"}, {4, 3, "Param 1"}, {5, 3, "Param 2"},
                                 {6, 3, "Param 3"},        {7, 3, "Param 4"},  {8, 3, "Param 5"},
                                 {9, 3, "Param 6"},        {10, 0, "Keyboard Follow"}};
    // Eleven units: the root with parent -1, four under it, and six parameter units under the
    // voice-programmer unit.
    ASSERT_EQ(mController->getUnitCount(), 11);
    for (int32 i = 0; i < 11; ++i)
    {
        Vst::UnitInfo info{};
        ASSERT_EQ(mController->getUnitInfo(i, info), kResultTrue);
        EXPECT_EQ(info.id, expected[i].mId);
        EXPECT_EQ(info.parentUnitId, expected[i].mParent);
        EXPECT_EQ(ToUtf8(reinterpret_cast<const char16_t*>(info.name)), expected[i].mName);
        EXPECT_EQ(info.programListId, Vst::kNoProgramListId);
    }
}

TEST_F(ControllerTest, HostTextsComeFromTheParameterObjects)
{
    Vst::String128 text{};
    ASSERT_EQ(mController->getParamStringByValue(SyloParamIds::kVco1FreqCoarse, 0.5, text), kResultOk);
    EXPECT_EQ(ToUtf8(reinterpret_cast<const char16_t*>(text)), "0");
    ASSERT_EQ(mController->getParamStringByValue(SyloParamIds::kMasterTune, 0.5, text), kResultOk);
    EXPECT_EQ(ToUtf8(reinterpret_cast<const char16_t*>(text)), "440.0000");
    std::u16string plus3 = u"+3";
    Vst::ParamValue normalized = 0.0;
    ASSERT_EQ(mController->getParamValueByString(SyloParamIds::kVco1FreqCoarse,
                                                 reinterpret_cast<Vst::TChar*>(plus3.data()), normalized),
              kResultOk);
    // +3 parses back to 27/48: mid-range reads as 0, that is 24/48, and three steps up gives (24 +
    // 3) / 48.
    EXPECT_DOUBLE_EQ(normalized, 27.0 / 48.0);
}

TEST_F(ControllerTest, TooltipTexts)
{
    EXPECT_EQ(ToUtf8(mController->GetParamTooltipText(SyloParamIds::kVco1FreqCoarse)),
              "VCO1 Freq: 0 semitones,0.00 cents");
    // VCO2 coarse at its maximum shows as +24 semitones in the fine control's tooltip, which
    // reports the combined tuning.
    mController->SetParamValue(ChangeSources::kFirstGuiListener, SyloParamIds::kVco2FreqCoarse, ParamValue(1.0f));
    EXPECT_EQ(ToUtf8(mController->GetParamTooltipText(SyloParamIds::kVco2FreqFine)),
              "VCO2 Freq: +24 semitones,0.00 cents");
    EXPECT_EQ(ToUtf8(mController->GetParamTooltipText(kVcfFreq)), "VCF Freq: 15000 Hz");

    // A voice-programmer cell shows its destination; coarse-tuning destinations in semitones.
    const ParamId cell = SyloParamIds::VoiceProgrammerCell(2, 1);
    const ParamId destination = InternalParamIds::kVoiceProgrammerAssignParam + 1;
    // 0.75 shows as + 50%; the destination's text is read rather than written out, so the test
    // holds for whatever that destination is called.
    mController->SetParamValue(ChangeSources::kFirstGuiListener, cell, ParamValue(0.75f));
    const std::string destinationText = ToUtf8(mController->GetDisplayText(destination));
    EXPECT_EQ(ToUtf8(mController->GetParamTooltipText(cell)), destinationText + " : + 50%");
    // Destination value 0 selects a coarse-tuning destination, and the same 0.75 then reads as +
    // 12 semitones.
    mController->SetParamValue(ChangeSources::kFirstGuiListener, destination, ParamValue(0.0f));
    EXPECT_EQ(ToUtf8(mController->GetParamTooltipText(cell)),
              ToUtf8(mController->GetDisplayText(destination)) + " : + 12 semitones");

    // Editor-only ids have an empty tooltip.
    for (ParamId none : {ParamId(InternalParamIds::kMidiAssignMode), ParamId(InternalParamIds::kTopPanelOpen),
                         ParamId(InternalParamIds::kMonoPoly), ParamId(InternalParamIds::kFirstBoardTriggered)})
        EXPECT_EQ(mController->GetParamTooltipText(none), u"") << std::hex << none;
}

TEST_F(ControllerTest, GuiListenersGetTheirOwnChangeSources)
{
    Recorder a, b;
    // Each GUI listener gets its own change source, handed out in sequence starting at or after
    // kFirstGuiListener.
    const uint32_t first = mController->AddGuiListener(kVcfFreq, &a);
    const uint32_t second = mController->AddGuiListener(kVcfRes, &b);
    EXPECT_GE(first, ChangeSources::kFirstGuiListener);
    EXPECT_EQ(second, first + 1);
    // Refreshing the VST parameters notifies listeners with the controller as the source; a sees
    // exactly one call for kVcfFreq.
    mController->RefreshVstParams();
    EXPECT_EQ(a.mCalls.size(), 1u);
    EXPECT_EQ(a.mCalls[0].mSource, ChangeSources::kController);
    mController->RemoveGuiListener(kVcfFreq, &a);
    mController->RemoveGuiListener(kVcfRes, &b);
    // Refreshing the VST block as if it were an internal block throws out_of_range.
    EXPECT_THROW(mController->RefreshInternalParams(ParamBlockKinds::kVst), std::out_of_range);
    {
        AssertCapture capture;
        // 4711 is no parameter id: the call returns source 0 and raises the assertion named
        // param!=0.
        EXPECT_EQ(mController->AddGuiListener(4711, &a), 0u);
        EXPECT_EQ(capture.CountOf("param!=0"), 1);
    }
}

TEST_F(ControllerTest, SecondInitializeIsRefused)
{
    // initialize already ran in SetUp; a second call is refused and leaves the published
    // parameters and units as they were.
    EXPECT_EQ(mController->initialize(nullptr), kResultFalse);
    EXPECT_EQ(mController->getParameterCount(), static_cast<int32>(VstParamIds::kNumParams));
    EXPECT_EQ(mController->getUnitCount(), 11);
}

TEST_F(ControllerTest, PostedGuiMessagesCompleteWithNoEditorOpen)
{
    ASSERT_TRUE(JucedMessageThread::IsRunning());
    mController->WaitForFirstLibraryScan();
    // With no editor open, the message is still handled, on the toolkit's thread rather than the
    // test thread, as the recorded thread id shows.
    mController->PostUiMessage(IUIThreadMessenger::kUpdatePresetDisplay, 0, 0, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (mController->mPresetDisplayUpdates.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(mController->mPresetDisplayUpdates.load(), 1);
    EXPECT_NE(mController->mPresetDisplayThread, std::this_thread::get_id());
}

// Messages still queued when the controller stops its GUI messages (terminate, destruction)
// never reach it: the toolkit's thread must not call into a controller being taken apart.
TEST_F(ControllerTest, QueuedGuiMessagesAreDroppedOnceTheControllerStops)
{
    ASSERT_TRUE(JucedMessageThread::IsRunning());
    // Many posts, so that some may still be queued when StopUiMessages runs.
    for (int i = 0; i < 2000; ++i)
        mController->PostUiMessage(IUIThreadMessenger::kUpdatePresetDisplay, 0, 0, nullptr);
    mController->StopUiMessages();
    // The count read once StopUiMessages returns must not grow; the 100 ms wait gives any stray
    // message time to arrive.
    const int handled = mController->mPresetDisplayUpdates.load();
    EXPECT_LE(handled, 2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(mController->mPresetDisplayUpdates.load(), handled);

    // A controller released with messages still queued: they are dropped, nothing is touched.
    {
        // A second controller, released with 200 posts pending; the 50 ms sleep after the block
        // lets the toolkit thread reach them once the controller is gone.
        auto other = Steinberg::owned(new TestController());
        ASSERT_EQ(other->initialize(nullptr), Steinberg::kResultOk);
        for (int i = 0; i < 200; ++i)
            other->PostUiMessage(IUIThreadMessenger::kUpdatePresetDisplay, 0, 0, nullptr);
        other->terminate();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST_F(ControllerTest, WorkPostedToTheGuiThreadMayPauseThere)
{
    // Back-pressure is set before the job message, so the job's preset-load write pauses for it
    // first.
    mController->ReceiveNotification(IControllerProcessorNotifier::kMessagePoolLow);
    // OnPresetJobDone applies the job's value on the toolkit thread; this thread only waits for
    // the count.
    mController->PostUiMessage(IUIThreadMessenger::kPresetJobDone, 0, 1, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (mController->mJobsDone.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(mController->mJobsDone.load(), 1);
    const auto pauses = mController->Pauses();
    // Two pauses, both on the job's thread: kBackPressurePauseMs first, then kPresetLoadPauseMs.
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_EQ(pauses[0].mMs, BaseController::kBackPressurePauseMs);
    EXPECT_EQ(pauses[1].mMs, BaseController::kPresetLoadPauseMs);
    EXPECT_EQ(pauses[0].mThread, mController->mJobThread);
    EXPECT_NE(pauses[0].mThread, std::this_thread::get_id());
    EXPECT_DOUBLE_EQ(mController->getParamNormalized(kVcfFreq), 0.125);
    {
        AssertCapture capture;
        // Unknown message code 99 raises one assertion, matched by CountOf("0").
        mController->HandleUiMessage(99, 0, 0, nullptr);
        EXPECT_EQ(capture.CountOf("0"), 1);
    }
}

TEST(ControllerLifetime, ProcessWideResourcesFollowTheLiveControllers)
{
    // No processor in this process: the first controller makes what it needs.
    PotardMappingFactory::DeleteInstance();
    GuiMappingFactory::DeleteInstance();
    ASSERT_EQ(JucedController::GetActivePluginCount(), 0);
    ASSERT_FALSE(JucedMessageThread::IsToolkitInitialised());

    // Constructing a controller, before initialize, brings up the toolkit and installs this
    // product's mapping factories.
    IPtr<TestController> first = owned(new TestController());
    EXPECT_TRUE(JucedMessageThread::IsToolkitInitialised());
    EXPECT_NE(dynamic_cast<SyloPotardMappingFactory*>(PotardMappingFactory::GetInstance()), nullptr);
    EXPECT_NE(dynamic_cast<SyloGuiMappingFactory*>(GuiMappingFactory::GetInstance()), nullptr);
    ASSERT_EQ(first->initialize(nullptr), kResultOk);
    // The product's mappings are in use.
    EXPECT_EQ(TestSupport::TextOf(first->GetParameter(SyloParamIds::kVco1Mix)->GetDisplayValue(0)), "Saw: 100%");

    IPtr<TestController> second = owned(new TestController());
    ASSERT_EQ(second->initialize(nullptr), kResultOk);
    // Two live controllers share one toolkit and one set of factories.
    EXPECT_EQ(JucedController::GetActivePluginCount(), 2);

    first->terminate();
    first = nullptr;
    // After the first controller goes, the second still has the toolkit and the product's
    // mappings.
    EXPECT_TRUE(JucedMessageThread::IsToolkitInitialised());
    EXPECT_NE(GuiMappingFactory::GetInstance(), nullptr);
    EXPECT_EQ(TestSupport::TextOf(second->GetParameter(SyloParamIds::kVco1Mix)->GetDisplayValue(0)), "Saw: 100%");

    second->terminate();
    second = nullptr;
    // With the last controller gone, the toolkit is shut down and both factories are deleted.
    EXPECT_EQ(JucedController::GetActivePluginCount(), 0);
    EXPECT_FALSE(JucedMessageThread::IsToolkitInitialised());
    EXPECT_EQ(GuiMappingFactory::GetInstance(), nullptr);
    EXPECT_EQ(PotardMappingFactory::GetInstance(), nullptr);

    // A later controller brings everything up again.
    IPtr<TestController> third = owned(new TestController());
    // A new controller starts the message thread again, before its initialize.
    EXPECT_TRUE(JucedMessageThread::IsRunning());
    EXPECT_EQ(third->initialize(nullptr), kResultOk);
    third->terminate();
}
} // namespace
} // namespace Sylo
