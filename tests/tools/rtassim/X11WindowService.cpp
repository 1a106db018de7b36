/*
 * Implements the simulated host's window service on an X display, using each X window id, cast
 * through uintptr_t, as the window handle. The constructor opens the display, installs a
 * process-wide handler that counts X errors, and interns window-manager atoms that the plug-in's
 * toolkit looks up. Classes, styles, user data and ownership are kept in maps keyed by handle, and
 * only host windows from MakeHostWindow are owned and destroyed with the service. Requests that
 * create, destroy or map windows are followed by XSync, so errors and the window tree are current
 * when a call returns.
 */
#include "tests/tools/rtassim/X11WindowService.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <X11/Xlib.h>

namespace Sylo::RtasSim
{
namespace
{
std::atomic<int> sErrors{0};

// Counts each error, prints its error and request codes to stderr, and returns 0 so Xlib carries
// on.
int CountError(Display*, XErrorEvent* event)
{
    ++sErrors;
    std::fprintf(stderr, "X error: code %d request %d\n", event->error_code, event->request_code);
    return 0;
}

Window Id(void* window)
{
    return static_cast<Window>(reinterpret_cast<uintptr_t>(window));
}

void* Handle(Window window)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(window));
}

// A desktop's window manager has these atoms; a bare X server does not, and the plug-in's toolkit
// only looks them up.
void CreateWindowManagerAtoms(Display* display)
{
    static const char* const kNames[] = {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING",
        "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE",
        "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
        "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
        "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE", "_NET_WM_NAME", "_NET_WM_ICON", "_NET_WM_PID",
        "UTF8_STRING", "_NET_ACTIVE_WINDOW", "_NET_SUPPORTED", "_WIN_HINTS", "KWM_WIN_DECORATION",
        "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"};
    // With only_if_exists False each missing name is created; XSync makes sure the server holds
    // them before the plug-in looks.
    for (const char* name : kNames)
        XInternAtom(display, name, False);
    XSync(display, False);
}
} // namespace

X11WindowService::X11WindowService()
{
    mDisplay = XOpenDisplay(nullptr);
    if (mDisplay == nullptr)
        return;
    XSetErrorHandler(&CountError);
    CreateWindowManagerAtoms(mDisplay);
}

// Destroys only windows marked owned, the host windows; children made for the plug-in are left to
// its DestroyWindow calls.
X11WindowService::~X11WindowService()
{
    if (mDisplay == nullptr)
        return;
    for (auto& [window, owned] : mOwned)
        if (owned)
            XDestroyWindow(mDisplay, Id(window));
    XSync(mDisplay, False);
    XCloseDisplay(mDisplay);
}

int X11WindowService::ErrorCount()
{
    return sErrors.load();
}

// mClasses[name] inserts false for an unseen name, so a first registration passes and a repeat is
// refused with kClassExists until UnregisterClass clears it.
bool X11WindowService::RegisterClass(const std::string& name, void*, int32_t* error)
{
    if (mClasses[name])
    {
        if (error != nullptr)
            *error = kClassExists;
        return false;
    }
    mClasses[name] = true;
    return true;
}

// Returns whether the class was registered; an unknown name is recorded as unregistered.
bool X11WindowService::UnregisterClass(const std::string& name)
{
    const bool was = mClasses[name];
    mClasses[name] = false;
    return was;
}

void* X11WindowService::CreateChildWindow(const std::string& className, const std::string& title, uint32_t style,
                                          int32_t x, int32_t y, int32_t width, int32_t height, void* parent,
                                          int32_t* error)
{
    // Fails with error 1407 when there is no display, the class is not registered, or there is no
    // parent.
    if (mDisplay == nullptr || !mClasses[className] || parent == nullptr)
    {
        if (error != nullptr)
            *error = 1407;
        return nullptr;
    }
    // Sizes below 1 become 1, since X refuses a window of width or height 0.
    const Window child = XCreateSimpleWindow(mDisplay, Id(parent), x, y, static_cast<unsigned>(std::max(width, 1)),
                                             static_cast<unsigned>(std::max(height, 1)), 0, 0, 0);
    XStoreName(mDisplay, child, title.c_str());
    XSync(mDisplay, False);
    mStyles[Handle(child)] = style;
    // Children are recorded as not owned, so the destructor leaves them alone.
    mOwned[Handle(child)] = false;
    return Handle(child);
}

void X11WindowService::DestroyWindow(void* window)
{
    if (mDisplay == nullptr || window == nullptr)
        return;
    XDestroyWindow(mDisplay, Id(window));
    XSync(mDisplay, False);
    mStyles.erase(window);
    mUserData.erase(window);
    mOwned.erase(window);
}

// The client rect is the whole window at origin 0,0; it fails when X cannot read the window's
// attributes.
bool X11WindowService::GetClientRect(void* window, WindowRect* rect)
{
    XWindowAttributes a{};
    if (mDisplay == nullptr || rect == nullptr || XGetWindowAttributes(mDisplay, Id(window), &a) == 0)
        return false;
    *rect = {0, 0, a.width, a.height};
    return true;
}

// A window with no recorded style reports 0.
uint32_t X11WindowService::GetStyle(void* window)
{
    auto it = mStyles.find(window);
    return it != mStyles.end() ? it->second : 0;
}

void X11WindowService::SetStyle(void* window, uint32_t style)
{
    mStyles[window] = style;
}

void X11WindowService::SetUserData(void* window, void* data)
{
    mUserData[window] = data;
}

void X11WindowService::Show(void* window)
{
    if (mDisplay == nullptr)
        return;
    XMapWindow(mDisplay, Id(window));
    XSync(mDisplay, False);
}

// Made on the root window and mapped at once, then recorded as visible and owned.
void* X11WindowService::MakeHostWindow(int32_t width, int32_t height)
{
    if (mDisplay == nullptr)
        return nullptr;
    const Window window = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0,
                                              static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0);
    XMapWindow(mDisplay, window);
    XSync(mDisplay, False);
    mStyles[Handle(window)] = kVisible;
    mOwned[Handle(window)] = true;
    return Handle(window);
}

// Drains the connection's queue and discards each event, so it does not grow across blocks.
void X11WindowService::Pump()
{
    if (mDisplay == nullptr)
        return;
    while (XPending(mDisplay) > 0)
    {
        XEvent event;
        XNextEvent(mDisplay, &event);
    }
}

// XSync first so requests still queued on this connection show in the tree; returns -1 with no
// display or a failed query, and frees the list XQueryTree allocates.
int X11WindowService::ChildCount(void* window)
{
    if (mDisplay == nullptr)
        return -1;
    XSync(mDisplay, False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(mDisplay, Id(window), &root, &parent, &children, &count) == 0)
        return -1;
    if (children != nullptr)
        XFree(children);
    return static_cast<int>(count);
}
} // namespace Sylo::RtasSim
