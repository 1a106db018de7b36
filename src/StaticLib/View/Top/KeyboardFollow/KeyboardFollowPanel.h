#pragma once
// The keyboard-follow tile of the modulation accordion. For now it only draws its background.
#include "WrapperLib/src/VST3/ParamManagerInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Sylo
{
class KeyboardFollowPanel : public juce::Component
{
public:
    explicit KeyboardFollowPanel(ParamManagerInterface* host);
    ~KeyboardFollowPanel() override;

    void paint(juce::Graphics& g) override;

private:
    juce::Image mBackground;
};
} // namespace Sylo
