#pragma once
// Placeholders that the layout gives no width: each only fills its bounds with a flat colour.
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Sylo
{
class SyloSoundDesignPanel : public juce::Component
{
public:
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff008000)); }
};

class SyloTuningPanel : public juce::Component
{
public:
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xffffffff)); }
};

class SyloTuningAndSdPanel : public juce::Component
{
public:
    SyloTuningAndSdPanel();
    ~SyloTuningAndSdPanel() override;
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xffffff00)); }
    void resized() override;

private:
    std::unique_ptr<SyloSoundDesignPanel> mSoundDesign;
    std::unique_ptr<SyloTuningPanel> mTuning;
};
} // namespace Sylo
