/*
 * Lays out the modulation tiles: the keyboard follow, voice programmer and matrix panels. The
 * panel owns them and places them in a three-tile group that only refers to them, with a title
 * strip painted at the left.
 */
#include "src/StaticLib/View/Top/SyloModulationsPanel.h"

#include "src/StaticLib/View/SyloImages.h"
#include "src/StaticLib/View/Top/KeyboardFollow/KeyboardFollowPanel.h"
#include "src/StaticLib/View/Top/ModulationMatrix/ModulationMatrixPanel.h"
#include "src/StaticLib/View/Top/VoiceProgrammer/VoiceProgrammerPanel.h"

namespace Sylo
{
SyloModulationsPanel::SyloModulationsPanel(ParamManagerInterface* host)
    : mTitleStrip(SyloImages::Load(SyloImageId::kModulationsTitleStrip))
{
    setName("SyloModulationsPanel");
    mMatrix = std::make_unique<ModulationMatrixPanel>(host);
    mKeyboardFollow = std::make_unique<KeyboardFollowPanel>(host);
    mVoiceProgrammer = std::make_unique<VoiceProgrammerPanel>(host);
    mGroup = std::make_unique<MelvoraTileGroup<3>>();
    // Tile order is keyboard follow 0, voice programmer 1, matrix 2; index 0, keyboard follow,
    // starts expanded.
    juce::Component* tiles[3] = {mKeyboardFollow.get(), mVoiceProgrammer.get(), mMatrix.get()};
    for (int32_t i = 0; i < 3; ++i)
    {
        mGroup->SetTile(i, tiles[i]);
        mGroup->addAndMakeVisible(*tiles[i]);
    }
    mGroup->SetExpandedIndex(0);
    addAndMakeVisible(*mGroup);
}

SyloModulationsPanel::~SyloModulationsPanel()
{
    // The group goes first: it only refers to the tiles.
    mGroup.reset();
    mVoiceProgrammer.reset();
    mKeyboardFollow.reset();
    mMatrix.reset();
}

void SyloModulationsPanel::paint(juce::Graphics& g)
{
    if (mTitleStrip.isValid())
        g.drawImageAt(mTitleStrip, 1, 1);
}

void SyloModulationsPanel::resized()
{
    // The group starts at x 18, right of the title strip, and is 455 wide.
    mGroup->setBounds(18, 0, 455, getHeight());
}
} // namespace Sylo
