// Long runs of random notes with a check of every invariant after each block, and the count of
// heap allocations while voices start, steal, release and go idle.
#include "tests/support/AllocationCounter.h"
#include "VoiceRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Sylo;
using namespace Sylo::TestSupport;

namespace
{
// Empty when every invariant holds, else the first one broken.
std::string CheckInvariants(VoiceRig& rig, int voiceLimit)
{
    KernelBase& kernel = rig.Kernel();
    VoiceInfoList& list = *kernel.VoiceList();
    KeyboardEventList& keys = kernel.KeyEvents(0);
    // The checks run in a fixed order and return on the first failure, so each block reports a
    // single cause. The list and key-event structure come first because the per-voice checks below
    // read records through them.
    if (!list.CheckConsistency())
        return "voice list links or counts";
    if (!keys.CheckConsistency())
        return "key-event list links or counts";
    if (rig.ErrorCount() != 0)
        return "kernel error";
    // The 40-voice case asks for more voices than exist, so the cap is the smaller of 32 and the
    // limit. Sounding counts states from NOTE_ON to RESTART, as VoiceRig::Sounding does.
    if (rig.Sounding() > std::min(32, voiceLimit))
        return "too many sounding voices";
    for (int v = 0; v < kKernelVoiceCount; ++v)
    {
        const SyloVoice& voice = *kernel.VoiceAt(v);
        const int state = voice.State();
        const VoiceInfoRecord& r = list.Record(v);
        if (state == kVoiceState_GOING_FREE || state == kVoiceState_GOING_IDLE_ASSIGNED)
            return "voice " + std::to_string(v) + " left in a passing state";
        // A voice holds modules exactly when its state is not FREE. A voice with modules must
        // belong to slot 0, the only slot the rig gives a layout.
        if ((state == kVoiceState_FREE) == voice.HasModules())
            return "voice " + std::to_string(v) + " modules and state disagree";
        if (voice.HasModules() != (voice.Slot() == 0))
            return "voice " + std::to_string(v) + " slot";
        // A listed record (mFree false) needs modules. An unlisted one may not be at NOTE_ON or
        // beyond, or the allocator could hand a sounding voice out as free.
        if (!r.mFree && !voice.HasModules())
            return "listed voice " + std::to_string(v) + " without modules";
        if (r.mFree && state >= kVoiceState_NOTE_ON)
            return "sounding voice " + std::to_string(v) + " not listed";
        // These record kinds are passing stages of a reclaim. Finding one after a whole block
        // means the reclaim never completed.
        if (r.mKind == kVoiceState_RECLAIMING || r.mKind == kVoiceState_RECLAIMED || r.mKind == kVoiceState_GOING_FREE)
            return "voice " + std::to_string(v) + " record left being freed";
    }
    // Visits each set bit of every key event's voice mask: m &= m - 1 clears the lowest bit and
    // __builtin_ctz gives its index. For example, mask 0b1010 checks voice 1, then voice 3.
    for (int i = keys.First(); i >= 0; i = keys.Next(i))
        for (uint32_t m = keys.Item(i).mVoiceMask; m != 0; m &= m - 1)
            if (!kernel.VoiceAt(__builtin_ctz(m))->HasModules())
                return "key event holds a voice without modules";
    // Both the pools and the allocator's own free total must equal the start counts minus one
    // layout request per voice holding modules. With 3 such voices, each count is 3 times its
    // request below the start.
    const int held = rig.WithModules();
    if (!SameCounts(rig.FreeCounts(), rig.ExpectedCounts(held)))
        return "pool counts do not match the voices holding modules (leak)";
    if (!SameCounts(kernel.FreeTotal(), rig.ExpectedCounts(held)))
        return "the allocator's free total drifted from the pools";
    return "";
}

struct SoakCase
{
    int mMode;
    int mVoiceCount;
    int mBlocks;
};

class VoiceSoak : public ::testing::TestWithParam<SoakCase>
{
};

TEST_P(VoiceSoak, RandomNotesKeepEveryInvariant)
{
    const SoakCase c = GetParam();
    VoiceRig rig(c.mMode, c.mVoiceCount);
    // Modes 2 and up get the prepare command and one rendered block before any note, so the
    // command is carried out first.
    if (c.mMode >= 2)
    {
        rig.PushCommand({MakeCommandWord(kDspCmd_PrepareMonoVoices, 1)});
        rig.RenderBlock();
    }
    // The seed depends only on the mode, so a failing block reproduces. The two mode-0 cases share
    // a seed but differ in voice count.
    std::mt19937 random(1234u + static_cast<unsigned>(c.mMode));
    std::vector<int> held;
    bool sustain = false;
    for (int block = 0; block < c.mBlocks; ++block)
    {
        // Zero to three events per block. Half are note-ons, and a note-on is always chosen when
        // nothing is held. 45% release a random held note, 3% toggle sustain (control change 64 on
        // channel 2, through the ring), and 2% send a pitch bend with random bytes.
        const int events = static_cast<int>(random() % 4);
        for (int e = 0; e < events; ++e)
        {
            const unsigned roll = random() % 100;
            if (roll < 50 || held.empty())
            {
                // Notes 24 to 95. Velocity is 1 to 127, never 0, which MIDI treats as a note-off.
                const int note = 24 + static_cast<int>(random() % 72);
                rig.HostNote(true, note, 1 + static_cast<int>(random() % 127));
                held.push_back(note);
            }
            else if (roll < 95)
            {
                const size_t i = random() % held.size();
                rig.HostNote(false, held[i]);
                held.erase(held.begin() + static_cast<long>(i));
            }
            else if (roll < 98)
            {
                sustain = !sustain;
                rig.RingWord(0xB1, 64, sustain ? 127 : 0);
            }
            else
            {
                rig.AddMidiEvent(0xE0, static_cast<uint8_t>(random() % 128), static_cast<uint8_t>(random() % 128));
            }
        }
        rig.RenderBlock();
        const std::string broken = CheckInvariants(rig, c.mVoiceCount);
        ASSERT_EQ(broken, "") << "block " << block;
    }

    // Everything up: voices go idle and keep their modules; releasing the slot's voices gives
    // every pool back.
    rig.RingWord(0xB1, 64, 0);
    // Sustain goes up first, then the remaining note-offs, with a block rendered after every 16.
    // Ten more blocks give each fake envelope its three release blocks.
    for (size_t i = 0; i < held.size(); ++i)
    {
        rig.HostNote(false, held[i]);
        if (i % 16 == 15)
            rig.RenderBlock();
    }
    rig.RenderBlocks(10);
    ASSERT_EQ(CheckInvariants(rig, c.mVoiceCount), "");
    // In mode 5 a note-off never closes the gate: only the release of the slot's voices ends it.
    if (c.mMode != 5)
    {
        EXPECT_EQ(rig.Sounding(), 0);
    }
    // Releasing the slot's voices and two blocks must leave no voice with modules and every pool
    // back at its start counts.
    rig.Kernel().ReleaseSlotVoices(0);
    rig.RenderBlocks(2);
    EXPECT_EQ(rig.WithModules(), 0);
    EXPECT_TRUE(SameCounts(rig.FreeCounts(), rig.Start()));
    EXPECT_EQ(rig.ErrorCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(PlayModes, VoiceSoak,
                         ::testing::Values(SoakCase{1, 32, 100000}, SoakCase{0, 12, 20000}, SoakCase{0, 40, 20000},
                                           SoakCase{3, 1, 10000}, SoakCase{4, 1, 10000}, SoakCase{5, 1, 10000},
                                           SoakCase{6, 6, 10000}));

TEST(VoiceRealtime, RenderingWithVoicesAllocatesNothing)
{
    VoiceRig rig(0, 32);
    std::mt19937 random(7u);
    // Counting starts after four blocks, so only the loop's blocks are measured.
    rig.RenderBlocks(4);
    const uint64_t before = AllocationCounter::Count();
    for (int block = 0; block < 20000; ++block)
    {
        const int note = 30 + static_cast<int>(random() % 60);
        rig.HostNote(true, note);
        rig.HostNote(false, 30 + static_cast<int>(random() % 60));
        // Every 50 blocks sustain flips, alternating on and off.
        if (block % 50 == 0)
            rig.RingWord(0xB1, 64, (block / 50) % 2 == 0 ? 127 : 0);
        rig.RenderBlock();
        rig.DiscardMessages();
    }
    EXPECT_EQ(AllocationCounter::Count() - before, 0u);
    EXPECT_EQ(rig.ErrorCount(), 0);
    // Some voice must still hold modules, so the zero count comes from real voice work and not
    // from silence.
    EXPECT_GT(rig.WithModules(), 0);
}
} // namespace
