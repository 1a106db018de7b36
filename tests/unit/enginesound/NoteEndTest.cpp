// No voice sounds without a key that can end it, and no key is lost, heard through the processor:
// notes pressed on the first samples a processor renders after its activation (when the state it
// restored restarts the kernel's program in that very block, with the default voice settings or
// others), keys held across a reset, a change of the play mode, all notes off and the
// arpeggiator switched on and off, pressed long before the change or in the block that makes it,
// keys let go or pressed again just after a switch that hands them over (the arpeggiator, the
// pedal), and keys of the on-screen keyboard, which reach the kernel after its voice pass. Every
// note is heard and ends with its release.
#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"
#include "src/StaticLib/SyloParamIds.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/enginesound/EngineSoundRig.h"
#include "tests/unit/enginesound/KeyStateChecks.h"
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/VST3/Vst3Messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace Sylo
{
namespace
{
using namespace SyloParamIds;
using TestSupport::EngineSoundRig;
using TestSupport::Peak;
using TestSupport::PeakAbs;
using TestSupport::Samples;
using TestSupport::Stereo;
using TestSupport::Timeline;

constexpr double kRate = 44100.0;
constexpr double kHold = 0.1;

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
    for (const std::string& fault : TestSupport::FaultsOnceEveryKeyIsUp(rig, reports))
        ADD_FAILURE() << fault;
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

// A switch that hands keys over from one owner to another, stored at the start of a host block:
// the arpeggiator switched off (its keys go back to the keyboard) or on (the keyboard's keys are
// let go), hold switched off with it, the sustain pedal let up (its held note-offs are played).
struct HandOver
{
    const char* mName;
    std::function<void(EngineSoundRig&)> mBefore; // the setting the keys are pressed in
    std::function<void(EngineSoundRig&)> mSwitch; // sent with the host block that starts at the switch
};

std::vector<HandOver> HandOvers()
{
    return {
        {"arpeggiator ON to off", [](EngineSoundRig& r) { r.SetIndex(kArpeggiator, 1); },
         [](EngineSoundRig& r) { r.SetIndex(kArpeggiator, 0); }},
        {"arpeggiator HOLD to off", [](EngineSoundRig& r) { r.SetIndex(kArpeggiator, 2); },
         [](EngineSoundRig& r) { r.SetIndex(kArpeggiator, 0); }},
        {"arpeggiator off to ON", [](EngineSoundRig& r) { r.SetIndex(kArpeggiator, 0); },
         [](EngineSoundRig& r) { r.SetIndex(kArpeggiator, 1); }},
        {"sustain up", [](EngineSoundRig& r) { r.SetIndex(kSustain, 1); },
         [](EngineSoundRig& r) { r.SetIndex(kSustain, 0); }},
    };
}

// Offsets in samples after the switch: its own sample, within its kernel block, the last sample
// of that block, the first two of the next.
constexpr int kHandOverOffsets[] = {0, 1, 16, 31, 32, 33};

enum class KeyMove
{
    kRelease, // keys held since before the switch are let go at the offset
    kPress,   // keys played before the switch (let go, so held by the pedal or HOLD) pressed again
};

// The arpeggiator at its fastest rate plays each held key within a few blocks.
void FastArpeggiator(EngineSoundRig& rig)
{
    rig.Set(kArpeggiatorRate, 1.0f);
}

TEST(NoteEnd, KeysMovedAroundASwitchThatHandsThemOverEndWithTheirRelease)
{
    // Every switch that hands keys over, at host blocks of 32 and 512 frames, with the keys let go
    // or pressed 0 to 33 samples after it: every key's note is heard and ends with its release; no
    // key is left in the slot's list or in the arpeggiator.
    const std::vector<int> keys = Keys(4);
    for (const HandOver& handOver : HandOvers())
        for (Steinberg::int32 frames : {32, 512})
            for (KeyMove move : {KeyMove::kRelease, KeyMove::kPress})
                for (int offset : kHandOverOffsets)
                {
                    SCOPED_TRACE(testing::Message() << handOver.mName << ", host blocks of " << frames << ", keys "
                                                    << (move == KeyMove::kRelease ? "let go " : "pressed ") << offset
                                                    << " samples after it");
                    TestSupport::AssertCapture reports;
                    EngineSoundRig rig(kRate, 120.0, frames);
                    rig.SendPlainSound();
                    FastArpeggiator(rig);
                    handOver.mBefore(rig);
                    rig.Render(0.05);
                    for (int key : keys)
                        rig.NoteOn(key);
                    if (move == KeyMove::kPress)
                    {
                        rig.Render(0.1);
                        for (int key : keys)
                            rig.NoteOff(key);
                    }
                    // The switch at the start of a host block (and of a kernel block).
                    const Stereo before = rig.Render(0.1);
                    EXPECT_GT(Peak(before), 0.05) << "the keys are not heard before the switch";
                    const size_t at = rig.Position();
                    Timeline timeline(rig);
                    timeline.AtSample(at, [&](int32_t) { handOver.mSwitch(rig); });
                    const size_t moved = at + static_cast<size_t>(offset);
                    const size_t letGo = move == KeyMove::kRelease ? moved : moved + Samples(0.3, kRate);
                    if (move == KeyMove::kPress)
                        timeline.AtSample(moved, [&](int32_t o) {
                            for (int key : keys)
                                rig.NoteOn(key, 0.8f, o);
                        });
                    timeline.AtSample(letGo, [&](int32_t o) {
                        for (int key : keys)
                            rig.NoteOff(key, o);
                    });
                    const Stereo after = timeline.RenderUntilSample(letGo + Samples(0.01, kRate));
                    if (move == KeyMove::kPress)
                    {
                        // From 0.1 s after the press (a restart of the slot has played it by then).
                        const size_t from = moved - at + Samples(0.1, kRate);
                        const Stereo pressed{TestSupport::Slice(after.mLeft, from, letGo - at),
                                             TestSupport::Slice(after.mRight, from, letGo - at)};
                        EXPECT_GT(Peak(pressed), 0.05) << "keys pressed after the switch are not heard";
                    }
                    // The switch back, so that the arpeggiator's notes end with their keys and
                    // the pedal lets go of anything it holds.
                    rig.SetIndex(kArpeggiator, 0);
                    rig.SetIndex(kSustain, 0);
                    ExpectAllEnded(rig, reports);
                }
}

TEST(NoteEnd, AKeyLetGoJustAfterThePedalIsLiftedEndsWithThePressThePedalHeld)
{
    // A key struck and let go under the pedal, struck again and held; the pedal lifted, and the
    // key let go just after: 0 to 33 samples after (host keys), or 0 to 4 kernel blocks after on
    // the on-screen keyboard, with a restart of the slot in the pedal's block (the release waits
    // for the slot and reaches the keys before the note-off that the pedal held). Either order
    // ends both presses, with the arpeggiator (which holds both in one entry) as without it.
    struct Row
    {
        bool mOnScreen;
        int mArpeggiator;
        Steinberg::int32 mFrames;
        int mAfter; // samples after the pedal (host keys), kernel blocks after it (on-screen keys)
    };
    std::vector<Row> rows;
    for (int arpeggiator : {0, 1, 2})
    {
        for (Steinberg::int32 frames : {32, 512})
            for (int offset : kHandOverOffsets)
                rows.push_back({false, arpeggiator, frames, offset});
        for (int blocks = 0; blocks <= 4; ++blocks)
            rows.push_back({true, arpeggiator, kKernelBlockSize, blocks});
    }
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << (row.mOnScreen ? "on-screen key" : "host key") << ", arpeggiator "
                                        << row.mArpeggiator << ", host blocks of " << row.mFrames << ", let go "
                                        << row.mAfter << (row.mOnScreen ? " blocks" : " samples") << " after");
        TestSupport::AssertCapture reports;
        EngineSoundRig rig(kRate, 120.0, row.mFrames);
        rig.SendPlainSound();
        FastArpeggiator(rig);
        rig.SetIndex(kArpeggiator, row.mArpeggiator);
        rig.SetIndex(kSustain, 1);
        rig.Render(0.05);
        const ParamId onScreen = InternalParamIds::kFirstNoteStatus + 60;
        const auto key = [&](bool down, int32_t offset) {
            if (row.mOnScreen)
                rig.SetInternal(onScreen, down ? 0.8f : 0.0f);
            else if (down)
                rig.NoteOn(60, 0.8f, offset);
            else
                rig.NoteOff(60, offset);
        };
        key(true, 0);
        rig.Render(0.1);
        key(false, 0);
        rig.Render(0.1);
        key(true, 0);
        EXPECT_GT(Peak(rig.Render(0.1)), 0.05) << "the key is not heard";
        if (row.mOnScreen)
        {
            rig.SetInternal(InternalParamIds::kPolyphonyLimit, 0.0f);
            rig.SetIndex(kSustain, 0);
            for (int b = 0; b < row.mAfter; ++b)
                rig.RenderFrames(kKernelBlockSize);
            key(false, 0);
            rig.Render(0.01);
        }
        else
        {
            // The pedal at the start of a host block (and of a kernel block).
            const size_t at = rig.Position();
            Timeline timeline(rig);
            timeline.AtSample(at, [&](int32_t) { rig.SetIndex(kSustain, 0); });
            timeline.AtSample(at + static_cast<size_t>(row.mAfter), [&](int32_t o) { key(false, o); });
            timeline.RenderUntilSample(at + static_cast<size_t>(row.mAfter) + Samples(0.01, kRate));
        }
        rig.SetIndex(kArpeggiator, 0);
        ExpectAllEnded(rig, reports);
    }
}

TEST(NoteEnd, AMonoKeyStruckAgainWithTheArpeggiatorSwitchedOnIsPressedAgainAsThatPress)
{
    // MONO, the pedal down: a key struck and let go twice, struck a third time in the kernel block
    // in which the arpeggiator is switched on (the slot restarts and presses that key again), and
    // a fourth time once it plays; the pedal lifted, then the third press let go. The arpeggiator
    // still plays the fourth press, held, until its own release. It had taken the key's oldest
    // press for the one to press again, and the pedal's two note-offs and the third release ended
    // all it held.
    for (Steinberg::int32 frames : {32, 512})
    {
        SCOPED_TRACE(testing::Message() << "host blocks of " << frames);
        TestSupport::AssertCapture reports;
        EngineSoundRig rig(kRate, 120.0, frames);
        rig.SendPlainSound();
        FastArpeggiator(rig);
        SetMono(rig, true);
        rig.SetIndex(kSustain, 1);
        rig.Render(0.1);
        for (int k = 0; k < 2; ++k)
        {
            rig.NoteOn(56);
            rig.Render(0.05);
            rig.NoteOff(56);
            rig.Render(0.05);
        }
        // The third press and the switch in one kernel block (a kernel block takes the events after
        // the previous block's start up to its own).
        rig.NoteOn(56, 0.8f, 1);
        rig.SetIndex(kArpeggiator, 1, 2);
        rig.Render(0.1);
        rig.NoteOn(56);
        rig.Render(0.1);
        rig.SetIndex(kSustain, 0);
        rig.Render(0.1);
        rig.NoteOff(56);
        rig.Render(0.1);
        EXPECT_GT(Peak(rig.Render(0.2)), 0.05) << "the key still held is not played";
        rig.NoteOff(56);
        rig.Render(0.1);
        rig.SetIndex(kArpeggiator, 0);
        ExpectAllEnded(rig, reports);
    }
}

TEST(NoteEnd, AKeyHandedBackAsTheArpeggiatorsLastStepEndsIsHeard)
{
    // POLY with two voices, the arpeggiator ON playing one held key: its steps keep both voices
    // busy, a step sounding and the one before in its release. The arpeggiator switched off at
    // every kernel block over several steps: the key it hands back takes over the event of the
    // step in its release, and when that step's voice ends in the very block of the switch, the
    // key still gets a voice of its own. It was dropped with the ending voice and never heard.
    int blocksHeard = 0;
    for (int block = 0; block < 64; ++block)
    {
        SCOPED_TRACE(testing::Message() << "switched off " << block << " kernel blocks in");
        TestSupport::AssertCapture reports;
        EngineSoundRig rig(kRate, 120.0, kKernelBlockSize);
        rig.SendPlainSound();
        FastArpeggiator(rig);
        rig.SetInternal(InternalParamIds::kPolyphonyLimit, 0.0f);
        rig.SetIndex(kArpeggiator, 1);
        rig.Render(0.1);
        rig.NoteOn(60);
        rig.Render(0.2);
        for (int b = 0; b < block; ++b)
            rig.RenderFrames(kKernelBlockSize);
        rig.SetIndex(kArpeggiator, 0);
        rig.Render(0.05);
        const bool heard = Peak(rig.Render(0.15)) > 0.05;
        EXPECT_TRUE(heard) << "the key handed back is not heard";
        blocksHeard += heard ? 1 : 0;
        rig.NoteOff(60);
        ExpectAllEnded(rig, reports);
    }
    std::printf("heard after %d of 64 switch-off blocks\n", blocksHeard);
}

TEST(NoteEnd, KeysOfARestartsBlockBeyondTheOldVoiceCountAreAllPressedAgain)
{
    // More keys than the polyphony limit pressed in the kernel block of a restart that raises it
    // to 32: the newer keys take over the older keys' events at the old limit before any of them
    // sounds, and the restart presses them all again. On the on-screen keyboard before the limit's
    // change in its block, and on the host's keys at samples 0 and 1 after a state restored with
    // the new limit. Each key has a voice of its own once the slot plays; the keys taken over were
    // lost.
    struct Row
    {
        const char* mName;
        float mOldLimit; // normalised: 0 two voices, 0.5 eight
        int mKeys;
        bool mOnScreen;
        int32_t mOffset; // host keys: their sample in the first host block after the state
    };
    const Row rows[] = {
        {"on-screen keys, limit 2 to 32", 0.0f, 6, true, 0},
        {"host keys at sample 0, limit 8 to 32", 0.5f, 16, false, 0},
        {"host keys at sample 1, limit 2 to 32", 0.0f, 6, false, 1},
    };
    std::vector<uint8_t> state;
    {
        EngineSoundRig source(kRate);
        source.SendPlainSound();
        const float limit = 1.0f;
        source.Processor().SetInternalValue(InternalParamIds::kPolyphonyLimit, sizeof(limit), &limit);
        source.Render(0.05);
        state = source.State();
    }
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mName);
        TestSupport::AssertCapture reports;
        EngineSoundRig rig(kRate, 120.0, 512);
        rig.SendPlainSound();
        rig.SetInternal(InternalParamIds::kPolyphonyLimit, row.mOldLimit);
        rig.Render(0.1);
        const std::vector<int> keys = Keys(row.mKeys);
        if (row.mOnScreen)
        {
            for (int key : keys)
                rig.SetInternal(InternalParamIds::kFirstNoteStatus + static_cast<ParamId>(key), 0.8f);
            rig.SetInternal(InternalParamIds::kPolyphonyLimit, 1.0f);
        }
        else
        {
            rig.Restore(state);
            for (int key : keys)
                rig.NoteOn(key, 0.8f, row.mOffset);
        }
        EXPECT_GT(Peak(rig.Render(0.1)), 0.05) << "not heard";
        SoftwareAudioKernel& kernel = KernelOf(rig);
        std::vector<int> sounding;
        for (int v = 0; v < kKernelVoiceCount; ++v)
        {
            const SyloVoice& voice = *kernel.VoiceAt(v);
            if (voice.HasModules() && voice.State() >= kVoiceState_NOTE_ON && voice.State() <= kVoiceState_RESTART)
                sounding.push_back(voice.Note());
        }
        std::sort(sounding.begin(), sounding.end());
        EXPECT_EQ(sounding, keys) << "not every key sounds";
        for (int key : keys)
        {
            if (row.mOnScreen)
                rig.SetInternal(InternalParamIds::kFirstNoteStatus + static_cast<ParamId>(key), 0.0f);
            else
                rig.NoteOff(key);
        }
        ExpectAllEnded(rig, reports);
    }
}

TEST(NoteEnd, KeysOfTheArpeggiatorSwitchedOffWhileTheSlotRestartsAreHeardAndEnd)
{
    // The play mode changes and the arpeggiator is switched off in one block, the change first:
    // the slot restarts with the arpeggiator still on (which keeps its keys), then the keys are
    // handed to the keyboard while the key list is empty. They sound once the slot plays again,
    // and end with their release.
    for (bool mono : {false, true})
    {
        SCOPED_TRACE(mono ? "to MONO" : "to POLY");
        TestSupport::AssertCapture reports;
        EngineSoundRig rig(kRate);
        rig.PlainSound();
        SetMono(rig, !mono);
        FastArpeggiator(rig);
        rig.SetIndex(kArpeggiator, 1);
        rig.Render(0.05);
        const std::vector<int> keys = Keys(2);
        for (int key : keys)
            rig.NoteOn(key);
        rig.Render(0.2);
        SetMono(rig, mono);
        rig.SetIndex(kArpeggiator, 0);
        rig.Render(0.05);
        EXPECT_GT(Peak(rig.Render(0.2)), 0.05) << "the keys are not heard after the switch";
        for (int key : keys)
            rig.NoteOff(key);
        ExpectAllEnded(rig, reports);
    }
}

TEST(NoteEnd, AMonoKeyPressedWithANewerKeyLetGoInItsBlockIsHeard)
{
    // MONO: a key, and a newer one (above or below) pressed 0 or 5 samples later and let go 1 to
    // 33 samples after that, within the kernel block of both presses or in the next. The older
    // key is still held: it sounds, and ends with its release.
    for (int newer : {64, 55})
        for (int32_t gap : {0, 5})
            for (int32_t length : {1, 16, 26, 33})
            {
                SCOPED_TRACE(testing::Message() << "newer key " << newer << " " << gap << " samples later, let go "
                                                << length << " samples after");
                TestSupport::AssertCapture reports;
                EngineSoundRig rig(kRate, 120.0, 512);
                rig.PlainSound();
                SetMono(rig, true);
                rig.Render(0.1);
                // A kernel block takes the events after the previous block's start up to its own.
                rig.NoteOn(60, 0.8f, 1);
                rig.NoteOn(newer, 0.8f, 1 + gap);
                rig.NoteOff(newer, 1 + gap + length);
                rig.Render(0.1);
                EXPECT_GT(Peak(rig.Render(0.2)), 0.05) << "the held key is not heard";
                rig.NoteOff(60);
                ExpectAllEnded(rig, reports);
            }
}

TEST(NoteEnd, AMonoChordStruckInOneBlockSoundsTheKeysLeftHeld)
{
    // MONO: three keys pressed within one kernel block (rising or falling), and one or two of them
    // let go in that block, the first among them included or not. No key had sounded before the
    // block: whichever key is left to sound starts, and ends with its release.
    const std::vector<std::vector<int>> chords = {{55, 60, 64}, {64, 60, 55}};
    const std::vector<std::vector<int>> letGo = {{0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}};
    for (const std::vector<int>& chord : chords)
        for (const std::vector<int>& released : letGo)
        {
            SCOPED_TRACE(testing::Message() << "chord from " << chord[0] << ", let go: the key at " << released[0]
                                            << (released.size() > 1 ? " and at " + std::to_string(released[1]) : ""));
            TestSupport::AssertCapture reports;
            EngineSoundRig rig(kRate, 120.0, 512);
            rig.PlainSound();
            SetMono(rig, true);
            rig.Render(0.1);
            // A kernel block takes the events after the previous block's start up to its own.
            for (int k = 0; k < 3; ++k)
                rig.NoteOn(chord[static_cast<size_t>(k)], 0.8f, 1 + k);
            for (int k : released)
                rig.NoteOff(chord[static_cast<size_t>(k)], 5 + k);
            rig.Render(0.1);
            EXPECT_GT(Peak(rig.Render(0.2)), 0.05) << "no held key is heard";
            for (int k = 0; k < 3; ++k)
                if (std::find(released.begin(), released.end(), k) == released.end())
                    rig.NoteOff(chord[static_cast<size_t>(k)]);
            ExpectAllEnded(rig, reports);
        }
}

TEST(NoteEnd, AKeyStruckSofterThanOneVelocityStepIsHeardAndEnds)
{
    // A host's velocity below 1/127 is still a key struck: in POLY and MONO it sounds while held,
    // however softly, and ends with its release.
    for (bool mono : {false, true})
        for (float velocity : {1.0f / 254.0f, 1e-6f})
        {
            SCOPED_TRACE(testing::Message() << (mono ? "MONO" : "POLY") << ", velocity " << velocity);
            TestSupport::AssertCapture reports;
            EngineSoundRig rig(kRate);
            rig.PlainSound();
            SetMono(rig, mono);
            rig.Render(0.1);
            rig.NoteOn(60, velocity);
            EXPECT_GT(Peak(rig.Render(0.2)), 1e-3) << "the key is not heard";
            rig.NoteOff(60);
            ExpectAllEnded(rig, reports);
        }
}

TEST(NoteEnd, AllNotesOffAsANoteStartsLeavesNoVoiceReleasingForEver)
{
    // All notes off (or all sounds off) in each kernel block around a note's start: a host key
    // pressed 0-3 blocks before or after it, or a held key played by the arpeggiator at its
    // fastest rate, the release at each block of one of its steps. A voice whose gate closed
    // before its envelope saw it open must not wait for a release that never comes: every voice
    // ends and leaves the key list once the key is up.
    constexpr int kStepBlocks = 32; // kernel blocks per step at the fastest rate, and some more
    for (ParamId release : {kAllNotesOff, kAllSoundsOff})
        for (bool arpeggiator : {false, true})
            for (int block = arpeggiator ? 0 : -3; block < (arpeggiator ? kStepBlocks : 4); ++block)
            {
                SCOPED_TRACE(testing::Message() << (release == kAllNotesOff ? "all notes off" : "all sounds off")
                                                << (arpeggiator ? ", arpeggiator, block " : ", key, block ")
                                                << block);
                TestSupport::AssertCapture reports;
                EngineSoundRig rig(kRate, 120.0, kKernelBlockSize);
                rig.PlainSound();
                if (arpeggiator)
                {
                    FastArpeggiator(rig);
                    rig.SetIndex(kArpeggiator, 1);
                    rig.Render(0.05);
                }
                Timeline timeline(rig);
                const size_t start = rig.Position() + kKernelBlockSize * 4;
                timeline.AtSample(start, [&](int32_t o) { rig.NoteOn(60, 0.8f, o); });
                const size_t at = arpeggiator ? start + Samples(0.2, kRate) : start;
                timeline.AtSample(at + static_cast<size_t>(block * kKernelBlockSize),
                                  [&](int32_t o) { rig.Set(release, 1.0f, o); });
                timeline.AtSample(at + Samples(0.3, kRate), [&](int32_t o) { rig.NoteOff(60, o); });
                timeline.RenderUntilSample(at + Samples(0.35, kRate));
                rig.SetIndex(kArpeggiator, 0);
                ExpectAllEnded(rig, reports);
            }
}

TEST(NoteEnd, KeysOfTheArpeggiatorSwitchedOffWhileThePedalHoldsAFullRingEnd)
{
    // The pedal down, the arpeggiator ON or HOLD, keys tapped: the pedal's ring holds their
    // note-offs (31 at most; beyond, the oldest is let go), the arpeggiator keeps them pressed.
    // The arpeggiator is switched off with the pedal still down, then the pedal comes up, later or
    // in the same block; in MONO and in POLY with room for every key. Every key's note ends: none
    // is let go before it is handed to the keyboard.
    for (bool mono : {false, true})
        for (int arpeggiator : {1, 2})
            for (int taps : {30, 31, 40})
                for (bool together : {false, true})
                {
                    SCOPED_TRACE(testing::Message() << (mono ? "MONO" : "POLY 32") << ", arpeggiator "
                                                    << (arpeggiator == 1 ? "ON" : "HOLD") << ", " << taps
                                                    << " keys tapped" << (together ? ", the pedal up with it" : ""));
                    TestSupport::AssertCapture reports;
                    EngineSoundRig rig(kRate);
                    rig.PlainSound();
                    SetMono(rig, mono);
                    rig.SetInternal(InternalParamIds::kPolyphonyLimit, 1.0f);
                    FastArpeggiator(rig);
                    rig.SetIndex(kArpeggiator, arpeggiator);
                    rig.SetIndex(kSustain, 1);
                    rig.Render(0.05);
                    for (int k = 0; k < taps; ++k)
                    {
                        rig.NoteOn(40 + k);
                        rig.NoteOff(40 + k, 100);
                        rig.Render(0.01);
                    }
                    EXPECT_GT(Peak(rig.Render(0.2)), 0.05) << "the arpeggiator is not heard";
                    rig.SetIndex(kArpeggiator, 0);
                    if (!together)
                        rig.Render(0.1);
                    rig.SetIndex(kSustain, 0);
                    ExpectAllEnded(rig, reports);
                }
}

TEST(NoteEnd, TheIssueReproducerOfAKeyLetGoJustAfterTheArpeggiatorSwitchedOffEnds)
{
    // 48 kHz, host blocks of 512, the delay off, the arpeggiator on from the start, key 60 from
    // 0.5 s, the switch-off at frame 48128 and the key's release at frame 48129.
    constexpr double kReproRate = 48000.0;
    TestSupport::AssertCapture reports;
    EngineSoundRig rig(kReproRate, 120.0, 512);
    rig.Set(kDelayOnOff, 0.0f);
    rig.Set(kArpeggiator, 0.5f);
    Timeline timeline(rig);
    timeline.AtSample(24000, [&](int32_t o) { rig.NoteOn(60, 0.8f, o); });
    timeline.AtSample(48128, [&](int32_t) { rig.Set(kArpeggiator, 0.0f); });
    timeline.AtSample(48129, [&](int32_t o) { rig.NoteOff(60, o); });
    const Stereo played = timeline.RenderUntil(4.0);
    EXPECT_GT(PeakAbs(TestSupport::Slice(played.mLeft, 24000, 48128)), 0.05) << "the arpeggiator is not heard";
    const size_t late = Samples(3.5, kReproRate);
    const double tail = std::max(PeakAbs(TestSupport::Slice(played.mLeft, late, played.mLeft.size())),
                                 PeakAbs(TestSupport::Slice(played.mRight, late, played.mRight.size())));
    EXPECT_LT(tail, 1e-3) << "the note rings on after its release";
    EXPECT_EQ(TestSupport::KernelOf(rig).KeyEvents(0).First(), -1) << "a key is left in the slot's list";
}

// The on-screen keyboard's notes reach the kernel through its command ring, after the block's
// voice pass: alone, and followed in the same block by a change of the play mode that restarts
// the slot, in POLY and in MONO, the key let go in a later block. The key is heard and ends.
TEST(NoteEnd, KeysOfTheOnScreenKeyboardAreHeardAndEndWithOrWithoutARestart)
{
    const ParamId key = InternalParamIds::kFirstNoteStatus + 60;
    for (bool mono : {false, true})
        for (bool restart : {false, true})
        {
            SCOPED_TRACE(testing::Message() << (mono ? "MONO" : "POLY")
                                            << (restart ? ", restarted after the key" : ""));
            TestSupport::AssertCapture reports;
            EngineSoundRig rig(kRate);
            rig.PlainSound();
            SetMono(rig, mono);
            rig.Render(0.1);
            rig.SetInternal(key, 0.8f);
            if (restart)
                SetMono(rig, !mono);
            EXPECT_GT(Peak(rig.Render(0.2)), 0.05) << "the key is not heard";
            rig.SetInternal(key, 0.0f);
            ExpectAllEnded(rig, reports);
        }
}

// The state of a processor whose voice settings or arpeggiator differ from the defaults, with the
// plain sound: what a host restores when it reopens a session.
struct SavedSetting
{
    const char* mName;
    std::function<void(EngineSoundRig&)> mSet;
    bool mHold; // the arpeggiator's HOLD keeps the notes after their release
};

std::vector<SavedSetting> SavedSettings()
{
    const auto internal = [](ParamId id, float normalized) {
        return [id, normalized](EngineSoundRig& r) {
            r.Processor().SetInternalValue(id, sizeof(normalized), &normalized);
        };
    };
    return {
        {"MONO", internal(InternalParamIds::kMonoPoly, 0.0f), false},
        {"POLY, limit 2", internal(InternalParamIds::kPolyphonyLimit, 0.0f), false},
        {"POLY, limit 32", internal(InternalParamIds::kPolyphonyLimit, 1.0f), false},
        {"arpeggiator ON", [](EngineSoundRig& r) { r.SetIndex(kArpeggiator, 1); }, false},
        {"arpeggiator HOLD", [](EngineSoundRig& r) { r.SetIndex(kArpeggiator, 2); }, true},
    };
}

std::vector<uint8_t> SavedState(const SavedSetting& setting)
{
    EngineSoundRig source(kRate);
    source.SendPlainSound();
    FastArpeggiator(source);
    setting.mSet(source);
    source.Render(0.05);
    return source.State();
}

TEST(NoteEnd, NotesOnTheFirstSampleAfterARestoredStateAreHeardAndEnd)
{
    // The state is restored before the first block, as a host reopening a session does; one note
    // and sixteen at sample 0 and sample 1, host blocks of 32 and 512: heard above -30 dBFS from
    // 0.1 s on, and ended after their release.
    constexpr double kHeard = 0.0316;
    for (const SavedSetting& setting : SavedSettings())
    {
        const std::vector<uint8_t> state = SavedState(setting);
        for (Steinberg::int32 frames : {32, 512})
            for (int count : {1, 16})
                for (int32_t offset : {0, 1})
                {
                    SCOPED_TRACE(testing::Message() << setting.mName << ", host blocks of " << frames << ", " << count
                                                    << " notes at sample " << offset);
                    TestSupport::AssertCapture reports;
                    EngineSoundRig rig(kRate, 120.0, frames);
                    rig.Restore(state);
                    for (int key : Keys(count))
                        rig.NoteOn(key, 0.8f, offset);
                    const Stereo held = rig.Render(0.4);
                    const Stereo late{TestSupport::Slice(held.mLeft, Samples(0.1, kRate), held.mLeft.size()),
                                      TestSupport::Slice(held.mRight, Samples(0.1, kRate), held.mRight.size())};
                    EXPECT_GT(Peak(late), kHeard) << "not heard";
                    for (int key : Keys(count))
                        rig.NoteOff(key);
                    if (setting.mHold)
                    {
                        rig.Render(0.05);
                        rig.SetIndex(kArpeggiator, 0);
                    }
                    ExpectAllEnded(rig, reports);
                }
    }
}

TEST(NoteEnd, AMonoKeyOnTheFirstSampleAfterARestoredStateSoundsWhileHeld)
{
    // MONO restored before the first block: key 60 from sample 0 to 1.0 s, key 72 from 0.5 s to
    // 0.8 s. Key 60 sounds before 72 comes and again after 72 is let go.
    TestSupport::AssertCapture reports;
    const std::vector<uint8_t> state = SavedState(SavedSettings()[0]);
    EngineSoundRig rig(kRate, 120.0, 512);
    rig.Restore(state);
    Timeline timeline(rig);
    timeline.At(0.0, [&](int32_t o) { rig.NoteOn(60, 0.8f, o); });
    timeline.At(0.5, [&](int32_t o) { rig.NoteOn(72, 0.8f, o); });
    timeline.At(0.8, [&](int32_t o) { rig.NoteOff(72, o); });
    timeline.At(1.0, [&](int32_t o) { rig.NoteOff(60, o); });
    const Stereo played = timeline.RenderUntil(1.0);
    const auto peakBetween = [&](double from, double to) {
        return PeakAbs(TestSupport::Slice(played.mLeft, Samples(from, kRate), Samples(to, kRate)));
    };
    EXPECT_GT(peakBetween(0.1, 0.5), 0.0316) << "key 60 is not heard before key 72";
    EXPECT_GT(peakBetween(0.6, 0.8), 0.0316) << "key 72 is not heard";
    EXPECT_GT(peakBetween(0.85, 1.0), 0.0316) << "key 60 is not heard after key 72 is let go";
    ExpectAllEnded(rig, reports);
}
} // namespace
} // namespace Sylo
