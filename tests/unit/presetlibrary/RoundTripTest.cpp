// What the library lists, an export writes and an import takes are the same presets: a preset is
// its name within its bank whatever the case of its file's extension, files an import would refuse
// are neither listed nor exported (and the user is told which), and what the user reads of names
// and failures is in words.
#include "JuceMelvoraLib/src/JucedFileManager.h"
#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "JuceMelvoraLib/src/JucedPresetListCache.h"
#include "JuceMelvoraLib/src/PresetArchive.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/presetlibrary/LibraryRig.h"

#include <sys/stat.h>
#include <unistd.h>

namespace Sylo::TestSupport
{
using Strings = std::vector<std::string>;

namespace
{
class RoundTripTest : public LibraryTest
{
protected:
    bool Export(const std::string& bank, const std::string& archive)
    {
        mDialogs.mExportPath = archive;
        bool result = false;
        OnGui([&] { result = Manager()->ExportPresets(N(bank), N(""), N("")); });
        return result;
    }
    void Import(const std::string& archive, int answer)
    {
        mDialogs.mImportPath = archive;
        mDialogs.mAnswer = answer;
        OnGui([&] { Manager()->ImportPresets(); });
        WaitForList();
    }
    std::string AllErrors()
    {
        std::string all;
        for (const std::string& e : mController->Errors())
            all += e;
        return all;
    }
    static bool Contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }
};
} // namespace

TEST_F(RoundTripTest, ExtensionCaseTwinIsOnePreset)
{
    AddPreset("User/Second/Alpha.qrmp", u"Lead");
    const std::vector<uint8_t> local = ReadFileBytes(Lib("User/Second/Alpha.qrmp"));
    const std::vector<uint8_t> other = PresetBytes(u"Bass");
    const std::string archive = mHome.Path("twin.qrmx");
    {
        juce::FileOutputStream out{juce::File(archive)};
        PresetArchive::EntryToWrite entry;
        entry.mName = "Second/Alpha.QRMP";
        entry.mData.append(other.data(), other.size());
        ASSERT_TRUE(PresetArchive::Write(out, {entry}));
    }
    RescanAndWait();

    // The entry is the local preset: the question is asked, also for "keep local".
    Import(archive, IPresetDialogs::kKeepLocal);
    ASSERT_EQ(mDialogs.mQuestions.size(), 1u);
    EXPECT_TRUE(Contains(mDialogs.mQuestions[0], "\"Alpha\" in bank \"Second\"")) << mDialogs.mQuestions[0];
    EXPECT_FALSE(juce::File(Lib("User/Second/Alpha.QRMP")).exists());
    EXPECT_EQ(ReadFileBytes(Lib("User/Second/Alpha.qrmp")), local);
    EXPECT_EQ(Listing(), (Strings{"Second/", "Second/Alpha:Lead"}));

    // "Overwrite" replaces the local file's bytes under its own name.
    Import(archive, IPresetDialogs::kOverwrite);
    EXPECT_EQ(mDialogs.mQuestions.size(), 2u);
    EXPECT_FALSE(juce::File(Lib("User/Second/Alpha.QRMP")).exists());
    EXPECT_EQ(ReadFileBytes(Lib("User/Second/Alpha.qrmp")), other);
    EXPECT_TRUE(mController->Errors().empty()) << AllErrors();

    // A twin copied in by hand: listed once (the file with our extension), the other named as
    // left out, and the bank's export holds the listed file once.
    WriteFileBytes(Lib("User/Second/Alpha.qrmp"), local);
    WriteFileBytes(Lib("User/Second/Alpha.QRMP"), other);
    RescanAndWait();
    EXPECT_EQ(Listing(), (Strings{"Second/", "Second/Alpha:Lead"}));
    ASSERT_EQ(mController->Errors().size(), 1u);
    EXPECT_TRUE(Contains(mController->Errors()[0], JucedPresetListCache::kLeftOutText));
    EXPECT_TRUE(Contains(mController->Errors()[0], "Second/Alpha.QRMP: it names the same preset as Alpha.qrmp"))
        << mController->Errors()[0];
    ASSERT_TRUE(Export("Second", mHome.Path("second.qrmx")));
    const auto entries = ArchiveEntries(mHome.Path("second.qrmx"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "Second/Alpha.qrmp");
    EXPECT_EQ(entries[0].second, local);
    // The export says what it left out.
    EXPECT_TRUE(Contains(mController->Errors().back(), JucedPresetManager::kNotExportedText));
    EXPECT_TRUE(Contains(mController->Errors().back(), "Alpha.QRMP")) << mController->Errors().back();
}

TEST_F(RoundTripTest, FilesAnImportRefusesAreNeitherListedNorExported)
{
    AddPreset("User/Odd/Good.qrmp", u"Pad");
    // A whole preset followed by 64 MiB of nothing (a sparse file: it costs no disk).
    AddPreset("User/Odd/Big.qrmp", u"Pad");
    ASSERT_EQ(::truncate(Lib("User/Odd/Big.qrmp").c_str(), 64 << 20), 0);
    // A whole preset followed by zeros, within the size a preset file may have: an import would
    // refuse it, so it is neither listed nor exported.
    AddPreset("User/Odd/Padded.qrmp", u"Pad");
    ASSERT_EQ(::truncate(Lib("User/Odd/Padded.qrmp").c_str(), 512 << 10), 0);
    // A preset cut short inside its compressed values.
    std::vector<uint8_t> cut = PresetBytes(u"Pad");
    cut.resize(cut.size() - 100);
    WriteFileBytes(Lib("User/Odd/Cut.qrmp"), cut);
    // Names an import refuses: a control character (an escape sequence), bytes that are not UTF-8,
    // a bank named with a control character.
    AddPreset("User/Odd/Bell\x1b[31m.qrmp", u"Pad");
    WriteFileBytes(Lib("User/Odd") + "/Caf\xe9.qrmp", PresetBytes(u"Pad"));
    AddPreset("User/Tab\tBank/x.qrmp", u"Pad");
    RescanAndWait();
    EXPECT_EQ(Listing(), (Strings{"Odd/", "Odd/Good:Pad"}));

    struct Case
    {
        std::string mFile; // as printed, below the library
        std::string mReason;
    };
    const std::vector<Case> cases = {
        {"User/Odd/Big.qrmp", "it is larger than a preset file can be"},
        {"User/Odd/Cut.qrmp", "it is not a preset file of this instrument"},
        {"User/Odd/Padded.qrmp", "it holds more bytes than the preset in it"},
        {"User/Odd/Bell\\x1B[31m.qrmp", "the name of its preset is not valid"},
        {"User/Odd/Caf\\xE9.qrmp", "its name is not valid UTF-8 text"},
        {"User/Tab\\x09Bank", "the name of its bank is not valid"},
    };
    ASSERT_EQ(mController->Errors().size(), 1u);
    const std::string listed = mController->Errors()[0];
    EXPECT_EQ(listed.find('\x1b'), std::string::npos);
    for (const Case& c : cases)
        EXPECT_TRUE(Contains(listed, c.mFile + ": " + c.mReason)) << c.mFile << "\n" << listed;

    // The export writes only Good and says what it left out; its archive imports whole into an
    // empty library.
    ASSERT_TRUE(Export("Odd", mHome.Path("odd.qrmx")));
    const auto entries = ArchiveEntries(mHome.Path("odd.qrmx"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "Odd/Good.qrmp");
    const std::string exported = mController->Errors().back();
    for (const Case& c : cases)
    {
        if (c.mFile.rfind("User/Odd/", 0) == 0)
        {
            EXPECT_TRUE(Contains(exported, c.mFile + ": " + c.mReason)) << c.mFile << "\n" << exported;
        }
    }
    juce::File(Lib("User")).deleteRecursively();
    RescanAndWait();
    const size_t errorsBefore = mController->Errors().size();
    Import(mHome.Path("odd.qrmx"), IPresetDialogs::kOverwrite);
    EXPECT_EQ(mController->Errors().size(), errorsBefore) << AllErrors();
    EXPECT_EQ(Listing(), (Strings{"Odd/", "Odd/Good:Pad"}));
}

TEST_F(RoundTripTest, OversizedPresetIsNotLoaded)
{
    AddPreset("User/Odd/Big.qrmp", u"Pad");
    ASSERT_EQ(::truncate(Lib("User/Odd/Big.qrmp").c_str(), 64 << 20), 0);
    ASSERT_EQ(mController->LoadPresetFromFile(Lib("User/Odd/Big.qrmp").c_str()), Steinberg::kResultOk);
    ASSERT_TRUE(mController->WaitIdle());
    ASSERT_FALSE(mController->Errors().empty());
    EXPECT_EQ(mController->Errors().back(), "Can't open file " + Lib("User/Odd/Big.qrmp") + "\n"
                                                + LoaderSaverInFile::kFileTooLargeText + "\n");
}

TEST_F(RoundTripTest, TheUserReadsNamesInWords)
{
    AddPreset("User/V/Ver 1.5 Lead.qrmp", u"Lead");
    RescanAndWait();
    const std::vector<uint8_t> other = PresetBytes(u"Bass");
    const std::string archive = mHome.Path("names.qrmx");
    {
        std::vector<PresetArchive::EntryToWrite> entries(3);
        entries[0].mName = "V/Ver 1.5 Lead.qrmp";
        entries[1].mName = juce::String::fromUTF8("V/Esc\x1b]0;title\x07.qrmp");
        entries[2].mName = "V/" + juce::String::repeatedString("long", 50) + ".qrmp";
        for (auto& e : entries)
            e.mData.append(other.data(), other.size());
        juce::FileOutputStream out{juce::File(archive)};
        ASSERT_TRUE(PresetArchive::Write(out, entries));
    }
    AssertCapture asserts;
    ::testing::internal::CaptureStdout();
    Import(archive, IPresetDialogs::kKeepLocal);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(asserts.Count(), 0);

    // The question shows the whole name, dots and all.
    ASSERT_EQ(mDialogs.mQuestions.size(), 1u);
    EXPECT_EQ(mDialogs.mQuestions[0], "The local preset \"Ver 1.5 Lead\" in bank \"V\" will be overwritten by the one "
                                      "you are importing. What would you like to do?");
    // Every entry's name is printed, its control characters escaped.
    EXPECT_EQ(printed.find('\x1b'), std::string::npos);
    EXPECT_EQ(printed.find('\x07'), std::string::npos);
    EXPECT_TRUE(Contains(printed, "V/Ver 1.5 Lead.qrmp\n")) << printed;
    EXPECT_TRUE(Contains(printed, "V/Esc\\x1B]0;title\\x07.qrmp\n")) << printed;
    // The refusals say why in words.
    ASSERT_EQ(mController->Errors().size(), 1u);
    const std::string refused = mController->Errors()[0];
    EXPECT_TRUE(Contains(refused, "V/Esc\\x1B]0;title\\x07.qrmp: the name of its preset is not valid"))
        << refused;
    EXPECT_TRUE(Contains(refused, "longlong.qrmp: the name of its preset is longer than 31 characters"))
        << refused;
}

TEST_F(RoundTripTest, ReadOnlyPresetIsNotReplaced)
{
    AddPreset("User/Keep/Mine.qrmp", u"Lead");
    const std::string path = Lib("User/Keep/Mine.qrmp");
    const std::vector<uint8_t> before = ReadFileBytes(path);
    ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
    RescanAndWait();
    OnGui([&] { EXPECT_TRUE(Manager()->SavePreset(N("Keep"), N("Pad"), N("Mine"), false)); });
    ASSERT_TRUE(mController->WaitIdle());
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0400u);
    EXPECT_EQ(ReadFileBytes(path), before);
    ASSERT_EQ(mController->Errors().size(), 1u);
    EXPECT_EQ(mController->Errors()[0],
              "Can't open file " + path + "\n" + JucedFileOutputStream::kReadOnlyText + "\n");
    // Nothing of the refused save stays beside it.
    EXPECT_EQ(JucedFileManager::ListFolderSorted(juce::File(Lib("User/Keep")), true, true).size(), 1);
}
} // namespace Sylo::TestSupport
