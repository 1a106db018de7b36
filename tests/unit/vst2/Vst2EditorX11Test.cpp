// The instrument's editor through the VST 2.4 adaptor in a real X11 window, as a VST 2.4 host on
// Linux shows it: the rectangle, effEditOpen with the host window's id, effEditIdle as the only
// run loop, effEditClose; three cycles without an X error. Needs an X server (ctest runs it under
// xvfb-run) and the editor view; skipped without either.
#include "PlatformLayers/vst2/Vst2Wrapper.h"
#include "src/StaticLib/SyloFactory.h"
#include "tests/unit/vst2/Vst2HostRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// Last: its macros (None, Bool, ...) would clash with the headers above.
#include <X11/Xlib.h>

namespace Sylo
{
namespace
{
using TestSupport::Dispatch;
using TestSupport::Vst2HostRig;

int sXErrors = 0;

int CountXError(Display*, XErrorEvent* event)
{
    ++sXErrors;
    std::fprintf(stderr, "X error: code %d request %d\n", event->error_code, event->request_code);
    return 0;
}

int ChildCount(Display* display, Window window)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return -1;
    if (children != nullptr)
        XFree(children);
    return static_cast<int>(count);
}

// A desktop's window manager has these atoms; Xvfb alone does not, and the toolkit only looks them
// up (a missing one would show as an X error that a real host never sees).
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
    for (const char* name : kNames)
        XInternAtom(display, name, False);
    XSync(display, False);
}

// Serves the host's own X events and the plug-in's idle for a while.
void RunHostLoop(Display* display, Vst2::AEffect* e, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
        }
        Dispatch(e, Vst2::effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XSync(display, False);
}

TEST(Vst2EditorX11, OpensAndClosesInARealWindow)
{
    const char* displayName = std::getenv("DISPLAY");
    if (displayName == nullptr || displayName[0] == 0)
        GTEST_SKIP() << "no X server";
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "cannot open the X display";
    CreateWindowManagerAtoms(display);

    Vst2HostRig host;
    Steinberg::IPluginFactory* factory = GetSyloPluginFactory();
    Steinberg::TUID cid{};
    kSyloProcessorUID.toTUID(cid);
    Vst2::AEffect* e = Vst2Wrapper::Create(factory, cid, Vst2::FourCC('V', 't', 'Q', 'm'), 1100, &Vst2HostRig::Callback);
    factory->release();
    ASSERT_NE(e, nullptr);
    if ((e->flags & Vst2::effFlagsHasEditor) == 0)
    {
        Dispatch(e, Vst2::effClose);
        XCloseDisplay(display);
        GTEST_SKIP() << "the plug-in has no editor view";
    }
    Dispatch(e, Vst2::effOpen);
    Dispatch(e, Vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    Dispatch(e, Vst2::effMainsChanged, 0, 1);

    XErrorHandler previous = XSetErrorHandler(&CountXError);
    sXErrors = 0;
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        SCOPED_TRACE(cycle);
        Vst2::ERect* rect = nullptr;
        ASSERT_EQ(Dispatch(e, Vst2::effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        const int width = rect->right - rect->left;
        const int height = rect->bottom - rect->top;
        EXPECT_GT(width, 100);
        EXPECT_GT(height, 100);

        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                                  static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0);
        XSelectInput(display, window, StructureNotifyMask | SubstructureNotifyMask);
        XMapWindow(display, window);
        XSync(display, False);

        ASSERT_EQ(Dispatch(e, Vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(window))), 1);
        RunHostLoop(display, e, 300);
        EXPECT_GE(ChildCount(display, window), 1) << "the editor is not inside the host's window";

        Dispatch(e, Vst2::effEditClose);
        RunHostLoop(display, e, 50);
        EXPECT_EQ(ChildCount(display, window), 0) << "the editor left a window behind";
        XDestroyWindow(display, window);
        XSync(display, False);
    }
    XSetErrorHandler(previous);
    EXPECT_EQ(sXErrors, 0);

    Dispatch(e, Vst2::effMainsChanged, 0, 0);
    Dispatch(e, Vst2::effClose);
    XCloseDisplay(display);
}
} // namespace
} // namespace Sylo
