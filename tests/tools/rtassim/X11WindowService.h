#pragma once
// The simulated host's windows on a real X server, so that a plug-in editor can be embedded in
// them: child windows are X windows, their handles the X window ids. Window classes, styles and
// user data are kept here (X has none of them).
#include "PlatformLayers/rtas/RtasLibrary.h"

#include <map>
#include <string>

struct _XDisplay;

namespace Sylo::RtasSim
{
class X11WindowService final : public IWindowService
{
public:
    // Opens the display of $DISPLAY; IsOpen() is false when there is none.
    X11WindowService();
    ~X11WindowService() override;
    bool IsOpen() const { return mDisplay != nullptr; }
    // X errors seen since the service was made (the process's handler counts them instead of
    // ending the process).
    static int ErrorCount();

    bool RegisterClass(const std::string& name, void* instance, int32_t* error) override;
    bool UnregisterClass(const std::string& name) override;
    void* CreateChildWindow(const std::string& className, const std::string& title, uint32_t style, int32_t x,
                            int32_t y, int32_t width, int32_t height, void* parent, int32_t* error) override;
    void DestroyWindow(void* window) override;
    bool GetClientRect(void* window, WindowRect* rect) override;
    uint32_t GetStyle(void* window) override;
    void SetStyle(void* window, uint32_t style) override;
    void SetUserData(void* window, void* data) override;
    void Show(void* window) override;
    void* GetModuleInstance() override { return &mModule; }

    // A top-level host window of the given size, mapped.
    void* MakeHostWindow(int32_t width, int32_t height);
    // Handles pending events of the host's connection.
    void Pump();
    int ChildCount(void* window);

private:
    _XDisplay* mDisplay = nullptr;
    std::map<std::string, bool> mClasses;
    std::map<void*, uint32_t> mStyles;
    std::map<void*, void*> mUserData;
    std::map<void*, bool> mOwned;
    int mModule = 0;
};
} // namespace Sylo::RtasSim
