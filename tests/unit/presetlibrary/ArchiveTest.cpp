/*
 * Tests export and import of preset archives, and the archive reader's own checks, against a
 * temporary preset library driven through the manager on the GUI thread. Hand-made ZIP archives
 * come from BuildZip, which writes every header byte itself from RawEntry records so a test can
 * declare false CRCs, sizes or offsets; zlib supplies the CRC-32 and deflate. Each import is
 * judged by comparing byte snapshots of the library before and after, the questions the dialogs
 * were asked, and the error texts the controller collected. Where python3 with zipfile is present,
 * its ZIP reader is used as an outside check on exported archives and as a builder of archives
 * with unsafe entry names.
 */
#include "JuceMelvoraLib/src/PresetArchive.h"
#include "tests/unit/presetlibrary/LibraryRig.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>

namespace Sylo::TestSupport
{
using Strings = std::vector<std::string>;

namespace
{
// Runs python3 once through the shell; any nonzero exit status, including a missing interpreter or
// zipfile module, counts as absent, and the tests that need it skip.
bool HavePython()
{
    return std::system("python3 -c 'import zipfile' > /dev/null 2>&1") == 0;
}

// Fixture that adds archive helpers to LibraryTest; every export and import goes through OnGui, so
// the manager is only called on the message thread.
class ArchiveTest : public LibraryTest
{
protected:
    // One factory preset and three user presets in banks A and B, two of them of type Lead; most
    // tests compare their results against this library, so the rescan must finish before anything
    // else runs.
    void MakeLibrary()
    {
        AddPreset("Factory/Fac/f1.qrmp", u"Lead");
        AddPreset("User/A/Lead 1.qrmp", u"Lead");
        AddPreset("User/A/Pad 1.qrmp", u"Pad");
        AddPreset("User/B/Lead 2.qrmp", u"Lead");
        RescanAndWait();
    }
    // Runs ExportPresets on the GUI thread and hands back what it returned; the dialog stub
    // supplies the destination from mDialogs.mExportPath.
    bool Export(const std::string& bank, const std::string& type, const std::string& name)
    {
        bool result = false;
        OnGui([&] { result = Manager()->ExportPresets(N(bank), N(type), N(name)); });
        return result;
    }
    // The stub dialog answers the open-file request with this path; WaitForList returns only after
    // the rescan that follows the import, so the library can be read right away.
    void Import(const std::string& archive)
    {
        mDialogs.mImportPath = archive;
        OnGui([&] { Manager()->ImportPresets(); });
        WaitForList();
    }
    // Every path below the temporary data folder.
    Strings Everything() { return mHome.Listing(); }
    // A whole preset file of the type, size bytes long (at least the plain preset's and 9 more): a
    // block of zeros of another kind lies between its first block and its data list, as a preset
    // file may hold. Blocks have even sizes: for a size of the other parity the data list is
    // compressed again, with an empty stored block (5 bytes) before its end.
    std::vector<uint8_t> PresetOfSize(const std::u16string& type, size_t size)
    {
        // Starts from the plain preset of the type; every later step either re-deflates its tail
        // or inserts bytes at kDataListAt, so the first block is never touched.
        std::vector<uint8_t> bytes = PresetBytes(type);
        constexpr size_t kDataListAt = 2392;
        // Padding only comes in whole JUNK blocks of even size, so an odd difference must first be
        // absorbed by making the compressed data list one byte longer or shorter.
        if ((size - bytes.size()) % 2 != 0)
        {
            constexpr size_t kCompressedAt = kDataListAt + 12; // after "LIST", its size and "ZIYP"
            // 64 KiB is the room given to the inflated data list; uncompress fails, and the EXPECT
            // reports it, if the list is larger.
            std::vector<uint8_t> inner(1 << 16);
            uLongf innerSize = uLongf(inner.size());
            EXPECT_EQ(uncompress(inner.data(), &innerSize, bytes.data() + kCompressedAt,
                                 uLong(bytes.size() - kCompressedAt)),
                      Z_OK);
            z_stream z{};
            deflateInit(&z, 6);
            std::vector<uint8_t> out(deflateBound(&z, innerSize) + 16);
            z.next_in = inner.data();
            z.avail_in = uInt(innerSize);
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            // The sync flush puts an empty stored block into the stream ahead of the final block,
            // which changes the compressed length compared with the original data list.
            deflate(&z, Z_SYNC_FLUSH);
            deflate(&z, Z_FINISH);
            out.resize(z.total_out);
            deflateEnd(&z);
            bytes.resize(kCompressedAt);
            bytes.insert(bytes.end(), out.begin(), out.end());
        }
        // The 8 bytes are the block's id and size field. For example, with an even difference of
        // 100 the block is 100 bytes in all and carries 92 zeros. A size below the preset's own
        // length plus 8 would make this subtraction wrap around.
        const size_t padding = size - bytes.size() - 8;
        std::vector<uint8_t> block;
        block.insert(block.end(), {'J', 'U', 'N', 'K'});
        Put32(block, uint32_t(padding));
        block.resize(block.size() + padding, 0);
        bytes.insert(bytes.begin() + long(kDataListAt), block.begin(), block.end());
        uint32_t riffSize = 0;
        // The RIFF size at offset 4 counts every byte after it, so it has to grow by the whole
        // inserted block, header included, or a reader would find the file cut short.
        std::memcpy(&riffSize, bytes.data() + 4, 4);
        riffSize += uint32_t(block.size());
        std::memcpy(bytes.data() + 4, &riffSize, 4);
        return bytes;
    }
    int Python(const std::string& script, const std::string& argument)
    {
        // The script goes to a file under the temporary home and is deleted again afterwards; the
        // argument is put inside single quotes, so paths with spaces reach sys.argv whole.
        WriteFileBytes(mHome.Path("script.py"), std::vector<uint8_t>(script.begin(), script.end()));
        const std::string command = "python3 '" + mHome.Path("script.py") + "' '" + argument + "'";
        // Gives back the raw status from std::system; a script whose assert fails exits nonzero,
        // and the callers only test for zero.
        const int result = std::system(command.c_str());
        juce::File(mHome.Path("script.py")).deleteFile();
        return result;
    }
};
// A ZIP archive written byte by byte (with zlib's CRC and deflate, not the product's code), so
// that a test can make it lie.
struct RawEntry
{
    // Written as is into both the local header and the central directory entry; no check is made
    // of '..' or absolute names, so tests can hand these to the importer.
    std::string mName;
    std::vector<uint8_t> mBytes; // as they lie in the archive
    // 0 for stored and 8 for deflated, as the ZIP format numbers them.
    uint16_t mMethod = 0;
    // May be changed after construction to make a damaged entry; neither BuildZip nor any other
    // helper here checks it against mBytes.
    uint32_t mCrc = 0;
    uint32_t mSize = 0;           // declared, both headers
    uint32_t mCompressedSize = 0; // declared, both headers
    int mSharesHeaderOf = -1;     // an earlier entry whose local header and data this one names
    int mInsideOf = -1;           // an earlier entry whose data begins with this one's local header
};

// CRC-32 of the first count bytes only, so a test can give the CRC of a prefix that matches a
// shortened declared size.
uint32_t ZlibCrc(const std::vector<uint8_t>& data, size_t count)
{
    return uint32_t(crc32(0, data.data(), uInt(count)));
}

// Stored entries have equal declared and compressed sizes, both set to the data's length; a test
// that wants them to disagree changes one afterwards.
RawEntry Stored(const std::string& name, const std::vector<uint8_t>& data)
{
    return {name, data, 0, ZlibCrc(data, data.size()), uint32_t(data.size()), uint32_t(data.size())};
}

// The window bits of -15 give raw deflate with no zlib header or trailer, which is what ZIP method
// 8 holds; the CRC and mSize describe the uncompressed input, mCompressedSize the output.
RawEntry Deflated(const std::string& name, const std::vector<uint8_t>& data)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives an upper limit for a single Z_FINISH call, so one deflate call is enough
    // and total_out is the real length.
    std::vector<uint8_t> out(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return {name, out, 8, ZlibCrc(data, data.size()), uint32_t(data.size()), uint32_t(out.size())};
}

// Writes the local headers and data in order, then the central directory, then the end record,
// with all numbers little-endian and no ZIP64 fields; entries that share or sit inside another
// entry get directory records but no local header.
std::vector<uint8_t> BuildZip(const std::vector<RawEntry>& entries)
{
    std::vector<uint8_t> zip;
    std::vector<uint32_t> offsets;
    // The fields shared by the local header and the central record: version needed, flags with bit
    // 11 set for UTF-8 names, method, DOS time 0 and the date word (1 << 5) | 1, the CRC, both
    // sizes, the name length, and an extra field length of 0.
    const auto common = [](std::vector<uint8_t>& b, const RawEntry& e) {
        Put16(b, 20);
        Put16(b, 1 << 11);
        Put16(b, e.mMethod);
        Put16(b, 0);
        Put16(b, (1 << 5) | 1);
        Put32(b, e.mCrc);
        Put32(b, e.mCompressedSize);
        Put32(b, e.mSize);
        Put16(b, uint32_t(e.mName.size()));
        Put16(b, 0);
    };
    for (const RawEntry& e : entries)
    {
        if (e.mSharesHeaderOf >= 0)
        {
            // Only the offset is copied: the central record still carries this entry's own name,
            // which then does not match the name in the shared local header.
            offsets.push_back(offsets[size_t(e.mSharesHeaderOf)]);
            continue;
        }
        if (e.mInsideOf >= 0)
        {
            const size_t outer = size_t(e.mInsideOf);
            // 30 is the fixed size of a local header, so this offset points just past the outer
            // entry's header and name, at the start of its data, where quoted() placed a complete
            // local header.
            offsets.push_back(offsets[outer] + 30 + uint32_t(entries[outer].mName.size()));
            continue;
        }
        offsets.push_back(uint32_t(zip.size()));
        Put32(zip, 0x04034b50);
        common(zip, e);
        zip.insert(zip.end(), e.mName.begin(), e.mName.end());
        zip.insert(zip.end(), e.mBytes.begin(), e.mBytes.end());
    }
    const uint32_t directoryStart = uint32_t(zip.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const RawEntry& e = entries[i];
        Put32(zip, 0x02014b50);
        // Version made by, then the shared fields; after them come the comment length, disk
        // number, internal attributes, 32-bit external attributes (all zero) and the local
        // header's offset.
        Put16(zip, 0x0314);
        common(zip, e);
        Put16(zip, 0);
        Put16(zip, 0);
        Put16(zip, 0);
        Put32(zip, 0);
        // offsets holds one value per entry, pushed in the first loop in the same order, so index
        // i always finds its own offset, including for shared and nested entries.
        Put32(zip, offsets[i]);
        zip.insert(zip.end(), e.mName.begin(), e.mName.end());
    }
    const uint32_t directorySize = uint32_t(zip.size()) - directoryStart;
    // The end record: two zero disk numbers, the entry count for this disk and in all, then the
    // directory's size and start, and an empty comment. The 16-bit count fields wrap for more than
    // 65535 entries.
    Put32(zip, 0x06054b50);
    Put32(zip, 0);
    Put16(zip, uint32_t(entries.size()));
    Put16(zip, uint32_t(entries.size()));
    Put32(zip, directorySize);
    Put32(zip, directoryStart);
    Put16(zip, 0);
    return zip;
}

// Every file of the preset library with its bytes.
std::map<std::string, std::vector<uint8_t>> Snapshot(const juce::File& root)
{
    // Directories map to empty byte vectors, so a folder that appears or disappears shows up as a
    // difference even when it is empty.
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : juce::RangedDirectoryIterator(root, true, "*", juce::File::findFilesAndDirectories))
        files[entry.getFile().getRelativePathFrom(root).toStdString()] =
            entry.isDirectory() ? std::vector<uint8_t>{} : ReadFileBytes(entry.getFile().getFullPathName().toStdString());
    return files;
}

// The paths whose bytes differ between two snapshots, or that only one of them has.
Strings Differences(const std::map<std::string, std::vector<uint8_t>>& a,
                    const std::map<std::string, std::vector<uint8_t>>& b)
{
    // Paths in a whose bytes differ or which b lacks come first, then the paths only b has; an
    // empty result means the two trees are the same.
    Strings out;
    for (const auto& [path, bytes] : a)
        if (b.count(path) == 0 || b.at(path) != bytes)
            out.push_back(path);
    for (const auto& entry : b)
        if (a.count(entry.first) == 0)
            out.push_back(entry.first);
    return out;
}

// Writes a file, leaving its runs of zeros as holes: presets of a megabyte take no room on disk.
void WriteSparseFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The parent folder is created first, because open with O_CREAT makes the file but no folders.
    juce::File(path).getParentDirectory().createDirectory();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    constexpr size_t kStep = 4096;
    for (size_t at = 0; at < bytes.size(); at += kStep)
    {
        const size_t n = std::min(kStep, bytes.size() - at);
        // A 4096-byte step that is all zeros is skipped; since nothing is written there, it stays
        // a hole, which a later pwrite beyond it or the final ftruncate leaves reading back as
        // zeros.
        if (std::all_of(bytes.begin() + long(at), bytes.begin() + long(at + n), [](uint8_t b) { return b == 0; }))
            continue;
        ASSERT_EQ(::pwrite(fd, bytes.data() + at, n, off_t(at)), ssize_t(n));
    }
    // Sets the length explicitly, since trailing zero steps were never written and the file would
    // otherwise end at the last non-zero step.
    ASSERT_EQ(::ftruncate(fd, off_t(bytes.size())), 0);
    ::close(fd);
}
} // namespace

TEST_F(ArchiveTest, ExportWritesStoredEntriesWithTheFilesBytes)
{
    MakeLibrary();
    mDialogs.mExportPath = mHome.Path("out/presets");
    // All banks, only the Lead type, any name: the two user Leads are exported, and the factory
    // Lead is not among the entries.
    ASSERT_TRUE(Export("All Banks", "Lead", ""));
    // The chosen path had no extension, so the export adds ".qrmx" to it.
    const std::string archive = mHome.Path("out/presets.qrmx");
    ASSERT_TRUE(juce::File(archive).existsAsFile());
    juce::ZipFile zip{juce::File(archive)};
    ASSERT_EQ(zip.getNumEntries(), 2);
    EXPECT_EQ(zip.getEntry(0)->filename, "A/Lead 1.qrmp");
    EXPECT_EQ(zip.getEntry(1)->filename, "B/Lead 2.qrmp");
    if (!HavePython())
        GTEST_SKIP() << "python3 not available";
    // zipfile checks every CRC, requires both entries to be stored (method 0), and extracts the
    // first one next to the archive so its bytes can be compared with the library file.
    const std::string check = "import sys, zipfile\n"
                              "z = zipfile.ZipFile(sys.argv[1])\n"
                              "assert z.testzip() is None\n"
                              "assert [i.compress_type for i in z.infolist()] == [0, 0]\n"
                              "open(sys.argv[1] + '.0', 'wb').write(z.read('A/Lead 1.qrmp'))\n";
    ASSERT_EQ(Python(check, archive), 0);
    // A second pass with the zipfile module's own command-line test of the archive.
    EXPECT_EQ(std::system(("python3 -m zipfile -t '" + archive + "' > /dev/null").c_str()), 0);
    EXPECT_EQ(ReadFileBytes(archive + ".0"), ReadFileBytes(Lib("User/A/Lead 1.qrmp")));

    // A name that ends in ".qrmx" is used as it is.
    mDialogs.mExportPath = mHome.Path("out/two.qrmx");
    ASSERT_TRUE(Export("B", "", "Lead 2"));
    EXPECT_TRUE(juce::File(mHome.Path("out/two.qrmx")).existsAsFile());
    EXPECT_FALSE(juce::File(mHome.Path("out/two.qrmx.qrmx")).exists());
}

TEST_F(ArchiveTest, FactoryOnlyExportWarnsAndWritesNothing)
{
    MakeLibrary();
    mDialogs.mExportPath = mHome.Path("out/factory.qrmx");
    const Strings before = Everything();
    // A selection that holds only factory presets stops at a warning before the file dialog is
    // shown, which the mExportAsked flag staying false confirms, and the tree is left unchanged.
    EXPECT_FALSE(Export("Fac", "", ""));
    EXPECT_EQ(mDialogs.mMessages, (Strings{"Warning: It is impossible to export factory presets."}));
    EXPECT_FALSE(mDialogs.mExportAsked);
    EXPECT_EQ(Everything(), before);
    // An archive that cannot be written is an error text, not an exception.
    WriteFileBytes(mHome.Path("blocker"), {1});
    mDialogs.mExportPath = mHome.Path("blocker/x.qrmx");
    EXPECT_FALSE(Export("A", "", ""));
    ASSERT_FALSE(mController->Errors().empty());
    EXPECT_EQ(mController->Errors().back().rfind("Error: could not create directory\n", 0), 0u);
}

TEST_F(ArchiveTest, ImportLandsUnderUserAndAsksBeforeOverwriting)
{
    MakeLibrary();
    mDialogs.mExportPath = mHome.Path("all.qrmx");
    // Empty bank, type and name export the whole user library.
    ASSERT_TRUE(Export("", "", ""));
    juce::File(Lib("User")).deleteRecursively();
    RescanAndWait();
    Import(mHome.Path("all.qrmx"));
    // With "User" removed, no local preset can clash, so the import asks no question.
    EXPECT_TRUE(mDialogs.mQuestions.empty());
    EXPECT_EQ(Listing(), (Strings{"F:Fac/", "F:Fac/f1:Lead", "A/", "A/Lead 1:Lead", "A/Pad 1:Pad", "B/",
                                  "B/Lead 2:Lead"}));

    // Again, with a local change: the question names the preset and the bank.
    AddPreset("User/A/Lead 1.qrmp", u"Bass");
    const std::vector<uint8_t> local = ReadFileBytes(Lib("User/A/Lead 1.qrmp"));
    mDialogs.mAnswer = IPresetDialogs::kKeepAll;
    Import(mHome.Path("all.qrmx"));
    ASSERT_EQ(mDialogs.mQuestions.size(), 1u); // "Keep all" asks once
    EXPECT_EQ(mDialogs.mQuestions[0], "The local preset \"Lead 1\" in bank \"A\" will be overwritten by the one you are "
                                      "importing. What would you like to do?");
    EXPECT_EQ(ReadFileBytes(Lib("User/A/Lead 1.qrmp")), local);

    mDialogs.mQuestions.clear();
    mDialogs.mAnswer = IPresetDialogs::kOverwriteAll;
    Import(mHome.Path("all.qrmx"));
    EXPECT_EQ(mDialogs.mQuestions.size(), 1u);
    // "Overwrite all" still asks once, and this time the local file is replaced by the archive's
    // copy.
    EXPECT_NE(ReadFileBytes(Lib("User/A/Lead 1.qrmp")), local);
    EXPECT_TRUE(mController->Errors().empty());
}

TEST_F(ArchiveTest, HostileArchivesWriteNothingOutsideUser)
{
    if (!HavePython())
        GTEST_SKIP() << "python3 not available";
    MakeLibrary();
    // The Python script writes the local preset's bytes under names that climb out of the folder,
    // are absolute, use backslashes (the doubled escapes leave one backslash in each Python name),
    // go two folders deep, lack a bank or the preset extension, a symbolic-link entry, a 2 MiB
    // entry of zeros, and one ordinary entry.
    const std::string make =
        "import sys, zipfile, stat\n"
        "p = open(sys.argv[1] + '.preset', 'rb').read()\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
        "for name in ['../x.qrmp', '/tmp/abs.qrmp', 'Bank\\\\..\\\\..\\\\x.qrmp', 'Bank/../../y.qrmp', '../../../z.qrmp',\n"
        "             './a.qrmp', 'A/B/deep.qrmp', 'NoBank.qrmp', 'Bank/readme.txt', '../User/A/evil.qrmp']:\n"
        "    z.writestr(name, p)\n"
        "link = zipfile.ZipInfo('Bank/link.qrmp')\n"
        "link.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
        "z.writestr(link, '/etc/passwd')\n"
        "z.writestr('Bank/huge.qrmp', b'\\0' * (2 * 1024 * 1024))\n"
        "z.writestr('Good/fine.qrmp', p)\n"
        "z.close()\n";
    const std::string archive = mHome.Path("hostile.qrmx");
    WriteFileBytes(archive + ".preset", ReadFileBytes(Lib("User/A/Lead 1.qrmp")));
    ASSERT_EQ(Python(make, archive), 0);
    Strings before = Everything();
    Import(archive);
    Strings after = Everything();
    // Only the good entry was added, under "User".
    Strings added;
    // std::set_difference needs both listings in sorted order; the result is the set of paths the
    // import created.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    EXPECT_EQ(added, (Strings{"Melvora/Vantorin Qorm V/Preset Library/User/Good",
                              "Melvora/Vantorin Qorm V/Preset Library/User/Good/fine.qrmp"}));
    EXPECT_FALSE(juce::File("/tmp/abs.qrmp").exists());
    ASSERT_FALSE(mController->Errors().empty());
    const std::string report = mController->Errors().back();
    // Only these refused names are looked for in the report; the other refused entries are not
    // checked by name.
    for (const char* refused : {"../x.qrmp", "/tmp/abs.qrmp", "Bank/link.qrmp", "Bank/huge.qrmp", "A/B/deep.qrmp"})
        EXPECT_NE(report.find(refused), std::string::npos) << refused;
}

TEST_F(ArchiveTest, DamagedOrForeignEntriesNeverReachTheLibrary)
{
    MakeLibrary();
    // Bytes of a whole, valid preset whose type differs from the local Lead 1, so a write that got
    // through would change the library.
    const std::vector<uint8_t> other = PresetBytes(u"Bass"); // a good preset, unlike the local one
    const std::vector<uint8_t> megabyte(1 << 20, 0);
    std::vector<uint8_t> wave = other;
    // Bytes 8 to 11 of a RIFF file hold its form type; with them replaced, the file is still RIFF
    // but of another kind.
    std::memcpy(wave.data() + 8, "WAVE", 4);
    const std::string target = "A/Lead 1.qrmp"; // exists in the library

    // Copies the entry, applies the falsification to the copy, and wraps it as a one-entry
    // archive.
    const auto with = [&](RawEntry e, const std::function<void(RawEntry&)>& lie) {
        lie(e);
        return std::vector<RawEntry>{e};
    };
    // One deflated megabyte of zeros, then count minus one directory records that all point to its
    // local header, so the directory declares count megabytes while the archive stays small.
    const auto bomb = [&](int count) {
        std::vector<RawEntry> entries{Deflated("A/bomb 0.qrmp", megabyte)};
        for (int i = 1; i < count; ++i)
        {
            RawEntry e = entries[0];
            e.mName = "A/bomb " + std::to_string(i) + ".qrmp";
            e.mSharesHeaderOf = 0;
            entries.push_back(e);
        }
        return entries;
    };
    // An entry whose stored data is another entry, headers and all: both name the same bytes.
    const auto quoted = [&] {
        const RawEntry inner = Stored("C/inner.qrmp", other);
        std::vector<uint8_t> local = BuildZip({inner});
        // Keeps only the inner entry's local header, name and data from a whole archive, which
        // then becomes the outer entry's stored data.
        local.resize(30 + inner.mName.size() + inner.mBytes.size());
        RawEntry innerListed = inner;
        innerListed.mInsideOf = 0;
        return std::vector<RawEntry>{Stored("C/outer.qrmp", local), innerListed};
    };
    std::vector<RawEntry> many;
    // One entry more than kMaxEntries, each a single byte, so only the count can be at fault.
    for (int i = 0; i < PresetArchive::kMaxEntries + 1; ++i)
        many.push_back(Stored("M/p" + std::to_string(i) + ".qrmp", {uint8_t(i)}));

    struct Case
    {
        const char* mWhat;
        std::vector<RawEntry> mEntries;
        std::string mReport; // in the error text
    };
    const std::vector<Case> cases = {
        {"CRC does not match", with(Stored(target, other), [](RawEntry& e) { e.mCrc ^= 1; }),
         target + ": its data is damaged (the CRC-32 check failed)"},
        {"declared size shorter, CRC of the whole",
         with(Stored(target, other), [](RawEntry& e) { e.mSize = e.mCompressedSize = 100; }),
         target + ": its data is damaged"},
        {"declared size shorter, CRC of what it declares",
         with(Stored(target, other), [&](RawEntry& e) { e.mSize = e.mCompressedSize = 2000; e.mCrc = ZlibCrc(other, 2000); }),
         target + ": it is not a preset file of this instrument"},
        {"declared size longer", with(Stored(target, other), [](RawEntry& e) { e.mSize = e.mCompressedSize += 4096; }),
         target + ": its data runs past the end"},
        {"deflated, declared size shorter", with(Deflated(target, other), [](RawEntry& e) { e.mSize = 1000; }),
         target + ": its data does not have the size its header declares"},
        {"deflated, declared size longer", with(Deflated(target, other), [](RawEntry& e) { e.mSize += 10; }),
         target + ": its data does not have the size its header declares"},
        {"sizes of a stored entry disagree", with(Stored(target, other), [](RawEntry& e) { e.mSize += 2; }),
         target + ": its declared sizes disagree"},
        {"text named like a preset", {Stored(target, {'h', 'e', 'l', 'l', 'o'})},
         target + ": it is not a preset file of this instrument"},
        {"a RIFF file of another kind", {Stored(target, wave)}, target + ": it is not a preset file of this instrument"},
        {"entries naming one header", bomb(20), "A/bomb 7.qrmp: its two headers disagree"},
        {"an entry inside another", quoted(), "C/inner.qrmp: its data overlaps another entry's"},
        {"overlap bomb beyond the total", bomb(300), "more than the 256.0 MB an archive of presets may hold"},
        {"too many entries", many, "it holds 10001 entries, more than the 10000 an archive of presets may hold"},
    };
    const juce::File library(Lib(""));
    // "Overwrite all" is set so that no question would stop an entry that got past the checks; a
    // write to the target would then show in the snapshot.
    mDialogs.mAnswer = IPresetDialogs::kOverwriteAll;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mWhat);
        const std::string archive = mHome.Path("hostile.qrmx");
        WriteFileBytes(archive, BuildZip(c.mEntries));
        const auto before = Snapshot(library);
        const size_t errorsBefore = mController->Errors().size();
        Import(archive);
        // Each case must leave every library file byte for byte as it was, ask nothing, and add
        // exactly one error text that names the reason.
        EXPECT_EQ(Snapshot(library), before);
        EXPECT_TRUE(mDialogs.mQuestions.empty());
        ASSERT_EQ(mController->Errors().size(), errorsBefore + 1);
        EXPECT_NE(mController->Errors().back().find(c.mReport), std::string::npos) << mController->Errors().back();
    }
    // The library's listing is the one it had.
    EXPECT_EQ(Listing(), (Strings{"F:Fac/", "F:Fac/f1:Lead", "A/", "A/Lead 1:Lead", "A/Pad 1:Pad", "B/",
                                  "B/Lead 2:Lead"}));
}

TEST_F(ArchiveTest, DamagedEntryLeavesTheWholeOnesToImport)
{
    MakeLibrary();
    const std::vector<uint8_t> other = PresetBytes(u"Bass");
    RawEntry bad = Stored("A/Lead 1.qrmp", other);
    // Flipping the top bit of the CRC damages only the first entry; its local copy must stay,
    // while the deflated and stored entries after it are still imported.
    bad.mCrc ^= 0x80000000u;
    const std::string archive = mHome.Path("mixed.qrmx");
    WriteFileBytes(archive, BuildZip({bad, Deflated("C/New.qrmp", other), Stored("C/Two.qrmp", other)}));
    const std::vector<uint8_t> local = ReadFileBytes(Lib("User/A/Lead 1.qrmp"));
    mDialogs.mAnswer = IPresetDialogs::kOverwriteAll;
    Import(archive);
    EXPECT_EQ(ReadFileBytes(Lib("User/A/Lead 1.qrmp")), local);
    EXPECT_EQ(ReadFileBytes(Lib("User/C/New.qrmp")), other);
    EXPECT_EQ(ReadFileBytes(Lib("User/C/Two.qrmp")), other);
    ASSERT_EQ(mController->Errors().size(), 1u);
    EXPECT_EQ(mController->Errors()[0], "These entries of the archive were not imported:\n"
                                        "A/Lead 1.qrmp: its data is damaged (the CRC-32 check failed)\n");
}

TEST_F(ArchiveTest, ImportTakesOnlyEntriesOfTheLengthTheirLayoutDeclares)
{
    MakeLibrary();
    const std::vector<uint8_t> good = PresetBytes(u"Bass");
    std::vector<uint8_t> padded = good;
    // A whole preset followed by zeros is refused, as are one extra byte and one missing byte:
    // only the length the preset's own layout declares is taken.
    padded.resize(size_t(1) << 20, 0); // a whole preset, then zeros up to 1 MiB
    std::vector<uint8_t> oneMore = good;
    oneMore.push_back(0);
    std::vector<uint8_t> cut = good;
    cut.pop_back();
    const std::string archive = mHome.Path("padded.qrmx");
    WriteFileBytes(archive, BuildZip({Stored("C/Padded.qrmp", padded), Deflated("C/Deflated.qrmp", padded),
                                      Stored("C/One more.qrmp", oneMore), Stored("C/Cut.qrmp", cut),
                                      Stored("C/Good.qrmp", good)}));
    Import(archive);
    Strings written;
    for (const auto& e : juce::RangedDirectoryIterator(juce::File(Lib("User/C")), false, "*"))
        written.push_back(e.getFile().getFileName().toStdString());
    EXPECT_EQ(written, Strings{"Good.qrmp"});
    EXPECT_EQ(ReadFileBytes(Lib("User/C/Good.qrmp")), good);
    ASSERT_EQ(mController->Errors().size(), 1u);
    // The refused entries are listed in the order they appear in the archive, one line each after
    // the heading.
    EXPECT_EQ(mController->Errors()[0], "These entries of the archive were not imported:\n"
                                        "C/Padded.qrmp: it holds more bytes than the preset in it\n"
                                        "C/Deflated.qrmp: it holds more bytes than the preset in it\n"
                                        "C/One more.qrmp: it holds more bytes than the preset in it\n"
                                        "C/Cut.qrmp: it is not a preset file of this instrument\n");
}

// The entries are read, checked and written off the message thread: the call returns while the
// import waits for the message thread (its first entry asks whether to overwrite a local preset,
// and nothing after it is written before the answer), the toolkit goes on dispatching while the
// import runs, and the rescan after it lists what came in.
TEST_F(ArchiveTest, ImportDoesNotHoldTheMessageThread)
{
    MakeLibrary();
    constexpr int kPresets = 400;
    std::vector<RawEntry> entries;
    const std::vector<uint8_t> preset = PresetBytes(u"Pad");
    // The first entry clashes with the local Pad 1 and so prompts the single question; the 400
    // entries after it are new.
    entries.push_back(Stored("A/Pad 1.qrmp", preset));
    for (int i = 0; i < kPresets; ++i)
        entries.push_back(Stored("Many/p" + std::to_string(i) + ".qrmp", preset));
    const std::string archive = mHome.Path("many.qrmx");
    WriteFileBytes(archive, BuildZip(entries));
    mDialogs.mImportPath = archive;
    mDialogs.mAnswer = IPresetDialogs::kKeepLocal;
    bool runningAfterTheCall = false;
    bool writtenBeforeTheAnswer = true;
    // Both checks run inside the same message-thread callback as the call, so the import must have
    // returned without blocking on the dialog's answer, and nothing after the first entry may be
    // on disk yet.
    OnGui([&] {
        Manager()->ImportPresets();
        runningAfterTheCall = Manager()->IsImportRunning();
        writtenBeforeTheAnswer = juce::File(Lib("User/Many")).exists();
    });
    EXPECT_TRUE(runningAfterTheCall);
    EXPECT_FALSE(writtenBeforeTheAnswer);
    WaitForList();
    EXPECT_EQ(mDialogs.mQuestions.size(), 1u);
    int listed = 0;
    OnGui([&] {
        // After the rescan the bank "Many" must list every imported preset.
        for (const BankInfo* bank : (*Holder())->WaitForBanks())
            if (bank->GetName() == N("Many"))
                listed = int(bank->GetPresets().size());
    });
    EXPECT_EQ(listed, kPresets);
    EXPECT_TRUE(mController->Errors().empty());
}

TEST_F(ArchiveTest, ExportedEntriesCarryTheFilesDosDateAndTime)
{
    MakeLibrary();
    // An odd second: DOS times count 2-second steps.
    const juce::Time odd(2026, 11, 14, 2, 27, 31, 0, true);
    const juce::Time even(2001, 0, 2, 23, 59, 58, 0, true);
    ASSERT_TRUE(juce::File(Lib("User/A/Lead 1.qrmp")).setLastModificationTime(odd));
    ASSERT_TRUE(juce::File(Lib("User/A/Pad 1.qrmp")).setLastModificationTime(even));
    mDialogs.mExportPath = mHome.Path("times.qrmx");
    ASSERT_TRUE(Export("A", "", ""));

    // The words as they lie in both headers: time (hours, minutes, seconds / 2), then date.
    const std::vector<uint8_t> zip = ReadFileBytes(mHome.Path("times.qrmx"));
    // Reads a little-endian 16-bit word at a byte offset; two of them make the 32-bit signature.
    const auto word = [&](size_t at) { return uint32_t(zip[at] | (zip[at + 1] << 8)); };
    const struct
    {
        uint32_t mTime, mDate;
    } expected[] = {{(2u << 11) | (27u << 5) | 15u, (46u << 9) | (12u << 5) | 14u},
                    {(23u << 11) | (59u << 5) | 29u, (21u << 9) | (1u << 5) | 2u}};
    std::vector<std::pair<uint32_t, uint32_t>> local, central;
    // Looks for the local and central header signatures at every byte offset; the time and date
    // sit at offsets 10 and 12 in a local header and at 12 and 14 in a central record, which has
    // the extra version-made-by word.
    for (size_t at = 0; at + 16 <= zip.size(); ++at)
    {
        const uint32_t signature = word(at) | (word(at + 2) << 16);
        if (signature == 0x04034b50)
            local.push_back({word(at + 10), word(at + 12)});
        else if (signature == 0x02014b50)
            central.push_back({word(at + 12), word(at + 14)});
    }
    ASSERT_EQ(local.size(), 2u);
    ASSERT_EQ(central.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(local[i].first, expected[i].mTime) << i;
        EXPECT_EQ(local[i].second, expected[i].mDate) << i;
        // The central directory must carry the same time and date as the local header of the same
        // entry.
        EXPECT_EQ(central[i], local[i]) << i;
    }

    // A ZIP reader gives the times back, to the 2-second step.
    juce::ZipFile reader{juce::File(mHome.Path("times.qrmx"))};
    ASSERT_EQ(reader.getNumEntries(), 2);
    EXPECT_EQ(reader.getEntry(0)->fileTime.formatted("%Y-%m-%d %H:%M:%S"), "2026-12-14 02:27:30");
    EXPECT_EQ(reader.getEntry(1)->fileTime.formatted("%Y-%m-%d %H:%M:%S"), "2001-01-02 23:59:58");
    if (!HavePython())
        GTEST_SKIP() << "python3 not available";
    const std::string check = "import sys, zipfile\n"
                              "z = zipfile.ZipFile(sys.argv[1])\n"
                              "assert [i.date_time for i in z.infolist()] == "
                              "[(2026, 12, 14, 2, 27, 30), (2001, 1, 2, 23, 59, 58)], z.infolist()\n";
    EXPECT_EQ(Python(check, mHome.Path("times.qrmx")), 0);
}

// What an export writes its import takes back. At the limits an archive of presets is held to (its
// entries, the size of each and their total) either every preset exported comes back byte for byte,
// or the export refuses in words, naming the limit and what to do, and writes nothing: it does not
// even ask where to. A file larger than an entry may be is left out of the listing and of the export,
// and said so.
TEST_F(ArchiveTest, AnExportAtTheLimitsImportsBackWholeOrIsRefusedInWords)
{
    // Each row below sits just under, at, or just over one of the three limits PresetArchive
    // declares.
    const size_t entryBytes = size_t(PresetArchive::kMaxEntryBytes);
    const int entries = PresetArchive::kMaxEntries;
    // Turns an ASCII stem and number into a UTF-16 type name, so every preset differs in its type
    // and thus in its bytes.
    const auto numbered = [](const std::string& stem, int n) {
        const std::string text = stem + std::to_string(n);
        return std::u16string(text.begin(), text.end());
    };
    // count presets in the bank "Many", each of a type of its own so that their bytes differ.
    const auto many = [&](int count) {
        // count is captured by value because the returned closure runs later, after many has
        // returned.
        return [&, count] {
            for (int i = 0; i < count; ++i)
                WriteFileBytes(Lib("User/Many/p" + std::to_string(i) + ".qrmp"), PresetBytes(numbered("Pad ", i)));
        };
    };
    const std::string refusal = "Error: nothing was exported: the archive would hold ";
    const std::string advice = " an archive of presets may hold; export fewer banks, or fewer types, at a time\n";
    struct Row
    {
        const char* mWhat;
        std::function<void()> mMake; // fills "User"
        Strings mSaid;               // by the export; {lib} is the library's folder
        bool mRefused;
        Strings mLeftOut; // the files below "User" that the archive does not hold
    };
    const std::vector<Row> rows = {
        {"one entry fewer than an archive may hold", many(entries - 1), {}, false, {}},
        {"as many entries as an archive may hold", many(entries), {}, false, {}},
        {"one entry more than an archive may hold", many(entries + 1),
         {refusal + "10001 entries, more than the 10000" + advice}, true, {}},
        {"presets a byte under, at and a byte over the size of an entry",
         [&] {
             WriteSparseFile(Lib("User/Big/under.qrmp"), PresetOfSize(u"Under", entryBytes - 1));
             WriteSparseFile(Lib("User/Big/at.qrmp"), PresetOfSize(u"At", entryBytes));
             WriteSparseFile(Lib("User/Big/over.qrmp"), PresetOfSize(u"Over", entryBytes + 1));
         },
         {"These files were not exported:\n{lib}/User/Big/over.qrmp: it is larger than a preset file can be\n"},
         false, {"Big/over.qrmp"}},
        {"entries of all the bytes an archive may hold, and one preset more",
         [&] {
             // As many presets of the entry size as fit into the total exactly, then one small
             // preset that pushes the sum over it.
             for (int i = 0; i < int(PresetArchive::kMaxTotalBytes / juce::int64(entryBytes)); ++i)
                 WriteSparseFile(Lib("User/Big/p" + std::to_string(i) + ".qrmp"),
                                 PresetOfSize(numbered("Big ", i), entryBytes));
             WriteFileBytes(Lib("User/Big/small.qrmp"), PresetBytes(u"Small"));
         },
         {refusal + "entries of 256.1 MB in all, more than the 256.0 MB" + advice}, true, {}},
    };
    const std::string archive = mHome.Path("limits.qrmx");
    // Cuts "/User" off the end of the path, leaving the library's folder, which is replaced by
    // "{lib}" in the collected messages.
    const std::string lib = Lib("User").substr(0, Lib("User").size() - 5);
    // What the import writes is not what this looks at: its 20,000 syncs of files and folders would
    // take most of the time.
    const JucedFileOutputStream::DiskSync previousSync = JucedFileOutputStream::SetDiskSync([](int) { return 0; });
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mWhat);
        juce::File(Lib("User")).deleteRecursively();
        juce::File(archive).deleteFile();
        row.mMake();
        RescanAndWait();
        // The expected result of the round trip is the "User" tree as made, minus the files the
        // export must leave out.
        auto expected = Snapshot(juce::File(Lib("User")));
        for (const std::string& file : row.mLeftOut)
            expected.erase(file);
        const Strings before = Everything();
        const size_t saidBefore = mController->Errors().size();
        mDialogs.mExportAsked = false;
        mDialogs.mExportPath = archive;
        const bool exported = Export("All Banks", "", "");
        const Strings errors = mController->Errors();
        // Only the texts added by this row's export are compared.
        Strings said(errors.begin() + long(saidBefore), errors.end());
        for (std::string& words : said)
            for (size_t at = words.find(lib); at != std::string::npos; at = words.find(lib, at))
                words.replace(at, lib.size(), "{lib}");
        EXPECT_EQ(said, row.mSaid);
        EXPECT_EQ(exported, !row.mRefused);
        if (row.mRefused)
        {
            // A refused export must not have shown the save dialog nor written anything anywhere
            // under the temporary home.
            EXPECT_FALSE(mDialogs.mExportAsked);
            EXPECT_EQ(Everything(), before);
            continue;
        }
        juce::File(Lib("User")).deleteRecursively();
        RescanAndWait();
        const size_t importSaid = mController->Errors().size();
        Import(archive);
        // The import of an accepted export must add no error text, and the rebuilt "User" tree
        // must match the expected snapshot exactly.
        EXPECT_EQ(mController->Errors().size(), importSaid);
        EXPECT_EQ(Differences(Snapshot(juce::File(Lib("User"))), expected), Strings{});
    }
    JucedFileOutputStream::SetDiskSync(previousSync);
}

// The export and the import hold an archive to one check of its entries and their total: at each
// limit an archive is taken, one past it refused, in the words the import says (and the export
// repeats). The reader asks it of what an archive's directory declares, before it reads an entry.
TEST(PresetArchiveLimits, OneCheckHoldsAtEachLimit)
{
    const juce::int64 entries = PresetArchive::kMaxEntries;
    const juce::int64 total = PresetArchive::kMaxTotalBytes;
    struct Row
    {
        juce::int64 mEntries, mBytes;
        std::string mExcess;
    };
    const Row rows[] = {
        {entries - 1, total - 1, ""},
        {entries, total, ""},
        {entries + 1, 0, "10001 entries, more than the 10000 an archive of presets may hold"},
        {1, total + 1, "entries of 256.1 MB in all, more than the 256.0 MB an archive of presets may hold"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.mEntries) + " entries of " + std::to_string(row.mBytes) + " bytes");
        juce::String excess;
        // WithinLimits returns true and leaves excess empty at and below each limit; one past it
        // returns false with the excess described in words.
        EXPECT_EQ(PresetArchive::WithinLimits(row.mEntries, row.mBytes, excess), row.mExcess.empty());
        EXPECT_EQ(excess.toStdString(), row.mExcess);
    }

    // Archives whose directories declare so many entries (of a byte each) or so many bytes (entries of
    // a megabyte, all of them naming one header and its data).
    std::vector<RawEntry> most;
    for (int i = 0; i < entries; ++i)
        most.push_back(Stored("M/p" + std::to_string(i) + ".qrmp", {uint8_t(i)}));
    std::vector<RawEntry> oneMore = most;
    oneMore.push_back(Stored("M/last.qrmp", {1}));
    std::vector<RawEntry> largest{Deflated("A/bomb 0.qrmp", std::vector<uint8_t>(size_t(1) << 20, 0))};
    // Adds megabyte entries sharing the first one's header until their declared sum first reaches
    // the total; the row expects the reader to accept that archive, and one stored byte more
    // refuses it.
    while (juce::int64(largest.size()) * (1 << 20) < total)
    {
        RawEntry e = largest[0];
        e.mName = "A/bomb " + std::to_string(largest.size()) + ".qrmp";
        e.mSharesHeaderOf = 0;
        largest.push_back(e);
    }
    std::vector<RawEntry> aByteMore = largest;
    aByteMore.push_back(Stored("A/byte.qrmp", {1}));
    const std::vector<std::pair<std::vector<RawEntry>, std::string>> archives = {
        {most, ""},
        {oneMore, "it holds 10001 entries, more than the 10000 an archive of presets may hold"},
        {largest, ""},
        {aByteMore, "it holds entries of 256.1 MB in all, more than the 256.0 MB an archive of presets may hold"},
    };
    for (const auto& [archive, refusal] : archives)
    {
        SCOPED_TRACE(std::to_string(archive.size()) + " entries");
        const std::vector<uint8_t> zip = BuildZip(archive);
        juce::MemoryInputStream in(zip.data(), zip.size(), false);
        PresetArchive::Reader reader;
        juce::String why;
        // Open decides from the directory's declared counts and sizes alone, before reading any
        // entry, so the shared-header archives are judged by what they declare.
        EXPECT_EQ(reader.Open(in, why), refusal.empty());
        EXPECT_EQ(why.toStdString(), refusal);
    }
}

TEST(PresetArchiveTimes, DosDateAndTimeTable)
{
    struct Case
    {
        juce::Time mTime;
        uint16_t mDosTime, mDosDate;
    };
    const Case cases[] = {
        {juce::Time(2026, 11, 14, 2, 27, 31, 0, true), (2 << 11) | (27 << 5) | 15, (46 << 9) | (12 << 5) | 14},
        {juce::Time(1980, 0, 1, 0, 0, 0, 0, true), 0, (1 << 5) | 1},
        {juce::Time(1979, 11, 31, 23, 59, 59, 0, true), 0, (1 << 5) | 1},
        {juce::Time(2107, 11, 31, 23, 59, 59, 0, true), (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31},
        {juce::Time(2110, 5, 1, 12, 0, 0, 0, true), (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31},
    };
    for (const Case& c : cases)
    {
        const PresetArchive::DosDateTime dos = PresetArchive::ToDosDateTime(c.mTime);
        EXPECT_EQ(dos.mTime, c.mDosTime) << c.mTime.toString(true, true);
        EXPECT_EQ(dos.mDate, c.mDosDate) << c.mTime.toString(true, true);
    }
}

TEST(PresetArchiveReader, DamagedBytesNeverGiveOutUncheckedData)
{
    // An archive of two entries, one stored and one deflated, then damaged at random: whatever the
    // reader hands out still has its declared size and CRC-32.
    std::vector<uint8_t> first(3000), second(5000);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = uint8_t(i * 7);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = uint8_t(i % 13);
    // The stored entry's bytes cycle through every value and the deflated entry's repeat with
    // period 13, so random damage lands in both kinds of data.
    const std::vector<uint8_t> good = BuildZip({Stored("A/one.qrmp", first), Deflated("A/two.qrmp", second)});
    // A fixed seed makes every run damage the same bytes in the same way.
    std::mt19937 random(41);
    int handedOut = 0;
    for (int round = 0; round < 3000; ++round)
    {
        std::vector<uint8_t> bytes = good;
        const int damage = 1 + int(random() % 4);
        for (int k = 0; k < damage; ++k)
            bytes[random() % bytes.size()] = uint8_t(random());
        if (random() % 8 == 0)
            bytes.resize(random() % bytes.size());
        juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
        PresetArchive::Reader reader;
        juce::String why;
        if (!reader.Open(in, why))
        {
            // A refused archive must always come with a reason.
            EXPECT_TRUE(why.isNotEmpty());
            continue;
        }
        for (size_t i = 0; i < reader.GetEntries().size(); ++i)
        {
            juce::MemoryBlock data;
            // An entry the reader refuses is skipped; any entry it hands out must have exactly its
            // declared size and CRC-32.
            if (!reader.ReadEntry(i, data, why))
                continue;
            ++handedOut;
            const PresetArchive::Reader::Entry& e = reader.GetEntries()[i];
            ASSERT_EQ(data.getSize(), e.mSize);
            ASSERT_EQ(uint32_t(crc32(0, static_cast<const Bytef*>(data.getData()), uInt(data.getSize()))), e.mCrc);
        }
    }
    // Damage that misses the entries' bytes leaves them readable.
    EXPECT_GT(handedOut, 100);
}
} // namespace Sylo::TestSupport
