/*
 * Maps the plug-in editor's run-loop requests onto the program's JUCE message loop on Linux. Each
 * descriptor handler goes into a map, and a JUCE descriptor callback looks it up each time the
 * descriptor is ready. Each timer handler is wrapped in a juce::Timer subclass that holds a
 * reference to it and calls onTimer on the message thread. Unregistering removes the JUCE callback
 * and the map entry, or destroys the wrapper, which stops the timer and releases the handler. The
 * destructor does the same for everything still registered.
 */
#include "standalonevst3/src/HostRunLoop.h"

#include "SharedSources/SyloAssert.h"

#include <juce_events/juce_events.h>

using namespace Steinberg;

namespace Sylo
{
class HostRunLoop::Timer : public juce::Timer
{
public:
    // The wrapper holds its own reference, so the handler lives as long as its timer does.
    explicit Timer(Linux::ITimerHandler* handler) : mHandler(handler) { mHandler->addRef(); }
    ~Timer() override
    {
        // The timer is stopped first, so no further onTimer reaches the handler once its reference
        // is given back.
        stopTimer();
        mHandler->release();
    }
    void timerCallback() override { mHandler->onTimer(); }
    Linux::ITimerHandler* GetHandler() const { return mHandler; }

private:
    Linux::ITimerHandler* mHandler;
};

HostRunLoop::HostRunLoop() = default;

HostRunLoop::~HostRunLoop()
{
    for (const auto& entry : mDescriptors)
        juce::LinuxEventLoop::unregisterFdCallback(entry.first);
    mDescriptors.clear();
    mTimers.clear();
}

tresult PLUGIN_API HostRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    // Registering a descriptor again replaces its handler, and its old JUCE callback is removed
    // first so that only one callback exists per descriptor.
    if (mDescriptors.count(fd) != 0)
        juce::LinuxEventLoop::unregisterFdCallback(fd);
    mDescriptors[fd] = handler;
    // The handler is looked up at each call: it may be unregistered by the call before.
    juce::LinuxEventLoop::registerFdCallback(fd, [this](int readyFd) {
        auto it = mDescriptors.find(readyFd);
        if (it != mDescriptors.end())
            it->second->onFDIsSet(readyFd);
    });
    return kResultOk;
}

tresult PLUGIN_API HostRunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
    if (handler == nullptr)
        return kInvalidArgument;
    bool found = false;
    // One handler may own several descriptors; all of them are removed, and kResultFalse is
    // returned only when none matched.
    for (auto it = mDescriptors.begin(); it != mDescriptors.end();)
    {
        if (it->second == handler)
        {
            juce::LinuxEventLoop::unregisterFdCallback(it->first);
            it = mDescriptors.erase(it);
            found = true;
        }
        else
            ++it;
    }
    return found ? kResultOk : kResultFalse;
}

tresult PLUGIN_API HostRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // A zero interval is refused.
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    // Each call adds a new wrapper, so a handler registered twice runs on two timers, and each
    // unregisterTimer call removes only the first match.
    mTimers.push_back(std::make_unique<Timer>(handler));
    mTimers.back()->startTimer(static_cast<int>(milliseconds));
    return kResultOk;
}

tresult PLUGIN_API HostRunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
    // A null handler matches no wrapper and gets kResultFalse.
    for (auto it = mTimers.begin(); it != mTimers.end(); ++it)
    {
        if ((*it)->GetHandler() == handler)
        {
            // A timer may unregister itself from its own callback: the toolkit allows deleting a
            // timer there.
            mTimers.erase(it);
            return kResultOk;
        }
    }
    return kResultFalse;
}

// Only FUnknown and IRunLoop are answered, both with the IRunLoop pointer and an added reference.
tresult PLUGIN_API HostRunLoop::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
    {
        addRef();
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API HostRunLoop::addRef()
{
    return static_cast<uint32>(++mRefCount);
}

uint32 PLUGIN_API HostRunLoop::release()
{
    // Only the counter changes; the loop is never deleted here.
    return static_cast<uint32>(--mRefCount);
}
} // namespace Sylo
