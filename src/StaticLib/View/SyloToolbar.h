#pragma once
// The strip across the top of the instrument's window: the preset browser (bank, type and preset
// lists, previous/next, Save, Save As, Import, Export, Rescan) and the global switches (MIDI-assign
// mode, mono/poly with the polyphony limit, top panel) with the processor-load meter. GUI thread only;
// the preset manager reaches it through the controller's UI message, never directly.
#include "JuceMelvoraLib/src/GuiParamController.h"
#include "JuceMelvoraLib/src/MelvoraToggleButton.h"
#include "JuceMelvoraLib/src/MelvoraWidgets.h"
#include "WrapperLib/src/Preset/IPresetManager.h"
#include "WrapperLib/src/VST3/ParamManagerInterface.h"
#include "src/StaticLib/View/SyloImageCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace Sylo
{
class TempComp;

class SyloToolbarComboBox : public juce::ComboBox, public MouseEnterGroup
{
public:
    explicit SyloToolbarComboBox(const juce::String& name);
    ~SyloToolbarComboBox() override;
    void OnMouseEnter(const juce::MouseEvent&) override { repaint(); }
    void OnMouseExit(const juce::MouseEvent&) override { repaint(); }
};

class SyloPresetChangeButton : public juce::Button
{
public:
    explicit SyloPresetChangeButton(bool next);
    void paintButton(juce::Graphics& g, bool over, bool down) override;

private:
    juce::Image mPressed;
    juce::Image mOver;
    juce::Image mNormal;
};

class CpuMeter : public juce::Component, public ParameterListener
{
public:
    explicit CpuMeter(ParamManagerInterface* host);
    ~CpuMeter() override;
    void OnParamChanged(ParamId id, const ParamValue& value, uint32_t source) override;
    void paint(juce::Graphics& g) override;

    int32_t GetPercent() const { return mPercent; }
    // The width of the filled bar for the current percentage.
    int32_t GetBarWidth() const;
    juce::String GetText() const { return juce::String(mPercent) + " %"; }

private:
    ParamManagerInterface* mHost;
    int32_t mPercent = 0;
    juce::Image mImage;
};

class SyloToolbar : public juce::Component,
                    public juce::Button::Listener,
                    public juce::ComboBox::Listener,
                    public ParameterListener,
                    public juce::Timer
{
public:
    static constexpr int kLoadDelayMs = 300;

    enum RefreshReason : int32_t
    {
        kRefreshNone = 0,
        kRefreshSaveAs = 1,
        kRefreshDelete = 2,
        kRefreshSelection = 3,
    };

    SyloToolbar(ParamManagerInterface* host, IPresetManager* presetManager);
    ~SyloToolbar() override;

    void UpdatePresetDisplay();
    void OnNamesChanged(ParamId id, const ParamValue& value);
    void OnParamChanged(ParamId id, const ParamValue& value, uint32_t source) override;
    void SetRescanVisible(bool visible);

    void resized() override;
    void paint(juce::Graphics& g) override;
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void timerCallback() override;

    // The name and confirmation dialog (modes 0 "Delete Bank" .. 4 "Save As Preset").
    void RunNameDialog(int32_t mode, const juce::String& message, bool* ok);
    void ConfirmDeleteBanks(const NameString& bank, const NameString& type, const NameString& name);
    PresetInfo* FillLists();
    static juce::String DialogTitle(int32_t mode);

    // Runs a dialog content modally and returns its result; tests put a scripted answer here.
    std::function<int(TempComp& content)> mRunDialog;
    // Shows the Export menu; the callback receives the chosen item (0: none). Tests answer it.
    std::function<void(juce::PopupMenu&, std::function<void(int)>)> mShowExportMenu;

    // The toolbar's buttons, for tests.
    juce::Button& GetSave() { return *mSave; }
    juce::Button& GetSaveAs() { return *mSaveAs; }
    juce::Button& GetImport() { return *mImport; }
    juce::Button& GetExport() { return *mExport; }
    juce::Button& GetRescan() { return mRescan; }
    juce::Button& GetPrevious() { return mPrevious; }
    juce::Button& GetNext() { return mNext; }
    juce::ComboBox& GetBankList() { return mBankList; }
    juce::ComboBox& GetTypeList() { return mTypeList; }
    juce::ComboBox& GetPresetList() { return mPresetList; }
    ToggleController& GetMidiAssign() { return *mMidiAssign; }
    ToggleController& GetMonoPoly() { return *mMonoPoly; }
    ToggleController& GetTopPanelToggle() { return *mTopPanel; }
    LabelController& GetPolyphony() { return *mPolyphony; }
    CpuMeter& GetMeter() { return *mMeter; }
    // The words over the Import button while an import runs.
    juce::Label& GetImportStatus() { return mImportStatus; }
    bool HasPendingLoad() const { return mHasNextPreset; }
    const NameString& GetSelectedBank() const { return mSelectedBank; }
    const NameString& GetSelectedType() const { return mSelectedType; }
    int32_t GetRefreshReason() const { return mRefreshReason; }
    void SetRefreshReason(int32_t reason) { mRefreshReason = reason; }

private:
    struct PendingPreset
    {
        NameString mBank;
        NameString mType;
        NameString mName;
    };

    void FillFilterLists();
    // True (the lists left as they are) while the preset list cache has not finished its rebuild.
    bool ShowListPending();
    void FetchLists(const NameString& bank, const NameString& type);
    void UpdateSelection();
    // Import is disabled, and says so, while an import runs.
    void UpdateImportState();
    void SetModifiedDisplay(bool modified);
    bool SelectPreset(const NameString& name, const NameString& bank);
    void ScheduleLoad(PresetInfo* preset);
    void ChangePreset(bool next);
    void ShowExportMenu();
    void ExportChoice(int item);
    // Brings a list back to the item it showed before a cancelled delete, without notification.
    void RestoreSelection(juce::ComboBox& box, int id);
    IPresetListCache** Holder() const;
    NameString ReadName(ParamId id) const;
    bool IsFactory(const NameString& bank) const;
    void WriteOwned(GuiParamController& controller, const ParamValue& value);
    std::unique_ptr<MelvoraToggleButton> MakeButton(SyloImageId pressed, const juce::String& text);

    ParamManagerInterface* mHost;
    IPresetManager* mPresetMgrInterface;

    std::unique_ptr<MelvoraToggleButton> mSave, mSaveAs, mImport, mExport;
    juce::TextButton mRescan{"Rescan"};
    SyloToolbarComboBox mBankList{"BankList"};
    SyloToolbarComboBox mTypeList{"TypeList"};
    SyloToolbarComboBox mPresetList{"PresetList"};
    SyloPresetChangeButton mPrevious{false};
    SyloPresetChangeButton mNext{true};
    std::unique_ptr<ToggleController> mMidiAssign, mMonoPoly, mTopPanel;
    std::unique_ptr<LabelController> mPolyphony;
    std::unique_ptr<CpuMeter> mMeter;
    juce::Label mImportStatus{"ImportStatus", "Importing"};

    std::unique_ptr<OwnableGuiParamController<SyloToolbar>> mNameController, mBankController, mModifiedController;

    juce::Image mBackground;
    juce::Image mSeparator;

    NameString mSelectedBank;
    NameString mSelectedType;
    std::vector<NameString> mBankNames, mTypeNames, mPresetNames, mPresetBanks, mPresetTypes;
    // The preset waiting for the load timer, by name: the list cache's pointers die at its next
    // rebuild, so it is looked up again when the timer fires.
    PendingPreset mNextPreset;
    bool mHasNextPreset = false;
    int32_t mRefreshReason = kRefreshNone;
    bool mRescanVisible = false;
    bool mListening = false;
};
} // namespace Sylo
