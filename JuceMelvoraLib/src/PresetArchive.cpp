/*
 * Writes and reads the ZIP archives that hold presets. Write puts out, for each entry, a local
 * header followed by the stored bytes, then the central directory and the end record. All offsets
 * are counted from where the stream stood when Write was called. Reader::Open looks for the end
 * record in the last 22 + 65535 bytes of the file and refuses archives that are ZIP64, split over
 * several files or over the limits. It then parses each directory record into an Entry, and
 * CheckLocalHeaders compares each entry with its local header and marks overlapping entries. A
 * fault found in one entry goes into its mDamage, so ReadEntry, which must follow a successful
 * Open on a stream that is still alive, refuses that entry alone.
 */
#include "JuceMelvoraLib/src/PresetArchive.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

namespace Sylo
{
namespace PresetArchive
{
namespace
{
// ZIP record signatures, as Read32 sees them when it reads the file's bytes little-endian: local
// header, central directory record, end record and ZIP64 locator.
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kDirectoryHeaderSignature = 0x02014b50;
constexpr uint32_t kEndOfDirectorySignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr int kZip64LocatorSize = 20;
// Fixed parts of those records, before any name, extra field or comment that follows them.
constexpr int kLocalHeaderSize = 30;
constexpr int kDirectoryHeaderSize = 46;
constexpr int kEndOfDirectorySize = 22;
// General-purpose flag bits: bit 11 means UTF-8 names, bit 0 means encrypted, and bit 3 means the
// CRC and sizes follow the data in a descriptor rather than in the local header.
constexpr uint16_t kUtf8NamesFlag = 1 << 11;
constexpr uint16_t kEncryptedFlag = 1 << 0;
constexpr uint16_t kDataDescriptorFlag = 1 << 3;
// Compression methods: 0 is stored as is, 8 is deflate.
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// A directory of 10,000 entries with names of a bank, a preset and an extension stays far below.
constexpr juce::int64 kMaxDirectoryBytes = juce::int64(64) << 20;
// The longest entry name an export writes: two names of 31 UTF-16 units (3 bytes of UTF-8 each at
// most), the "/" between them and the extension. So the directory of any archive the export writes
// is one the reader takes.
constexpr juce::int64 kMaxExportedNameBytes = 31 * 3 + 1 + 31 * 3 + 5;
// 10000 entries of (46 + 192) bytes each come to 2,380,000 bytes, well inside 64 MiB; the build
// fails if kMaxEntries ever grows past what the directory cap allows.
static_assert(juce::int64(kMaxEntries) * (kDirectoryHeaderSize + kMaxExportedNameBytes) <= kMaxDirectoryBytes);

// Standard reflected CRC-32 table: each byte value is shifted through its eight bits with
// polynomial 0xEDB88320.
std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n)
    {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Little-endian field reads; each caller first checks that the bytes lie inside its buffer.
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// True only for a non-negative offset, a successful seek and a read of exactly size bytes, so a
// short read at the end of a file counts as a failure.
bool ReadAt(juce::InputStream& in, juce::int64 at, void* buffer, int size)
{
    return at >= 0 && in.setPosition(at) && in.read(buffer, size) == size;
}

// Rounded up to the tenth: a size just past a limit never reads as the limit itself.
juce::String Megabytes(juce::int64 bytes)
{
    // For example, 268435456 bytes gives 2560 tenths, shown as "256.0 MB". One byte more gives
    // ceil(2560.0000095) = 2561 tenths, shown as "256.1 MB".
    return juce::String(std::ceil(double(bytes) * 10.0 / double(1 << 20)) / 10.0, 1) + " MB";
}

// The end of a stored or deflated entry's data as its directory entry declares it.
juce::int64 DataEnd(const Reader::Entry& e) { return e.mDataStart + juce::int64(e.mCompressedSize); }
} // namespace

// The value is inverted on entry and on exit, so passing a previous result as crc continues a
// checksum over several buffers; the default 0 gives the plain CRC-32 of one buffer.
uint32_t Crc32(const void* data, size_t size, uint32_t crc)
{
    static const std::array<uint32_t, 256> kTable = MakeCrcTable();
    const auto* p = static_cast<const uint8_t*>(data);
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool WithinLimits(juce::int64 entries, juce::int64 totalBytes, juce::String& excess)
{
    // The entry count is checked first, so only one excess is ever reported. Open's first call
    // passes 0 bytes, so only the count can fail there.
    if (entries > kMaxEntries)
        excess = juce::String(entries) + " entries, more than the " + juce::String(kMaxEntries);
    else if (totalBytes > kMaxTotalBytes)
        excess = "entries of " + Megabytes(totalBytes) + " in all, more than the " + Megabytes(kMaxTotalBytes);
    else
        return true;
    // For a byte total over the cap this yields "entries of 256.1 MB in all, more than the 256.0
    // MB an archive of presets may hold".
    excess += " an archive of presets may hold";
    return false;
}

DosDateTime ToDosDateTime(const juce::Time& t)
{
    const int year = t.getYear();
    // Before 1980: time 0, and date (1 << 5) | 1, which is year offset 0, month 1, day 1.
    if (year < 1980)
        return {0, uint16_t((1 << 5) | 1)};
    // After 2107: 23:59:58 (seconds are kept in 2-second steps, so 58 / 2) on day 31 of month 12
    // in year offset 127.
    if (year > 2107)
        return {uint16_t((23 << 11) | (59 << 5) | (58 / 2)), uint16_t((127 << 9) | (12 << 5) | 31)};
    DosDateTime out;
    // Hours go in bits 11..15, minutes in bits 5..10 and seconds / 2 in bits 0..4; 14:30:45 gives
    // 28672 + 960 + 22 = 29654.
    out.mTime = uint16_t((t.getHours() << 11) | (t.getMinutes() << 5) | (t.getSeconds() / 2));
    // Year offset from 1980 goes in bits 9..15. juce::Time months start at 0, hence + 1.
    out.mDate = uint16_t(((year - 1980) << 9) | ((t.getMonth() + 1) << 5) | t.getDayOfMonth());
    return out;
}

// Every entry is stored uncompressed. Once ok turns false, the && chains skip every later write,
// so the result reports the first failure.
bool Write(juce::OutputStream& out, const std::vector<EntryToWrite>& entries)
{
    struct Written
    {
        juce::MemoryBlock mName;
        DosDateTime mTime;
        uint32_t mCrc;
        uint32_t mSize;
        uint32_t mOffset;
    };
    std::vector<Written> written;
    const juce::int64 start = out.getPosition();
    // The end record counts entries in 16 bits, so a list of more than 65535 entries fails before
    // anything is written.
    bool ok = entries.size() <= 0xFFFF;
    // Fields from "version needed" to the extra field's length, the same in both headers.
    const auto writeCommon = [&](const Written& w) {
        // Version needed 1.0, the UTF-8 flag, the stored method, time, date, CRC, then the
        // compressed and uncompressed sizes, which are equal for stored data, the name length and
        // an empty extra field.
        ok = ok && out.writeShort(10) && out.writeShort(short(kUtf8NamesFlag)) && out.writeShort(kStored)
             && out.writeShort(short(w.mTime.mTime)) && out.writeShort(short(w.mTime.mDate)) && out.writeInt(int(w.mCrc))
             && out.writeInt(int(w.mSize)) && out.writeInt(int(w.mSize)) && out.writeShort(short(w.mName.getSize()))
             && out.writeShort(0);
    };
    for (const EntryToWrite& e : entries)
    {
        if (!ok)
            break;
        Written w;
        const juce::String name = e.mName;
        w.mName.append(name.toRawUTF8(), name.getNumBytesAsUTF8());
        w.mTime = ToDosDateTime(e.mTime);
        w.mCrc = Crc32(e.mData.getData(), e.mData.getSize());
        w.mSize = uint32_t(e.mData.getSize());
        // The offset is taken before the local header is written. The next check refuses it when
        // it no longer fits the 32-bit field.
        w.mOffset = uint32_t(out.getPosition() - start);
        // A name over 65535 bytes, data over 4 GiB or an offset past 32 bits would need ZIP64,
        // which this writer does not emit, so any of them makes the write fail.
        ok = ok && w.mName.getSize() <= 0xFFFF && e.mData.getSize() <= 0xFFFFFFFFu
             && out.getPosition() - start <= 0xFFFFFFFF;
        ok = ok && out.writeInt(int(kLocalHeaderSignature));
        writeCommon(w);
        ok = ok && out.write(w.mName.getData(), w.mName.getSize()) && out.write(e.mData.getData(), e.mData.getSize());
        written.push_back(std::move(w));
    }
    const juce::int64 directoryStart = out.getPosition() - start;
    for (const Written& w : written)
    {
        // The central record starts with "version made by" 0x0014 before the fields it shares with
        // the local header.
        ok = ok && out.writeInt(int(kDirectoryHeaderSignature)) && out.writeShort(0x0014);
        writeCommon(w);
        // File comment length, disk number, internal attributes and external attributes are all
        // zero; then come the local header's offset and the name again.
        ok = ok && out.writeShort(0) && out.writeShort(0) && out.writeShort(0) && out.writeInt(0)
             && out.writeInt(int(w.mOffset)) && out.write(w.mName.getData(), w.mName.getSize());
    }
    const juce::int64 directorySize = out.getPosition() - start - directoryStart;
    // End record: disk 0 with the directory on disk 0, the same entry count for this disk and in
    // total, the directory's size and start, and no comment.
    ok = ok && directoryStart <= 0xFFFFFFFF && out.writeInt(int(kEndOfDirectorySignature)) && out.writeShort(0)
         && out.writeShort(0) && out.writeShort(short(written.size())) && out.writeShort(short(written.size()))
         && out.writeInt(int(directorySize)) && out.writeInt(int(directoryStart)) && out.writeShort(0);
    return ok;
}

bool Reader::Open(juce::InputStream& in, juce::String& why)
{
    // The stream is kept for CheckLocalHeaders and ReadEntry, so it must outlive every later read;
    // earlier entries are dropped even if this Open fails.
    mIn = &in;
    mEntries.clear();
    const juce::int64 length = in.getTotalLength();
    if (length < kEndOfDirectorySize)
    {
        why = "it is not a ZIP archive";
        return false;
    }
    // The end record is the last thing in the file, followed only by its comment.
    const int tailSize = int(std::min<juce::int64>(length, kEndOfDirectorySize + 0xFFFF));
    std::vector<uint8_t> tail(size_t(tailSize), 0);
    if (!ReadAt(in, length - tailSize, tail.data(), tailSize))
    {
        why = "it could not be read";
        return false;
    }
    int end = -1;
    // The scan runs backward from the last place a record fits, and takes a signature only if its
    // declared comment length ends inside the tail. For a 100-byte tail, a signature at 78 with
    // comment length 0 fits because 78 + 22 + 0 = 100.
    for (int at = tailSize - kEndOfDirectorySize; at >= 0 && end < 0; --at)
        if (Read32(tail.data() + at) == kEndOfDirectorySignature
            && at + kEndOfDirectorySize + Read16(tail.data() + at + 20) <= tailSize)
            end = at;
    if (end < 0)
    {
        why = "it is not a ZIP archive";
        return false;
    }
    const uint8_t* record = tail.data() + end;
    // The record's absolute offset in the stream, used to bound the directory and to find a ZIP64
    // locator just before it.
    const juce::int64 endAt = length - tailSize + end;
    const uint16_t disk = Read16(record + 4);
    const uint16_t directoryDisk = Read16(record + 6);
    const uint16_t entriesHere = Read16(record + 8);
    const uint16_t entriesTotal = Read16(record + 10);
    const uint32_t directorySize = Read32(record + 12);
    const uint32_t directoryStart = Read32(record + 16);
    // A ZIP64 archive keeps its real counts, sizes and offsets in records of its own: the end
    // record then holds their largest values, and the ZIP64 locator lies right before it.
    uint8_t locator[4] = {};
    if (entriesHere == 0xFFFF || entriesTotal == 0xFFFF || directorySize == 0xFFFFFFFF || directoryStart == 0xFFFFFFFF
        || (endAt >= kZip64LocatorSize && ReadAt(in, endAt - kZip64LocatorSize, locator, 4)
            && Read32(locator) == kZip64LocatorSignature))
    {
        why = kZip64Text;
        return false;
    }
    juce::String excess;
    // An early count-only check, made before allocating or reading the directory.
    if (!WithinLimits(entriesTotal, 0, excess))
    {
        why = "it holds " + excess;
        return false;
    }
    if (disk != 0 || directoryDisk != 0 || entriesHere != entriesTotal)
    {
        why = "it is split over several files";
        return false;
    }
    // The directory must end before the end record, and the 64 MiB cap bounds the buffer allocated
    // next.
    if (juce::int64(directoryStart) + juce::int64(directorySize) > endAt || directorySize > kMaxDirectoryBytes)
    {
        why = "its directory is damaged";
        return false;
    }
    std::vector<uint8_t> directory(directorySize, 0);
    // The cast to int cannot overflow because of the cap just checked.
    if (directorySize > 0 && !ReadAt(in, directoryStart, directory.data(), int(directorySize)))
    {
        why = "its directory could not be read";
        return false;
    }

    size_t at = 0;
    juce::int64 totalBytes = 0;
    for (int i = 0; i < entriesTotal; ++i)
    {
        const uint8_t* h = directory.data() + at;
        // Each record's fixed part is checked to lie inside the buffer before any field of it is
        // read.
        if (at + kDirectoryHeaderSize > directory.size() || Read32(h) != kDirectoryHeaderSignature)
        {
            why = "its directory is damaged";
            mEntries.clear();
            return false;
        }
        const size_t nameLength = Read16(h + 28);
        // A record is 46 bytes plus its name, extra field and comment; their sum is checked
        // against the buffer before moving on.
        const size_t recordSize = kDirectoryHeaderSize + nameLength + Read16(h + 30) + Read16(h + 32);
        if (at + recordSize > directory.size())
        {
            why = "its directory is damaged";
            mEntries.clear();
            return false;
        }
        Entry e;
        e.mFlags = Read16(h + 8);
        e.mMethod = Read16(h + 10);
        e.mTime = Read16(h + 12);
        e.mDate = Read16(h + 14);
        e.mCrc = Read32(h + 16);
        e.mCompressedSize = Read32(h + 20);
        e.mSize = Read32(h + 24);
        e.mExternalAttributes = Read32(h + 38);
        e.mLocalHeaderOffset = Read32(h + 42);
        // An entry whose sizes or place are kept in a ZIP64 field.
        if (e.mCompressedSize == 0xFFFFFFFF || e.mSize == 0xFFFFFFFF || e.mLocalHeaderOffset == 0xFFFFFFFF)
        {
            why = kZip64Text;
            mEntries.clear();
            return false;
        }
        const auto* name = reinterpret_cast<const char*>(h + kDirectoryHeaderSize);
        // A name with a NUL byte or invalid UTF-8 does not refuse the archive. The entry is listed
        // under a placeholder with mDamage set, so only ReadEntry refuses it.
        const bool nameOk = std::memchr(name, 0, nameLength) == nullptr
                            && juce::CharPointer_UTF8::isValidString(name, int(nameLength));
        e.mName = nameOk ? juce::String::fromUTF8(name, int(nameLength))
                         : juce::String("(an entry whose name is not valid text)");
        if (!nameOk)
            e.mDamage = "its name is not valid";
        // The total counts declared uncompressed sizes, so the byte limit applies to what reading
        // would produce.
        totalBytes += juce::int64(e.mSize);
        mEntries.push_back(e);
        at += recordSize;
    }
    // The limit is checked again now that the total bytes are known.
    if (!WithinLimits(juce::int64(mEntries.size()), totalBytes, excess))
    {
        why = "it holds " + excess;
        mEntries.clear();
        return false;
    }
    // CheckLocalHeaders returns false only for a local header in the ZIP64 form; every other fault
    // is noted per entry.
    if (!CheckLocalHeaders(directoryStart))
    {
        why = kZip64Text;
        mEntries.clear();
        return false;
    }
    return true;
}

// Only the first reason found for an entry is kept, because damage never overwrites one. Faults in
// the central record are checked before the local header is read.
bool Reader::CheckLocalHeaders(juce::int64 directoryStart)
{
    for (Entry& e : mEntries)
    {
        const auto damage = [&e](const char* what) {
            if (e.mDamage.isEmpty())
                e.mDamage = what;
        };
        if ((e.mFlags & kEncryptedFlag) != 0)
            damage("it is encrypted");
        if (e.mMethod != kStored && e.mMethod != kDeflated)
            damage("it is compressed with a method this program does not read");
        if (e.mSize > kMaxEntryBytes)
            damage(LoaderSaverInFile::kTooLargeReason);
        // Deflate adds a few bytes per block to data it cannot compress, never more.
        if ((e.mMethod == kStored && e.mCompressedSize != e.mSize)
            || (e.mMethod == kDeflated && e.mCompressedSize > kMaxEntryBytes + kMaxEntryBytes / 16 + 64))
            damage("its declared sizes disagree");
        uint8_t h[kLocalHeaderSize];
        // The data starts after the local header's own name and extra field, whose lengths can
        // differ from the central record's.
        e.mDataStart = juce::int64(e.mLocalHeaderOffset) + kLocalHeaderSize;
        if (!ReadAt(*mIn, e.mLocalHeaderOffset, h, kLocalHeaderSize) || Read32(h) != kLocalHeaderSignature)
        {
            damage("its header is damaged");
            // With its header unreadable, the entry keeps mDataStart at offset + 30 and still
            // takes part in the overlap check below.
            continue;
        }
        // An entry written in the ZIP64 form keeps its sizes in a field of its own, whatever the
        // directory says of it (archivers write entries so when asked to, with an ordinary end
        // record).
        if (Read32(h + 18) == 0xFFFFFFFF || Read32(h + 22) == 0xFFFFFFFF)
            return false;
        const int nameLength = Read16(h + 26);
        e.mDataStart += nameLength + Read16(h + 28);
        juce::MemoryBlock localName(size_t(nameLength), true);
        // An empty or unreadable local name becomes an empty string, which differs from any named
        // central entry.
        const juce::String name = nameLength > 0 && ReadAt(*mIn, e.mLocalHeaderOffset + kLocalHeaderSize,
                                                           localName.getData(), nameLength)
                                      ? juce::String::fromUTF8(static_cast<const char*>(localName.getData()), nameLength)
                                      : juce::String();
        // With a data descriptor the local CRC and sizes may be left zero, so only the name and
        // the method are compared then.
        const bool sizesInHeader = (Read16(h + 6) & kDataDescriptorFlag) == 0;
        if (name != e.mName || Read16(h + 8) != e.mMethod
            || (sizesInHeader && (Read32(h + 14) != e.mCrc || Read32(h + 18) != e.mCompressedSize || Read32(h + 22) != e.mSize)))
            damage("its two headers disagree");
        // An entry's data must end before the central directory begins.
        if (DataEnd(e) > directoryStart)
            damage("its data runs past the end of the archive's entries");
    }
    // Every entry has bytes of its own: an entry whose headers or data lie inside another's is
    // not what any archiver writes (archives built that way unpack one small file many times).
    std::vector<size_t> order(mEntries.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(),
              [this](size_t a, size_t b) { return mEntries[a].mLocalHeaderOffset < mEntries[b].mLocalHeaderOffset; });
    // Entries are compared only with the next one in offset order. For example, an entry at offset
    // 0 whose data starts at 40 and runs 100 bytes ends at 140, so a next entry at 120 marks both
    // entries.
    for (size_t k = 0; k + 1 < order.size(); ++k)
    {
        Entry& a = mEntries[order[k]];
        Entry& b = mEntries[order[k + 1]];
        if (std::max(DataEnd(a), a.mDataStart) > juce::int64(b.mLocalHeaderOffset))
        {
            for (Entry* e : {&a, &b})
                if (e->mDamage.isEmpty())
                    e->mDamage = "its data overlaps another entry's";
        }
    }
    return true;
}

bool Reader::ReadEntry(size_t index, juce::MemoryBlock& out, juce::String& why)
{
    // The output is emptied first, so a failed read never leaves partial data behind.
    out.reset();
    if (mIn == nullptr || index >= mEntries.size())
    {
        why = "it is not in the archive";
        return false;
    }
    const Entry& e = mEntries[index];
    if (e.mDamage.isNotEmpty())
    {
        why = e.mDamage;
        return false;
    }
    if (e.mMethod == kStored)
    {
        out.setSize(e.mSize, false);
        // Stored data is read as exactly mSize bytes from mDataStart, which CheckLocalHeaders set.
        if (e.mSize > 0 && !ReadAt(*mIn, e.mDataStart, out.getData(), int(e.mSize)))
        {
            out.reset();
            why = "its data is cut short";
            return false;
        }
    }
    else
    {
        if (!mIn->setPosition(e.mDataStart))
        {
            why = "its data could not be read";
            return false;
        }
        // The subregion stops the inflater at the declared compressed length and does not take
        // ownership of mIn. deflateFormat reads the raw deflate data that ZIP entries hold.
        juce::SubregionStream compressed(mIn, e.mDataStart, e.mCompressedSize, false);
        juce::GZIPDecompressorInputStream inflate(&compressed, false, juce::GZIPDecompressorInputStream::deflateFormat);
        // One byte past the declared size is allowed, so data longer than declared shows up
        // without inflating it all. With mSize 7000, up to 7001 bytes are read and any size other
        // than 7000 is refused.
        inflate.readIntoMemoryBlock(out, static_cast<ssize_t>(e.mSize) + 1);
        if (out.getSize() != e.mSize)
        {
            out.reset();
            why = "its data does not have the size its header declares";
            return false;
        }
    }
    // The CRC is checked for both methods, against the CRC value in the central record.
    if (Crc32(out.getData(), out.getSize()) != e.mCrc)
    {
        out.reset();
        why = "its data is damaged (the CRC-32 check failed)";
        return false;
    }
    return true;
}
} // namespace PresetArchive
} // namespace Sylo
