#include "src/StaticLib/View/Top/KeyboardFollow/KeyboardFollowPanel.h"

#include "src/StaticLib/View/SyloImages.h"

namespace Sylo
{
KeyboardFollowPanel::KeyboardFollowPanel(ParamManagerInterface*)
    : mBackground(SyloImages::Load(SyloImageId::kKbFollowBackground))
{
    setName("KeyboardFollowPanel");
    setSize(mBackground.isValid() ? mBackground.getWidth() : 453, mBackground.isValid() ? mBackground.getHeight() : 164);
}

KeyboardFollowPanel::~KeyboardFollowPanel() = default;

void KeyboardFollowPanel::paint(juce::Graphics& g)
{
    if (mBackground.isValid())
        g.drawImageAt(mBackground, 0, 0);
}
} // namespace Sylo
