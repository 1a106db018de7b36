/*
 * Publishes the plugin's class factory as one shared, reference-counted object guarded by
 * sFactoryMutex. GetSyloPluginFactory builds it on the first call and registers the processor and
 * controller classes, each with a creation callback. Later calls add a reference to the same
 * object. Its destructor clears sFactory under the same mutex, so the next call builds a new
 * factory.
 */
#include "src/StaticLib/SyloFactory.h"

#include "PlatformLayers/vst3/PluginFactory.h"
#include "src/StaticLib/SyloController.h"
#include "src/StaticLib/SyloProcessor.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cstring>
#include <mutex>
#include <new>

using namespace Steinberg;

namespace Sylo
{
const FUID kSyloProcessorUID(Identity::kProcessorClassId[0], Identity::kProcessorClassId[1],
                             Identity::kProcessorClassId[2], Identity::kProcessorClassId[3]);
const FUID kSyloControllerUID(Identity::kControllerClassId[0], Identity::kControllerClassId[1],
                              Identity::kControllerClassId[2], Identity::kControllerClassId[3]);

namespace
{
class SyloPluginFactory;
SyloPluginFactory* sFactory = nullptr;
std::mutex sFactoryMutex;

// Clears the singleton when the host releases its last reference, so that a later
// GetPluginFactory builds a fresh factory instead of handing out a destroyed one.
class SyloPluginFactory final : public PluginFactory
{
public:
    using PluginFactory::PluginFactory;
    // The comparison keeps any factory other than the published one from clearing the pointer.
    ~SyloPluginFactory() override
    {
        std::lock_guard<std::mutex> lock(sFactoryMutex);
        if (sFactory == this)
            sFactory = nullptr;
    }
};

FUnknown* CreateProcessor(void*)
{
    // A constructor that throws has released what it built; the host gets no object.
    try
    {
        // The nothrow form yields nullptr when allocation fails; exceptions from the constructor
        // itself land in the catch below.
        auto* processor = new (std::nothrow) SyloProcessor();
        if (processor == nullptr)
            return nullptr;
        // Converting to the interface first makes the returned FUnknown pointer come from that
        // base.
        return static_cast<Vst::IAudioProcessor*>(processor);
    }
    catch (...)
    {
        return nullptr;
    }
}

FUnknown* CreateController(void*)
{
    try
    {
        auto* controller = new (std::nothrow) SyloController();
        if (controller == nullptr)
            return nullptr;
        return static_cast<Vst::IEditController*>(controller);
    }
    catch (...)
    {
        return nullptr;
    }
}

void Copy(char8* out, size_t size, const char* text)
{
    // size must be at least 1; longer text is cut to size - 1 characters, and the last byte is
    // always set to zero.
    std::strncpy(out, text, size - 1);
    out[size - 1] = 0;
}

PClassInfo2 MakeClassInfo(const FUID& uid, const char* category, int32 flags, const char* subCategories)
{
    PClassInfo2 info{};
    uid.toTUID(info.cid);
    // Hosts may create any number of processors and controllers from these entries.
    info.cardinality = PClassInfo::kManyInstances;
    Copy(info.category, sizeof(info.category), category);
    Copy(info.name, sizeof(info.name), kSyloPluginName);
    info.classFlags = static_cast<uint32>(flags);
    Copy(info.subCategories, sizeof(info.subCategories), subCategories);
    Copy(info.vendor, sizeof(info.vendor), "");
    Copy(info.version, sizeof(info.version), kSyloVersion);
    Copy(info.sdkVersion, sizeof(info.sdkVersion), kSyloSdkVersion);
    return info;
}
} // namespace

IPluginFactory* GetSyloPluginFactory()
{
    std::lock_guard<std::mutex> lock(sFactoryMutex);
    // Both the lookup and the creation run under the lock, so concurrent first calls still end up
    // sharing one factory.
    if (sFactory != nullptr)
    {
        sFactory->addRef();
        return sFactory;
    }
    PFactoryInfo factoryInfo(kSyloVendor, kSyloVendorUrl, kSyloVendorEmail, PFactoryInfo::kUnicode);
    auto* factory = new (std::nothrow) SyloPluginFactory(factoryInfo);
    if (factory == nullptr)
        return nullptr;
    factory->RegisterClass(MakeClassInfo(kSyloProcessorUID, kVstAudioEffectClass, Vst::kDistributable,
                                         kSyloSubCategories),
                           &CreateProcessor);
    // The controller entry carries no class flags and an empty subcategory string.
    factory->RegisterClass(MakeClassInfo(kSyloControllerUID, kVstComponentControllerClass, 0, ""),
                           &CreateController);
    sFactory = factory;
    return sFactory;
}
} // namespace Sylo
