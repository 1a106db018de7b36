/*
 * Maps the product's eight mapping kinds to their own GuiMapping classes and passes every other
 * kind, with its names, count and precision, to the generic factory. GetOrCreateInstance installs
 * such a factory through the base class's Install.
 */
#include "src/StaticLib/GuiMappings/SyloGuiMappingFactory.h"

#include "src/StaticLib/GuiMappings/SyloGuiMappings.h"

namespace Sylo
{
namespace
{
// Maker handed to Install; each call allocates a new factory.
GuiMappingFactory* MakeSyloFactory() { return new SyloGuiMappingFactory(); }
} // namespace

std::unique_ptr<GuiMapping> SyloGuiMappingFactory::Create(int32_t kind, const ValueName* names, int32_t count,
                                                          int32_t precision) const
{
    switch (kind)
    {
    case SyloGuiMappingKinds::kMultiModeFilterMode: return std::make_unique<MultiModeFilterModeGuiMapping>();
    case SyloGuiMappingKinds::kMultiTimbralPercent: return std::make_unique<MultiTimbralPercentGuiMapping>();
    case SyloGuiMappingKinds::kMultiTimbralCoarse: return std::make_unique<MultiTimbralCoarseGuiMapping>();
    case SyloGuiMappingKinds::kVco1MixKnob: return std::make_unique<Vco1MixKnobGuiMapping>();
    case SyloGuiMappingKinds::kVco2MixKnob: return std::make_unique<Vco2MixKnobGuiMapping>();
    case SyloGuiMappingKinds::kSubOscNoiseMixKnob: return std::make_unique<SubOscNoiseMixKnobGuiMapping>();
    case SyloGuiMappingKinds::kVco1ModKnob: return std::make_unique<Vco1ModKnobGuiMapping>();
    case SyloGuiMappingKinds::kVco2ModKnob: return std::make_unique<Vco2ModKnobGuiMapping>();
    default: return GuiMappingFactory::Create(kind, names, count, precision);
    }
}

GuiMappingFactory* SyloGuiMappingFactory::GetOrCreateInstance()
{
    // The typeid lets Install compare the class of any factory already installed with this one.
    return Install(&MakeSyloFactory, typeid(SyloGuiMappingFactory));
}
} // namespace Sylo
