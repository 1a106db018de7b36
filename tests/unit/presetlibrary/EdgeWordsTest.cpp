// The library's edges and what the user is told of them, in words: paths too long to be held,
// archives and names the import does not take, exports that find nothing, files the listing leaves
// out and files a load refuses. Each case runs on a
// data folder of its own (some of them nearly 1,024 characters long), with the home folder and the
// working folder pointed at folders of the test's own; the files around the library are compared
// byte for byte before and after.
#include "JuceMelvoraLib/src/PresetArchive.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/presetlibrary/ScratchLibraryRig.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <iostream>

namespace Sylo::TestSupport
{
namespace
{
// Writes the value as two 32-bit halves through Put32, the low half first and then the high half.
void Put64(std::vector<uint8_t>& b, uint64_t v)
{
    Put32(b, uint32_t(v));
    Put32(b, uint32_t(v >> 32));
}

// One stored entry in an archive of the ZIP64 form, as archivers write it when asked to: the end
// record holds the largest values, the real ones are in the ZIP64 end record and its locator. With
// entryOnly only the entry is of that form, as Python's zipfile writes one with force_zip64: its own
// header holds the largest sizes and a ZIP64 field the real ones; directory and end record are
// ordinary.
std::vector<uint8_t> Zip64Archive(const std::string& name, const std::vector<uint8_t>& data, bool entryOnly = false)
{
    // The entry is stored uncompressed, so the checksum is taken over the preset bytes exactly as
    // they appear in the archive.
    const uint32_t crc = PresetArchive::Crc32(data.data(), data.size());
    std::vector<uint8_t> zip;
    // Writes the fields that the local header and the central directory entry share. With
    // zip64Sizes, both size fields hold the all-ones marker, and the extra-field length is 20: a
    // 2-byte id, a 2-byte length and two 8-byte sizes.
    const auto common = [&](std::vector<uint8_t>& b, bool zip64Sizes) {
        Put16(b, 45);
        Put16(b, 1 << 11);
        Put16(b, 0);
        Put16(b, 0);
        Put16(b, (1 << 5) | 1);
        Put32(b, crc);
        Put32(b, zip64Sizes ? 0xFFFFFFFF : uint32_t(data.size()));
        Put32(b, zip64Sizes ? 0xFFFFFFFF : uint32_t(data.size()));
        Put16(b, uint32_t(name.size()));
        Put16(b, zip64Sizes ? 20 : 0);
    };
    // Local header of the single entry. In the entry-only form, only this header carries the
    // marker sizes.
    Put32(zip, 0x04034b50);
    common(zip, entryOnly);
    zip.insert(zip.end(), name.begin(), name.end());
    if (entryOnly)
    {
        // ZIP64 extended field, id 1, with 16 bytes of data: the real uncompressed and compressed
        // sizes, which are equal because the entry is stored.
        Put16(zip, 0x0001);
        Put16(zip, 16);
        Put64(zip, data.size());
        Put64(zip, data.size());
    }
    zip.insert(zip.end(), data.begin(), data.end());
    // The directory's offset and length are kept so that whichever end record follows can point
    // back at the directory.
    const uint64_t directoryStart = zip.size();
    Put32(zip, 0x02014b50);
    Put16(zip, 0x032D);
    common(zip, false);
    // Comment length, disk number, internal and external attributes, and a local header offset of
    // 0, since the entry begins the archive.
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, 0);
    Put32(zip, 0);
    Put32(zip, 0);
    zip.insert(zip.end(), name.begin(), name.end());
    const uint64_t directorySize = zip.size() - directoryStart;
    // Entry-only form: an ordinary end record with one entry and the directory's real size and
    // offset. The ZIP64 records below are not written.
    if (entryOnly)
    {
        Put32(zip, 0x06054b50);
        Put32(zip, 0);
        Put16(zip, 1);
        Put16(zip, 1);
        Put32(zip, uint32_t(directorySize));
        Put32(zip, uint32_t(directoryStart));
        Put16(zip, 0);
        return zip;
    }
    // Offset of the ZIP64 end record, which the locator after it must name.
    const uint64_t zip64End = zip.size();
    Put32(zip, 0x06064b50);
    // 44 is the length of the ZIP64 end record after its signature and this field: 56 bytes in
    // all, minus 12.
    Put64(zip, 44);
    Put16(zip, 45);
    Put16(zip, 45);
    Put32(zip, 0);
    Put32(zip, 0);
    Put64(zip, 1);
    Put64(zip, 1);
    Put64(zip, directorySize);
    Put64(zip, directoryStart);
    // Locator: it names disk 0, gives the ZIP64 end record's offset, and counts one disk in all.
    Put32(zip, 0x07064b50);
    Put32(zip, 0);
    Put64(zip, zip64End);
    Put32(zip, 1);
    // Ordinary end record with every count, size and offset at its largest value, so that a reader
    // has to follow the locator to find the real ones.
    Put32(zip, 0x06054b50);
    Put32(zip, 0);
    Put16(zip, 0xFFFF);
    Put16(zip, 0xFFFF);
    Put32(zip, 0xFFFFFFFF);
    Put32(zip, 0xFFFFFFFF);
    Put16(zip, 0);
    return zip;
}

// Joins `times` copies of the text. It is used to build names whose length in UTF-16 units is
// known exactly.
std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Makes a folder one whose entries the system refuses to change (on), or undoes it. Gives the reason
// the system will say: an immutable folder where the file system has the flag, else (not as root)
// one without write permission; empty when neither can be had here.
std::string KeepAsItIs(const std::string& folder, bool on)
{
    // The folder is opened read-only as a directory only to reach its inode flags. If the open
    // fails, fd is negative and the immutable path is skipped.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    bool immutable = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Sets or clears only the immutable bit and leaves the folder's other flags as they were read.
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    immutable = immutable && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    // Changing entries in an immutable folder fails with EPERM, so that error's text is the reason
    // the library is expected to report.
    if (immutable)
        return std::strerror(EPERM);
    ::chmod(folder.c_str(), on ? 0555 : 0755);
    return ::geteuid() != 0 ? std::strerror(EACCES) : std::string();
}

// Runs each case on a scratch library. The two helpers expect refusal, then wait for the rebuilt
// list so that the next step sees the result.
class EdgeWordsTest : public ScratchLibraryTest
{
protected:
    void Delete(const std::string& bank, const std::string& type, const std::string& name)
    {
        // DeletePresets is expected to answer false. WaitForList lets the rescan that follows the
        // attempt finish before anything is compared.
        OnGui([&] { EXPECT_FALSE(Manager()->DeletePresets(N(bank), N(type), N(name))); });
        WaitForList();
    }
    void TypeCodes(const std::string& bank)
    {
        // Renaming runs on the GUI thread. Its report is counted only after the list it leads to
        // is in place.
        OnGui([&] { Manager()->AppendTypeCodesToFileNames(N(bank)); });
        WaitForList();
    }
};
} // namespace

TEST_F(EdgeWordsTest, EachEdgeIsRefusedInWordsAndTouchesNothingOutsideTheLibrary)
{
    // With a data folder of 940 characters the library's "User" folder is 984 long: a preset of a
    // bank of 31 characters passes 1,024 once its name has 3.
    constexpr int kLong = 940;
    // Here the product folder is 1,024 long: "plugin.pref" and the library pass it.
    constexpr int kTooLong = 1000;
    // 31 units is the longest legal bank or preset name, so every path below is built from names
    // that pass on their own.
    const std::string b31(31, 'b'), n31(31, 'n');
    const std::string emoji = "\xF0\x9F\x8E\xB9"; // two UTF-16 units
    // "{data}" stays in the text so that the expected words can name it. Words() expands it before
    // the path is used. With the 940-character data folder, the 200-character folder pushes the
    // path past the limit.
    const std::string outsideArchive = "{data}/" + std::string(200, 'e') + "/out.qrmx";
    const std::string e14 = Repeat(emoji, 14);
    // How the system refuses a change to a bank folder it keeps as it is.
    const std::string kept = mScratch + "/kept";
    juce::File(kept).createDirectory();
    const std::string refusal = KeepAsItIs(kept, true);
    KeepAsItIs(kept, false);
    struct Case
    {
        std::string mName;
        int mDataLength;
        std::function<void()> mRun;
        // Library files that remain afterwards, relative to the library and in the order
        // LibraryFiles() gives them.
        Strings mWords; // errors, then messages, each with {lib}, {product}, {data} and {work}
        Strings mLibraryAfter;
        // Needs a folder the system keeps as it is: an immutable one (a capability a container may
        // lack) or, not as root, one without write permission.
        bool mNeedsAKeptFolder = false;
    };
    // The cases run in order, and each case gets a fresh data folder numbered by its position.
    const std::vector<Case> cases = {
        {"an import entry whose path passes 1,024 units", kLong,
         [&] {
             // User is 984 long. "/" + 31 + "/" + "nn.qrmp" adds 1 + 31 + 1 + 7 = 40, giving
             // exactly 1,024, which is accepted. "nnn.qrmp" gives 1,025 and is refused, while the
             // short bank still imports.
             ImportEntries({{b31 + "/nn.qrmp", PresetBytes(u"Pad")},
                            {b31 + "/nnn.qrmp", PresetBytes(u"Pad")},
                            {"b/ok.qrmp", PresetBytes(u"Pad")}});
         },
         {"These entries of the archive were not imported:\n" + b31 + "/nnn.qrmp: its path is too long\n"},
         {"User/b/ok.qrmp", "User/" + b31 + "/nn.qrmp"}},
        {"Save As to a path that passes 1,024 units", kLong,
         [&] {
             // 984 + 1 + 31 + 1 + 31 + 5 = 1,053 units. The save is refused at once, and the error
             // appears once the controller is idle.
             OnGui([&] { EXPECT_FALSE(Manager()->SavePreset(N(b31), N("Pad"), N(n31), false)); });
             ASSERT_TRUE(mController->WaitIdle());
         },
         {"Can't open file {lib}/User/" + b31 + "/" + n31 + ".qrmp\nits path is too long\n"},
         {}},
        {"deleting a preset whose path passes 1,024 units", kLong,
         [&] {
             // The file is written straight to disk, past the library's own checks, so the delete
             // and the listing both meet a path they cannot hold.
             AddUserPreset("User/" + b31 + "/" + n31 + ".qrmp", u"Pad");
             OnGui([&] { EXPECT_FALSE(Manager()->DeletePresets(N(b31), N(""), N(n31))); });
             WaitForList();
         },
         {"Error: {lib}/User/" + b31 + "/" + n31 + ".qrmp was not deleted: its path is too long\n",
          "These files of the preset library are not listed:\n{lib}/User/" + b31 + "/" + n31
              + ".qrmp: its path is too long\n"},
         {"User/" + b31 + "/" + n31 + ".qrmp"}},
        {"an export into an archive whose path passes 1,024 units", kLong,
         [&] {
             AddUserPreset("User/b/p.qrmp", u"Pad");
             RescanAndWait();
             // The dialog's answer is the expanded path, while the expected words keep "{data}"
             // and are expanded in the loop.
             mDialogs.mExportPath = Words(outsideArchive);
             EXPECT_FALSE(Export("b", ""));
         },
         {"Can't open file " + outsideArchive + "\nits path is too long\n"},
         {"User/b/p.qrmp"}},
        {"a host's preset file whose path passes 1,024 units", kLong,
         [&] {
             const std::string path = Words(outsideArchive + ".qrmp");
             // A host-driven save and load of a file whose path is too long both answer
             // kResultFalse, and each leaves one error.
             EXPECT_EQ(mController->SavePresetToFile(path.c_str()), Steinberg::kResultFalse);
             EXPECT_EQ(mController->LoadPresetFromFile(path.c_str()), Steinberg::kResultFalse);
         },
         {"Can't open file " + outsideArchive + ".qrmp\nits path is too long\n",
          "Can't open file " + outsideArchive + ".qrmp\nits path is too long\n"},
         {}},
        {"a library and \"plugin.pref\" whose paths pass 1,024 units", kTooLong,
         [&] {
             // The library folder itself is too long, so the save fails before any bank is
             // reached. terminate() runs inside the case so that whatever it reports is counted
             // here, and the loop drops this controller afterwards.
             OnGui([&] { EXPECT_FALSE(Manager()->SavePreset(N("b"), N("Pad"), N("p"), false)); });
             ASSERT_TRUE(mController->WaitIdle());
             mController->terminate();
         },
         {"Can't open file {lib}\nits path is too long\n", "Can't open file {lib}\nits path is too long\n",
          "Can't open file {product}/plugin.pref\nits path is too long\n"},
         {}},
        {"an export of a bank that no user bank is named after", 0,
         [&] {
             AddUserPreset("User/Mine/p.qrmp", u"Pad");
             AddUserPreset("Factory/Fac/f.qrmp", u"Pad");
             RescanAndWait();
             // No user bank named "Nope" exists, and a factory bank does. Only the user bank is
             // searched, and the refusal reaches the user as a dialog message.
             EXPECT_FALSE(Export("Nope", ""));
         },
         {"Warning: There is no user bank named \"Nope\"."},
         {"Factory/Fac/f.qrmp", "User/Mine/p.qrmp"}},
        {"an export of a factory bank", 0,
         [&] {
             AddUserPreset("Factory/Fac/f.qrmp", u"Pad");
             RescanAndWait();
             EXPECT_FALSE(Export("Fac", ""));
         },
         {"Warning: It is impossible to export factory presets."},
         {"Factory/Fac/f.qrmp"}},
        {"an export of a type that no user preset has", 0,
         [&] {
             AddUserPreset("User/Mine/p.qrmp", u"Lead");
             RescanAndWait();
             // The bank exists, but no preset in it has the requested type, which yields a
             // different warning from a missing bank.
             EXPECT_FALSE(Export("Mine", "Pad"));
         },
         {"Warning: There is no user preset to export."},
         {"User/Mine/p.qrmp"}},
        {"an archive of one preset in the ZIP64 form", 0,
         [&] {
             // Full ZIP64 form: the ordinary end record is all markers. The archive is removed
             // afterwards so that the comparison of files outside the library still holds.
             WriteFileBytes(mData + "/z64.qrmx", Zip64Archive("z/p.qrmp", PresetBytes(u"Pad")));
             Import(mData + "/z64.qrmx");
             juce::File(mData + "/z64.qrmx").deleteFile();
         },
         {"The archive {data}/z64.qrmx was not imported: it is a ZIP64 archive, and ZIP64 archives are not "
          "read.\n"},
         {}},
        {"an archive whose entry alone is in the ZIP64 form", 0,
         [&] {
             // Entry-only ZIP64 form: the end record and directory are ordinary, yet the import
             // gives the same refusal.
             WriteFileBytes(mData + "/z64.qrmx", Zip64Archive("z/p.qrmp", PresetBytes(u"Pad"), true));
             Import(mData + "/z64.qrmx");
             juce::File(mData + "/z64.qrmx").deleteFile();
         },
         {"The archive {data}/z64.qrmx was not imported: it is a ZIP64 archive, and ZIP64 archives are not "
          "read.\n"},
         {}},
        {"names of 32 units, of letters and of characters outside the first plane", 0,
         [&] {
             // Each emoji is 2 units, so 16 of them make 32 and 32 letters make 32, and both are
             // refused. 15 emoji plus "a" make 31, the one entry imported. A bank of 32 units is
             // refused with its own words.
             ImportEntries({{"e/" + Repeat(emoji, 16) + ".qrmp", PresetBytes(u"Pad")},
                            {"e/" + std::string(32, 'a') + ".qrmp", PresetBytes(u"Pad")},
                            {Repeat(emoji, 16) + "/p.qrmp", PresetBytes(u"Pad")},
                            {"e/" + Repeat(emoji, 15) + "a.qrmp", PresetBytes(u"Pad")}});
         },
         {"These entries of the archive were not imported:\ne/" + Repeat(emoji, 16)
          + ".qrmp: the name of its preset is longer than 31 characters\ne/" + std::string(32, 'a')
          + ".qrmp: the name of its preset is longer than 31 characters\n" + Repeat(emoji, 16)
          + "/p.qrmp: the name of its bank is longer than 31 characters\n"},
         {"User/e/" + Repeat(emoji, 15) + "a.qrmp"}},
        {"an import from a file that is not there", 0, [&] { Import(Words("{work}/none.qrmx")); },
         {"The archive {work}/none.qrmx was not imported: it could not be opened (No such file or directory).\n"},
         {}},
        {"an import from a folder", 0, [&] { Import(Words("{work}")); },
         {"The archive {work} was not imported: it could not be opened (Is a directory).\n"},
         {}},
        {"an import from a named pipe", 0,
         [&] {
             // The pipe is refused as not a regular file. The expected words show the import does
             // not wait for a writer on it.
             ASSERT_EQ(::mkfifo((mData + "/pipe.qrmx").c_str(), 0600), 0);
             Import(mData + "/pipe.qrmx");
             ::unlink((mData + "/pipe.qrmx").c_str());
         },
         {"The archive {data}/pipe.qrmx was not imported: it could not be opened (Not a regular file).\n"},
         {}},
        {"an import from a device", 0, [&] { Import("/dev/null"); },
         {"The archive /dev/null was not imported: it could not be opened (Not a regular file).\n"},
         {}},
        {"an import entry whose bank has a factory bank's name", 0,
         [&] {
             AddUserPreset("Factory/Fac/f.qrmp", u"Pad");
             RescanAndWait();
             ImportEntries({{"Fac/x.qrmp", PresetBytes(u"Pad")}, {"Mine/y.qrmp", PresetBytes(u"Pad")}});
         },
         {"These entries of the archive were not imported:\nFac/x.qrmp: a factory bank has that name\n"},
         {"Factory/Fac/f.qrmp", "User/Mine/y.qrmp"}},
        {"a user bank that has a factory bank's name", 0,
         [&] {
             AddUserPreset("Factory/Fac/f.qrmp", u"Pad");
             AddUserPreset("User/Fac/u.qrmp", u"Pad");
             RescanAndWait();
         },
         {"These files of the preset library are not listed:\n{lib}/User/Fac: a factory bank has that name\n"},
         {"Factory/Fac/f.qrmp", "User/Fac/u.qrmp"}},
        {"an archive with no entries", 0, [&] { ImportEntries({}); },
         {"The archive {data}/in.qrmx was not imported: the archive holds no presets.\n"},
         {}},
        {"an archive whose directory says 0 while it holds a preset", 0,
         [&] {
             // A valid one-entry archive is built with the library's own writer, so the only
             // defect is the one patched in below.
             std::vector<PresetArchive::EntryToWrite> entry(1);
             entry[0].mName = "b/p.qrmp";
             const std::vector<uint8_t> preset = PresetBytes(u"Pad");
             entry[0].mData.append(preset.data(), preset.size());
             juce::MemoryOutputStream zip;
             ASSERT_TRUE(PresetArchive::Write(zip, entry));
             const auto* bytes = static_cast<const uint8_t*>(zip.getData());
             std::vector<uint8_t> archive(bytes, bytes + zip.getDataSize());
             // The end record's two counts of entries.
             for (size_t at : {archive.size() - 14, archive.size() - 12})
                 archive[at] = archive[at + 1] = 0;
             WriteFileBytes(mData + "/zero.qrmx", archive);
             Import(mData + "/zero.qrmx");
             juce::File(mData + "/zero.qrmx").deleteFile();
         },
         {"The archive {data}/zero.qrmx was not imported: the archive holds no presets.\n"},
         {}},
        {"named pipes, devices and links that lead nowhere among the presets", 0,
         [&] {
             // Factory and user banks are reported differently. A link under Factory is judged by
             // its target, while any link under User is refused. Every such file stays on disk,
             // unlisted.
             AddUserPreset("Factory/F/f.qrmp", u"Pad");
             ASSERT_EQ(::symlink("/dev/null", (mLibrary + "/Factory/F/device.qrmp").c_str()), 0);
             ASSERT_EQ(::symlink((mData + "/none").c_str(), (mLibrary + "/Factory/F/gone.qrmp").c_str()), 0);
             AddUserPreset("User/B/b.qrmp", u"Pad");
             ASSERT_EQ(::mkfifo((mLibrary + "/User/B/pipe.qrmp").c_str(), 0600), 0);
             ASSERT_EQ(::symlink((mData + "/none").c_str(), (mLibrary + "/User/B/gone.qrmp").c_str()), 0);
             RescanAndWait();
             EXPECT_EQ(Listing(), (Strings{"F:F/", "F:F/f:Pad", "B/", "B/b:Pad"}));
         },
         {"These files of the preset library are not listed:\n{lib}/Factory/F/device.qrmp: it is a link to a device\n"
          "{lib}/Factory/F/gone.qrmp: it is a link that leads nowhere\n{lib}/User/B/gone.qrmp: it is a link\n"
          "{lib}/User/B/pipe.qrmp: it is a named pipe\n"},
         {"Factory/F/device.qrmp", "Factory/F/f.qrmp", "Factory/F/gone.qrmp", "User/B/b.qrmp", "User/B/gone.qrmp",
          "User/B/pipe.qrmp"}},
        {"a preset followed by more bytes, opened as a file", 0,
         [&] {
             AddUserPreset("User/B/padded.qrmp", u"Pad");
             // Truncating to 64 KiB pads the preset with zero bytes. The load answers kResultOk at
             // once, and the refusal follows as an error after the controller goes idle.
             ASSERT_EQ(::truncate((mLibrary + "/User/B/padded.qrmp").c_str(), 64 << 10), 0);
             EXPECT_EQ(mController->LoadPresetFromFile((mLibrary + "/User/B/padded.qrmp").c_str()),
                       Steinberg::kResultOk);
             ASSERT_TRUE(mController->WaitIdle());
         },
         {"Can't open file {lib}/User/B/padded.qrmp\nThe file holds more bytes than the preset in it\n"},
         {"User/B/padded.qrmp"}},
        {"files that are not presets of this instrument, opened as files", 0,
         [&] {
             // A RIFF file of another kind, and a preset whose value block claims version 8. Each
             // gives the load's error together with its own reason.
             WriteFileBytes(mData + "/wave.qrmp", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
             std::vector<uint8_t> newer = PresetBytes(u"Pad");
             newer[20] = 8; // the version of the first block of values
             WriteFileBytes(mData + "/newer.qrmp", newer);
             for (const char* file : {"/wave.qrmp", "/newer.qrmp"})
             {
                 EXPECT_EQ(mController->LoadPresetFromFile((mData + file).c_str()), Steinberg::kResultOk);
                 ASSERT_TRUE(mController->WaitIdle());
                 juce::File(mData + file).deleteFile();
             }
         },
         {"Error: invalid data\nit is not a file of this instrument\n",
          "Error: unable to load specified params chunk\nits values are of a version this program does not read\n"},
         {}},
        {"every change to a bank that the system keeps as it is", 0,
         [&] {
             AddUserPreset("User/A/a.qrmp", u"Lead");
             RescanAndWait();
             // The library's bank has to refuse changes in the same words as the probe, or the
             // expected texts would not match.
             ASSERT_EQ(KeepAsItIs(mLibrary + "/User/A", true), refusal);
             Delete("A", "", "a");
             Delete("All Banks", "Lead", "");
             Delete("A", "", "");
             Delete("All Banks", "All Types", "");
             TypeCodes("A");
             OnGui([&] { EXPECT_FALSE(Manager()->RenameType(N("A"), N("Lead"), N("Bass"))); });
             WaitForList();
             // A save answers true before writing. The write's failure comes afterwards as an
             // error, as the expected "Can't open file" shows.
             OnGui([&] { EXPECT_TRUE(Manager()->SavePreset(N("A"), N("Lead"), N("c"), false)); });
             ASSERT_TRUE(mController->WaitIdle());
             ImportEntries({{"A/d.qrmp", PresetBytes(u"Pad")}});
             KeepAsItIs(mLibrary + "/User/A", false);
         },
         {"Error: {lib}/User/A/a.qrmp was not deleted: " + refusal + "\n",
          "Error: {lib}/User/A/a.qrmp was not deleted: " + refusal + "\n",
          "Error: {lib}/User/A/a.qrmp was not deleted: " + refusal + "\n",
          "Error: {lib}/User/A/a.qrmp was not deleted: " + refusal + "\n",
          "Type codes:\n{lib}/User/A/a.qrmp: it could not be renamed to a_LD.qrmp (" + refusal + ")\n",
          "The type of these presets could not be changed:\n{lib}/User/A/a.qrmp: it could not be written (" + refusal
              + ")\n",
          "Can't open file {lib}/User/A/c.qrmp\n" + refusal + "\n",
          "These entries of the archive were not imported:\nA/d.qrmp: it could not be written (" + refusal + ")\n"},
         {"User/A/a.qrmp"},
         true},
        {"type codes for a preset whose new path passes 1,024 units", kLong,
         [&] {
             // 984 + 1 + 31 + 1 + 6 ("n.qrmp") is 1,023 and fits. The coded name "n_LD.qrmp"
             // brings it to 1,026.
             AddUserPreset("User/" + b31 + "/n.qrmp", u"Lead");
             RescanAndWait();
             TypeCodes(b31);
         },
         {"Type codes:\n{lib}/User/" + b31 + "/n.qrmp: it could not be renamed to n_LD.qrmp (its path is too long)\n"},
         {"User/" + b31 + "/n.qrmp"}},
        {"type codes whose free name passes 31 units, of characters outside the first plane", 0,
         [&] {
             // 14 emoji are 28 units, and "_LD" makes 31. That name already exists, so the coded
             // name is reported as taken and neither file changes.
             AddUserPreset("User/A/" + e14 + ".qrmp", u"Lead");
             AddUserPreset("User/A/" + e14 + "_LD.qrmp", u"Lead");
             RescanAndWait();
             TypeCodes("A");
         },
         {"Type codes:\n{lib}/User/A/" + e14 + ".qrmp: the name with its code is taken\n"},
         {"User/A/" + e14 + ".qrmp", "User/A/" + e14 + "_LD.qrmp"}},
        {"a save over a named pipe of a preset's name", 0,
         [&] {
             AddUserPreset("User/A/a.qrmp", u"Lead");
             // The save answers true, yet the pipe is neither written through nor replaced, and
             // lstat confirms it is still a pipe afterwards.
             ASSERT_EQ(::mkfifo((mLibrary + "/User/A/p.qrmp").c_str(), 0600), 0);
             RescanAndWait();
             OnGui([&] { EXPECT_TRUE(Manager()->SavePreset(N("A"), N("Lead"), N("p"), false)); });
             ASSERT_TRUE(mController->WaitIdle());
             struct stat info;
             EXPECT_TRUE(::lstat((mLibrary + "/User/A/p.qrmp").c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
         },
         {"These files of the preset library are not listed:\n{lib}/User/A/p.qrmp: it is a named pipe\n",
          "Can't open file {lib}/User/A/p.qrmp\nit is a named pipe\n"},
         {"User/A/a.qrmp", "User/A/p.qrmp"}},
        {"an import entry whose bank has the name of a factory bank not listed yet", 0,
         [&] {
             // The factory bank is added after the list is built. The expected words show the
             // import still refuses it, so the check does not rest on the listing alone.
             RescanAndWait();
             AddUserPreset("Factory/Fac/f.qrmp", u"Pad");
             ImportEntries({{"Fac/x.qrmp", PresetBytes(u"Pad")}, {"Mine/y.qrmp", PresetBytes(u"Pad")}});
         },
         {"These entries of the archive were not imported:\nFac/x.qrmp: a factory bank has that name\n"},
         {"Factory/Fac/f.qrmp", "User/Mine/y.qrmp"}},
        {"a new type name of 32 units", 0,
         [&] {
             AddUserPreset("User/B/b.qrmp", u"Pad");
             RescanAndWait();
             // 32 units is one past the limit, so the rename is refused before any file is
             // touched.
             OnGui([&] { EXPECT_FALSE(Manager()->RenameType(N("All Banks"), N("Pad"), N(std::string(32, 't')))); });
         },
         {"Error: the type was not renamed: its new name is longer than 31 characters\n"},
         {"User/B/b.qrmp"}},
    };
    // Counts every case, whether run or skipped, and supplies each run case's folder number. The
    // check after the loop fails if the loop stopped early.
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        // A case that needs a folder kept from changes is skipped, with a note, when the probe
        // found no way to keep one. n still counts it.
        if (c.mNeedsAKeptFolder && refusal.empty())
        {
            std::cout << "[  NOTE    ] left out here, no folder can be kept from changes: " << c.mName << "\n";
            ++n;
            continue;
        }
        UseDataFolder(++n, c.mDataLength);
        // When the controller could not be made for this folder, no further case can run. The
        // final count check reports the cases left out.
        if (mController == nullptr)
            break;
        // Any assertion raised while the case runs is counted and must total zero.
        AssertCapture asserts;
        c.mRun();
        // Everything said since the controller started: the library's first listing may have
        // something to say too (a library whose path is too long).
        Strings said = mController->Errors();
        said.insert(said.end(), mDialogs.mMessages.begin(), mDialogs.mMessages.end());
        Strings expected;
        for (const std::string& words : c.mWords)
            expected.push_back(Words(words));
        EXPECT_EQ(said, expected);
        EXPECT_EQ(asserts.Count(), 0);
        // Files in the library are listed afterwards, and the files around it must be byte for
        // byte as they were before the first case.
        EXPECT_EQ(LibraryFiles(), c.mLibraryAfter);
        EXPECT_EQ(Outside(), mOutsideBefore);
        // A fresh set of dialogs keeps one case's messages and paths out of the next.
        mDialogs = ScriptedDialogs();
        // The too-long case terminated its controller, so it is dropped here rather than reused.
        if (c.mDataLength == kTooLong)
            mController = nullptr;
    }
    EXPECT_EQ(n, int(cases.size()));
}
} // namespace Sylo::TestSupport
