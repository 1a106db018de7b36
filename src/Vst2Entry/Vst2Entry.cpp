// The VST 2.4 entry of the plug-in module. The VST 2.4 build is the VST3 module (same exports)
// with this function added: it wraps the processor class and its controller in our VST 2.4
// adaptor.
#include "PlatformLayers/vst2/Vst2Wrapper.h"
#include "SharedSources/SyloIdentity.h"
#include "src/StaticLib/SyloFactory.h"

#define SYLO_EXPORT extern "C" __attribute__((visibility("default")))

SYLO_EXPORT Sylo::Vst2::AEffect* VSTPluginMain(Sylo::Vst2::HostCallback host)
{
    if (host == nullptr)
        return nullptr;
    // A host that answers 0 is not a VST 2.x host: nothing is created.
    if (host(nullptr, Sylo::Vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    Steinberg::IPluginFactory* factory = Sylo::GetSyloPluginFactory();
    if (factory == nullptr)
        return nullptr;
    Steinberg::TUID processorId{};
    Sylo::kSyloProcessorUID.toTUID(processorId);
    // The VST 2.4 id and version are what hosts keep in their projects.
    Sylo::Vst2::AEffect* effect = Sylo::Vst2Wrapper::Create(factory, processorId, Sylo::Identity::kVst2UniqueId,
                                                            Sylo::Identity::kVst2Version, host);
    // The adaptor holds its own reference.
    factory->release();
    return effect;
}
