/*
 * Builds the voice programmer tile at fixed positions over its background image and ties the row
 * buttons to the grid. Clicking a row button shows that row in the grid. Its Clear menu choice
 * sets every board's bar in that row back to the middle. The panel listens to each row button both
 * as a button and as a row listener, and unhooks itself from both before the buttons are
 * destroyed.
 */
#include "src/StaticLib/View/Top/VoiceProgrammer/VoiceProgrammerPanel.h"

#include "JuceMelvoraLib/src/MelvoraWidgets.h"
#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/BaseParameter.h"
#include "src/StaticLib/View/SyloColours.h"
#include "src/StaticLib/View/SyloImages.h"
#include "src/StaticLib/View/Top/VoiceProgrammer/VoiceProgrammerEditComponent.h"
#include "src/StaticLib/View/Widgets/SyloOnOffToggle.h"

namespace Sylo
{

VoiceProgrammerPanel::VoiceProgrammerPanel(ParamManagerInterface* host)
    : mHost(host), mBackground(SyloImages::Load(SyloImageId::kVoiceProgrammerBackground))
{
    setName("VoiceProgrammerPanel");
    const SyloImageData on = SyloImages::Get(SyloImageId::kSmallToggleOn);
    const SyloImageData off = SyloImages::Get(SyloImageId::kSmallToggleOff);
    mOnOff = std::make_unique<SyloOnOffToggle>(host, VoiceProgrammer::kOnOff, on.mData, on.mSize, off.mData, off.mSize,
                                               true);
    addAndMakeVisible(*mOnOff);

    mGrid = std::make_unique<VoiceProgrammerEditComponent>(host);
    addAndMakeVisible(*mGrid);
    // The grid takes a fixed place inside the background; its 362 px width gives each of the 8
    // columns 45 px.
    mGrid->setBounds(87, 25, 362, 146);

    mPlayingModes = std::make_unique<MelvoraComboBox>(host);
    addAndMakeVisible(*mPlayingModes);

    for (int32_t k = 0; k < VoiceProgrammer::kRows; ++k)
    {
        auto& button = mRowButtons[static_cast<size_t>(k)];
        // Row k gets destination id assign-param + k and on/off id 127 + k, and the panel is both
        // its click listener and its clear listener.
        button = SyloMultiTimbralParamButton::MakeRow(host, InternalParamIds::kVoiceProgrammerAssignParam + static_cast<ParamId>(k),
                                                      VoiceProgrammer::kFirstRowOnOff + static_cast<ParamId>(k), k, this, this);
        button->setBounds(4, 24 + 20 * k, 82, 19);
        addAndMakeVisible(*button);
    }
    // Row 0 starts selected to match the grid's first shown row; dontSendNotification keeps this
    // from reaching buttonClicked.
    mRowButtons[0]->setToggleState(true, juce::dontSendNotification);
    if (mBackground.isValid())
        setSize(mBackground.getWidth(), mBackground.getHeight());
}

VoiceProgrammerPanel::~VoiceProgrammerPanel()
{
    for (auto& button : mRowButtons)
    {
        button->removeListener(this);
        button->RemoveRowListener(this);
    }
    mOnOff.reset();
    mPlayingModes.reset();
    mGrid.reset();
    for (auto& button : mRowButtons)
        button.reset();
}

void VoiceProgrammerPanel::paint(juce::Graphics& g)
{
    if (mBackground.isValid())
        g.drawImageAt(mBackground, 0, 0);
}

void VoiceProgrammerPanel::resized()
{
    mOnOff->setTopLeftPosition(5, 3);
    // The list would show through the title bars of the tiles below while the tile is closed or
    // moving, so it is only placed in view when the tile is fully open.
    if (mBackground.isValid() && getHeight() == mBackground.getHeight())
        mPlayingModes->setBounds(5, getHeight() - 18, 70, 15);
    else
        mPlayingModes->setBounds(getWidth(), getHeight(), 70, 15);
}

int32_t VoiceProgrammerPanel::RowOf(const juce::Button* button) const
{
    for (int32_t k = 0; k < VoiceProgrammer::kRows; ++k)
        if (mRowButtons[static_cast<size_t>(k)].get() == button)
            return k;
    // -1 marks a button that is not one of the six rows; both callers assert on it.
    return -1;
}

void VoiceProgrammerPanel::buttonClicked(juce::Button* button)
{
    const int32_t row = RowOf(button);
    if (!SYLO_ASSERT(row >= 0))
        return;
    mGrid->SelectRow(row);
}

void VoiceProgrammerPanel::OnRowCleared(SyloMultiTimbralParamButton* button)
{
    const int32_t row = RowOf(button);
    if (!SYLO_ASSERT(row >= 0))
        return;
    for (int32_t j = 0; j < VoiceProgrammer::kBoards; ++j)
        mGrid->GetBar(j, row)->SetValue(0.5f);
}
} // namespace Sylo
