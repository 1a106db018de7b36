/*
 * Builds and tears down the child window that holds the plug-in's editor inside the host's window,
 * and unloads the plug-in file. MakeEditorWindow finds the host window for the port, registers the
 * editor window class when AcquireEditorWindowClass asks for it, and creates a visible child sized
 * from the host's client area and the editor rectangle. DestroyEditorWindow undoes this, and the
 * destructor calls it. The class use is given back on a failure, or when the made child is
 * destroyed, and the class is unregistered whenever ReleaseEditorWindowClass reports true.
 */
#include "src/rtaswrapper/XMelvoraHelper.h"

#include "PlatformLayers/rtas/RtasLibrary.h"
#include "SharedSources/SyloAssert.h"
#include "src/rtaswrapper/EditorEmbedding.h"

#include <dlfcn.h>

namespace Sylo
{
XMelvoraHelper::~XMelvoraHelper()
{
    DestroyEditorWindow();
}

void* XMelvoraHelper::MakeEditorWindow(intptr_t port, const Vst2::ERect* rect)
{
    if (!SYLO_ASSERT(port != 0) || !SYLO_ASSERT(rect != 0))
        return nullptr;
    IWindowService& windows = GetWindowService();
    mEditorWindow = std::make_unique<EditorWindowRecord>();
    mEditorWindow->mOwner = mOwner;
    // Without the port-to-window hook, or when it finds no window, nothing is made, but the empty
    // record stays.
    mEditorWindow->mParent = DigiExt::sPortToWindow ? DigiExt::sPortToWindow(port) : nullptr;
    if (mEditorWindow->mParent == nullptr)
        return nullptr;
    // Clipping children on the parent keeps the parent's painting out of the editor's area.
    if (const uint32_t style = windows.GetStyle(mEditorWindow->mParent); style != 0)
        windows.SetStyle(mEditorWindow->mParent, style | IWindowService::kClipChildren);
    if (mEditorWindow->mInstance == nullptr)
        mEditorWindow->mInstance = windows.GetModuleInstance();

    // Every failure from here on runs through this lambda, which throws, so control never comes
    // back to the caller.
    auto fail = [&](int32_t error) {
        mEditorWindow->mParent = nullptr;
        mEditorWindow->mInstance = nullptr;
        // The record holds no window: the class use it took is given back.
        if (ReleaseEditorWindowClass())
            windows.UnregisterClass(kEditorWindowClass);
        throw CDAEError(error);
    };
    if (AcquireEditorWindowClass())
    {
        int32_t error = 0;
        // A class that is already registered counts as success.
        if (!windows.RegisterClass(kEditorWindowClass, mEditorWindow->mInstance, &error)
            && error != IWindowService::kClassExists)
            fail(error);
    }
    WindowRect client;
    windows.GetClientRect(mEditorWindow->mParent, &client);
    const EditorGeometry g = ComputeEditorGeometry(client, *rect);
    int32_t error = 0;
    void* child = windows.CreateChildWindow(
        kEditorWindowClass, kEditorWindowTitle,
        IWindowService::kChild | IWindowService::kVisible | IWindowService::kClipChildren, g.mX, g.mY, g.mWidth,
        g.mHeight, mEditorWindow->mParent, &error);
    if (child == nullptr)
        fail(error);
    mEditorWindow->mChild = child;
    if (mEditorWindow->mOwner != nullptr)
        windows.SetUserData(child, mEditorWindow->mOwner);
    windows.Show(child);
    return child;
}

void XMelvoraHelper::DestroyEditorWindow()
{
    if (mEditorWindow == nullptr)
        return;
    IWindowService& windows = GetWindowService();
    if (mEditorWindow->mChild != nullptr)
    {
        windows.DestroyWindow(mEditorWindow->mChild);
        // The class use is given back only for a window that was actually made, which matches the
        // one taken in MakeEditorWindow.
        if (ReleaseEditorWindowClass())
            windows.UnregisterClass(kEditorWindowClass);
    }
    mEditorWindow.reset();
}

void XMelvoraHelper::FreeLibrary()
{
    if (!SYLO_ASSERT(mLibLoader))
        return;
    if (mLibLoader->mModule != nullptr)
        dlclose(mLibLoader->mModule);
    // Cleared so a second call closes nothing; the record itself, with its path, stays with the
    // helper.
    mLibLoader->mModule = nullptr;
    mLibLoader->mMain = nullptr;
}
} // namespace Sylo
