#pragma once
// The panel above the front that opens and closes: a dark frame around the modulation editors and
// the effect pages, with a faint glass drawn over them.
#include "WrapperLib/src/VST3/ParamManagerInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Sylo
{
class SyloTopPanel : public juce::Component
{
public:
    explicit SyloTopPanel(ParamManagerInterface* host);
    ~SyloTopPanel() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override {}

private:
    ParamManagerInterface* mHost;
    juce::Image mBackground;
    juce::Image mOverlay;
};
} // namespace Sylo
