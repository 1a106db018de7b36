#pragma once

#include <juce_core/juce_core.h>

namespace Sylo::PresetFileLayout
{
// Whether bytes read as a preset file of this instrument (header, blocks, versions, sizes), as a
// load checks them.
bool ReadsAsPreset(const juce::MemoryBlock& data);

// The length that a preset file's own layout declares, or -1 when the bytes do not lay out as one.
juce::int64 DeclaredLength(const juce::MemoryBlock& data);

// Nothing follows the preset in the bytes. The library lists, an export writes and an import takes
// only such files, so that what one of them accepts the others accept too (a preset padded to the
// largest size a file may have would make an archive swell a thousandfold).
inline bool HoldsOnlyThePreset(const juce::MemoryBlock& data)
{
    return DeclaredLength(data) == juce::int64(data.getSize());
}

constexpr const char* kPaddedReason = "it holds more bytes than the preset in it";
} // namespace Sylo::PresetFileLayout
