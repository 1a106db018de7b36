#pragma once
// The plain rules of embedding the plug-in's editor in the host's window: where the child window
// goes, the process-wide use count of its window class, how often the editor is idled and which
// host key events reach it.
#include "PlatformLayers/rtas/RtasLibrary.h"
#include "PlatformLayers/vst2/VstInterface.h"

#include <cstdint>

namespace Sylo
{
constexpr const char* kEditorWindowClass = "TemplateLocal";
constexpr const char* kEditorWindowTitle = "Window";

struct EditorGeometry
{
    int32_t mX;
    int32_t mY;
    int32_t mWidth;
    int32_t mHeight;
};

// The editor centred in the host window's client area (at the editor's own left when exactly as
// wide), its bottom edge on the client's bottom edge.
EditorGeometry ComputeEditorGeometry(const WindowRect& client, const Vst2::ERect& editor);

// True when the host's tick moved on since the last editor idle (which it then records): the
// editor is idled at most once per host tick.
bool TakeEditorIdleTick(uint32_t& lastTick, uint32_t now);

// A host key event as the plug-in's editor gets it: opcode 0 when the event is not a key.
struct EditorKey
{
    Vst2::VstInt32 mOpcode;
    Vst2::VstInt32 mIndex;
    float mModifiers;
};
EditorKey MapKeyEvent(const EventRecord& event);

// The process-wide count of open editor windows; the class is registered while it is above 0.
// Acquire answers true when the caller must register the class (the count went from 0 to 1).
bool AcquireEditorWindowClass();
// True when the caller must unregister the class (the count went back to 0). Never below 0.
bool ReleaseEditorWindowClass();
int32_t EditorWindowClassCount();
} // namespace Sylo
