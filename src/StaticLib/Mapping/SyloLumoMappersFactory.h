#pragma once
// Creates the product's module parameter mappers, one per module kind that its parameters reach.
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/LumoParamMappersMgr.h"

namespace Sylo
{
class SyloLumoMappersFactory : public ILumoParamMappersFactory
{
public:
    explicit SyloLumoMappersFactory(KernelGlobals* globals) : mGlobals(globals) {}
    // Kinds 89, 9, 6, 8, 65, 11, 45, 47, 62, 37, 33, 25, 29, 38, 39, 46, 71, in that order.
    void CreateMappers(LumoParamMapperMap& map) override;

private:
    KernelGlobals* mGlobals;
};
} // namespace Sylo
