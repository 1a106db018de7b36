#pragma once
// The one parameter bubble of an editor: shows a parameter's name, value and unit next to the
// widget being edited or hovered, and hides 400 to 477 ms after the last hide request (a 77 ms
// timer), fading out over 150 ms.
#include "WrapperLib/src/Params/ParamValue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace Sylo
{
class MelvoraParamTooltip : public juce::BubbleComponent, public juce::Timer
{
public:
    static constexpr int kTimerMs = 77;
    static constexpr int kFadeMs = 150;

    MelvoraParamTooltip();
    ~MelvoraParamTooltip() override;

    void ShowText(juce::Component* target, const juce::String& text);
    // name + ": " + the value's text + " " + unit. Values other than numbers and texts are a
    // caller's error (std::out_of_range "unknown value").
    void ShowParamValue(juce::Component* target, const ParamValue& value, const juce::String& name,
                        const juce::String& unit);
    static juce::String ValueText(const ParamValue& value);

    // Hides once the clock has passed the time (toolkit millisecond counter); 0 cancels.
    void HideAt(uint32_t time);
    uint32_t GetHideTime() const { return mHideTime; }
    const juce::String& GetText() const { return mText; }

    void getContentSize(int& width, int& height) override;
    void paintContent(juce::Graphics& g, int width, int height) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void timerCallback() override;

    // The clock the hide time is compared with; tests inject their own.
    std::function<uint32_t()> mClock;

private:
    juce::String mText;
    juce::TextLayout mLayout;
    uint32_t mHideTime = 0;
};
} // namespace Sylo
