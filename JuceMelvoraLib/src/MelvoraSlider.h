#pragma once
// Base of every continuous or stepped control of the editor: a toolkit slider bound to one
// parameter. Drags are bracketed by edit gestures and show the parameter tooltip; discrete
// parameters snap to their values; MIDI-assign mode shows a "MIDI CC" label and a wash that the
// subclasses paint in their image's shape.
#include "JuceMelvoraLib/src/GuiParamController.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Sylo
{
class MelvoraSlider : public GuiParamController,
                      public juce::Slider,
                      public juce::Timer,
                      private juce::Slider::Listener
{
public:
    static constexpr int kHoverTooltipMs = 1000;
    static constexpr int kNormalSensitivity = 250;
    static constexpr int kFineSensitivity = 4000;

    MelvoraSlider(ParamManagerInterface* host, ParamId id);
    ~MelvoraSlider() override;

    // GuiParamController
    void OnValueChanged(const ParamValue& value) override;
    void SetMidiAssignMode(bool on) override;
    void SetSelectedForMidiAssign(bool selected) override;
    void ShowMidiCc(int32_t cc, bool assigned) override;

    // Sets the assign outline and the wash colour; false outside MIDI-assign mode (or for a
    // parameter that cannot be learnt). The subclass then draws its image again in that colour.
    virtual bool PaintMidiAssignOverlay(juce::Graphics& g);

    double snapValue(double attemptedValue, juce::Slider::DragMode dragMode) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void resized() override;
    void timerCallback() override;

    int32_t GetValueCount() const { return mValueCount; }
    float GetLastValue() const { return mLastValue; }
    bool IsSelectedForAssign() const { return mSelected; }
    bool IsTooltipShown() const { return mTooltipShown; }
    juce::Label& GetMidiCcLabel() { return mMidiCcLabel; }

private:
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;

    int32_t mValueCount = 0;
    float mLastValue = 0.0f;
    bool mTooltipShown = false;
    bool mSelected = false;
    juce::Label mMidiCcLabel;
};
} // namespace Sylo
