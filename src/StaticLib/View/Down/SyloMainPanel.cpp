#include "src/StaticLib/View/Down/SyloMainPanel.h"

#include "src/StaticLib/View/SyloImages.h"

namespace Sylo
{
SyloMainPanel::SyloMainPanel(ParamManagerInterface* host)
    : mHost(host), mBackground(SyloImages::Load(SyloImageId::kMainBackground))
{
    setOpaque(true);
}

SyloMainPanel::~SyloMainPanel() = default;

void SyloMainPanel::paint(juce::Graphics& g)
{
    if (mBackground.isValid())
        g.drawImage(mBackground, 0, 0, getWidth(), getHeight(), 0, 0, mBackground.getWidth(), mBackground.getHeight());
}
} // namespace Sylo
