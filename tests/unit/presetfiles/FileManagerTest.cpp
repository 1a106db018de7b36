#include "JuceMelvoraLib/src/JucedFileManager.h"
#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "WrapperLib/src/Preset/FileExceptions.h"
#include "WrapperLib/src/Preset/PresetManager.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/presetfiles/TempDataHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Every request of this program to the system that the disk hold a file's bytes, counted: a save
// makes one for its new file and one for the folder, and none besides.
namespace
{
std::atomic<int> sSystemSyncs{0};
}

extern "C" int fsync(int fd)
{
    ++sSystemSyncs;
    return int(::syscall(SYS_fsync, fd));
}

namespace Sylo
{
using TestSupport::ReadFileBytes;
using TestSupport::TempDataHome;
using TestSupport::U16;
using TestSupport::WriteFileBytes;

namespace
{
class FileManagerTest : public ::testing::Test
{
protected:
    PathString P(const std::string& relative) const { return U16<1024>(mHome.Path(relative)); }

    void WriteThrough(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        Steinberg::IBStream* out = mFiles.OpenOutputStream(P(relative), true);
        // A refused write is reported by the close, as a save does it.
        Steinberg::int32 written = 0;
        out->write(const_cast<uint8_t*>(bytes.data()), Steinberg::int32(bytes.size()), &written);
        mFiles.CloseOutputStream(out);
    }

    std::string Text(const BaseUnicodeString& s) const { return ToJuceString(s).toStdString(); }

    TempDataHome mHome;
    JucedFileManager mFiles;
};

// What the disk was asked to hold, and what the saved file's name held at that moment.
struct SyncRecord
{
    std::string mPath;
    std::vector<uint8_t> mTargetThen;
};
std::vector<SyncRecord> sSyncs;
std::string sWatched;

int RecordingSync(int fd)
{
    char path[4096] = {};
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof(path) - 1);
    sSyncs.push_back({std::string(path, n > 0 ? size_t(n) : 0), ReadFileBytes(sWatched)});
    return ::fsync(fd);
}

int RefusingSync(int)
{
    errno = EIO;
    return -1;
}

std::vector<uint8_t> Bytes(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}
} // namespace

TEST_F(FileManagerTest, OpenInputStreamRefusesMissingEmptyAndFolderPaths)
{
    mHome.Root().getChildFile("folder").createDirectory();
    struct Case
    {
        std::string relative; // "" means the empty path
        int error;
    };
    for (const Case& c : {Case{"missing.qrmp", ENOENT}, Case{"", ENOENT}, Case{"folder", EISDIR},
                          Case{"no/such/folder/x.qrmp", ENOENT}})
    {
        SCOPED_TRACE(c.relative);
        const PathString path = c.relative.empty() ? PathString() : P(c.relative);
        try
        {
            mFiles.OpenInputStream(path);
            FAIL() << "opened";
        }
        catch (const ECantOpenFile& e)
        {
            EXPECT_STREQ(e.what(), "Error: could not open file");
            EXPECT_EQ(e.GetPath(), path);
            EXPECT_EQ(e.GetErrorCode(), c.error);
            EXPECT_EQ(e.GetSystemText(), std::strerror(c.error));
        }
    }
}

TEST_F(FileManagerTest, OutputStreamCreatesTheFolderChainAndRewritesExactly)
{
    WriteThrough("a/b/c/preset.qrmp", Bytes(40000, 1));
    EXPECT_EQ(ReadFileBytes(mHome.Path("a/b/c/preset.qrmp")), Bytes(40000, 1));
    // A shorter rewrite leaves exactly the new bytes, and no other file in the folder.
    WriteThrough("a/b/c/preset.qrmp", Bytes(10, 9));
    EXPECT_EQ(ReadFileBytes(mHome.Path("a/b/c/preset.qrmp")), Bytes(10, 9));
    EXPECT_EQ(JucedFileManager::ListFolderSorted(mHome.Root().getChildFile("a/b/c"), true, true).size(), 1);

    // The stream reads back through the input side.
    Steinberg::IBStream* in = mFiles.OpenInputStream(P("a/b/c/preset.qrmp"));
    uint8_t buffer[32] = {};
    Steinberg::int32 got = 0;
    EXPECT_EQ(in->read(buffer, 32, &got), Steinberg::kResultOk);
    EXPECT_EQ(got, 10);
    Steinberg::int64 pos = 0;
    EXPECT_EQ(in->seek(-4, Steinberg::IBStream::kIBSeekEnd, &pos), Steinberg::kResultOk);
    EXPECT_EQ(pos, 6);
    TestSupport::AssertCapture capture;
    EXPECT_EQ(in->write(buffer, 1, &got), Steinberg::kResultFalse);
    EXPECT_EQ(capture.CountOf("0"), 1);
    mFiles.CloseInputStream(in);
}

// Any name a folder takes can be written: the new file beside it, whose name adds a mark to the
// target's, must fit too (an archive's name is the user's to choose, up to 255 bytes).
TEST_F(FileManagerTest, NamesAsLongAsAFolderTakesAreWritten)
{
    const std::string twoByte = "\xC3\xA9"; // one character, two bytes
    std::string halves;
    while (halves.size() + twoByte.size() <= 250)
        halves += twoByte;
    for (const std::string& name : {std::string(250, 'x') + ".qrmx", std::string(255, 'y'), halves + ".qrmx",
                                    "x" + halves + ".qr"})
    {
        SCOPED_TRACE(name.size());
        ASSERT_LE(name.size(), size_t(NAME_MAX));
        WriteThrough("long/" + name, Bytes(100, 3));
        EXPECT_EQ(ReadFileBytes(mHome.Path("long/" + name)), Bytes(100, 3));
        EXPECT_EQ(JucedFileManager::ListFolderSorted(mHome.Root().getChildFile("long"), true, true).size(), 1);
        juce::File(mHome.Path("long/" + name)).deleteFile();
    }
}

TEST_F(FileManagerTest, ParentThatIsAFileRaisesCantCreateDirWithTheParentPath)
{
    WriteFileBytes(mHome.Path("blocker"), {1, 2, 3});
    try
    {
        mFiles.OpenOutputStream(P("blocker/sub/x.qrmp"), true);
        FAIL() << "opened";
    }
    catch (const ECantCreateDir& e)
    {
        EXPECT_STREQ(e.what(), "Error: could not create directory");
        EXPECT_EQ(Text(e.GetPath()), mHome.Path("blocker/sub"));
        EXPECT_EQ(e.GetErrorCode(), ENOTDIR);
    }
    EXPECT_EQ(ReadFileBytes(mHome.Path("blocker")), (std::vector<uint8_t>{1, 2, 3}));
    // A folder where the file should be cannot be replaced.
    mHome.Root().getChildFile("dir.qrmp").createDirectory();
    EXPECT_THROW(mFiles.OpenOutputStream(P("dir.qrmp"), true), ECantDeleteFile);
}

TEST_F(FileManagerTest, DeletePathTable)
{
    struct Case
    {
        const char* what;
        bool isFolder;
        bool exists;
        bool recursive;
        bool result;
        bool goneAfter;
    };
    const Case cases[] = {
        {"file, not recursive", false, true, false, true, true},
        {"file, recursive", false, true, true, false, false},
        {"folder, not recursive", true, true, false, false, false},
        {"folder, recursive", true, true, true, true, true},
        {"missing, not recursive", false, false, false, false, true},
        {"missing, recursive", true, false, true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string rel = std::string("del/") + (c.isFolder ? "bank" : "x.qrmp");
        mHome.Root().getChildFile("del").deleteRecursively();
        if (c.exists && c.isFolder)
        {
            WriteFileBytes(mHome.Path(rel + "/inner/a.qrmp"), {1});
            WriteFileBytes(mHome.Path(rel + "/b.qrmp"), {2});
        }
        else if (c.exists)
            WriteFileBytes(mHome.Path(rel), {1});
        EXPECT_EQ(mFiles.DeletePath(P(rel), c.recursive), c.result);
        EXPECT_EQ(!juce::File(mHome.Path(rel)).exists(), c.goneAfter);
    }
    EXPECT_FALSE(mFiles.DeletePath(PathString(), true));
}

TEST_F(FileManagerTest, CreateFolderAndDeleteFilesInFolder)
{
    bool existed = true;
    EXPECT_TRUE(mFiles.CreateFolder(P("x/y/z"), existed));
    EXPECT_FALSE(existed);
    EXPECT_TRUE(juce::File(mHome.Path("x/y/z")).isDirectory());
    EXPECT_FALSE(mFiles.CreateFolder(P("x/y/z"), existed));
    EXPECT_TRUE(existed);

    WriteFileBytes(mHome.Path("x/a.qrmp"), {1});
    WriteFileBytes(mHome.Path("x/y/b.qrmp"), {1});
    WriteFileBytes(mHome.Path("x/y/z/c.qrmp"), {1});
    EXPECT_TRUE(mFiles.DeleteFilesInFolder(P("x")));
    EXPECT_EQ(mHome.Listing(), (std::vector<std::string>{"x", "x/y", "x/y/z"}));
    EXPECT_TRUE(mFiles.DeleteFilesInFolder(P("x"))); // nothing left to delete
}

TEST_F(FileManagerTest, DataFolderPathsLiveUnderXdgDataHome)
{
    const std::string product = mHome.Path("Melvora/Vantorin Qorm V");
    PathString path;
    for (bool withFolder : {false, true})
    {
        SCOPED_TRACE(withFolder);
        if (withFolder)
            juce::File(product).createDirectory();
        mFiles.GetPreferencesFilePath(path);
        EXPECT_EQ(Text(path), product + "/plugin.pref");
        PathString controller, processor;
        mFiles.GetLastStatePaths(controller, processor);
        EXPECT_EQ(Text(controller), product + "/Vantorin Qorm V_Last.statec");
        EXPECT_EQ(Text(processor), product + "/Vantorin Qorm V_Last.statep");
    }
    mFiles.GetSpecialFolderPath(kMakerFolder, path);
    EXPECT_EQ(Text(path), mHome.Path("Melvora"));
    mFiles.GetSpecialFolderPath(kPresetLibraryFolder, path);
    EXPECT_EQ(Text(path), product + "/Preset Library");
    mFiles.GetSpecialFolderPath(kUserHomeFolder, path);
    EXPECT_EQ(Text(path), juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName().toStdString());
    mFiles.GetSpecialFolderPath(77, path);
    EXPECT_EQ(Text(path), juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName().toStdString());
    mFiles.GetSpecialFolderPath(kTemporaryFolder, path);
    EXPECT_EQ(Text(path), juce::File::getSpecialLocation(juce::File::tempDirectory).getFullPathName().toStdString());
    UnicodeString<2> separator;
    mFiles.GetPathSeparator(separator);
    EXPECT_EQ(separator.ToU16String(), u"/");

    // Without XDG_DATA_HOME (or with a relative one) the data folder is ~/.local/share.
    const std::string home = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName().toStdString();
    ::setenv("XDG_DATA_HOME", "relative/path", 1);
    mFiles.GetSpecialFolderPath(kProductFolder, path);
    EXPECT_EQ(Text(path), home + "/.local/share/Melvora/Vantorin Qorm V");
    ::setenv("XDG_DATA_HOME", mHome.Root().getFullPathName().toRawUTF8(), 1);
}

TEST_F(FileManagerTest, ListingIsSortedWithoutRegardToCase)
{
    for (const char* name : {"b.qrmp", "A.qrmp", "c.qrmp", "B2.qrmp", "a1.qrmp"})
        WriteFileBytes(mHome.Path(std::string("l/") + name), {1});
    mHome.Root().getChildFile("l/Zeta").createDirectory();
    std::vector<std::string> names;
    for (const juce::File& f : JucedFileManager::ListFolderSorted(mHome.Root().getChildFile("l"), true, false))
        names.push_back(f.getFileName().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"A.qrmp", "a1.qrmp", "b.qrmp", "B2.qrmp", "c.qrmp"}));
    EXPECT_EQ(JucedFileManager::ListFolderSorted(mHome.Root().getChildFile("l"), false, true).size(), 1);
}

// A disk that fills up while the file is written (a file-size limit stands in for it, as the
// tests run as root): the save reports ECantSaveData and the previous file keeps every byte.
TEST_F(FileManagerTest, FullDiskRaisesCantSaveDataAndKeepsThePreviousFile)
{
    const std::vector<uint8_t> previous = Bytes(3000, 5);
    WriteThrough("Preset Library/User/Bank/keep.qrmp", previous);

    struct Case
    {
        size_t bytes;      // what the save writes
        rlim_t limit;      // the most a file may hold
    };
    // Small saves fail only at the final flush (the buffered writer does all its I/O there);
    // large ones fail while writing.
    for (const Case& c : {Case{6000, 4096}, Case{100000, 20000}, Case{20000, 16384}})
    {
        SCOPED_TRACE(c.bytes);
        void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit limited = old;
        limited.rlim_cur = c.limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        bool raised = false;
        try
        {
            WriteThrough("Preset Library/User/Bank/keep.qrmp", Bytes(c.bytes, 77));
        }
        catch (const ECantSaveData& e)
        {
            raised = true;
            EXPECT_STREQ(e.what(), "Error: can't save data");
            // The user reads which file and why, not a bare code: the limit's own reason, or a
            // full disk where a write was cut short without one.
            const std::string text = PresetManager::DescribeJobFailure(kSavePreset, std::current_exception());
            const std::string start =
                "Error: can't save data\n" + mHome.Path("Preset Library/User/Bank/keep.qrmp") + "\n";
            EXPECT_TRUE(text == start + std::strerror(EFBIG) + "\n" || text == start + std::strerror(ENOSPC) + "\n")
                << text;
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_TRUE(raised);
        EXPECT_EQ(ReadFileBytes(mHome.Path("Preset Library/User/Bank/keep.qrmp")), previous);
        // Nothing of the failed save stays behind.
        EXPECT_EQ(JucedFileManager::ListFolderSorted(mHome.Root().getChildFile("Preset Library/User/Bank"), true, true)
                      .size(),
                  1);
    }
}

TEST_F(FileManagerTest, SaveFlushesTheFileBeforeItTakesTheNameAndTheFolderAfter)
{
    WriteThrough("k/x.qrmp", {1, 2, 3});
    sWatched = mHome.Path("k/x.qrmp");
    sSyncs.clear();
    const JucedFileOutputStream::DiskSync previous = JucedFileOutputStream::SetDiskSync(&RecordingSync);
    const int systemSyncsBefore = sSystemSyncs.load();
    WriteThrough("k/x.qrmp", {4, 5});
    // Each of them once: the disk is not asked again behind the seam.
    EXPECT_EQ(sSystemSyncs.load() - systemSyncsBefore, 2);
    // A disk that cannot hold the bytes: the save fails and the old file stays.
    JucedFileOutputStream::SetDiskSync(&RefusingSync);
    EXPECT_THROW(WriteThrough("k/x.qrmp", {6}), ECantSaveData);
    JucedFileOutputStream::SetDiskSync(previous);
    ASSERT_EQ(sSyncs.size(), 2u);
    // The new file, while the name still held the old one.
    EXPECT_EQ(sSyncs[0].mPath.rfind(mHome.Path("k/.x.qrmp.saving-"), 0), 0u) << sSyncs[0].mPath;
    EXPECT_EQ(sSyncs[0].mTargetThen, (std::vector<uint8_t>{1, 2, 3}));
    // The folder, once the name held the new file.
    EXPECT_EQ(sSyncs[1].mPath, mHome.Path("k"));
    EXPECT_EQ(sSyncs[1].mTargetThen, (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(ReadFileBytes(mHome.Path("k/x.qrmp")), (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(mHome.Listing(), (std::vector<std::string>{"k", "k/x.qrmp"}));
}

TEST_F(FileManagerTest, AbandonedStreamKeepsTheOldFile)
{
    WriteThrough("k/x.qrmp", {1, 2, 3});
    Steinberg::IBStream* out = mFiles.OpenOutputStream(P("k/x.qrmp"), true);
    uint8_t byte = 9;
    out->write(&byte, 1, nullptr);
    mFiles.AbandonOutputStream(out);
    EXPECT_EQ(ReadFileBytes(mHome.Path("k/x.qrmp")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(mHome.Listing(), (std::vector<std::string>{"k", "k/x.qrmp"}));
}
} // namespace Sylo
