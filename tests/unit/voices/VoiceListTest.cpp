// The voice list's order and its misuse errors, and the allocator's choice of voices.
#include "VoiceRig.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/VoiceInfoList.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Sylo;
using namespace Sylo::TestSupport;

namespace
{
std::vector<int> Order(const VoiceInfoList& list)
{
    std::vector<int> order;
    for (int v = list.Head(); v >= 0; v = list.Next(v))
        order.push_back(v);
    return order;
}

TEST(VoiceList, HeldNewestFirstThenReleasedNewestFirst)
{
    KernelGlobals globals;
    VoiceInfoList list(&globals);
    list.Add(3, 0, kVoiceState_PLAYING, true, 100, 0, 60);
    list.Add(5, 0, kVoiceState_PLAYING, true, 100, 0, 62);
    list.Add(7, 0, kVoiceState_NOTE_OFF, false, 100, 0, 64);
    list.Add(1, 0, kVoiceState_NOTE_OFF, false, 100, 0, 65);
    EXPECT_EQ(Order(list), (std::vector<int>{5, 3, 1, 7}));
    EXPECT_EQ(list.FirstReleased(), 1);
    EXPECT_EQ(list.Tail(), 7);
    EXPECT_EQ(list.ReleasedCount(), 2);
    EXPECT_EQ(list.SlotBitmap(0), (1u << 1) | (1u << 3) | (1u << 5) | (1u << 7));

    // A released voice goes to the head of the released section.
    list.Relist(5, kVoiceState_NOTE_OFF);
    EXPECT_EQ(Order(list), (std::vector<int>{3, 5, 1, 7}));
    EXPECT_EQ(list.FirstReleased(), 5);
    // Removing the first released one moves the section's start on.
    list.Remove(5, true);
    EXPECT_EQ(list.FirstReleased(), 1);
    EXPECT_EQ(list.SlotBitmap(0) & (1u << 5), 0u);
    list.Remove(7, false);
    list.Remove(1, false);
    EXPECT_EQ(list.FirstReleased(), -1);
    EXPECT_EQ(Order(list), (std::vector<int>{3}));
    EXPECT_TRUE(list.CheckConsistency());
    list.Remove(3, true);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Head(), -1);
    EXPECT_TRUE(list.CheckConsistency());
}

TEST(VoiceList, MisuseRaisesItsErrorPairAndChangesNothing)
{
    AssertCapture capture;
    KernelGlobals globals;
    VoiceInfoList list(&globals);
    struct Case
    {
        int mFirst;
        int mSecond;
    };
    list.Add(2, 0, kVoiceState_PLAYING, true, 1, 0, 1);
    EXPECT_EQ(list.Add(32, 0, kVoiceState_PLAYING, true, 1, 0, 1), -1);
    EXPECT_EQ(globals.mKernelError.mFirst, 40);
    EXPECT_EQ(globals.mKernelError.mSecond, 44);
    EXPECT_EQ(list.Add(2, 0, kVoiceState_PLAYING, true, 1, 0, 1), -1);
    EXPECT_EQ(globals.mKernelError.mSecond, 46);
    EXPECT_EQ(list.Remove(-1, true), -1);
    EXPECT_EQ(globals.mKernelError.mSecond, 45);
    EXPECT_EQ(list.Remove(9, true), -1);
    EXPECT_EQ(globals.mKernelError.mSecond, 47);
    EXPECT_EQ(list.Relist(2, kVoiceState_RELEASING), -1);
    EXPECT_EQ(globals.mKernelError.mFirst, 61);
    EXPECT_EQ(globals.mKernelError.mSecond, 65);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.CheckConsistency());
    EXPECT_EQ(globals.mKernelErrorCount, 5);
}

// The allocator alone, on a kernel whose voices are listed by hand.
class Allocator : public ::testing::Test
{
protected:
    VoiceRig mRig;
    VoiceInfoList& List() { return *mRig.Kernel().VoiceList(); }
    int Allocate(int n, uint32_t& mask, uint32_t& taken, uint8_t protection = 0, bool ownProtected = false)
    {
        return mRig.Kernel().AllocateVoices(0, 0, n, 0, FakeLayout().Request(), mask, taken, 60, 100, protection, ownProtected);
    }
    void List(int v, int kind, bool held, uint8_t protection = 0)
    {
        List().Add(v, 0, kind, held, 100, protection, 50 + v);
    }
};

TEST_F(Allocator, FreeVoicesFirstLowestIndexThenIdle)
{
    uint32_t mask = 0;
    uint32_t taken = 0;
    List(0, kVoiceState_PLAYING, true);
    ASSERT_EQ(Allocate(2, mask, taken), 0);
    EXPECT_EQ(mask, 0b110u);
    EXPECT_EQ(taken, 0u);
    EXPECT_EQ(List().Record(1).mKind, kVoiceState_ALLOCATED);
    EXPECT_TRUE(List().Record(1).mHeld);

    // Only idle voices left (records out of the list, kind 3): they come next, lowest first.
    for (int v = 3; v < 32; ++v)
        List(v, kVoiceState_PLAYING, true);
    List().Remove(20, false);
    List().Record(20).mKind = kVoiceState_IDLE_ASSIGNED;
    List().Remove(9, false);
    List().Record(9).mKind = kVoiceState_IDLE_ASSIGNED;
    ASSERT_EQ(Allocate(1, mask, taken), 0);
    EXPECT_EQ(mask, 1u << 9);
    EXPECT_TRUE(List().CheckConsistency());
}

TEST_F(Allocator, StealsReleasedLongestAgoThenOldestHeld)
{
    uint32_t mask = 0;
    uint32_t taken = 0;
    // Held in the order 0..29 (29 newest), then 30 and 31 released (31 most recently).
    for (int v = 0; v < 30; ++v)
        List(v, kVoiceState_PLAYING, true);
    List(30, kVoiceState_RELEASING, false);
    List(31, kVoiceState_RELEASING, false);
    ASSERT_EQ(Allocate(1, mask, taken), 0);
    EXPECT_EQ(mask, 1u << 30);
    ASSERT_EQ(Allocate(1, mask, taken), 0);
    EXPECT_EQ(mask, 1u << 31);
    ASSERT_EQ(Allocate(1, mask, taken), 0);
    EXPECT_EQ(mask, 1u << 0);
    ASSERT_EQ(Allocate(1, mask, taken), 0);
    EXPECT_EQ(mask, 1u << 1);
    EXPECT_TRUE(List().CheckConsistency());
    EXPECT_EQ(mRig.ErrorCount(), 0);
}

TEST_F(Allocator, ProtectedVoicesAreTakenOnlyByTheirOwnSlotWhenAllowed)
{
    uint32_t mask = 0;
    uint32_t taken = 0;
    for (int v = 0; v < 32; ++v)
        List(v, kVoiceState_PLAYING, true, v < 31 ? kVoiceProtect_Prepared : 0);
    ASSERT_EQ(Allocate(1, mask, taken), 0);
    EXPECT_EQ(mask, 1u << 31);
    // Now every voice is protected: nothing can be had.
    List().Record(31).mProtection = kVoiceProtect_Prepared;
    EXPECT_EQ(Allocate(1, mask, taken), -1);
    EXPECT_EQ(mask, 0u);
    ASSERT_EQ(Allocate(1, mask, taken, 0, true), 0);
    EXPECT_EQ(mask, 1u << 0);
}

TEST_F(Allocator, ShortResourcesReclaimVoicesBeyondTheRequest)
{
    // The free total covers no further voice: an idle voice's modules are reclaimed (code 80 in
    // front of the ring) and a free voice is the new one.
    uint32_t mask = 0;
    uint32_t taken = 0;
    List(4, kVoiceState_PLAYING, true);
    List().Remove(4, false);
    List().Record(4).mKind = kVoiceState_IDLE_ASSIGNED;
    ResourceSnapshot& total = const_cast<ResourceSnapshot&>(mRig.Kernel().FreeTotal());
    total.mCounts[2 + 4] = 0; // no oscillator left
    const uint32_t readableBefore = mRig.Ring().ReadableWords();
    ASSERT_EQ(Allocate(1, mask, taken), 0);
    EXPECT_EQ(mask, 1u << 0);
    EXPECT_EQ(taken, 1u << 4);
    EXPECT_EQ(List().Record(4).mKind, kVoiceState_RECLAIMING);
    ASSERT_EQ(mRig.Ring().ReadableWords(), readableBefore + 1);
    uint32_t word = 0;
    mRig.Ring().Peek(0, &word, 1);
    EXPECT_EQ(word, MakeCommandWord(kDspCmd_FreeVoiceModules, 1, 4));
    EXPECT_EQ(mRig.Kernel().FreeTotal().mCounts[2 + 4], 0);
}
TEST_F(Allocator, GrowthWithoutNewVoicesTakesVoicesFromTheTail)
{
    // A connection that needs more per voice: no new voice, the voices released longest ago go
    // until the free total covers the growth; the slot's own prepared voice only when allowed.
    uint32_t mask = 0;
    uint32_t taken = 0;
    List(0, kVoiceState_PLAYING, true, kVoiceProtect_Prepared);
    List(1, kVoiceState_PLAYING, true);
    List(2, kVoiceState_RELEASING, false);
    List(3, kVoiceState_RELEASING, false);
    ResourceSnapshot& total = const_cast<ResourceSnapshot&>(mRig.Kernel().FreeTotal());
    total.mCounts[2 + 6] = 0;
    ResourceSnapshot growth = {};
    growth.mCounts[2 + 6] = 2; // two filters
    ASSERT_EQ(mRig.Kernel().AllocateVoices(0, 0, 0, 0, growth, mask, taken, 0, 0, 0), 0);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(taken, (1u << 2) | (1u << 3));
    EXPECT_EQ(List().Record(1).mKind, kVoiceState_PLAYING);
    // Two more: the held voice is not enough and the prepared one is not allowed.
    EXPECT_EQ(mRig.Kernel().AllocateVoices(0, 0, 0, 0, growth, mask, taken, 0, 0, 0), -1);
    EXPECT_EQ(List().Record(1).mKind, kVoiceState_PLAYING);
    ASSERT_EQ(mRig.Kernel().AllocateVoices(0, 0, 0, 0, growth, mask, taken, 0, 0, 0, true), 0);
    EXPECT_EQ(taken, 0b11u);
    EXPECT_EQ(mRig.ErrorCount(), 0);
}
} // namespace
