#pragma once
// The keyboard-follow tile of the modulation tile group: the on/off toggle, six row buttons that
// choose the destination of each row and which row is edited, the curve editor in a viewport
// that shows 340 of its 522 pixels, and the keyboard strip with its octave buttons under it.
#include "WrapperLib/src/VST3/ParamManagerInterface.h"
#include "src/StaticLib/View/Widgets/SyloMultiTimbralParamButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace Sylo
{
class KeyboardFollowCourbeComponent;
class KeyboardTouchesComponent;
class KbdSwitchOctaveButton;
class SyloOnOffToggle;

class KeyboardFollowPanel : public juce::Component,
                            public juce::Button::Listener,
                            public SyloMultiTimbralParamButton::Listener
{
public:
    static constexpr int32_t kRows = 6;
    static constexpr int32_t kWidth = 453;
    static constexpr int32_t kHeight = 164;
    // Where the strip starts: 0.1640625 of the keyboard, so that C1 is at its left edge.
    static constexpr float kStartProportion = 0.1640625f;

    explicit KeyboardFollowPanel(ParamManagerInterface* host);
    ~KeyboardFollowPanel() override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void buttonClicked(juce::Button* button) override;
    // A row button's "Clear": the row back to the flat default curve.
    void OnRowCleared(SyloMultiTimbralParamButton* button) override;
    void ClearRow(int32_t row);

    KeyboardFollowCourbeComponent& GetCurveEditor() { return *mCurve; }
    KeyboardTouchesComponent& GetStrip() { return *mStrip; }
    juce::Viewport& GetViewport() { return *mViewport; }
    KbdSwitchOctaveButton& GetOctaveDown() { return *mOctaveDown; }
    KbdSwitchOctaveButton& GetOctaveUp() { return *mOctaveUp; }
    SyloOnOffToggle& GetOnOff() { return *mOnOff; }
    SyloMultiTimbralParamButton& GetRowButton(int32_t row) { return *mRowButtons[static_cast<size_t>(row)]; }

private:
    int32_t RowOf(const juce::Button* button) const;

    ParamManagerInterface* mHost;
    juce::Image mBackground;
    std::unique_ptr<SyloOnOffToggle> mOnOff;
    // The panel owns the curve editor; the viewport only shows it (and is destroyed first).
    std::unique_ptr<KeyboardFollowCourbeComponent> mCurve;
    std::unique_ptr<juce::Viewport> mViewport;
    std::unique_ptr<KeyboardTouchesComponent> mStrip;
    std::unique_ptr<KbdSwitchOctaveButton> mOctaveDown;
    std::unique_ptr<KbdSwitchOctaveButton> mOctaveUp;
    std::array<std::unique_ptr<SyloMultiTimbralParamButton>, kRows> mRowButtons;
};
} // namespace Sylo
