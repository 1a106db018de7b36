// The VST 2.4 entry of the plug-in module. The VST 2.4 build is the VST3 module (same exports)
// with this function added: it wraps the processor class and its controller in our VST 2.4
// adaptor.
#include "PlatformLayers/vst2/Vst2Wrapper.h"
#include "src/StaticLib/SyloFactory.h"

#define SYLO_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// The VST 2.4 identity hosts keep in their projects: 'VtQm'.
constexpr Sylo::Vst2::VstInt32 kVst2UniqueId = Sylo::Vst2::FourCC('V', 't', 'Q', 'm');
// 1.1.0
constexpr Sylo::Vst2::VstInt32 kVst2Version = 1100;
} // namespace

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
    Sylo::Vst2::AEffect* effect = Sylo::Vst2Wrapper::Create(factory, processorId, kVst2UniqueId, kVst2Version, host);
    // The adaptor holds its own reference.
    factory->release();
    return effect;
}
