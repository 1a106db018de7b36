#include "JuceMelvoraLib/src/JucedHostRunLoop.h"

#include "JuceMelvoraLib/src/JucedMessageThread.h"
#include "SharedSources/SyloAssert.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <memory>
#include <set>

using namespace Steinberg;

namespace Sylo
{
namespace
{
class EventHandler final : public Linux::IEventHandler, private juce::LinuxEventLoopInternal::Listener
{
public:
    EventHandler() { juce::LinuxEventLoopInternal::registerLinuxEventLoopListener(*this); }
    ~EventHandler() override
    {
        RegisterWith(nullptr);
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener(*this);
    }

    void Add(Linux::IRunLoop* loop)
    {
        mLoops.insert(loop);
        RegisterWith(*mLoops.begin());
    }

    void Remove(Linux::IRunLoop* loop)
    {
        auto it = mLoops.find(loop);
        if (!SYLO_ASSERT(it != mLoops.end()))
            return;
        mLoops.erase(it);
        RegisterWith(mLoops.empty() ? nullptr : *mLoops.begin());
    }

    int Count() const { return static_cast<int>(mLoops.size()); }

    // The handler lives as long as any loop uses it; the host's counting is not needed.
    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            *obj = static_cast<Linux::IEventHandler*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override
    {
        // The host may dispatch from any of its threads' loops: the caller becomes the message thread.
        auto* manager = juce::MessageManager::getInstance();
        if (!manager->isThisTheMessageThread())
            manager->setCurrentThreadAsMessageThread();
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd);
    }

private:
    // The toolkit's set of descriptors changed: register them again.
    void fdCallbacksChanged() override { RegisterWith(mRegistered); }

    // The SDK has no call to unregister one descriptor: unregister all, then register the set.
    void RegisterWith(Linux::IRunLoop* loop)
    {
        if (mRegistered != nullptr)
            mRegistered->unregisterEventHandler(this);
        mRegistered = loop;
        if (loop != nullptr)
            for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
                loop->registerEventHandler(this, fd);
    }

    std::multiset<Linux::IRunLoop*> mLoops;
    Linux::IRunLoop* mRegistered = nullptr;
};

std::unique_ptr<EventHandler> sHandler;
} // namespace

Linux::IRunLoop* JucedHostRunLoop::GetRunLoop(IPlugFrame* frame)
{
    if (frame == nullptr)
        return nullptr;
    Linux::IRunLoop* loop = nullptr;
    if (frame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) != kResultOk)
        return nullptr;
    return loop;
}

void JucedHostRunLoop::Attach(Linux::IRunLoop* loop)
{
    if (!SYLO_ASSERT(loop != nullptr))
        return;
    // The own thread stops first (no lock is held here), then this thread dispatches.
    JucedMessageThread::SuspendForHostRunLoop();
    if (sHandler == nullptr)
        sHandler = std::make_unique<EventHandler>();
    sHandler->Add(loop);
}

void JucedHostRunLoop::Detach(Linux::IRunLoop* loop)
{
    if (!SYLO_ASSERT(sHandler != nullptr))
        return;
    sHandler->Remove(loop);
    if (sHandler->Count() == 0)
        sHandler.reset();
    JucedMessageThread::ResumeOwnThread();
}

int JucedHostRunLoop::AttachedCount()
{
    return sHandler == nullptr ? 0 : sHandler->Count();
}
} // namespace Sylo
