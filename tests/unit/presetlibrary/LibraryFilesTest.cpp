// The files of the library as found on disk: a preset whose extension is in capitals loads from
// the file that was listed, and what cut-off saves left behind goes at the next scan or save.
#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "tests/unit/presetlibrary/LibraryRig.h"

#include <sys/stat.h>
#include <unistd.h>

namespace Sylo::TestSupport
{
namespace
{
constexpr ParamId kVcfFreq = 17;

using LibraryFilesTest = LibraryTest;
} // namespace

TEST_F(LibraryFilesTest, PresetWithItsExtensionInCapitalsLoadsByBankAndName)
{
    // "Lead" written only in capitals; "Pad" in both spellings, one preset whose file is the one
    // with our own extension.
    const std::vector<std::pair<std::string, float>> files = {
        {"User/Copied/Lead.QRMP", 0.25f}, {"User/Copied/Pad.QRMP", 0.5f}, {"User/Copied/Pad.qrmp", 0.75f}};
    for (const auto& [file, freq] : files)
    {
        OnGui([&, f = freq] { mController->SetParamValue(ChangeSources::kController, kVcfFreq, ParamValue(f)); });
        ASSERT_EQ(mController->SavePresetToFile(Lib(file).c_str()), Steinberg::kResultOk);
        ASSERT_TRUE(mController->WaitIdle());
    }
    RescanAndWait();
    ASSERT_EQ(Listing(), (std::vector<std::string>{"Copied/", "Copied/Lead:", "Copied/Pad:"}));
    std::vector<float> loaded;
    for (const char* name : {"Lead", "Pad"})
    {
        OnGui([&] {
            mController->SetParamValue(ChangeSources::kController, kVcfFreq, ParamValue(0.5f));
            // By bank and name, as the toolbar finds them.
            PresetInfo* p = PresetQueries::FindPreset(Holder(), N("Copied"), N(""), N(name));
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(Manager()->LoadPreset(p));
        });
        ASSERT_TRUE(mController->WaitIdle());
        loaded.push_back(mController->FloatOf(kVcfFreq));
    }
    EXPECT_EQ(loaded, (std::vector<float>{0.25f, 0.75f}));
    // The other "Pad" file is named as left out.
    ASSERT_EQ(mController->Errors().size(), 1u);
    EXPECT_NE(mController->Errors()[0].find("Copied/Pad.QRMP: it names the same preset as Pad.qrmp"), std::string::npos)
        << mController->Errors()[0];
}

TEST_F(LibraryFilesTest, LeftoversOfCutOffSavesGoAtTheScanAndAtTheNextSave)
{
    const pid_t ended = EndedProcess();
    const pid_t running = ::getppid();
    struct Case
    {
        std::string mName;
        bool mStays;
    };
    const std::vector<Case> cases = {
        {Leftover("a.qrmp", ended, 1), false},     // its process has ended
        {Leftover("a.qrmp", ::getpid(), 7), true}, // a save of this process may be running
        {Leftover("b.qrmp", running, 2), true},    // so may one of a running process
        {"notes.saving-" + std::to_string(ended) + "-3", true}, // not a save's name
        {Leftover("c.qrmp", ended, 0) + "x", true},           // nor this
        {Leftover("report.odt", ended, 6), true},             // another program's, named alike
    };
    AddPreset("User/Bank/a.qrmp", u"Pad");
    const std::string young = Lib("User/Bank/" + Leftover("d.qrmp", ended, 4));
    WriteFileBytes(young, {1}); // too young to tell
    for (const Case& c : cases)
    {
        WriteFileBytes(Lib("User/Bank/" + c.mName), {1, 2, 3});
        Age(Lib("User/Bank/" + c.mName), 3600);
    }
    // A bank that holds nothing but a leftover is an empty bank once it is gone.
    WriteFileBytes(Lib("User/Gone/" + Leftover("x.qrmp", ended, 5)), {1});
    Age(Lib("User/Gone/" + Leftover("x.qrmp", ended, 5)), 3600);
    RescanAndWait();
    for (const Case& c : cases)
        EXPECT_EQ(juce::File(Lib("User/Bank/" + c.mName)).existsAsFile(), c.mStays) << c.mName;
    EXPECT_TRUE(juce::File(young).existsAsFile());
    EXPECT_FALSE(juce::File(Lib("User/Gone")).exists());
    EXPECT_EQ(Listing(), (std::vector<std::string>{"Bank/", "Bank/a:Pad"}));

    // The product folder is cleaned when the preferences are saved next.
    const std::string product = mHome.Path("Melvora/Vantorin Qorm V") + "/";
    const std::string old = product + Leftover("plugin.pref", ended, 9);
    WriteFileBytes(old, {1});
    Age(old, 3600);
    mController->GetPresetManager()->SavePreferences();
    ASSERT_TRUE(mController->WaitIdle());
    EXPECT_FALSE(juce::File(old).exists());
    EXPECT_TRUE(juce::File(product + "plugin.pref").existsAsFile());
}

TEST_F(LibraryFilesTest, OnlyOurOwnLeftoversGoAndNeverFromAnExportsFolder)
{
    const pid_t ended = EndedProcess();
    const auto place = [](const std::string& path) {
        WriteFileBytes(path, {1, 2, 3});
        Age(path, 3600);
        return path;
    };
    // A folder of downloads that an export goes into: what looks like a cut-off save stays there,
    // another program's or even one of a preset file.
    const std::string downloads = mHome.Path("Downloads/");
    const std::string foreign = place(downloads + Leftover("report.odt", ended, 1));
    const std::string presetLike = place(downloads + Leftover("Lead.qrmp", ended, 2));
    // A bank folder that a save goes into: only a preset file's new file goes.
    const std::string ours = place(Lib("User/Bank/" + Leftover("Old.qrmp", ended, 3)));
    const std::string notOurs = place(Lib("User/Bank/" + Leftover("report.odt", ended, 4)));
    OnGui([&] { EXPECT_TRUE(Manager()->SavePreset(N("Bank"), N("Pad"), N("New"), false)); });
    ASSERT_TRUE(mController->WaitIdle());
    RescanAndWait();
    mDialogs.mExportPath = downloads + "bank.qrmx";
    bool exported = false;
    OnGui([&] { exported = Manager()->ExportPresets(N("Bank"), N(""), N("")); });
    EXPECT_TRUE(exported);
    EXPECT_TRUE(juce::File(downloads + "bank.qrmx").existsAsFile());
    EXPECT_TRUE(juce::File(foreign).existsAsFile());
    EXPECT_TRUE(juce::File(presetLike).existsAsFile());
    EXPECT_FALSE(juce::File(ours).exists());
    EXPECT_TRUE(juce::File(notOurs).existsAsFile());
}
} // namespace Sylo::TestSupport
