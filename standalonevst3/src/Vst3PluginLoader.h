#pragma once
// Loading the plug-in library and creating the instance's two halves from its factory.
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <string>

namespace Sylo
{
// The loaded plug-in library. Exports used: "InitDll" and "ExitDll" when present, the Linux
// module hooks "ModuleEntry" and "ModuleExit" when present, and "GetPluginFactory" (required).
// The library is opened with RTLD_LOCAL: its copy of the GUI toolkit never meets ours.
struct Vst3PluginModule
{
    Vst3PluginModule() = default;
    ~Vst3PluginModule() { Unload(); }
    Vst3PluginModule(const Vst3PluginModule&) = delete;
    Vst3PluginModule& operator=(const Vst3PluginModule&) = delete;

    // Opens mPath (a bundle folder or the library), runs its entry hooks and takes its factory.
    // On any failure nothing stays loaded and mError says why (the system loader's own text
    // when it refused the library).
    bool Load();
    // Releases the factory (the one reference GetPluginFactory gave), runs the exit hooks and
    // closes the library. Nothing happens when nothing is loaded.
    void Unload();

    std::string mPath;
    std::string mError;
    void* mModule = nullptr;
    Steinberg::IPluginFactory* mFactory = nullptr;
};

// Creates and initialises the component and its controller from one factory class, and
// terminates and releases them.
class Vst3PluginLoader
{
public:
    // The factory is not owned; the host context is handed to both initialize calls.
    Vst3PluginLoader(Steinberg::IPluginFactory* factory, const Steinberg::PClassInfo& classInfo,
                     Steinberg::FUnknown* hostContext);
    virtual ~Vst3PluginLoader();
    Vst3PluginLoader(const Vst3PluginLoader&) = delete;
    Vst3PluginLoader& operator=(const Vst3PluginLoader&) = delete;

    // True when the component and the controller exist and both initialised with kResultOk.
    // An object that fails to initialise is released again and stays null.
    bool CreateInstances();
    // Terminates both halves (a component that is its own controller once) and releases the
    // one reference the loader holds on each.
    void ReleaseInstances();

    const Steinberg::PClassInfo& ClassInfo() const { return mClassInfo; }
    bool ControllerIsComponent() const { return mControllerIsComponent; }

    Steinberg::Vst::IComponent* mComponent = nullptr;
    Steinberg::Vst::IEditController* mController = nullptr;

private:
    Steinberg::IPluginFactory* mFactory;
    Steinberg::PClassInfo mClassInfo;
    Steinberg::FUnknown* mHostContext;
    // The component answered IEditController: mController is the same object and holds no
    // reference of its own.
    bool mControllerIsComponent = false;
};
} // namespace Sylo
