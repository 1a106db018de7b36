// The current preset is the one whose sound was loaded last: a Save writes to it, so a current
// preset that names another than the sound loaded would have Save write that sound over another
// preset without a word. Whatever runs between the load and the list put in place (a pending
// rescan, an import, a cancelled import, a Save As waiting for its list), the current preset is a
// preset of the list in place and the one loaded last, or none.
#include "tests/unit/presetlibrary/LibraryRig.h"

#include <functional>

namespace Sylo::TestSupport
{
namespace
{
class CurrentPresetTest : public LibraryTest
{
protected:
    void Load(const std::string& bank, const std::string& name)
    {
        PresetInfo* preset = PresetQueries::FindPreset(Holder(), N(bank), N(""), N(name));
        ASSERT_NE(preset, nullptr) << bank << "/" << name;
        EXPECT_TRUE(Manager()->LoadPreset(preset));
    }
    // "bank/name" of the current preset, "" when none, "not in the list" when it points elsewhere
    // (into a list that was freed).
    std::string Current()
    {
        std::string out;
        OnGui([&] {
            const PresetInfo* current = Manager()->GetCurrentPreset();
            if (current == nullptr)
                return;
            out = "not in the list";
            for (const BankInfo* bank : (*Holder())->WaitForBanks())
                for (const PresetInfo* preset : bank->GetPresets())
                    if (preset == current)
                        out = Text(bank->GetName()) + "/" + Text(preset->GetName());
        });
        return out;
    }
    static std::string Text(const NameString& name) { return name.ToUtf8(); }
};

// Dialogs whose overwrite question lets the test act while the import waits for the answer.
struct ActingDialogs : ScriptedDialogs
{
    int AskOverwrite(const std::string& text) override
    {
        if (mOnAsk)
            std::exchange(mOnAsk, nullptr)();
        return ScriptedDialogs::AskOverwrite(text);
    }
    std::function<void()> mOnAsk;
};
} // namespace

TEST_F(CurrentPresetTest, IsThePresetLoadedLastWhateverRunsBeforeTheListIsInPlace)
{
    const std::string archive = mHome.Path("in.qrmx");
    WriteArchive(archive, {{"A/a.qrmp", PresetBytes(u"Bass")}, {"C/new.qrmp", PresetBytes(u"Bass")}});
    struct Case
    {
        const char* what;
        std::function<void()> run; // "A/a" is current before it
        std::string current;       // afterwards
    };
    const std::vector<Case> cases = {
        {"another preset loaded while a rescan is pending (from the list still shown)",
         [&] {
             OnGui([&] {
                 Manager()->Rescan();
                 Load("A", "b");
             });
             WaitForList();
         },
         "A/b"},
        {"an import whose file choice was cancelled, then another preset loaded and a rescan",
         [&] {
             mDialogs.mImportPath.clear();
             OnGui([&] {
                 Manager()->ImportPresets();
                 Load("A", "b");
                 Manager()->Rescan();
             });
             WaitForList();
         },
         ""},
        {"another preset loaded while an import runs",
         [&] {
             ActingDialogs acting;
             acting.mImportPath = archive;
             acting.mOnAsk = [&] { Load("B", "c"); };
             Manager()->SetDialogs(&acting);
             OnGui([&] { Manager()->ImportPresets(); });
             WaitForList();
             Manager()->SetDialogs(&mDialogs);
             EXPECT_EQ(acting.mQuestions.size(), 1u);
         },
         "B/c"},
        {"another preset loaded before the list of a Save As is in place",
         [&] {
             OnGui([&] {
                 EXPECT_TRUE(Manager()->SavePreset(N("A"), N("Lead"), N("fresh"), true));
                 Load("A", "b");
             });
             ASSERT_TRUE(mController->WaitIdle());
             WaitForList();
         },
         ""},
        {"an import with nothing loaded meanwhile keeps the current preset",
         [&] {
             mDialogs.mImportPath = archive;
             OnGui([&] { Manager()->ImportPresets(); });
             WaitForList();
         },
         "A/a"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::File(Lib("User")).deleteRecursively();
        for (const char* preset : {"User/A/a.qrmp", "User/A/b.qrmp", "User/B/c.qrmp"})
            AddPreset(preset, u"Lead");
        RescanAndWait();
        OnGui([&] { Load("A", "a"); });
        ASSERT_TRUE(mController->WaitIdle());
        ASSERT_EQ(Current(), "A/a");
        c.run();
        ASSERT_TRUE(mController->WaitIdle());
        EXPECT_EQ(Current(), c.current);
    }
    juce::File(archive).deleteFile();
}
} // namespace Sylo::TestSupport
