#pragma once

#include <juce_core/juce_core.h>

namespace Sylo::PresetFileLayout
{
// Whether bytes are a preset file of this instrument that the library takes: no larger than a
// preset file may be, reading as one as a load checks it (header, blocks, versions, sizes), and
// nothing after the preset. The listing, an export, an import and a load take only such files;
// false with the reason.
bool IsWholePreset(const juce::MemoryBlock& data, juce::String& why);
} // namespace Sylo::PresetFileLayout
