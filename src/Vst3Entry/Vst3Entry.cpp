// Exports of the VST3 plug-in module. Only these symbols leave the module.
#include "src/StaticLib/SyloFactory.h"

#define SYLO_EXPORT extern "C" __attribute__((visibility("default")))

SYLO_EXPORT Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return Sylo::GetSyloPluginFactory();
}

// Windows hosts may call these; they do nothing.
SYLO_EXPORT bool InitDll()
{
    return true;
}

SYLO_EXPORT bool ExitDll()
{
    return true;
}

// What Linux VST3 hosts call after loading and before unloading the module.
SYLO_EXPORT bool ModuleEntry(void*)
{
    return true;
}

SYLO_EXPORT bool ModuleExit()
{
    return true;
}
