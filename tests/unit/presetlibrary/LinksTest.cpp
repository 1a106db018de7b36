// Links inside the preset library, one rule for every operation: below the library folder a link is
// never followed (reading below "Factory" excepted), the listing names it, and an operation that
// meets it says so in words and changes nothing; the library folder and the data folder above it
// may be links. Each row is a library as a user may have it, each column an operation. For each
// cell the library is made anew and listed, then the row's links are put in place (so that the
// operations that work on the list meet them, as they would after a change made by hand), the
// operation runs, and the words said, the library and everything around it are compared.
#include "tests/support/AssertCapture.h"
#include "tests/unit/presetlibrary/ScratchLibraryRig.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

namespace Sylo::TestSupport
{
namespace
{
class LinksTest : public ScratchLibraryTest
{
protected:
    // A factory bank F with f (Pad); user banks B with p (Pad) and C with c (Pad) and q (Lead).
    void MakePlainLibrary()
    {
        // The library's own folder stays: a link may lead to it.
        juce::File(mRealLibrary).deleteRecursively();
        juce::File(mRealLibrary).createDirectory();
        juce::File(mOutside).deleteRecursively();
        WriteFileBytes(mOutside + "/sentinel.txt", Bytes("beside the links' targets"));
        AddUserPreset("Factory/F/f.qrmp", u"Pad");
        AddUserPreset("User/B/p.qrmp", u"Pad");
        AddUserPreset("User/C/c.qrmp", u"Pad");
        AddUserPreset("User/C/q.qrmp", u"Lead");
        RescanAndWait();
    }
    // Moves a folder or file of the library outside and puts a link to it in its place.
    void MoveOutAndLink(const std::string& relative, const std::string& outside)
    {
        ASSERT_EQ(::rename((mLibrary + "/" + relative).c_str(), (mOutside + "/" + outside).c_str()), 0);
        Link(mOutside + "/" + outside, relative);
    }
    void Link(const std::string& target, const std::string& relative)
    {
        ASSERT_EQ(::symlink(target.c_str(), (mLibrary + "/" + relative).c_str()), 0);
    }
    // What a save cut off long ago left in a folder: the listing's clean-up would remove it.
    void AddOldLeftover(const std::string& folder)
    {
        const std::string path = folder + "/" + Leftover("p.qrmp", EndedProcess(), 1);
        WriteFileBytes(path, Bytes("a save cut off long ago"));
        Age(path, 3600);
    }
    bool Delete(const std::string& bank, const std::string& type, const std::string& name)
    {
        bool result = false;
        OnGui([&] { result = Manager()->DeletePresets(N(bank), N(type), N(name)); });
        return result;
    }

    std::string mOutside;
};
} // namespace

TEST_F(LinksTest, NoOperationFollowsALinkInsideTheLibraryAndALibraryThatIsALinkWorks)
{
    // A file of the system that a link in the library may lead to; it is never written.
    std::string systemFile;
    for (const char* candidate : {"/etc/hostname", "/etc/passwd"})
        if (systemFile.empty() && juce::File(candidate).existsAsFile())
            systemFile = candidate;
    ASSERT_FALSE(systemFile.empty());
    const std::vector<uint8_t> systemBytes = ReadFileBytes(systemFile);

    struct Row
    {
        std::string mName;
        Place mPlace;
        std::function<void()> mMakeLinks;
        // For a library with a link in it: the link, what it is to the preset B/p ("is a link" or
        // "is reached through ..."), to the bank B and to "User" when they are deleted, and the
        // name that "Save As" gives in bank B. Empty for a library whose operations all work.
        std::string mLink, mToPreset, mToBank, mToUser, mSaveAsName;
        Strings mListed; // the listing after a rescan
        std::string mLoad = "{lib}/User/B/p.qrmp";
    };
    const Strings plainList = {"F:F/", "F:F/f:Pad", "B/", "B/p:Pad", "C/", "C/c:Pad", "C/q:Lead"};
    const Strings listWithoutB = {"F:F/", "F:F/f:Pad", "C/", "C/c:Pad", "C/q:Lead"};
    const std::string p = "{lib}/User/B/p.qrmp";
    const std::vector<Row> rows = {
        {"\"User\" is a link to a folder elsewhere", Place::kPlain,
         [&] {
             MoveOutAndLink("User", "User");
             juce::File(mOutside + "/User/Empty").createDirectory();
             AddOldLeftover(mOutside + "/User/B");
         },
         "{lib}/User", "is reached through the link {lib}/User", "it is reached through the link {lib}/User",
         "it is a link", "n", {"F:F/", "F:F/f:Pad"}},
        {"a user bank is a link to a folder elsewhere", Place::kPlain,
         [&] {
             MoveOutAndLink("User/B", "B");
             AddOldLeftover(mOutside + "/B");
         },
         "{lib}/User/B", "is reached through the link {lib}/User/B", "it is a link",
         "it holds the link {lib}/User/B", "n", listWithoutB},
        {"a preset is a link to another preset of the library", Place::kPlain,
         [&] {
             juce::File(mLibrary + "/User/B/p.qrmp").deleteFile();
             Link(mLibrary + "/User/C/c.qrmp", "User/B/p.qrmp");
         },
         p, "is a link", "it holds the link " + p, "it holds the link " + p, "p", listWithoutB},
        {"a preset is a link to a preset elsewhere", Place::kPlain, [&] { MoveOutAndLink("User/B/p.qrmp", "p.qrmp"); },
         p, "is a link", "it holds the link " + p, "it holds the link " + p, "p", listWithoutB},
        {"a preset is a link to a file of the system", Place::kPlain,
         [&] {
             juce::File(mLibrary + "/User/B/p.qrmp").deleteFile();
             Link(systemFile, "User/B/p.qrmp");
         },
         p, "is a link", "it holds the link " + p, "it holds the link " + p, "p", listWithoutB},
        {"a preset is a link that leads nowhere", Place::kPlain,
         [&] {
             juce::File(mLibrary + "/User/B/p.qrmp").deleteFile();
             Link(mOutside + "/none.qrmp", "User/B/p.qrmp");
         },
         p, "is a link", "it holds the link " + p, "it holds the link " + p, "p", listWithoutB},
        {"the library folder is a link (a library on another disk)", Place::kLibraryIsLink, [] {}, "", "", "", "", "n",
         plainList},
        {"the data folder is a link", Place::kDataFolderIsLink, [] {}, "", "", "", "", "n", plainList},
        {"a factory bank and its preset are links (installed by hand)", Place::kPlain,
         [&] {
             WriteFileBytes(mOutside + "/g.qrmp", PresetBytes(u"Pad"));
             juce::File(mOutside + "/G").createDirectory();
             ASSERT_EQ(::symlink((mOutside + "/g.qrmp").c_str(), (mOutside + "/G/g.qrmp").c_str()), 0);
             Link(mOutside + "/G", "Factory/G");
         },
         "", "", "", "", "n", {"F:F/", "F:F/f:Pad", "F:G/", "F:G/g:Pad", "B/", "B/p:Pad", "C/", "C/c:Pad", "C/q:Lead"},
         "{lib}/Factory/G/g.qrmp"},
    };

    // The operations; those that change the library when nothing stands in their way are marked.
    // Each cell expects the words of its column, filled in from its row, and then, when the
    // operation lists the library again, the listing's words.
    struct Column
    {
        std::string mName;
        std::function<void(const Row&)> mRun;
        std::string mWords;
        bool mLists;
        bool mWrites;
    };
    const std::string archive = mHome.Path("export.qrmx");
    const std::vector<Column> columns = {
        {"list", [&](const Row&) { RescanAndWait(); }, "", true, false},
        {"load",
         [&](const Row& row) {
             EXPECT_EQ(mController->LoadPresetFromFile(Words(row.mLoad).c_str()), Steinberg::kResultOk);
             ASSERT_TRUE(mController->WaitIdle());
         },
         "Can't open file {P}\nit {to preset}\n", false, false},
        {"save",
         [&](const Row&) {
             OnGui([&] { EXPECT_TRUE(Manager()->SavePreset(N("B"), N("Lead"), N("p"), false)); });
             ASSERT_TRUE(mController->WaitIdle());
         },
         "Can't open file {P}\nit {to preset}\n", false, true},
        {"Save As",
         [&](const Row& row) {
             OnGui([&] { EXPECT_TRUE(Manager()->SavePreset(N("B"), N("Lead"), N(row.mSaveAsName), true)); });
             ASSERT_TRUE(mController->WaitIdle());
         },
         "Can't open file {S}\nit {to preset}\n", false, true},
        {"delete a preset", [&](const Row&) { Delete("B", "", "p"); }, "Error: {P} was not deleted: it {to preset}\n",
         true, true},
        {"delete a bank", [&](const Row&) { Delete("B", "", ""); },
         "Error: {lib}/User/B was not deleted: {to bank}\n", true, true},
        {"delete all", [&](const Row&) { Delete("All Banks", "All Types", ""); },
         "Error: {lib}/User was not deleted: {to user}\n", true, true},
        {"delete a type", [&](const Row&) { Delete("All Banks", "Pad", ""); },
         "Error: no preset was deleted: {P} {to preset}\n", true, true},
        {"rename a type", [&](const Row&) { OnGui([&] { Manager()->RenameType(N("All Banks"), N("Pad"), N("Bass")); }); },
         "Error: the type of no preset was changed: {P} {to preset}\n", true, true},
        {"type codes", [&](const Row&) { OnGui([&] { Manager()->AppendTypeCodesToFileNames(N("B")); }); },
         "Error: no file name was changed: {P} {to preset}\n", true, true},
        {"export",
         [&](const Row&) {
             mDialogs.mExportPath = archive;
             OnGui([&] { Manager()->ExportPresets(N("B"), N("All Types"), N("")); });
         },
         "These files were not exported:\n{P}: it {to preset}\n", false, false},
        {"import", [&](const Row&) { ImportEntries({{"B/p.qrmp", PresetBytes(u"Bass")}}); },
         "These entries of the archive were not imported:\nB/p.qrmp: its place {to preset}\n", true, true},
    };

    int n = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mName);
        UseDataFolder(++n, 0, row.mPlace);
        if (mController == nullptr)
            break;
        mOutside = mScratch + "/outside" + std::to_string(n);
        const bool linked = !row.mLink.empty();
        for (const Column& column : columns)
        {
            SCOPED_TRACE(column.mName);
            MakePlainLibrary();
            row.mMakeLinks();
            juce::File(archive).deleteFile();
            const FolderSnapshot outside = Outside();
            const FolderSnapshot library = TakeSnapshot(mRealLibrary);
            const size_t saidBefore = mController->Errors().size();
            mDialogs = ScriptedDialogs();
            AssertCapture asserts;
            column.mRun(row);
            WaitForList();
            const Strings errors = mController->Errors();
            Strings said(errors.begin() + long(saidBefore), errors.end());
            said.insert(said.end(), mDialogs.mMessages.begin(), mDialogs.mMessages.end());
            Strings expected;
            if (linked && !column.mWords.empty())
                expected.push_back(Words(Replace(
                    Replace(Replace(Replace(Replace(Replace(column.mWords, "{to preset}", row.mToPreset), "{to bank}",
                                                    row.mToBank),
                                            "{to user}", row.mToUser),
                                    "{S}", "{lib}/User/B/" + row.mSaveAsName + ".qrmp"),
                            "{P}", p),
                    "{L}", row.mLink)));
            if (linked && column.mLists)
                expected.push_back(Words("These files of the preset library are not listed:\n" + row.mLink
                                         + ": it is a link\n"));
            EXPECT_EQ(said, expected);
            EXPECT_EQ(asserts.Count(), 0);
            // Nothing outside the library changed, links included; a library with a link in it
            // did not change either, and one without changed as the operation asked.
            EXPECT_EQ(SnapshotChanges(outside, Outside()), Strings{});
            EXPECT_EQ(ReadFileBytes(systemFile), systemBytes);
            const Strings changed = SnapshotChanges(library, TakeSnapshot(mRealLibrary));
            if (linked || !column.mWrites)
            {
                EXPECT_EQ(changed, Strings{});
            }
            else
            {
                EXPECT_FALSE(changed.empty());
            }
            if (column.mName == "list")
            {
                EXPECT_EQ(Listing(), row.mListed);
            }
            if (column.mName == "export")
            {
                Strings names;
                for (const auto& entry : ArchiveEntries(archive))
                    names.push_back(entry.first);
                EXPECT_EQ(names, linked ? Strings{} : Strings{"B/p.qrmp"});
            }
        }
    }
    EXPECT_EQ(n, int(rows.size()));
}
} // namespace Sylo::TestSupport
