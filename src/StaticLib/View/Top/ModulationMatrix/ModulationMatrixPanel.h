#pragma once
// The modulation matrix's tile: an on/off toggle and eight slots, each a source button, an amount
// knob and a destination button. Source and destination are chosen from menus that offer only the
// entries that can pair with the slot's other half.
#include "JuceMelvoraLib/src/GuiParamController.h"
#include "JuceMelvoraLib/src/MelvoraWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace Sylo
{
class SyloFxKnob;
class SyloOnOffToggle;

// Enables the sources that can drive the slot's destination.
class DecideIfSourceIsEnabled : public ControllerPopupMenu::EntryEnableDecider
{
public:
    explicit DecideIfSourceIsEnabled(int32_t destination) : mDestination(destination) {}
    bool IsEntryEnabled(int32_t index) override;

private:
    int32_t mDestination;
};

// Enables the destinations that the slot's source can drive.
class DecideIfDestIsEnabled : public ControllerPopupMenu::EntryEnableDecider
{
public:
    explicit DecideIfDestIsEnabled(int32_t source) : mSource(source) {}
    bool IsEntryEnabled(int32_t index) override;

private:
    int32_t mSource;
};

// The colours of the slot's buttons, set up before the buttons that refer to them.
struct MatrixSlotColours
{
    juce::Colour mClear{0x00000000};
};

class MatrixSlotComponent : private MatrixSlotColours, public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int kWidth = 202;
    static constexpr int kHeight = 32;

    MatrixSlotComponent(ParamManagerInterface* host, ParamId sourceId, ParamId destinationId, ParamId amountId);
    ~MatrixSlotComponent() override;

    void resized() override;
    void buttonClicked(juce::Button* button) override;
    // Applies a menu's choice (1-based entry; 0 dismissed) through the controller of the parameter.
    void ApplyMenuChoice(ParamId id, int result);

    ButtonView& GetSourceButton() { return *mSourceButton; }
    ButtonView& GetDestinationButton() { return *mDestinationButton; }
    SyloFxKnob& GetAmountKnob() { return *mAmount; }

    // Shows a menu at a button: asynchronously by default; tests answer it at once through this hook.
    std::function<void(juce::PopupMenu&, juce::Component&, std::function<void(int)>)> mShowMenu;

private:
    int32_t IndexOf(ParamId id) const;

    ParamManagerInterface* mHost;
    std::unique_ptr<OwnableGuiParamController<MatrixSlotComponent>> mSourceController;
    std::unique_ptr<OwnableGuiParamController<MatrixSlotComponent>> mDestinationController;
    ParamId mSourceId;
    ParamId mDestinationId;
    std::unique_ptr<ButtonView> mSourceButton;
    std::unique_ptr<ButtonView> mDestinationButton;
    std::unique_ptr<SyloFxKnob> mAmount;
};

class ModulationMatrixPanel : public juce::Component
{
public:
    static constexpr int32_t kSlots = 8;
    static constexpr ParamId kOnOff = 143;
    static constexpr ParamId kFirstAmount = 144;

    explicit ModulationMatrixPanel(ParamManagerInterface* host);
    ~ModulationMatrixPanel() override;

    void resized() override;
    void paint(juce::Graphics& g) override;

    MatrixSlotComponent& GetSlot(int32_t k) { return *mSlots[static_cast<size_t>(k)]; }
    SyloOnOffToggle& GetOnOff() { return *mOnOff; }

private:
    ParamManagerInterface* mHost;
    juce::Image mBackground;
    std::unique_ptr<SyloOnOffToggle> mOnOff;
    std::array<std::unique_ptr<MatrixSlotComponent>, kSlots> mSlots;
};
} // namespace Sylo
