#include "JuceMelvoraLib/src/PresetFileLayout.h"

#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "WrapperLib/src/Preset/LoaderSaverInFile.h"

#include <string>

namespace Sylo::PresetFileLayout
{
bool IsWholePreset(const juce::MemoryBlock& data, juce::String& why)
{
    JucedInputStream* stream = new JucedInputStream(new juce::MemoryInputStream(data, false), true);
    NameString type;
    std::string reason;
    const bool whole = LoaderSaverInFile::CheckPresetFile(stream, type, reason);
    stream->release();
    if (!whole)
        why = juce::String(reason);
    return whole;
}
} // namespace Sylo::PresetFileLayout
