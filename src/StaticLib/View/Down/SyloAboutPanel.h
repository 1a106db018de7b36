#pragma once
// The about box: covers the whole main panel when shown; any click on it hides it again.
#include <juce_gui_basics/juce_gui_basics.h>

namespace Sylo
{
class SyloAboutPanel : public juce::Component
{
public:
    SyloAboutPanel();
    ~SyloAboutPanel() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    // The three lines printed on the about image: product and version, build date, notice.
    static juce::String GetText();
};
} // namespace Sylo
