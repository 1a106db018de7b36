/*
 * RecordingManager passes each call straight to the real preset manager. For saves, loads and
 * deletions it first appends a readable key to a list the tests compare. ToolbarTest wraps
 * LibraryTest's manager in a RecordingManager at SetUp and builds the toolbar on the GUI thread
 * over the controller and that recorder. It routes each toolbar dialog to Answer, which replays
 * scripted Ok or Cancel presses and records what was asked. Its helpers set controller parameters,
 * load presets, read combo boxes and click buttons, each through OnGui.
 */
#pragma once
// The toolbar on a temporary preset library: the real preset manager behind a forwarding manager
// that records the loads and deletions, and dialogs that the test answers by script.
#include "JuceMelvoraLib/src/TempDialog.h"
#include "src/StaticLib/View/BankTypeDialogComponent.h"
#include "src/StaticLib/View/SyloToolbar.h"
#include "tests/unit/presetlibrary/LibraryRig.h"

#include <chrono>
#include <deque>
#include <thread>

namespace Sylo::TestSupport
{
class RecordingManager : public IPresetManager
{
public:
    // Holds only a reference, so the manager passed in must outlive the recorder.
    explicit RecordingManager(IPresetManager& real) : mReal(real) {}

    bool Rescan() override { return mReal.Rescan(); }
    void OnPresetListChanged() override { mReal.OnPresetListChanged(); }
    PresetInfo* GetCurrentPreset() override { return mReal.GetCurrentPreset(); }
    bool SavePreset(const NameString& bank, const NameString& type, const NameString& name, bool select) override
    {
        // Saves and loads are keyed "bank/name" and deletions "bank|type|name", so an empty part
        // shows as an empty field, as in "A||a1".
        mSaves.push_back(ToJuceString(bank).toStdString() + "/" + ToJuceString(name).toStdString());
        return mReal.SavePreset(bank, type, name, select);
    }
    bool LoadPreset(PresetInfo* preset) override
    {
        // Reads the preset's bank and name before forwarding, so preset must not be null.
        mLoads.push_back(ToJuceString(preset->GetParentBankInfo()->GetName()).toStdString() + "/"
                         + ToJuceString(preset->GetName()).toStdString());
        return mReal.LoadPreset(preset);
    }
    bool ExportPresets(const NameString& b, const NameString& t, const NameString& n) override
    {
        return mReal.ExportPresets(b, t, n);
    }
    bool ImportPresets() override { return mReal.ImportPresets(); }
    void GetPresetLibraryPath(PathString& path) override { mReal.GetPresetLibraryPath(path); }
    LoaderSaverInFile* GetLoaderSaver() override { return mReal.GetLoaderSaver(); }
    bool DeletePresets(const NameString& bank, const NameString& type, const NameString& name) override
    {
        mDeletes.push_back(ToJuceString(bank).toStdString() + "|" + ToJuceString(type).toStdString() + "|"
                           + ToJuceString(name).toStdString());
        return mReal.DeletePresets(bank, type, name);
    }
    bool RenameType(const NameString& b, const NameString& o, const NameString& n) override
    {
        return mReal.RenameType(b, o, n);
    }
    bool AppendTypeCodesToFileNames(const NameString& bank) override { return mReal.AppendTypeCodesToFileNames(bank); }
    IPresetListCache* GetPresetListCache() override { return mReal.GetPresetListCache(); }
    IPresetListCache** GetPresetListCacheHolder() override { return mReal.GetPresetListCacheHolder(); }
    bool IsImportRunning() const override { return mReal.IsImportRunning(); }

    std::vector<std::string> mLoads, mSaves, mDeletes;

private:
    IPresetManager& mReal;
};

class ToolbarTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        mManager = std::make_unique<RecordingManager>(*Manager());
    }
    void TearDown() override
    {
        // The toolbar was built with the controller and the recording manager, so it is destroyed
        // on the GUI thread before the library fixture is torn down.
        OnGui([this] { mToolbar.reset(); });
        LibraryTest::TearDown();
    }

    void MakeToolbar()
    {
        OnGui([this] {
            mToolbar = std::make_unique<SyloToolbar>(mController.get(), mManager.get());
            mToolbar->mRunDialog = [this](TempComp& content) { return Answer(content); };
        });
    }

    // Dialogs answer in the order scripted: true presses Ok, false Cancel. Each one is recorded
    // as its title (or "Warning") and message.
    int Answer(TempComp& content)
    {
        // Answers are taken from the front; once the script runs out, every further dialog gets
        // Cancel. With {true, false}, the first dialog gets Ok and the second Cancel.
        const bool ok = !mAnswers.empty() && mAnswers.front();
        if (!mAnswers.empty())
            mAnswers.pop_front();
        // Name dialogs are recorded as "title: message" and plain Ok/Cancel boxes by title alone.
        // Any other content is neither recorded nor pressed, but still returns the scripted
        // answer.
        if (auto* name = dynamic_cast<BankTypeDialogComponent*>(&content))
        {
            mAsked.push_back(content.getName().toStdString() + ": " + name->GetMessageLabel().getText().toStdString());
            name->buttonClicked(ok ? static_cast<juce::Button*>(&name->GetOk()) : &name->GetCancel());
        }
        else if (auto* box = dynamic_cast<OkCancelDialogBox*>(&content))
        {
            mAsked.push_back(content.getName().toStdString());
            box->buttonClicked(ok ? &box->GetOk() : &box->GetCancel());
        }
        return ok ? 1 : 0;
    }

    void SetParam(ParamId id, const ParamValue& value)
    {
        OnGui([&] { mController->SetParamValue(ChangeSources::kController, id, value); });
    }
    void SetName(ParamId id, const std::string& text)
    {
        // The name goes to the controller as a kString32 value built from the text's UTF-16 form.
        ParamValue v = ParamValue::OfType(kString32);
        const std::u16string u = N(text).ToU16String();
        v.SetString(u.data(), uint32_t(u.size()), false);
        SetParam(id, v);
    }
    // Loads a preset through the manager and waits until its names are the last loaded ones.
    void LoadNow(const std::string& bank, const std::string& name)
    {
        OnGui([&] {
            // The preset is looked up by bank and name with an empty type. If none is found, the
            // fatal assertion ends the lambda before LoadPreset runs.
            PresetInfo* p = PresetQueries::FindPreset(Holder(), N(bank), N(""), N(name));
            ASSERT_NE(nullptr, p);
            Manager()->LoadPreset(p);
        });
        ASSERT_TRUE(mController->WaitIdle());
        Pump(50);
    }
    // A rescan and the UI message that a view's toolbar then receives.
    void RescanAndRefresh()
    {
        RescanAndWait();
        OnGui([this] { mToolbar->UpdatePresetDisplay(); });
    }
    void Pump(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    std::vector<std::string> Items(juce::ComboBox& box)
    {
        std::vector<std::string> out;
        OnGui([&] {
            for (int i = 0; i < box.getNumItems(); ++i)
                out.push_back(box.getItemText(i).toStdString() + (box.isItemEnabled(box.getItemId(i)) ? "" : " (off)"));
        });
        return out;
    }
    std::string TextOf(juce::ComboBox& box)
    {
        std::string out;
        OnGui([&] { out = box.getText().toStdString(); });
        return out;
    }
    void Choose(juce::ComboBox& box, int id)
    {
        // The synchronous notification makes the box's listeners, including a delete item's
        // dialogs, run before Choose returns.
        OnGui([&] { box.setSelectedId(id, juce::sendNotificationSync); });
    }
    void Click(juce::Button& button)
    {
        // Calls the toolbar's handler directly with the button, rather than simulating a click on
        // the button itself.
        OnGui([&] { mToolbar->buttonClicked(&button); });
    }

    std::unique_ptr<RecordingManager> mManager;
    std::unique_ptr<SyloToolbar> mToolbar;
    // Answer consumes this queue, and mAsked collects what each dialog showed, in order.
    std::deque<bool> mAnswers;
    std::vector<std::string> mAsked;
};
} // namespace Sylo::TestSupport
