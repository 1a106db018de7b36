#pragma once
// The one instance of the instrument that the standalone program hosts: its two halves, the
// component handler, the delivery thread with the two message proxies, the last-state files and
// the editor's frame.
#include "standalonevst3/src/HostRunLoop.h"
#include "standalonevst3/src/StandalonePaths.h"
#include "standalonevst3/src/Vst3ConnectionPointProxy.h"
#include "standalonevst3/src/Vst3PluginHandler.h"
#include "standalonevst3/src/Vst3PluginLoader.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <atomic>
#include <memory>
#include <string>

namespace Sylo
{
// What the plug-in object needs of the window that shows the editor.
class Vst3ViewWindow
{
public:
    virtual ~Vst3ViewWindow() = default;
    // The X11 window the editor is embedded into.
    virtual void* GetNativeEditorParent() = 0;
    // Height that the window adds above the editor (its menu bar).
    virtual int GetExtraHeight() const = 0;
    // Outer size; centred on the main monitor, or keeping the present position.
    virtual void SetWindowSize(int width, int height, bool centre) = 0;
    virtual void ShowWindow() = 0;
    virtual void SetPlugin(class Vst3Plugin* plugin) = 0;
};

class Vst3Plugin : public Steinberg::IPlugFrame
{
public:
    // Takes the loader and creates the instances at once (unless it already has them).
    explicit Vst3Plugin(Vst3PluginLoader* loader);
    // Stops the delivery thread, saves the last state (when it was restored or could have been),
    // removes the editor, terminates and releases the instances.
    virtual ~Vst3Plugin();
    Vst3Plugin(const Vst3Plugin&) = delete;
    Vst3Plugin& operator=(const Vst3Plugin&) = delete;

    // The object is owned by the host; its count only serves the interface.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) SMTG_OVERRIDE;

    // Both halves exist and initialised.
    bool isValid() const { return mController != nullptr && mProcessor != nullptr && mInstancesCreated; }

    // Gives the controller the handler, connects the halves through the proxies and restores the
    // last state (when both files exist). True when the handler was accepted and both
    // connections were made. A last state that exists but is not restored (half a pair, a file
    // that cannot be read, contents the instrument refuses) is kept aside under another name and
    // said in words once (GetLastStateNotice).
    bool initController();
    // What start-up said about a last state it did not restore; empty when there was nothing to say.
    const std::string& GetLastStateNotice() const { return mLastStateNotice; }

    // Creates the editor and embeds it into the window; the editor is driven by the window's
    // message thread through the frame's run loop.
    void AttachView(Vst3ViewWindow* window);
    // Tells the editor it is removed and releases it; the window must still exist (its X11
    // window is the editor's parent).
    void DetachView();
    HostRunLoop& GetRunLoop() { return mRunLoop; }

    // Audio thread: the parameter changes for this block (swapped once per call).
    Steinberg::Vst::IParameterChanges* GetInputParameterChanges();
    // Audio thread: a MIDI controller value (0..1) for the parameter the plug-in maps to it.
    void SetMidiControllerValue(Steinberg::int16 channel, Steinberg::Vst::CtrlNumber controller, float value);

    Steinberg::Vst::IComponent* GetComponent() const { return mProcessor; }
    Steinberg::Vst::IEditController* GetController() const { return mController; }
    Vst3PluginHandler* GetHandler() const { return mHandler; }
    Steinberg::IPlugView* GetView() const { return mView; }

private:
    void RestoreLastState();
    // Reads the pair and hands it to the instance; empty when it was restored, else why not.
    std::string RestoreFrom(const StandalonePaths::LastStatePaths& paths);
    // Writes the instance's state as a pair of files.
    void SaveLastState();

    std::atomic<Steinberg::int32> mRefCount{1};
    Steinberg::Vst::IEditController* mController = nullptr;
    Steinberg::Vst::IComponent* mProcessor = nullptr;
    std::unique_ptr<Vst3PluginLoader> mLoader;
    Vst3PluginHandler* mHandler = nullptr; // one reference
    Steinberg::IPlugView* mView = nullptr;
    std::unique_ptr<Vst3PrivateCommunicationThread> mCommunicationThread;
    Vst3ViewWindow* mWindow = nullptr;
    HostRunLoop mRunLoop;
    bool mInstancesCreated = false;
    // The last state is saved only by an instance that went through initController: one that
    // never ran (a failed start) must not overwrite the state of the previous run.
    // Nor one whose last state was not restored and could not be kept aside.
    bool mSaveStateAtEnd = false;
    // The last state was read without the folder's lock and not restored: nothing there was
    // kept aside, so the state at quit is written beside the files, not over them.
    bool mSaveStateAside = false;
    std::string mLastStateNotice;
};
} // namespace Sylo
