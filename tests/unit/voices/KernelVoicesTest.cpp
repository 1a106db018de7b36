// Voices in the kernel: notes in, voice states, pool counts and voice commands out.
#include "VoiceRig.h"

#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Sylo;
using namespace Sylo::TestSupport;

namespace
{
// A note-off block, then the fake release of three blocks and the block that ends it.
constexpr int kBlocksToIdle = 1 + kFakeReleaseBlocks + 1;

int VoiceWithNote(VoiceRig& rig, int note)
{
    for (int v = 0; v < kKernelVoiceCount; ++v)
    {
        const SyloVoice* voice = rig.Kernel().VoiceAt(v);
        if (voice->State() >= kVoiceState_NOTE_ON && voice->State() <= kVoiceState_RESTART && voice->Note() == note)
            return v;
    }
    return -1;
}

TEST(KernelVoices, NoteLifeRunsThroughTheVoiceStates)
{
    VoiceRig rig(0, 16);
    rig.HostNote(true, 60, 90);
    rig.RenderBlock();
    // The voice starts after the block it was allocated in.
    ASSERT_EQ(rig.VoiceState(0), kVoiceState_NOTE_ON);
    EXPECT_EQ(rig.Kernel().VoiceAt(0)->Note(), 60);
    EXPECT_EQ(rig.Kernel().VoiceAt(0)->Velocity(), 90);
    EXPECT_EQ(rig.Kernel().VoiceList()->Record(0).mKind, kVoiceState_NOTE_ON);
    EXPECT_FLOAT_EQ(rig.Globals().mPerVoiceValuesA[0], -0.5f);
    rig.RenderBlock();
    EXPECT_EQ(rig.VoiceState(0), kVoiceState_PLAYING);
    EXPECT_EQ(rig.Kernel().VoiceList()->Record(0).mKind, kVoiceState_PLAYING);

    rig.HostNote(false, 60);
    rig.RenderBlock();
    EXPECT_EQ(rig.VoiceState(0), kVoiceState_NOTE_OFF);
    rig.RenderBlock();
    EXPECT_EQ(rig.VoiceState(0), kVoiceState_RELEASING);
    rig.RenderBlocks(kBlocksToIdle - 2);
    EXPECT_EQ(rig.VoiceState(0), kVoiceState_IDLE_ASSIGNED);
    EXPECT_TRUE(rig.Kernel().VoiceAt(0)->HasModules());
    EXPECT_EQ(rig.Kernel().VoiceList()->Count(), 0);
    EXPECT_EQ(rig.Kernel().KeyEvents(0).InUse(), 0);
    EXPECT_TRUE(SameCounts(rig.FreeCounts(), rig.ExpectedCounts(1)));

    // A free voice is taken before the idle one.
    rig.HostNote(true, 72);
    rig.RenderBlock();
    EXPECT_EQ(rig.VoiceState(1), kVoiceState_NOTE_ON);
    EXPECT_EQ(rig.VoiceState(0), kVoiceState_IDLE_ASSIGNED);
    EXPECT_TRUE(SameCounts(rig.FreeCounts(), rig.ExpectedCounts(2)));
    EXPECT_EQ(rig.ErrorCount(), 0);
}

TEST(KernelVoices, IdleVoiceOfTheSlotIsReusedWithoutPoolChanges)
{
    VoiceRig rig(0, 32);
    // At most 16 host events per block.
    for (int n = 0; n < 32; ++n)
    {
        rig.HostNote(true, 40 + n);
        if (n % 16 == 15)
            rig.RenderBlock();
    }
    rig.RenderBlocks(2);
    for (int n = 0; n < 32; ++n)
    {
        rig.HostNote(false, 40 + n);
        if (n % 16 == 15)
            rig.RenderBlock();
    }
    rig.RenderBlocks(kBlocksToIdle);
    ASSERT_EQ(rig.CountInState(kVoiceState_IDLE_ASSIGNED), 32);
    const ResourceSnapshot before = rig.FreeCounts();
    EXPECT_TRUE(SameCounts(before, rig.ExpectedCounts(32)));
    rig.HostNote(true, 90);
    rig.HostNote(true, 91);
    rig.RenderBlock();
    // Idle voices in ascending index, on the modules they kept.
    EXPECT_EQ(rig.VoiceState(0), kVoiceState_NOTE_ON);
    EXPECT_EQ(rig.VoiceState(1), kVoiceState_NOTE_ON);
    EXPECT_EQ(rig.Kernel().VoiceAt(1)->Note(), 91);
    EXPECT_TRUE(SameCounts(rig.FreeCounts(), before));
    EXPECT_EQ(rig.ErrorCount(), 0);
}

TEST(KernelVoices, NoteOnAndOffWithinOneBlockRenderOneBlockThenRelease)
{
    // The voice starts after the block of its note, renders the next block in state 5 and is
    // released after it, as when the note-off comes a block later.
    VoiceRig rig(0, 16);
    rig.HostNote(true, 60);
    rig.HostNote(false, 60);
    rig.RenderBlock();
    EXPECT_EQ(rig.VoiceState(0), kVoiceState_NOTE_ON);
    EXPECT_EQ(rig.Kernel().VoiceAt(0)->BlocksRendered(), 0);
    rig.RenderBlock();
    EXPECT_EQ(rig.Kernel().VoiceAt(0)->BlocksRendered(), 1);
    EXPECT_EQ(rig.VoiceState(0), kVoiceState_NOTE_OFF);
    EXPECT_EQ(rig.CountInState(kVoiceState_FREE), kKernelVoiceCount - 1);
    EXPECT_EQ(rig.ErrorCount(), 0);
}

TEST(KernelVoices, NoteOffInTheBlockAfterItsNoteOnRendersOneBlock)
{
    VoiceRig rig(0, 16);
    // A note off in the block after its note on still lets the voice render one block in state 5.
    rig.HostNote(true, 62);
    rig.RenderBlock();
    rig.HostNote(false, 62);
    rig.RenderBlock();
    EXPECT_EQ(rig.Kernel().VoiceAt(0)->BlocksRendered(), 1);
    EXPECT_EQ(rig.VoiceState(0), kVoiceState_NOTE_OFF);
}

TEST(KernelVoices, SoundingVoicesNeverExceedTheVoiceCountOrThirtyTwo)
{
    for (int voiceCount : {1, 4, 16, 32, 40})
    {
        VoiceRig rig(0, voiceCount);
        for (int n = 0; n < 48; ++n)
        {
            rig.HostNote(true, 30 + n);
            rig.RenderBlock();
            ASSERT_LE(rig.Sounding(), std::min(32, voiceCount)) << "voice count " << voiceCount << ", note " << n;
        }
        EXPECT_EQ(rig.Sounding(), std::min(32, voiceCount));
        EXPECT_EQ(rig.ErrorCount(), 0);
    }
}

TEST(KernelVoices, ThirtyThirdNoteStealsReleasedLongestAgoElseOldestHeld)
{
    VoiceRig rig(0, 32);
    for (int n = 0; n < 32; ++n)
    {
        rig.HostNote(true, 40 + n);
        rig.RenderBlock();
    }
    ASSERT_EQ(rig.Sounding(), 32);
    const int oldest = VoiceWithNote(rig, 40);
    rig.HostNote(true, 100);
    rig.RenderBlock();
    EXPECT_EQ(VoiceWithNote(rig, 100), oldest);
    EXPECT_EQ(VoiceWithNote(rig, 40), -1);

    // Two keys released: the first released key, from the oldest on, is taken over first.
    const int first = VoiceWithNote(rig, 45);
    const int second = VoiceWithNote(rig, 50);
    rig.HostNote(false, 45);
    rig.RenderBlock();
    rig.HostNote(false, 50);
    rig.RenderBlock();
    rig.HostNote(true, 101);
    rig.RenderBlock();
    EXPECT_EQ(VoiceWithNote(rig, 101), first);
    rig.HostNote(true, 102);
    rig.RenderBlock();
    EXPECT_EQ(VoiceWithNote(rig, 102), second);
    EXPECT_EQ(rig.ErrorCount(), 0);
    EXPECT_TRUE(rig.Kernel().VoiceList()->CheckConsistency());
}

TEST(KernelVoices, ReleasedNotesKeepOneModuleSetPerIdleVoiceAndResetGivesAllBack)
{
    VoiceRig rig(1, 16);
    for (int n = 0; n < 8; ++n)
        rig.HostNote(true, 60 + n);
    rig.RenderBlocks(2);
    EXPECT_EQ(rig.CountInState(kVoiceState_PLAYING), 8);
    EXPECT_TRUE(SameCounts(rig.FreeCounts(), rig.ExpectedCounts(8)));
    for (int n = 0; n < 8; ++n)
        rig.HostNote(false, 60 + n);
    rig.RenderBlocks(kBlocksToIdle);
    EXPECT_EQ(rig.CountInState(kVoiceState_IDLE_ASSIGNED), 8);
    EXPECT_EQ(rig.WithModules(), 8);
    EXPECT_TRUE(SameCounts(rig.FreeCounts(), rig.ExpectedCounts(8)));
    EXPECT_EQ(rig.Kernel().CountActiveVoices(0), 0);

    // Two voices sound again, then every voice of the slot is released (the drain of a reset or
    // stop): the pools and buffers are all back.
    rig.HostNote(true, 70);
    rig.HostNote(true, 71);
    rig.RenderBlocks(2);
    rig.Kernel().ReleaseSlotVoices(0);
    rig.RenderBlocks(2);
    EXPECT_EQ(rig.WithModules(), 0);
    EXPECT_EQ(rig.CountInState(kVoiceState_FREE), kKernelVoiceCount);
    EXPECT_TRUE(SameCounts(rig.FreeCounts(), rig.Start()));
    EXPECT_TRUE(SameCounts(rig.Kernel().FreeTotal(), rig.Start()));
    EXPECT_EQ(rig.Kernel().VoiceList()->Count(), 0);
    EXPECT_EQ(rig.Kernel().KeyEvents(0).InUse(), 0);
    EXPECT_EQ(rig.ErrorCount(), 0);
}

// Mono modes prepare their voices (command 100) and play them with re-triggers, note changes and
// gate-offs; the prepared voices stay with the slot.
class MonoVoices : public ::testing::Test
{
protected:
    void Prepare(int mode)
    {
        mRig.SetMulti(mode, 1);
        mRig.PushCommand({MakeCommandWord(kDspCmd_PrepareMonoVoices, 1)});
        mRig.RenderBlock();
        ASSERT_EQ(mRig.Kernel().PreparedVoiceMask(0), 1u);
        ASSERT_EQ((mRig.SlotWord() & kSlotPendingVoiceMask), 0u);
        ASSERT_EQ(mRig.VoiceState(0), kVoiceState_IDLE_ASSIGNED);
        ASSERT_EQ(mRig.Kernel().VoiceList()->Record(0).mProtection, kVoiceProtect_Prepared);
    }
    SyloVoice& Voice() { return *mRig.Kernel().VoiceAt(0); }
    VoiceRig mRig;
};

TEST_F(MonoVoices, LastKeySoundsAndHeldKeyComesBack)
{
    Prepare(4);
    mRig.HostNote(true, 60);
    mRig.RenderBlocks(2);
    EXPECT_EQ(Voice().State(), kVoiceState_PLAYING);
    EXPECT_EQ(Voice().Note(), 60);
    mRig.HostNote(true, 64);
    mRig.RenderBlock();
    EXPECT_EQ(Voice().Note(), 64);
    mRig.HostNote(false, 64);
    mRig.RenderBlock();
    EXPECT_EQ(Voice().Note(), 60);
    EXPECT_EQ(Voice().State(), kVoiceState_PLAYING); // a note change opens no gate
    mRig.HostNote(false, 60);
    mRig.RenderBlocks(kBlocksToIdle);
    EXPECT_EQ(Voice().State(), kVoiceState_IDLE_ASSIGNED);
    // The prepared voice stays listed for its slot and keeps its modules.
    EXPECT_FALSE(mRig.Kernel().VoiceList()->Record(0).mFree);
    EXPECT_TRUE(Voice().HasModules());
    EXPECT_EQ(mRig.Kernel().KeyEvents(0).InUse(), 0);

    // A request that does not allow protected voices never gets it.
    uint32_t mask = 0;
    uint32_t taken = 0;
    ASSERT_EQ(mRig.Kernel().AllocateVoices(0, 0, 31, 0, ResourceSnapshot{}, mask, taken, 1, 1, 0), 0);
    EXPECT_EQ(mask & 1u, 0u);
    ASSERT_EQ(mRig.Kernel().AllocateVoices(0, 0, 1, 0, ResourceSnapshot{}, mask, taken, 1, 1, 0), 0);
    EXPECT_EQ(mask & 1u, 0u);
    EXPECT_EQ(mRig.ErrorCount(), 0);
}

TEST_F(MonoVoices, HighestKeyModeChangesBackOnRelease)
{
    Prepare(3);
    mRig.HostNote(true, 60);
    mRig.HostNote(true, 64);
    mRig.RenderBlocks(2);
    EXPECT_EQ(Voice().Note(), 64);
    mRig.HostNote(false, 64);
    mRig.RenderBlock();
    EXPECT_EQ(Voice().Note(), 60);
    mRig.HostNote(true, 64);
    mRig.RenderBlock();
    mRig.HostNote(false, 60);
    mRig.RenderBlock();
    EXPECT_EQ(Voice().Note(), 64);
    EXPECT_EQ(Voice().State(), kVoiceState_PLAYING);
    // The last key up closes the gate even though the first key was pressed with another.
    mRig.HostNote(false, 64);
    mRig.RenderBlock();
    EXPECT_EQ(Voice().State(), kVoiceState_NOTE_OFF);
}

TEST_F(MonoVoices, RetriggerModeNeverClosesTheGate)
{
    Prepare(5);
    mRig.HostNote(true, 60);
    mRig.RenderBlocks(2);
    mRig.HostNote(false, 60);
    mRig.RenderBlocks(kBlocksToIdle);
    EXPECT_EQ(Voice().State(), kVoiceState_PLAYING);
    mRig.HostNote(true, 67);
    mRig.RenderBlock();
    EXPECT_EQ(Voice().Note(), 67);
    EXPECT_EQ(Voice().State(), kVoiceState_NOTE_ON);
}

TEST(KernelVoices, SharedModeSpreadsThePreparedVoicesOverTheHeldKeys)
{
    VoiceRig rig(6, 4, true);
    rig.PushCommand({MakeCommandWord(kDspCmd_PrepareMonoVoices, 1)});
    rig.RenderBlock();
    ASSERT_EQ(rig.Kernel().PreparedVoiceMask(0), 0xFu);
    rig.HostNote(true, 60);
    rig.RenderBlock();
    KeyboardEventList& keys = rig.Kernel().KeyEvents(0);
    ASSERT_EQ(keys.InUse(), 1);
    EXPECT_EQ(keys.Item(keys.First()).mVoiceMask, 0xFu);
    // The start waits for its second block: pre-start, restart, then note on.
    EXPECT_EQ(rig.VoiceState(0), kVoiceState_PRE_START);
    rig.RenderBlock();
    EXPECT_EQ(rig.VoiceState(0), kVoiceState_RESTART);
    rig.RenderBlock();
    EXPECT_EQ(rig.VoiceState(0), kVoiceState_NOTE_ON);

    rig.HostNote(true, 64);
    rig.RenderBlock();
    const int first = keys.First();
    const int second = keys.Next(first);
    ASSERT_GE(second, 0);
    // Two keys, two voices each; the first key gives back its lowest voices.
    EXPECT_EQ(keys.Item(first).mVoiceMask, 0b1100u);
    EXPECT_EQ(keys.Item(second).mVoiceMask, 0b0011u);
    EXPECT_EQ(rig.Kernel().VoiceAt(0)->Note(), 64);
    EXPECT_EQ(rig.ErrorCount(), 0);
}

TEST(KernelVoices, VoiceCommandsWithIndicesOutOfRangeAreRejected)
{
    AssertCapture capture;
    VoiceRig rig(0, 16);
    const uint32_t rejectedBefore = rig.Kernel().RejectedCommands();
    rig.PushCommand({MakeCommandWord(kDspCmd_ReleaseVoice, 1, 32)});
    rig.PushCommand({MakeCommandWord(kDspCmd_FreeVoiceModules, 1, 255)});
    rig.PushCommand({MakeCommandWord(kDspCmd_StartNotes, 7, 60, 100), 1u});
    rig.PushCommand({MakeCommandWord(kDspCmd_PrepareMonoVoices, 9)});
    rig.RenderBlock();
    EXPECT_EQ(rig.Kernel().RejectedCommands(), rejectedBefore + 4);
    EXPECT_EQ(rig.CountInState(kVoiceState_FREE), kKernelVoiceCount);
    EXPECT_TRUE(SameCounts(rig.FreeCounts(), rig.Start()));
}
int sRenderOrder[64];
int sRenderCount = 0;

int RecordingProcess(void* module, int moduleSlot, SyloVoice& voice)
{
    if (sRenderCount < 64)
        sRenderOrder[sRenderCount++] = moduleSlot;
    return FakeProcess(module, moduleSlot, voice);
}

TEST(KernelVoices, RenderOrderPutsOscillatorsMixerFilterThenVcasLast)
{
    VoiceRig rig(0, 16);
    VoiceModuleOps ops = FakeOps();
    ops.mProcessModule = RecordingProcess;
    rig.Kernel().SetVoiceModuleOps(ops);
    // The graph's order: keyboard, envelopes, VCA, then the others as first met.
    VoiceLayout layout;
    const int8_t graph[] = {0, 1, 2, 3, 4, 8, 10, 11, 12, 13, 14, 5, 6};
    for (int8_t slot : graph)
        layout.mSlots[layout.mCount++] = slot;
    rig.Kernel().SetVoiceLayout(0, layout);
    // Every module feeds a connection except the second CV modulator.
    for (int8_t slot : graph)
    {
        auto* record = static_cast<ParameterRecordHeader*>(rig.Globals().mProgramData->FindParameterRecord(1, slot));
        record->mHeaderWord &= ~ParameterRecordHeader::kLeavingMask;
        if (slot != 11)
            record->mHeaderWord |= 1u << ParameterRecordHeader::kLeavingShift;
    }
    rig.HostNote(true, 60);
    rig.RenderBlock();
    sRenderCount = 0;
    rig.RenderBlock();
    const std::vector<int> order(sRenderOrder, sRenderOrder + sRenderCount);
    EXPECT_EQ(order, (std::vector<int>{0, 8, 1, 2, 4, 10, 12, 13, 14, 5, 6, 3}));
    EXPECT_EQ(rig.Kernel().VoiceAt(0)->BlocksRendered(), 1);

    // The layout rewritten in its place (a live graph change) while the voice sounds: the next
    // block follows the new order, not the one of the layout's old content.
    VoiceLayout changed;
    const int8_t changedGraph[] = {0, 1, 2, 3, 10, 8, 4, 11, 13, 12, 14, 5};
    for (int8_t slot : changedGraph)
        changed.mSlots[changed.mCount++] = slot;
    rig.Kernel().SetVoiceLayout(0, changed);
    sRenderCount = 0;
    rig.RenderBlock();
    const std::vector<int> changedOrder(sRenderOrder, sRenderOrder + sRenderCount);
    EXPECT_EQ(changedOrder, (std::vector<int>{0, 8, 1, 2, 10, 4, 12, 13, 14, 5, 3}));
}
TEST(KernelVoices, AllSoundsOffFadesDrainsAndGivesEveryPoolBack)
{
    VoiceRig rig(0, 16);
    for (int n = 0; n < 6; ++n)
        rig.HostNote(true, 60 + n);
    rig.RenderBlocks(2);
    for (int n = 0; n < 3; ++n)
        rig.HostNote(false, 60 + n);
    rig.RenderBlocks(kBlocksToIdle);
    ASSERT_EQ(rig.CountInState(kVoiceState_IDLE_ASSIGNED), 3);
    ASSERT_EQ(rig.CountInState(kVoiceState_PLAYING), 3);

    rig.AddMidiEvent(0xB0, 120, 0);
    int blocks = 0;
    do
    {
        rig.RenderBlock();
        ++blocks;
    } while ((rig.SlotWord() & kSlotStateMask) != kSlotState_Running && blocks < 50);
    EXPECT_LT(blocks, 50);
    rig.RenderBlock();
    EXPECT_EQ(rig.WithModules(), 0);
    EXPECT_EQ(rig.CountInState(kVoiceState_FREE), kKernelVoiceCount);
    EXPECT_TRUE(SameCounts(rig.FreeCounts(), rig.Start()));
    EXPECT_TRUE(SameCounts(rig.Kernel().FreeTotal(), rig.Start()));
    EXPECT_EQ(rig.Kernel().VoiceList()->Count(), 0);
    EXPECT_EQ(rig.ErrorCount(), 0);

    // The slot plays again.
    rig.HostNote(true, 72);
    rig.RenderBlocks(2);
    EXPECT_EQ(rig.Sounding(), 1);
}
TEST(KernelVoices, LayoutChangedWhileVoicesHoldModulesKeepsTheFreeTotalExact)
{
    VoiceRig rig(0, 16);
    for (int n = 0; n < 4; ++n)
        rig.HostNote(true, 60 + n);
    rig.RenderBlocks(2);
    ASSERT_EQ(rig.WithModules(), 4);
    // A connection added live gives every voice the LFO (pool 2) and one more control buffer.
    VoiceLayout grown = FakeLayout();
    grown.mSlots[grown.mCount++] = kModuleSlot_VoiceLfo;
    grown.mControlBuffers++;
    rig.Kernel().SetVoiceLayout(0, grown);
    ResourceSnapshot expected = rig.ExpectedCounts(4);
    expected.mCounts[1] -= 4;
    expected.mCounts[2 + 2] -= 4;
    EXPECT_TRUE(SameCounts(rig.Kernel().FreeTotal(), expected));
    // Removed again, then every voice freed: the total is back at its start.
    rig.Kernel().SetVoiceLayout(0, FakeLayout());
    EXPECT_TRUE(SameCounts(rig.Kernel().FreeTotal(), rig.ExpectedCounts(4)));
    rig.Kernel().ReleaseSlotVoices(0);
    rig.RenderBlocks(2);
    EXPECT_TRUE(SameCounts(rig.Kernel().FreeTotal(), rig.Start()));
}
} // namespace
