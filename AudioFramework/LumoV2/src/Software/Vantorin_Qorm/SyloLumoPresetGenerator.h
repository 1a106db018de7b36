#pragma once
// The product's program generator: the one fixed program structure on which every sound of the
// instrument runs (the module graph of 41 connections and the start values of every record).
// Presets and panel changes never replace it; they change parameter words, connection amounts
// and a few routings through the parameter mappers.
#include "AudioFramework/LumoV2/src/Software/LumoPresetGenerator.h"

#include <cstdint>

namespace Sylo
{
// Connections of the generated program (the first 41 of the Connections record).
constexpr int kDefaultProgramConnectionCount = 41;

class SyloLumoPresetGenerator : public LumoPresetGenerator
{
public:
    // Writes the default program into the copy, in this order: GlobalKernelLevels,
    // GlobalKernelSettings, ZonesConfig, Multi, ProgramHeader, ProgInputs, SynthOutput, the
    // keyboard zones, Arpeggio, the three oscillators, the two CV modulators, the two envelopes,
    // Vca, MiniMixer, the two LFOs, Distortion, Chorus, Delay, MultiModeFilter, VoiceModulator,
    // KbdFollowTransformer, then the connections from the last to the first. Only the words of
    // the program are written; the record headers and every other word keep what they hold.
    // False (reported) when the copy lacks its top area or block, or the block's record table is
    // damaged; nothing is written then.
    bool GenerateProgram(ProgramCopy& target) override;
};
} // namespace Sylo
