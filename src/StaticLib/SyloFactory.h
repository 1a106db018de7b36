#pragma once
// The product's class factory: the processor and the controller with their fixed identities.
#include "SharedSources/SyloIdentity.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"

namespace Sylo
{
// Hosts keep these in their projects: they never change.
extern const Steinberg::FUID kSyloProcessorUID;
extern const Steinberg::FUID kSyloControllerUID;

constexpr const char* kSyloVendor = Identity::kVendorName;
constexpr const char* kSyloVendorUrl = Identity::kVendorUrl;
constexpr const char* kSyloVendorEmail = Identity::kVendorEmail;
constexpr const char* kSyloPluginName = Identity::kProductName;
constexpr const char* kSyloVersion = Identity::kVersionAndBuild;
constexpr const char* kSyloSdkVersion = "VST 3.5.0";
constexpr const char* kSyloSubCategories = "Instrument|Synth";

// The first call creates the factory (reference count 1); later calls add a reference and
// return the same object.
Steinberg::IPluginFactory* GetSyloPluginFactory();
} // namespace Sylo
