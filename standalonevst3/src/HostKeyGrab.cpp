#include "standalonevst3/src/HostKeyGrab.h"

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace Sylo
{
namespace
{
// The lock keys do not change a shortcut: each is grabbed with every combination of them.
constexpr unsigned kLockCombinations[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

bool sGrabRefused = false;

int NoteRefusedGrab(Display*, XErrorEvent* event)
{
    if (event->error_code == BadAccess)
        sGrabRefused = true;
    return 0;
}

Display* AsDisplay(void* display)
{
    return static_cast<Display*>(display);
}
} // namespace

HostKeyGrab::HostKeyGrab(unsigned long window, std::vector<Shortcut> shortcuts)
    : mWindow(window), mShortcuts(std::move(shortcuts))
{
    if (mWindow == 0)
        return;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    mDisplay = display;
    for (const Shortcut& shortcut : mShortcuts)
    {
        const KeyCode code = XKeysymToKeycode(display, shortcut.mKeySym);
        if (code == 0)
            continue; // not on this keyboard
        // Another program's grab of the same key answers BadAccess: noted here, not reported as
        // a fault of this program.
        XSync(display, False);
        sGrabRefused = false;
        const auto previous = XSetErrorHandler(&NoteRefusedGrab);
        for (const unsigned locks : kLockCombinations)
            XGrabKey(display, code, ControlMask | locks, mWindow, False, GrabModeAsync, GrabModeAsync);
        XSync(display, False);
        XSetErrorHandler(previous);
        mGrabbed += sGrabRefused ? 0 : 1;
    }
    juce::LinuxEventLoop::registerFdCallback(ConnectionNumber(display), [this](int) { ReadEvents(); });
}

HostKeyGrab::~HostKeyGrab()
{
    if (mDisplay == nullptr)
        return;
    Display* display = AsDisplay(mDisplay);
    juce::LinuxEventLoop::unregisterFdCallback(ConnectionNumber(display));
    // Closing the connection lets go of its grabs (the window may be gone already).
    XCloseDisplay(display);
    mDisplay = nullptr;
}

void HostKeyGrab::ReadEvents()
{
    Display* display = AsDisplay(mDisplay);
    while (XPending(display) > 0)
    {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress)
            continue;
        const KeySym sym = XLookupKeysym(&event.xkey, 0);
        for (const Shortcut& shortcut : mShortcuts)
            if (shortcut.mKeySym == sym && shortcut.mAction)
                shortcut.mAction();
    }
}
} // namespace Sylo
