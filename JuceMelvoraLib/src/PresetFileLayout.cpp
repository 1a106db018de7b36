/*
 * Checks in-memory bytes as a preset file by wrapping them in a stream for
 * LoaderSaverInFile::CheckPresetFile and turning its reason into a juce::String.
 */
#include "JuceMelvoraLib/src/PresetFileLayout.h"

#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "WrapperLib/src/Preset/LoaderSaverInFile.h"

#include <string>

namespace Sylo::PresetFileLayout
{
bool IsWholePreset(const juce::MemoryBlock& data, juce::String& why, NameString* type)
{
    JucedInputStream* stream = new JucedInputStream(new juce::MemoryInputStream(data, false), true);
    NameString typeRead;
    std::string reason;
    // When type is null, the type read goes into a local and is dropped.
    const bool whole = LoaderSaverInFile::CheckPresetFile(stream, type != nullptr ? *type : typeRead, reason);
    stream->release();
    if (!whole)
        why = juce::String(reason);
    return whole;
}
} // namespace Sylo::PresetFileLayout
