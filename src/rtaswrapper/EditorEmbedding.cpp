/*
 * Pure helpers for embedding the editor: a placement computed from two rectangles, a tick gate, a
 * key-event mapping, and a window-class use counter that is a plain integer kept on the main
 * thread.
 */
#include "src/rtaswrapper/EditorEmbedding.h"

namespace Sylo
{
namespace
{
// Editors open and close on the host's main thread only.
int32_t sClassUseCount = 0;
} // namespace

EditorGeometry ComputeEditorGeometry(const WindowRect& client, const Vst2::ERect& editor)
{
    const int32_t editorWidth = editor.right - editor.left;
    const int32_t editorHeight = editor.bottom - editor.top;
    const int32_t clientWidth = client.right - client.left;
    EditorGeometry g{};
    // Example: a client 600 wide and an editor 400 wide give mX = (600 - 400) / 2 = 100; an editor
    // wider than the client gets a negative offset.
    g.mX = editorWidth == clientWidth ? editor.left : (clientWidth - editorWidth) / 2;
    g.mY = client.bottom - editorHeight;
    g.mWidth = editorWidth;
    g.mHeight = client.top + editorHeight;
    return g;
}

bool TakeEditorIdleTick(uint32_t& lastTick, uint32_t now)
{
    if (now == lastTick)
        return false;
    lastTick = now;
    return true;
}

EditorKey MapKeyEvent(const EventRecord& event)
{
    EditorKey key{0, 0, 0.0f};
    // Only event kinds 3 and 4 are taken as keys; any other kind keeps opcode 0.
    if (event.what != 3 && event.what != 4)
        return key;
    key.mOpcode = event.what == 3 ? Vst2::effEditKeyDown : Vst2::effEditKeyUp;
    key.mIndex = static_cast<Vst2::VstInt32>(event.message & 0xFF);
    key.mModifiers = static_cast<float>(event.modifiers);
    return key;
}

bool AcquireEditorWindowClass()
{
    // Post-increment: true only for the call that finds the count at 0.
    return sClassUseCount++ == 0;
}

bool ReleaseEditorWindowClass()
{
    // A release with no matching acquire leaves the count at 0 and asks for no unregistration.
    if (sClassUseCount <= 0)
    {
        sClassUseCount = 0;
        return false;
    }
    return --sClassUseCount == 0;
}

int32_t EditorWindowClassCount()
{
    return sClassUseCount;
}
} // namespace Sylo
