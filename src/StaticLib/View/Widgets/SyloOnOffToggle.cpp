/*
 * Implements the clickable toggle and the read-only lamp. The toggle loads its two images from
 * memory and keeps a lit flag that follows the parameter through OnValueChanged. A click flips the
 * flag and sends the new value to the host. While MIDI-assign mode is on for a learnable
 * parameter, paint frames the selected toggle and tints the image by whether a CC is assigned, and
 * the child label along the bottom shows the CC number. Hovering starts a timer that opens the
 * parameter's tooltip, and leaving schedules its hide; the lamp only mirrors a display value.
 */
#include "src/StaticLib/View/Widgets/SyloOnOffToggle.h"

#include "WrapperLib/src/Params/BaseParameter.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "src/StaticLib/View/SyloImages.h"

namespace Sylo
{
namespace
{
// Missing data or a zero size gives an invalid image. The constructor then keeps the component's
// size unchanged, and paint draws nothing for that state.
juce::Image LoadImage(const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    // The byte count is narrowed to int for the JUCE call.
    return juce::ImageCache::getFromMemory(data, static_cast<int>(size));
}

// Repaints from any thread: notifications may come from the thread that delivers played notes.
void RepaintSafely(juce::Component& c)
{
    // Repaints at once only when this thread holds the message manager's lock.
    // getInstanceWithoutCreating keeps the check from creating a message manager just to ask.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr &&
        juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager())
    {
        c.repaint();
        return;
    }
    // Otherwise the repaint is posted to the message thread. The SafePointer makes the posted call
    // skip a component that was deleted before it runs.
    juce::Component::SafePointer<juce::Component> safe(&c);
    juce::MessageManager::callAsync([safe] {
        if (safe != nullptr)
            safe->repaint();
    });
}
} // namespace

SyloOnOffToggle::SyloOnOffToggle(ParamManagerInterface* host, ParamId id, const void* onData, size_t onSize,
                                 const void* offData, size_t offSize, bool midiAssignable)
    : GuiParamController(host, id), mOn(LoadImage(onData, onSize)), mOff(LoadImage(offData, offSize)),
      mMidiAssignable(midiAssignable)
{
    // The component takes its size from the on image. The off image is assumed to fit the same
    // box.
    if (mOn.isValid())
        setSize(mOn.getWidth(), mOn.getHeight());
    mMidiCcLabel.setName("MIDI CC");
    mMidiCcLabel.setColour(juce::Label::textColourId, juce::Colour(0xff000000));
    mMidiCcLabel.setInterceptsMouseClicks(false, false);
    mMidiCcLabel.setJustificationType(juce::Justification::centred);
    addChildComponent(mMidiCcLabel);
    // Reads the current value at once, so the face matches the parameter before any notification
    // arrives.
    OnValueChanged(GetCurrentValue());
}

SyloOnOffToggle::~SyloOnOffToggle()
{
    // Stops the hover timer so no tooltip callback is pending while the toggle is destroyed.
    stopTimer();
}

void SyloOnOffToggle::OnValueChanged(const ParamValue& value)
{
    const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(GetParamId());
    // Lit means the value maps to an index above 0. A descriptor without a value count is treated
    // as having two values.
    mLit = NormalizedToIndex(value.GetFloat(), d.mValsNumber > 0 ? d.mValsNumber : 2) > 0;
    // Goes through RepaintSafely because value notifications may come from a non-message thread;
    // mLit is atomic for the same reason.
    RepaintSafely(*this);
}

void SyloOnOffToggle::SetMidiAssignMode(bool on)
{
    // Toggles that are not MIDI-assignable never show the label.
    if (mMidiAssignable)
        mMidiCcLabel.setVisible(on);
}

void SyloOnOffToggle::SetSelectedForMidiAssign(bool selected)
{
    // Selection is kept only for MIDI-assignable toggles, so paint never frames the others.
    if (mMidiAssignable)
        mSelected = selected;
}

void SyloOnOffToggle::ShowMidiCc(int32_t cc, bool assigned)
{
    if (!mMidiAssignable)
        return;
    // An unassigned CC shows empty text rather than a number.
    mMidiCcLabel.setText(assigned ? juce::String(cc) : juce::String(), juce::dontSendNotification);
    repaint();
}

// Across the toggle's bottom, like the sliders' label.
void SyloOnOffToggle::resized()
{
    // The label is at most 15 px tall; a toggle shorter than that gets a label of its full height.
    const int h = juce::jmin(15, getHeight());
    mMidiCcLabel.setBounds(0, getHeight() - h, getWidth(), h);
}

bool SyloOnOffToggle::OverlayApplies()
{
    // The overlay needs all three conditions: an assignable toggle, assign mode on in the host,
    // and a learnable parameter.
    return mMidiAssignable && GetHost()->IsMidiAssignModeOn() &&
           ParameterDescriptors::GetDescriptor(GetParamId()).mMidiLearnable;
}

void SyloOnOffToggle::paint(juce::Graphics& g)
{
    const bool overlay = OverlayApplies();
    if (overlay)
    {
        if (mSelected)
        {
            g.setColour(juce::Colour(0xff000000));
            g.drawRoundedRectangle(0.0f, 0.0f, static_cast<float>(getWidth()), static_cast<float>(getHeight()), 5.0f,
                                   2.0f);
        }
        // A CC of -1 means none is assigned. The colour set here is red when a CC is assigned and
        // violet when not, at half alpha, and it is the brush for the tinting draw below.
        const bool assigned = GetHost()->GetCcAssignedToParam(GetParamId()) != -1;
        g.setColour((assigned ? juce::Colour(0xffff0000) : juce::Colour(0xff8a2be2)).withAlpha(0.5f));
    }
    const juce::Image& image = mLit ? mOn : mOff;
    if (!image.isValid())
        return;
    g.drawImage(image, 0, 0, image.getWidth(), image.getWidth(), 0, 0, image.getWidth(), image.getWidth());
    // The second draw passes true for fillAlphaChannelWithCurrentBrush. It paints the overlay
    // colour through the image's alpha, tinting only the image's opaque pixels.
    if (overlay)
        g.drawImage(image, 0, 0, image.getWidth(), image.getWidth(), 0, 0, image.getWidth(), image.getWidth(), true);
}

void SyloOnOffToggle::mouseEnter(const juce::MouseEvent&)
{
    // The tooltip opens only after the pointer has rested for kHoverTooltipMs.
    startTimer(kHoverTooltipMs);
}

void SyloOnOffToggle::timerCallback()
{
    if (!mTooltipUp)
    {
        // The flag lets mouseExit know that a hover tooltip is up and needs its hide scheduled.
        // The timer is stopped after one callback, so each hover opens the tooltip once.
        mTooltipUp = true;
        GetHost()->BeginTooltip(GetParamId(), this);
    }
    GetHost()->ShowParamTooltip(GetParamId(), this);
    stopTimer();
}

void SyloOnOffToggle::mouseExit(const juce::MouseEvent&)
{
    // Stopping the timer first keeps a tooltip from opening after the pointer has left.
    stopTimer();
    if (mTooltipUp)
    {
        GetHost()->ScheduleTooltipHide(GetParamId());
        mTooltipUp = false;
    }
}

void SyloOnOffToggle::mouseDown(const juce::MouseEvent& event)
{
    SelectForMidiAssign(event.mods.isRightButtonDown());
    stopTimer();
    // The local flag flips before the host hears of it, so the face changes at once. The value
    // sent is exactly 1.0 or 0.0.
    mLit = !mLit;
    GetHost()->SetParamValue(GetSource(), GetParamId(), ParamValue(mLit ? 1.0f : 0.0f));
    // With no hover tooltip up, the click opens one to show the new value and schedules its hide
    // right away. With a hover tooltip already up, it is only refreshed.
    if (!mTooltipUp)
        GetHost()->BeginTooltip(GetParamId(), this);
    GetHost()->ShowParamTooltip(GetParamId(), this);
    if (!mTooltipUp)
        GetHost()->ScheduleTooltipHide(GetParamId());
    repaint();
}

SyloOnOffToggleView::SyloOnOffToggleView(ParamManagerInterface* host)
    : GuiParamView(host, InternalParamIds::kProgramTrigger, -1), mLitImage(SyloImages::Load(SyloImageId::kLampLit)),
      mUnlitImage(SyloImages::Load(SyloImageId::kLampUnlit))
{
    // The lamp has a fixed 37 by 37 size. It lets every click pass through to what lies beneath.
    setSize(37, 37);
    setInterceptsMouseClicks(false, false);
}

SyloOnOffToggleView::~SyloOnOffToggleView() = default;

void SyloOnOffToggleView::OnDisplayValueChanged(const ParamValue& value)
{
    // Any positive display value lights the lamp.
    mLit = value.GetFloat() > 0.0f;
    RepaintSafely(*this);
}

void SyloOnOffToggleView::paint(juce::Graphics& g)
{
    const juce::Image& image = mLit ? mLitImage : mUnlitImage;
    if (image.isValid())
        g.drawImageAt(image, 0, 0);
}
} // namespace Sylo
