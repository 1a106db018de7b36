/*
 * A bubble that shows a parameter's value or any text beside a target component. ShowParamValue
 * formats "name: value unit" and hands it to ShowText, which builds a balanced text layout, places
 * the bubble and shows it at full opacity. getContentSize and paintContent size and draw that
 * layout. HideAt sets a deadline that a timer polls; once the clock passes it, the bubble fades
 * out. A deadline of 0 means no hide is pending.
 */
#include "JuceMelvoraLib/src/MelvoraParamTooltip.h"

#include "SharedSources/SyloAssert.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace Sylo
{
namespace
{
constexpr float kMaxLineWidth = 256.0f;
const juce::Colour kTextColour(0xffd3d3d3);

// Copies the UTF-16 code units one at a time, stopping at the length or at the first zero unit,
// whichever comes first.
juce::String TextOf(const BaseUnicodeString& text)
{
    juce::String out;
    for (uint16_t i = 0; i < text.GetLength() && text.GetBuffer()[i] != 0; ++i)
        out += juce::String::charToString(static_cast<juce::juce_wchar>(text.GetBuffer()[i]));
    return out;
}
} // namespace

MelvoraParamTooltip::MelvoraParamTooltip() : mClock([] { return juce::Time::getMillisecondCounter(); })
{
    setAlwaysOnTop(true);
    setAllowedPlacement(juce::BubbleComponent::above | juce::BubbleComponent::below | juce::BubbleComponent::left
                        | juce::BubbleComponent::right);
}

MelvoraParamTooltip::~MelvoraParamTooltip()
{
    stopTimer();
}

juce::String MelvoraParamTooltip::ValueText(const ParamValue& value)
{
    switch (value.GetType())
    {
    case kFloat:
    case kDouble:
    {
        const double v = value.GetType() == kFloat ? static_cast<double>(value.GetFloat()) : value.GetDouble();
        // Above 1e20 in magnitude, two fixed decimals would print a very long digit string, so
        // nine significant digits are used instead, e.g. 3e25 gives "3e+25". Otherwise 1.234 gives
        // "1.23".
        if (std::fabs(v) > 1e20)
        {
            char text[32];
            std::snprintf(text, sizeof text, "%.9g", v);
            return juce::String(text);
        }
        return juce::String(v, 2);
    }
    case kString32: return TextOf(*value.GetString32());
    case kString256: return TextOf(*value.GetString256());
    default: break;
    }
    // Any other value type asserts and throws std::out_of_range through ShowParamValue to its
    // caller.
    SYLO_ASSERT(0);
    throw std::out_of_range("unknown value");
}

void MelvoraParamTooltip::ShowParamValue(juce::Component* target, const ParamValue& value, const juce::String& name,
                                         const juce::String& unit)
{
    ShowText(target, name + ": " + ValueText(value) + " " + unit);
}

void MelvoraParamTooltip::ShowText(juce::Component* target, const juce::String& text)
{
    mText = text;
    juce::AttributedString attributed;
    attributed.setJustification(juce::Justification::centredLeft);
    attributed.append(text, juce::Font(14.0f), kTextColour);
    // The layout must exist before setPosition, which sizes the bubble through getContentSize.
    mLayout.createLayoutWithBalancedLineLengths(attributed, kMaxLineWidth);
    if (target != nullptr)
        setPosition(target);
    toFront(false);
    setVisible(true);
    // Restores full opacity after an earlier fade-out.
    setAlpha(1.0f);
    repaint();
}

void MelvoraParamTooltip::getContentSize(int& width, int& height)
{
    float right = 0.0f, bottom = 0.0f;
    for (int i = 0; i < mLayout.getNumLines(); ++i)
    {
        const auto bounds = mLayout.getLine(i).getLineBounds();
        right = std::max(right, bounds.getRight());
        bottom = std::max(bottom, bounds.getBottom());
    }
    // Adds 16 px of padding; lines reaching 120.4 by 33.7 give a 136 by 49 content size.
    width = static_cast<int>(right) + 16;
    height = static_cast<int>(bottom) + 16;
}

void MelvoraParamTooltip::paintContent(juce::Graphics& g, int width, int height)
{
    g.setColour(kTextColour);
    const float w = mLayout.getWidth();
    const float h = mLayout.getHeight();
    // Centres the layout in the content area; for a width of 136 and a layout 120 wide, x starts
    // at 8.
    mLayout.draw(g, {(static_cast<float>(width) - w) * 0.5f, (static_cast<float>(height) - h) * 0.5f, w, h});
}

void MelvoraParamTooltip::HideAt(uint32_t time)
{
    // HideAt(0) cancels a pending hide: the timer keeps running, but timerCallback returns early.
    // The timer is started only when it is not already running.
    mHideTime = time;
    if (!isTimerRunning())
        startTimer(kTimerMs);
}

void MelvoraParamTooltip::mouseDown(const juce::MouseEvent&)
{
    // A press keeps the bubble until the next hide request.
    HideAt(0);
}

void MelvoraParamTooltip::timerCallback()
{
    if (mHideTime == 0)
        return;
    // The bubble fades only once the clock has passed the deadline, not when it reaches it.
    if (mClock() <= mHideTime)
        return;
    stopTimer();
    mHideTime = 0;
    // A bubble already hidden is not faded again.
    if (isVisible())
        juce::Desktop::getInstance().getAnimator().fadeOut(this, kFadeMs);
}
} // namespace Sylo
