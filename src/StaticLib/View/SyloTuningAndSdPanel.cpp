/*
 * Lays out a container that owns a sound design panel and a tuning panel, shows both on
 * construction, and on each resize places them at rectangles read from the shared coordinate
 * table.
 */
#include "src/StaticLib/View/SyloTuningAndSdPanel.h"

#include "src/StaticLib/View/SyloViewCoords.h"

namespace Sylo
{
SyloTuningAndSdPanel::SyloTuningAndSdPanel()
    : mSoundDesign(std::make_unique<SyloSoundDesignPanel>()), mTuning(std::make_unique<SyloTuningPanel>())
{
    addAndMakeVisible(*mSoundDesign);
    addAndMakeVisible(*mTuning);
}

SyloTuningAndSdPanel::~SyloTuningAndSdPanel() = default;

void SyloTuningAndSdPanel::resized()
{
    const auto G = SyloViewCoords::Get;
    mSoundDesign->setBounds(G(103), G(104), G(105), G(106));
    mTuning->setBounds(G(99), G(100), G(101), G(102));
}
} // namespace Sylo
