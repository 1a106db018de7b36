#pragma once
// The instrument's front: the whole front artwork under every sound control and the keyboard.
#include "WrapperLib/src/VST3/ParamManagerInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Sylo
{
class SyloMainPanel : public juce::Component
{
public:
    explicit SyloMainPanel(ParamManagerInterface* host);
    ~SyloMainPanel() override;

    bool hitTest(int, int) override { return true; }
    void paint(juce::Graphics& g) override;
    void resized() override {}

    void ShowAboutBox() {}

private:
    ParamManagerInterface* mHost;
    juce::Image mBackground;
};
} // namespace Sylo
