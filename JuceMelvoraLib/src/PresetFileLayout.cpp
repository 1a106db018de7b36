#include "JuceMelvoraLib/src/PresetFileLayout.h"

#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "WrapperLib/src/Preset/LoaderSaverInFile.h"

#include <cstring>
#include <zlib.h>

namespace Sylo::PresetFileLayout
{
bool ReadsAsPreset(const juce::MemoryBlock& data)
{
    JucedInputStream* stream = new JucedInputStream(new juce::MemoryInputStream(data, false), true);
    const bool preset = LoaderSaverInFile::ReadsAsPresetFile(stream);
    stream->release();
    return preset;
}

// The length that a preset file's own layout declares: the root's header, each plain chunk by its
// size, and the compressed list up to the end of its zlib data, which nothing may follow (the
// decompressor reads ahead, so the list is always the root's last child). -1 when the bytes do not
// lay out that way. Only for data that reads as a preset: its zlib data then inflates to a few
// kilobytes.
juce::int64 DeclaredLength(const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const uint8_t*>(data.getData());
    const juce::int64 size = juce::int64(data.getSize());
    const auto read32 = [bytes](juce::int64 at) {
        return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16)
               | (uint32_t(bytes[at + 3]) << 24);
    };
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0)
        return -1;
    juce::int64 at = 12;
    while (at + 8 <= size)
    {
        const uint8_t* header = bytes + at;
        const bool compressed = std::memcmp(header, "LIST", 4) == 0 && at + 12 <= size
                                && (std::memcmp(header + 8, "ZIYP", 4) == 0 || std::memcmp(header + 8, "ZIPP", 4) == 0
                                    || std::memcmp(header + 8, "CRYP", 4) == 0);
        if (!compressed)
        {
            const juce::int64 chunk = juce::int64(read32(at + 4));
            at += 8 + chunk + (chunk & 1);
            continue;
        }
        z_stream z{};
        if (inflateInit2(&z, 15) != Z_OK)
            return -1;
        z.next_in = const_cast<Bytef*>(header + 12);
        z.avail_in = uInt(size - at - 12);
        uint8_t scratch[16384];
        int result = Z_OK;
        for (juce::int64 out = 0; result == Z_OK && out < (juce::int64(1) << 20); out += juce::int64(sizeof(scratch)))
        {
            z.next_out = scratch;
            z.avail_out = uInt(sizeof(scratch));
            result = inflate(&z, Z_NO_FLUSH);
        }
        const juce::int64 used = juce::int64(z.total_in);
        inflateEnd(&z);
        return result == Z_STREAM_END ? at + 12 + used : -1;
    }
    return at;
}
} // namespace Sylo::PresetFileLayout
