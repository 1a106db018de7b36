#pragma once
// The remaining generic widgets of the kit: the arpeggiator's playing-mode list, the polyphony
// label with its value menu, the menu of a parameter's value names, a button face showing a text
// parameter, and a hover tracker for a group of components.
#include "JuceMelvoraLib/src/GuiParamController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Sylo
{
class MelvoraComboBox : public GuiParamController, public juce::ComboBox, private juce::ComboBox::Listener
{
public:
    static constexpr ParamId kPlayingModes = 139;
    static constexpr int kItemCount = 6;

    explicit MelvoraComboBox(ParamManagerInterface* host);
    ~MelvoraComboBox() override;

    void OnValueChanged(const ParamValue& value) override;
    void SetMidiAssignMode(bool) override {}
    void SetSelectedForMidiAssign(bool) override {}
    void ShowMidiCc(int32_t, bool) override {}

private:
    void comboBoxChanged(juce::ComboBox* box) override;
};

class ControllerPopupMenu : public juce::PopupMenu
{
public:
    class EntryEnableDecider
    {
    public:
        virtual ~EntryEnableDecider() = default;
        virtual bool IsEntryEnabled(int32_t index) = 0;
    };
    class EverythingEnabled : public EntryEnableDecider
    {
    public:
        bool IsEntryEnabled(int32_t) override { return true; }
    };

    // A header with the parameter's title, then item i + 1 per value name i.
    void Fill(ParamId id, int32_t tickedIndex, EntryEnableDecider& decider);
};

// The value name of a discrete parameter (the polyphony limit), chosen from a menu.
class LabelController : public juce::Label, public GuiParamController
{
public:
    static constexpr ParamId kPolyphonyLimit = 0x800000CEu;

    LabelController(ParamManagerInterface* host, const juce::String& text);
    ~LabelController() override;

    void OnValueChanged(const ParamValue& value) override;
    void SetMidiAssignMode(bool) override {}
    void SetSelectedForMidiAssign(bool) override {}
    void ShowMidiCc(int32_t, bool) override {}

    void mouseDown(const juce::MouseEvent& event) override;
    // The menu's choice (1-based item id; 0 none): writes the value and shows it.
    void ApplyMenuChoice(int result);
    int32_t GetIndex() const { return mIndex; }
    // Opens menus synchronously through this hook in tests; by default asynchronously.
    std::function<void(ControllerPopupMenu&, std::function<void(int)>)> mShowMenu;

private:
    void UpdateText();

    int32_t mValueCount = 1;
    int32_t mIndex = 0;
};

// Shows a text parameter (display kind 0) as the face of a button in two colours.
class ButtonView : public GuiParamView, public juce::TextButton
{
public:
    ButtonView(ParamManagerInterface* host, ParamId id, juce::Colour& onColour, juce::Colour& offColour);
    ~ButtonView() override;

    void OnDisplayValueChanged(const ParamValue& displayValue) override;
    void paintButton(juce::Graphics& g, bool over, bool down) override;

private:
    juce::Colour& mOnColour;
    juce::Colour& mOffColour;
};

// Reports entering and leaving a component together with its children: moving between children
// reports nothing; the owner hears one enter and one exit per visit.
class MouseEnterGroup
{
public:
    explicit MouseEnterGroup(juce::Component* watched);
    virtual ~MouseEnterGroup();

    virtual void OnMouseEnter(const juce::MouseEvent&) {}
    virtual void OnMouseExit(const juce::MouseEvent&) {}

    class Helper;
    // The listener registered with the watched component and its children.
    juce::MouseListener& GetListener();

private:
    friend class Helper;
    juce::Component* mWatched;
    std::unique_ptr<Helper> mHelper;
};
} // namespace Sylo
