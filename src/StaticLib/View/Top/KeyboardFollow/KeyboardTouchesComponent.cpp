/*
 * Draws the scrollable keyboard strip and moves the curve editor's viewport along with it. The
 * strip keeps its own scroll in keyboard pixels (mScroll, mTarget) and a separate viewport
 * position (mViewportPos, mViewportTarget). SetScrollPosition and drags set both at once, while
 * OctaveDown and OctaveUp only set targets and start a timer whose ticks ease both toward them.
 * Key positions, widths and note counts come from KbdFollowGeometry. KbdSwitchOctaveButton only
 * paints one of three images, chosen by its direction and its state.
 */
#include "src/StaticLib/View/Top/KeyboardFollow/KeyboardTouchesComponent.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/GuiMappings/KbdFollowCurve.h"
#include "src/StaticLib/View/SyloImages.h"

#include <algorithm>
#include <cmath>

namespace Sylo
{
using namespace KbdFollowGeometry;

// The viewport may be null; every use of it below is guarded, and without it only the strip's own
// scroll changes.
KeyboardTouchesComponent::KeyboardTouchesComponent(juce::Viewport* viewport) : mViewport(viewport)
{
    setName("KeyboardTouchesComponent");
    setSize(kWidth, kHeight);
}

KeyboardTouchesComponent::~KeyboardTouchesComponent()
{
    // Stops any octave step still under way before the strip is destroyed.
    stopTimer();
}

float KeyboardTouchesComponent::GetMaxScroll() const
{
    // Clamped at 0, so a strip wider than the keyboard cannot scroll at all.
    return std::max(KeyboardWidth() - static_cast<float>(getWidth()), 0.0f);
}

void KeyboardTouchesComponent::MoveViewport(float x)
{
    // The stored position stays a float so the easing keeps its sub-pixel progress; only the
    // viewport gets the truncated integer.
    mViewportPos = x;
    if (mViewport != nullptr)
        mViewport->setViewPosition(static_cast<int>(x), mViewport->getViewPositionY());
}

void KeyboardTouchesComponent::SetScrollPosition(float pixels)
{
    const float range = GetMaxScroll();
    // Clamping here makes a drag past either end stop at the edge.
    mScroll = std::clamp(pixels, 0.0f, range);
    // The target equals the position, so a later tick has nothing left to animate.
    mTarget = mScroll;
    // With a zero range the viewport is left where it is; the range > 0 test also keeps the
    // proportion below from dividing by zero.
    if (mViewport != nullptr && range > 0.0f)
    {
        // The viewport gets the same fraction of its own range: a scroll of 91 out of 182 puts it
        // halfway. Its resulting pixel position is then read back.
        mViewport->setViewPositionProportionately(static_cast<double>(mScroll / range), 0.0);
        mViewportPos = static_cast<float>(mViewport->getViewPositionX());
    }
    mViewportTarget = mViewportPos;
    repaint();
}

void KeyboardTouchesComponent::OctaveDown()
{
    // Steps one octave to the left, stopping at 0.
    mTarget = std::max(mScroll - static_cast<float>(kOctaveWidth), 0.0f);
    // The step starts where the viewport actually is, not at the last stored value.
    const float from = mViewport != nullptr ? static_cast<float>(mViewport->getViewPositionX()) : mViewportPos;
    mViewportTarget = std::max(from - static_cast<float>(kOctaveWidth), 0.0f);
    mViewportPos = from;
    startTimer(kAnimationMs);
}

void KeyboardTouchesComponent::OctaveUp()
{
    // Steps one octave to the right, capped at the strip's maximum scroll.
    mTarget = std::min(mScroll + static_cast<float>(kOctaveWidth), GetMaxScroll());
    float from = mViewportPos;
    float limit = 0.0f;
    if (mViewport != nullptr)
    {
        from = static_cast<float>(mViewport->getViewPositionX());
        // The viewport's limit is the viewed component's width minus the visible width, never
        // below 0. Without a viewport or a viewed component the limit stays 0.
        if (juce::Component* viewed = mViewport->getViewedComponent())
            limit = static_cast<float>(std::max(viewed->getWidth() - mViewport->getMaximumVisibleWidth(), 0));
    }
    mViewportTarget = std::min(from + static_cast<float>(kOctaveWidth), limit);
    mViewportPos = from;
    // From here, each 10 ms tick of timerCallback moves both positions toward these targets.
    startTimer(kAnimationMs);
}

void KeyboardTouchesComponent::timerCallback()
{
    // Each tick covers 5% of the remaining way; within a pixel both snap to their targets.
    mScroll += 0.05f * (mTarget - mScroll);
    float viewportPos = mViewportPos + 0.05f * (mViewportTarget - mViewportPos);
    // Worked example: 100 px to go leaves 95 after one tick, and 100 × 0.95^n after n ticks. That
    // drops under 1 px after about 90 ticks, roughly 900 ms. Only mScroll is tested, so the
    // viewport snaps along with it wherever it has got to. If the target already equals the
    // position, the first tick snaps and stops.
    if (std::fabs(mScroll - mTarget) < 1.0f)
    {
        mScroll = mTarget;
        viewportPos = mViewportTarget;
        stopTimer();
    }
    // MoveViewport stores the eased viewport position for the next tick.
    MoveViewport(viewportPos);
    repaint();
}

void KeyboardTouchesComponent::SetPressed(int32_t note, bool pressed)
{
    // Notes outside 0 .. kNotes - 1 are rejected; the result of SYLO_ASSERT decides.
    if (!SYLO_ASSERT(note >= 0 && note < kNotes))
        return;
    mPressed[static_cast<size_t>(note)] = pressed ? 1 : 0;
    repaint();
}

bool KeyboardTouchesComponent::IsPressed(int32_t note) const
{
    // A note out of range reads as not pressed instead of indexing the array.
    return note >= 0 && note < kNotes && mPressed[static_cast<size_t>(note)] != 0;
}

void KeyboardTouchesComponent::mouseEnter(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

void KeyboardTouchesComponent::mouseExit(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

void KeyboardTouchesComponent::mouseDown(const juce::MouseEvent& event)
{
    // Records where the drag starts; each mouseDrag then scrolls by the distance since the
    // previous event.
    mLastMouseX = event.getPosition().x;
}

void KeyboardTouchesComponent::mouseDrag(const juce::MouseEvent& event)
{
    // A drag stops an octave step that is still under way.
    stopTimer();
    const int32_t x = event.getPosition().x;
    // The content follows the hand: moving the mouse from x 100 to x 90 adds 10 to the scroll and
    // shows keys further right.
    SetScrollPosition(mScroll + static_cast<float>(mLastMouseX - x));
    mLastMouseX = x;
}

bool KeyboardTouchesComponent::hitTest(int, int y)
{
    // The label band lets the mouse through to the curve editor under it.
    return y > kLabelBand;
}

int32_t KeyboardTouchesComponent::FirstDrawnNote() const
{
    // Maps the scroll to the note at the same fraction of the keyboard and clamps it to a valid
    // note.
    int32_t note = std::clamp(static_cast<int32_t>(mScroll * static_cast<float>(kNotes) / KeyboardWidth()), 0, kNotes - 1);
    // The row starts on a white key: a black note is replaced by the next white note in its
    // octave, and black keys get their own pass.
    if (IsBlack(note % 12))
        note = (note / 12) * 12 + NextWhite(note % 12);
    return note;
}

void KeyboardTouchesComponent::paint(juce::Graphics& g)
{
    const int32_t start = FirstDrawnNote();
    // Every key is drawn relative to the first white key's x, so that key sits at x 0.
    const int32_t origin = KeyX(start);
    const int32_t width = getWidth();
    const juce::Colour outline = juce::Colour(43, 85, 112).withAlpha(0.6f);
    auto drawKey = [&](int32_t note, juce::Colour fill) {
        const int32_t p = note % 12;
        const juce::Rectangle<int> key(KeyX(note) - origin, kLabelBand, KeyWidth(p), KeyHeight(p));
        g.setColour(fill);
        g.fillRect(key);
        g.setColour(outline);
        g.drawRect(key, 1);
    };

    g.setFont(juce::Font(9.0f));
    // White keys come first, stepping from one white note to the next, so the black keys of the
    // second pass are painted over them.
    for (int32_t note = start; note < kNotes; note = (note / 12) * 12 + NextWhite(note % 12))
    {
        const int32_t x = KeyX(note) - origin;
        // A key that starts past the right edge is not drawn, and the loop ends there.
        if (x > width)
            break;
        drawKey(note, IsPressed(note) ? juce::Colour(158, 211, 246) : juce::Colour(10, 15, 20));
        // Each C is labelled in the band above the keys; note / 12 - 2 gives C-2 for note 0 and C1
        // for note 36.
        if (note % 12 == 0)
        {
            g.setColour(juce::Colour(170, 217, 237).withAlpha(0.4f));
            g.drawText("C" + juce::String(note / 12 - 2), x + 11, 0, 30, kLabelBand, juce::Justification::topLeft,
                       false);
        }
    }
    // Black keys start from the next black note within the first drawn note's octave, as NextBlack
    // gives it.
    for (int32_t note = (start / 12) * 12 + NextBlack(start % 12); note < kNotes;
         note = (note / 12) * 12 + NextBlack(note % 12))
    {
        if (KeyX(note) - origin > width)
            break;
        // Black keys use the reverse scheme from white ones: light when idle, dark when pressed.
        drawKey(note, IsPressed(note) ? juce::Colour(46, 85, 114).withAlpha(0.4f)
                                      : juce::Colour(158, 211, 246).withAlpha(0.8f));
    }
}

// --- KbdSwitchOctaveButton -------------------------------------------------------------------------

KbdSwitchOctaveButton::KbdSwitchOctaveButton(int32_t direction)
    : juce::Button("KbdSwitchOctaveButton"), mDirection(direction),
      mPressed(SyloImages::Load(direction == 1 ? SyloImageId::kOctaveDownPressed : SyloImageId::kOctaveUpPressed)),
      mNormal(SyloImages::Load(direction == 1 ? SyloImageId::kOctaveDownNormal : SyloImageId::kOctaveUpNormal)),
      mOver(SyloImages::Load(direction == 1 ? SyloImageId::kOctaveDownOver : SyloImageId::kOctaveUpOver))
{
    // Direction 1 loads the down images and any other value the up images. The button takes the
    // normal image's size and keeps its default size if that image is invalid.
    if (mNormal.isValid())
        setSize(mNormal.getWidth(), mNormal.getHeight());
}

void KbdSwitchOctaveButton::paintButton(juce::Graphics& g, bool over, bool down)
{
    // Pressed takes precedence over hover, and hover over the normal image; nothing is drawn if
    // the chosen image is invalid.
    const juce::Image& image = down ? mPressed : over ? mOver : mNormal;
    if (image.isValid())
        g.drawImageAt(image, 0, 0);
}
} // namespace Sylo
