#include "tests/unit/presetlibrary/LibraryRig.h"

#include <cstdlib>

namespace Sylo::TestSupport
{
using Strings = std::vector<std::string>;

namespace
{
bool HavePython()
{
    return std::system("python3 -c 'import zipfile' > /dev/null 2>&1") == 0;
}

class ArchiveTest : public LibraryTest
{
protected:
    void MakeLibrary()
    {
        AddPreset("Factory/Fac/f1.qrmp", u"Lead");
        AddPreset("User/A/Lead 1.qrmp", u"Lead");
        AddPreset("User/A/Pad 1.qrmp", u"Pad");
        AddPreset("User/B/Lead 2.qrmp", u"Lead");
        RescanAndWait();
    }
    bool Export(const std::string& bank, const std::string& type, const std::string& name)
    {
        bool result = false;
        OnGui([&] { result = Manager()->ExportPresets(N(bank), N(type), N(name)); });
        return result;
    }
    void Import(const std::string& archive)
    {
        mDialogs.mImportPath = archive;
        OnGui([&] { Manager()->ImportPresets(); });
        OnGui([&] { (*Holder())->WaitForBanks(); });
    }
    // Every path below the temporary data folder.
    Strings Everything() { return mHome.Listing(); }
    int Python(const std::string& script, const std::string& argument)
    {
        WriteFileBytes(mHome.Path("script.py"), std::vector<uint8_t>(script.begin(), script.end()));
        const std::string command = "python3 '" + mHome.Path("script.py") + "' '" + argument + "'";
        const int result = std::system(command.c_str());
        juce::File(mHome.Path("script.py")).deleteFile();
        return result;
    }
};
} // namespace

TEST_F(ArchiveTest, ExportWritesStoredEntriesWithTheFilesBytes)
{
    MakeLibrary();
    mDialogs.mExportPath = mHome.Path("out/presets");
    ASSERT_TRUE(Export("All Banks", "Lead", ""));
    const std::string archive = mHome.Path("out/presets.qrmx");
    ASSERT_TRUE(juce::File(archive).existsAsFile());
    juce::ZipFile zip{juce::File(archive)};
    ASSERT_EQ(zip.getNumEntries(), 2);
    EXPECT_EQ(zip.getEntry(0)->filename, "A/Lead 1.qrmp");
    EXPECT_EQ(zip.getEntry(1)->filename, "B/Lead 2.qrmp");
    if (!HavePython())
        GTEST_SKIP() << "python3 not available";
    const std::string check = "import sys, zipfile\n"
                              "z = zipfile.ZipFile(sys.argv[1])\n"
                              "assert z.testzip() is None\n"
                              "assert [i.compress_type for i in z.infolist()] == [0, 0]\n"
                              "open(sys.argv[1] + '.0', 'wb').write(z.read('A/Lead 1.qrmp'))\n";
    ASSERT_EQ(Python(check, archive), 0);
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
    ASSERT_TRUE(Export("", "", ""));
    juce::File(Lib("User")).deleteRecursively();
    RescanAndWait();
    Import(mHome.Path("all.qrmx"));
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
    EXPECT_NE(ReadFileBytes(Lib("User/A/Lead 1.qrmp")), local);
    EXPECT_TRUE(mController->Errors().empty());
}

TEST_F(ArchiveTest, HostileArchivesWriteNothingOutsideUser)
{
    if (!HavePython())
        GTEST_SKIP() << "python3 not available";
    MakeLibrary();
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
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    EXPECT_EQ(added, (Strings{"Melvora/Vantorin Qorm V/Preset Library/User/Good",
                              "Melvora/Vantorin Qorm V/Preset Library/User/Good/fine.qrmp"}));
    EXPECT_FALSE(juce::File("/tmp/abs.qrmp").exists());
    ASSERT_FALSE(mController->Errors().empty());
    const std::string report = mController->Errors().back();
    for (const char* refused : {"../x.qrmp", "/tmp/abs.qrmp", "Bank/link.qrmp", "Bank/huge.qrmp", "A/B/deep.qrmp"})
        EXPECT_NE(report.find(refused), std::string::npos) << refused;
}
} // namespace Sylo::TestSupport
