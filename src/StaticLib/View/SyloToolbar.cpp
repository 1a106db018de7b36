/*
 * The preset toolbar holds Save, Save As, Import and Export buttons, bank, type and preset lists
 * with previous and next buttons, parameter toggles, a polyphony label and a CPU meter. The host's
 * last-loaded name, last-loaded bank and modified parameters drive OnNamesChanged, which runs
 * FillLists and UpdateSelection. FillLists queries the preset list cache through PresetQueries,
 * fills the three combo boxes and may propose a preset to load. Loads are never immediate:
 * ScheduleLoad stores the bank, type and name and starts a timer, and timerCallback looks the
 * preset up again before loading it. mRefreshReason records why the lists are being refreshed, and
 * the next FillLists that reaches a ready cache reads it and then resets it. The delete and Save
 * As dialogs run through mRunDialog when it is set, and through TempDialog::RunModal otherwise.
 */
#include "src/StaticLib/View/SyloToolbar.h"

#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "JuceMelvoraLib/src/TempDialog.h"
#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/BaseParameter.h"
#include "WrapperLib/src/Preset/PresetQueries.h"
#include "src/StaticLib/View/BankTypeDialogComponent.h"
#include "src/StaticLib/View/SyloImages.h"
#include "src/StaticLib/View/SyloLookAndFeel.h"

#include <cmath>
#include <stdexcept>

namespace Sylo
{
namespace
{
// SetModifiedDisplay appends this to the preset list's text and removes it again with
// dropLastCharacters(2).
const juce::String kModifiedSuffix(" *");
const juce::String kNoPresetLoaded("No Preset Loaded");
const juce::String kEmptyLibrary("There is no preset available in your preset library");

juce::String Text(const NameString& name)
{
    return ToJuceString(name);
}

NameString Name(const juce::String& text)
{
    return FromJuceString<128>(text);
}

juce::Image LoadImage(SyloImageId id)
{
    return SyloImages::Load(id);
}

// The item of a list whose text equals the given one; 0 when none.
int FindItemId(const juce::ComboBox& box, const juce::String& text)
{
    // The first item whose text matches wins. Item id 0 stands for no item in a ComboBox.
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText(i) == text)
            return box.getItemId(i);
    return 0;
}

// The images for one button's states have consecutive ids: pressed, then over (+1), then normal
// (+2). Offset steps through them by doing arithmetic on the underlying integer.
SyloImageId Offset(SyloImageId id, int by)
{
    return static_cast<SyloImageId>(static_cast<int32_t>(id) + by);
}
} // namespace

// --- SyloToolbarComboBox -----------------------------------------------------------------------

SyloToolbarComboBox::SyloToolbarComboBox(const juce::String& name) : juce::ComboBox(name), MouseEnterGroup(this)
{
    // Every toolbar combo box draws with the one shared toolbar look and feel.
    setLookAndFeel(SyloToolbarLookAndFeel::GetInstance());
    setColour(juce::ComboBox::textColourId, juce::Colours::white);
    setEditableText(false);
}

SyloToolbarComboBox::~SyloToolbarComboBox()
{
    // Detaching here means the box no longer refers to the shared look and feel, which is deleted
    // separately.
    setLookAndFeel(nullptr);
}

// --- SyloPresetChangeButton --------------------------------------------------------------------

SyloPresetChangeButton::SyloPresetChangeButton(bool next) : juce::Button(next ? "next" : "previous")
{
    // The over and normal images follow the pressed image at +1 and +2.
    const SyloImageId first = next ? SyloImageId::kNextPressed : SyloImageId::kPreviousPressed;
    mPressed = LoadImage(first);
    mOver = LoadImage(Offset(first, 1));
    mNormal = LoadImage(Offset(first, 2));
    setSize(17, 17);
}

void SyloPresetChangeButton::paintButton(juce::Graphics& g, bool over, bool down)
{
    // Pressed takes priority over hover. An invalid image draws nothing.
    const juce::Image& image = down ? mPressed : (over ? mOver : mNormal);
    if (image.isValid())
        g.drawImage(image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight());
}

// --- CpuMeter ----------------------------------------------------------------------------------

CpuMeter::CpuMeter(ParamManagerInterface* host) : mHost(host), mImage(LoadImage(SyloImageId::kLoadMeter))
{
    // The width is the meter image plus a 30-pixel column on its left, where paint draws the text.
    // Without the image, 82 x 18 is used instead.
    setSize((mImage.isValid() ? mImage.getWidth() : 82) + 30, mImage.isValid() ? mImage.getHeight() : 18);
    // The listener is added only when the parameter exists. The destructor tests the same
    // condition, so adding and removing stay paired.
    if (mHost != nullptr && mHost->GetParameter(InternalParamIds::kAudioCallback) != nullptr)
        mHost->AddListener(InternalParamIds::kAudioCallback, this);
}

CpuMeter::~CpuMeter()
{
    if (mHost != nullptr && mHost->GetParameter(InternalParamIds::kAudioCallback) != nullptr)
        mHost->RemoveListener(InternalParamIds::kAudioCallback, this);
}

void CpuMeter::OnParamChanged(ParamId, const ParamValue& value, uint32_t)
{
    // The parameter is treated as a fraction and scaled to a percentage: 0.42 becomes 42,
    // truncated toward zero.
    const double scaled = double(value.GetFloat()) * 100.0;
    // A value that is not a number, or out of the integer range, shows as 0.
    mPercent = std::isfinite(scaled) && std::fabs(scaled) < 2.0e9 ? int32_t(scaled) : 0;
    // Repainting happens only on the message thread. A call from another thread just updates
    // mPercent, and the next repaint shows it.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstance()->isThisTheMessageThread())
        repaint();
}

int32_t CpuMeter::GetBarWidth() const
{
    // The value is clamped to 0 to 100 and mapped onto a 75-pixel bar. 42 gives 42 * 75 / 100 = 31
    // pixels, and 150 gives 75.
    return (juce::jlimit(0, 100, mPercent) * 75) / 100;
}

void CpuMeter::paint(juce::Graphics& g)
{
    // The meter image starts at x = 30. The two bar layers start at x = 34 and are 6 and 5 pixels
    // high. The text is right-aligned in the left 28 pixels.
    if (mImage.isValid())
        g.drawImageAt(mImage, 30, 0);
    const int w = GetBarWidth();
    g.setColour(juce::Colour(0xff91e0fau));
    g.fillRect(34, 2, w, 6);
    g.setColour(juce::Colour(0xff13b2e6u));
    g.fillRect(34, 8, w, 5);
    g.setColour(juce::Colours::white);
    g.setFont(10.0f);
    g.drawText(GetText(), 0, 0, 28, getHeight(), juce::Justification::centredRight, false);
}

// --- SyloToolbar -------------------------------------------------------------------------------

std::unique_ptr<MelvoraToggleButton> SyloToolbar::MakeButton(SyloImageId pressed, const juce::String& text)
{
    // Takes the raw data of the three state images for the toggle button. The toolbar becomes the
    // listener, so buttonClicked receives the clicks.
    const SyloImageData p = SyloImages::Get(pressed);
    const SyloImageData o = SyloImages::Get(Offset(pressed, 1));
    const SyloImageData n = SyloImages::Get(Offset(pressed, 2));
    auto button = std::make_unique<MelvoraToggleButton>(p.mData, p.mSize, o.mData, o.mSize, n.mData, n.mSize, false, text);
    button->addListener(this);
    addAndMakeVisible(*button);
    return button;
}

SyloToolbar::SyloToolbar(ParamManagerInterface* host, IPresetManager* presetManager)
    : mHost(host), mPresetMgrInterface(presetManager), mBackground(LoadImage(SyloImageId::kToolbarBackground)),
      mSeparator(LoadImage(SyloImageId::kToolbarSeparator))
{
    // Children are made in this order because the setSize at the end runs resized, and resized
    // uses every one of them.
    setOpaque(true);
    mSave = MakeButton(SyloImageId::kSavePressed, "Save");
    mSaveAs = MakeButton(SyloImageId::kSaveAsPressed, "Save As");
    mImport = MakeButton(SyloImageId::kImportPressed, "Import");
    mExport = MakeButton(SyloImageId::kExportPressed, "Export");

    mRescan.addListener(this);
    // Rescan starts hidden; SetRescanVisible then shows it or keeps it hidden according to the
    // sound-design parameter.
    addChildComponent(mRescan);
    for (juce::ComboBox* box : {static_cast<juce::ComboBox*>(&mBankList), static_cast<juce::ComboBox*>(&mTypeList),
                                static_cast<juce::ComboBox*>(&mPresetList)})
    {
        box->addListener(this);
        addAndMakeVisible(*box);
    }
    mPrevious.addListener(this);
    mNext.addListener(this);
    addAndMakeVisible(mPrevious);
    addAndMakeVisible(mNext);

    // Builds a ToggleController bound to a host parameter, using the three consecutive state
    // images that start at the given pressed image.
    auto toggle = [this](ParamId id, SyloImageId pressed, const char* tooltip) {
        const SyloImageData p = SyloImages::Get(pressed);
        const SyloImageData o = SyloImages::Get(Offset(pressed, 1));
        const SyloImageData n = SyloImages::Get(Offset(pressed, 2));
        auto t = std::make_unique<ToggleController>(mHost, id, p.mData, p.mSize, o.mData, o.mSize, n.mData, n.mSize);
        t->setTooltip(tooltip);
        addAndMakeVisible(*t);
        return t;
    };
    mMidiAssign = toggle(InternalParamIds::kMidiAssignMode, SyloImageId::kMidiAssignPressed, "MIDI Assign Mode On/Off");
    mMonoPoly = toggle(InternalParamIds::kMonoPoly, SyloImageId::kMonoPolyPressed, "Mono/Poly");
    mPolyphony = std::make_unique<LabelController>(mHost, "Polyphony Limit");
    // The label is 22 x 12: a bold font as high as the label and a one-pixel side border hold
    // every limit up to "32" whole (the default font and border leave room for one digit).
    mPolyphony->setFont(mPolyphony->getFont().withHeight(12.0f).boldened());
    mPolyphony->setBorderSize(juce::BorderSize<int>(0, 1, 0, 1));
    mPolyphony->setColour(juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible(*mPolyphony);
    mTopPanel = toggle(InternalParamIds::kTopPanelOpen, SyloImageId::kTopPanelTogglePressed, "Open/Close Top Panel");
    mMeter = std::make_unique<CpuMeter>(mHost);
    addAndMakeVisible(*mMeter);
    // mImportStatus covers the Import button exactly, because resized gives it the same bounds,
    // while an import runs. Clicks pass through it.
    mImportStatus.setFont(juce::Font(10.0f, juce::Font::bold));
    mImportStatus.setColour(juce::Label::textColourId, juce::Colours::white);
    mImportStatus.setJustificationType(juce::Justification::centred);
    mImportStatus.setMinimumHorizontalScale(0.7f);
    mImportStatus.setBorderSize(juce::BorderSize<int>(0));
    mImportStatus.setInterceptsMouseClicks(false, false);
    addChildComponent(mImportStatus);

    // The name and bank handlers wait until both controllers exist.
    mNameController = std::make_unique<OwnableGuiParamController<SyloToolbar>>(
        mHost, InternalParamIds::kLastLoadedPresetName, this, &SyloToolbar::OnNamesChanged);
    // All three controllers report to OnNamesChanged, which tells them apart by parameter id.
    mBankController = std::make_unique<OwnableGuiParamController<SyloToolbar>>(
        mHost, InternalParamIds::kLastLoadedPresetBank, this, &SyloToolbar::OnNamesChanged);
    mModifiedController = std::make_unique<OwnableGuiParamController<SyloToolbar>>(
        mHost, InternalParamIds::kPresetModified, this, &SyloToolbar::OnNamesChanged);

    mHost->AddListener(InternalParamIds::kSoundDesignMode, this);
    mHost->AddListener(InternalParamIds::kMonoPoly, this);
    // The destructor removes the two listeners only when this flag is set.
    mListening = true;
    // The current values are read once, so the Rescan button and the polyphony label start out
    // matching the parameters. Later changes arrive through OnParamChanged.
    if (BaseParameter* sd = mHost->GetParameter(InternalParamIds::kSoundDesignMode))
        mRescanVisible = sd->GetValue().GetFloat() > 0.0f;
    if (BaseParameter* mono = mHost->GetParameter(InternalParamIds::kMonoPoly))
        mPolyphony->setEnabled(mono->GetValue().GetFloat() > 0.0f);

    // The toolbar has a fixed size of 919 x 44. The preset FillLists may propose here is not
    // loaded.
    setSize(919, 44);
    SetRescanVisible(mRescanVisible);
    FillLists();
    UpdateImportState();
}

SyloToolbar::~SyloToolbar()
{
    // The load timer is stopped first, so no scheduled load fires during destruction. The
    // controllers are then released before the listeners are removed.
    stopTimer();
    mNameController.reset();
    mBankController.reset();
    mModifiedController.reset();
    if (mListening)
    {
        mHost->RemoveListener(InternalParamIds::kSoundDesignMode, this);
        mHost->RemoveListener(InternalParamIds::kMonoPoly, this);
    }
}

// Returns null when there is no manager, no holder, or no cache yet. So a non-null result can
// always be dereferenced once.
IPresetListCache** SyloToolbar::Holder() const
{
    if (mPresetMgrInterface == nullptr)
        return nullptr;
    IPresetListCache** holder = mPresetMgrInterface->GetPresetListCacheHolder();
    return holder != nullptr && *holder != nullptr ? holder : nullptr;
}

// Gives an empty name when the parameter is missing or its value is not a kString32.
NameString SyloToolbar::ReadName(ParamId id) const
{
    NameString out;
    BaseParameter* param = mHost->GetParameter(id);
    if (param == nullptr)
        return out;
    const ParamValue& value = param->GetValue();
    if (value.GetType() == kString32 && value.GetString32() != nullptr)
        out.Set(value.GetString32()->GetBuffer(), value.GetString32()->GetLength());
    return out;
}

bool SyloToolbar::IsFactory(const NameString& bank) const
{
    // A missing cache and an empty bank name both count as not factory.
    IPresetListCache** holder = Holder();
    return holder != nullptr && !bank.IsEmpty() && PresetQueries::IsFactoryBank(holder, bank);
}

void SyloToolbar::WriteOwned(GuiParamController& controller, const ParamValue& value)
{
    // The value is written through the host using the controller's own source and parameter id.
    mHost->SetParamValue(controller.GetSource(), controller.GetParamId(), value);
}

void SyloToolbar::OnNamesChanged(ParamId id, const ParamValue& value)
{
    // A name or bank change refills the lists and reselects. It waits until both controllers
    // exist, because FillLists reads both values.
    if (id == InternalParamIds::kLastLoadedPresetName || id == InternalParamIds::kLastLoadedPresetBank)
    {
        if (mNameController == nullptr || mBankController == nullptr)
            return;
        FillLists();
        UpdateSelection();
        return;
    }
    if (id == InternalParamIds::kPresetModified)
    {
        // Any nonzero value, NaN included, counts as modified. This only updates the " *" suffix
        // and the Save button.
        const float v = value.GetFloat();
        SetModifiedDisplay(v != 0.0f || std::isnan(v));
        return;
    }
    SYLO_ASSERT(0);
}

void SyloToolbar::OnParamChanged(ParamId id, const ParamValue& value, uint32_t)
{
    // A value above 0 shows Rescan for sound-design mode, or enables the polyphony label for
    // mono/poly.
    if (id == InternalParamIds::kSoundDesignMode)
        SetRescanVisible(value.GetFloat() > 0.0f);
    else if (id == InternalParamIds::kMonoPoly)
        mPolyphony->setEnabled(value.GetFloat() > 0.0f);
    else
        SYLO_ASSERT(0);
}

void SyloToolbar::SetRescanVisible(bool visible)
{
    mRescanVisible = visible;
    // The look and feel makes text buttons as high as their face images; keep that height.
    mRescan.setSize(visible ? 40 : 0, visible ? std::max(20, mRescan.getHeight()) : 0);
    mRescan.setVisible(visible);
    // The bank list's x and width depend on Rescan's width, so the layout is redone here.
    resized();
}

void SyloToolbar::UpdatePresetDisplay()
{
    // This is a full refresh after a library operation. A proposed preset is scheduled to load,
    // the modified suffix is updated, then Save, the delete item and the import state.
    if (PresetInfo* p = FillLists())
        ScheduleLoad(p);
    if (mModifiedController != nullptr)
    {
        const float v = mModifiedController->GetCurrentValue().GetFloat();
        SetModifiedDisplay(v > 0.0f);
    }
    UpdateSelection();
    UpdateImportState();
}

void SyloToolbar::UpdateImportState()
{
    // While an import runs, Import is disabled and the status label is shown over it.
    // toFront(false) raises the label without taking focus.
    const bool running = mPresetMgrInterface != nullptr && mPresetMgrInterface->IsImportRunning();
    mImport->setEnabled(!running);
    mImportStatus.setVisible(running);
    if (running)
        mImportStatus.toFront(false);
}

void SyloToolbar::resized()
{
    // a centres the Save button vertically. For example, a 30-pixel button in the 44-pixel toolbar
    // gives a = 7.
    const int a = (getHeight() - mSave->getHeight()) / 2;
    mSave->setTopLeftPosition(5, a);
    // Save As overlaps Save by 2 pixels, and Export overlaps Import by 3.
    mSaveAs->setTopLeftPosition(mSave->getRight() - 2, a);
    mRescan.setTopLeftPosition(mSaveAs->getRight() + 5, 2);
    // Hidden, Rescan is 0 x 0 at the same place, so the bank list's right edge stays put.
    mBankList.setBounds(mRescan.getRight() + 5, 6, 100 - mRescan.getWidth(), 29);
    mTypeList.setBounds(mBankList.getRight() + 5, 6, 100, 29);
    mPresetList.setBounds(mTypeList.getRight() + 5, 6, 200, 29);
    // Previous and next share one x, stacked at y 6 and y 18 to the right of the preset list.
    mPrevious.setTopLeftPosition(mPresetList.getRight() + 5, 6);
    mNext.setTopLeftPosition(mPresetList.getRight() + 5, 18);
    mImport->setTopLeftPosition(mNext.getRight() + 17, a);
    mExport->setTopLeftPosition(mImport->getRight() - 3, a);
    mImportStatus.setBounds(mImport->getBounds());
    mMonoPoly->setTopLeftPosition(mExport->getRight() + 4, a);
    mPolyphony->setBounds(mMonoPoly->getRight(), a + 10, 22, 12);
    mMeter->setTopLeftPosition(mPolyphony->getRight(), 13);
    // MIDI Assign sits 2 pixels from the right edge, and Top Panel sits 2 pixels to its left.
    mMidiAssign->setTopLeftPosition(getWidth() - mMidiAssign->getWidth() - 2, a);
    mTopPanel->setTopLeftPosition(mMidiAssign->getX() - mTopPanel->getWidth() - 2, a);
}

void SyloToolbar::paint(juce::Graphics& g)
{
    // The background image is stretched to the toolbar. Black is the fallback when the image is
    // missing.
    if (mBackground.isValid())
        g.drawImage(mBackground, 0, 0, getWidth(), getHeight(), 0, 0, mBackground.getWidth(), mBackground.getHeight());
    else
        g.fillAll(juce::Colours::black);
    if (!mSeparator.isValid())
        return;
    // The 34-pixel separators are centred vertically: (44 - 34) / 2 = 5. They are drawn after Save
    // As and before Import, Mono/Poly and Top Panel.
    const int y = (getHeight() - 34) / 2;
    for (int x : {mSaveAs->getRight() + 2, mImport->getX() - 3, mMonoPoly->getX() - 3, mTopPanel->getX() - 3})
        g.drawImageAt(mSeparator, x, y);
}

void SyloToolbar::buttonClicked(juce::Button* button)
{
    if (button == mSave.get())
    {
        // With a current preset, Save saves it in place under its own bank, type and name, then
        // clears the modified flag. Without one, Save opens the Save As dialog (mode 4).
        PresetInfo* pi = mPresetMgrInterface != nullptr ? mPresetMgrInterface->GetCurrentPreset() : nullptr;
        if (pi != nullptr)
        {
            const NameString bank = pi->GetParentBankInfo()->GetName();
            const NameString type = pi->GetType().GetName();
            const NameString name = pi->GetName();
            SYLO_ASSERT(mPresetMgrInterface->SavePreset(bank, type, name, false));
            WriteOwned(*mModifiedController, ParamValue(0.0f));
        }
        else
        {
            bool ok = false;
            RunNameDialog(4, {}, &ok);
        }
        return;
    }
    if (button == mSaveAs.get())
    {
        bool ok = false;
        RunNameDialog(4, {}, &ok);
        // The reason is set after the modal dialog returns, so it applies to the next FillLists
        // that reaches a ready cache.
        mRefreshReason = kRefreshSaveAs;
        return;
    }
    if (button == mImport.get())
    {
        // The import goes on off the GUI thread; the list is refilled when it has ended.
        if (mPresetMgrInterface != nullptr && !mPresetMgrInterface->IsImportRunning())
            mPresetMgrInterface->ImportPresets();
        UpdateImportState();
        return;
    }
    if (button == mExport.get())
    {
        ShowExportMenu();
        return;
    }
    if (button == &mRescan)
    {
        if (mPresetMgrInterface != nullptr)
            mPresetMgrInterface->Rescan();
        return;
    }
    if (button == &mPrevious || button == &mNext)
    {
        ChangePreset(button == &mNext);
        return;
    }
    SYLO_ASSERT(0);
    // An unrecognised button asserts and then throws.
    throw std::out_of_range("unknow button");
}

void SyloToolbar::ChangePreset(bool next)
{
    // Preset item ids are index + 1. Next targets index id and previous targets index id - 2. From
    // id 3, next gives index 3 (id 4) and previous gives index 1 (id 2). From id 0, next gives the
    // first preset. At either end nothing happens, and the list does not wrap.
    const int n = int(mPresetNames.size());
    IPresetListCache** holder = Holder();
    if (n <= 0 || holder == nullptr)
        return;
    const int i = mPresetList.getSelectedId();
    const int target = next ? i : i - 2;
    if (target < 0 || target >= n)
        return;
    mPresetList.setSelectedId(target + 1, juce::dontSendNotification);
    // The filters are taken from the displayed list texts before the load, and the lookup ignores
    // type.
    mSelectedBank = Name(mBankList.getText());
    mSelectedType = Name(mTypeList.getText());
    if (PresetInfo* p = PresetQueries::FindPreset(holder, mPresetBanks[size_t(target)], NameString(),
                                                  mPresetNames[size_t(target)]))
        ScheduleLoad(p);
}

void SyloToolbar::ScheduleLoad(PresetInfo* preset)
{
    if (preset == nullptr || preset->GetParentBankInfo() == nullptr)
        return;
    // Storing names rather than the pointer lets timerCallback find the preset again. Each call
    // overwrites the pending preset and restarts the timer, so rapid clicks load only the last
    // one, kLoadDelayMs after it.
    mNextPreset.mBank = preset->GetParentBankInfo()->GetName();
    mNextPreset.mType = preset->GetType().GetName();
    mNextPreset.mName = preset->GetName();
    mHasNextPreset = true;
    startTimer(kLoadDelayMs);
}

void SyloToolbar::timerCallback()
{
    // The timer is stopped at once, so each schedule fires only once.
    stopTimer();
    if (!mHasNextPreset)
        return;
    mHasNextPreset = false;
    IPresetListCache** holder = Holder();
    if (holder == nullptr)
        return;
    // The list may have been rebuilt since the click: a preset that is gone loads nothing.
    PresetInfo* p = PresetQueries::FindPreset(holder, mNextPreset.mBank, mNextPreset.mType, mNextPreset.mName);
    if (p != nullptr)
        SYLO_ASSERT(mPresetMgrInterface->LoadPreset(p));
}

void SyloToolbar::ShowExportMenu()
{
    juce::PopupMenu menu;
    // "Current Preset" is disabled when there is no current preset.
    const bool hasCurrent = mPresetMgrInterface != nullptr && mPresetMgrInterface->GetCurrentPreset() != nullptr;
    menu.addItem(1, "Current Bank");
    menu.addItem(2, "Current Type");
    menu.addItem(3, "Current Preset", hasCurrent);
    // The menu returns asynchronously. The SafePointer drops the answer when the toolbar has been
    // deleted in the meantime. mShowExportMenu, when set, shows the menu instead of the popup.
    juce::Component::SafePointer<SyloToolbar> self(this);
    auto done = [self](int item) {
        if (self != nullptr)
            self->ExportChoice(item);
    };
    if (mShowExportMenu)
        mShowExportMenu(menu, done);
    else
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(mExport.get()), done);
}

void SyloToolbar::ExportChoice(int item)
{
    // 0 or below means the menu was dismissed without a choice.
    if (mPresetMgrInterface == nullptr || item <= 0)
        return;
    // Choices 1 and 2 use the bank and type the lists show. Choice 3 uses the current preset's own
    // bank, type and name, whatever the filters are.
    const NameString bank = Name(mBankList.getText());
    const NameString type = Name(mTypeList.getText());
    if (item == 1)
        mPresetMgrInterface->ExportPresets(bank, NameString(), NameString());
    else if (item == 2)
        mPresetMgrInterface->ExportPresets(bank, type, NameString());
    else if (item == 3)
    {
        if (PresetInfo* pi = mPresetMgrInterface->GetCurrentPreset())
        {
            const NameString pBank = pi->GetParentBankInfo()->GetName();
            const NameString pType = pi->GetType().GetName();
            const NameString pName = pi->GetName();
            mPresetMgrInterface->ExportPresets(pBank, pType, pName);
        }
    }
}

void SyloToolbar::FetchLists(const NameString& bank, const NameString& type)
{
    // All five vectors are cleared, so a missing cache leaves the lists empty. mPresetBanks and
    // mPresetTypes line up with mPresetNames index by index.
    mBankNames.clear();
    mTypeNames.clear();
    mPresetNames.clear();
    mPresetBanks.clear();
    mPresetTypes.clear();
    if (IPresetListCache** holder = Holder())
        PresetQueries::GetFilteredPresetLists(holder, bank, type, mBankNames, mTypeNames, mPresetNames, mPresetBanks,
                                              mPresetTypes);
    FillFilterLists();
}

void SyloToolbar::FillFilterLists()
{
    IPresetListCache** holder = Holder();
    // Bank and type ids start with 1 for "all", followed by the names from 2 on. Headings and
    // separators take no id.
    mBankList.clear(juce::dontSendNotification);
    mBankList.addItem(Text(PresetQueries::kAllBanks), 1);
    bool factoryHeading = false, userHeading = false;
    int id = 2;
    for (const NameString& bank : mBankNames)
    {
        const bool factory = holder != nullptr && PresetQueries::IsFactoryBank(holder, bank);
        // Each heading is added only once, just before the first bank of its kind.
        if (factory && !factoryHeading)
        {
            mBankList.addSectionHeading("Factory Banks");
            factoryHeading = true;
        }
        if (!factory && !userHeading)
        {
            mBankList.addSectionHeading("User Banks");
            userHeading = true;
        }
        mBankList.addItem(Text(bank), id++);
    }

    mTypeList.clear(juce::dontSendNotification);
    mTypeList.addItem(Text(PresetQueries::kAllTypes), 1);
    id = 2;
    for (const NameString& type : mTypeNames)
        mTypeList.addItem(Text(type), id++);

    mPresetList.clear(juce::dontSendNotification);
    factoryHeading = userHeading = false;
    // Preset ids are index + 1, which ChangePreset, SelectPreset and comboBoxChanged rely on.
    id = 1;
    for (size_t i = 0; i < mPresetNames.size(); ++i)
    {
        const bool factory = holder != nullptr && PresetQueries::IsFactoryBank(holder, mPresetBanks[i]);
        if (factory && !factoryHeading)
        {
            mPresetList.addSectionHeading("Factory Presets");
            factoryHeading = true;
        }
        if (!factory && !userHeading)
        {
            mPresetList.addSectionHeading("User Presets");
            userHeading = true;
        }
        mPresetList.addItem(Text(mPresetNames[i]), id++);
    }
}

bool SyloToolbar::SelectPreset(const NameString& name, const NameString& bank)
{
    // Matches both name and bank; type is not checked. The selection is made without notification,
    // so comboBoxChanged does not run.
    for (size_t i = 0; i < mPresetNames.size(); ++i)
        if (mPresetNames[i] == name && mPresetBanks[i] == bank)
        {
            mPresetList.setSelectedId(int(i) + 1, juce::dontSendNotification);
            return true;
        }
    return false;
}

bool SyloToolbar::ShowListPending()
{
    IPresetListCache** holder = Holder();
    // Without a cache this is not pending, so FillLists goes ahead and the lists stay empty.
    if (holder == nullptr)
        return false;
    if ((*holder)->IsReady())
        return false;
    // The library is still being listed (a rescan after a deletion, a save or an import, or the
    // toolbar was made while the host holds the GUI thread): nothing waits for it, what the lists
    // hold stays, and the rebuild's display update fills them. A first fill shows the last
    // preset's name, not an empty library.
    if (mPresetList.getNumItems() == 0)
    {
        const NameString name = ReadName(InternalParamIds::kLastLoadedPresetName);
        mPresetList.setText(name.IsEmpty() ? kNoPresetLoaded : Text(name), juce::dontSendNotification);
    }
    return true;
}

PresetInfo* SyloToolbar::FillLists()
{
    // The refresh reason stays for the fill that follows the rebuild.
    if (ShowListPending())
        return nullptr;
    IPresetListCache** holder = Holder();
    NameString bankFilter = mSelectedBank;
    const NameString typeFilter = mSelectedType;
    const NameString name = ReadName(InternalParamIds::kLastLoadedPresetName);
    const NameString bank = ReadName(InternalParamIds::kLastLoadedPresetBank);
    // The "all" entries count as no filter.
    bool bankFiltered = !PresetQueries::IsNoBankFilter(bankFilter);
    bool typeFiltered = !PresetQueries::IsNoTypeFilter(typeFilter);

    FetchLists(bankFilter, typeFilter);

    // The three flags are chosen from the current preset, whether a name and bank are known, and
    // the refresh reason. selectByName shows the last-loaded preset. propose lets a fallback
    // preset be returned for loading. retry widens the filters to find the named preset.
    PresetInfo* cur = mPresetMgrInterface != nullptr ? mPresetMgrInterface->GetCurrentPreset() : nullptr;
    const bool named = !name.IsEmpty() && !bank.IsEmpty();
    const int32_t r = mRefreshReason;
    bool selectByName = false, propose = false, retry = false;
    if (cur == nullptr)
    {
        if (r == kRefreshSaveAs)
            SYLO_ASSERT(0);
        else if (r == kRefreshDelete || r == kRefreshSelection)
            selectByName = propose = true;
        else if (named && holder != nullptr)
            selectByName = retry = PresetQueries::FindPreset(holder, bank, NameString(), name) != nullptr;
    }
    else if (named)
    {
        // With a current preset, a Save As shows the saved name but proposes nothing, and only a
        // plain refresh retries.
        selectByName = true;
        propose = r != kRefreshSaveAs;
        retry = r == kRefreshNone;
    }
    else
        SYLO_ASSERT(!(name.IsEmpty() && bank.IsEmpty()));
    // The reason is used once here; later fills start from kRefreshNone.
    mRefreshReason = kRefreshNone;

    PresetInfo* proposal = nullptr;
    // found starts true, so the fallback chain below runs only when a lookup fails.
    bool found = true;
    if (selectByName)
        found = SelectPreset(name, bank);
    else
    {
        // When nothing is shown by name, found only tells whether the library holds any preset at
        // all, so an empty library reaches the fallback chain.
        mPresetList.setText(kNoPresetLoaded, juce::dontSendNotification);
        // An empty library says so, whatever else was decided.
        found = holder != nullptr && PresetQueries::FindPreset(holder, NameString(), NameString(), NameString()) != nullptr;
    }

    if (retry && !found && holder != nullptr)
    {
        if (PresetInfo* p = PresetQueries::FindPreset(holder, bank, NameString(), name))
        {
            // The bank list then shows the bank whose presets are listed.
            bankFilter = bank;
            bankFiltered = true;
            proposal = p;
            FetchLists(bank, NameString());
            typeFiltered = false;
            SYLO_ASSERT(SelectPreset(p->GetName(), p->GetParentBankInfo()->GetName()));
            found = true;
        }
    }

    bool emptyLibrary = false;
    if (!found)
    {
        PresetInfo* p = holder != nullptr ? PresetQueries::FindPreset(holder, bankFilter, typeFilter, NameString()) : nullptr;
        if (p != nullptr)
        {
            if (propose)
                proposal = p;
            SYLO_ASSERT(SelectPreset(p->GetName(), p->GetParentBankInfo()->GetName()));
        }
        else
        {
            FetchLists(bankFilter, NameString());
            typeFiltered = false;
            p = holder != nullptr ? PresetQueries::FindPreset(holder, bankFilter, NameString(), NameString()) : nullptr;
            if (p != nullptr)
            {
                if (propose)
                    proposal = p;
                SYLO_ASSERT(SelectPreset(p->GetName(), p->GetParentBankInfo()->GetName()));
            }
            else
            {
                FetchLists(NameString(), NameString());
                p = holder != nullptr ? PresetQueries::FindPreset(holder, NameString(), NameString(), NameString()) : nullptr;
                if (p != nullptr && propose)
                    proposal = p;
                if (p == nullptr || !SelectPreset(p->GetName(), p->GetParentBankInfo()->GetName()))
                    mPresetList.setText(kEmptyLibrary, juce::dontSendNotification);
                // With no preset anywhere, "All Banks" is selected and the bank selection below is
                // skipped.
                mBankList.setSelectedId(1, juce::dontSendNotification);
                emptyLibrary = true;
            }
        }
    }

    if (!emptyLibrary)
    {
        // A filter text that is no longer in its list falls back to id 1, the "all" entry.
        const int bankId = bankFiltered ? FindItemId(mBankList, Text(bankFilter)) : 0;
        mBankList.setSelectedId(bankId > 0 ? bankId : 1, juce::dontSendNotification);
    }
    const int typeId = typeFiltered ? FindItemId(mTypeList, Text(typeFilter)) : 0;
    mTypeList.setSelectedId(typeId > 0 ? typeId : 1, juce::dontSendNotification);

    // The stored filters are read back from what the lists show, so the two agree.
    mSelectedBank = Name(mBankList.getText());
    mSelectedType = Name(mTypeList.getText());

    // Item ids run from 1 with no gaps, so the delete item's id equals the new item count.
    // comboBoxChanged recognises it by k == c. Factory banks cannot be deleted.
    mBankList.addSeparator();
    const int bankDelete = mBankList.getNumItems() + 1;
    mBankList.addItem("Delete Bank : " + Text(mSelectedBank), bankDelete);
    mBankList.setItemEnabled(bankDelete, !IsFactory(mSelectedBank));

    mTypeList.addSeparator();
    mTypeList.addItem("Delete Type : " + Text(mSelectedType), mTypeList.getNumItems() + 1);

    // A preset list gets a delete item only when it holds presets and there is a proposal or a
    // current preset. The item names that preset and is disabled for factory banks.
    PresetInfo* q = proposal != nullptr ? proposal : cur;
    if (mPresetList.getNumItems() > 0 && q != nullptr)
    {
        mPresetList.addSeparator();
        const int presetDelete = mPresetList.getNumItems() + 1;
        mPresetList.addItem("Delete Preset : " + Text(q->GetName()), presetDelete);
        mPresetList.setItemEnabled(presetDelete, !q->GetParentBankInfo()->IsFactory());
    }
    return proposal;
}

void SyloToolbar::UpdateSelection()
{
    const float v = mModifiedController != nullptr ? mModifiedController->GetCurrentValue().GetFloat() : 0.0f;
    const bool modified = v != 0.0f || std::isnan(v);
    const NameString bank = ReadName(InternalParamIds::kLastLoadedPresetBank);
    const bool factory = IsFactory(bank);
    // Save is enabled only for a modified preset whose last-loaded bank is not factory.
    mSave->setEnabled(modified && !factory);
    const int count = mPresetList.getNumItems();
    // A count above the number of preset names means the last item is the delete item. It is
    // renamed after the last-loaded preset and enabled according to that preset's bank.
    if (count > int(mPresetNames.size()))
    {
        mPresetList.setItemEnabled(count, !factory);
        mPresetList.changeItemText(count, "Delete Preset : " + Text(ReadName(InternalParamIds::kLastLoadedPresetName)));
    }
}

void SyloToolbar::SetModifiedDisplay(bool modified)
{
    const juce::String t = mPresetList.getText();
    juce::String changed = t;
    // The suffix is added or removed at most once. "Pad1" becomes "Pad1 *" and goes back to
    // "Pad1".
    if (modified && !t.endsWith(kModifiedSuffix))
        changed = t + kModifiedSuffix;
    else if (!modified && t.endsWith(kModifiedSuffix))
        changed = t.dropLastCharacters(2);
    if (changed != t)
    {
        const int id = mPresetList.getSelectedId();
        // Id 0 means the text is not an item, such as a placeholder text, so only the displayed
        // text changes.
        if (id == 0)
            mPresetList.setText(changed, juce::dontSendNotification);
        else
        {
            mPresetList.changeItemText(id, changed);
            mPresetList.setSelectedId(id, juce::dontSendNotification);
            // The box shows the new text only once it is selected again.
            mPresetList.setText(changed, juce::dontSendNotification);
        }
    }
    mSave->setEnabled(modified && !IsFactory(ReadName(InternalParamIds::kLastLoadedPresetBank)));
}

void SyloToolbar::RestoreSelection(juce::ComboBox& box, int id)
{
    // Id 0, a name that is no longer listed, leaves the box as it is.
    if (id > 0)
        box.setSelectedId(id, juce::dontSendNotification);
}

void SyloToolbar::comboBoxChanged(juce::ComboBox* box)
{
    const juce::String text = box->getText();
    // Texts that match no item, such as the placeholders set with setText, are ignored.
    if (FindItemId(*box, text) == 0)
        return;
    const int k = box->getSelectedId();
    const int c = box->getNumItems();
    IPresetListCache** holder = Holder();

    if (box == &mBankList || box == &mTypeList)
    {
        const bool isBank = box == &mBankList;
        if (k == 0)
            return;
        // Any item except the last changes a filter. The lists are refilled with the new filter,
        // and a proposed preset is scheduled to load.
        if (k != c)
        {
            mRefreshReason = kRefreshSelection;
            (isBank ? mSelectedBank : mSelectedType) = Name(text);
            if (PresetInfo* p = FillLists())
                ScheduleLoad(p);
            UpdateSelection();
            return;
        }
        bool ok = false;
        // The last item is the delete item. The dialog's mode 0 deletes a bank. A cancel puts back
        // the previous selection by its name.
        if (isBank)
        {
            RunNameDialog(0, "You are about to delete : \n\t" + Text(mSelectedBank), &ok);
            if (ok)
            {
                // Every user bank that the deletion empties is named in a warning first.
                if (mPresetMgrInterface != nullptr)
                    ConfirmDeleteBanks(mSelectedBank, NameString(), NameString());
            }
            else
                RestoreSelection(mBankList, FindItemId(mBankList, Text(mSelectedBank)));
        }
        else
        {
            juce::String message = "You are about to delete : \n\t" + Text(mSelectedType);
            // Id 1 is "All Banks", so the message says the type is deleted across all banks.
            if (mBankList.getSelectedId() == 1)
                message += " of " + Text(PresetQueries::kAllBanks);
            RunNameDialog(2, message, &ok);
            if (ok)
                ConfirmDeleteBanks(mSelectedBank, mSelectedType, NameString());
            else
                RestoreSelection(mTypeList, FindItemId(mTypeList, Text(mSelectedType)));
        }
        // A full refresh happens only after a confirmed deletion.
        if (ok)
            UpdatePresetDisplay();
        return;
    }

    if (box == &mPresetList)
    {
        if (k == 0)
            return;
        // The delete item exists only when the item count is larger than the number of preset
        // names.
        const bool hasDeleteItem = c > int(mPresetNames.size());
        if (!hasDeleteItem || k != c)
        {
            if (mPresetNames.empty() || holder == nullptr || k - 1 >= int(mPresetNames.size()))
                return;
            mRefreshReason = kRefreshSelection;
            // Id k is preset index k - 1. The lookup uses the stored type filter.
            PresetInfo* p = PresetQueries::FindPreset(holder, mPresetBanks[size_t(k - 1)], mSelectedType,
                                                      mPresetNames[size_t(k - 1)]);
            if (!SYLO_ASSERT(p != 0))
                return;
            ScheduleLoad(p);
            return;
        }
        // The item deletes the last-loaded preset, which UpdateSelection names in the item's text.
        // The reason is set to delete before the dialog, so a refill caused by the dialog treats
        // it as a deletion.
        const NameString name = ReadName(InternalParamIds::kLastLoadedPresetName);
        const NameString bank = ReadName(InternalParamIds::kLastLoadedPresetBank);
        const int32_t previousReason = mRefreshReason;
        mRefreshReason = kRefreshDelete;
        bool ok = false;
        RunNameDialog(3, "You are about to delete : \n\t" + Text(name), &ok);
        if (ok)
        {
            ConfirmDeleteBanks(bank, NameString(), name);
            UpdatePresetDisplay();
            return;
        }
        // Cancelled: the list shows what it showed before, and nothing is loaded.
        mRefreshReason = previousReason;
        if (!SelectPreset(name, bank))
            mPresetList.setText(kNoPresetLoaded, juce::dontSendNotification);
        const float v = mModifiedController->GetCurrentValue().GetFloat();
        SetModifiedDisplay(v != 0.0f || std::isnan(v));
        return;
    }
    SYLO_ASSERT(0);
    throw std::out_of_range("unknow button");
}

void SyloToolbar::ConfirmDeleteBanks(const NameString& bank, const NameString& type, const NameString& name)
{
    IPresetListCache** holder = Holder();
    if (mPresetMgrInterface == nullptr || holder == nullptr)
        return;
    std::vector<NameString> banks;
    PresetQueries::CollectBanksToDelete(holder, bank, type, name, banks);
    // When the query lists any banks, an OK/Cancel warning names each of them, and cancelling
    // stops the deletion. With none listed, the deletion goes ahead without asking.
    if (!banks.empty())
    {
        juce::String text("You are about to delete the following bank(s): ");
        for (const NameString& b : banks)
            text += "\n\t" + Text(b);
        OkCancelDialogBox box("Warning", text);
        if (mRunDialog)
            mRunDialog(box);
        else
            TempDialog::RunModal(&box);
        if (!box.IsAccepted())
            return;
    }
    // Only a deletion that succeeds marks the next refill as following a delete.
    if (mPresetMgrInterface->DeletePresets(bank, type, name))
        mRefreshReason = kRefreshDelete;
}

juce::String SyloToolbar::DialogTitle(int32_t mode)
{
    // Mode numbers: 0 deletes a bank, 1 renames a type, 2 deletes a type, 3 deletes a preset, 4
    // saves as. Any other mode asserts and gives an empty title.
    switch (mode)
    {
    case 0: return "Delete Bank";
    case 1: return "Rename Type";
    case 2: return "Delete Type";
    case 3: return "Delete Preset";
    case 4: return "Save As Preset";
    default: SYLO_ASSERT(0); return {};
    }
}

void SyloToolbar::RunNameDialog(int32_t mode, const juce::String& message, bool* ok)
{
    // The dialog gets pointers to bank, type and name, pre-filled from the parameters, and reads
    // them back after it closes. *ok is cleared first, so a closed dialog reads as a cancel.
    NameString bank = ReadName(InternalParamIds::kLastLoadedPresetBank);
    NameString type = ReadName(InternalParamIds::kPresetType);
    NameString name = ReadName(InternalParamIds::kLastLoadedPresetName);
    *ok = false;
    BankTypeDialogComponent content(mPresetMgrInterface, mode, message, ok, &bank, &type, &name, DialogTitle(mode),
                                    getTopLevelComponent());
    if (mRunDialog)
        mRunDialog(content);
    else
        TempDialog::RunModal(&content);
    // Only a confirmed Save As goes further. The filters move to the saved bank and type, the name
    // and bank parameters are written and the modified flag is cleared, all before SavePreset
    // runs.
    if (mode != 4 || !*ok)
        return;
    mSelectedBank = bank;
    mSelectedType = type;
    // One string value is filled with the name, written, then refilled with the bank.
    ParamValue text = ParamValue::OfType(kString32);
    text.SetString(name.GetBuffer(), name.GetLength(), false);
    WriteOwned(*mNameController, text);
    text.SetString(bank.GetBuffer(), bank.GetLength(), false);
    WriteOwned(*mBankController, text);
    WriteOwned(*mModifiedController, ParamValue(0.0f));
    if (mPresetMgrInterface != nullptr)
        SYLO_ASSERT(mPresetMgrInterface->SavePreset(bank, type, name, true));
}
} // namespace Sylo
