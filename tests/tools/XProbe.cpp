/*
 * Keeps one module-wide X connection, opened on demand by Open and dropped by Close, which every
 * other function uses; each returns false, 0 or nothing while it is not open. The error handler
 * counts every error into an atomic counter that ErrorCount reads and nothing resets. Click,
 * Button and ControlKey fake pointer and key events through XTest, and Move fakes motion; each
 * flushes or syncs so the server has the events before it returns. The window helpers create,
 * focus, poll and destroy windows on this same connection, and Grab reads a window's pixels into
 * packed 0xAARRGGBB values.
 */
#include "XProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <cstdio>

namespace Sylo::TestHost::XProbe
{
namespace
{
// Null until Open succeeds, and again after Close.
Display* sDisplay = nullptr;
// Incremented only by OnXError and read by ErrorCount.
std::atomic<int> sErrors{0};

// XSetErrorHandler is process-wide, so this sees errors from every Display of the process;
// returning instead of exiting lets the test go on and report the count.
int OnXError(Display* display, XErrorEvent* event)
{
    char text[128] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::printf("X error: %s (request %d, minor %d, resource 0x%lx)\n", text, event->request_code,
                event->minor_code, event->resourceid);
    ++sErrors;
    return 0;
}
} // namespace

// A second call reuses the open connection; the null name makes Xlib read $DISPLAY.
bool Open()
{
    if (sDisplay == nullptr)
        sDisplay = XOpenDisplay(nullptr);
    return sDisplay != nullptr;
}

// The pointer is cleared in both cases, so a later Open makes a fresh connection.
void Close()
{
    if (sDisplay != nullptr)
        XCloseDisplay(sDisplay);
    sDisplay = nullptr;
}

void InstallErrorHandler()
{
    XSetErrorHandler(OnXError);
}

int ErrorCount()
{
    return sErrors.load();
}

void CreateWindowManagerAtoms()
{
    if (sDisplay == nullptr)
        return;
    // Interned with onlyIfExists False, so the server creates each missing name; the returned
    // atoms are discarded because only their existence matters.
    static const char* const kNames[] = {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
        "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
        "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
        "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
        "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE", "_NET_WM_WINDOW_TYPE_COMBO",
        "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_NAME", "_NET_WM_ICON", "_NET_WM_PID", "UTF8_STRING",
        "_NET_ACTIVE_WINDOW", "_NET_SUPPORTED", "_WIN_HINTS", "KWM_WIN_DECORATION",
        "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"};
    for (const char* name : kNames)
        XInternAtom(sDisplay, name, False);
    // Waits until the server has created them all, before the toolkit looks any of them up.
    XSync(sDisplay, False);
}

void Sync()
{
    if (sDisplay != nullptr)
        XSync(sDisplay, False);
}

bool Click(int x, int y)
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Only the extension's presence matters; the four out values are not used.
    if (sDisplay == nullptr || !XTestQueryExtension(sDisplay, &eventBase, &errorBase, &major, &minor))
        return false;
    // Screen -1 means the pointer's current screen; button 1 is the left button.
    XTestFakeMotionEvent(sDisplay, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(sDisplay, 1, True, CurrentTime);
    XTestFakeButtonEvent(sDisplay, 1, False, CurrentTime);
    // Flush sends the events without waiting for the server, unlike ControlKey, which syncs.
    XFlush(sDisplay);
    return true;
}

// Half of Click, so a caller can hold the button across Move calls for a drag.
bool Button(int x, int y, bool down)
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (sDisplay == nullptr || !XTestQueryExtension(sDisplay, &eventBase, &errorBase, &major, &minor))
        return false;
    XTestFakeMotionEvent(sDisplay, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(sDisplay, 1, down ? True : False, CurrentTime);
    XFlush(sDisplay);
    return true;
}

bool Move(int x, int y)
{
    // Unlike Click and Button, this does not query the XTest extension.
    if (sDisplay == nullptr)
        return false;
    XTestFakeMotionEvent(sDisplay, -1, x, y, CurrentTime);
    XFlush(sDisplay);
    return true;
}

bool ControlKey(unsigned long keySym)
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (sDisplay == nullptr || !XTestQueryExtension(sDisplay, &eventBase, &errorBase, &major, &minor))
        return false;
    const KeyCode control = XKeysymToKeycode(sDisplay, XK_Control_L);
    const KeyCode key = XKeysymToKeycode(sDisplay, keySym);
    // A keycode of 0 means the current keymap has no key for that symbol.
    if (control == 0 || key == 0)
        return false;
    // Nested order (Ctrl down, key down, key up, Ctrl up), so the key arrives while Ctrl is held.
    XTestFakeKeyEvent(sDisplay, control, True, CurrentTime);
    XTestFakeKeyEvent(sDisplay, key, True, CurrentTime);
    XTestFakeKeyEvent(sDisplay, key, False, CurrentTime);
    XTestFakeKeyEvent(sDisplay, control, False, CurrentTime);
    XSync(sDisplay, False);
    return true;
}

uintptr_t CreateFocusedChild(uintptr_t parent, int width, int height)
{
    // A zero parent is rejected rather than passed to the server.
    if (sDisplay == nullptr || parent == 0)
        return 0;
    const Window window = XCreateSimpleWindow(sDisplay, static_cast<Window>(parent), 0, 0, static_cast<unsigned>(width),
                                              static_cast<unsigned>(height), 0, 0, 0);
    // Key events are selected so that TakeKeyPresses can find them queued for this window.
    XSelectInput(sDisplay, window, KeyPressMask | KeyReleaseMask | ExposureMask);
    XMapRaised(sDisplay, window);
    // The window must be viewable before focus is set; focusing an unviewable window is a BadMatch
    // error.
    XSync(sDisplay, False);
    XSetInputFocus(sDisplay, window, RevertToParent, CurrentTime);
    XSync(sDisplay, False);
    return static_cast<uintptr_t>(window);
}

int TakeKeyPresses(uintptr_t window)
{
    if (sDisplay == nullptr)
        return 0;
    // Syncing first pulls every event the server has already sent into the local queue.
    XSync(sDisplay, False);
    int presses = 0;
    XEvent event;
    // Removes the window's KeyPress events one by one without blocking; releases and other events
    // stay queued, and removed presses are not counted again on the next call.
    while (XCheckTypedWindowEvent(sDisplay, static_cast<Window>(window), KeyPress, &event))
        ++presses;
    return presses;
}

void DestroyWindow(uintptr_t window)
{
    if (sDisplay == nullptr || window == 0)
        return;
    XDestroyWindow(sDisplay, static_cast<Window>(window));
    // Waits for the destruction, so any error is counted before the caller goes on.
    XSync(sDisplay, False);
}

bool Grab(uintptr_t window, int width, int height, std::vector<uint32_t>& pixels, std::string& error)
{
    if (sDisplay == nullptr)
    {
        error = "no X connection";
        return false;
    }
    XSync(sDisplay, False);
    XImage* image = XGetImage(sDisplay, static_cast<Window>(window), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        error = "XGetImage failed";
        return false;
    }
    // Row-major, index y * width + x; on either failure above, pixels is left untouched.
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned long p = XGetPixel(image, x, y);
            // The shifts assume 8-bit channels at bits 16, 8 and 0: with masks 0xff0000, 0xff00
            // and 0xff, p = 0x336699 gives r 0x33, g 0x66, b 0x99, stored as 0xff336699.
            const uint32_t r = static_cast<uint32_t>((p & image->red_mask) >> 16) & 0xff;
            const uint32_t g = static_cast<uint32_t>((p & image->green_mask) >> 8) & 0xff;
            const uint32_t b = static_cast<uint32_t>(p & image->blue_mask) & 0xff;
            pixels[static_cast<size_t>(y * width + x)] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    XDestroyImage(image);
    return true;
}
} // namespace Sylo::TestHost::XProbe
