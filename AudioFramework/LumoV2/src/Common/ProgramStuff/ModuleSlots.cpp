/*
 * Maps each of the 32 module slots to its kind, level and instance through a fixed table, and maps
 * back from (level, kind, instance) to a slot. The reverse lookup finds the first slot holding the
 * kind at that level, adds the instance, and accepts the result only if that slot still holds the
 * same kind at the same level. It therefore depends on the instances of a kind at one level
 * sitting in adjacent rows, in instance order.
 */
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleSlots.h"

namespace Sylo
{
// Row i describes slot i, so the row order must follow the ModuleSlot enum. FakeDestination
// appears once at each of three levels as instance 0, and only the level tells those rows apart.
const ModuleSlotInfo kModuleSlotTable[kModuleSlotCount] = {
    {ModuleKind::kKeyboard, ModuleLevel::kVoice, 0},
    {ModuleKind::kEnvelope, ModuleLevel::kVoice, 0},
    {ModuleKind::kEnvelope, ModuleLevel::kVoice, 1},
    {ModuleKind::kVca, ModuleLevel::kVoice, 0},
    {ModuleKind::kLfo, ModuleLevel::kVoice, 0},
    {ModuleKind::kMiniMixer, ModuleLevel::kVoice, 0},
    {ModuleKind::kMultiModeFilter, ModuleLevel::kVoice, 0},
    {ModuleKind::kKbdFollowTransformer, ModuleLevel::kVoice, 0},
    {ModuleKind::kVoiceModulator, ModuleLevel::kVoice, 0},
    {ModuleKind::kFakeDestination, ModuleLevel::kVoice, 0},
    {ModuleKind::kCVModulator, ModuleLevel::kVoice, 0},
    {ModuleKind::kCVModulator, ModuleLevel::kVoice, 1},
    {ModuleKind::kSyloOscillator, ModuleLevel::kVoice, 0},
    {ModuleKind::kSyloOscillator, ModuleLevel::kVoice, 1},
    {ModuleKind::kSyloOscillator, ModuleLevel::kVoice, 2},
    {ModuleKind::kKeyTrigg, ModuleLevel::kProgram, 0},
    {ModuleKind::kLfo, ModuleLevel::kProgram, 0},
    {ModuleKind::kChorus, ModuleLevel::kProgram, 0},
    {ModuleKind::kDelay, ModuleLevel::kProgram, 0},
    {ModuleKind::kDistortion, ModuleLevel::kProgram, 0},
    {ModuleKind::kSynthOutput, ModuleLevel::kProgram, 0},
    {ModuleKind::kProgramHeader, ModuleLevel::kProgram, 0},
    {ModuleKind::kProgInputs, ModuleLevel::kProgram, 0},
    {ModuleKind::kConnections, ModuleLevel::kProgram, 0},
    {ModuleKind::kArpeggio, ModuleLevel::kProgram, 0},
    {ModuleKind::kFakeDestination, ModuleLevel::kProgram, 0},
    {ModuleKind::kTuning, ModuleLevel::kProgram, 0},
    {ModuleKind::kZonesConfig, ModuleLevel::kTop, 0},
    {ModuleKind::kMulti, ModuleLevel::kTop, 0},
    {ModuleKind::kGlobalKernelLevels, ModuleLevel::kTop, 0},
    {ModuleKind::kFakeDestination, ModuleLevel::kTop, 0},
    {ModuleKind::kGlobalKernelSettings, ModuleLevel::kTop, 0},
};

int ModuleSlotFor(ModuleLevel level, ModuleKind kind, int instance)
{
    // A negative instance is refused before any arithmetic, so target never falls below the first
    // slot found.
    if (instance < 0)
        return -1;
    for (int slot = 0; slot < kModuleSlotCount; ++slot)
    {
        const ModuleSlotInfo& info = kModuleSlotTable[slot];
        if (info.mLevel != level || info.mKind != kind)
            continue;
        // The first slot of the kind at this level; instances follow it.
        const int target = slot + instance;
        // Example: (kTop, kGlobalKernelSettings, 1) starts at 31 and would reach 32, past the
        // table, so it returns -1.
        if (target >= kModuleSlotCount)
            return -1;
        const ModuleSlotInfo& found = kModuleSlotTable[target];
        // The function returns here on the first matching row either way, so later rows of the
        // same kind are never tried as a starting point.
        if (found.mKind != kind || found.mLevel != level)
            return -1;
        return target;
    }
    // Reached when no row has this kind at this level, for example kChorus at kVoice, or kNone.
    return -1;
}
} // namespace Sylo
