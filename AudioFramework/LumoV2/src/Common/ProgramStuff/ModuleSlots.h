#pragma once
// Module slots: every module of a program has a fixed slot 0-31, which fixes its kind, its level
// (voice 0-14, program 15-26, top 27-31) and its instance.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleKinds.h"

#include <cstdint>

namespace Sylo
{
constexpr int kModuleSlotCount = 32;
constexpr int kFirstProgramModuleSlot = 15;
constexpr int kFirstTopModuleSlot = 27;
// Slots that have a record in a program block (voice and program level).
constexpr int kProgramBlockRecordCount = 27;
constexpr int kTopModuleCount = 5;

enum ModuleSlot : int
{
    kModuleSlot_Keyboard = 0,
    kModuleSlot_Envelope1 = 1,
    kModuleSlot_Envelope2 = 2,
    kModuleSlot_Vca = 3,
    kModuleSlot_VoiceLfo = 4,
    kModuleSlot_MiniMixer = 5,
    kModuleSlot_MultiModeFilter = 6,
    kModuleSlot_KbdFollowTransformer = 7,
    kModuleSlot_VoiceModulator = 8,
    kModuleSlot_VoiceFakeDestination = 9,
    kModuleSlot_CVModulator1 = 10,
    kModuleSlot_CVModulator2 = 11,
    kModuleSlot_Oscillator1 = 12,
    kModuleSlot_Oscillator2 = 13,
    kModuleSlot_Oscillator3 = 14,
    kModuleSlot_KeyTrigg = 15,
    kModuleSlot_ProgramLfo = 16,
    kModuleSlot_Chorus = 17,
    kModuleSlot_Delay = 18,
    kModuleSlot_Distortion = 19,
    kModuleSlot_SynthOutput = 20,
    kModuleSlot_ProgramHeader = 21,
    kModuleSlot_ProgInputs = 22,
    kModuleSlot_Connections = 23,
    kModuleSlot_Arpeggio = 24,
    kModuleSlot_ProgramFakeDestination = 25,
    kModuleSlot_Tuning = 26,
    kModuleSlot_ZonesConfig = 27,
    kModuleSlot_Multi = 28,
    kModuleSlot_GlobalKernelLevels = 29,
    kModuleSlot_TopFakeDestination = 30,
    kModuleSlot_GlobalKernelSettings = 31,
};

struct ModuleSlotInfo
{
    ModuleKind mKind;
    ModuleLevel mLevel;
    uint8_t mInstance;
};

extern const ModuleSlotInfo kModuleSlotTable[kModuleSlotCount];

// Slot of the given kind at the given level plus the instance, or -1 when the kind does not exist
// at that level or the resulting slot holds another kind.
int ModuleSlotFor(ModuleLevel level, ModuleKind kind, int instance);

// Level of a slot (voice, program, top); slots outside 0-31 give kTop and must be checked first.
inline ModuleLevel ModuleLevelOfSlot(int slot)
{
    return slot < kFirstProgramModuleSlot ? ModuleLevel::kVoice
         : slot < kFirstTopModuleSlot     ? ModuleLevel::kProgram
                                          : ModuleLevel::kTop;
}
} // namespace Sylo
