#pragma once
// The run loop that the program's window offers the plug-in's editor: the editor's toolkit hands
// its file descriptors (display connection, message queue) and timers to this loop, so that the
// editor is driven by the program's own message thread, and both toolkits share one thread.
#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace Sylo
{
class HostRunLoop : public Steinberg::Linux::IRunLoop
{
public:
    HostRunLoop();
    // Takes every descriptor and timer off the program's loop.
    virtual ~HostRunLoop();
    HostRunLoop(const HostRunLoop&) = delete;
    HostRunLoop& operator=(const HostRunLoop&) = delete;

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) SMTG_OVERRIDE;

    // The owner (the plug-in object) deletes the loop; the count only serves the interface.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE;

    int GetDescriptorCount() const { return static_cast<int>(mDescriptors.size()); }
    int GetTimerCount() const { return static_cast<int>(mTimers.size()); }

private:
    class Timer;

    std::atomic<Steinberg::int32> mRefCount{1};
    // Descriptor -> its handler (one handler per descriptor, as on the toolkit's loop).
    std::map<int, Steinberg::Linux::IEventHandler*> mDescriptors;
    std::vector<std::unique_ptr<Timer>> mTimers;
};
} // namespace Sylo
