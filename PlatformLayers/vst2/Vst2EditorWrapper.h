#pragma once
// The editor half of our VST 2.4 adaptor: the controller's plug-in view inside the X11 window that
// the host hands over with effEditOpen. A VST 2.4 host offers no run loop, so this class is the
// view's run loop: it keeps the file descriptors and timers that the view registers and serves
// them from effEditIdle, which the host calls regularly on its editor thread.
#include "PlatformLayers/vst2/VstInterface.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <chrono>
#include <vector>

namespace Sylo
{
class Vst2Wrapper;

class Vst2EditorWrapper final : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    Vst2EditorWrapper(Vst2Wrapper& wrapper, Steinberg::Vst::IEditController* controller);
    ~Vst2EditorWrapper();

    // The editor's rectangle (a view is made if none is open); false when there is no editor.
    bool GetRect(Vst2::ERect** rect);
    // Attaches the view to the host's X11 window (its id passed as the pointer).
    bool Open(void* parentWindow);
    void Close();
    // Serves the view's registered file descriptors and due timers.
    void Idle();
    bool IsOpen() const { return mAttached; }

    // IPlugFrame
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) SMTG_OVERRIDE;

    // IRunLoop
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) SMTG_OVERRIDE;

    // Owned by the adaptor, not counted.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
    using Clock = std::chrono::steady_clock;
    struct EventHandler
    {
        Steinberg::Linux::IEventHandler* mHandler;
        Steinberg::Linux::FileDescriptor mFd;
    };
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* mHandler;
        std::chrono::milliseconds mInterval;
        Clock::time_point mDue;
    };

    bool MakeView();
    void ReleaseView();

    Vst2Wrapper& mWrapper;
    Steinberg::Vst::IEditController* mController;
    Steinberg::IPlugView* mView = nullptr;
    bool mAttached = false;
    Vst2::ERect mRect{};
    std::vector<EventHandler> mEventHandlers;
    std::vector<Timer> mTimers;
    bool mInIdle = false;
};
} // namespace Sylo
