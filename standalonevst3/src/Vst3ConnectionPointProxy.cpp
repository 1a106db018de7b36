#include "standalonevst3/src/Vst3ConnectionPointProxy.h"

#include "SharedSources/SyloAssert.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
Vst3ConnectionPointProxy::Vst3ConnectionPointProxy(IConnectionPoint* client) : mClient(client)
{
}

Vst3ConnectionPointProxy::~Vst3ConnectionPointProxy()
{
    IMessage* message = nullptr;
    while (mQueue.Pop(message))
        message->release();
}

tresult PLUGIN_API Vst3ConnectionPointProxy::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid))
    {
        addRef();
        *obj = static_cast<IConnectionPoint*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API Vst3ConnectionPointProxy::addRef()
{
    return static_cast<uint32>(++mRefCount);
}

uint32 PLUGIN_API Vst3ConnectionPointProxy::release()
{
    const int32 count = --mRefCount;
    if (count == 0)
        delete this;
    return static_cast<uint32>(count);
}

tresult PLUGIN_API Vst3ConnectionPointProxy::notify(IMessage* message)
{
    if (message == nullptr)
        return kInvalidArgument;
    return mQueue.Push(message) ? kResultOk : kResultFalse;
}

int Vst3ConnectionPointProxy::DeliverMessages()
{
    if (!SYLO_ASSERT(mClient != 0))
        return 0;
    int delivered = 0;
    IMessage* message = nullptr;
    while (mQueue.Pop(message))
    {
        mClient->notify(message);
        ++delivered;
    }
    return delivered;
}

Vst3PrivateCommunicationThread::Vst3PrivateCommunicationThread() : juce::Thread("Vst3PrivateCommunicationThread")
{
    startThread(juce::Thread::Priority::normal);
}

Vst3PrivateCommunicationThread::~Vst3PrivateCommunicationThread()
{
    Stop();
    const int count = std::min(mNumProxies.load(), kMaxProxies);
    for (int i = 0; i < count; ++i)
        delete mProxies[i].exchange(nullptr);
}

bool Vst3PrivateCommunicationThread::AddConnectionPointProxy(Vst3ConnectionPointProxy* proxy)
{
    if (proxy == nullptr)
        return false;
    const int slot = mNumProxies.fetch_add(1);
    if (!SYLO_ASSERT(slot < kMaxProxies))
    {
        mNumProxies.fetch_sub(1);
        delete proxy;
        return false;
    }
    mProxies[slot].store(proxy, std::memory_order_release);
    return true;
}

void Vst3PrivateCommunicationThread::Stop()
{
    signalThreadShouldExit();
    notify();
    // A pass lasts as long as the receivers' notify calls; it is never killed half way.
    waitForThreadToExit(-1);
}

void Vst3PrivateCommunicationThread::run()
{
    // Every 10 ms while messages come; after a pass with none the pause doubles up to
    // kIdleDeliveryIntervalMs, so that a program that shows its window and plays nothing does
    // not wake a hundred times a second. (The senders cannot wake the thread: the processor may
    // send from its audio thread, which signals no other thread.)
    int interval = kDeliveryIntervalMs;
    do
    {
        int delivered = 0;
        const int count = std::min(mNumProxies.load(std::memory_order_acquire), kMaxProxies);
        for (int i = 0; i < count; ++i)
        {
            if (Vst3ConnectionPointProxy* proxy = mProxies[i].load(std::memory_order_acquire))
                delivered += proxy->DeliverMessages();
        }
        mPasses.fetch_add(1, std::memory_order_relaxed);
        interval = delivered > 0 ? kDeliveryIntervalMs : std::min(interval * 2, kIdleDeliveryIntervalMs);
        wait(interval);
    } while (!threadShouldExit());
}
} // namespace Sylo
