#pragma once
// The preset archive (.qrmx): a ZIP archive with one stored entry per preset. The writer gives
// every entry its CRC-32 and the DOS date and time of its file; the reader takes nothing on trust:
// it checks the archive's directory, each entry's headers, sizes and CRC-32 before handing out a
// byte, and refuses an archive whose entries are too many or too large as a whole. An export and
// an import hold an archive to the same limits, so that what the one writes the other takes back.
#include "WrapperLib/src/Preset/LoaderSaverInFile.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace Sylo
{
namespace PresetArchive
{
// An archive of presets never needs more: a preset file is about 7 KB.
constexpr int kMaxEntries = 10000;
constexpr juce::int64 kMaxTotalBytes = juce::int64(256) << 20;
constexpr juce::int64 kMaxEntryBytes = LoaderSaverInFile::kMaxPresetFileBytes;
// Why an archive in the ZIP64 form is refused.
constexpr const char* kZip64Text = "it is a ZIP64 archive, and ZIP64 archives are not read";

// Whether an archive of so many entries, holding so many bytes in all, stays within what an archive
// of presets may hold: the reader asks it of an archive before it reads an entry, the export of the
// presets it would write before it writes anything. False with what passes the limit, as
// "10001 entries, more than the 10000 an archive of presets may hold".
bool WithinLimits(juce::int64 entries, juce::int64 totalBytes, juce::String& excess);

uint32_t Crc32(const void* data, size_t size, uint32_t crc = 0);

// A local time as the DOS time and date words of a ZIP header: seconds in 2-second steps, years
// 1980..2107 (earlier times give 1980-01-01 00:00:00, later ones the last second of 2107).
struct DosDateTime
{
    uint16_t mTime = 0;
    uint16_t mDate = 0;
};
DosDateTime ToDosDateTime(const juce::Time& localTime);

struct EntryToWrite
{
    juce::String mName; // "bank/name.qrmp"
    juce::MemoryBlock mData;
    juce::Time mTime;
};

// Writes the archive; false when the stream refuses a write.
bool Write(juce::OutputStream& out, const std::vector<EntryToWrite>& entries);

class Reader
{
public:
    struct Entry
    {
        juce::String mName;
        uint16_t mMethod = 0;
        uint16_t mFlags = 0;
        uint16_t mTime = 0;
        uint16_t mDate = 0;
        uint32_t mCrc = 0;
        uint32_t mCompressedSize = 0;
        uint32_t mSize = 0;
        uint32_t mLocalHeaderOffset = 0;
        uint32_t mExternalAttributes = 0;
        // What is wrong with the entry's headers, found when the archive was opened; empty when
        // nothing is.
        juce::String mDamage;
        juce::int64 mDataStart = 0;
    };

    // Reads the archive's directory. False, with a sentence saying why, when the archive is refused
    // as a whole: not a ZIP archive, one in the ZIP64 form (its directory or any entry's header), a
    // damaged directory, or more entries or bytes than an archive of presets may hold.
    bool Open(juce::InputStream& in, juce::String& why);

    const std::vector<Entry>& GetEntries() const { return mEntries; }

    // The data of an entry, checked against its declared size and CRC-32; false with the reason.
    bool ReadEntry(size_t index, juce::MemoryBlock& out, juce::String& why);

private:
    // Notes in each entry what is wrong with its headers; false when an entry's own header is of the
    // ZIP64 form.
    bool CheckLocalHeaders(juce::int64 directoryStart);

    juce::InputStream* mIn = nullptr;
    std::vector<Entry> mEntries;
};
} // namespace PresetArchive
} // namespace Sylo
