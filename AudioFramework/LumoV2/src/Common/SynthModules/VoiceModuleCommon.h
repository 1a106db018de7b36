#pragma once
// Pieces shared by the keyboard, envelope, LFO, filter and VCA modules: gate edges, what they read
// of their voice's word, and the live program records they consult once per block.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleIo.h"

namespace Sylo
{
// Gate edges of a module's gate input, decided once per block on the input's arriving
// connections themselves (some and every source above 0), not on their amount-scaled sum: the
// key trigger reaches LFO2 through a connection of amount 0. The header's gate bits hold the
// previous state, so a module that is initialised again with its gate bits set (a held legato
// note) sees no new rising edge.
enum class GateEvent
{
    kNone = 0,
    kOn = 1,
    kOff = 2,
};

inline GateEvent ReadGateEvent(ModuleHeader& header, const ModuleInputs& inputs, int input)
{
    return static_cast<GateEvent>(DecideGateEdge(header, inputs.mGateAnyOn[input], inputs.mGateAllOn[input]));
}
} // namespace Sylo

namespace Sylo
{
// What the voice modules read of their voice's word (the voice sets a pointer to it when it
// builds its modules; without a voice the pointer is null): bits 25-28 the voice state, bit 29
// the legato flag of the starting command.
constexpr int kVoiceWordStateShift = 25;
constexpr uint32_t kVoiceWordStateMask = 0xFu << kVoiceWordStateShift;
constexpr uint32_t kVoiceWordStateReleasing = 8;
constexpr uint32_t kVoiceWordLegatoBit = 1u << 29;

inline bool VoiceIsReleasing(const uint32_t* voiceWord)
{
    return voiceWord != nullptr && ((*voiceWord & kVoiceWordStateMask) >> kVoiceWordStateShift) == kVoiceWordStateReleasing;
}
inline bool VoiceIsLegato(const uint32_t* voiceWord)
{
    return voiceWord != nullptr && (*voiceWord & kVoiceWordLegatoBit) != 0;
}

// The program's single-trigger flag (bit 18 of the ProgramHeader's word 4).
constexpr uint32_t kProgramFlagSingleTrigger = 1u << 18;

// The live records of the running program (null when the kernel has no program store).
inline ProgramHeaderParameters* LiveProgramHeader(const KernelGlobals& globals)
{
    GlobalProgramData* data = globals.mProgramData;
    return data != nullptr ? static_cast<ProgramHeaderParameters*>(data->mLiveBlock->Record(kModuleSlot_ProgramHeader)) : nullptr;
}
inline GlobalKernelSettingsParameters* LiveKernelSettings(const KernelGlobals& globals)
{
    GlobalProgramData* data = globals.mProgramData;
    return data != nullptr ? static_cast<GlobalKernelSettingsParameters*>(data->mLiveTop->Record(kModuleSlot_GlobalKernelSettings)) : nullptr;
}
inline MultiParameters* LiveMulti(const KernelGlobals& globals)
{
    GlobalProgramData* data = globals.mProgramData;
    return data != nullptr ? static_cast<MultiParameters*>(data->mLiveTop->Record(kModuleSlot_Multi)) : nullptr;
}
// The program-wide settings of the live records, as a voice module's inputs carry them (the
// neutral values without a program store).
inline ProgramWideInputs ReadProgramWideInputs(const KernelGlobals& globals)
{
    ProgramWideInputs program;
    if (const ProgramHeaderParameters* header = LiveProgramHeader(globals))
    {
        program.mOscillatorSpread = header->mOscillatorSpread;
        program.mVcaSpread = header->mVcaSpread;
    }
    if (const GlobalKernelSettingsParameters* settings = LiveKernelSettings(globals))
    {
        program.mTuningRatio = settings->mTuningRatio;
        program.mTransposition = settings->mTransposition;
    }
    return program;
}
inline uint32_t ProgramFlags(const KernelGlobals& globals)
{
    const ProgramHeaderParameters* header = LiveProgramHeader(globals);
    return header != nullptr ? header->mFlags : 0u;
}
} // namespace Sylo
