#pragma once
// The top panel's effect accordion: a vertical title strip and the three effect pages in a tile
// group. Besides its title bars it follows "Currently open FX", which the front panel's effect
// titles write.
#include "JuceMelvoraLib/src/GuiParamController.h"
#include "JuceMelvoraLib/src/MelvoraTileGroup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Sylo
{
class SyloDistoEditPanel;
class SyloChorusEditPanel;
class SyloDelayEditPanel;

class SyloFXEditionPanel : public juce::Component, public GuiParamView
{
public:
    explicit SyloFXEditionPanel(ParamManagerInterface* host);
    ~SyloFXEditionPanel() override;

    void OnDisplayValueChanged(const ParamValue& value) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    MelvoraTileGroup<3>& GetGroup() { return *mGroup; }
    SyloDistoEditPanel& GetDisto() { return *mDisto; }
    SyloChorusEditPanel& GetChorus() { return *mChorus; }
    SyloDelayEditPanel& GetDelay() { return *mDelay; }

private:
    juce::Image mTitleStrip;
    std::unique_ptr<SyloDistoEditPanel> mDisto;
    std::unique_ptr<SyloDelayEditPanel> mDelay;
    std::unique_ptr<SyloChorusEditPanel> mChorus;
    std::unique_ptr<MelvoraTileGroup<3>> mGroup;
};
} // namespace Sylo
