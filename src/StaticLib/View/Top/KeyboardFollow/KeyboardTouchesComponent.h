#pragma once
// The keyboard strip under the keyboard-follow curve editor: a 340-pixel window on the whole
// 522.67-pixel keyboard that scrolls with the curve editor's viewport, by dragging or by octaves
// (animated), and lights the keys of the notes being played. The octave buttons beside it.
#include "src/StaticLib/View/SyloImageCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

namespace Sylo
{
class KeyboardTouchesComponent : public juce::Component, private juce::Timer
{
public:
    static constexpr int32_t kWidth = 340;
    static constexpr int32_t kHeight = 23;
    static constexpr int32_t kLabelBand = 9;
    static constexpr int32_t kAnimationMs = 10;

    explicit KeyboardTouchesComponent(juce::Viewport* viewport);
    ~KeyboardTouchesComponent() override;

    void OctaveDown();
    void OctaveUp();

    // The scroll position in keyboard pixels, 0 .. keyboard width - strip width; the viewport is
    // moved to the same proportion of its range.
    float GetScrollPosition() const { return mScroll; }
    void SetScrollPosition(float pixels);
    float GetMaxScroll() const;
    bool IsAnimating() const { return isTimerRunning(); }
    void TickAnimation() { timerCallback(); }

    void SetPressed(int32_t note, bool pressed);
    bool IsPressed(int32_t note) const;
    // The first note drawn (at x 0) for the current position.
    int32_t FirstDrawnNote() const;

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override;
    void MoveViewport(float x);

    juce::Viewport* mViewport;
    float mScroll = 0.0f;
    float mTarget = 0.0f;
    float mViewportPos = 0.0f;
    float mViewportTarget = 0.0f;
    int32_t mLastMouseX = 0;
    std::array<uint8_t, 128> mPressed{};
};

// The octave buttons: direction 1 steps down (left of the strip), direction 0 up.
class KbdSwitchOctaveButton : public juce::Button
{
public:
    explicit KbdSwitchOctaveButton(int32_t direction);

    int32_t GetDirection() const { return mDirection; }
    void paintButton(juce::Graphics& g, bool over, bool down) override;

private:
    int32_t mDirection;
    juce::Image mPressed;
    juce::Image mNormal;
    juce::Image mOver;
};
} // namespace Sylo
