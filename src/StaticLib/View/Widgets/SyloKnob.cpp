/*
 * Draws image-based sliders. A knob picks one frame from a vertical filmstrip by its value, and a
 * switch picks one of equal slices by its parameter's index. The chorus switch and the fader each
 * draw a single image. Each control draws its image again as a filled shape when
 * PaintMidiAssignOverlay returns true. A missing or empty image leaves the control with an invalid
 * image, and its paint then draws nothing.
 */
#include "src/StaticLib/View/Widgets/SyloKnob.h"

#include "WrapperLib/src/Params/BaseParameter.h"
#include "src/StaticLib/View/SyloImages.h"

namespace Sylo
{
namespace
{
juce::Image LoadImage(const void* data, size_t size)
{
    // Null data or a zero size gives an invalid image instead of asking the cache to decode
    // nothing.
    if (data == nullptr || size == 0)
        return {};
    return juce::ImageCache::getFromMemory(data, static_cast<int>(size));
}
} // namespace

void DrawImageFilled(juce::Graphics& g, const juce::Image& image, int dx, int dy, int dw, int dh, int sx, int sy,
                     int sw, int sh)
{
    if (image.isValid())
        g.drawImage(image, dx, dy, dw, dh, sx, sy, sw, sh, true);
}

SyloKnob::SyloKnob(ParamManagerInterface* host, ParamId id, const void* stripData, size_t stripSize,
                   int32_t frameCount)
    : MelvoraSlider(host, id), mStrip(LoadImage(stripData, stripSize)), mFrameCount(frameCount),
      mFrameHeight(mStrip.isValid() ? mStrip.getWidth() : 0)
{
    setSize(mStrip.isValid() ? mStrip.getWidth() : 0, mFrameHeight);
}

int32_t SyloKnob::CurrentFrame() const
{
    // Truncated, not rounded: with 65 frames, a value of 0.5 gives 64 × 0.5 = frame 32.
    return static_cast<int32_t>(static_cast<double>(mFrameCount - 1) * getValue());
}

void SyloKnob::PaintFrame(juce::Graphics& g, int32_t frame)
{
    if (!mStrip.isValid())
        return;
    // Frame n starts n × frame height down the strip and is scaled to the component's size.
    g.drawImage(mStrip, 0, 0, getWidth(), getHeight(), 0, frame * mFrameHeight, mStrip.getWidth(), mFrameHeight);
    if (PaintMidiAssignOverlay(g))
        DrawImageFilled(g, mStrip, 0, 0, getWidth(), getHeight(), 0, frame * mFrameHeight, mStrip.getWidth(),
                        mFrameHeight);
}

void SyloKnob::paint(juce::Graphics& g)
{
    PaintFrame(g, CurrentFrame());
}

// Clicks on the transparent corners of the round body pass to the panel underneath.
bool SyloKnob::hitTest(int x, int y)
{
    if (!mStrip.isValid() || x < 0 || y < 0 || x >= mStrip.getWidth() || y >= mFrameHeight)
        return false;
    // The hit test reads the pixel of the frame currently shown, offset down the strip by that
    // frame.
    const int sy = y + CurrentFrame() * mFrameHeight;
    if (sy >= mStrip.getHeight())
        return false;
    return mStrip.getPixelAt(x, sy).getAlpha() != 0;
}

SyloFxKnob::SyloFxKnob(ParamManagerInterface* host, ParamId id, const void* stripData, size_t stripSize)
    : SyloKnob(host, id, stripData, stripSize, kFrames)
{
    // Here frames are 39 px tall whatever the strip's width, replacing the square height set by
    // the base constructor, and the size is set again to match.
    mFrameHeight = mStrip.isValid() ? kFrameHeight : 0;
    setSize(mStrip.isValid() ? mStrip.getWidth() : 0, mFrameHeight);
}

SyloSwitch::SyloSwitch(ParamManagerInterface* host, ParamId id, const void* stripData, size_t stripSize,
                       int32_t positions)
    : MelvoraSlider(host, id), mStrip(LoadImage(stripData, stripSize)), mPositions(positions)
{
    if (mStrip.isValid())
        setSize(mStrip.getWidth(), mStrip.getHeight() / mPositions);
}

int32_t SyloSwitch::CurrentFrame() const
{
    BaseParameter* param = GetHost()->GetParameter(GetParamId());
    if (param == nullptr)
        return 0;
    // The plain value is truncated to an index and clamped to the positions, so with 3 positions,
    // 5 shows frame 2 and -1 shows frame 0.
    const int32_t index = static_cast<int32_t>(param->GetPlainValue());
    return juce::jlimit(0, mPositions - 1, index);
}

void SyloSwitch::paint(juce::Graphics& g)
{
    if (!mStrip.isValid())
        return;
    const int h = mStrip.getHeight() / mPositions;
    const int frame = CurrentFrame();
    // Drawn at the strip's own slice size, not scaled to the component.
    g.drawImage(mStrip, 0, 0, mStrip.getWidth(), h, 0, frame * h, mStrip.getWidth(), h);
    if (PaintMidiAssignOverlay(g))
        DrawImageFilled(g, mStrip, 0, 0, mStrip.getWidth(), h, 0, frame * h, mStrip.getWidth(), h);
}

SyloFxSwitch::SyloFxSwitch(ParamManagerInterface* host)
    : MelvoraSlider(host, kChorusShape), mUp(SyloImages::Load(SyloImageId::kChorusShapeUp)),
      mDown(SyloImages::Load(SyloImageId::kChorusShapeDown))
{
    setSliderStyle(juce::Slider::LinearVertical);
    if (mUp.isValid())
        setSize(mUp.getWidth(), mUp.getHeight());
}

void SyloFxSwitch::paint(juce::Graphics& g)
{
    // IsUp compares the value with exactly 1.0, so any other value shows the down image.
    const juce::Image& image = IsUp() ? mUp : mDown;
    if (!image.isValid())
        return;
    g.drawImageAt(image, 0, 0);
    if (PaintMidiAssignOverlay(g))
        g.drawImageAt(image, 0, 0, true);
}

SyloFxSlider::SyloFxSlider(ParamManagerInterface* host, ParamId id)
    : MelvoraSlider(host, id), mCap(SyloImages::Load(SyloImageId::kFaderCap))
{
    setSliderStyle(juce::Slider::LinearVertical);
    setSize(15, 114);
}

int32_t SyloFxSlider::CapTop()
{
    const float p = static_cast<float>(valueToProportionOfLength(getValue()));
    // The cap's centre moves from 20 px above the bottom at the low end to 20 px below the top at
    // the high end. With height 114, the middle value puts it at 74 × 0.5 + 20 = 57.
    const float centre = static_cast<float>(getHeight() - 40) * (1.0f - p) + 20.0f;
    return static_cast<int32_t>(centre - static_cast<float>(mCap.getHeight()) / 2.0f);
}

void SyloFxSlider::paint(juce::Graphics& g)
{
    if (!mCap.isValid())
        return;
    const int top = CapTop();
    g.drawImageAt(mCap, 0, top);
    if (PaintMidiAssignOverlay(g))
        g.drawImageAt(mCap, 0, top, true);
}
} // namespace Sylo
