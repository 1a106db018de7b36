// Performance controllers, sustain and the MIDI clock, from the host and through the command ring.
#include "VoiceRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Sylo;
using namespace Sylo::TestSupport;

namespace
{
struct BendCase
{
    int mValue;
    float mExpected;
};

TEST(MidiInput, PitchBendFromHostAndRing)
{
    const BendCase cases[] = {{8192, 0.0f}, {0, -0.5f}, {16383, 0.49994f}, {12288, 0.25f}};
    for (const BendCase& c : cases)
    {
        VoiceRig rig;
        rig.AddMidiEvent(0xE0, static_cast<uint8_t>(c.mValue & 0x7F), static_cast<uint8_t>(c.mValue >> 7));
        rig.RenderBlock();
        EXPECT_NEAR(rig.Kernel().Performance(0).mPitchBend, c.mExpected, 1e-5f) << c.mValue;
        // Through the ring the channel is the slot mask: channel 1 names the slot, channel 0 none.
        VoiceRig ring;
        ring.RingWord(0xE0, 0, 0);
        ring.RingWord(0xE1, static_cast<uint32_t>(c.mValue & 0x7F), static_cast<uint32_t>(c.mValue >> 7));
        ring.RenderBlock();
        EXPECT_NEAR(ring.Kernel().Performance(0).mPitchBend, c.mExpected, 1e-5f) << c.mValue;
    }
    // Only a running slot takes it.
    VoiceRig stopped;
    stopped.SetSlotWord(kSlotState_Idle | kSlotFlag_Unload);
    stopped.AddMidiEvent(0xE0, 0, 0);
    stopped.RenderBlock();
    EXPECT_EQ(stopped.Kernel().Performance(0).mPitchBend, 0.0f);
}

TEST(MidiInput, PressureAndModulationValues)
{
    VoiceRig rig;
    rig.AddMidiEvent(0xD0, 0, 0);
    rig.RenderBlock();
    EXPECT_FLOAT_EQ(rig.Kernel().Performance(0).mPressure, -0.5f);
    rig.AddMidiEvent(0xD0, 127, 0);
    rig.RenderBlock();
    EXPECT_FLOAT_EQ(rig.Kernel().Performance(0).mPressure, 0.5f);
    // Modulation: MSB 64 and LSB 0 is the middle; the LSB adds its fine steps.
    rig.AddMidiEvent(0xB0, 1, 64);
    rig.RenderBlock();
    EXPECT_FLOAT_EQ(rig.Kernel().Performance(0).mModulation, 0.0f);
    rig.AddMidiEvent(0xB0, 33, 64);
    rig.RenderBlock();
    EXPECT_FLOAT_EQ(rig.Kernel().Performance(0).mModulation, 64.0f / 16384.0f);
    // The foot controller comes only through the ring.
    rig.AddMidiEvent(0xB0, 4, 127);
    rig.RenderBlock();
    EXPECT_FLOAT_EQ(rig.Kernel().Performance(0).mFootController, -0.5f);
    rig.RingWord(0xB0, 4, 127);
    rig.RenderBlock();
    EXPECT_FLOAT_EQ(rig.Kernel().Performance(0).mFootController, -0.5f);
    rig.RingWord(0xB1, 4, 127);
    rig.RenderBlock();
    EXPECT_FLOAT_EQ(rig.Kernel().Performance(0).mFootController, 127.0f * 128.0f / 16384.0f - 0.5f);
    // The assignable pair needs both halves, on an odd channel.
    rig.RingWord(0xB0, 16, 64);
    rig.RingWord(0xB0, 48, 0);
    rig.RenderBlock();
    EXPECT_FLOAT_EQ(rig.Kernel().Performance(0).mAssignableValue, -0.5f);
    rig.RingWord(0xB1, 16, 64);
    rig.RenderBlock();
    EXPECT_FLOAT_EQ(rig.Kernel().Performance(0).mAssignableValue, -0.5f);
    rig.RingWord(0xB1, 48, 0);
    rig.RenderBlock();
    EXPECT_FLOAT_EQ(rig.Kernel().Performance(0).mAssignableValue, 0.0f);
}

TEST(MidiInput, PolyPressureReachesTheVoicesOfItsNote)
{
    VoiceRig rig;
    rig.HostNote(true, 60);
    rig.HostNote(true, 64);
    rig.RenderBlocks(2);
    rig.AddMidiEvent(0xA0, 64, 127);
    rig.RenderBlock();
    EXPECT_FLOAT_EQ(rig.Globals().mPerVoiceValuesA[1], 0.5f);
    EXPECT_FLOAT_EQ(rig.Globals().mPerVoiceValuesA[0], -0.5f);
}

TEST(MidiInput, SustainHoldsNoteOffsUntilThePedalIsReleased)
{
    VoiceRig rig;
    rig.RingWord(0xB1, 64, 127); // sustain acts on odd channels
    rig.RenderBlock();
    for (int n = 0; n < 4; ++n)
        rig.HostNote(true, 60 + n);
    rig.RenderBlocks(2);
    for (int n = 0; n < 4; ++n)
        rig.HostNote(false, 60 + n);
    rig.RenderBlocks(8);
    EXPECT_EQ(rig.CountInState(kVoiceState_PLAYING), 4);
    rig.RingWord(0xB1, 64, 0);
    rig.RenderBlock(); // the pedal comes up after this block
    rig.RenderBlock(); // its note-offs reach the voices in one block
    EXPECT_EQ(rig.CountInState(kVoiceState_NOTE_OFF), 4);
    EXPECT_EQ(rig.ErrorCount(), 0);
}

TEST(MidiInput, ThirtySecondSustainedNoteOffReleasesTheOldestAtOnce)
{
    VoiceRig rig;
    rig.PushCommand({MakeCommandWord(kDspCmd_Sustain, 1, 1)});
    rig.RenderBlock();
    for (int n = 0; n < 32; ++n)
    {
        rig.HostNote(true, 40 + n);
        if (n % 16 == 15)
            rig.RenderBlock();
    }
    rig.RenderBlocks(2);
    ASSERT_EQ(rig.Sounding(), 32);
    for (int n = 0; n < 31; ++n)
    {
        rig.HostNote(false, 40 + n);
        if (n % 16 == 15)
            rig.RenderBlock();
    }
    rig.RenderBlocks(2);
    EXPECT_EQ(rig.CountInState(kVoiceState_NOTE_OFF) + rig.CountInState(kVoiceState_RELEASING), 0);
    rig.HostNote(false, 71);
    rig.RenderBlock();
    // Note 40, the oldest held note-off, is let go; note 71 waits in its place.
    int released = -1;
    for (int v = 0; v < kKernelVoiceCount; ++v)
        if (rig.VoiceState(v) == kVoiceState_NOTE_OFF)
            released = v;
    ASSERT_GE(released, 0);
    EXPECT_EQ(rig.Kernel().VoiceAt(released)->Note(), 40);
    EXPECT_EQ(rig.CountInState(kVoiceState_NOTE_OFF), 1);
}

TEST(MidiInput, ClockTempoCountsBlocksAndIgnoresZeroIntervals)
{
    VoiceRig rig;
    auto clock = [&] { rig.PushCommand({MakeCommandWord(kDspCmd_MidiWord, 0xF8)}); };
    // A clock every 28 blocks: 28 x 32 samples per clock, 24 clocks per beat.
    for (int i = 0; i < 6; ++i)
    {
        clock();
        rig.RenderBlocks(28);
    }
    const float expected = 60.0f / (28.0f * 24.0f * 32.0f / 44100.0f);
    EXPECT_NEAR(rig.Kernel().Clock().mEstimatedTempo[0], expected, 0.01f);
    EXPECT_EQ(rig.Kernel().Clock().mEstimatedTempo[1], rig.Kernel().Clock().mEstimatedTempo[0]);
    EXPECT_EQ(rig.Kernel().Clock().mMidiClockCount, 6);

    // Clocks with no block between them, and pumps without audio, measure nothing.
    clock();
    clock();
    clock();
    rig.RenderBlock();
    rig.Pump();
    clock();
    rig.Pump();
    EXPECT_TRUE(std::isfinite(rig.Kernel().Clock().mEstimatedTempo[0]));
    EXPECT_GT(rig.Kernel().Clock().mEstimatedTempo[0], 0.0f);
    EXPECT_EQ(rig.Kernel().Clock().mMidiClockCount, 10);
    EXPECT_EQ(rig.Kernel().VoiceState().mIgnoredClockIntervals, 3u);

    // Start, stop; the host's clock bytes are ignored.
    rig.PushCommand({MakeCommandWord(kDspCmd_MidiWord, 0xFA)});
    rig.RenderBlock();
    EXPECT_TRUE(rig.Kernel().Clock().mMidiTransportRunning);
    rig.AddMidiEvent(0xFC, 0, 0);
    rig.RenderBlock();
    EXPECT_TRUE(rig.Kernel().Clock().mMidiTransportRunning);
    rig.PushCommand({MakeCommandWord(kDspCmd_MidiWord, 0xFC)});
    rig.RenderBlock();
    EXPECT_FALSE(rig.Kernel().Clock().mMidiTransportRunning);
}

TEST(MidiInput, RingNotesUpdateTheHeldNotesAndOtherChannelsAreIgnored)
{
    VoiceRig rig;
    rig.Globals().mNotePriority = HeldNoteSet::kPriorityLowest;
    rig.RingNote(true, 64);
    rig.RingNote(true, 60);
    rig.RingNote(true, 70, 100, 3);
    rig.RenderBlocks(3);
    EXPECT_EQ(rig.Kernel().HeldNotes().Count(), 3);
    EXPECT_EQ(rig.Kernel().HeldNotes().PriorityNote(), 60);
    EXPECT_EQ(rig.Sounding(), 2); // channel 3 is not the program's channel
    // A note-on of velocity 0 releases the voice but counts as held by its status.
    rig.RingNote(true, 64, 0);
    rig.RenderBlocks(2);
    EXPECT_EQ(rig.Sounding(), 1 + rig.CountInState(kVoiceState_RELEASING) + rig.CountInState(kVoiceState_NOTE_OFF));
    EXPECT_TRUE(rig.Kernel().HeldNotes().IsHeld(64));
    // Host notes leave the held-note set alone.
    rig.HostNote(true, 50);
    rig.RenderBlock();
    EXPECT_FALSE(rig.Kernel().HeldNotes().IsHeld(50));
}
TEST(MidiInput, SeventeenthHostEventOfABlockIsDropped)
{
    VoiceRig rig(0, 32);
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(rig.AddMidiEvent(0x90, static_cast<uint8_t>(40 + n), 100), n);
    EXPECT_EQ(rig.AddMidiEvent(0x90, 90, 100), -1);
    rig.RenderBlock();
    EXPECT_EQ(rig.Sounding(), 16);
    // The list is emptied by the block: the next block takes 16 again.
    EXPECT_EQ(rig.Events().Count(), 0);
    EXPECT_EQ(rig.AddMidiEvent(0x90, 90, 100), 0);
}
} // namespace
