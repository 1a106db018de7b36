/*
 * Runs a modal dialog that checks bank, type and preset names against the preset library. Mode 1
 * shows one editable type box and renames a type on OK. Mode 4 shows bank, type and preset boxes
 * seeded from the caller's names and hands back the chosen ones. Any other mode shows only the
 * message with OK and Cancel. FillLists loads the boxes from the cache reached through Holder, and
 * each edit goes through comboBoxChanged, which reports a problem in the message label and
 * disables OK until the next edit. OK rechecks the target, writes through the caller's pointers,
 * sets *ok and exits with 1; Cancel exits with 0.
 */
#include "src/StaticLib/View/BankTypeDialogComponent.h"

#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Preset/PresetQueries.h"

#include <algorithm>

namespace Sylo
{
namespace
{
// A name the library can use as a file or folder name: what the file system would keep
// unchanged, and no "." or ".." or path separator (those would leave the "User" folder).
bool IsLegalText(const juce::String& text)
{
    // Converted with FromJuceString<128> so it can be compared with the query constants and passed
    // to IsLegalName.
    const NameString name = FromJuceString<128>(text);
    // The two pseudo-names are plain names; the mode's own check refuses them with its message.
    const bool pseudo = name == PresetQueries::kAllBanks || name == PresetQueries::kAllTypes;
    // Both tests must pass: a text that createLegalFileName would alter fails even when
    // IsLegalName accepts it.
    return juce::File::createLegalFileName(text) == text && (pseudo || PresetQueries::IsLegalName(name));
}

// The longest start of a text that holds at most units UTF-16 units, whole characters only.
juce::String FirstUnits(const juce::String& text, int units)
{
    // Walks whole code points, and one at or above 0x10000 takes two UTF-16 units. With units 32,
    // a text of 31 ordinary characters followed by one such character stops after 31 characters,
    // since adding it would reach 33. Empty text gives an empty result.
    const auto start = text.getCharPointer();
    auto end = start;
    for (int used = 0; !end.isEmpty();)
    {
        auto next = end;
        used += next.getAndAdvance() >= 0x10000 ? 2 : 1;
        if (used > units)
            break;
        end = next;
    }
    return juce::String(start, end);
}
} // namespace

BankTypeDialogComponent::BankTypeDialogComponent(IPresetManager* presetManager, int32_t mode,
                                                 const juce::String& message, bool* ok, NameString* bank,
                                                 NameString* type, NameString* name, const juce::String& title,
                                                 juce::Component* owner)
    : TempComp(title, owner), mPresetManager(presetManager), mMode(mode), mConfirmed(ok), mCallerBank(bank),
      mCallerType(type), mCallerName(name)
{
    // OK and Cancel report to buttonClicked; MakeBox registers each combo box with comboBoxChanged
    // in the same way.
    mOk.addListener(this);
    mCancel.addListener(this);
    addAndMakeVisible(mOk);
    addAndMakeVisible(mCancel);
    mMessage.setText(message, juce::dontSendNotification);
    mMessage.setJustificationType(juce::Justification::topLeft);
    addAndMakeVisible(mMessage);
    if (mode == 1)
    {
        mMessage.setVisible(false);
        mTypeBox = MakeBox("type list");
    }
    else if (mode == 4)
    {
        mMessage.setVisible(false);
        mBankBox = MakeBox("bank list");
        mTypeBox = MakeBox("type list");
        mPresetBox = MakeBox("preset list");
        // Mode 4 dereferences bank, type and name here, so the caller must pass valid pointers for
        // that mode; their values seed the selection that FillLists looks for.
        mCurrentBank = ToJuceString(*bank);
        mCurrentType = ToJuceString(*type);
        mCurrentPreset = ToJuceString(*name);
    }
    // Runs after the boxes exist, and returns at once when there is no box or no loaded cache.
    FillLists();
    setSize(300, 150);
}

BankTypeDialogComponent::~BankTypeDialogComponent() = default;

std::unique_ptr<juce::ComboBox> BankTypeDialogComponent::MakeBox(const juce::String& name)
{
    auto box = std::make_unique<juce::ComboBox>(name);
    // Editable, so the user can type a new name as well as pick one from the list.
    box->setEditableText(true);
    box->addListener(this);
    addAndMakeVisible(*box);
    return box;
}

IPresetListCache** BankTypeDialogComponent::Holder() const
{
    // Null covers every missing link (no manager, no holder, or a holder with no cache), so
    // callers check a single pointer.
    if (mPresetManager == nullptr)
        return nullptr;
    IPresetListCache** holder = mPresetManager->GetPresetListCacheHolder();
    return holder != nullptr && *holder != nullptr ? holder : nullptr;
}

void BankTypeDialogComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    mOk.setBounds(w - 40, h - 30, 35, 20);
    mCancel.setBounds(w - 105, h - 30, 60, 20);
    // Until ShowMessage marks the label "shown", it fills most of the dialog for the initial
    // message; afterwards it keeps a 30-row strip at the top. At 300 by 150, the boxes sit at x
    // 30, 240 wide, on rows 40, 65 and 90.
    if (!mMessage.getProperties().contains("shown"))
        mMessage.setBounds(int(0.1 * w), 12, int(0.8 * w), h - 60);
    else
        mMessage.setBounds(int(0.1 * w), 5, int(0.8 * w), 30);
    if (mBankBox)
        mBankBox->setBounds(int(0.1 * w), 40, int(0.8 * w), 20);
    if (mTypeBox)
        mTypeBox->setBounds(int(0.1 * w), 65, int(0.8 * w), 20);
    if (mPresetBox)
        mPresetBox->setBounds(int(0.1 * w), 90, int(0.8 * w), 20);
}

void BankTypeDialogComponent::ShowMessage(const juce::String& text)
{
    mMessage.getProperties().set("shown", true);
    mMessage.setText(text, juce::dontSendNotification);
    // Bold text on a red background, and OK disabled so the dialog cannot be confirmed while a
    // problem is shown. resized() then moves the label into its strip.
    mMessage.setFont(mMessage.getFont().boldened());
    mMessage.setColour(juce::Label::backgroundColourId, juce::Colour(0xffff0000u));
    mMessage.setVisible(true);
    mOk.setEnabled(false);
    resized();
}

void BankTypeDialogComponent::HideMessage()
{
    // The "shown" property stays set, so later layouts keep the label in the top strip.
    mMessage.setVisible(false);
    mOk.setEnabled(true);
}

void BankTypeDialogComponent::FillLists()
{
    IPresetListCache** holder = Holder();
    // Mode 1 has only the type box and mode 4 has both, so modes without lists stop here.
    if (holder == nullptr || (mTypeBox == nullptr && mBankBox == nullptr))
        return;
    std::vector<NameString> banks, types, names, presetBanks, presetTypes;
    const NameString bank = FromJuceString<128>(mCurrentBank);
    PresetQueries::GetFilteredPresetLists(holder, bank, FromJuceString<128>(mCurrentType), banks, types, names,
                                          presetBanks, presetTypes);
    // When the current bank and type give no presets, the query is repeated with an empty type
    // name in place of the current one.
    if (names.empty())
        PresetQueries::GetFilteredPresetLists(holder, bank, NameString(), banks, types, names, presetBanks, presetTypes);

    // Item IDs start at 1 because a JUCE combo box uses 0 for no selection. The first item equal
    // to current is selected, else item 1, and an empty list shows the fallback text instead.
    auto fill = [](juce::ComboBox* box, const std::vector<NameString>& items, const juce::String& current,
                   const juce::String& fallback) {
        if (box == nullptr)
            return;
        box->clear(juce::dontSendNotification);
        int selected = 0;
        for (size_t i = 0; i < items.size(); ++i)
        {
            const juce::String text = ToJuceString(items[i]);
            box->addItem(text, int(i) + 1);
            if (selected == 0 && text == current)
                selected = int(i) + 1;
        }
        if (items.empty())
            box->setText(fallback, juce::dontSendNotification);
        else
            box->setSelectedId(selected > 0 ? selected : 1, juce::dontSendNotification);
    };

    mBanks.clear();
    // Factory banks are left out of the bank list, matching their refusal in comboBoxChanged and
    // IsAcceptableTarget.
    for (const NameString& b : banks)
        if (!PresetQueries::IsFactoryBank(holder, b))
            mBanks.push_back(b);
    mTypes = types;
    mPresets = names;
    fill(mBankBox.get(), mBanks, mCurrentBank, "User Bank 1");
    fill(mTypeBox.get(), mTypes, mCurrentType, {});
    fill(mPresetBox.get(), mPresets, mCurrentPreset, {});
    // Read back so the current names equal what the boxes now show, including a fallback or a
    // first item that replaced an unmatched name. In mode 1 the type is not read back, so
    // mCurrentType keeps its value.
    if (mBankBox)
        mCurrentBank = mBankBox->getText();
    if (mMode == 4 && mTypeBox)
        mCurrentType = mTypeBox->getText();
    if (mPresetBox)
        mCurrentPreset = mPresetBox->getText();
}

void BankTypeDialogComponent::comboBoxChanged(juce::ComboBox* box)
{
    // Each edit starts from a clear state; any problem found below shows its message again and
    // disables OK.
    HideMessage();
    juce::String text = box->getText();
    // Counted as the preset files count it: in UTF-16 units.
    if (Utf16Length(text) > kMaxNameLength)
    {
        ShowMessage("The name of a bank, a type or a preset cannot exceed 32 characters");
        // Cut back to the longest whole-character prefix that fits. It is set without
        // notification, so this handler does not run again.
        box->setText(FirstUnits(text, kMaxNameLength), juce::dontSendNotification);
        return;
    }
    if (text.isEmpty())
    {
        ShowMessage("The name of a bank, a type or a preset cannot be empty");
        return;
    }
    if (!IsLegalText(text))
    {
        ShowMessage("The name of a bank, a type or a preset is not valid");
        const juce::String legal = juce::File::createLegalFileName(text);
        // The text is replaced only when its file-name form differs; a text rejected by
        // IsLegalName alone is left as typed.
        if (legal != text)
            box->setText(legal, juce::dontSendNotification);
        return;
    }
    IPresetListCache** holder = Holder();
    // Mode 4 only: pseudo-names and factory banks are refused, and an existing user preset at the
    // chosen bank, type and name gets an overwrite warning.
    if (mMode == 4)
    {
        const juce::String bank = mBankBox->getText();
        const juce::String type = mTypeBox->getText();
        const NameString bankName = FromJuceString<128>(bank);
        if (bankName == PresetQueries::kAllBanks || FromJuceString<128>(type) == PresetQueries::kAllTypes
            || (holder != nullptr && PresetQueries::IsFactoryBank(holder, bankName)))
        {
            ShowMessage("You cannot use this type or bank name");
            return;
        }
        if (holder != nullptr)
            if (PresetInfo* p = PresetQueries::FindPreset(holder, bankName, FromJuceString<128>(type),
                                                          FromJuceString<128>(mPresetBox->getText())))
            {
                if (p->GetParentBankInfo()->IsFactory())
                {
                    ShowMessage("You cannot use this preset name");
                    return;
                }
                ShowMessage("You are about to overwrite this preset: " + mPresetBox->getText());
            }
    }
    // A bank or type chosen from its list shows that bank's or type's presets.
    bool refill = false;
    // A selected ID above 0 means the text matches a list item. Typed text leaves the ID at 0, so
    // typing never reloads the lists, and a preset name change is only recorded.
    if (box == mBankBox.get())
    {
        mCurrentBank = text;
        refill = box->getSelectedId() > 0;
    }
    else if (box == mTypeBox.get())
    {
        mCurrentType = text;
        refill = box->getSelectedId() > 0;
    }
    else if (box == mPresetBox.get())
        mCurrentPreset = text;
    if (refill)
        FillLists();
}

bool BankTypeDialogComponent::IsAcceptableTarget(const juce::String& bank, const juce::String& type,
                                                 const juce::String& name) const
{
    // Applies the same text rules as comboBoxChanged to all three names at once, whichever box was
    // edited last.
    for (const juce::String& text : {bank, type, name})
        if (text.isEmpty() || Utf16Length(text) > kMaxNameLength || !IsLegalText(text))
            return false;
    const NameString bankName = FromJuceString<128>(bank);
    IPresetListCache** holder = Holder();
    if (bankName == PresetQueries::kAllBanks || FromJuceString<128>(type) == PresetQueries::kAllTypes)
        return false;
    // Without a cache, only the text rules and pseudo-names can be checked, so the target is
    // accepted.
    if (holder == nullptr)
        return true;
    if (PresetQueries::IsFactoryBank(holder, bankName))
        return false;
    PresetInfo* p = PresetQueries::FindPreset(holder, bankName, FromJuceString<128>(type), FromJuceString<128>(name));
    // An existing preset is acceptable only outside a factory bank, so overwriting a user preset
    // passes.
    return p == nullptr || !p->GetParentBankInfo()->IsFactory();
}

void BankTypeDialogComponent::buttonClicked(juce::Button* button)
{
    if (button == &mCancel)
    {
        // Cancel leaves the caller's names and *ok untouched.
        ExitModal(0);
        return;
    }
    if (button != &mOk)
        return;
    if (mMode == 4)
    {
        const juce::String bank = mBankBox->getText(), type = mTypeBox->getText(), name = mPresetBox->getText();
        // An unacceptable target leaves the dialog open without showing any message.
        if (!IsAcceptableTarget(bank, type, name))
            return;
        *mCallerBank = FromJuceString<128>(bank);
        *mCallerType = FromJuceString<128>(type);
        *mCallerName = FromJuceString<128>(name);
    }
    else if (mMode == 1 && mPresetManager != nullptr)
    {
        // Renames the caller's type in the caller's bank to the text now in the type box.
        mPresetManager->RenameType(*mCallerBank, *mCallerType, FromJuceString<128>(mTypeBox->getText()));
    }
    *mConfirmed = true;
    // Reached in every mode unless a mode 4 target was refused; modes other than 1 and 4 confirm
    // without writing any name.
    ExitModal(1);
}
} // namespace Sylo
