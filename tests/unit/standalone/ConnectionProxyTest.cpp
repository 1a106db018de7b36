// The queueing proxies between processor and controller, and the thread that delivers from them.
#include "standalonevst3/src/Vst3ConnectionPointProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// A message that counts its releases instead of being freed (the test owns it).
class CountedMessage : public IMessage
{
public:
    CountedMessage() = default;
    explicit CountedMessage(std::string id) : mId(std::move(id)) {}
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++mAddRefs; }
    uint32 PLUGIN_API release() override { return static_cast<uint32>(++mReleases); }
    FIDString PLUGIN_API getMessageID() override { return mId.c_str(); }
    void PLUGIN_API setMessageID(FIDString id) override { mId = id; }
    IAttributeList* PLUGIN_API getAttributes() override { return nullptr; }

    std::string mId;
    int mProducer = 0;
    int mSequence = 0;
    std::atomic<int> mReleases{0};
    std::atomic<int> mAddRefs{0};
};

// A receiver that releases what it is given, as the plug-in does, and records where it ran.
class RecordingPeer : public IConnectionPoint
{
public:
    RecordingPeer(std::string name, std::mutex& lock, std::vector<std::string>& arrivals)
        : mName(std::move(name)), mLock(lock), mArrivals(arrivals)
    {
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify(IMessage* message) override
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mArrivals.push_back(mName + ":" + message->getMessageID());
            mThreads.push_back(std::this_thread::get_id());
        }
        if (auto* counted = dynamic_cast<CountedMessage*>(message); counted != nullptr && mOnCounted)
            mOnCounted(*counted);
        message->release();
        return kResultOk;
    }

    std::string mName;
    std::mutex& mLock;
    std::vector<std::string>& mArrivals;
    std::vector<std::thread::id> mThreads;
    std::function<void(CountedMessage&)> mOnCounted;
};

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace

TEST(ConnectionProxy, AnswersLikeAConnectionPointAndQueuesWithoutDelivering)
{
    std::mutex lock;
    std::vector<std::string> arrivals;
    RecordingPeer peer("p", lock, arrivals);
    auto* proxy = new Sylo::Vst3ConnectionPointProxy(&peer);

    EXPECT_EQ(proxy->connect(&peer), kResultOk);
    EXPECT_EQ(proxy->disconnect(&peer), kResultOk);
    IConnectionPoint* face = nullptr;
    ASSERT_EQ(proxy->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&face)), kResultOk);
    EXPECT_EQ(face->release(), 1u);
    IMessage* notAMessage = nullptr;
    EXPECT_EQ(proxy->queryInterface(IMessage::iid, reinterpret_cast<void**>(&notAMessage)), kNoInterface);
    EXPECT_EQ(proxy->notify(nullptr), kInvalidArgument);

    // 2048 wait; the 2049th is refused and stays its sender's.
    std::vector<CountedMessage> messages(2049);
    for (size_t i = 0; i < 2048; ++i)
        ASSERT_EQ(proxy->notify(&messages[i]), kResultOk) << i;
    EXPECT_EQ(proxy->notify(&messages[2048]), kResultFalse);
    EXPECT_TRUE(arrivals.empty());

    // Delivery frees room again, oldest first; the receiver released each delivered message once.
    messages[0].mId = "first";
    proxy->DeliverMessages();
    ASSERT_EQ(arrivals.size(), 2048u);
    EXPECT_EQ(arrivals.front(), "p:first");
    EXPECT_EQ(proxy->notify(&messages[2048]), kResultOk);
    // A message never delivered is released when its proxy goes away; none is added a reference.
    proxy->release();
    for (const CountedMessage& m : messages)
    {
        EXPECT_EQ(m.mReleases.load(), 1);
        EXPECT_EQ(m.mAddRefs.load(), 0);
    }
}

TEST(ConnectionProxy, DeliveryThreadEmptiesAThenBOnItsOwnThread)
{
    std::mutex lock;
    std::vector<std::string> arrivals;
    RecordingPeer processor("processor", lock, arrivals);
    RecordingPeer controller("controller", lock, arrivals);
    auto* proxyA = new Sylo::Vst3ConnectionPointProxy(&processor);  // controller -> processor
    auto* proxyB = new Sylo::Vst3ConnectionPointProxy(&controller); // processor -> controller
    CountedMessage b1("b1"), b2("b2"), a1("a1"), a2("a2"), late("late");
    // Queued before the thread knows the proxies, so one pass sees them all.
    ASSERT_EQ(proxyB->notify(&b1), kResultOk);
    ASSERT_EQ(proxyA->notify(&a1), kResultOk);
    ASSERT_EQ(proxyB->notify(&b2), kResultOk);
    ASSERT_EQ(proxyA->notify(&a2), kResultOk);
    {
        Sylo::Vst3PrivateCommunicationThread thread;
        EXPECT_EQ(thread.getThreadName(), "Vst3PrivateCommunicationThread");
        thread.AddConnectionPointProxy(proxyA);
        thread.AddConnectionPointProxy(proxyB);
        ASSERT_TRUE(WaitFor([&] { std::lock_guard<std::mutex> g(lock); return arrivals.size() == 4; }));
        {
            std::lock_guard<std::mutex> guard(lock);
            EXPECT_EQ(arrivals, (std::vector<std::string>{"processor:a1", "processor:a2", "controller:b1", "controller:b2"}));
            for (auto id : processor.mThreads)
                EXPECT_NE(id, std::this_thread::get_id());
            EXPECT_EQ(processor.mThreads.front(), controller.mThreads.front());
        }

        // Later messages arrive without further prompting, within a few 10 ms passes (the bound
        // is loose: the machine may be busy).
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(proxyA->notify(&late), kResultOk);
        ASSERT_TRUE(WaitFor([&] { std::lock_guard<std::mutex> g(lock); return arrivals.size() == 5; }));
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1000));

        // Stopped: nothing is delivered any more, and what waits is released with the proxies.
        thread.Stop();
        ASSERT_EQ(proxyB->notify(&b1), kResultOk);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(arrivals.size(), 5u);
    }
    EXPECT_EQ(b1.mReleases.load(), 2); // delivered once, released at stop once
    EXPECT_EQ(a1.mReleases.load(), 1);
}

// While nothing is sent the thread wakes seldom; a message still arrives after the quiet time.
TEST(ConnectionProxy, TheDeliveryThreadWakesSeldomWhileNothingComes)
{
    std::mutex lock;
    std::vector<std::string> arrivals;
    RecordingPeer processor("processor", lock, arrivals);
    auto* proxy = new Sylo::Vst3ConnectionPointProxy(&processor);
    CountedMessage late("late");
    Sylo::Vst3PrivateCommunicationThread thread;
    thread.AddConnectionPointProxy(proxy);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // settles at its slowest pace
    const int before = thread.GetPassCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // Ten passes at the idle pause of 80 ms; a hundred at the pace of 10 ms.
    EXPECT_LE(thread.GetPassCount() - before, 14);
    EXPECT_GE(thread.GetPassCount() - before, 5);

    ASSERT_EQ(proxy->notify(&late), kResultOk);
    ASSERT_TRUE(WaitFor([&] { std::lock_guard<std::mutex> g(lock); return arrivals.size() == 1; }));
    thread.Stop();
}

// Proxy B is fed by the audio thread and by the delivery thread (the processor answering inside
// its notify) at once; further producers (the controller's several threads) feed proxy A. No
// message may be lost, duplicated or reordered within its producer. Each round stays below the
// queue's capacity, so no producer ever has to wait for the delivery thread (which would block
// the answering producer on itself).
TEST(ConnectionProxy, ConcurrentProducersLoseNothing)
{
    constexpr int kPerRound = 600;
    constexpr int kRounds = 6;
    std::mutex lock;
    std::vector<std::string> arrivals;
    RecordingPeer controller("controller", lock, arrivals);
    RecordingPeer processor("processor", lock, arrivals);
    auto* proxyA = new Sylo::Vst3ConnectionPointProxy(&processor);
    auto* proxyB = new Sylo::Vst3ConnectionPointProxy(&controller);

    // Producers 0 and 1: the audio thread's kind; producer 2: the processor answering each
    // request of the controller on the delivery thread.
    std::vector<CountedMessage> sent[3];
    for (int p = 0; p < 3; ++p)
    {
        sent[p] = std::vector<CountedMessage>(kPerRound);
        for (int i = 0; i < kPerRound; ++i)
        {
            sent[p][static_cast<size_t>(i)].mProducer = p;
            sent[p][static_cast<size_t>(i)].mSequence = i;
            sent[p][static_cast<size_t>(i)].mId = "m";
        }
    }
    std::vector<CountedMessage> requests(kPerRound);
    for (auto& r : requests)
        r.mId = "request";

    std::atomic<int> refused{0};
    int answers = 0; // delivery thread only
    processor.mOnCounted = [&](CountedMessage&) {
        if (proxyB->notify(&sent[2][static_cast<size_t>(answers++ % kPerRound)]) != kResultOk)
            ++refused;
    };
    int nextExpected[3] = {0, 0, 0}; // delivery thread only
    std::atomic<int> outOfOrder{0};
    std::atomic<int> received{0};
    controller.mOnCounted = [&](CountedMessage& m) {
        if (m.mSequence != nextExpected[m.mProducer]++ % kPerRound)
            ++outOfOrder;
        ++received;
    };

    Sylo::Vst3PrivateCommunicationThread thread;
    thread.AddConnectionPointProxy(proxyA);
    thread.AddConnectionPointProxy(proxyB);
    for (int round = 1; round <= kRounds; ++round)
    {
        auto produce = [&](int p) {
            for (auto& m : sent[static_cast<size_t>(p)])
                if (proxyB->notify(&m) != kResultOk)
                    ++refused;
        };
        std::thread audio0(produce, 0);
        std::thread audio1(produce, 1);
        std::thread gui([&] {
            for (auto& r : requests)
                if (proxyA->notify(&r) != kResultOk)
                    ++refused;
        });
        audio0.join();
        audio1.join();
        gui.join();
        ASSERT_TRUE(WaitFor([&] { return received.load() == 3 * kPerRound * round; }, std::chrono::seconds(30)))
            << "round " << round << ": " << received.load();
    }
    thread.Stop();

    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(outOfOrder.load(), 0);
    for (auto& list : sent)
        for (auto& m : list)
            ASSERT_EQ(m.mReleases.load(), kRounds);
    for (auto& r : requests)
        ASSERT_EQ(r.mReleases.load(), kRounds);
}
