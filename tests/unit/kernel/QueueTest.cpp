/*
 * Tests for the single-producer single-consumer lock-free FIFO, the FIFO paired with its item
 * pool, the lock-free pool, and the communicator's four message queues. Items travel from a pool
 * into a queue and back to their pool. The tests check capacity limits, order across index
 * wraparound, and free counts. They also check that double, foreign and null give-backs are
 * refused, and that two or three threads under stress never share or lose an item. For messages,
 * they check the small and large size classes and the low-water back-pressure signal. They check
 * the copy from the audio-lib queue into the notify queue, which drops a message when the notify
 * pool is empty. Finally, they check that the most recently freed items are reused first.
 */
#include "AudioFramework/LumoV2/src/Software/AudioThreadIOCommunicator.h"
#include "SharedSources/SPSCLockFreeFIFO.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace Sylo;

namespace
{
// A minimal pooled payload. The tests expect every item taken from a pool to have mSize equal to
// -1, and OnTakenFromPool sets that value.
struct Item
{
    uint32_t mSequence;
    uint32_t mCheck;
    int32_t mSize;
    void OnTakenFromPool() { mSize = -1; }
};
} // namespace

// A capacity of 4 holds exactly four values, refuses a fifth, and accepts one again after a Pop.
// Values come out in push order.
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
    // On an empty FIFO, Pop returns false. The test expects out to read 0 afterwards, not the 4
    // that was popped last.
    EXPECT_FALSE(fifo.Pop(out));
    EXPECT_EQ(out, 0);
}

// With capacity 3, each round fills the FIFO and pops two values, leaving one. This makes the read
// and write indices wrap modulo 4, capacity plus one, many times.
TEST(SPSCLockFreeFIFO, IndicesWrapModuloCapacityPlusOneKeepingOrder)
{
    SPSCLockFreeFIFO<int, 3> fifo;
    int next = 0;
    int expected = 0;
    // 3 pushes then 2 pops per round moves the indices through every slot many times.
    for (int round = 0; round < 50; ++round)
    {
        // Pushing until a push is refused leaves exactly three values queued every round.
        while (fifo.Push(next))
            ++next;
        EXPECT_EQ(fifo.Count(), 3u);
        for (int k = 0; k < 2; ++k)
        {
            int out = -1;
            int peeked = -1;
            // Peek must return the same value the following Pop removes.
            ASSERT_TRUE(fifo.Peek(peeked));
            ASSERT_TRUE(fifo.Pop(out));
            EXPECT_EQ(peeked, out);
            EXPECT_EQ(out, expected++);
        }
        EXPECT_LT(fifo.ReadIndex(), 4u);
        EXPECT_LT(fifo.WriteIndex(), 4u);
    }
}

// A new pool has all 8 items free and an empty queue. Every item taken has mSize set to -1 and its
// other fields zeroed, the ninth take returns null, and giving the items back restores the count
// of 8.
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

// A pool of two refuses a second give-back of the same item, with exactly one assertion, and also
// refuses an item that came from another pool.
TEST(SPSCLockFreeFIFOAndPool, GivingBackToAFullPoolIsRefusedByAssertion)
{
    TestSupport::AssertCapture capture;
    SPSCLockFreeFIFOAndPool<Item, 2> pool;
    SPSCLockFreeFIFOAndPool<Item, 2> other;
    Item* item = pool.TakeFreeItem();
    ASSERT_TRUE(pool.GiveBackItem(item));
    // The item is free again: a second give-back of it is refused.
    EXPECT_FALSE(pool.GiveBackItem(item));
    EXPECT_EQ(capture.CountOf("mPool.GiveBack(inItem)"), 1);
    // An item of another pool is never taken in.
    Item* foreign = other.TakeFreeItem();
    // This take leaves the pool one short of full, so refusing the foreign item cannot be caused
    // by the pool being full.
    pool.TakeFreeItem();
    EXPECT_FALSE(pool.GiveBackItem(foreign));
    EXPECT_EQ(pool.FreeCount(), 1u);
}

// Producer and consumer on two threads, each item travelling pool -> queue -> pool many times.
// Run under ThreadSanitizer (-DSYLO_TSAN=ON) to check the orderings.
TEST(SPSCLockFreeFIFOAndPool, TwoThreadStressKeepsOrderAndContent)
{
    // 200000 items pass through only 16, so every item goes through the pool, the queue and back
    // many times.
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
            // Items come back with mSize 8, so finding -1 here shows that the take hook runs on
            // every take, not just the first.
            if (item->mSize != -1)
                failed = true;
            item->mSequence = sequence;
            // mCheck is derived from the sequence number, so the consumer can detect an item whose
            // fields came from two different writes.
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
        // Giving the item back lets the producer reuse it. The final free count of 16 shows that
        // no item was lost.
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

// Each of the four queues starts with 8192 free messages and nothing queued. AllocateMessage hands
// out a message with mSize -1, and the test gives it back so nothing is left held.
TEST_F(CommunicatorTest, StartsWithFullPoolsAndEmptyQueues)
{
    for (AudioThreadIOCommunicator::Queue* q :
         {&mCommunicator.InternalParamsToAudioFifo(), &mCommunicator.NotifyFifo(),
          &mCommunicator.AudioLibToProcessorFifo(), &mCommunicator.VstParamsToAudioFifo()})
    {
        EXPECT_EQ(AudioThreadIOCommunicator::FreeMessageCount(*q), 8192u);
        EXPECT_TRUE(q->IsEmpty());
    }
    AudioThreadIOMessage* message = AudioThreadIOCommunicator::AllocateMessage(mCommunicator.InternalParamsToAudioFifo(), 8);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->mSize, -1);
    mCommunicator.InternalParamsToAudioFifo().GiveBackItem(message);
}

// The boolean picks the queue: true pushes to the internal parameter queue, false to the VST
// parameter queue. A null message is refused.
TEST_F(CommunicatorTest, PushChoosesTheQueueAndRefusesNull)
{
    EXPECT_FALSE(mCommunicator.PushToAudioThread(nullptr, true));
    auto* internal = AudioThreadIOCommunicator::AllocateMessage(mCommunicator.InternalParamsToAudioFifo(), 8);
    auto* vst = AudioThreadIOCommunicator::AllocateMessage(mCommunicator.VstParamsToAudioFifo(), 8);
    EXPECT_TRUE(mCommunicator.PushToAudioThread(internal, true));
    EXPECT_TRUE(mCommunicator.PushToAudioThread(vst, false));
    EXPECT_EQ(mCommunicator.InternalParamsToAudioFifo().Count(), 1u);
    EXPECT_EQ(mCommunicator.VstParamsToAudioFifo().Count(), 1u);
}

// Taking 6193 messages leaves 8192 - 6193 = 1999 free, which must already be below
// kAudioThreadIOLowWaterMark. Draining the rest makes the next allocation return null with exactly
// one captured assertion.
TEST_F(CommunicatorTest, ExhaustedPoolAssertsAndBelowLowWaterMark)
{
    TestSupport::AssertCapture capture;
    auto& queue = mCommunicator.InternalParamsToAudioFifo();
    std::vector<AudioThreadIOMessage*> held;
    for (int i = 0; i < 6193; ++i)
        held.push_back(AudioThreadIOCommunicator::AllocateMessage(queue, 8));
    EXPECT_LT(AudioThreadIOCommunicator::FreeMessageCount(queue), kAudioThreadIOLowWaterMark);
    while (AudioThreadIOCommunicator::FreeMessageCount(queue) > 0)
        held.push_back(AudioThreadIOCommunicator::AllocateMessage(queue, 8));
    EXPECT_EQ(AudioThreadIOCommunicator::AllocateMessage(queue, 8), nullptr);
    EXPECT_EQ(capture.CountOf("test"), 1);
    for (auto* m : held)
        queue.GiveBackItem(m);
}

// A transfer copies each message from the audio-lib queue into a new notify message with the same
// size and words.
TEST_F(CommunicatorTest, TransferCopiesMessagesAndDropsThemWhenTheNotifyPoolIsEmpty)
{
    auto& out = mCommunicator.AudioLibToProcessorFifo();
    auto& notify = mCommunicator.NotifyFifo();
    auto send = [&](uint32_t value) {
        AudioThreadIOMessage* m = out.TakeFreeItem();
        m->mSize = 8;
        m->Words()[0] = value;
        // Using the complement as the second word shows up any copy that drops or swaps words.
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

// The free items form a stack: the item given back last is taken first. Steady traffic that holds
// a few items at a time keeps cycling through those few, so the pool's untouched items (and their
// pages) stay untouched however long it runs.
TEST(LockFreePool, ReusesTheItemGivenBackLast)
{
    // b is given back before a, and a comes out first, which shows the free items form a stack.
    LockFreePool<Item> pool(64);
    Item* a = pool.Take();
    Item* b = pool.Take();
    Item* c = pool.Take();
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(pool.GiveBack(b));
    ASSERT_TRUE(pool.GiveBack(a));
    EXPECT_EQ(pool.Take(), a);
    EXPECT_EQ(pool.Take(), b);

    std::vector<const Item*> seen = {a, b, c};
    // Each round gives back first and then second, so the next round takes second and then first.
    // The two items alternate, and at most five distinct items are ever seen. c stays held and a
    // and b were taken again at the start, so 64 - 3 = 61 items remain free.
    for (int round = 0; round < 10000; ++round)
    {
        Item* first = pool.Take();
        Item* second = pool.Take();
        for (const Item* item : {first, second})
            if (std::find(seen.begin(), seen.end(), item) == seen.end())
                seen.push_back(item);
        ASSERT_TRUE(pool.GiveBack(first));
        ASSERT_TRUE(pool.GiveBack(second));
    }
    EXPECT_LE(seen.size(), 5u);
    EXPECT_EQ(pool.FreeCount(), 61u);
}

// After item goes back, a second give-back of it is refused even though the pool is not full.
// Foreign items and nullptr are refused too. Draining then returns seven distinct items, and never
// the one still held.
TEST(LockFreePool, RefusesAnItemThatIsAlreadyFreeOrForeign)
{
    LockFreePool<Item> pool(8);
    LockFreePool<Item> other(8);
    Item* item = pool.Take();
    Item* held = pool.Take();
    ASSERT_TRUE(pool.GiveBack(item));
    // Not full, and still a double give-back is caught: the stack is not corrupted.
    EXPECT_FALSE(pool.GiveBack(item));
    EXPECT_FALSE(pool.GiveBack(other.Take()));
    EXPECT_FALSE(pool.GiveBack(nullptr));
    EXPECT_EQ(pool.FreeCount(), 7u);
    std::vector<Item*> all;
    while (Item* next = pool.Take())
        all.push_back(next);
    EXPECT_EQ(all.size(), 7u);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an item was handed out twice";
    EXPECT_EQ(std::find(all.begin(), all.end(), held), all.end());
}

// Two threads take and two give back at once (the queue's producer also gives a message back when
// its push fails): no item is ever held by two at the same time and none is lost.
TEST(LockFreePool, ConcurrentTakersAndGiversNeverShareAnItem)
{
    // Three threads (two spawned plus the caller) take and give back items from 8 for 100000
    // rounds each.
    constexpr int kRounds = 100000;
    LockFreePool<Item> pool(8);
    std::atomic<bool> failed{false};
    std::atomic<uint32_t> owners[8] = {};
    auto worker = [&] {
        for (int i = 0; i < kRounds; ++i)
        {
            Item* item = pool.Take();
            if (item == nullptr)
                continue;
            // IndexOfItem maps an item to its own counter, so two holders of the same item meet at
            // the same counter.
            std::atomic<uint32_t>& owner = owners[pool.IndexOfItem(item)];
            // fetch_add returns the earlier count, so a non-zero value means another thread held
            // this item at the same moment.
            if (owner.fetch_add(1) != 0)
                failed = true;
            owner.fetch_sub(1);
            if (!pool.GiveBack(item))
                failed = true;
        }
    };
    std::thread a(worker);
    std::thread b(worker);
    worker();
    a.join();
    b.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(pool.FreeCount(), 8u);
}

// Requests up to kAudioThreadIOSmallMessageBytes get a small message, larger ones up to
// kAudioThreadIOMessage_maxsize get a full-size message, and anything beyond that is refused. Two
// messages of the same class never overlap.
TEST_F(CommunicatorTest, MessagesAreSizedToWhatTheyCarry)
{
    auto& queue = mCommunicator.InternalParamsToAudioFifo();
    struct Case
    {
        uint32_t mBytes;
        uint32_t mCapacity; // 0: refused
    };
    const Case cases[] = {{0, kAudioThreadIOSmallMessageBytes},
                          {12, kAudioThreadIOSmallMessageBytes},
                          {kAudioThreadIOSmallMessageBytes, kAudioThreadIOSmallMessageBytes},
                          {kAudioThreadIOSmallMessageBytes + 4, kAudioThreadIOMessage_maxsize},
                          {8292, kAudioThreadIOMessage_maxsize}, // a keyboard-follow record with its header
                          {kAudioThreadIOMessage_maxsize, kAudioThreadIOMessage_maxsize},
                          {kAudioThreadIOMessage_maxsize + 1, 0}};
    for (const Case& c : cases)
    {
        AudioThreadIOMessage* m = queue.TakeFreeItem(c.mBytes);
        if (c.mCapacity == 0)
        {
            EXPECT_EQ(m, nullptr) << c.mBytes;
            continue;
        }
        ASSERT_NE(m, nullptr) << c.mBytes;
        EXPECT_EQ(m->mCapacity, c.mCapacity) << c.mBytes;
        EXPECT_EQ(m->mSize, -1);
        // The whole payload is the message's own: filling it leaves the neighbours alone.
        std::memset(m->mPayload, 0xA5, m->mCapacity);
        AudioThreadIOMessage* next = queue.TakeFreeItem(c.mBytes);
        ASSERT_NE(next, nullptr);
        EXPECT_TRUE(next->mPayload + next->mCapacity <= m->mPayload || m->mPayload + m->mCapacity <= next->mPayload);
        EXPECT_TRUE(queue.GiveBackItem(next));
        EXPECT_TRUE(queue.GiveBackItem(m));
    }
    // Once every message has been given back, both the small and the large free counts are back at
    // their full values.
    EXPECT_EQ(queue.FreeSmallCount(), kAudioThreadIOQueueCapacity);
    EXPECT_EQ(queue.FreeLargeCount(), kAudioThreadIOInternalLargeMessageCount);
}

// The large messages have their own small pool: running it dry refuses large messages only, and
// the free count the processor's back-pressure reads falls with it.
TEST_F(CommunicatorTest, ExhaustedLargePoolRefusesLargeMessagesAndSlowsTheProducer)
{
    // Each row gives a queue and the size of its large pool. The internal queue has its own count,
    // while the VST and notify queues share kAudioThreadIOLargeMessageCount.
    struct Case
    {
        AudioThreadIOCommunicator::Queue* mQueue;
        uint32_t mLarge;
    };
    const Case cases[] = {{&mCommunicator.InternalParamsToAudioFifo(), kAudioThreadIOInternalLargeMessageCount},
                          {&mCommunicator.VstParamsToAudioFifo(), kAudioThreadIOLargeMessageCount},
                          {&mCommunicator.NotifyFifo(), kAudioThreadIOLargeMessageCount}};
    for (const Case& c : cases)
    {
        TestSupport::AssertCapture capture;
        auto& queue = *c.mQueue;
        std::vector<AudioThreadIOMessage*> held;
        while (AudioThreadIOMessage* m = queue.TakeFreeItem(kAudioThreadIOMessage_maxsize))
        {
            held.push_back(m);
            // The producer is told to slow down before the large messages run out.
            if (held.size() == c.mLarge - c.mLarge / 8)
            {
                EXPECT_LT(AudioThreadIOCommunicator::FreeMessageCount(queue), kAudioThreadIOLowWaterMark);
            }
        }
        EXPECT_EQ(held.size(), c.mLarge);
        EXPECT_EQ(AudioThreadIOCommunicator::AllocateMessage(queue, 4000), nullptr);
        EXPECT_EQ(capture.CountOf("test"), 1);
        // The free count reads 0 once the large messages run out, even though small ones remain.
        // That is what slows the producer down, while a 12-byte request below still succeeds.
        EXPECT_EQ(AudioThreadIOCommunicator::FreeMessageCount(queue), 0u);
        AudioThreadIOMessage* small = AudioThreadIOCommunicator::AllocateMessage(queue, 12);
        ASSERT_NE(small, nullptr);
        held.push_back(small);
        for (auto* m : held)
            EXPECT_TRUE(queue.GiveBackItem(m));
        // With everything given back, the count reported to the producer returns to the queue's
        // full capacity.
        EXPECT_EQ(AudioThreadIOCommunicator::FreeMessageCount(queue), kAudioThreadIOQueueCapacity);
    }
}

// An 8000-byte payload of 2000 words crosses the transfer whole. It lands in a full-size notify
// message and nothing is dropped.
TEST_F(CommunicatorTest, TransferKeepsALargeMessageWhole)
{
    auto& out = mCommunicator.AudioLibToProcessorFifo();
    AudioThreadIOMessage* m = out.TakeFreeItem(8000);
    ASSERT_NE(m, nullptr);
    for (uint32_t i = 0; i < 2000; ++i)
        m->Words()[i] = i * 2654435761u;
    m->mSize = 8000;
    ASSERT_TRUE(mCommunicator.SendFromAudioLibToProcessor(m));
    EXPECT_TRUE(mCommunicator.TransfertAllAudioLibMessageToNotifyThread());
    AudioThreadIOMessage* copy = nullptr;
    ASSERT_TRUE(mCommunicator.NotifyFifo().Pop(copy));
    EXPECT_EQ(copy->mSize, 8000);
    EXPECT_EQ(copy->mCapacity, kAudioThreadIOMessage_maxsize);
    for (uint32_t i = 0; i < 2000; ++i)
        ASSERT_EQ(copy->Words()[i], i * 2654435761u) << i;
    mCommunicator.NotifyFifo().GiveBackItem(copy);
    EXPECT_EQ(mCommunicator.DroppedNotifyMessages(), 0u);
}

// A round trip through each queue, many times over, keeps using the same one or two messages: the
// queues' resident memory does not grow with the traffic.
TEST_F(CommunicatorTest, SteadyTrafficReusesTheSameMessages)
{
    // Records each distinct message address seen across all rounds.
    std::vector<const AudioThreadIOMessage*> seen;
    auto note = [&](const AudioThreadIOMessage* m) {
        if (std::find(seen.begin(), seen.end(), m) == seen.end())
            seen.push_back(m);
    };
    for (int round = 0; round < 20000; ++round)
    {
        AudioThreadIOMessage* m = AudioThreadIOCommunicator::AllocateMessage(mCommunicator.VstParamsToAudioFifo(), 8);
        ASSERT_NE(m, nullptr);
        note(m);
        m->mSize = 8;
        ASSERT_TRUE(mCommunicator.PushToAudioThread(m, false));
        AudioThreadIOMessage* popped = nullptr;
        ASSERT_TRUE(mCommunicator.VstParamsToAudioFifo().Pop(popped));
        mCommunicator.VstParamsToAudioFifo().GiveBackItem(popped);

        AudioThreadIOMessage* fromKernel = mCommunicator.AudioLibToProcessorFifo().TakeFreeItem(12);
        ASSERT_NE(fromKernel, nullptr);
        note(fromKernel);
        fromKernel->mSize = 12;
        ASSERT_TRUE(mCommunicator.SendFromAudioLibToProcessor(fromKernel));
        ASSERT_TRUE(mCommunicator.TransfertAllAudioLibMessageToNotifyThread());
        ASSERT_TRUE(mCommunicator.NotifyFifo().Pop(popped));
        note(popped);
        mCommunicator.NotifyFifo().GiveBackItem(popped);
    }
    // One message for the VST round trip, plus one on each side of the transfer, gives exactly
    // three distinct messages over 20000 rounds.
    EXPECT_EQ(seen.size(), 3u);
}
