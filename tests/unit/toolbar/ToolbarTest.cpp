#include "tests/support/AssertCapture.h"
#include "tests/unit/toolbar/ToolbarRig.h"
#include "WrapperLib/src/Params/ValueConversions.h"

#include <atomic>

namespace Sylo::TestSupport
{
using Strings = std::vector<std::string>;

namespace
{
class BrowserTest : public ToolbarTest
{
protected:
    void MakeLibrary()
    {
        AddPreset("Factory/Fac/f1.qrmp", u"Lead");
        AddPreset("User/A/a1.qrmp", u"Lead");
        AddPreset("User/A/a2.qrmp", u"Pad");
        AddPreset("User/A/a3.qrmp", u"Pad");
        AddPreset("User/A/a4.qrmp", u"Lead");
        AddPreset("User/B/b1.qrmp", u"Lead");
        RescanAndWait();
    }
    Strings Disk()
    {
        Strings out;
        const juce::File root(Lib("User"));
        for (const auto& e : juce::RangedDirectoryIterator(root, true, "*", juce::File::findFilesAndDirectories))
            out.push_back(e.getFile().getRelativePathFrom(root).toStdString());
        std::sort(out.begin(), out.end());
        return out;
    }
    PresetInfo* Fill(int32_t reason)
    {
        PresetInfo* p = nullptr;
        OnGui([&] {
            mToolbar->SetRefreshReason(reason);
            p = mToolbar->FillLists();
        });
        return p;
    }
    std::string Proposal(int32_t reason)
    {
        std::string out = "-";
        OnGui([&] {
            mToolbar->SetRefreshReason(reason);
            if (PresetInfo* p = mToolbar->FillLists())
                out = ToJuceString(p->GetParentBankInfo()->GetName()).toStdString() + "/"
                      + ToJuceString(p->GetName()).toStdString();
        });
        return out;
    }
};
} // namespace

TEST_F(BrowserTest, EmptyLibraryReadsNoPresetWithAllBanks)
{
    RescanAndWait();
    MakeToolbar();
    EXPECT_EQ("There is no preset available in your preset library", TextOf(mToolbar->GetPresetList()));
    EXPECT_EQ("All Banks", TextOf(mToolbar->GetBankList()));
    EXPECT_EQ((Strings{"All Banks", "Delete Bank : All Banks"}), Items(mToolbar->GetBankList()));
}

TEST_F(BrowserTest, ListsWithHeadingsAndDeleteItems)
{
    MakeLibrary();
    MakeToolbar();
    EXPECT_EQ((Strings{"All Banks", "Fac", "A", "B", "Delete Bank : All Banks"}), Items(mToolbar->GetBankList()));
    EXPECT_EQ((Strings{"All Types", "Lead", "Pad", "Delete Type : All Types"}), Items(mToolbar->GetTypeList()));
    EXPECT_EQ((Strings{"f1", "a1", "a2", "a3", "a4", "b1"}), Items(mToolbar->GetPresetList()));
    EXPECT_EQ("No Preset Loaded", TextOf(mToolbar->GetPresetList()));
    // A user preset loaded: it is selected and its delete item is enabled.
    LoadNow("A", "a2");
    EXPECT_EQ("a2", TextOf(mToolbar->GetPresetList()));
    EXPECT_EQ((Strings{"f1", "a1", "a2", "a3", "a4", "b1", "Delete Preset : a2"}), Items(mToolbar->GetPresetList()));
}

// The decision table of FillLists: what is selected and what is proposed for loading.
TEST_F(BrowserTest, FillListsDecisionTable)
{
    MakeLibrary();
    MakeToolbar();
    AssertCapture asserts;
    // No current preset, no names: nothing selected or proposed for reason 0; the first preset
    // proposed for 2 and 3.
    EXPECT_EQ("-", Proposal(0));
    EXPECT_EQ("No Preset Loaded", TextOf(mToolbar->GetPresetList()));
    EXPECT_EQ("Fac/f1", Proposal(2));
    EXPECT_EQ("Fac/f1", Proposal(3));
    EXPECT_EQ(0u, asserts.Count());
    // No current preset, names of a listed preset: selected without proposal for 0.
    SetName(InternalParamIds::kLastLoadedPresetBank, "B");
    SetName(InternalParamIds::kLastLoadedPresetName, "b1");
    EXPECT_EQ("-", Proposal(0));
    EXPECT_EQ("b1", TextOf(mToolbar->GetPresetList()));
    // ... reason 1 without a current preset reports and proposes nothing.
    EXPECT_EQ("-", Proposal(1));
    EXPECT_EQ(1u, asserts.Count());
    // A current preset that the lists show: selected, nothing to propose (the proposal is only
    // for a preset found by the fallbacks).
    LoadNow("A", "a3");
    EXPECT_EQ("-", Proposal(0));
    EXPECT_EQ("-", Proposal(1));
    EXPECT_EQ("-", Proposal(3));
    EXPECT_EQ("a3", TextOf(mToolbar->GetPresetList()));
    // Current preset outside the type filter: for reason 3 the filter's first preset is
    // proposed; for reason 0 the retry by name widens to its bank and proposes it again.
    OnGui([&] { mToolbar->GetTypeList().setSelectedId(2, juce::sendNotificationSync); }); // "Lead"
    EXPECT_EQ("Lead", TextOf(mToolbar->GetTypeList()));
    EXPECT_EQ("f1", TextOf(mToolbar->GetPresetList()));
    EXPECT_EQ("A/a3", Proposal(0));
    EXPECT_EQ("A", TextOf(mToolbar->GetBankList()));
    EXPECT_EQ("All Types", TextOf(mToolbar->GetTypeList()));
    EXPECT_EQ("a3", TextOf(mToolbar->GetPresetList()));
    // Reason is reset to 0 by every fill.
    int32_t reason = -1;
    OnGui([&] { reason = mToolbar->GetRefreshReason(); });
    EXPECT_EQ(0, reason);
}

// The fallbacks when the named preset is not in the filtered lists.
TEST_F(BrowserTest, FillListsFallbacks)
{
    MakeLibrary();
    MakeToolbar();
    // Filter bank A and type Pad, no preset named: the first preset of the filters.
    OnGui([&] {
        mToolbar->GetBankList().setSelectedId(3, juce::sendNotificationSync); // A
    });
    OnGui([&] { mToolbar->GetTypeList().setSelectedId(3, juce::sendNotificationSync); }); // Pad
    EXPECT_EQ("A", TextOf(mToolbar->GetBankList()));
    EXPECT_EQ("Pad", TextOf(mToolbar->GetTypeList()));
    EXPECT_EQ("A/a2", Proposal(3));
    // The type disappears: the bank's first preset and "All Types".
    juce::File(Lib("User/A/a2.qrmp")).deleteFile();
    juce::File(Lib("User/A/a3.qrmp")).deleteFile();
    RescanAndWait();
    EXPECT_EQ("A/a1", Proposal(3));
    EXPECT_EQ("All Types", TextOf(mToolbar->GetTypeList()));
    // The bank disappears: the first preset of the library with "All Banks".
    juce::File(Lib("User/A")).deleteRecursively();
    RescanAndWait();
    EXPECT_EQ("Fac/f1", Proposal(3));
    EXPECT_EQ("All Banks", TextOf(mToolbar->GetBankList()));
}

TEST_F(BrowserTest, NextClicksLoadOnlyTheLastTarget)
{
    MakeLibrary();
    MakeToolbar();
    LoadNow("A", "a1");
    mManager->mLoads.clear();
    // Previous on the first item, and next on the last, do nothing.
    OnGui([&] { mToolbar->GetPresetList().setSelectedId(1, juce::dontSendNotification); });
    Click(mToolbar->GetPrevious());
    OnGui([&] { EXPECT_FALSE(mToolbar->HasPendingLoad()); });
    OnGui([&] { mToolbar->GetPresetList().setSelectedId(6, juce::dontSendNotification); });
    Click(mToolbar->GetNext());
    OnGui([&] { EXPECT_FALSE(mToolbar->HasPendingLoad()); });

    OnGui([&] { mToolbar->GetPresetList().setSelectedId(2, juce::dontSendNotification); }); // a1
    auto start = std::chrono::steady_clock::now();
    for (const char* expected : {"a2", "a3", "a4"})
    {
        start = std::chrono::steady_clock::now();
        Click(mToolbar->GetNext());
        EXPECT_EQ(expected, TextOf(mToolbar->GetPresetList()));
        Pump(100);
    }
    EXPECT_TRUE(mManager->mLoads.empty());
    const auto deadline = start + std::chrono::seconds(2);
    while (mManager->mLoads.empty() && std::chrono::steady_clock::now() < deadline)
        Pump(5);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ((Strings{"A/a4"}), mManager->mLoads);
    // The toolkit's timers may fire a few milliseconds early.
    EXPECT_GE(waited, std::chrono::milliseconds(290));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    ASSERT_TRUE(mController->WaitIdle());
    Pump(50);
    EXPECT_EQ("a4", TextOf(mToolbar->GetPresetList()));
}

// The delay above rests on the toolkit's timers never firing early. While nothing moves the timer
// thread sleeps between the feedback drain's rare looks, and it used to take the time it had slept
// so far from a timer started in between as well: that timer fired early by up to the sleep.
TEST_F(BrowserTest, TimersStartedWhileTheTimerThreadSleepsNeverFireEarly)
{
    struct OneShot : juce::Timer
    {
        void timerCallback() override
        {
            stopTimer();
            mFiredMs = juce::Time::getMillisecondCounterHiRes();
        }
        std::atomic<double> mFiredMs{0.0};
    };
    MakeLibrary();
    MakeToolbar();
    ASSERT_TRUE(mController->WaitIdle());
    Pump(200); // the drain has found nothing for a while
    for (int phase = 0; phase < 8; ++phase)
    {
        Pump(7 * phase + 3); // starts at different points of the thread's sleep
        OneShot timer;
        double startedMs = 0.0;
        OnGui([&] {
            startedMs = juce::Time::getMillisecondCounterHiRes();
            timer.startTimer(100);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (timer.mFiredMs == 0.0 && std::chrono::steady_clock::now() < deadline)
            Pump(2);
        ASSERT_NE(0.0, timer.mFiredMs.load()) << "phase " << phase;
        // The toolkit counts whole milliseconds.
        EXPECT_GE(timer.mFiredMs - startedMs, 98.0) << "phase " << phase;
        OnGui([&] { timer.stopTimer(); });
    }
}

// The preset waiting for the timer is held by name: a rescan in between that removes it loads
// nothing (and nothing freed is read; run under ASan).
TEST_F(BrowserTest, RescanBeforeTheTimerLoadsNothingGone)
{
    MakeLibrary();
    MakeToolbar();
    LoadNow("A", "a1");
    mManager->mLoads.clear();
    OnGui([&] { mToolbar->GetPresetList().setSelectedId(2, juce::dontSendNotification); });
    Click(mToolbar->GetNext()); // a2 pending
    juce::File(Lib("User/A/a2.qrmp")).deleteFile();
    RescanAndRefresh();
    Pump(500);
    EXPECT_TRUE(mManager->mLoads.empty());
    // A rescan that keeps the target still loads it.
    OnGui([&] { mToolbar->GetPresetList().setSelectedId(2, juce::dontSendNotification); });
    Click(mToolbar->GetNext());
    EXPECT_EQ("a3", TextOf(mToolbar->GetPresetList()));
    RescanAndRefresh();
    Pump(500);
    EXPECT_EQ(1u, mManager->mLoads.size());
}

TEST_F(BrowserTest, ModifiedMarkAndFactorySave)
{
    MakeLibrary();
    MakeToolbar();
    LoadNow("A", "a1");
    SetParam(InternalParamIds::kPresetModified, ParamValue(1.0f));
    EXPECT_EQ("a1 *", TextOf(mToolbar->GetPresetList()));
    OnGui([&] { EXPECT_TRUE(mToolbar->GetSave().isEnabled()); });
    SetParam(InternalParamIds::kPresetModified, ParamValue(0.0f));
    EXPECT_EQ("a1", TextOf(mToolbar->GetPresetList()));
    OnGui([&] { EXPECT_FALSE(mToolbar->GetSave().isEnabled()); });

    LoadNow("Fac", "f1");
    EXPECT_EQ("Delete Preset : f1 (off)", Items(mToolbar->GetPresetList()).back());
    SetParam(InternalParamIds::kPresetModified, ParamValue(1.0f));
    EXPECT_EQ("f1 *", TextOf(mToolbar->GetPresetList()));
    OnGui([&] { EXPECT_FALSE(mToolbar->GetSave().isEnabled()); });
}

TEST_F(BrowserTest, PolyphonyLabelFollowsMonoPoly)
{
    MakeToolbar();
    SetParam(InternalParamIds::kMonoPoly, ParamValue(0.0f));
    bool menuShown = false;
    OnGui([&] {
        mToolbar->GetPolyphony().mShowMenu = [&](ControllerPopupMenu&, std::function<void(int)>) { menuShown = true; };
        EXPECT_FALSE(mToolbar->GetPolyphony().isEnabled());
        const juce::Time now = juce::Time::getCurrentTime();
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), juce::Point<float>(5.0f, 5.0f),
                                 juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &mToolbar->GetPolyphony(), &mToolbar->GetPolyphony(), now,
                                 juce::Point<float>(5.0f, 5.0f), now, 1, false);
        mToolbar->GetPolyphony().mouseDown(e);
    });
    EXPECT_FALSE(menuShown);
    SetParam(InternalParamIds::kMonoPoly, ParamValue(1.0f));
    OnGui([&] { EXPECT_TRUE(mToolbar->GetPolyphony().isEnabled()); });
}

// Every polyphony limit shows as its whole number in the label's place (22 x 12 right of the
// mono/poly switch): drawn as the plain text in the label's font, never shortened or squeezed.
TEST_F(BrowserTest, PolyphonyLabelShowsEveryLimitInItsPlace)
{
    MakeToolbar();
    SetParam(InternalParamIds::kMonoPoly, ParamValue(1.0f));
    const char* const numbers[] = {"2", "3", "4", "6", "8", "12", "16", "24", "32"};
    for (int32_t i = 0; i < 9; ++i)
    {
        SetParam(InternalParamIds::kPolyphonyLimit, ParamValue(IndexToNormalized(i, 9)));
        OnGui([&] {
            LabelController& label = mToolbar->GetPolyphony();
            const juce::String number(numbers[i]);
            ASSERT_EQ(number, label.getText());
            EXPECT_EQ(juce::Rectangle<int>(mToolbar->GetMonoPoly().getRight(), 16, 22, 12), label.getBounds());
            const juce::Rectangle<int> area = label.getBorderSize().subtractedFrom(label.getLocalBounds());
            const juce::Font font = label.getLookAndFeel().getLabelFont(label);
            EXPECT_TRUE(font.isBold());
            EXPECT_LE(font.getStringWidthFloat(number), static_cast<float>(area.getWidth())) << number;
            EXPECT_LE(font.getHeight(), static_cast<float>(area.getHeight())) << number;

            juce::Image drawn(juce::Image::ARGB, label.getWidth(), label.getHeight(), true, juce::SoftwareImageType());
            {
                juce::Graphics g(drawn);
                label.paintEntireComponent(g, true);
            }
            juce::Image plain(juce::Image::ARGB, label.getWidth(), label.getHeight(), true, juce::SoftwareImageType());
            {
                juce::Graphics g(plain);
                g.setColour(juce::Colours::white);
                g.setFont(font);
                g.drawText(number, area, label.getJustificationType(), false);
            }
            int lit = 0;
            for (int y = 0; y < drawn.getHeight(); ++y)
                for (int x = 0; x < drawn.getWidth(); ++x)
                {
                    EXPECT_EQ(plain.getPixelAt(x, y), drawn.getPixelAt(x, y)) << number << " at " << x << "," << y;
                    lit += drawn.getPixelAt(x, y).getAlpha() > 128 ? 1 : 0;
                }
            EXPECT_GT(lit, 10) << number;
        });
    }
}

TEST_F(BrowserTest, LayoutInBothRescanStates)
{
    MakeToolbar();
    SetParam(InternalParamIds::kSoundDesignMode, ParamValue(0.0f));
    OnGui([&] {
        auto& bank = mToolbar->GetBankList();
        EXPECT_EQ(100, bank.getWidth());
        EXPECT_EQ(97, bank.getX());
        EXPECT_FALSE(mToolbar->GetRescan().isVisible());
        EXPECT_EQ(6, mToolbar->GetSave().getY());
    });
    SetParam(InternalParamIds::kSoundDesignMode, ParamValue(1.0f));
    OnGui([&] {
        // Painted once, Rescan takes the height of the look and feel's button faces.
        mToolbar->createComponentSnapshot(mToolbar->getLocalBounds());
        auto& bank = mToolbar->GetBankList();
        EXPECT_EQ(137, bank.getX());
        EXPECT_EQ(60, bank.getWidth());
        EXPECT_TRUE(mToolbar->GetRescan().isVisible());
        EXPECT_EQ(40, mToolbar->GetRescan().getWidth());
        EXPECT_EQ(31, mToolbar->GetRescan().getHeight());
        EXPECT_EQ(197, bank.getRight());
        EXPECT_EQ(mToolbar->GetSaveAs().getRight() + 5, mToolbar->GetRescan().getX());
        EXPECT_EQ(mToolbar->getWidth() - mToolbar->GetMidiAssign().getWidth() - 2, mToolbar->GetMidiAssign().getX());
    });
}

TEST_F(BrowserTest, LoadMeter)
{
    MakeToolbar();
    struct Case
    {
        float value;
        const char* text;
        int bar;
    };
    for (const Case& c : {Case{0.4567f, "45 %", 33}, Case{1.5f, "150 %", 75}, Case{0.0f, "0 %", 0}})
    {
        SetParam(InternalParamIds::kAudioCallback, ParamValue(c.value));
        OnGui([&] {
            EXPECT_EQ(c.text, mToolbar->GetMeter().GetText().toStdString());
            EXPECT_EQ(c.bar, mToolbar->GetMeter().GetBarWidth());
            EXPECT_EQ(112, mToolbar->GetMeter().getWidth());
        });
    }
}

// Deleting through the lists: what is asked, what is deleted, and that Cancel changes nothing.
TEST_F(BrowserTest, DeleteFlows)
{
    MakeLibrary();
    MakeToolbar();
    LoadNow("A", "a1");
    SetParam(InternalParamIds::kPresetModified, ParamValue(1.0f));
    const Strings before = Disk();
    mManager->mLoads.clear();

    // Cancel of each delete item: no file changes, nothing loads, the mark stays.
    const int bankDelete = int(Items(mToolbar->GetBankList()).size());
    const int typeDelete = int(Items(mToolbar->GetTypeList()).size());
    const int presetDelete = int(Items(mToolbar->GetPresetList()).size());
    for (auto* box : {&mToolbar->GetBankList(), &mToolbar->GetTypeList(), &mToolbar->GetPresetList()})
    {
        mAnswers = {false};
        const int id = box == &mToolbar->GetBankList() ? bankDelete
                       : box == &mToolbar->GetTypeList() ? typeDelete
                                                          : presetDelete;
        const std::string shown = TextOf(*box);
        Choose(*box, id);
        EXPECT_EQ(shown, TextOf(*box));
    }
    Pump(400);
    EXPECT_EQ(before, Disk());
    EXPECT_TRUE(mManager->mLoads.empty());
    EXPECT_TRUE(mManager->mDeletes.empty());
    EXPECT_EQ("a1 *", TextOf(mToolbar->GetPresetList()));
    EXPECT_EQ((Strings{"Delete Bank: You are about to delete : \n\tAll Banks", "Delete Type: You are about to delete : \n\tAll Types of All Banks",
                       "Delete Preset: You are about to delete : \n\ta1"}),
              mAsked);

    // "All Banks": the warning lists every user bank; Cancel there deletes nothing.
    mAsked.clear();
    mAnswers = {true, false};
    Choose(mToolbar->GetBankList(), bankDelete);
    EXPECT_EQ((Strings{"Delete Bank: You are about to delete : \n\tAll Banks", "Warning"}), mAsked);
    EXPECT_EQ(before, Disk());
    EXPECT_TRUE(mManager->mDeletes.empty());

    // The preset, confirmed (no warning: the bank keeps other presets).
    mAsked.clear();
    mAnswers = {true, true};
    Choose(mToolbar->GetPresetList(), int(Items(mToolbar->GetPresetList()).size()));
    RescanAndWait();
    EXPECT_EQ((Strings{"A||a1"}), mManager->mDeletes);
    EXPECT_FALSE(juce::File(Lib("User/A/a1.qrmp")).exists());
    EXPECT_TRUE(juce::File(Lib("User/A/a2.qrmp")).exists());

    // Bank B, confirmed twice (it empties the bank).
    mAsked.clear();
    mManager->mDeletes.clear();
    Choose(mToolbar->GetBankList(), 4); // B
    Pump(400);
    ASSERT_TRUE(mController->WaitIdle());
    mAnswers = {true, true};
    Choose(mToolbar->GetBankList(), int(Items(mToolbar->GetBankList()).size()));
    EXPECT_EQ((Strings{"Delete Bank: You are about to delete : \n\tB", "Warning"}), mAsked);
    EXPECT_EQ((Strings{"B||"}), mManager->mDeletes);
    EXPECT_FALSE(juce::File(Lib("User/B")).exists());

    // "All Banks", both prompts confirmed: every user preset goes.
    mManager->mDeletes.clear();
    Choose(mToolbar->GetBankList(), 1);
    Pump(400);
    ASSERT_TRUE(mController->WaitIdle());
    mAnswers = {true, true};
    Choose(mToolbar->GetBankList(), int(Items(mToolbar->GetBankList()).size()));
    EXPECT_EQ((Strings{"All Banks||"}), mManager->mDeletes);
    RescanAndWait();
    for (const std::string& entry : Disk())
        EXPECT_FALSE(juce::String(entry).endsWith(".qrmp")) << entry;
}
} // namespace Sylo::TestSupport

namespace Sylo::TestSupport
{
// Export: the menu's three items, the third only with a current preset; a choice asks for the
// archive through the manager's dialogs and writes the chosen presets.
TEST_F(BrowserTest, ExportMenuChoices)
{
    MakeLibrary();
    MakeToolbar();
    std::vector<std::string> items;
    std::function<void(int)> choose;
    OnGui([&] {
        mToolbar->mShowExportMenu = [&](juce::PopupMenu& menu, std::function<void(int)> done) {
            items.clear();
            for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
                items.push_back(it.getItem().text.toStdString() + (it.getItem().isEnabled ? "" : " (off)"));
            choose = done;
        };
    });
    Click(mToolbar->GetExport());
    EXPECT_EQ((Strings{"Current Bank", "Current Type", "Current Preset (off)"}), items);
    OnGui([&] { choose(0); });
    EXPECT_FALSE(mDialogs.mExportAsked);

    Choose(mToolbar->GetBankList(), 3); // A
    Pump(400);
    ASSERT_TRUE(mController->WaitIdle());
    mDialogs.mExportPath = mHome.Path("out");
    Click(mToolbar->GetExport());
    EXPECT_EQ((Strings{"Current Bank", "Current Type", "Current Preset"}), items);
    OnGui([&] { choose(1); });
    EXPECT_TRUE(mDialogs.mExportAsked);
    juce::ZipFile zip(juce::File(mHome.Path("out.qrmx")));
    EXPECT_EQ(4, zip.getNumEntries());
}
} // namespace Sylo::TestSupport

namespace Sylo::TestSupport
{
// An import runs off the GUI thread: meanwhile Import is disabled and the toolbar says that an
// import is running; the display update after the import's rescan brings Import back.
TEST_F(BrowserTest, ImportSaysThatItRuns)
{
    MakeLibrary();
    MakeToolbar();
    mDialogs.mExportPath = mHome.Path("all.qrmx");
    bool exported = false;
    OnGui([&] { exported = Manager()->ExportPresets(N(""), N(""), N("")); });
    ASSERT_TRUE(exported);
    mDialogs.mImportPath = mHome.Path("all.qrmx");
    mDialogs.mAnswer = IPresetDialogs::kKeepAll;
    bool statusShown = false, importEnabled = true;
    std::string status;
    OnGui([&] {
        mToolbar->buttonClicked(&mToolbar->GetImport());
        statusShown = mToolbar->GetImportStatus().isVisible();
        status = mToolbar->GetImportStatus().getText().toStdString();
        importEnabled = mToolbar->GetImport().isEnabled();
    });
    EXPECT_TRUE(statusShown);
    EXPECT_EQ(status, "Importing");
    EXPECT_FALSE(importEnabled);
    WaitForList();
    OnGui([&] {
        mToolbar->UpdatePresetDisplay();
        statusShown = mToolbar->GetImportStatus().isVisible();
        importEnabled = mToolbar->GetImport().isEnabled();
    });
    EXPECT_FALSE(statusShown);
    EXPECT_TRUE(importEnabled);
    EXPECT_EQ(mDialogs.mQuestions.size(), 1u);
}
} // namespace Sylo::TestSupport
