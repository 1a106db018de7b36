/*
 * Implements the voice programmer's row buttons. Each shows its row number in its row's colours,
 * toggles as one of a radio group and carries an on/off toggle at its right edge. A controller
 * follows the destination parameter and keeps the current destination index. A right click opens a
 * menu of destinations plus a Clear item. A chosen destination is written through the controller,
 * and Clear is passed to every registered row listener. The menu runs asynchronously, so its
 * choice reaches the button only if the button still exists.
 */
#include "src/StaticLib/View/Widgets/SyloMultiTimbralParamButton.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/BaseParameter.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "src/StaticLib/View/SyloColours.h"
#include "src/StaticLib/View/SyloImages.h"
#include "src/StaticLib/View/Widgets/SyloOnOffToggle.h"

#include <algorithm>

namespace Sylo
{
namespace
{
// The characters of a text value up to a terminating zero; none for another type (reported).
juce::String TextOf(const ParamValue& value)
{
    const BaseUnicodeString* text = nullptr;
    if (value.GetType() == kString32)
        text = value.GetString32();
    else if (value.GetType() == kString256)
        text = value.GetString256();
    if (!SYLO_ASSERT(text != nullptr))
        return {};
    juce::String out;
    // Stops at the stored length or at the first zero, whichever comes first; each buffer element
    // becomes one character.
    for (uint16_t i = 0; i < text->GetLength() && text->GetBuffer()[i] != 0; ++i)
        out += juce::String::charToString(static_cast<juce::juce_wchar>(text->GetBuffer()[i]));
    return out;
}
} // namespace

std::unique_ptr<SyloMultiTimbralParamButton> SyloMultiTimbralParamButton::MakeRow(ParamManagerInterface* host,
                                                                                  ParamId destinationId,
                                                                                  ParamId onOffId, int32_t row,
                                                                                  juce::Button::Listener* clicks,
                                                                                  Listener* clears)
{
    auto button = std::make_unique<SyloMultiTimbralParamButton>(host, destinationId, onOffId,
                                                                juce::Colour(SyloColours::kRowLight[row]),
                                                                juce::Colour(SyloColours::kRowDark[row]));
    // If the destination parameter is missing, the tooltip is left unset.
    if (BaseParameter* parameter = host->GetParameter(destinationId))
        button->setTooltip(TextOf(parameter->GetDisplayValue(0)));
    // The label counts rows from 1: row 0 reads "1".
    button->setButtonText(juce::String(row + 1));
    button->setClickingTogglesState(true);
    // All six row buttons share radio group 1, so turning one on turns the others off.
    button->setRadioGroupId(1);
    button->addListener(clicks);
    button->AddRowListener(clears);
    return button;
}

SyloMultiTimbralParamButton::SyloMultiTimbralParamButton(ParamManagerInterface* host, ParamId destinationId,
                                                         ParamId onOffId, juce::Colour onColour, juce::Colour offColour)
    : SyloRowButtonColours(onColour, offColour), ButtonView(host, destinationId, mRowOnColour, mRowOffColour)
{
    // Kept at least 1, so the index conversions always get a positive count.
    mValueCount = std::max(1, ParameterDescriptors::GetDescriptor(destinationId).mValsNumber);
    // The controller calls OnDestinationChanged when the destination changes, keeping
    // mDestinationIndex current for the Change menu.
    mController = std::make_unique<OwnableGuiParamController<SyloMultiTimbralParamButton>>(
        host, destinationId, this, &SyloMultiTimbralParamButton::OnDestinationChanged);
    const SyloImageData on = SyloImages::Get(SyloImageId::kSmallToggleOn);
    const SyloImageData off = SyloImages::Get(SyloImageId::kSmallToggleOff);
    mOnOff = std::make_unique<SyloOnOffToggle>(host, onOffId, on.mData, on.mSize, off.mData, off.mSize, true);
    addAndMakeVisible(*mOnOff);
}

SyloMultiTimbralParamButton::~SyloMultiTimbralParamButton()
{
    // Before the face stops listening to the destination.
    mController.reset();
    mOnOff.reset();
    mListeners.clear();
}

void SyloMultiTimbralParamButton::OnDestinationChanged(ParamId, const ParamValue& value)
{
    // The normalized value becomes an index over mValueCount values.
    mDestinationIndex = NormalizedToIndex(value.GetFloat(), mValueCount);
}

void SyloMultiTimbralParamButton::resized()
{
    // The toggle is pinned 2 px from the right edge and 1 px from the top.
    mOnOff->setTopLeftPosition(getWidth() - mOnOff->getWidth() - 2, 1);
}

void SyloMultiTimbralParamButton::paintButton(juce::Graphics& g, bool over, bool)
{
    const bool on = getToggleState();
    // A selected row is filled in its row colour, a hovered one in its off colour and any other in
    // the idle fill. Only hovering adds the white outline.
    const juce::Colour fill = on ? mRowOnColour : (over ? mRowOffColour : juce::Colour(kIdleFill));
    const juce::Colour outline = over ? juce::Colours::white : fill;
    const int toggleWidth = mOnOff->getWidth();
    // The face stops 6 px short of the toggle so the two never overlap.
    const juce::Rectangle<float> face(2.0f, 1.0f, static_cast<float>(getWidth() - toggleWidth - 6),
                                      static_cast<float>(getHeight() - 2));
    g.setColour(fill);
    g.fillRoundedRectangle(face, 3.0f);
    g.setColour(outline);
    g.drawRoundedRectangle(face, 3.0f, 1.0f);
    g.setColour(on ? juce::Colours::black : juce::Colours::white);
    g.setFont(kFontHeight);
    g.drawFittedText(getButtonText(), 4, 1, getWidth() - toggleWidth - 8, getHeight() - 2,
                     juce::Justification::centredLeft, 1, 0.7f);
}

void SyloMultiTimbralParamButton::mouseDown(const juce::MouseEvent& event)
{
    // Every click except the right button behaves as a normal button press; the right button opens
    // the menu.
    if (!event.mods.isRightButtonDown())
    {
        ButtonView::mouseDown(event);
        return;
    }
    // Shared so that the async callback's copy keeps the menu alive until it closes.
    auto menu = std::make_shared<juce::PopupMenu>();
    ControllerPopupMenu change;
    ControllerPopupMenu::EverythingEnabled all;
    // ApplyMenuChoice reads Change item n as destination index n - 1.
    change.Fill(GetDestinationId(), mDestinationIndex, all);
    menu->addSubMenu("Change", change);
    menu->addItem(GetClearItemId(), "Clear");
    // The choice is applied when the menu closes; the button may be gone by then.
    juce::Component::SafePointer<juce::Component> self(this);
    auto apply = [self](int result) {
        if (auto* button = dynamic_cast<SyloMultiTimbralParamButton*>(self.getComponent()))
            button->ApplyMenuChoice(result);
    };
    // When a mShowMenu hook is set, it presents the menu instead of the async popup.
    if (mShowMenu)
        mShowMenu(*menu, apply);
    else
        menu->showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [menu, apply](int r) { apply(r); });
}

void SyloMultiTimbralParamButton::ApplyMenuChoice(int result)
{
    // 0 means the menu was dismissed.
    if (result <= 0)
        return;
    // Clear is tested before the range check, so its id is handled even if it lies above the value
    // count.
    if (result == GetClearItemId())
    {
        // A copy: a listener may remove itself while it clears.
        const std::vector<Listener*> listeners = mListeners;
        for (Listener* listener : listeners)
            listener->OnRowCleared(this);
        return;
    }
    // An id beyond the destination's value count is ignored.
    if (result > mValueCount)
        return;
    // Item 3 picks index 2, which is written as IndexToNormalized(2, mValueCount) with the
    // controller's own change source.
    mDestinationIndex = result - 1;
    mController->GetHost()->SetParamValue(mController->GetSource(), GetDestinationId(),
                                          ParamValue(IndexToNormalized(mDestinationIndex, mValueCount)));
}

void SyloMultiTimbralParamButton::AddRowListener(Listener* listener)
{
    // Null and duplicate listeners are ignored, so each listener hears a clear once.
    if (listener != nullptr && std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end())
        mListeners.push_back(listener);
}

void SyloMultiTimbralParamButton::RemoveRowListener(Listener* listener)
{
    // Removes every entry for the listener; removing one that is not registered does nothing.
    mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), listener), mListeners.end());
}
} // namespace Sylo
