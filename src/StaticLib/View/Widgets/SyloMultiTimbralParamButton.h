#pragma once
// A row button of the voice programmer and of the keyboard-follow editor: the face shows the row's
// destination (a text parameter) in the row's colours, with the row's small on/off toggle at its
// right end. A left click selects the row; the right button opens a menu to change the destination
// or to clear the row, which the button's listeners carry out.
#include "JuceMelvoraLib/src/GuiParamController.h"
#include "JuceMelvoraLib/src/MelvoraWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace Sylo
{
class SyloOnOffToggle;

// The colours, set up before the button face that refers to them.
struct SyloRowButtonColours
{
    SyloRowButtonColours(juce::Colour on, juce::Colour off) : mRowOnColour(on), mRowOffColour(off) {}
    juce::Colour mRowOnColour;
    juce::Colour mRowOffColour;
};

class SyloMultiTimbralParamButton : private SyloRowButtonColours, public ButtonView
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void OnRowCleared(SyloMultiTimbralParamButton* button) = 0;
    };

    static constexpr float kFontHeight = 14.0f;
    static constexpr uint32_t kIdleFill = 0x805b5b5b;

    SyloMultiTimbralParamButton(ParamManagerInterface* host, ParamId destinationId, ParamId onOffId,
                                juce::Colour onColour, juce::Colour offColour);
    ~SyloMultiTimbralParamButton() override;

    // Row `row` of an editor's rows: the row's colours, the destination's text as tooltip, the row
    // number as text until the destination names itself (at once when the editor attaches), one of
    // radio group 1, clicks going to `clicks` and "Clear" to `clears`. The caller places it and
    // removes both listeners before it goes.
    static std::unique_ptr<SyloMultiTimbralParamButton> MakeRow(ParamManagerInterface* host, ParamId destinationId,
                                                                ParamId onOffId, int32_t row,
                                                                juce::Button::Listener* clicks, Listener* clears);

    void resized() override;
    void paintButton(juce::Graphics& g, bool over, bool down) override;
    void mouseDown(const juce::MouseEvent& event) override;

    void AddRowListener(Listener* listener);
    void RemoveRowListener(Listener* listener);

    // The menu's item ids: the destinations' value entries are 1..value count, "Clear" the next.
    int32_t GetClearItemId() const { return mValueCount + 1; }
    // Applies a choice of the right-button menu (0: dismissed).
    void ApplyMenuChoice(int result);

    int32_t GetDestinationIndex() const { return mDestinationIndex; }
    ParamId GetDestinationId() const { return mController->GetParamId(); }
    SyloOnOffToggle& GetOnOffToggle() { return *mOnOff; }
    juce::Colour GetOnColour() const { return mRowOnColour; }
    juce::Colour GetOffColour() const { return mRowOffColour; }

    // Shows the menu: asynchronously by default; tests answer it at once through this hook.
    std::function<void(juce::PopupMenu&, std::function<void(int)>)> mShowMenu;

private:
    void OnDestinationChanged(ParamId id, const ParamValue& value);

    int32_t mValueCount = 1;
    int32_t mDestinationIndex = 0;
    std::unique_ptr<OwnableGuiParamController<SyloMultiTimbralParamButton>> mController;
    std::unique_ptr<SyloOnOffToggle> mOnOff;
    std::vector<Listener*> mListeners;
};
} // namespace Sylo
