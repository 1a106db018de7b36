#pragma once
// The voice's mixer (module kind 9, voice slot 5): sums up to five audio inputs with per-input
// levels and a level modulation, every gain ramping linearly across the block so that it reaches
// its new value on the block's last sample.
//
// Inputs: 0-4 audio (each with its connection gain), 5 level modulation (factor max(4 x v + 1, 0)).
// Output 0: audio.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleIo.h"
#include "AudioFramework/generated/SyloModulePoolTable.h"

namespace Sylo
{
struct MiniMixer
{
    static constexpr int kAudioInputCount = 5;
    static constexpr int kLevelInput = 5;
    static constexpr int kInputCount = 6;
    static constexpr int kOutputCount = 1;

    ModuleHeader mHeader;
    float mGains[kAudioInputCount];   // the gains reached at the end of the previous block

    // Called when a voice takes the module; a fresh start (keep-state flag clear) zeroes the gains.
    void Init(KernelGlobals* globals, MiniMixerParameters* parameters, int instance);
    void Process(const ModuleInputs& inputs, ModuleOutputs& outputs);
};
static_assert(sizeof(MiniMixer) <= kModulePoolRecordBytes[2], "mixer fits its pool element");
} // namespace Sylo
