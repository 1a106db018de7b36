#pragma once
// The content of the toolbar's name and confirmation dialog. Modes: 0 delete bank, 1 rename type,
// 2 delete type, 3 delete preset (a message with Ok and Cancel), 4 save as (bank, type and preset
// boxes). In mode 4 every edit is checked at once; a name that cannot be a plain file or folder
// name of the library, or that would overwrite a factory preset, keeps Ok disabled.
#include "JuceMelvoraLib/src/TempDialog.h"
#include "WrapperLib/src/Preset/IPresetManager.h"

#include <memory>
#include <vector>

namespace Sylo
{
class BankTypeDialogComponent : public TempComp, private juce::ComboBox::Listener
{
public:
    static constexpr int kMaxNameLength = 31;

    BankTypeDialogComponent(IPresetManager* presetManager, int32_t mode, const juce::String& message, bool* ok,
                            NameString* bank, NameString* type, NameString* name, const juce::String& title = {},
                            juce::Component* owner = nullptr);
    ~BankTypeDialogComponent() override;

    void resized() override;
    void buttonClicked(juce::Button* button) override;

    juce::Label& GetMessageLabel() { return mMessage; }
    juce::TextButton& GetOk() { return mOk; }
    juce::TextButton& GetCancel() { return mCancel; }
    juce::ComboBox* GetBankBox() { return mBankBox.get(); }
    juce::ComboBox* GetTypeBox() { return mTypeBox.get(); }
    juce::ComboBox* GetPresetBox() { return mPresetBox.get(); }

private:
    void comboBoxChanged(juce::ComboBox* box) override;
    void ShowMessage(const juce::String& text);
    void HideMessage();
    void FillLists();
    IPresetListCache** Holder() const;
    // Ok in mode 4: the three texts make a preset that may be written.
    bool IsAcceptableTarget(const juce::String& bank, const juce::String& type, const juce::String& name) const;
    std::unique_ptr<juce::ComboBox> MakeBox(const juce::String& name);

    IPresetManager* mPresetManager;
    int32_t mMode;
    bool* mConfirmed;
    NameString* mCallerBank;
    NameString* mCallerType;
    NameString* mCallerName;
    juce::Label mMessage;
    juce::TextButton mOk{"Ok"};
    juce::TextButton mCancel{"Cancel"};
    std::unique_ptr<juce::ComboBox> mBankBox, mTypeBox, mPresetBox;
    std::vector<NameString> mBanks, mTypes, mPresets;
    juce::String mCurrentBank, mCurrentType, mCurrentPreset;
};
} // namespace Sylo
