/*
 * Builds the modulation matrix tile and its slots, and turns menu choices into parameter writes. A
 * click on a slot button reads the current source and destination indices from the host. It then
 * fills a popup menu in which DecideIfSourceIsEnabled or DecideIfDestIsEnabled disables the
 * entries that cannot pair with the slot's other half. A choice is written to the parameter
 * through the slot's own controller. ModulationMatrixPanel creates the toggle and eight slots with
 * consecutive parameter ids and lays them out in two columns.
 */
#include "src/StaticLib/View/Top/ModulationMatrix/ModulationMatrixPanel.h"

#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/ConnectionDescriptors.h"
#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/BaseParameter.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "src/StaticLib/View/SyloColours.h"
#include "src/StaticLib/View/SyloImages.h"
#include "src/StaticLib/View/Widgets/SyloKnob.h"
#include "src/StaticLib/View/Widgets/SyloOnOffToggle.h"

#include <algorithm>

namespace Sylo
{
bool DecideIfSourceIsEnabled::IsEntryEnabled(int32_t index)
{
    // The index is the candidate source, tested against the slot's fixed destination.
    return MatrixConnectionsInfos::IsSourceAllowedForDest(index, mDestination);
}

bool DecideIfDestIsEnabled::IsEntryEnabled(int32_t index)
{
    // Here the index is the candidate destination, tested against the slot's fixed source.
    return MatrixConnectionsInfos::IsSourceAllowedForDest(mSource, index);
}

// --- MatrixSlotComponent ----------------------------------------------------------------------

MatrixSlotComponent::MatrixSlotComponent(ParamManagerInterface* host, ParamId sourceId, ParamId destinationId,
                                         ParamId amountId)
    : mHost(host)
{
    setName("MatrixSlotComponent");
    // These controllers provide the source that ApplyMenuChoice writes through.
    mSourceController = std::make_unique<OwnableGuiParamController<MatrixSlotComponent>>(host, sourceId);
    mDestinationController = std::make_unique<OwnableGuiParamController<MatrixSlotComponent>>(host, destinationId);
    mSourceId = sourceId;
    mDestinationId = destinationId;
    // One loop builds both buttons, and the pointer comparison picks the parameter each one shows.
    // mClear, from the MatrixSlotColours base, is already set, because base classes are
    // constructed before members.
    for (auto* button : {&mSourceButton, &mDestinationButton})
    {
        *button =
            std::make_unique<ButtonView>(host, button == &mSourceButton ? sourceId : destinationId, mClear, mClear);
        (*button)->setColour(juce::TextButton::textColourOffId, juce::Colour(SyloColours::kText));
        (*button)->setColour(juce::TextButton::textColourOnId, juce::Colour(SyloColours::kText));
        addAndMakeVisible(**button);
    }
    const SyloImageData strip = SyloImages::Get(SyloImageId::kMatrixKnob);
    // The amount knob draws its frames from the matrix knob image strip.
    mAmount = std::make_unique<SyloFxKnob>(host, amountId, strip.mData, strip.mSize);
    addAndMakeVisible(*mAmount);
    mAmount->setSliderStyle(juce::Slider::RotaryVerticalDrag);
    // Both buttons report to buttonClicked, which tells them apart by pointer.
    mSourceButton->addListener(this);
    mDestinationButton->addListener(this);
    setSize(kWidth, kHeight);
}

MatrixSlotComponent::~MatrixSlotComponent()
{
    // Unhooks from the buttons before they are destroyed; the controllers are released last.
    mSourceButton->removeListener(this);
    mDestinationButton->removeListener(this);
    mSourceButton.reset();
    mDestinationButton.reset();
    mAmount.reset();
    mSourceController.reset();
    mDestinationController.reset();
}

void MatrixSlotComponent::resized()
{
    // Layout in the 202-pixel slot: source button from 1 to 78, knob from 83, destination button
    // from 122 to 199.
    mSourceButton->setBounds(1, 8, 77, 17);
    mAmount->setTopLeftPosition(83, 3);
    mDestinationButton->setBounds(122, 8, 77, 17);
}

int32_t MatrixSlotComponent::IndexOf(ParamId id) const
{
    // A parameter the host does not know reads as entry 0.
    BaseParameter* parameter = mHost->GetParameter(id);
    if (parameter == nullptr)
        return 0;
    // The plain value is the entry index, truncated to an integer.
    return static_cast<int32_t>(parameter->GetPlainValue());
}

void MatrixSlotComponent::buttonClicked(juce::Button* button)
{
    // Both current indices are read, so the menu for one half can disable the entries that do not
    // pair with the other.
    const int32_t source = IndexOf(mSourceId);
    const int32_t destination = IndexOf(mDestinationId);
    ParamId id = 0;
    // The menu is shared so the async callback below can keep it alive until it closes.
    auto menu = std::make_shared<ControllerPopupMenu>();
    if (button == mSourceButton.get())
    {
        DecideIfSourceIsEnabled decider(destination);
        menu->Fill(mSourceId, source, decider);
        id = mSourceId;
    }
    else if (button == mDestinationButton.get())
    {
        DecideIfDestIsEnabled decider(source);
        menu->Fill(mDestinationId, destination, decider);
        id = mDestinationId;
    }
    else
    {
        // Any other button is ignored.
        return;
    }
    // The choice is applied when the menu closes; the slot may be gone by then.
    juce::Component::SafePointer<MatrixSlotComponent> self(this);
    auto apply = [self, id](int result)
    {
        if (self != nullptr)
            self->ApplyMenuChoice(id, result);
    };
    // Tests install mShowMenu to answer at once; otherwise the menu opens asynchronously at the
    // button.
    if (mShowMenu)
        mShowMenu(*menu, *button, apply);
    else
        menu->showMenuAsync(juce::PopupMenu::Options().withTargetComponent(button), [menu, apply](int r) { apply(r); });
}

void MatrixSlotComponent::ApplyMenuChoice(ParamId id, int result)
{
    // A result of 0 means dismissed; negative results are ignored as well.
    if (result <= 0)
        return;
    // Only the slot's own two parameters are written; any other id is dropped.
    GuiParamController* controller = id == mSourceId        ? mSourceController.get()
                                     : id == mDestinationId ? mDestinationController.get()
                                                            : nullptr;
    if (controller == nullptr)
        return;
    // The entry count comes from the parameter's descriptor, with at least 1.
    const int32_t count = std::max(1, ParameterDescriptors::GetDescriptor(id).mValsNumber);
    // Menu results are 1-based, so entry 3 becomes index 2 before it is converted to the 0..1
    // range.
    const float v = IndexToNormalized(result - 1, count);
    if (!SYLO_ASSERT(v >= 0.0f && v <= 1.0f))
        return;
    // The write goes through the host, tagged with the controller's source.
    mHost->SetParamValue(controller->GetSource(), id, ParamValue(v));
}

// --- ModulationMatrixPanel --------------------------------------------------------------------

ModulationMatrixPanel::ModulationMatrixPanel(ParamManagerInterface* host)
    : mHost(host), mBackground(SyloImages::Load(SyloImageId::kMatrixBackground))
{
    setName("ModulationMatrixPanel");
    const SyloImageData on = SyloImages::Get(SyloImageId::kSmallToggleOn);
    const SyloImageData off = SyloImages::Get(SyloImageId::kSmallToggleOff);
    // The toggle drives parameter kOnOff (143) and uses the small on/off images.
    mOnOff = std::make_unique<SyloOnOffToggle>(host, kOnOff, on.mData, on.mSize, off.mData, off.mSize, true);
    addAndMakeVisible(*mOnOff);
    for (int32_t k = 0; k < kSlots; ++k)
    {
        auto& slot = mSlots[static_cast<size_t>(k)];
        // Slot k uses the k-th source, destination and amount ids; for example, slot 3 gets amount
        // id 144 + 3 = 147.
        slot = std::make_unique<MatrixSlotComponent>(host, InternalParamIds::kMatrixSource + static_cast<ParamId>(k),
                                                     InternalParamIds::kMatrixDestination + static_cast<ParamId>(k),
                                                     kFirstAmount + static_cast<ParamId>(k));
        addAndMakeVisible(*slot);
    }
    // The panel takes the background image's size; if the image is invalid, the size is left
    // unchanged.
    if (mBackground.isValid())
        setSize(mBackground.getWidth(), mBackground.getHeight());
}

ModulationMatrixPanel::~ModulationMatrixPanel()
{
    mOnOff.reset();
    for (auto& slot : mSlots)
        slot.reset();
}

void ModulationMatrixPanel::resized()
{
    mOnOff->setTopLeftPosition(5, 3);
    // Slots 0-3 fill the left column at x 19, and slots 4-7 the right one at slot width + 34 =
    // 236. Rows are 32 apart from y 31, so slot 5 lands at (236, 63).
    for (int32_t k = 0; k < kSlots; ++k)
    {
        MatrixSlotComponent& slot = GetSlot(k);
        const int x = k < 4 ? 19 : slot.getWidth() + 34;
        slot.setTopLeftPosition(x, 32 * (k % 4) + 31);
    }
}

void ModulationMatrixPanel::paint(juce::Graphics& g)
{
    if (mBackground.isValid())
        g.drawImageAt(mBackground, 0, 0);
}
} // namespace Sylo
