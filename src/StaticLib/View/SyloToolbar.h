#pragma once
// The strip across the top of the instrument's window. For now it draws its background; the
// preset browser and the global switches are placed on it later.
#include "WrapperLib/src/VST3/ParamManagerInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Sylo
{
class SyloToolbar : public juce::Component
{
public:
    explicit SyloToolbar(ParamManagerInterface* host);
    ~SyloToolbar() override;

    void paint(juce::Graphics& g) override;

private:
    ParamManagerInterface* mHost;
    juce::Image mBackground;
};
} // namespace Sylo
