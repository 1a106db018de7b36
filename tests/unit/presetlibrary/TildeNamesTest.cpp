// Banks and presets whose names begin with '~' are names like any other. Saving, deleting,
// exporting, importing, retyping and renaming them touches the library only: never the home folder (the toolkit reads
// a leading "~" as the user's home, "~name" as that user's) nor the working folder (where a
// "~name" that names no user would land). Both are compared byte for byte before and after.
#include "JuceMelvoraLib/src/PresetArchive.h"
#include "tests/unit/presetlibrary/LibraryRig.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <utility>

namespace Sylo::TestSupport
{
namespace
{
std::vector<uint8_t> Text(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A home folder and a working folder of the test's own, holding files of the names that a '~'
// read as a home folder would reach.
class TildeNamesTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        mHomeFolder = mHome.Path("home");
        mWorkFolder = mHome.Path("work");
        WriteFileBytes(mHomeFolder + "/Mine.qrmp", Text("the user's own Mine.qrmp"));
        WriteFileBytes(mHomeFolder + "/Letters/letter.txt", Text("a letter"));
        for (const char* name : {"~x.qrmp", "~root.qrmp", "~.qrmp", "~x/Mine.qrmp", "~Pads/Warm.qrmp"})
            WriteFileBytes(mWorkFolder + "/" + name, Text(std::string("the user's own ") + name));
        mFolders = std::make_unique<HomeAndWorkFolders>(mHomeFolder, mWorkFolder);
        ASSERT_TRUE(mFolders->IsReady());
        mHomeBefore = TakeSnapshot(mHomeFolder);
        mWorkBefore = TakeSnapshot(mWorkFolder);
        mExports = mHome.Path("exports");
        juce::File(mExports).createDirectory();
    }
    void TearDown() override
    {
        mFolders.reset();
        LibraryTest::TearDown();
    }

    void ExpectOutsideUnchanged(const std::string& step)
    {
        EXPECT_EQ(TakeSnapshot(mHomeFolder), mHomeBefore) << "the home folder changed: " << step;
        EXPECT_EQ(TakeSnapshot(mWorkFolder), mWorkBefore) << "the working folder changed: " << step;
    }
    bool Delete(const std::string& bank, const std::string& name)
    {
        bool result = false;
        OnGui([&] { result = Manager()->DeletePresets(N(bank), N(""), N(name)); });
        WaitForList();
        return result;
    }
    void Import(const std::string& archive)
    {
        mDialogs.mImportPath = archive;
        OnGui([&] { Manager()->ImportPresets(); });
        WaitForList();
    }

    std::string mHomeFolder, mWorkFolder, mExports;
    std::unique_ptr<HomeAndWorkFolders> mFolders;
    FolderSnapshot mHomeBefore, mWorkBefore;
};
} // namespace

// Bank names of no user only: before the fault was mended, deleting a bank "~root" would have
// deleted root's home folder.
TEST_F(TildeNamesTest, SaveExportDeleteImportStayInsideTheLibrary)
{
    struct Case
    {
        std::string mBank, mName;
    };
    const std::vector<Case> cases = {{"~", "Mine"},  {"~x", "Mine"},     {"~Pads", "Warm"}, {"Bank", "~x"},
                                     {"Bank", "~root"}, {"Bank", "~"}, {"~", "~x"}};
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string what = "bank \"" + c.mBank + "\", preset \"" + c.mName + "\"";
        SCOPED_TRACE(what);
        const std::string file = Lib("User/" + c.mBank + "/" + c.mName + ".qrmp");

        // Save As, as the toolbar does it.
        OnGui([&] { EXPECT_TRUE(Manager()->SavePreset(N(c.mBank), N("Pad"), N(c.mName), false)); });
        ASSERT_TRUE(mController->WaitIdle());
        const std::vector<uint8_t> saved = ReadFileBytes(file);
        ASSERT_FALSE(saved.empty());
        RescanAndWait();
        const std::vector<std::string> listing = Listing();
        EXPECT_NE(std::find(listing.begin(), listing.end(), c.mBank + "/" + c.mName + ":Pad"), listing.end());

        // The bank's export holds the library's file, and only it.
        const std::string archive = mExports + "/case " + std::to_string(++n) + ".qrmx";
        mDialogs.mExportPath = archive;
        bool exported = false;
        OnGui([&] { exported = Manager()->ExportPresets(N(c.mBank), N(""), N("")); });
        EXPECT_TRUE(exported);
        EXPECT_EQ(ArchiveEntries(archive), (std::vector<std::pair<std::string, std::vector<uint8_t>>>{
                                        {c.mBank + "/" + c.mName + ".qrmp", saved}}));
        ExpectOutsideUnchanged("export of " + what);

        EXPECT_TRUE(Delete(c.mBank, c.mName));
        EXPECT_FALSE(juce::File(file).exists());
        ExpectOutsideUnchanged("deletion of " + what);

        // The import puts the preset back; a second one asks before it overwrites it.
        Import(archive);
        EXPECT_EQ(ReadFileBytes(file), saved);
        mDialogs.mQuestions.clear();
        Import(archive);
        EXPECT_EQ(mDialogs.mQuestions.size(), 1u);
        EXPECT_EQ(ReadFileBytes(file), saved);
        ExpectOutsideUnchanged("import of " + what);

        // A new type in the file, then the type's code in its name: the file stays in its bank.
        OnGui([&] { EXPECT_TRUE(Manager()->RenameType(N(c.mBank), N("Pad"), N("Lead"))); });
        WaitForList();
        OnGui([&] { EXPECT_TRUE(Manager()->AppendTypeCodesToFileNames(N(c.mBank))); });
        WaitForList();
        EXPECT_EQ(ReadFileBytes(Lib("User/" + c.mBank + "/" + c.mName + "_LD.qrmp")).size(), saved.size());
        EXPECT_FALSE(juce::File(file).exists());
        ExpectOutsideUnchanged("new type and type code of " + what);

        EXPECT_TRUE(Delete(c.mBank, ""));
        EXPECT_FALSE(juce::File(Lib("User/" + c.mBank)).exists());
        ExpectOutsideUnchanged("deletion of the bank of " + what);
    }
    EXPECT_TRUE(mController->Errors().empty()) << mController->Errors()[0];
    EXPECT_TRUE(mDialogs.mMessages.empty()) << mDialogs.mMessages[0];
}
} // namespace Sylo::TestSupport
