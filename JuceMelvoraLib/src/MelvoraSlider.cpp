/*
 * Binds a toolkit slider to one host parameter. Host changes arrive through OnValueChanged and
 * move the knob silently. User moves arrive through the private listener callbacks, which write
 * the value and drive the tooltip, with each drag wrapped in BeginEdit and EndEdit. The one-second
 * hover timer and the drag callbacks share mTooltipShown, so leaving the slider schedules the hide
 * whichever of them showed the bubble. snapValue turns discrete parameters into evenly spaced
 * stops.
 */
#include "JuceMelvoraLib/src/MelvoraSlider.h"

#include "WrapperLib/src/Params/ParameterDescriptors.h"

#include <algorithm>

namespace Sylo
{
namespace
{
// Static description of a parameter: discreteness, value count, reset value and learnability.
const ParamDescriptor& Descriptor(ParamId id)
{
    return ParameterDescriptors::GetDescriptor(id);
}
} // namespace

MelvoraSlider::MelvoraSlider(ParamManagerInterface* host, ParamId id) : GuiParamController(host, id)
{
    const ParamDescriptor& d = Descriptor(id);
    // Zero means continuous, and snapValue then returns positions unchanged.
    mValueCount = d.mIsDiscrete ? d.mValsNumber : 0;
    // A 0..1 range with no interval, so stepping comes from snapValue rather than from the
    // toolkit.
    setRange(0.0, 1.0, 0.0);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    setScrollWheelEnabled(false);
    addListener(this);
    mMidiCcLabel.setName("MIDI CC");
    mMidiCcLabel.setColour(juce::Label::textColourId, juce::Colour(0xff000000));
    mMidiCcLabel.setInterceptsMouseClicks(false, false);
    addChildComponent(mMidiCcLabel);
    // Places the knob at the host's current value without notifying, so construction writes
    // nothing back.
    OnValueChanged(GetCurrentValue());
}

MelvoraSlider::~MelvoraSlider()
{
    stopTimer();
    removeListener(this);
}

void MelvoraSlider::OnValueChanged(const ParamValue& value)
{
    mLastValue = value.GetFloat();
    // No notification is sent, so a value that came from the host is not sent back to it by
    // sliderValueChanged.
    setValue(mLastValue, juce::dontSendNotification);
}

void MelvoraSlider::SetMidiAssignMode(bool on)
{
    mMidiCcLabel.setVisible(on);
    repaint();
}

void MelvoraSlider::SetSelectedForMidiAssign(bool selected)
{
    mSelected = selected;
    repaint();
}

void MelvoraSlider::ShowMidiCc(int32_t cc, bool assigned)
{
    mMidiCcLabel.setText(assigned ? juce::String(cc) : juce::String(), juce::dontSendNotification);
    repaint();
}

bool MelvoraSlider::PaintMidiAssignOverlay(juce::Graphics& g)
{
    if (!GetHost()->IsMidiAssignModeOn() || !Descriptor(GetParamId()).mMidiLearnable)
        return false;
    if (mSelected)
    {
        g.setColour(juce::Colour(0xff000000));
        g.drawRoundedRectangle(1.0f, 1.0f, static_cast<float>(getWidth() - 1), static_cast<float>(getHeight() - 1),
                               1.0f, 2.0f);
    }
    const bool assigned = GetHost()->GetCcAssignedToParam(GetParamId()) != -1;
    g.setColour((assigned ? juce::Colour(0xffff0000) : juce::Colour(0xff8a2be2)).withAlpha(0.5f));
    return true;
}

// The 0..1 range cut into n equal zones, each giving its value's normalised position. A single
// value gives 0 (its only position) instead of 0 / 0.
double MelvoraSlider::snapValue(double attemptedValue, juce::Slider::DragMode)
{
    const int32_t n = mValueCount;
    if (n < 1)
        return attemptedValue;
    if (n == 1)
        return 0.0;
    // Example with n = 4: an input of 0.6 gives zone 2 and 2 / 3 ≈ 0.667. An input of 1.0 gives 4,
    // which is clamped to 3 and returns 1.0. A negative zone is clamped to 0 on the next line.
    const int32_t index = std::min(static_cast<int32_t>(static_cast<double>(n) * attemptedValue), n - 1);
    return static_cast<double>(std::max(index, 0)) / static_cast<double>(n - 1);
}

void MelvoraSlider::mouseDown(const juce::MouseEvent& event)
{
    const bool right = event.mods.isRightButtonDown();
    if (right)
    {
        // Drag distance for the full range: 4000 pixels with the right button for fine moves, 250
        // otherwise.
        setMouseDragSensitivity(kFineSensitivity);
    }
    else
    {
        setMouseDragSensitivity(kNormalSensitivity);
        const ParamDescriptor& d = Descriptor(GetParamId());
        if (event.getNumberOfClicks() == 2 && d.mDoubleClickReset)
        {
            mLastValue = d.mResetValue;
            // The notification is asynchronous, so sliderValueChanged later writes the reset value
            // to the host.
            setValue(d.mResetValue, juce::sendNotificationAsync);
        }
    }
    // A right press selects this control for MIDI assignment; any other press deselects it.
    SelectForMidiAssign(right);
    juce::Slider::mouseDown(event);
}

void MelvoraSlider::sliderDragStarted(juce::Slider*)
{
    GetHost()->BeginEdit(GetParamId());
    GetHost()->BeginTooltip(GetParamId(), this);
    // Marks the bubble as shown by this slider, so a mouse exit schedules its hide.
    mTooltipShown = true;
}

void MelvoraSlider::sliderValueChanged(juce::Slider*)
{
    mLastValue = static_cast<float>(getValue());
    GetHost()->SetParamValue(GetSource(), GetParamId(), ParamValue(mLastValue));
    GetHost()->ShowParamTooltip(GetParamId(), this);
}

void MelvoraSlider::sliderDragEnded(juce::Slider*)
{
    GetHost()->EndEdit(GetParamId());
    GetHost()->ScheduleTooltipHide(GetParamId());
    mTooltipShown = false;
}

void MelvoraSlider::mouseEnter(const juce::MouseEvent& event)
{
    // The tooltip appears only after a one-second hover; mouseExit stops the timer if the pointer
    // leaves sooner.
    startTimer(kHoverTooltipMs);
    juce::Slider::mouseEnter(event);
}

void MelvoraSlider::mouseExit(const juce::MouseEvent& event)
{
    stopTimer();
    if (mTooltipShown)
    {
        GetHost()->ScheduleTooltipHide(GetParamId());
        mTooltipShown = false;
    }
    juce::Slider::mouseExit(event);
}

void MelvoraSlider::timerCallback()
{
    GetHost()->ShowParamTooltip(GetParamId(), this);
    mTooltipShown = true;
    stopTimer();
}

void MelvoraSlider::resized()
{
    juce::Slider::resized();
    // The CC label fills a 15-pixel strip along the bottom edge.
    mMidiCcLabel.setBounds(0, getHeight() - 15, getWidth(), 15);
}
} // namespace Sylo
