#pragma once
// What the processor builds for the parameter mapping, in one piece: the product's mappers factory,
// the mappers manager with its module parameter mappers (bound to the kernel's globals and the
// processor's communicator) and the product's parameter mapper. The processor calls:
//   InitAllParams                     from initialize (host thread)
//   ApplyVstParam                     for each host parameter point (audio thread)
//   SetInternalParam                  for each internal value from the controller (delivering thread)
//   RefreshSampleRateDependentParams  on the audio thread after it passed a sample rate to the kernel
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/LumoParamMappersMgr.h"
#include "src/StaticLib/Mapping/Sylo2LumoParamMapper.h"
#include "WrapperLib/src/VST3/BaseProcessor.h"

#include <memory>

namespace Sylo
{
class AudioThreadIOCommunicator;
class KernelGlobals;

class SyloProcessorParamMapping : public IProcessorParamMapper
{
public:
    // Without globals (no kernel) internal values are refused and nothing reaches a queue.
    SyloProcessorParamMapping(KernelGlobals* globals, AudioThreadIOCommunicator* communicator);
    ~SyloProcessorParamMapping() override;

    bool IsAttached() const override { return mMapper != nullptr && mMapper->HasKernel(); }
    // Without a kernel there is nothing to initialise (and no one drains the queues).
    void InitAllParams() override
    {
        if (IsAttached())
            mMapper->InitAllParams();
    }
    // SetVstParamNormalized, then MapVstParam with the plain value. May throw a standard exception.
    void ApplyVstParam(ParamId id, float normalized) override
    {
        mMapper->MapVstParam(id, mMapper->SetVstParamNormalized(id, normalized));
    }
    int SetInternalParam(ParamId id, int32_t byteSize, const void* bytes) override
    {
        return mMapper->SetInternalParam(id, byteSize, bytes);
    }
    int RefreshSampleRateDependentParams() override { return mMapper->RefreshSampleRateDependentParams(); }

    LumoParamMappersMgr& GetManager() { return *mManager; }
    Sylo2LumoParamMapper& GetMapper() { return *mMapper; }

private:
    std::unique_ptr<LumoParamMappersMgr> mManager;
    std::unique_ptr<Sylo2LumoParamMapper> mMapper;
};
} // namespace Sylo
