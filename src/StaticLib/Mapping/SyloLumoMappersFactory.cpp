/*
 * Fills the manager's mapper map with one module parameter mapper per listed module kind, keyed by
 * the kind's numeric value.
 */
#include "src/StaticLib/Mapping/SyloLumoMappersFactory.h"

#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/ModuleParamMappers.h"

namespace Sylo
{
void SyloLumoMappersFactory::CreateMappers(LumoParamMapperMap& map)
{
    for (ModuleKind kind : kMappedModuleKinds)
        map[static_cast<uint32_t>(kind)] = CreateModuleParamMapper(kind, mGlobals);
}
} // namespace Sylo
