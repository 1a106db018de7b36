#pragma once
// The module parameter mappers of the product, one per module kind that the plug-in's
// parameters reach. Each holds the kernel's globals, whose program store it writes.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/ILumoParamMapper.h"

#include <memory>

namespace Sylo
{
#define SYLO_DECLARE_MAPPER(Name, Record)                                                                  \
    class Name : public LumoParamMapper<Record>                                                            \
    {                                                                                                      \
    public:                                                                                                \
        using LumoParamMapper<Record>::LumoParamMapper;                                                    \
                                                                                                           \
    protected:                                                                                             \
        int Map(uint32_t id, const LumoParam* param, const Record* record, uint8_t* fields, uint32_t* values) override; \
    };

SYLO_DECLARE_MAPPER(SyloOscillatorParamMapper, SyloOscillatorParameters)
SYLO_DECLARE_MAPPER(EnvelopeParamMapper, EnvelopeParameters)
SYLO_DECLARE_MAPPER(LfoParamMapper, LfoParameters)
SYLO_DECLARE_MAPPER(GlobalKernelSettingsParamMapper, GlobalKernelSettingsParameters)
SYLO_DECLARE_MAPPER(MultiModeFilterParamMapper, MultiModeFilterParameters)
SYLO_DECLARE_MAPPER(ProgramHeaderParamMapper, ProgramHeaderParameters)
SYLO_DECLARE_MAPPER(ProgInputsParamMapper, ProgInputsParameters)
SYLO_DECLARE_MAPPER(ArpeggioParamMapper, ArpeggioParameters)
SYLO_DECLARE_MAPPER(SynthOutputParamMapper, SynthOutputParameters)
SYLO_DECLARE_MAPPER(DistortionParamMapper, DistortionParameters)
SYLO_DECLARE_MAPPER(ChorusParamMapper, ChorusParameters)
SYLO_DECLARE_MAPPER(DelayParamMapper, DelayParameters)
SYLO_DECLARE_MAPPER(KbdFollowTransformerParamMapper, KbdFollowTransformerParameters)
SYLO_DECLARE_MAPPER(VoiceModulatorParamMapper, VoiceModulatorParameters)
SYLO_DECLARE_MAPPER(MultiParamMapper, MultiParameters)
SYLO_DECLARE_MAPPER(TuningParamMapper, TuningParameters)
#undef SYLO_DECLARE_MAPPER

class MiniMixerParamMapper : public LumoParamMapper<MiniMixerParameters>
{
public:
    using LumoParamMapper<MiniMixerParameters>::LumoParamMapper;
    // The mixer's level law: 10^((60 v - 60) / 20) for a fader position v (1 gives 1, 0 gives 0.001).
    virtual float LevelLaw(float position) const;

protected:
    int Map(uint32_t id, const LumoParam* param, const MiniMixerParameters* record, uint8_t* fields, uint32_t* values) override;
};

// The mapper of a module kind (one of the seventeen kinds above), or nullptr for another kind.
std::unique_ptr<ILumoParamMapper> CreateModuleParamMapper(ModuleKind kind, KernelGlobals* globals);

// The module kinds that have a mapper, in the order the product creates them.
constexpr ModuleKind kMappedModuleKinds[] = {
    ModuleKind::kSyloOscillator, ModuleKind::kMiniMixer,    ModuleKind::kEnvelope,
    ModuleKind::kLfo,            ModuleKind::kGlobalKernelSettings, ModuleKind::kMultiModeFilter,
    ModuleKind::kProgramHeader,  ModuleKind::kProgInputs,   ModuleKind::kArpeggio,
    ModuleKind::kSynthOutput,    ModuleKind::kDistortion,   ModuleKind::kChorus,
    ModuleKind::kDelay,          ModuleKind::kKbdFollowTransformer, ModuleKind::kVoiceModulator,
    ModuleKind::kMulti,          ModuleKind::kTuning,
};
} // namespace Sylo
