/*
 * Implements a tuning knob that drives two parameters through two hidden sub-controllers, and the
 * filter-mode knob. Each sub-controller keeps its normalized value and calls back into the owner,
 * whose Recompute turns both values into one film-strip frame and whose RefreshLabels shows their
 * CC numbers. A press opens edit brackets on both parameters, each drag writes one of them, and a
 * release closes both. In MIDI-assign mode a press shows an OscAssign or OscUnsign dialog through
 * sDialogRunner instead. The dialog's result picks which halves to select, and a weak pointer to
 * mAlive tells the callback whether the knob still exists.
 */
#include "src/StaticLib/View/Down/OscillatorFreqOneKnob.h"

#include "WrapperLib/src/Params/BaseParameter.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "src/StaticLib/View/SyloImages.h"

namespace Sylo
{
namespace
{
// Labels 0 and 1 hold CC numbers and start empty, while 2 and 3 are fixed captions; RefreshLabels
// pairs half i with labels i and i + 2.
const char* const kLabelNames[4] = {"MIDI CC coarse", "MIDI CC fine", "coarse label", "fine label"};
const char* const kLabelTexts[4] = {"", "", "Co", "Fi"};

// The default DialogRunner keeps the content alive with the shared_ptr captured in the modal
// callback, and the window is deleted inside that callback.
void ShowInWindow(std::shared_ptr<OscAssign> content, std::function<void(int)> done)
{
    const float alpha = juce::Desktop::canUseSemiTransparentWindows() ? 0.9f : 1.0f;
    auto* window = new TempDialog(content->getName(), juce::Colour(0xff808080).withAlpha(alpha));
    // The content is not owned by the window because the shared_ptr owns it; it is detached again
    // before the window is deleted.
    window->setContentNonOwned(content.get(), true);
    window->centreAroundComponent(content->GetOwner(), window->getWidth(), window->getHeight());
    window->setVisible(true);
    // Escape and the close button hide the window, which ends its modal state with no button pressed.
    window->enterModalState(true, juce::ModalCallbackFunction::create([window, content, done](int) {
                                // If no button was pressed, GetResult still holds 0, so done
                                // receives "none".
                                window->clearContentComponent();
                                delete window;
                                done(content->GetResult());
                            }),
                            false);
}
} // namespace

// Tests may swap this runner to avoid a real modal window.
OscillatorFreqOneKnob::DialogRunner OscillatorFreqOneKnob::sDialogRunner = ShowInWindow;

OscillatorFreqSubKnob::OscillatorFreqSubKnob(ParamManagerInterface* host, ParamId id, OscillatorFreqOneKnob* owner)
    : GuiParamController(host, id), mOwner(owner)
{
}

// A discrete half (the coarse tuning) keeps the position of the step its parameter holds, so that
// the knob draws that step and a drag moves from it.
float OscillatorFreqSubKnob::StepOf(float v) const
{
    // Continuous parameters, and discrete ones with fewer than two values, pass through unchanged;
    // the others are rounded to an index and back.
    const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(GetParamId());
    if (!d.mIsDiscrete || d.mValsNumber < 2)
        return v;
    return IndexToNormalized(NormalizedToIndex(v, d.mValsNumber), d.mValsNumber);
}

void OscillatorFreqSubKnob::OnValueChanged(const ParamValue& value)
{
    // The constructor calls this for both halves once both exist, so the first Recompute already
    // reads two valid values.
    mValue = StepOf(value.GetFloat());
    mOwner->Recompute();
}

// The flag is ignored because RefreshLabels reads the mode from the host itself.
void OscillatorFreqSubKnob::SetMidiAssignMode(bool)
{
    mOwner->RefreshLabels();
}

void OscillatorFreqSubKnob::SetSelectedForMidiAssign(bool selected)
{
    mSelected = selected;
    mOwner->RefreshLabels();
}

void OscillatorFreqSubKnob::ShowMidiCc(int32_t cc, bool assigned)
{
    // -1 means "no CC", which RefreshLabels tests before showing a label pair.
    mCc = assigned ? cc : -1;
    mOwner->RefreshLabels();
}

OscAssign::OscAssign(juce::Component* owner) : TempComp("Please choose the parameter to assign", owner)
{
    AddButton("Coarse tune");
    AddButton("Fine tune");
    AddButton("Cancel");
    // This maps button index to result code: Coarse tune gives 1, Fine tune gives 2, and Cancel
    // gives 0.
    mCodes = {1, 2, 0};
    setSize(360, 50);
}

void OscAssign::resized()
{
    // Buttons sit 120 px apart and are 100 px wide, so three end at x = 350 inside 360, and four
    // end at 470 inside 480.
    for (int i = 0; i < GetButtonCount(); ++i)
        GetButton(i)->setBounds(10 + 120 * i, getHeight() - 40, 100, 30);
}

void OscAssign::buttonClicked(juce::Button* button)
{
    // The result is read through GetResult and not from the modal return code, which is always 0
    // here.
    for (int i = 0; i < GetButtonCount(); ++i)
        if (GetButton(i) == button)
            mResult = mCodes[i];
    ExitModal(0);
}

OscUnsign::OscUnsign(juce::Component* owner) : OscAssign(owner)
{
    setName("Please choose the parameter to unassign");
    // The base's third button becomes "Both" and a new Cancel is added as the fourth, which
    // matches codes 1, 2, 3 and 0.
    GetButton(2)->setButtonText("Both");
    AddButton("Cancel");
    mCodes = {1, 2, 3, 0};
    setSize(480, 50);
}

OscillatorFreqOneKnob::OscillatorFreqOneKnob(ParamManagerInterface* host, ParamId coarseId, ParamId fineId)
    : mHost(host), mStrip(SyloImages::Load(SyloImageId::kKnobLarge))
{
    // Labels are added hidden and stay so until RefreshLabels finds a CC and assign mode on.
    for (int i = 0; i < 4; ++i)
    {
        mLabels[i] = std::make_unique<juce::Label>(kLabelNames[i], kLabelTexts[i]);
        mLabels[i]->setColour(juce::Label::textColourId, juce::Colour(0xff000000));
        mLabels[i]->setInterceptsMouseClicks(false, false);
        addChildComponent(*mLabels[i]);
    }
    mCoarse = std::make_unique<OscillatorFreqSubKnob>(host, coarseId, this);
    mFine = std::make_unique<OscillatorFreqSubKnob>(host, fineId, this);
    setSize(57, 57);
    mCoarse->OnValueChanged(mCoarse->GetCurrentValue());
    mFine->OnValueChanged(mFine->GetCurrentValue());
}

OscillatorFreqOneKnob::~OscillatorFreqOneKnob()
{
    *mAlive = false;
    // The timer is stopped so that a pending tooltip callback cannot reach a half-destroyed knob.
    stopTimer();
    // A bracket left open (the mouse still down when the editor closes) is closed here.
    if (mEditing)
    {
        mHost->EndEdit(mCoarse->GetParamId());
        mHost->EndEdit(mFine->GetParamId());
    }
}

void OscillatorFreqOneKnob::Recompute()
{
    // Fine moves the position by at most ±0.005 around the coarse value. For example, coarse 0.75
    // and fine 1.0 give 0.5·0.01 + 0.25 + 0.5 = 0.755. With coarse 0 and fine below 0.5 the
    // position drops under 0.
    mPosition = (mFine->mValue - 0.5f) * 0.01f + (mCoarse->mValue - 0.5f) + 0.5f;
    repaint();
}

int32_t OscillatorFreqOneKnob::CurrentFrame() const
{
    // Truncation plus clamping maps the position onto frames 0..94; for example, 0.755 × 94 =
    // 70.97 gives frame 70.
    return juce::jlimit(0, 94, static_cast<int32_t>(mPosition * 94.0f));
}

void OscillatorFreqOneKnob::RefreshLabels()
{
    const bool assignMode = mHost->IsMidiAssignModeOn();
    OscillatorFreqSubKnob* subs[2] = {mCoarse.get(), mFine.get()};
    for (int i = 0; i < 2; ++i)
    {
        // Null halves are skipped, so a callback that arrives while only the coarse half exists
        // does not crash.
        if (subs[i] == nullptr)
            continue;
        // The CC text is set even when the labels stay hidden, so it is already correct when
        // assign mode turns on.
        const bool assigned = subs[i]->mCc != -1;
        mLabels[i]->setText(assigned ? juce::String(subs[i]->mCc) : juce::String(), juce::dontSendNotification);
        mLabels[i]->setVisible(assigned && assignMode);
        mLabels[i + 2]->setVisible(assigned && assignMode);
    }
    repaint();
}

void OscillatorFreqOneKnob::resized()
{
    const int half = getWidth() / 2;
    mLabels[0]->setBounds(0, getHeight() - 20, half, 20);
    mLabels[1]->setBounds(half, getHeight() - 20, half, 20);
    mLabels[2]->setBounds(0, 0, half, 20);
    mLabels[3]->setBounds(half, 0, half, 20);
}

bool OscillatorFreqOneKnob::PaintMidiAssignOverlay(juce::Graphics& g)
{
    if (!mHost->IsMidiAssignModeOn())
        return false;
    if (mCoarse->mSelected || mFine->mSelected)
    {
        g.setColour(juce::Colour(0xff000000));
        g.drawRoundedRectangle(1.0f, 1.0f, static_cast<float>(getWidth() - 1), static_cast<float>(getHeight() - 1),
                               1.0f, 2.0f);
    }
    // The colour comes from the host's current assignments rather than from the cached mCc fields.
    const bool none = mHost->GetCcAssignedToParam(mCoarse->GetParamId()) == -1 &&
                      mHost->GetCcAssignedToParam(mFine->GetParamId()) == -1;
    // Purple means neither half is assigned, and red means at least one is; a true return tells
    // paint to tint the knob with this colour.
    g.setColour((none ? juce::Colour(0xff8a2be2) : juce::Colour(0xffff0000)).withAlpha(0.5f));
    return true;
}

void OscillatorFreqOneKnob::paint(juce::Graphics& g)
{
    if (!mStrip.isValid())
        return;
    const int frame = CurrentFrame();
    // Frames are stacked vertically, 57 px each, and scaled to the component; frame 70 starts at
    // source y = 3990.
    g.drawImage(mStrip, 0, 0, getWidth(), getHeight(), 0, frame * 57, 57, 57);
    if (PaintMidiAssignOverlay(g))
        g.drawImage(mStrip, 0, 0, getWidth(), getHeight(), 0, frame * 57, 57, 57, true);
}

void OscillatorFreqOneKnob::RunDialog(bool unassign)
{
    // A right click opens the unassign dialog, and a left click opens the assign dialog.
    std::shared_ptr<OscAssign> content =
        unassign ? std::make_shared<OscUnsign>(this) : std::make_shared<OscAssign>(this);
    // This blocks a second dialog until the callback clears it.
    mDialogOpen = true;
    std::weak_ptr<bool> alive = mAlive;
    sDialogRunner(content, [this, alive, unassign](int result) {
        // If the knob was destroyed while the dialog was up, its mAlive was released and this is
        // no longer touched.
        if (alive.expired())
            return;
        mDialogOpen = false;
        // Code 3 ("Both") only comes from the unassign dialog and selects both halves.
        const bool coarse = result == 1 || result == 3;
        const bool fine = result == 2 || (unassign && result == 3);
        if (coarse)
            mCoarse->SelectForMidiAssign(unassign);
        if (fine)
            mFine->SelectForMidiAssign(unassign);
    });
}

// In MIDI-assign mode a click only asks which half to learn (or to forget): it opens no edit
// bracket and starts no drag, since its release may come while the dialog is still up.
void OscillatorFreqOneKnob::mouseDown(const juce::MouseEvent& event)
{
    if (mHost->IsMidiAssignModeOn())
    {
        if (!mDialogOpen)
            RunDialog(event.mods.isRightButtonDown());
        return;
    }
    // Both parameters get a bracket and a tooltip because each drag event may write either half,
    // depending on the modifiers held at that moment.
    mHost->BeginTooltip(mCoarse->GetParamId(), this);
    mHost->BeginTooltip(mFine->GetParamId(), this);
    mHost->BeginEdit(mCoarse->GetParamId());
    mHost->BeginEdit(mFine->GetParamId());
    mEditing = true;
    // Each half remembers its own start, so switching Ctrl during a drag continues that half from
    // where it was.
    mCoarse->mDragStart = mCoarse->mValue;
    mFine->mDragStart = mFine->mValue;
    mTooltipUp = true;
    // A double click resets both halves inside the brackets just opened.
    if (event.getNumberOfClicks() == 2)
    {
        Reset(*mCoarse);
        Reset(*mFine);
        mHost->ShowParamTooltip(mCoarse->GetParamId(), this);
    }
}

void OscillatorFreqOneKnob::Reset(OscillatorFreqSubKnob& sub)
{
    const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(sub.GetParamId());
    // Halves without a reset value keep their value.
    if (!d.mDoubleClickReset)
        return;
    // Setting mDragStart too makes a drag after the double click start from the reset value.
    sub.mValue = sub.mDragStart = d.mResetValue;
    mHost->SetParamValue(sub.GetSource(), sub.GetParamId(), ParamValue(d.mResetValue));
    Recompute();
}

void OscillatorFreqOneKnob::mouseDrag(const juce::MouseEvent& event)
{
    if (!mEditing)
        return;
    // Ctrl or the right button steers the fine half; otherwise the coarse half moves.
    OscillatorFreqSubKnob& target =
        (event.mods.isCtrlDown() || event.mods.isRightButtonDown()) ? *mFine : *mCoarse;
    // Moving up raises the value, and 300 px spans the whole range; for example, a start of 0.5
    // moved up 60 px gives 0.7 before snapping.
    const float moved = static_cast<float>(event.getMouseDownY() - event.y) * kSensitivity;
    // The step the parameter holds, drawn and written alike.
    const float v = target.StepOf(juce::jlimit(0.0f, 1.0f, moved + target.mDragStart));
    target.mValue = v;
    // Only the target half is written; the other keeps its value.
    mHost->SetParamValue(target.GetSource(), target.GetParamId(), ParamValue(v));
    Recompute();
    mHost->ShowParamTooltip(mCoarse->GetParamId(), this);
}

void OscillatorFreqOneKnob::mouseUp(const juce::MouseEvent&)
{
    // A release after an assign-mode press finds no bracket and does nothing.
    if (!mEditing)
        return;
    mEditing = false;
    mHost->EndEdit(mCoarse->GetParamId());
    mHost->EndEdit(mFine->GetParamId());
}

void OscillatorFreqOneKnob::mouseEnter(const juce::MouseEvent&)
{
    // The tooltip shows after one second of hovering; timerCallback stops the timer, so it fires
    // once.
    startTimer(1000);
}

void OscillatorFreqOneKnob::timerCallback()
{
    mHost->ShowParamTooltip(mCoarse->GetParamId(), this);
    mTooltipUp = true;
    stopTimer();
}

void OscillatorFreqOneKnob::mouseExit(const juce::MouseEvent&)
{
    stopTimer();
    // A hide is scheduled only for a tooltip that was actually shown.
    if (mTooltipUp)
    {
        mHost->ScheduleTooltipHide(mCoarse->GetParamId());
        mHost->ScheduleTooltipHide(mFine->GetParamId());
        mTooltipUp = false;
    }
}

SyloFilterModeKnob::SyloFilterModeKnob(ParamManagerInterface* host)
    : SyloKnob(host, kVcfMode, SyloImages::Get(SyloImageId::kKnobSmall).mData,
               SyloImages::Get(SyloImageId::kKnobSmall).mSize, 95),
      mBandPass(SyloImages::Load(SyloImageId::kKnobBandPass))
{
    setSliderStyle(juce::Slider::RotaryVerticalDrag);
}

// The band-pass detent at 0: leaving it needs a drag past 0.155, returning a drag below 0.02;
// values between 0 and pure low-pass (0.175) never occur.
double SyloFilterModeKnob::snapValue(double x, juce::Slider::DragMode)
{
    // For example, from 0 a drag to 0.1 stays 0 and a drag to 0.16 jumps to 0.175. From 0.3, a
    // drag to 0.05 gives 0.175 and a drag to 0.01 gives 0.
    const double c = getValue();
    if (c == 0.0 && x < static_cast<double>(0.155f))
        return 0.0;
    if (c != 0.0 && x < static_cast<double>(0.02f))
        return 0.0;
    if (x < static_cast<double>(0.175f))
        return static_cast<double>(0.175f);
    return x;
}

int32_t SyloFilterModeKnob::ShownFrame() const
{
    const float v = static_cast<float>(getValue());
    // 0.0875 lies halfway between the detent and 0.175, so values below it draw the band-pass
    // image.
    if (v < 0.0875f)
        return -1;
    // 0.175..1.0 maps linearly onto frames 5..89; for example, 0.5875 gives 0.4125 / 0.825 · 84 +
    // 5 = 47.
    return static_cast<int32_t>(std::max(v - 0.175f, 0.0f) / 0.825f * 84.0f + 5.0f);
}

void SyloFilterModeKnob::paint(juce::Graphics& g)
{
    const int32_t frame = ShownFrame();
    if (frame < 0)
    {
        if (!mBandPass.isValid())
            return;
        // The band-pass image is read from a 46 px wide source and drawn 45 px wide.
        g.drawImage(mBandPass, 0, 0, 45, 45, 0, 0, 46, 45);
        if (PaintMidiAssignOverlay(g))
            g.drawImage(mBandPass, 0, 0, 45, 45, 0, 0, 46, 45, true);
        return;
    }
    if (!mStrip.isValid())
        return;
    g.drawImage(mStrip, 0, 0, 45, 45, 0, frame * 45, 45, 45);
    if (PaintMidiAssignOverlay(g))
        g.drawImage(mStrip, 0, 0, 45, 45, 0, frame * 45, 45, 45, true);
}
} // namespace Sylo
