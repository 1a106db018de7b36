#include "src/StaticLib/View/Down/SyloMainPanel.h"

#include "WrapperLib/src/Params/BaseParameter.h"
#include "src/StaticLib/View/Down/SyloAboutPanel.h"
#include "src/StaticLib/View/SyloFrontLayout.h"
#include "src/StaticLib/View/SyloImages.h"

namespace Sylo
{
void ToggleTopPanel(ParamManagerInterface* host, uint32_t source)
{
    float current = 0.0f;
    if (BaseParameter* param = host->GetParameter(InternalParamIds::kTopPanelOpen))
        current = param->GetValue().GetFloat();
    host->SetParamValue(source, InternalParamIds::kTopPanelOpen, ParamValue(1.0f - current));
}

SyloMainPanel::SyloMainPanel(ParamManagerInterface* host)
    : mHost(host), mBackground(SyloImages::Load(SyloImageId::kMainBackground))
{
    setOpaque(true);
    mTopPanelWriter = std::make_unique<OwnableGuiParamController<SyloMainPanel>>(host, InternalParamIds::kTopPanelOpen);
    // The sound panels come in front of the background here; the about box lies above them all.
    mAbout = std::make_unique<SyloAboutPanel>();
    addChildComponent(*mAbout);
}

SyloMainPanel::~SyloMainPanel()
{
    mAbout.reset();
    mTopPanelWriter.reset();
}

void SyloMainPanel::resized()
{
    mAbout->setBounds(0, 0, getWidth(), getHeight());
}

void SyloMainPanel::mouseDown(const juce::MouseEvent& event)
{
    const int x = event.getPosition().x;
    const int y = event.getPosition().y;
    if (y <= SyloFrontLayout::kMainRimBottom)
    {
        ToggleTopPanel(mHost, mTopPanelWriter->GetSource());
        return;
    }
    const SyloRect badge = SyloFrontLayout::kAboutBadge;
    if (x > badge.mX - 1 && x < badge.mX + badge.mW && y > badge.mY - 1 && y < badge.mY + badge.mH)
        ShowAboutBox();
}

void SyloMainPanel::ShowAboutBox()
{
    mAbout->setVisible(true);
    mAbout->toFront(false);
}

void SyloMainPanel::paint(juce::Graphics& g)
{
    if (mBackground.isValid())
        g.drawImage(mBackground, 0, 0, getWidth(), getHeight(), 0, 0, mBackground.getWidth(), mBackground.getHeight());
}
} // namespace Sylo
