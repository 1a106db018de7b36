#pragma once
// The product's value-to-text mapping factory: kinds 4096..4103 on top of the generic ones.
#include "WrapperLib/src/GuiMappings/GuiMappingFactory.h"

namespace Sylo
{
class SyloGuiMappingFactory : public GuiMappingFactory
{
public:
    // 4096..4103 make the product's mappings (names and precision unused); every other kind goes
    // to the generic factory.
    std::unique_ptr<GuiMapping> Create(int32_t kind, const ValueName* names, int32_t count,
                                       int32_t precision) const override;

    // Installs the product's factory unless one is installed; a factory of another class already
    // installed is reported and stays. Returns the installed factory.
    static GuiMappingFactory* GetOrCreateInstance();
};
} // namespace Sylo
