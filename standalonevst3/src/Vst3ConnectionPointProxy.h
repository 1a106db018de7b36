#pragma once
// The processor and the controller are not connected directly. Each side's connection point is
// connected to a queueing proxy whose notify only stores the message; the private communication
// thread empties the proxies every 10 ms and hands each message to the real receiver. So a
// sender (the audio thread among them) never runs the receiver's code, and every message arrives
// on the one delivery thread.
#include "standalonevst3/src/MessageQueue.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace Sylo
{
class Vst3ConnectionPointProxy : public Steinberg::Vst::IConnectionPoint
{
public:
    static constexpr uint32_t kQueueCapacity = 2048;

    // client: the real receiver (not counted; it outlives the delivery thread).
    explicit Vst3ConnectionPointProxy(Steinberg::Vst::IConnectionPoint* client);
    // Releases the messages that were never delivered (the reference their receiver would have
    // released).
    virtual ~Vst3ConnectionPointProxy();
    Vst3ConnectionPointProxy(const Vst3ConnectionPointProxy&) = delete;
    Vst3ConnectionPointProxy& operator=(const Vst3ConnectionPointProxy&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE;

    // Nothing to do: the proxy's peer is fixed at construction.
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint*) SMTG_OVERRIDE { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint*) SMTG_OVERRIDE { return Steinberg::kResultOk; }
    // Any thread; never waits or allocates. The message changes hands as in the plug-in's own
    // protocol: the sender's reference goes with it and the receiver releases it, so the proxy
    // adds none. kResultFalse (nothing kept, the message stays the sender's) when 2048 messages
    // wait already.
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE;

    // Delivery thread only: hands every waiting message to the client, oldest first; the number
    // handed.
    int DeliverMessages();

private:
    std::atomic<Steinberg::int32> mRefCount{1};
    Steinberg::Vst::IConnectionPoint* mClient;
    MPSCPointerQueue<Steinberg::Vst::IMessage, kQueueCapacity> mQueue;
};

class Vst3PrivateCommunicationThread : public juce::Thread
{
public:
    static constexpr int kMaxProxies = 8;
    static constexpr int kDeliveryIntervalMs = 10;
    // The longest pause while no message comes.
    static constexpr int kIdleDeliveryIntervalMs = 80;

    // Starts the thread at once.
    Vst3PrivateCommunicationThread();
    // Stops the thread (waiting for the pass in progress), then deletes the proxies.
    ~Vst3PrivateCommunicationThread() override;

    // Any thread, also while the thread runs; the thread owns the proxy from now on. Proxies are
    // emptied in the order they were added. False (and the proxy deleted) past kMaxProxies.
    bool AddConnectionPointProxy(Vst3ConnectionPointProxy* proxy);

    // Asks the thread to end and waits until it has: a delivery in progress is never cut off.
    void Stop();

    void run() override;

    // Passes over the proxies so far (each pass is one wake-up of the thread).
    int GetPassCount() const { return mPasses.load(std::memory_order_relaxed); }

private:
    std::atomic<Vst3ConnectionPointProxy*> mProxies[kMaxProxies] = {};
    std::atomic<int> mNumProxies{0};
    std::atomic<int> mPasses{0};
};
} // namespace Sylo
