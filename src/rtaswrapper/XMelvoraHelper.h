#pragma once
// The linker's helper: the loaded plug-in file and, while the plug-in's editor is shown, the
// window that holds it.
#include "PlatformLayers/vst2/VstInterface.h"
#include "src/rtaswrapper/XMelvora.h"

#include <cstdint>
#include <memory>

namespace Sylo
{
class CVST2HostLinker;

class XMelvoraHelper
{
public:
    explicit XMelvoraHelper(CVST2HostLinker* owner) : mOwner(owner) {}
    virtual ~XMelvoraHelper();

    // Unloads the plug-in file (asserting that one was loaded).
    void FreeLibrary();

    // The window that holds the plug-in's editor while it is shown.
    struct EditorWindowRecord
    {
        CVST2HostLinker* mOwner = nullptr;
        void* mInstance = nullptr;
        void* mParent = nullptr;
        void* mChild = nullptr;
    };

    // Makes the child window for the editor rectangle in the host's window of the port; none
    // when the host has no window for the port. Throws CDAEError with the window system's error
    // when the class cannot be registered or the window cannot be made.
    void* MakeEditorWindow(intptr_t port, const Vst2::ERect* rect);
    // Destroys the editor's window (nothing when there is none).
    void DestroyEditorWindow();
    bool HasEditorWindow() const { return mEditorWindow != nullptr; }
    const EditorWindowRecord* GetEditorWindow() const { return mEditorWindow.get(); }

    CVST2HostLinker* mOwner;
    std::unique_ptr<EditorWindowRecord> mEditorWindow;
    std::unique_ptr<XMelvoraLoader> mLibLoader;
};
} // namespace Sylo
