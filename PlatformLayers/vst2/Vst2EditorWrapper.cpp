/*
 * Adapts a VST 3 plug-in view to the VST 2.4 editor opcodes on Linux. It makes the controller's
 * editor view lazily, attaches it to the host's X11 window, and serves as both the view's
 * IPlugFrame and its run loop. GetRect and Open both go through MakeView, so whichever the host
 * calls first creates the view. Close detaches and releases the view and drops every registered
 * handler and timer, so the next Open starts from a fresh view. Idle, driven by effEditIdle, polls
 * the registered descriptors without blocking and fires due timers, while resizeView passes a new
 * view size on to the host through the adaptor.
 */
#include "PlatformLayers/vst2/Vst2EditorWrapper.h"

#include "PlatformLayers/vst2/Vst2Wrapper.h"

#include <algorithm>
#include <poll.h>

using namespace Steinberg;

namespace Sylo
{
Vst2EditorWrapper::Vst2EditorWrapper(Vst2Wrapper& wrapper, Vst::IEditController* controller)
    : mWrapper(wrapper), mController(controller)
{
}

// Close runs first because it calls removed() on an attached view before releasing it; ReleaseView
// then covers a view that GetRect made but that was never attached.
Vst2EditorWrapper::~Vst2EditorWrapper()
{
    Close();
    ReleaseView();
}

bool Vst2EditorWrapper::MakeView()
{
    // An existing view, made by an earlier GetRect or Open, is reused.
    if (mView != nullptr)
        return true;
    if (mController == nullptr)
        return false;
    mView = mController->createView(Vst::ViewType::kEditor);
    if (mView == nullptr)
        return false;
    // Only X11 embedding is offered here; a view that cannot embed is released at once, so mView
    // stays null and a later call tries afresh.
    if (mView->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        ReleaseView();
        return false;
    }
    return true;
}

void Vst2EditorWrapper::ReleaseView()
{
    if (mView == nullptr)
        return;
    // The frame is cleared before release, so the view keeps no pointer to this wrapper.
    mView->setFrame(nullptr);
    mView->release();
    mView = nullptr;
}

bool Vst2EditorWrapper::GetRect(Vst2::ERect** rect)
{
    if (rect == nullptr)
        return false;
    *rect = nullptr;
    if (!MakeView())
        return false;
    ViewRect size{};
    if (mView->getSize(&size) != kResultTrue)
        return false;
    // The rectangle lives in mRect, so the pointer handed back stays valid after return; a 400 by
    // 300 view gives top 0, left 0, bottom 300, right 400.
    mRect.top = 0;
    mRect.left = 0;
    mRect.bottom = static_cast<Vst2::VstInt16>(size.getHeight());
    mRect.right = static_cast<Vst2::VstInt16>(size.getWidth());
    *rect = &mRect;
    return true;
}

bool Vst2EditorWrapper::Open(void* parentWindow)
{
    // Opening while attached detaches first, so Close releases the old view and MakeView makes a
    // new one.
    if (mAttached)
        Close();
    if (parentWindow == nullptr || !MakeView())
        return false;
    // The frame is set before attached(), so the view can already reach it, and through
    // queryInterface the run loop, while it attaches.
    mView->setFrame(this);
    if (mView->attached(parentWindow, kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        ReleaseView();
        return false;
    }
    mAttached = true;
    return true;
}

void Vst2EditorWrapper::Close()
{
    if (!mAttached)
        return;
    // The flag is cleared first, so a second Close reached while this one runs returns at once.
    mAttached = false;
    if (mView != nullptr)
        mView->removed();
    // A view serves one attachment; the next open makes a fresh one.
    ReleaseView();
    // The handlers and timers belonged to the released view; dropping them keeps Idle from calling
    // into it.
    mEventHandlers.clear();
    mTimers.clear();
}

void Vst2EditorWrapper::Idle()
{
    // An Idle reached from inside a handler or timer returns at once instead of serving the same
    // entries again.
    if (mInIdle)
        return;
    mInIdle = true;
    // Handlers may unregister themselves (or others) while they run: work on copies and check
    // that each one is still registered before calling it.
    if (!mEventHandlers.empty())
    {
        std::vector<pollfd> fds;
        fds.reserve(mEventHandlers.size());
        for (const EventHandler& h : mEventHandlers)
            fds.push_back({h.mFd, POLLIN, 0});
        // The copy keeps index i of fds tied to the same handler even when the loop below removes
        // entries from mEventHandlers.
        const std::vector<EventHandler> handlers = mEventHandlers;
        // A zero timeout keeps the host's idle call from blocking.
        if (poll(fds.data(), static_cast<nfds_t>(fds.size()), 0) > 0)
        {
            for (size_t i = 0; i < fds.size(); ++i)
            {
                // Hang-up and error wake the handler too, so it can notice a closed descriptor.
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;
                // Both handler and descriptor must match, since one handler may have registered
                // several descriptors.
                const bool stillThere = std::any_of(mEventHandlers.begin(), mEventHandlers.end(), [&](const EventHandler& h) {
                    return h.mHandler == handlers[i].mHandler && h.mFd == handlers[i].mFd;
                });
                if (stillThere)
                    handlers[i].mHandler->onFDIsSet(handlers[i].mFd);
            }
        }
    }
    const Clock::time_point now = Clock::now();
    // Timers added during this pass are not in the copy and wait for the next Idle.
    const std::vector<Timer> timers = mTimers;
    for (const Timer& t : timers)
    {
        if (t.mDue > now)
            continue;
        auto it = std::find_if(mTimers.begin(), mTimers.end(), [&](const Timer& x) { return x.mHandler == t.mHandler; });
        if (it == mTimers.end())
            continue;
        // The next due time is counted from now, so a 16 ms timer served 40 ms late falls due 16
        // ms after this call, with no catch-up calls; it is set before onTimer, which may change
        // mTimers and invalidate the iterator.
        it->mDue = now + it->mInterval;
        t.mHandler->onTimer();
    }
    mInIdle = false;
}

tresult PLUGIN_API Vst2EditorWrapper::resizeView(IPlugView* view, ViewRect* newSize)
{
    // Only the view this wrapper made may resize through it.
    if (view == nullptr || newSize == nullptr || view != mView)
        return kInvalidArgument;
    // mRect is updated, so the next effEditGetRect reports the new size.
    mRect.bottom = static_cast<Vst2::VstInt16>(newSize->getHeight());
    mRect.right = static_cast<Vst2::VstInt16>(newSize->getWidth());
    // The host's answer to audioMasterSizeWindow is not checked; the view is told the requested
    // size either way.
    mWrapper.CallHost(Vst2::audioMasterSizeWindow, newSize->getWidth(), newSize->getHeight(), nullptr, 0.0f);
    return view->onSize(newSize);
}

tresult PLUGIN_API Vst2EditorWrapper::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;
    // Each call adds an entry; registering the same pair twice makes Idle poll it twice.
    mEventHandlers.push_back({handler, fd});
    return kResultTrue;
}

tresult PLUGIN_API Vst2EditorWrapper::unregisterEventHandler(Linux::IEventHandler* handler)
{
    const auto before = mEventHandlers.size();
    // Every registration of the handler goes, whatever its descriptor; kInvalidArgument when it
    // had none.
    mEventHandlers.erase(std::remove_if(mEventHandlers.begin(), mEventHandlers.end(),
                                        [&](const EventHandler& h) { return h.mHandler == handler; }),
                         mEventHandlers.end());
    return before != mEventHandlers.size() ? kResultTrue : kInvalidArgument;
}

tresult PLUGIN_API Vst2EditorWrapper::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // A zero interval would fall due on every Idle, so it is refused.
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    const std::chrono::milliseconds interval(milliseconds);
    // The first call comes one interval after registration.
    mTimers.push_back({handler, interval, Clock::now() + interval});
    return kResultTrue;
}

tresult PLUGIN_API Vst2EditorWrapper::unregisterTimer(Linux::ITimerHandler* handler)
{
    const auto before = mTimers.size();
    mTimers.erase(std::remove_if(mTimers.begin(), mTimers.end(), [&](const Timer& t) { return t.mHandler == handler; }),
                  mTimers.end());
    return before != mTimers.size() ? kResultTrue : kInvalidArgument;
}

tresult PLUGIN_API Vst2EditorWrapper::queryInterface(const TUID iid, void** obj)
{
    // The pointers handed out are not counted, since addRef and release do nothing; the adaptor
    // owns this object.
    if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
    {
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
} // namespace Sylo
