/*
 * Declares the three-image button and its parameter-bound subclass. The subclass adds the host
 * link, the MIDI-assign display and the hover tooltip on top of the base's drawing and toggling.
 */
#pragma once
// Three-image buttons: MelvoraToggleButton (push or toggle; pressed image also shows the on state)
// and ToggleController, a two-valued parameter on such a button, which shows its press at once and
// writes the parameter only when the click completes inside the button.
#include "JuceMelvoraLib/src/GuiParamController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>

namespace Sylo
{
class MelvoraToggleButton : public juce::TextButton
{
public:
    MelvoraToggleButton(const void* pressedData, size_t pressedSize, const void* overData, size_t overSize,
                        const void* normalData, size_t normalSize, bool toggleMode, const juce::String& buttonText);
    ~MelvoraToggleButton() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void paintButton(juce::Graphics& g, bool over, bool down) override;

    bool IsToggleMode() const { return mToggleMode; }
    bool GetToggleState() const { return mToggleState; }
    void SetToggleState(bool on);

protected:
    // When false, the button acts as a plain push button and a press leaves mToggleState alone.
    bool mToggleMode;
    // Selects the pressed image while true; it is protected so ToggleController can flip and set
    // it.
    bool mToggleState = false;

private:
    juce::Image mPressed;
    juce::Image mOver;
    juce::Image mNormal;
};

class ToggleController : public MelvoraToggleButton,
                         public GuiParamController,
                         public juce::Timer,
                         private juce::Button::Listener
{
public:
    static constexpr int kHoverTooltipMs = 1000;

    ToggleController(ParamManagerInterface* host, ParamId id, const void* pressedData, size_t pressedSize,
                     const void* overData, size_t overSize, const void* normalData, size_t normalSize);
    ~ToggleController() override;

    // GuiParamController
    void OnValueChanged(const ParamValue& value) override;
    void SetMidiAssignMode(bool on) override;
    void SetSelectedForMidiAssign(bool selected) override;
    void ShowMidiCc(int32_t cc, bool assigned) override;

    // Paints the assign wash and the selection outline; does nothing outside MIDI-assign mode.
    virtual void PaintMidiAssignOverlay(juce::Graphics& g);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void paintButton(juce::Graphics& g, bool over, bool down) override;
    void resized() override;
    void timerCallback() override;

    juce::Label& GetMidiCcLabel() { return mMidiCcLabel; }
    bool IsTooltipShown() const { return mTooltipShown; }

private:
    // Called after a completed click; this is the only place the parameter is written.
    void buttonClicked(juce::Button* button) override;

    // The value count passed to NormalizedToIndex: 2 unless the descriptor gives another positive
    // count.
    int32_t mValueCount = 2;
    // True once the tooltip has been shown by the hover timer; mouseExit then schedules its hide
    // and clears it.
    bool mTooltipShown = false;
    bool mSelected = false;
    juce::Label mMidiCcLabel;
};
} // namespace Sylo
