// Exports of the VST3 plug-in module. Only these symbols leave the module.
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/ConnectionDescriptors.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/VST3/ProcessorInfo.h"
#include "src/StaticLib/SyloFactory.h"

#define SYLO_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// The process-wide tables live as long as the module: made on first use, freed when the host
// unloads the module. Constructed at load, before any of them, so it is destroyed after every
// other static object of the module, when nothing uses them any more.
struct ModuleLifetime
{
    ~ModuleLifetime()
    {
        Sylo::ParameterDescriptors::DestroyAtUnload();
        Sylo::MultiTimbralConnectionDescriptors::DestroyAtUnload();
        Sylo::CpuInfo::DestroyAtUnload();
    }
};
const ModuleLifetime sModuleLifetime;
} // namespace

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
