#pragma once
// The program's own shortcuts wherever its window has the keyboard. The editor lives in an X
// window of its own, made by the plug-in's toolkit on its own X connection; once the pointer is
// over it or a click gave it the focus, X hands every key to that window, and the editor drops
// the keys it does not use. A passive grab of each shortcut on the main window makes X hand those
// keys to this program whenever the focus is in the main window or any window inside it, and only
// then.
#include <functional>
#include <vector>

namespace Sylo
{
class HostKeyGrab
{
public:
    struct Shortcut
    {
        unsigned long mKeySym;        // an X key symbol, held with Ctrl
        std::function<void()> mAction; // called on the message thread
    };

    // Grabs each key with Ctrl, also with Caps Lock or Num Lock on, on the X window, through a
    // connection of its own (watched by the message loop). A key that another program holds
    // already is left to it.
    HostKeyGrab(unsigned long window, std::vector<Shortcut> shortcuts);
    ~HostKeyGrab();
    HostKeyGrab(const HostKeyGrab&) = delete;
    HostKeyGrab& operator=(const HostKeyGrab&) = delete;

    // The number of shortcuts grabbed.
    int GetGrabbedCount() const { return mGrabbed; }

private:
    void ReadEvents();

    void* mDisplay = nullptr;
    unsigned long mWindow = 0;
    std::vector<Shortcut> mShortcuts;
    int mGrabbed = 0;
};
} // namespace Sylo
