#pragma once
// The test host's own look at the X server, apart from the toolkit: an error handler that counts
// every X error of the process, the window-manager atoms a bare X server lacks, and window grabs.
#include <cstdint>
#include <string>
#include <vector>

namespace Sylo::TestHost::XProbe
{
// Opens the probe's own connection to $DISPLAY; false when there is no X server.
bool Open();
void Close();
// Counts (and prints) every X error of the process from now on.
void InstallErrorHandler();
int ErrorCount();
// Creates the window-manager atoms that the toolkit only looks up (a bare X server has no
// window manager to create them), so that its property changes do not fail with BadAtom.
void CreateWindowManagerAtoms();
// Reads width x height pixels of a window (with its child windows) as 0xAARRGGBB, alpha 255.
bool Grab(uintptr_t window, int width, int height, std::vector<uint32_t>& pixels, std::string& error);
void Sync();
// A left click at a point of the screen through the XTest extension; false without it.
bool Click(int x, int y);
// Moves the pointer to (x, y) and presses or releases the left button there.
bool Button(int x, int y, bool down);
// Moves the pointer to (x, y) (a drag while a button is held).
bool Move(int x, int y);
// Presses and releases a key (an X key symbol) with Ctrl held, through the XTest extension, as
// a person at the keyboard does; false without the extension.
bool ControlKey(unsigned long keySym);
// A window of the probe's own connection inside `parent`, mapped, with the keyboard focus: a
// stand-in for the window of an editor made by another toolkit. 0 on failure.
uintptr_t CreateFocusedChild(uintptr_t parent, int width, int height);
// The key presses that reached a window made by CreateFocusedChild since the last call.
int TakeKeyPresses(uintptr_t window);
void DestroyWindow(uintptr_t window);
} // namespace Sylo::TestHost::XProbe
