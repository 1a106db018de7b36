#include "JuceMelvoraLib/src/JucedFileManager.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/presetlibrary/LibraryRig.h"

#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <thread>
#include <utility>

namespace Sylo::TestSupport
{
using Strings = std::vector<std::string>;

namespace
{
// Scripted dialogs that do something of the user's in the middle of an import: on the GUI thread,
// while they are asked the question at mAt (0: the first).
struct AskingDialogs : ScriptedDialogs
{
    int AskOverwrite(const std::string& text) override
    {
        if (mQuestions.size() == mAt && mOnQuestion)
            mOnQuestion();
        return ScriptedDialogs::AskOverwrite(text);
    }
    size_t mAt = 1;
    std::function<void()> mOnQuestion;
};

class OperationsTest : public LibraryTest
{
protected:
    void MakeLibrary()
    {
        AddPreset("Factory/Fac/f1.qrmp", u"Lead");
        AddPreset("User/Fac/hidden.qrmp", u"Lead"); // hidden by the factory bank of the same name
        AddPreset("User/A/a1.qrmp", u"Lead");
        AddPreset("User/A/a2.qrmp", u"Pad");
        AddPreset("User/B/b1.qrmp", u"Lead");
        AddPreset("User/B/b2.qrmp", u"Lead");
        RescanAndWait();
    }
    // Every file and folder below the library, relative to it.
    Strings Disk()
    {
        Strings out;
        const juce::File root(Lib(""));
        for (const auto& e : juce::RangedDirectoryIterator(root, true, "*", juce::File::findFilesAndDirectories))
            out.push_back(e.getFile().getRelativePathFrom(root).toStdString());
        std::sort(out.begin(), out.end());
        return out;
    }
    bool Delete(const std::string& bank, const std::string& type, const std::string& name)
    {
        bool result = false;
        OnGui([&] { result = Manager()->DeletePresets(N(bank), N(type), N(name)); });
        WaitForList();
        return result;
    }
    // An archive at "in.qrmx" that brings "B/old" and "B/new", each with the type "Lead".
    void WriteOldAndNewArchive()
    {
        const std::vector<uint8_t> lead = PresetBytes(u"Lead");
        WriteArchive(mHome.Path("in.qrmx"), {{"B/old.qrmp", lead}, {"B/new.qrmp", lead}});
    }
    // Imports "in.qrmx" through asking, whose question at "at" runs operation (what it returns goes
    // to result, what it says to said); waits for the import and the list after it.
    void ImportActingAt(AskingDialogs& asking, size_t at, const std::function<bool()>& operation, bool& result,
                        Strings& said)
    {
        asking.mImportPath = mHome.Path("in.qrmx");
        asking.mAt = at;
        asking.mOnQuestion = [&] {
            const size_t before = mController->Errors().size();
            result = operation();
            const Strings all = mController->Errors();
            said.assign(all.begin() + long(before), all.end());
        };
        Manager()->SetDialogs(&asking);
        OnGui([&] { Manager()->ImportPresets(); });
        WaitForList();
        Manager()->SetDialogs(&mDialogs);
    }
    // A preset file's type field ("?" when the file is too short to have one).
    std::string TypeOf(const std::string& relative)
    {
        const std::vector<uint8_t> bytes = ReadFileBytes(Lib(relative));
        if (bytes.size() < 88)
            return "?";
        // The types of these tests are ASCII: one byte of each UTF-16 unit.
        std::string type;
        for (size_t at = 24; at < 88 && (bytes[at] != 0 || bytes[at + 1] != 0); at += 2)
            type += char(bytes[at]);
        return type;
    }
};

// What a delete's watch takes away when the delete first reaches a path (empty: nothing).
std::string sTakeAway;
void TakeAwayOnce(const std::string&)
{
    if (!sTakeAway.empty())
        juce::File(std::exchange(sTakeAway, std::string())).deleteRecursively();
}
} // namespace

TEST_F(OperationsTest, DeletePresetsFiveCases)
{
    const Strings factory = {"Factory", "Factory/Fac", "Factory/Fac/f1.qrmp"};
    auto with = [&](Strings user) {
        Strings all = factory;
        all.insert(all.end(), user.begin(), user.end());
        std::sort(all.begin(), all.end());
        return all;
    };
    struct Case
    {
        const char* what;
        std::string bank, type, name;
        bool result;
        Strings remains; // below "User"
    };
    const std::vector<Case> cases = {
        {"all banks, all types", "All Banks", "All Types", "", true,
         {"User", "User/A", "User/B", "User/Fac"}},
        {"a bank", "A", "", "", true,
         {"User", "User/B", "User/B/b1.qrmp", "User/B/b2.qrmp", "User/Fac", "User/Fac/hidden.qrmp"}},
        {"a bank and a name", "B", "Pad", "b1", true,
         {"User", "User/A", "User/A/a1.qrmp", "User/A/a2.qrmp", "User/B", "User/B/b2.qrmp", "User/Fac",
          "User/Fac/hidden.qrmp"}},
        {"a type", "All Banks", "Lead", "", true,
         {"User", "User/A", "User/A/a2.qrmp", "User/B", "User/Fac", "User/Fac/hidden.qrmp"}},
        {"a name without a bank", "", "", "a1", false,
         {"User", "User/A", "User/A/a1.qrmp", "User/A/a2.qrmp", "User/B", "User/B/b1.qrmp", "User/B/b2.qrmp",
          "User/Fac", "User/Fac/hidden.qrmp"}},
        {"a bank named ..", "..", "", "", false,
         {"User", "User/A", "User/A/a1.qrmp", "User/A/a2.qrmp", "User/B", "User/B/b1.qrmp", "User/B/b2.qrmp",
          "User/Fac", "User/Fac/hidden.qrmp"}},
        {"a preset named ..", "A", "", "..", false,
         {"User", "User/A", "User/A/a1.qrmp", "User/A/a2.qrmp", "User/B", "User/B/b1.qrmp", "User/B/b2.qrmp",
          "User/Fac", "User/Fac/hidden.qrmp"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::File(Lib("User")).deleteRecursively();
        MakeLibrary();
        EXPECT_EQ(Delete(c.bank, c.type, c.name), c.result);
        // The rebuild after the deletion removed the emptied bank folders.
        Strings remains = c.remains;
        if (std::string(c.what) == "all banks, all types")
            remains = {"User"};
        if (std::string(c.what) == "a type")
            remains = {"User", "User/A", "User/A/a2.qrmp", "User/Fac", "User/Fac/hidden.qrmp"};
        EXPECT_EQ(Disk(), with(remains));
    }
}

TEST_F(OperationsTest, RenameTypeChangesOnlyTheTypeField)
{
    MakeLibrary();
    const std::vector<uint8_t> before = ReadFileBytes(Lib("User/B/b1.qrmp"));
    const std::vector<uint8_t> factoryBefore = ReadFileBytes(Lib("Factory/Fac/f1.qrmp"));
    // A file whose first block is not "PRUI" but that the cache listed is left alone and reported.
    bool result = false;
    OnGui([&] { result = Manager()->RenameType(N("B"), N("Lead"), N("Solo")); });
    EXPECT_TRUE(result);
    const std::vector<uint8_t> after = ReadFileBytes(Lib("User/B/b1.qrmp"));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
    {
        if (i < 24 || i >= 88)
        {
            ASSERT_EQ(after[i], before[i]) << i;
        }
    }
    EXPECT_EQ(std::memcmp(after.data() + 24, u"Solo\0", 10), 0);
    EXPECT_EQ(ReadFileBytes(Lib("Factory/Fac/f1.qrmp")), factoryBefore);
    WaitForList();
    EXPECT_EQ(Listing(), (Strings{"F:Fac/", "F:Fac/f1:Lead", "A/", "A/a1:Lead", "A/a2:Pad", "B/", "B/b1:Solo",
                                  "B/b2:Solo"}));
    // A listed preset whose first block is not "PRUI" is left untouched and reported.
    std::vector<uint8_t> junkFirst(mTemplate.begin(), mTemplate.begin() + 12);
    const uint8_t junk[16] = {'J', 'U', 'N', 'K', 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    junkFirst.insert(junkFirst.end(), junk, junk + 16);
    junkFirst.insert(junkFirst.end(), mTemplate.begin() + 12, mTemplate.end());
    int32_t riffSize;
    std::memcpy(&riffSize, junkFirst.data() + 4, 4);
    riffSize += 16;
    std::memcpy(junkFirst.data() + 4, &riffSize, 4);
    std::memset(junkFirst.data() + 40, 0, 64);
    std::memcpy(junkFirst.data() + 40, u"Odd", 6);
    WriteFileBytes(Lib("User/B/odd.qrmp"), junkFirst);
    RescanAndWait();
    const Strings listed = Listing();
    ASSERT_NE(std::find(listed.begin(), listed.end(), "B/odd:Odd"), listed.end());
    OnGui([&] { result = Manager()->RenameType(N("B"), N("Odd"), N("Other")); });
    EXPECT_FALSE(result);
    EXPECT_EQ(ReadFileBytes(Lib("User/B/odd.qrmp")), junkFirst);
    ASSERT_FALSE(mController->Errors().empty());
    EXPECT_NE(mController->Errors().back().find(Lib("User/B/odd.qrmp")), std::string::npos);

    // Refused names.
    AssertCapture capture;
    OnGui([&] { result = Manager()->RenameType(N("B"), N("All Types"), N("X")); });
    EXPECT_FALSE(result);
    OnGui([&] { result = Manager()->RenameType(N("B"), N("Solo"), N(std::string(32, 'x'))); });
    EXPECT_FALSE(result);
}

TEST_F(OperationsTest, AppendTypeCodesIsIdempotentAndNeverLosesAFile)
{
    AddPreset("User/A/Lead 1.qrmp", u"Lead");
    AddPreset("User/A/Big_PAD.qrmp", u"Pad");
    AddPreset("User/A/Solo.qrmp", u"Lead");
    AddPreset("User/A/Solo_LD.qrmp", u"Pad"); // the target name of "Solo" is taken by another preset
    RescanAndWait();
    const std::vector<uint8_t> soloBytes = ReadFileBytes(Lib("User/A/Solo.qrmp"));
    OnGui([&] { Manager()->AppendTypeCodesToFileNames(N("A")); });
    const Strings once = Disk();
    EXPECT_EQ(once, (Strings{"User", "User/A", "User/A/Big_PAD.qrmp", "User/A/Lead 1_LD.qrmp", "User/A/Solo_LD 2.qrmp",
                             "User/A/Solo_LD_PAD.qrmp"}));
    EXPECT_EQ(ReadFileBytes(Lib("User/A/Solo_LD 2.qrmp")), soloBytes);
    WaitForList();
    OnGui([&] { Manager()->AppendTypeCodesToFileNames(N("A")); });
    WaitForList();
    // "Solo_LD 2" does not end with "_LD": it gets the code once more, nothing else changes.
    const Strings twice = Disk();
    EXPECT_EQ(twice.size(), once.size());
    OnGui([&] { Manager()->AppendTypeCodesToFileNames(N("A")); });
    WaitForList();
    EXPECT_EQ(Disk(), twice);
    AssertCapture capture;
    bool result = true;
    OnGui([&] { result = Manager()->AppendTypeCodesToFileNames(N("All Banks")); });
    EXPECT_FALSE(result);
}

// A preset whose file is there twice, its extension in other letters (a copy from another system),
// is one preset: an operation on it acts on both files, so that the other never comes back as the
// preset at the next rescan.
TEST_F(OperationsTest, APresetsTwinFilesGoWithIt)
{
    const auto typeOf = [this](const std::string& relative) {
        const std::vector<uint8_t> bytes = ReadFileBytes(Lib(relative));
        std::u16string type(32, u'\0');
        if (bytes.size() >= 88)
            std::memcpy(type.data(), bytes.data() + 24, 64);
        return type.substr(0, type.find(u'\0'));
    };
    struct Case
    {
        const char* what;
        std::function<bool()> operation;
        Strings disk;   // below "User"
        Strings listed;
    };
    const std::vector<Case> cases = {
        {"delete by name", [&] { return Delete("A", "", "Pad"); }, {"User", "User/A", "User/A/Other.qrmp"},
         {"A/", "A/Other:Pad"}},
        {"delete by type", [&] { return Delete("All Banks", "Lead", ""); }, {"User", "User/A", "User/A/Other.qrmp"},
         {"A/", "A/Other:Pad"}},
        {"retype",
         [&] {
             bool result = false;
             OnGui([&] { result = Manager()->RenameType(N("A"), N("Lead"), N("Solo")); });
             WaitForList();
             return result && typeOf("User/A/Pad.QRMP") == u"Solo" && typeOf("User/A/Pad.qrmp") == u"Solo";
         },
         {"User", "User/A", "User/A/Other.qrmp", "User/A/Pad.QRMP", "User/A/Pad.qrmp"},
         {"A/", "A/Other:Pad", "A/Pad:Solo"}},
        {"type codes",
         [&] {
             bool result = false;
             OnGui([&] { result = Manager()->AppendTypeCodesToFileNames(N("A")); });
             WaitForList();
             return result;
         },
         {"User", "User/A", "User/A/Other_PAD.qrmp", "User/A/Pad_LD.QRMP", "User/A/Pad_LD.qrmp"},
         {"A/", "A/Other_PAD:Pad", "A/Pad_LD:Lead"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::File(Lib("User")).deleteRecursively();
        AddPreset("User/A/Pad.qrmp", u"Lead"); // the preset, listed as "Pad" of type "Lead"
        AddPreset("User/A/Pad.QRMP", u"Bass"); // its twin, left out of the list
        AddPreset("User/A/Other.qrmp", u"Pad");
        RescanAndWait();
        ASSERT_EQ(Listing(), (Strings{"A/", "A/Other:Pad", "A/Pad:Lead"}));
        EXPECT_TRUE(c.operation());
        Strings user;
        for (const std::string& path : Disk())
            if (path.rfind("User", 0) == 0)
                user.push_back(path);
        EXPECT_EQ(user, c.disk);
        EXPECT_EQ(Listing(), c.listed);
    }
}

// Another instance on the same library, or a file removed by hand, leaves the list naming a preset,
// a twin of one or a bank that is gone. Whatever deletes it finds it deleted already: the delete
// goes on with the rest, returns true and says nothing of it, whether it went before the delete
// began or between the delete's own listing of its bank and the unlink.
TEST_F(OperationsTest, ADeleteOfWhatIsGoneDeletesTheRest)
{
    enum class Gone
    {
        kNothing,
        kPreset, // A/a.qrmp
        kTwin,   // A/t.qrmp, the other file of A/t being A/t.QRMP
        kBank,   // B
    };
    const std::map<Gone, std::string> gonePath = {
        {Gone::kPreset, "A/a.qrmp"}, {Gone::kTwin, "A/t.qrmp"}, {Gone::kBank, "B"}};
    const Strings all = {"A/a.qrmp", "A/t.QRMP", "A/t.qrmp", "A/z.qrmp", "B/b.qrmp", "C/c.qrmp"};
    const auto allBut = [&all](const Strings& gone) {
        Strings rest;
        for (const std::string& file : all)
            if (std::find(gone.begin(), gone.end(), file) == gone.end())
                rest.push_back(file);
        return rest;
    };
    const Strings twinAndA = {"A/a.qrmp", "A/t.QRMP", "A/t.qrmp", "A/z.qrmp"};
    struct Row
    {
        const char* mOperation; // "by name" (the preset of what goes), "by type" (Lead), "bank", "all"
        Gone mGone;
        bool mAtTheUnlink; // gone between the delete's listing and its unlink, else before it began
        Strings mLeft;     // the files below "User"
    };
    const std::vector<Row> rows = {
        {"by name", Gone::kNothing, false, allBut({"A/a.qrmp"})},
        {"by name", Gone::kPreset, false, allBut({"A/a.qrmp"})},
        {"by name", Gone::kTwin, false, allBut({"A/t.QRMP", "A/t.qrmp"})},
        {"by name", Gone::kBank, false, allBut({"B/b.qrmp"})},
        {"by type", Gone::kNothing, false, {"C/c.qrmp"}},
        {"by type", Gone::kPreset, false, {"C/c.qrmp"}},
        {"by type", Gone::kTwin, false, {"C/c.qrmp"}},
        {"by type", Gone::kBank, false, {"C/c.qrmp"}},
        {"bank", Gone::kNothing, false, {"B/b.qrmp", "C/c.qrmp"}},
        {"bank", Gone::kPreset, false, {"B/b.qrmp", "C/c.qrmp"}},
        {"bank", Gone::kTwin, false, {"B/b.qrmp", "C/c.qrmp"}},
        {"bank", Gone::kBank, false, allBut({"B/b.qrmp"})},
        {"all", Gone::kNothing, false, {}},
        {"all", Gone::kPreset, false, {}},
        {"all", Gone::kTwin, false, {}},
        {"all", Gone::kBank, false, {}},
        {"by name", Gone::kPreset, true, allBut({"A/a.qrmp"})},
        {"by name", Gone::kTwin, true, allBut({"A/t.QRMP", "A/t.qrmp"})},
        {"by type", Gone::kPreset, true, {"C/c.qrmp"}},
        {"by type", Gone::kBank, true, {"C/c.qrmp"}},
        {"bank", Gone::kBank, true, allBut({"B/b.qrmp"})},
    };
    const JucedFileManager::DeleteWatch previous = JucedFileManager::SetDeleteWatch(&TakeAwayOnce);
    for (const Row& row : rows)
    {
        const std::string op = row.mOperation;
        const std::string gone = row.mGone == Gone::kNothing ? "" : gonePath.at(row.mGone);
        SCOPED_TRACE(op + ", gone: " + (gone.empty() ? "nothing" : gone)
                     + (row.mAtTheUnlink ? ", at the unlink" : ", since the listing"));
        juce::File(Lib("User")).deleteRecursively();
        for (const std::string& file : all)
            AddPreset("User/" + file, file == "C/c.qrmp" ? u"Pad" : u"Lead");
        RescanAndWait();
        ASSERT_EQ(Listing(), (Strings{"A/", "A/a:Lead", "A/t:Lead", "A/z:Lead", "B/", "B/b:Lead", "C/", "C/c:Pad"}));
        if (!gone.empty() && row.mAtTheUnlink)
            sTakeAway = Lib("User/" + gone);
        else if (!gone.empty())
            juce::File(Lib("User/" + gone)).deleteRecursively();
        const size_t saidBefore = mController->Errors().size();
        const std::string bank = row.mGone == Gone::kBank ? "B" : "A";
        bool result = false;
        if (op == "by name")
            result = Delete(bank, "", row.mGone == Gone::kTwin ? "t" : row.mGone == Gone::kBank ? "b" : "a");
        else if (op == "by type")
            result = Delete("All Banks", "Lead", "");
        else if (op == "bank")
            result = Delete(bank, "", "");
        else
            result = Delete("All Banks", "All Types", "");
        EXPECT_TRUE(result);
        EXPECT_TRUE(sTakeAway.empty());
        sTakeAway.clear();
        const Strings errors = mController->Errors();
        EXPECT_EQ(Strings(errors.begin() + long(saidBefore), errors.end()), Strings{});
        Strings left;
        for (const std::string& path : Disk())
            if (path.rfind("User/", 0) == 0 && juce::File(Lib(path)).existsAsFile())
                left.push_back(path.substr(5));
        EXPECT_EQ(left, row.mLeft);
    }
    JucedFileManager::SetDeleteWatch(previous);
}

// Deleting a type, renaming a type, appending type codes and exporting work on the listed presets.
// While a rescan is pending the list is the one from before it: on the toolkit's thread (which
// never waits for it) they refuse in words and change nothing; on any other thread they wait for the
// new list and work on it. While an import runs it changes the library under the list: they refuse
// in words and leave what it brings in as it came.
TEST_F(OperationsTest, OperationsOnTheListWorkOnlyOnTheListAfterAPendingRescan)
{
    const auto typeOf = [this](const std::string& relative) {
        const std::vector<uint8_t> bytes = ReadFileBytes(Lib(relative));
        return bytes.size() >= 88 && std::memcmp(bytes.data() + 24, u"Bass", 10) == 0 ? "Bass" : "other";
    };
    const std::string archive = mHome.Path("export.qrmx");
    mDialogs.mExportPath = archive;
    const auto exported = [&](const std::string& preset) {
        for (const auto& entry : ArchiveEntries(archive))
            if (entry.first == "B/" + preset + ".qrmp")
                return true;
        return false;
    };
    struct Case
    {
        const char* what;
        std::function<bool()> operation;
        std::string refused;
        std::function<bool(const std::string& preset)> actedOn;
    };
    const std::vector<Case> cases = {
        {"delete a type", [&] { return Manager()->DeletePresets(N("All Banks"), N("Pad"), N("")); },
         "Error: no preset was deleted: the library is being listed; try again\n",
         [&](const std::string& preset) { return !juce::File(Lib("User/B/" + preset + ".qrmp")).exists(); }},
        {"rename a type", [&] { return Manager()->RenameType(N("All Banks"), N("Pad"), N("Bass")); },
         "Error: the type was not renamed: the library is being listed; try again\n",
         [&](const std::string& preset) { return typeOf("User/B/" + preset + ".qrmp") == std::string("Bass"); }},
        {"type codes", [&] { return Manager()->AppendTypeCodesToFileNames(N("B")); },
         "Error: no file name was changed: the library is being listed; try again\n",
         [&](const std::string& preset) { return juce::File(Lib("User/B/" + preset + "_PAD.qrmp")).exists(); }},
        {"export",
         [&] {
             juce::File(archive).deleteFile();
             return Manager()->ExportPresets(N("B"), N(""), N(""));
         },
         "Error: nothing was exported: the library is being listed; try again\n", exported},
    };
    // An import that brings old and new in again, each with the type "Lead", asks before each.
    WriteOldAndNewArchive();
    const std::vector<uint8_t> lead = PresetBytes(u"Lead");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::File(Lib("User")).deleteRecursively();
        AddPreset("User/B/old.qrmp", u"Pad");
        RescanAndWait();
        // Not in the list yet.
        AddPreset("User/B/new.qrmp", u"Pad");
        const Strings disk = Disk();
        const size_t errorsBefore = mController->Errors().size();
        bool result = true;
        OnGui([&] {
            Manager()->Rescan();
            result = c.operation();
        });
        EXPECT_FALSE(result);
        const Strings errors = mController->Errors();
        EXPECT_EQ(Strings(errors.begin() + long(errorsBefore), errors.end()), Strings{c.refused});
        EXPECT_EQ(Disk(), disk);
        WaitForList();

        // Off the toolkit's thread, while that thread cannot put the new list in place yet.
        AddPreset("User/B/newer.qrmp", u"Pad");
        std::promise<void> held, release;
        juce::MessageManager::callAsync([&held, future = release.get_future().share()] {
            held.set_value();
            future.wait();
        });
        held.get_future().wait();
        Manager()->Rescan();
        std::thread releaser([&release] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            release.set_value();
        });
        EXPECT_TRUE(c.operation());
        releaser.join();
        WaitForList();
        EXPECT_TRUE(c.actedOn("old"));
        EXPECT_TRUE(c.actedOn("newer"));

        // On the toolkit's thread, while an import runs (at its second question).
        juce::File(Lib("User")).deleteRecursively();
        juce::File(archive).deleteFile();
        AddPreset("User/B/old.qrmp", u"Pad");
        AddPreset("User/B/new.qrmp", u"Pad");
        RescanAndWait();
        AskingDialogs asking;
        asking.mExportPath = archive;
        result = true;
        Strings said;
        // At the second question: old has come in already.
        ImportActingAt(asking, 1, c.operation, result, said);
        EXPECT_EQ(asking.mQuestions.size(), 2u);
        EXPECT_FALSE(result);
        std::string refused = c.refused;
        refused.replace(refused.find("the library is being listed"), std::strlen("the library is being listed"),
                        "presets are being imported");
        EXPECT_EQ(said, Strings{refused});
        EXPECT_FALSE(c.actedOn("old"));
        EXPECT_EQ(ReadFileBytes(Lib("User/B/old.qrmp")), lead);
        EXPECT_EQ(ReadFileBytes(Lib("User/B/new.qrmp")), lead);
    }
    juce::File(mHome.Path("in.qrmx")).deleteFile();
}

// While an import runs a save goes on, and the import never replaces a file saved after it listed
// the bank without asking: the name it found free is taken by then, and the entry goes the way of a
// local preset. Deleting a bank or all of them works on the folders the import writes to: it
// refuses in words (what the import wrote after it would stay) and leaves the import's work whole.
// The import's questions are answered "Keep local"; the user acts at its first question (about old).
TEST_F(OperationsTest, SavesAndDeletesWhileAnImportRuns)
{
    WriteOldAndNewArchive();
    const auto save = [&](const std::string& name) {
        if (!Manager()->SavePreset(N("B"), N("Bass"), N(name), false))
            return false;
        // The save runs on the worker; its file is there once it has taken its name.
        const juce::File file(Lib("User/B/" + name + ".qrmp"));
        const auto start = std::chrono::steady_clock::now();
        while (!file.existsAsFile() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return file.existsAsFile();
    };
    const std::string refused = "Error: no preset was deleted: presets are being imported; try again\n";
    struct Case
    {
        const char* what;
        std::function<bool()> operation;
        bool result;
        std::string said;
        Strings questions; // the presets asked about
        Strings after;     // "<file>:<type>" below "User/B"
    };
    const std::vector<Case> cases = {
        {"save a preset that the archive brings", [&] { return save("new"); }, true, "", {"old", "new"},
         {"new.qrmp:Bass", "old.qrmp:Pad"}},
        {"save a preset that the archive does not bring", [&] { return save("mine"); }, true, "", {"old"},
         {"mine.qrmp:Bass", "new.qrmp:Lead", "old.qrmp:Pad"}},
        // What takes the name is no preset file: the entry is refused and it stays as it is.
        {"make a folder of a name that the archive brings",
         [&] { return juce::File(Lib("User/B/new.qrmp")).createDirectory().wasOk(); }, true, "", {"old"},
         {"new.qrmp:?", "old.qrmp:Pad"}},
        {"delete the bank", [&] { return Manager()->DeletePresets(N("B"), N("All Types"), N("")); }, false, refused,
         {"old"}, {"new.qrmp:Lead", "old.qrmp:Pad"}},
        {"delete all", [&] { return Manager()->DeletePresets(N("All Banks"), N("All Types"), N("")); }, false,
         refused, {"old"}, {"new.qrmp:Lead", "old.qrmp:Pad"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::File(Lib("User")).deleteRecursively();
        AddPreset("User/B/old.qrmp", u"Pad");
        RescanAndWait();
        AskingDialogs asking;
        asking.mAnswer = IPresetDialogs::kKeepLocal;
        bool result = !c.result;
        Strings said;
        ImportActingAt(asking, 0, c.operation, result, said);
        ASSERT_TRUE(mController->WaitIdle());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(said, c.said.empty() ? Strings{} : Strings{c.said});
        Strings asked;
        for (const std::string& question : asking.mQuestions)
            asked.push_back(question.substr(question.find('"') + 1, question.find('"', question.find('"') + 1)
                                                                         - question.find('"') - 1));
        EXPECT_EQ(asked, c.questions);
        Strings after;
        for (const std::string& path : Disk())
            if (path.rfind("User/B/", 0) == 0)
                after.push_back(path.substr(7) + ":" + TypeOf(path));
        EXPECT_EQ(after, c.after);
    }

    // Without an import they wait for no list: a rescan that is pending does not stop them.
    for (const std::string bank : {"B", "All Banks"})
    {
        SCOPED_TRACE(bank);
        AddPreset("User/B/old.qrmp", u"Pad");
        RescanAndWait();
        bool result = false;
        OnGui([&] {
            Manager()->Rescan();
            result = Manager()->DeletePresets(N(bank), N("All Types"), N(""));
        });
        EXPECT_TRUE(result) << ::testing::PrintToString(mController->Errors());
        WaitForList();
        EXPECT_FALSE(juce::File(Lib("User/B/old.qrmp")).exists());
    }
    juce::File(mHome.Path("in.qrmx")).deleteFile();
}

// A save over a listed user preset writes the file that is the preset, whatever the letter case of
// its extension: a second file of another case would be a twin of it.
TEST_F(OperationsTest, ASaveOverAListedPresetWritesItsOwnFile)
{
    for (const std::string extension : {".qrmp", ".QRMP", ".Qrmp"})
        for (const bool select : {false, true})
        {
            SCOPED_TRACE(extension + (select ? ", Save As" : ", Save"));
            juce::File(Lib("User")).deleteRecursively();
            AddPreset("User/A/Pad" + extension, u"Lead");
            RescanAndWait();
            bool result = false;
            OnGui([&] { result = Manager()->SavePreset(N("A"), N("Bass"), N("Pad"), select); });
            EXPECT_TRUE(result);
            ASSERT_TRUE(mController->WaitIdle());
            RescanAndWait();
            EXPECT_EQ(Disk(), (Strings{"User", "User/A", "User/A/Pad" + extension}));
            const std::vector<uint8_t> bytes = ReadFileBytes(Lib("User/A/Pad" + extension));
            EXPECT_TRUE(bytes.size() >= 88 && std::memcmp(bytes.data() + 24, u"Bass", 10) == 0);
            EXPECT_EQ(Listing(), (Strings{"A/", "A/Pad:Bass"}));
        }
}

TEST_F(OperationsTest, SaveAsPresetSelectsTheSavedPresetAndRefusesIllegalNames)
{
    MakeLibrary();
    const Strings before = Disk();
    for (const auto& [bank, name] : std::vector<std::pair<std::string, std::string>>{
             {"..", "x"}, {"A", ".."}, {"A/B", "x"}, {"", "x"}, {"A", ""}, {"All Banks", "x"}})
    {
        bool result = true;
        OnGui([&] { result = Manager()->SavePreset(N(bank), N("Pad"), N(name), true); });
        EXPECT_FALSE(result) << bank << " / " << name;
    }
    EXPECT_TRUE(mController->WaitIdle());
    EXPECT_EQ(Disk(), before);

    bool result = false;
    OnGui([&] { result = Manager()->SavePreset(N("New Bank"), N("Pad"), N("Fresh"), true); });
    ASSERT_TRUE(result);
    ASSERT_TRUE(mController->WaitIdle());
    WaitForList();
    PresetInfo* current = nullptr;
    OnGui([&] { current = Manager()->GetCurrentPreset(); });
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetName(), N("Fresh"));
    EXPECT_EQ(current->GetType().GetName(), N("Pad"));
    EXPECT_TRUE(juce::File(Lib("User/New Bank/Fresh.qrmp")).existsAsFile());
}
} // namespace Sylo::TestSupport
