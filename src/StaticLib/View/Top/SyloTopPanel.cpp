/*
 * Holds the modulations and effects panels side by side over a stretched background, with an
 * overlay painted over them. A click on its top rim toggles the top panel's open state. These
 * writes go through a controller for "top panel open" that the panel keeps for this purpose.
 */
#include "src/StaticLib/View/Top/SyloTopPanel.h"

#include "src/StaticLib/View/Down/SyloMainPanel.h"
#include "src/StaticLib/View/SyloFrontLayout.h"
#include "src/StaticLib/View/SyloImages.h"
#include "src/StaticLib/View/Top/SyloFXEditionPanel.h"
#include "src/StaticLib/View/Top/SyloModulationsPanel.h"

namespace Sylo
{
SyloTopPanel::SyloTopPanel(ParamManagerInterface* host)
    : mHost(host),
      mBackground(SyloImages::Load(SyloImageId::kTopPanelBackground)),
      mOverlay(SyloImages::Load(SyloImageId::kTopPanelOverlay))
{
    setName("SyloTopPanel");
    mTopPanelWriter = std::make_unique<OwnableGuiParamController<SyloTopPanel>>(host, InternalParamIds::kTopPanelOpen);
    mModulations = std::make_unique<SyloModulationsPanel>(host);
    // Fixed bounds: modulations from x 23 to 495 and effects from 495 to 868, both 215 high at y
    // 24.
    mModulations->setBounds(23, 24, 472, 215);
    addAndMakeVisible(*mModulations);
    mFxEdition = std::make_unique<SyloFXEditionPanel>(host);
    mFxEdition->setBounds(495, 24, 373, 215);
    addAndMakeVisible(*mFxEdition);
}

SyloTopPanel::~SyloTopPanel() = default;

void SyloTopPanel::mouseDown(const juce::MouseEvent& event)
{
    // Its top rim closes (or opens) the panel.
    if (event.getPosition().y <= SyloFrontLayout::kTopRimBottom)
        ToggleTopPanel(mHost, mTopPanelWriter->GetSource());
}

void SyloTopPanel::paint(juce::Graphics& g)
{
    if (mBackground.isValid())
        g.drawImage(mBackground, 0, 0, getWidth(), getHeight(), 0, 0, mBackground.getWidth(), mBackground.getHeight());
}

void SyloTopPanel::paintOverChildren(juce::Graphics& g)
{
    // Drawn after the children, so it lies over both panels.
    if (mOverlay.isValid())
        g.drawImage(mOverlay, 0, 0, getWidth(), getHeight(), 0, 0, mOverlay.getWidth(), mOverlay.getHeight());
}
} // namespace Sylo
