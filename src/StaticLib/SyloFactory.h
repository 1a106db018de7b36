#pragma once
// The product's class factory: the processor and the controller with their fixed identities.
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"

namespace Sylo
{
// Hosts keep these in their projects: they never change.
extern const Steinberg::FUID kSyloProcessorUID;
extern const Steinberg::FUID kSyloControllerUID;

constexpr const char* kSyloVendor = "Melvora";
constexpr const char* kSyloVendorUrl = "https://melvora.example";
constexpr const char* kSyloVendorEmail = "support@melvora.example";
constexpr const char* kSyloPluginName = "Vantorin Qorm V";
constexpr const char* kSyloVersion = "1.1.0 build 33093";
constexpr const char* kSyloSdkVersion = "VST 3.5.0";
constexpr const char* kSyloSubCategories = "Instrument|Synth";

// The first call creates the factory (reference count 1); later calls add a reference and
// return the same object.
Steinberg::IPluginFactory* GetSyloPluginFactory();
} // namespace Sylo
