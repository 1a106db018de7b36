#pragma once
// The instrument's image-drawn sliders: filmstrip knobs, slide switches, the chorus-shape switch and
// the effect fader. Dragging, snapping, brackets, tooltips and MIDI assignment come from
// MelvoraSlider; these only draw their image and decide which clicks are theirs.
#include "JuceMelvoraLib/src/MelvoraSlider.h"

#include <cstddef>

namespace Sylo
{
class SyloKnob : public MelvoraSlider
{
public:
    SyloKnob(ParamManagerInterface* host, ParamId id, const void* stripData, size_t stripSize, int32_t frameCount);

    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

    // The frame shown for the slider's current value.
    int32_t CurrentFrame() const;
    int32_t GetFrameCount() const { return mFrameCount; }

protected:
    // Draws one frame of the strip, then again in the assign wash when the overlay applies.
    void PaintFrame(juce::Graphics& g, int32_t frame);

    juce::Image mStrip;
    int32_t mFrameCount;
    int32_t mFrameHeight;
};

class SyloFxKnob : public SyloKnob
{
public:
    static constexpr int32_t kFrames = 65;
    static constexpr int32_t kFrameHeight = 39;
    SyloFxKnob(ParamManagerInterface* host, ParamId id, const void* stripData, size_t stripSize);
    bool hitTest(int, int) override { return true; }
};

class SyloSwitch : public MelvoraSlider
{
public:
    SyloSwitch(ParamManagerInterface* host, ParamId id, const void* stripData, size_t stripSize, int32_t positions);

    bool hitTest(int, int) override { return true; }
    void paint(juce::Graphics& g) override;
    // The frame follows the parameter's value index, not the slider's own value.
    int32_t CurrentFrame() const;
    int32_t GetPositions() const { return mPositions; }

private:
    juce::Image mStrip;
    int32_t mPositions;
};

class SyloFxSwitch : public MelvoraSlider
{
public:
    static constexpr ParamId kChorusShape = 51;
    explicit SyloFxSwitch(ParamManagerInterface* host);
    void paint(juce::Graphics& g) override;
    bool IsUp() const { return getValue() == 1.0; }

private:
    juce::Image mUp;
    juce::Image mDown;
};

class SyloFxSlider : public MelvoraSlider
{
public:
    SyloFxSlider(ParamManagerInterface* host, ParamId id);
    void paint(juce::Graphics& g) override;
    int32_t CapTop();

private:
    juce::Image mCap;
};

// Draws an image, or a part of it, filled with the graphics context's current colour where the
// image is not transparent.
void DrawImageFilled(juce::Graphics& g, const juce::Image& image, int dx, int dy, int dw, int dh, int sx, int sy,
                     int sw, int sh);
} // namespace Sylo
