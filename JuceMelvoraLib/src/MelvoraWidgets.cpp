/*
 * Implements the kit's generic widgets. The combo box and the polyphony label convert between
 * normalised parameter values and 1-based item ids; they take host changes silently and write user
 * choices back. The popup menu lists a parameter's value names, and the label opens it
 * asynchronously with a guard against the label's own deletion. The button view copies a text
 * parameter into its face. The hover tracker's helper collects enter and exit events until the
 * next message-loop turn, so moves between children cancel out.
 */
#include "JuceMelvoraLib/src/MelvoraWidgets.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/BaseParameter.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/ValueConversions.h"

#include <optional>

namespace Sylo
{
namespace
{
juce::String FromUtf16(const char16_t* text)
{
    // A null pointer gives an empty string; otherwise the UTF-16 text is read up to its zero
    // terminator.
    if (text == nullptr)
        return {};
    return juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(text)));
}
} // namespace

// --- MelvoraComboBox ---------------------------------------------------------------------------

MelvoraComboBox::MelvoraComboBox(ParamManagerInterface* host) : GuiParamController(host, kPlayingModes)
{
    // Item ids start at 1 because the toolkit reserves id 0 for no selection.
    const char* const items[kItemCount] = {"FWD", "BWD", "FWD BWD", "RANDOM", "REASSIGN", "FWD RETRIG"};
    for (int i = 0; i < kItemCount; ++i)
        addItem(items[i], i + 1);
    addListener(this);
    setColour(juce::ComboBox::textColourId, juce::Colour(0xff76abe0));
    OnValueChanged(GetCurrentValue());
}

MelvoraComboBox::~MelvoraComboBox()
{
    removeListener(this);
}

void MelvoraComboBox::OnValueChanged(const ParamValue& value)
{
    // Index 0 selects id 1. No notification is sent, so host changes are not written back.
    setSelectedId(NormalizedToIndex(value.GetFloat(), getNumItems()) + 1, juce::dontSendNotification);
}

void MelvoraComboBox::comboBoxChanged(juce::ComboBox*)
{
    const int k = getSelectedId();
    // Id 0 means no item is selected, so nothing is written.
    if (k == 0)
        return;
    GetHost()->SetParamValue(GetSource(), GetParamId(), ParamValue(IndexToNormalized(k - 1, getNumItems())));
}

// --- ControllerPopupMenu -----------------------------------------------------------------------

void ControllerPopupMenu::Fill(ParamId id, int32_t tickedIndex, EntryEnableDecider& decider)
{
    const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(id);
    addSectionHeader(FromUtf16(d.mTitle));
    // Item ids are i + 1, so a dismissed menu's result of 0 matches no value. A tickedIndex
    // outside 0..count−1 ticks nothing.
    for (int32_t i = 0; i < d.mValsNumber; ++i)
        addItem(i + 1, FromUtf16(d.GetValueName(i)), decider.IsEntryEnabled(i), i == tickedIndex);
}

// --- LabelController ---------------------------------------------------------------------------

LabelController::LabelController(ParamManagerInterface* host, const juce::String& text)
    : juce::Label(text, text), GuiParamController(host, kPolyphonyLimit)
{
    // At least 1, so a descriptor with no values still gives a usable count for the conversions.
    mValueCount = std::max(1, ParameterDescriptors::GetDescriptor(kPolyphonyLimit).mValsNumber);
    OnValueChanged(GetCurrentValue());
    UpdateText();
}

LabelController::~LabelController() = default;

void LabelController::OnValueChanged(const ParamValue& value)
{
    mIndex = NormalizedToIndex(value.GetFloat(), mValueCount);
    UpdateText();
}

void LabelController::UpdateText()
{
    // The label text and its hover tooltip both show the current value name.
    const juce::String text = FromUtf16(ParameterDescriptors::GetDescriptor(GetParamId()).GetValueName(mIndex));
    setText(text, juce::dontSendNotification);
    setTooltip(text);
}

void LabelController::mouseDown(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    // Held in a shared pointer so the copy captured by the asynchronous callback keeps the menu
    // alive until it closes.
    auto menu = std::make_shared<ControllerPopupMenu>();
    ControllerPopupMenu::EverythingEnabled all;
    menu->Fill(GetParamId(), mIndex, all);
    // If the label is deleted before the menu closes, the SafePointer turns null and the callback
    // does nothing.
    juce::Component::SafePointer<juce::Component> self(this);
    auto apply = [self](int result) {
        if (auto* label = dynamic_cast<LabelController*>(self.getComponent()))
            label->ApplyMenuChoice(result);
    };
    // When mShowMenu is set, it replaces the toolkit's asynchronous menu.
    if (mShowMenu)
        mShowMenu(*menu, apply);
    else
        menu->showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [menu, apply](int r) { apply(r); });
}

void LabelController::ApplyMenuChoice(int result)
{
    // A result of 0 means the menu was dismissed, so the value and text stay unchanged.
    if (result <= 0)
        return;
    // For example, result 3 selects index 2.
    mIndex = result - 1;
    GetHost()->SetParamValue(GetSource(), GetParamId(), ParamValue(IndexToNormalized(mIndex, mValueCount)));
    UpdateText();
    repaint();
    // Opens, shows and queues the hide of the tooltip, so the newly chosen value flashes up.
    GetHost()->BeginTooltip(GetParamId(), this);
    GetHost()->ShowParamTooltip(GetParamId(), this);
    GetHost()->ScheduleTooltipHide(GetParamId());
}

// --- ButtonView --------------------------------------------------------------------------------

ButtonView::ButtonView(ParamManagerInterface* host, ParamId id, juce::Colour& onColour, juce::Colour& offColour)
    : GuiParamView(host, id, 0), juce::TextButton(juce::String()), mOnColour(onColour), mOffColour(offColour)
{
}

ButtonView::~ButtonView() = default;

void ButtonView::OnDisplayValueChanged(const ParamValue& displayValue)
{
    const BaseUnicodeString* text = nullptr;
    if (displayValue.GetType() == kString32)
        text = displayValue.GetString32();
    else if (displayValue.GetType() == kString256)
        text = displayValue.GetString256();
    // Any value type other than the two text types is reported and leaves the button text
    // unchanged.
    if (!SYLO_ASSERT(text != nullptr))
        return;
    // The characters up to a terminating zero, within the text's length.
    juce::String out;
    // Stops at the stored length or at the first zero, whichever comes first; each buffer element
    // becomes one character.
    for (uint16_t i = 0; i < text->GetLength() && text->GetBuffer()[i] != 0; ++i)
        out += juce::String::charToString(static_cast<juce::juce_wchar>(text->GetBuffer()[i]));
    setButtonText(out);
}

void ButtonView::paintButton(juce::Graphics& g, bool over, bool down)
{
    const juce::Rectangle<float> r(2.0f, 2.0f, static_cast<float>(getWidth() - 4), static_cast<float>(getHeight() - 4));
    // The colours are held by reference, so a change made by their owner shows at the next paint.
    g.setColour(getToggleState() ? mOnColour : mOffColour);
    g.fillRoundedRectangle(r, 3.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(r, 3.0f, 1.0f);
    // The current look and feel draws the text over the rounded face.
    getLookAndFeel().drawButtonText(g, *this, over, down);
}

// --- MouseEnterGroup ---------------------------------------------------------------------------

class MouseEnterGroup::Helper : public juce::MouseListener, public juce::AsyncUpdater
{
public:
    explicit Helper(MouseEnterGroup& owner) : mOwner(owner) {}

    // Receives events from the watched component and from each of its children.
    void mouseEnter(const juce::MouseEvent& event) override { Store(event, true); }
    void mouseExit(const juce::MouseEvent& event) override { Store(event, false); }

    void handleAsyncUpdate() override
    {
        // Reports only a change from the last reported state, so an exit followed by an enter
        // before this runs reports nothing.
        if (mPendingInside == mReportedInside || !mLastEvent.has_value())
            return;
        mReportedInside = mPendingInside;
        if (mReportedInside)
            mOwner.OnMouseEnter(*mLastEvent);
        else
            mOwner.OnMouseExit(*mLastEvent);
    }

private:
    void Store(const juce::MouseEvent& event, bool inside)
    {
        mPendingInside = inside;
        // Reset, then emplace, because a mouse event cannot be assigned.
        mLastEvent.reset();
        // Stored relative to the watched component, so the owner gets its coordinates whichever
        // child fired the event.
        mLastEvent.emplace(event.getEventRelativeTo(mOwner.mWatched));
        // Several triggers before the message loop runs lead to one handleAsyncUpdate carrying the
        // latest state.
        triggerAsyncUpdate();
    }

    MouseEnterGroup& mOwner;
    bool mPendingInside = false;
    bool mReportedInside = false;
    std::optional<juce::MouseEvent> mLastEvent;
};

MouseEnterGroup::MouseEnterGroup(juce::Component* watched)
    : mWatched(watched), mHelper(std::make_unique<Helper>(*this))
{
    // A null component is reported and no listener is registered.
    if (SYLO_ASSERT(watched != nullptr))
        watched->addMouseListener(mHelper.get(), true);
}

juce::MouseListener& MouseEnterGroup::GetListener()
{
    return *mHelper;
}

MouseEnterGroup::~MouseEnterGroup()
{
    if (mWatched != nullptr)
        mWatched->removeMouseListener(mHelper.get());
    // Drops any queued report so that none reaches the owner while it is being destroyed.
    mHelper->cancelPendingUpdate();
}
} // namespace Sylo
