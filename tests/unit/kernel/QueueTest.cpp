#include "AudioFramework/LumoV2/src/Software/AudioThreadIOCommunicator.h"
#include "SharedSources/SPSCLockFreeFIFO.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Sylo;

namespace
{
struct Item
{
    uint32_t mSequence;
    uint32_t mCheck;
    int32_t mSize;
    void OnTakenFromPool() { mSize = -1; }
};
} // namespace

TEST(SPSCLockFreeFIFO, HoldsExactlyItsCapacityAndRefusesTheNext)
{
    SPSCLockFreeFIFO<int, 4> fifo;
    EXPECT_TRUE(fifo.IsEmpty());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(fifo.Push(i));
    EXPECT_TRUE(fifo.IsFull());
    EXPECT_EQ(fifo.Count(), 4u);
    EXPECT_FALSE(fifo.Push(99));
    int out = -1;
    EXPECT_TRUE(fifo.Pop(out));
    EXPECT_EQ(out, 0);
    EXPECT_TRUE(fifo.Push(4));
    for (int expected = 1; expected <= 4; ++expected)
    {
        ASSERT_TRUE(fifo.Pop(out));
        EXPECT_EQ(out, expected);
    }
    EXPECT_FALSE(fifo.Pop(out));
    EXPECT_EQ(out, 0);
}

TEST(SPSCLockFreeFIFO, IndicesWrapModuloCapacityPlusOneKeepingOrder)
{
    SPSCLockFreeFIFO<int, 3> fifo;
    int next = 0;
    int expected = 0;
    // 3 pushes then 2 pops per round moves the indices through every slot many times.
    for (int round = 0; round < 50; ++round)
    {
        while (fifo.Push(next))
            ++next;
        EXPECT_EQ(fifo.Count(), 3u);
        for (int k = 0; k < 2; ++k)
        {
            int out = -1;
            int peeked = -1;
            ASSERT_TRUE(fifo.Peek(peeked));
            ASSERT_TRUE(fifo.Pop(out));
            EXPECT_EQ(peeked, out);
            EXPECT_EQ(out, expected++);
        }
        EXPECT_LT(fifo.ReadIndex(), 4u);
        EXPECT_LT(fifo.WriteIndex(), 4u);
    }
}

TEST(SPSCLockFreeFIFOAndPool, FreshPoolHasAllItemsFreeWithSizeMinusOne)
{
    SPSCLockFreeFIFOAndPool<Item, 8> pool;
    EXPECT_EQ(pool.FreeCount(), 8u);
    EXPECT_TRUE(pool.IsEmpty());
    std::vector<Item*> taken;
    while (Item* item = pool.TakeFreeItem())
    {
        EXPECT_EQ(item->mSize, -1);
        EXPECT_EQ(item->mSequence, 0u); // zero-filled
        taken.push_back(item);
    }
    EXPECT_EQ(taken.size(), 8u);
    EXPECT_EQ(pool.FreeCount(), 0u);
    EXPECT_EQ(pool.TakeFreeItem(), nullptr);
    for (Item* item : taken)
        EXPECT_TRUE(pool.GiveBackItem(item));
    EXPECT_EQ(pool.FreeCount(), 8u);
}

TEST(SPSCLockFreeFIFOAndPool, GivingBackToAFullPoolIsRefusedByAssertion)
{
    TestSupport::AssertCapture capture;
    SPSCLockFreeFIFOAndPool<Item, 2> pool;
    SPSCLockFreeFIFOAndPool<Item, 2> other;
    Item* item = pool.TakeFreeItem();
    ASSERT_TRUE(pool.GiveBackItem(item));
    // The pool is full again: a second give-back of the same item is refused.
    EXPECT_FALSE(pool.GiveBackItem(item));
    EXPECT_EQ(capture.CountOf("mPoolFIFO.Push(inItem)"), 1);
    // An item of another pool is never taken in.
    Item* foreign = other.TakeFreeItem();
    pool.TakeFreeItem();
    EXPECT_FALSE(pool.GiveBackItem(foreign));
    EXPECT_EQ(pool.FreeCount(), 1u);
}

// Producer and consumer on two threads, each item travelling pool -> queue -> pool many times.
// Run under ThreadSanitizer (-DSYLO_TSAN=ON) to check the orderings.
TEST(SPSCLockFreeFIFOAndPool, TwoThreadStressKeepsOrderAndContent)
{
    constexpr uint32_t kItems = 200000;
    SPSCLockFreeFIFOAndPool<Item, 16> pool;
    std::atomic<bool> failed{false};

    std::thread producer([&] {
        uint32_t sequence = 0;
        while (sequence < kItems)
        {
            Item* item = pool.TakeFreeItem();
            if (item == nullptr)
            {
                std::this_thread::yield();
                continue;
            }
            if (item->mSize != -1)
                failed = true;
            item->mSequence = sequence;
            item->mCheck = sequence * 2654435761u;
            item->mSize = 8;
            if (!pool.Push(item))
                failed = true; // a full queue while the pool had an item cannot happen
            ++sequence;
        }
    });

    uint32_t expected = 0;
    while (expected < kItems)
    {
        Item* item = nullptr;
        if (!pool.Pop(item))
        {
            std::this_thread::yield();
            continue;
        }
        if (item->mSequence != expected || item->mCheck != expected * 2654435761u || item->mSize != 8)
            failed = true;
        ++expected;
        if (!pool.GiveBackItem(item))
            failed = true;
    }
    producer.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(pool.FreeCount(), 16u);
    EXPECT_TRUE(pool.IsEmpty());
}

class CommunicatorTest : public ::testing::Test
{
protected:
    AudioThreadIOCommunicator mCommunicator;
};

TEST_F(CommunicatorTest, StartsWithFullPoolsAndEmptyQueues)
{
    for (AudioThreadIOCommunicator::Queue* q :
         {&mCommunicator.InternalParamsToAudioFifo(), &mCommunicator.NotifyFifo(),
          &mCommunicator.AudioLibToProcessorFifo(), &mCommunicator.VstParamsToAudioFifo()})
    {
        EXPECT_EQ(AudioThreadIOCommunicator::FreeMessageCount(*q), 8192u);
        EXPECT_TRUE(q->IsEmpty());
    }
    AudioThreadIOMessage* message = AudioThreadIOCommunicator::AllocateMessage(mCommunicator.InternalParamsToAudioFifo());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->mSize, -1);
    mCommunicator.InternalParamsToAudioFifo().GiveBackItem(message);
}

TEST_F(CommunicatorTest, PushChoosesTheQueueAndRefusesNull)
{
    EXPECT_FALSE(mCommunicator.PushToAudioThread(nullptr, true));
    auto* internal = AudioThreadIOCommunicator::AllocateMessage(mCommunicator.InternalParamsToAudioFifo());
    auto* vst = AudioThreadIOCommunicator::AllocateMessage(mCommunicator.VstParamsToAudioFifo());
    EXPECT_TRUE(mCommunicator.PushToAudioThread(internal, true));
    EXPECT_TRUE(mCommunicator.PushToAudioThread(vst, false));
    EXPECT_EQ(mCommunicator.InternalParamsToAudioFifo().Count(), 1u);
    EXPECT_EQ(mCommunicator.VstParamsToAudioFifo().Count(), 1u);
}

TEST_F(CommunicatorTest, ExhaustedPoolAssertsAndBelowLowWaterMark)
{
    TestSupport::AssertCapture capture;
    auto& queue = mCommunicator.InternalParamsToAudioFifo();
    std::vector<AudioThreadIOMessage*> held;
    for (int i = 0; i < 6193; ++i)
        held.push_back(AudioThreadIOCommunicator::AllocateMessage(queue));
    EXPECT_LT(AudioThreadIOCommunicator::FreeMessageCount(queue), kAudioThreadIOLowWaterMark);
    while (AudioThreadIOCommunicator::FreeMessageCount(queue) > 0)
        held.push_back(AudioThreadIOCommunicator::AllocateMessage(queue));
    EXPECT_EQ(AudioThreadIOCommunicator::AllocateMessage(queue), nullptr);
    EXPECT_EQ(capture.CountOf("test"), 1);
    for (auto* m : held)
        queue.GiveBackItem(m);
}

TEST_F(CommunicatorTest, TransferCopiesMessagesAndDropsThemWhenTheNotifyPoolIsEmpty)
{
    auto& out = mCommunicator.AudioLibToProcessorFifo();
    auto& notify = mCommunicator.NotifyFifo();
    auto send = [&](uint32_t value) {
        AudioThreadIOMessage* m = out.TakeFreeItem();
        m->mSize = 8;
        m->Words()[0] = value;
        m->Words()[1] = ~value;
        ASSERT_TRUE(mCommunicator.SendFromAudioLibToProcessor(m));
    };
    send(7);
    EXPECT_TRUE(mCommunicator.TransfertAllAudioLibMessageToNotifyThread());
    AudioThreadIOMessage* copy = nullptr;
    ASSERT_TRUE(notify.Pop(copy));
    EXPECT_EQ(copy->mSize, 8);
    EXPECT_EQ(copy->Words()[0], 7u);
    EXPECT_EQ(copy->Words()[1], ~7u);
    notify.GiveBackItem(copy);

    // Empty notify pool: the message is dropped and its item still goes back to its own pool.
    std::vector<AudioThreadIOMessage*> held;
    while (AudioThreadIOMessage* m = notify.TakeFreeItem())
        held.push_back(m);
    send(9);
    EXPECT_TRUE(mCommunicator.TransfertAllAudioLibMessageToNotifyThread());
    EXPECT_EQ(mCommunicator.DroppedNotifyMessages(), 1u);
    EXPECT_TRUE(notify.IsEmpty());
    EXPECT_EQ(out.FreeCount(), 8192u);
    for (auto* m : held)
        notify.GiveBackItem(m);
}
