/*
 * Draws and edits the voice programmer grid. Each bar shows one board's offset for one row as a
 * column growing up or down from the middle line, and writes the value that a press or drag picks.
 * A drag that starts on one bar sweeps across the columns, setting the bar under the mouse in the
 * selected row. Each parameter touched gets one BeginEdit per gesture, and these are closed at
 * mouse-up or when the bar is destroyed. An engine trigger starts a 20-tick flash on the visible
 * bar, whose timer also drives the flash on its board button. Feedback may arrive off the message
 * thread, so repaints and flashes are posted there.
 */
#include "src/StaticLib/View/Top/VoiceProgrammer/VoiceProgrammerEditComponent.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/BaseParameter.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "src/StaticLib/View/SyloColours.h"
#include "src/StaticLib/View/SyloImages.h"

#include <algorithm>
#include <cmath>

namespace Sylo
{
namespace
{
// True only when a message manager already exists and the calling thread holds its lock; checking
// getInstanceWithoutCreating first keeps a background call from creating one.
bool OnGuiThread()
{
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr &&
           juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
}

// Repaints at once on the message thread; from any other thread the repaint is posted, and the
// SafePointer turns it into nothing if the component is deleted before it runs.
void RepaintSafely(juce::Component& c)
{
    if (OnGuiThread())
    {
        c.repaint();
        return;
    }
    juce::Component::SafePointer<juce::Component> safe(&c);
    juce::MessageManager::callAsync(
        [safe]
        {
            if (safe != nullptr)
                safe->repaint();
        });
}
} // namespace

namespace VoiceProgrammer
{
bool IsCoarseDestination(int32_t destinationIndex)
{
    return destinationIndex == 0 || destinationIndex == 1 || destinationIndex == 4;
}

float FlashAlpha(int32_t counter)
{
    // Falls off quadratically as the counter runs down: 20 gives 1.0, 10 gives 0.25 × 0.7 + 0.3 =
    // 0.475, and 0 gives 0.3. A bar's starting counter of -1 gives about 0.302, its resting look.
    const float f = static_cast<float>(counter) / static_cast<float>(kFlashTicks);
    return f * f * 0.7f + 0.3f;
}
} // namespace VoiceProgrammer

// --- VoiceProgrammerVoiceButton ---------------------------------------------------------------

VoiceProgrammerVoiceButton::VoiceProgrammerVoiceButton(ParamManagerInterface* host, ParamId boardOnOffId)
    : ToggleController(host, boardOnOffId, SyloImages::Get(SyloImageId::kBoardOn).mData,
                       SyloImages::Get(SyloImageId::kBoardOn).mSize, SyloImages::Get(SyloImageId::kBoardSpare).mData,
                       SyloImages::Get(SyloImageId::kBoardSpare).mSize, SyloImages::Get(SyloImageId::kBoardOff).mData,
                       SyloImages::Get(SyloImageId::kBoardOff).mSize),
      mOnImage(SyloImages::Load(SyloImageId::kBoardOn)), mOffImage(SyloImages::Load(SyloImageId::kBoardOff)),
      mSpareImage(SyloImages::Load(SyloImageId::kBoardSpare))
{
    setName("VoiceProgrammerVoiceButton");
    // The off face sets the button's size; with no valid image the size is left as it was.
    if (mOffImage.isValid())
        setSize(mOffImage.getWidth(), mOffImage.getHeight());
}

void VoiceProgrammerVoiceButton::SetFlash(int32_t counter, juce::Colour colour)
{
    mFlashCounter = counter;
    mFlashColour = colour;
    repaint();
}

void VoiceProgrammerVoiceButton::paintButton(juce::Graphics& g, bool, bool)
{
    const bool on = GetToggleState();
    const juce::Image& face = on ? mOnImage : mOffImage;
    if (face.isValid())
    {
        g.drawImage(face, 0, 0, getWidth(), getHeight(), 0, 0, face.getWidth(), face.getHeight());
        // The flash is drawn only on a lit button with ticks left, so SetFlash with a counter of
        // 0, sent on the bar's last tick, clears it.
        if (on && mFlashCounter > 0)
        {
            // The face's shape lit in the flashing bar's colour.
            g.setColour(mFlashColour.withAlpha(VoiceProgrammer::FlashAlpha(mFlashCounter)));
            g.drawImage(face, 0, 0, getWidth(), getHeight(), 0, 0, face.getWidth(), face.getHeight(), true);
        }
    }
    g.setColour(on ? juce::Colours::black : juce::Colours::white);
    g.setFont(0.4f * static_cast<float>(getHeight()));
    // Board on/off ids start at 119, so the label is the board number counted from 1: board 0 (id
    // 119) reads "1" and board 7 reads "8".
    g.drawFittedText(juce::String(static_cast<int>(GetParamId() - 118)), 2, 1, getWidth() - 4, getHeight() - 2,
                     juce::Justification::centred, 1, 0.7f);
}

// --- VoiceProgrammerVoiceBar ------------------------------------------------------------------

VoiceProgrammerVoiceBar::VoiceProgrammerVoiceBar(ParamManagerInterface* host, ParamId valueId, ParamId triggerId,
                                                 VoiceProgrammerVoiceButton* columnButton, juce::Colour light,
                                                 juce::Colour dark)
    : GuiParamController(host, valueId),
      mRow(static_cast<int32_t>((valueId - VoiceProgrammer::kFirstValue) % VoiceProgrammer::kRows)),
      mColumnButton(columnButton), mLight(light), mDark(dark)
{
    // mRow is recovered from the value id. Ids run 71 + 6 × board + row, so board 2, row 3 is 86,
    // and (86 - 71) % 6 = 3.
    setName("VoiceProgrammerVoiceBar");
    // All six bars of a board get the same trigger id from the grid; the view calls OnTriggered
    // with each change.
    mTrigger = std::make_unique<OwnableGuiParamView<VoiceProgrammerVoiceBar>>(
        host, triggerId, BaseParameter::kDisplayPlainValue, this, &VoiceProgrammerVoiceBar::OnTriggered);
    // Pulls the parameter's current value so the bar is drawn at the right height before any
    // feedback arrives.
    OnValueChanged(GetCurrentValue());
}

VoiceProgrammerVoiceBar::~VoiceProgrammerVoiceBar()
{
    // A gesture cut short (the editor closing under the mouse) still closes its edits.
    CloseEdits();
    mTrigger.reset();
    stopTimer();
}

void VoiceProgrammerVoiceBar::SetValue(float v)
{
    // A NaN is dropped whole: nothing is stored, written or shown.
    if (std::isnan(v))
        return;
    mValue = std::clamp(v, 0.0f, 1.0f);
    ParamManagerInterface* host = GetHost();
    // Written with the bar's own change source. The tooltip is opened, shown and scheduled to hide
    // on every call, so during a drag it follows each new value.
    host->SetParamValue(GetSource(), GetParamId(), ParamValue(mValue));
    host->BeginTooltip(GetParamId(), this);
    host->ShowParamTooltip(GetParamId(), this);
    host->ScheduleTooltipHide(GetParamId());
    repaint();
}

void VoiceProgrammerVoiceBar::OnValueChanged(const ParamValue& value)
{
    const float v = value.GetFloat();
    // A NaN from the host draws the bar at the middle, with no offset.
    mValue = std::isnan(v) ? 0.5f : v;
    // Feedback may come from a non-GUI thread, so the repaint goes through RepaintSafely.
    RepaintSafely(*this);
}

void VoiceProgrammerVoiceBar::OnTriggered(const ParamValue&)
{
    // Feedback reaches the editor on the GUI thread; anything else is posted there.
    if (!OnGuiThread())
    {
        // The reposted call passes 1.0 because the received value is not used; the SafePointer
        // drops the call if the bar is gone.
        juce::Component::SafePointer<VoiceProgrammerVoiceBar> safe(this);
        juce::MessageManager::callAsync(
            [safe]
            {
                if (safe != nullptr)
                    safe->OnTriggered(ParamValue(1.0f));
            });
        return;
    }
    // Only the selected row's bars are visible. So of the six bars sharing a board's trigger, just
    // one runs the flash and drives the board button.
    if (!isVisible())
        return;
    // 20 ticks of 50 ms make a flash last one second, and a new trigger restarts it from full.
    mFlashCounter = VoiceProgrammer::kFlashTicks;
    startTimer(VoiceProgrammer::kFlashTickMs);
}

void VoiceProgrammerVoiceBar::timerCallback()
{
    // Counts down from 20. The timer stops at 0, and that last repaint draws the resting look,
    // since FlashAlpha(0) is 0.3.
    --mFlashCounter;
    if (mFlashCounter <= 0)
        stopTimer();
    repaint();
    // The board button follows to the end, so its last tick puts out its flash.
    if (mColumnButton != nullptr)
        mColumnButton->SetFlash(mFlashCounter, mLight);
}

float VoiceProgrammerVoiceBar::ValueAt(float y) const
{
    // e runs from 0.5 at the top (y = 0) to -0.5 at the bottom (y = height), so the result runs
    // from 1 to 0, with 0.5 at the middle. A zero height is treated as 1, and a y dragged past the
    // bar gives values outside 0..1, which SetValue clamps.
    float e = 0.5f - y / static_cast<float>(std::max(1, getHeight()));
    // Each row has its own destination parameter, following the assign-param id.
    const ParamId destinationId = InternalParamIds::kVoiceProgrammerAssignParam + static_cast<ParamId>(mRow);
    if (BaseParameter* destination = GetHost()->GetParameter(destinationId))
    {
        const int32_t count = ParameterDescriptors::GetDescriptor(destinationId).mValsNumber;
        // The destination's normalized value becomes an index over its value count, taken as at
        // least 1.
        const int32_t index = NormalizedToIndex(destination->GetValue().GetFloat(), std::max(1, count));
        // Semitone steps of +-24 around no offset.
        if (VoiceProgrammer::IsCoarseDestination(index))
            e = std::trunc(e * 48.0f) / 48.0f;
    }
    return e + 0.5f;
}

void VoiceProgrammerVoiceBar::OpenEdit(ParamId id)
{
    // A parameter already open in this gesture is not opened twice, so each BeginEdit is matched
    // by one EndEdit in CloseEdits.
    if (std::find(mOpenEdits.begin(), mOpenEdits.end(), id) != mOpenEdits.end())
        return;
    mOpenEdits.push_back(id);
    GetHost()->BeginEdit(id);
}

void VoiceProgrammerVoiceBar::CloseEdits()
{
    // The list is taken out and the member cleared before the host hears any EndEdit. clear is
    // needed because a moved-from vector is valid but not guaranteed empty.
    const std::vector<ParamId> open = std::move(mOpenEdits);
    mOpenEdits.clear();
    for (ParamId id : open)
        GetHost()->EndEdit(id);
}

void VoiceProgrammerVoiceBar::mouseDown(const juce::MouseEvent& event)
{
    // The press point anchors the fine right-button drag in mouseDrag.
    mDownY = static_cast<float>(event.getMouseDownY());
    // A double click resets to the descriptor's reset value when the parameter allows it, and
    // opens no edit.
    if (event.getNumberOfClicks() == 2)
    {
        const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(GetParamId());
        if (d.mDoubleClickReset)
            SetValue(d.mResetValue);
        return;
    }
    // A press is the start of a gesture: the host hears it as one edit up to the mouse-up.
    CloseEdits();
    // A press first closes any edits left from an earlier gesture, then opens this bar's edit and
    // sets the value under the mouse.
    OpenEdit(GetParamId());
    SetValue(ValueAt(static_cast<float>(event.y)));
}

void VoiceProgrammerVoiceBar::mouseDrag(const juce::MouseEvent& event)
{
    // The right button scales movement from the press point to 1%, so a 100 px drag moves the
    // value as 1 px would.
    const float m = event.mods.isRightButtonDown() ? 0.01f : 1.0f;
    const float y = mDownY + (static_cast<float>(event.y) - mDownY) * m;
    const float v = ValueAt(y);
    // Finding a column needs the grid; a bar with another parent ignores drags.
    auto* grid = dynamic_cast<VoiceProgrammerEditComponent*>(getParentComponent());
    if (grid == nullptr)
        return;
    const int32_t columnWidth = grid->ColumnWidth();
    if (columnWidth <= 0)
        return;
    // event.x is relative to this bar, so adding its x gives a grid position. With a column width
    // of 45, a bar at x = 90 dragged to event.x = 60 is at 150 / 45 = column 3; positions past the
    // last column find no bar.
    const int xInGrid = getX() + event.x;
    if (xInGrid < 0)
        return;
    const int32_t column = xInGrid / columnWidth;
    VoiceProgrammerVoiceBar* bar = grid->GetBar(column, grid->GetSelectedRow());
    if (bar == nullptr)
        return;
    // Each bar swept over joins the gesture once, so its edit is closed with the others at
    // mouse-up.
    OpenEdit(bar->GetParamId());
    // The value comes only from the vertical position, so one drag sets the same height in every
    // column it crosses.
    bar->SetValue(v);
}

void VoiceProgrammerVoiceBar::mouseUp(const juce::MouseEvent&)
{
    // Ends every edit opened since the press.
    CloseEdits();
}

void VoiceProgrammerVoiceBar::paint(juce::Graphics& g)
{
    const float d = VoiceProgrammer::FlashAlpha(mFlashCounter);
    const int w = getWidth();
    const int h = getHeight();
    const int middle = h / 2;
    const bool up = mValue >= 0.5f;
    // With height 119 (middle 59), a value of 1.0 gives 0.5 × 121 = 60 px up, 0.0 gives 0.5 × 119
    // = 59 px down, and 0.5 gives 0, so nothing is drawn.
    const int extent = static_cast<int>(std::abs(mValue - 0.5f) * static_cast<float>(up ? h + 2 : h));
    if (extent <= 0)
        return;
    const juce::Rectangle<int> bar =
        up ? juce::Rectangle<int>(0, middle - extent, w, extent) : juce::Rectangle<int>(0, middle, w, extent);
    // During a flash the dark fill fades toward transparent as d rises to 1, while the light
    // gradient over it grows stronger; at rest d is about 0.3.
    g.setColour(mDark.withAlpha(1.0f - d));
    g.fillRect(bar);
    // The inner gradient is drawn only when the bar is tall enough to leave a 1 px border.
    if (extent > 2)
    {
        const juce::Rectangle<int> inner = up ? juce::Rectangle<int>(1, middle - extent + 1, w - 2, extent - 1)
                                              : juce::Rectangle<int>(1, middle, w - 2, extent - 1);
        // The gradient runs from the light colour at the middle line to transparent 60 px away, in
        // the bar's direction.
        const float far = static_cast<float>(up ? middle - 60 : middle + 60);
        g.setGradientFill(juce::ColourGradient(mLight.withAlpha(d), 0.0f, static_cast<float>(middle),
                                               juce::Colour(0x00000000), 0.0f, far, false));
        g.fillRect(inner);
    }
}

// --- VoiceProgrammerEditComponent -------------------------------------------------------------

VoiceProgrammerEditComponent::VoiceProgrammerEditComponent(ParamManagerInterface* host)
{
    setName("VoiceProgrammerEditComponent");
    using namespace VoiceProgrammer;
    for (int32_t j = 0; j < kBoards; ++j)
    {
        auto& button = mButtons[static_cast<size_t>(j)];
        // Board j's button uses on/off id 119 + j. Its six bars get it as a raw pointer for the
        // flash, while the grid owns both.
        button = std::make_unique<VoiceProgrammerVoiceButton>(host, kFirstBoardOnOff + static_cast<ParamId>(j));
        addAndMakeVisible(*button);
        for (int32_t k = 0; k < kRows; ++k)
        {
            // Bars are stored board by board at index 6 × board + row, matching GetBar.
            auto& bar = mBars[static_cast<size_t>(kRows * j + k)];
            bar = std::make_unique<VoiceProgrammerVoiceBar>(
                host, ValueId(j, k), InternalParamIds::kFirstBoardTriggered + static_cast<ParamId>(j), button.get(),
                juce::Colour(SyloColours::kRowLight[k]), juce::Colour(SyloColours::kRowDark[k]));
            // Only row mSelectedRow (0 at first) is shown; the others are added hidden, so
            // SelectRow only has to toggle visibility.
            if (k == mSelectedRow)
                addAndMakeVisible(*bar);
            else
                addChildComponent(*bar);
        }
    }
}

VoiceProgrammerEditComponent::~VoiceProgrammerEditComponent()
{
    // Bars are destroyed before the buttons they point at, so no bar outlives its board button.
    for (auto& bar : mBars)
        bar.reset();
    for (auto& button : mButtons)
        button.reset();
}

VoiceProgrammerVoiceBar* VoiceProgrammerEditComponent::GetBar(int32_t board, int32_t row) const
{
    // A board or row out of range returns null rather than reading past the array.
    if (board < 0 || board >= VoiceProgrammer::kBoards || row < 0 || row >= VoiceProgrammer::kRows)
        return nullptr;
    return mBars[static_cast<size_t>(VoiceProgrammer::kRows * board + row)].get();
}

VoiceProgrammerVoiceButton* VoiceProgrammerEditComponent::GetBoardButton(int32_t board) const
{
    if (board < 0 || board >= VoiceProgrammer::kBoards)
        return nullptr;
    return mButtons[static_cast<size_t>(board)].get();
}

void VoiceProgrammerEditComponent::SelectRow(int32_t row)
{
    // A row out of range is reported and leaves the grid unchanged.
    if (!SYLO_ASSERT(row >= 0 && row < VoiceProgrammer::kRows))
        return;
    for (int32_t j = 0; j < VoiceProgrammer::kBoards; ++j)
        for (int32_t k = 0; k < VoiceProgrammer::kRows; ++k)
            GetBar(j, k)->setVisible(k == row);
    mSelectedRow = row;
}

void VoiceProgrammerEditComponent::resized()
{
    // Columns are the width / 8 in integer division: at width 362, c is 45 and the last 2 px stay
    // empty.
    const int c = ColumnWidth();
    for (int32_t j = 0; j < VoiceProgrammer::kBoards; ++j)
    {
        for (int32_t k = 0; k < VoiceProgrammer::kRows; ++k)
            GetBar(j, k)->setBounds(c * j, 0, c + 1, VoiceProgrammer::kBarHeight);
        VoiceProgrammerVoiceButton* button = GetBoardButton(j);
        // Buttons sit 30 px above the bottom, inset 4 px from the column's left edge, and keep
        // their own height.
        button->setBounds(4 + c * j, getHeight() - 30, c - 7, button->getHeight());
    }
}

void VoiceProgrammerEditComponent::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(SyloColours::kGrid));
    // This is the dotted middle line. At a height of 146, y0 is 59, the same as a bar's middle at
    // 119 / 2.
    const int y0 = getHeight() / 2 - 14;
    for (int x = 0; x < getWidth(); x += 2)
        g.fillRect(x, y0, 1, 1);
    const int c = ColumnWidth();
    // Seven dotted dividers between the eight columns, stopping 28 px above the bottom where the
    // buttons sit.
    for (int32_t line = 1; line < VoiceProgrammer::kBoards; ++line)
        for (int y = 0; y < getHeight() - 28; y += 2)
            g.fillRect(c * line, y, 1, 1);
}
} // namespace Sylo
