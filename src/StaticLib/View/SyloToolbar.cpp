#include "src/StaticLib/View/SyloToolbar.h"

#include "src/StaticLib/View/SyloImages.h"

namespace Sylo
{
SyloToolbar::SyloToolbar(ParamManagerInterface* host)
    : mHost(host), mBackground(SyloImages::Load(SyloImageId::kToolbarBackground))
{
    setOpaque(true);
}

SyloToolbar::~SyloToolbar() = default;

void SyloToolbar::paint(juce::Graphics& g)
{
    if (mBackground.isValid())
        g.drawImage(mBackground, 0, 0, getWidth(), getHeight(), 0, 0, mBackground.getWidth(), mBackground.getHeight());
    else
        g.fillAll(juce::Colours::black);
}
} // namespace Sylo
