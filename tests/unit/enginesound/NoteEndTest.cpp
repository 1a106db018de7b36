// No voice sounds without a key that can end it, heard through the processor: notes pressed on
// the first samples a processor renders after its activation (when the state it restored
// restarts the kernel's program in that very block), and keys held across a reset, a change of
// the play mode, all notes off and the arpeggiator switched on and off, pressed long before the
// change or in the block that makes it. Every note ends with its release.
#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/SyloVoice.h"
#include "src/StaticLib/SyloParamIds.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/enginesound/EngineSoundRig.h"
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/VST3/Vst3Messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace Sylo
{
namespace
{
using namespace SyloParamIds;
using TestSupport::EngineSoundRig;
using TestSupport::Peak;
using TestSupport::Stereo;

constexpr double kRate = 44100.0;
constexpr double kHold = 0.1;
// The plain sound is silent a few of its release times after a note's release, well within the
// second a released note may take.
constexpr double kTailAfterRelease = EngineSoundRig::kPlainSoundRelease + 0.25;
constexpr double kSilence = 1e-4;

SoftwareAudioKernel& KernelOf(EngineSoundRig& rig)
{
    return *static_cast<SoftwareAudioKernel*>(rig.Processor().GetKernel());
}

std::vector<int> Keys(int count)
{
    std::vector<int> keys;
    for (int k = 0; k < count; ++k)
        keys.push_back(48 + 2 * k);
    return keys;
}

// After every key's release: silence, no report, no kernel error, no key left in the slot's list
// and no voice still sounding.
void ExpectAllEnded(EngineSoundRig& rig, const TestSupport::AssertCapture& reports)
{
    rig.Render(kTailAfterRelease);
    EXPECT_LT(Peak(rig.Render(0.1)), kSilence) << "a note rings on after its release";
    EXPECT_EQ(reports.Count(), 0) << (reports.Count() > 0 ? reports.Reports()[0].mExpression : "");
    SoftwareAudioKernel& kernel = KernelOf(rig);
    EXPECT_EQ(kernel.Globals()->mKernelErrorCount, 0);
    EXPECT_EQ(kernel.KeyEvents(0).First(), -1) << "a key is left in the slot's list";
    int sounding = 0;
    for (int v = 0; v < kKernelVoiceCount; ++v)
    {
        const int state = kernel.VoiceAt(v)->State();
        if (kernel.VoiceAt(v)->HasModules() && state >= kVoiceState_NOTE_ON && state <= kVoiceState_RESTART)
            ++sounding;
    }
    EXPECT_EQ(sounding, 0) << "voices still sound with every key released";
}

enum class Activation
{
    kFresh,       // the first block the new processor renders
    kReactivated, // the first block after it played, was deactivated and activated again
};

// Notes pressed at an offset of the first host block after the activation, together with the
// plain sound's parameters (a host's automation from the start). Every offset of the first kernel
// block, one note and sixteen, host blocks of 32 and 512 frames: each note is heard and ends.
void ExpectFirstBlockNotesEnd(Activation activation)
{
    for (Steinberg::int32 frames : {32, 512})
        for (int count : {1, 16})
            for (int32_t offset = 0; offset < kKernelBlockSize; ++offset)
            {
                SCOPED_TRACE(testing::Message() << "host blocks of " << frames << ", " << count << " notes at offset "
                                                << offset);
                TestSupport::AssertCapture reports;
                EngineSoundRig rig(kRate, 120.0, frames);
                if (activation == Activation::kReactivated)
                {
                    rig.SendPlainSound();
                    rig.Render(0.05);
                    rig.Reactivate();
                }
                rig.SendPlainSound();
                for (int key : Keys(count))
                    rig.NoteOn(key, 0.8f, offset);
                const Stereo held = rig.Render(kHold);
                EXPECT_GT(Peak(held), 0.05) << "not heard";
                for (int key : Keys(count))
                    rig.NoteOff(key);
                ExpectAllEnded(rig, reports);
            }
}

TEST(NoteEnd, NotesOnTheFirstBlockOfANewProcessorEnd)
{
    ExpectFirstBlockNotesEnd(Activation::kFresh);
}

TEST(NoteEnd, NotesOnTheFirstBlockAfterAReactivationEnd)
{
    ExpectFirstBlockNotesEnd(Activation::kReactivated);
}

// A change that empties the slot's key list or releases its voices, made while keys are held.
struct Change
{
    const char* mName;
    std::function<void(EngineSoundRig&)> mBefore; // the play mode the keys are pressed in
    std::function<void(EngineSoundRig&)> mMake;   // the change, sent with the next host block
    std::function<void(EngineSoundRig&)> mUndo;   // sent 0.3 s later (empty: nothing)
    bool mKeysWithChangeHeard;                    // keys pressed with the change sound after it
};

void SetMono(EngineSoundRig& rig, bool mono)
{
    rig.SetInternal(InternalParamIds::kMonoPoly, mono ? 0.25f : 0.75f);
}

std::vector<Change> Changes()
{
    return {
        {"reset", {},
         [](EngineSoundRig& r) {
             // The controller's reset of the kernel's slots.
             const int32_t reset = 1;
             EXPECT_TRUE(
                 r.Processor().HandleProductMessage(Vst3Messages::kDebugMessageForProcessor, &reset, sizeof(reset)));
         },
         {}, false},
        {"all notes off", {}, [](EngineSoundRig& r) { r.Set(kAllNotesOff, 1.0f); }, {}, true},
        {"POLY to MONO", [](EngineSoundRig& r) { SetMono(r, false); }, [](EngineSoundRig& r) { SetMono(r, true); }, {},
         true},
        {"MONO to POLY", [](EngineSoundRig& r) { SetMono(r, true); }, [](EngineSoundRig& r) { SetMono(r, false); }, {},
         true},
        // Connection edits wait while the slot restarts, and so does everything queued behind them.
        {"MONO to POLY with a modulation route added", [](EngineSoundRig& r) { SetMono(r, true); },
         [](EngineSoundRig& r) {
             SetMono(r, false);
             r.Set(kModulationMatrixOnOff, 1.0f);
             r.Set(kFirstModulationAmount, 0.6f);
         },
         {}, true},
        {"arpeggiator on then off", {}, [](EngineSoundRig& r) { r.SetIndex(kArpeggiator, 1); },
         [](EngineSoundRig& r) { r.SetIndex(kArpeggiator, 0); }, true},
    };
}

TEST(NoteEnd, KeysHeldAcrossAChangeEndWithTheirRelease)
{
    for (const Change& change : Changes())
        for (bool withChange : {false, true})
        {
            SCOPED_TRACE(testing::Message() << change.mName
                                            << (withChange ? ", keys pressed with it" : ", keys held before"));
            TestSupport::AssertCapture reports;
            EngineSoundRig rig(kRate);
            rig.PlainSound();
            if (change.mBefore)
            {
                change.mBefore(rig);
                rig.Render(0.1);
            }
            const std::vector<int> keys = Keys(4);
            if (!withChange)
            {
                for (int key : keys)
                    rig.NoteOn(key);
                rig.Render(0.1);
            }
            change.mMake(rig);
            if (withChange)
                for (int key : keys)
                    rig.NoteOn(key);
            rig.Render(0.05);
            const Stereo after = rig.Render(0.25);
            if (withChange && change.mKeysWithChangeHeard)
            {
                EXPECT_GT(Peak(after), 0.05) << "keys pressed with the change are not heard";
            }
            if (change.mUndo)
            {
                change.mUndo(rig);
                rig.Render(0.2);
            }
            for (int key : keys)
                rig.NoteOff(key);
            ExpectAllEnded(rig, reports);
        }
}
TEST(NoteEnd, PlayModeChangedWhileTheArpeggiatorPlaysLeavesNoNoteBehind)
{
    // The arpeggiator plays held keys at its fastest rate; the play mode changes at each kernel
    // block of one of its steps in turn, so that once the change comes with a note the
    // arpeggiator starts. The arpeggiator keeps its keys across the restart: its note is not
    // pressed again as a key (nothing would release it). Keys released, arpeggiator off: silence.
    constexpr int kStepBlocks = 32; // kernel blocks per step at the fastest rate, and some more
    for (int block = 0; block < kStepBlocks; ++block)
    {
        SCOPED_TRACE(testing::Message() << "change at block " << block);
        TestSupport::AssertCapture reports;
        EngineSoundRig rig(kRate, 120.0, kKernelBlockSize);
        rig.PlainSound();
        rig.Set(kArpeggiatorRate, 1.0f);
        rig.SetIndex(kArpeggiator, 1);
        rig.Render(0.05);
        const std::vector<int> keys = Keys(3);
        for (int key : keys)
            rig.NoteOn(key);
        rig.Render(0.2 + block * kKernelBlockSize / kRate);
        SetMono(rig, true);
        EXPECT_GT(Peak(rig.Render(0.3)), 0.05) << "the arpeggiator does not play after the change";
        for (int key : keys)
            rig.NoteOff(key);
        rig.Render(0.2);
        rig.SetIndex(kArpeggiator, 0);
        ExpectAllEnded(rig, reports);
    }
}
} // namespace
} // namespace Sylo
