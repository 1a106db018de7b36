/*
 * Draws three-image buttons and binds one to a two-valued parameter. MelvoraToggleButton picks the
 * pressed, hover or normal image on each paint and, in toggle mode, flips its state on a press.
 * ToggleController reads the host value into that state and writes 0 or 1 from buttonClicked once
 * a click completes. It also paints the MIDI-assign wash under the image and shows the tooltip
 * after a hover timer, tracking it with mTooltipShown.
 */
#include "JuceMelvoraLib/src/MelvoraToggleButton.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/ValueConversions.h"

namespace Sylo
{
namespace
{
juce::Image FromMemory(const void* data, size_t size)
{
    // Missing data gives an invalid image, which paintButton then skips.
    if (data == nullptr || size == 0)
        return {};
    // Goes through the toolkit's image cache, so repeated loads of the same data can reuse a
    // cached image.
    return juce::ImageCache::getFromMemory(data, static_cast<int>(size));
}
} // namespace

MelvoraToggleButton::MelvoraToggleButton(const void* pressedData, size_t pressedSize, const void* overData,
                                         size_t overSize, const void* normalData, size_t normalSize, bool toggleMode,
                                         const juce::String& buttonText)
    : juce::TextButton(buttonText),
      mToggleMode(toggleMode),
      mPressed(FromMemory(pressedData, pressedSize)),
      mOver(FromMemory(overData, overSize)),
      mNormal(FromMemory(normalData, normalSize))
{
    setName("MelvoraToggleButton");
    setRepaintsOnMouseActivity(true);
    // Sized to the pressed image; an invalid pressed image gives a 0 × 0 button.
    setSize(mPressed.getWidth(), mPressed.getHeight());
}

MelvoraToggleButton::~MelvoraToggleButton() = default;

void MelvoraToggleButton::SetToggleState(bool on)
{
    mToggleState = on;
    repaint();
}

void MelvoraToggleButton::mouseDown(const juce::MouseEvent& event)
{
    if (mToggleMode)
        mToggleState = !mToggleState;
    juce::TextButton::mouseDown(event);
}

void MelvoraToggleButton::paintButton(juce::Graphics& g, bool over, bool down)
{
    // A button held down or toggled on shows the pressed image; otherwise hovering picks the over
    // image.
    const juce::Image& image = (down || mToggleState) ? mPressed : over ? mOver : mNormal;
    if (!image.isValid())
        return;
    g.drawImage(image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight());
    if (!isEnabled())
    {
        g.setColour(juce::Colour(0xff555555).withAlpha(0.83f));
        // When disabled, the image is drawn a second time as a mask filled with translucent grey,
        // which dims only its opaque pixels.
        g.drawImage(image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight(), true);
    }
}

ToggleController::ToggleController(ParamManagerInterface* host, ParamId id, const void* pressedData,
                                   size_t pressedSize, const void* overData, size_t overSize, const void* normalData,
                                   size_t normalSize)
    : MelvoraToggleButton(pressedData, pressedSize, overData, overSize, normalData, normalSize, true, juce::String()),
      GuiParamController(host, id)
{
    const ParamDescriptor& desc = ParameterDescriptors::GetDescriptor(id);
    // Asserts that the parameter has two values; a count of 0 or less falls back to 2 on the next
    // line.
    SYLO_ASSERT(desc.mValsNumber == 2);
    mValueCount = desc.mValsNumber > 0 ? desc.mValsNumber : 2;
    addListener(this);
    mMidiCcLabel.setName("MIDI CC");
    mMidiCcLabel.setColour(juce::Label::textColourId, juce::Colour(0xff000000));
    mMidiCcLabel.setInterceptsMouseClicks(false, false);
    addChildComponent(mMidiCcLabel);
    OnValueChanged(GetCurrentValue());
}

ToggleController::~ToggleController()
{
    stopTimer();
    removeListener(this);
}

void ToggleController::OnValueChanged(const ParamValue& value)
{
    // Any index above 0 counts as on.
    mToggleState = NormalizedToIndex(value.GetFloat(), mValueCount) > 0;
    repaint();
}

void ToggleController::SetMidiAssignMode(bool on)
{
    mMidiCcLabel.setVisible(on);
}

void ToggleController::SetSelectedForMidiAssign(bool selected)
{
    mSelected = selected;
}

void ToggleController::ShowMidiCc(int32_t cc, bool assigned)
{
    mMidiCcLabel.setText(assigned ? juce::String(cc) : juce::String(), juce::dontSendNotification);
    repaint();
}

void ToggleController::mouseDown(const juce::MouseEvent& event)
{
    // The state flips once, on the press; the toolkit's handling follows.
    if (mToggleMode)
        mToggleState = !mToggleState;
    // Calls the toolkit directly, bypassing MelvoraToggleButton::mouseDown, which would flip the
    // state a second time.
    juce::TextButton::mouseDown(event);
    // A right press selects this button for MIDI assignment; any other press deselects it.
    SelectForMidiAssign(event.mods.isRightButtonDown());
}

void ToggleController::buttonClicked(juce::Button*)
{
    GetHost()->BeginTooltip(GetParamId(), this);
    // Runs only once the toolkit reports a completed click. It writes 1 for on and 0 for off,
    // taken from the state flipped on the press.
    GetHost()->SetParamValue(GetSource(), GetParamId(), ParamValue(mToggleState ? 1.0f : 0.0f));
    GetHost()->ShowParamTooltip(GetParamId(), this);
    // The bubble is shown and its hide queued at once, so a click flashes the new value without
    // any hover.
    GetHost()->ScheduleTooltipHide(GetParamId());
    repaint();
}

void ToggleController::PaintMidiAssignOverlay(juce::Graphics& g)
{
    if (!GetHost()->IsMidiAssignModeOn())
        return;
    const auto bounds = getLocalBounds().toFloat();
    // An assigned CC takes precedence over the learnable wash.
    if (GetHost()->GetCcAssignedToParam(GetParamId()) >= 0)
    {
        g.setColour(juce::Colour(0xff006400).withAlpha(0.5f));
        g.fillRect(bounds);
    }
    else if (ParameterDescriptors::GetDescriptor(GetParamId()).mMidiLearnable)
    {
        g.setColour(juce::Colour(0xff8a2be2).withAlpha(0.5f));
        g.fillRect(bounds);
    }
    if (mSelected)
    {
        g.setColour(juce::Colour(0xff000000));
        // The selection outline is drawn on top of either wash.
        g.drawRoundedRectangle(bounds, 5.0f, 2.0f);
    }
}

void ToggleController::paintButton(juce::Graphics& g, bool over, bool down)
{
    // The wash is painted first, so the button image is drawn over it.
    PaintMidiAssignOverlay(g);
    MelvoraToggleButton::paintButton(g, over, down);
}

void ToggleController::mouseEnter(const juce::MouseEvent& event)
{
    // The tooltip appears only after a one-second hover; mouseExit stops the timer if the pointer
    // leaves earlier.
    startTimer(kHoverTooltipMs);
    MelvoraToggleButton::mouseEnter(event);
}

void ToggleController::mouseExit(const juce::MouseEvent& event)
{
    stopTimer();
    if (mTooltipShown)
    {
        GetHost()->ScheduleTooltipHide(GetParamId());
        mTooltipShown = false;
    }
    MelvoraToggleButton::mouseExit(event);
}

void ToggleController::timerCallback()
{
    GetHost()->ShowParamTooltip(GetParamId(), this);
    mTooltipShown = true;
    stopTimer();
}

void ToggleController::resized()
{
    MelvoraToggleButton::resized();
    // The CC label takes a 15-pixel strip at the bottom.
    mMidiCcLabel.setBounds(0, getHeight() - 15, getWidth(), 15);
}
} // namespace Sylo
