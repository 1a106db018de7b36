#pragma once

#include "WrapperLib/src/Preset/IFileManager.h"

#include <juce_core/juce_core.h>

namespace Sylo::PresetFileLayout
{
// Whether bytes are a preset file of this instrument that the library takes: no larger than a
// preset file may be, reading as one as a load checks it (header, blocks, versions, sizes), and
// nothing after the preset. The listing, an export, an import and a load take only such files;
// false with the reason. type, when given, receives the preset's type.
bool IsWholePreset(const juce::MemoryBlock& data, juce::String& why, NameString* type = nullptr);
} // namespace Sylo::PresetFileLayout
