#include "src/StaticLib/Mapping/SyloProcessorParamMapping.h"

#include "src/StaticLib/Mapping/SyloLumoMappersFactory.h"
#include "src/StaticLib/PotardMappings/SyloPotardMappingFactory.h"

namespace Sylo
{
SyloProcessorParamMapping::SyloProcessorParamMapping(KernelGlobals* globals, AudioThreadIOCommunicator* communicator)
{
    // The mapper's curves come from the product's knob curve factory.
    SyloPotardMappingFactory::GetOrCreateInstance();
    mManager = std::make_unique<LumoParamMappersMgr>(std::make_unique<SyloLumoMappersFactory>(globals), globals, communicator);
    mManager->CreateMappers();
    mMapper = std::make_unique<Sylo2LumoParamMapper>(mManager.get(), globals);
}

// The mapper goes first: it refers to the manager.
SyloProcessorParamMapping::~SyloProcessorParamMapping()
{
    mMapper.reset();
    mManager.reset();
}
} // namespace Sylo
