#pragma once
// The instrument's front: the whole front artwork under every sound control and the keyboard, the
// dark rim that opens and closes the top panel, and the badge that opens the about box.
#include "JuceMelvoraLib/src/GuiParamController.h"
#include "WrapperLib/src/VST3/ParamManagerInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Sylo
{
class SyloAboutPanel;

class SyloMainPanel : public juce::Component
{
public:
    explicit SyloMainPanel(ParamManagerInterface* host);
    ~SyloMainPanel() override;

    void mouseDown(const juce::MouseEvent& event) override;
    bool hitTest(int, int) override { return true; }
    void paint(juce::Graphics& g) override;
    void resized() override;

    void ShowAboutBox();
    SyloAboutPanel* GetAboutPanel() const { return mAbout.get(); }

private:
    ParamManagerInterface* mHost;
    juce::Image mBackground;
    // Gives the panel a change source of its own for writing the top panel's state.
    std::unique_ptr<OwnableGuiParamController<SyloMainPanel>> mTopPanelWriter;
    std::unique_ptr<SyloAboutPanel> mAbout;
};

// Writes 1 - the current value of the top panel's state (a click on a rim).
void ToggleTopPanel(ParamManagerInterface* host, uint32_t source);
} // namespace Sylo
