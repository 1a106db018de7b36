#pragma once
// The panel above the front that opens and closes: a dark frame around the modulation editors and
// the effect pages, with a faint glass drawn over them.
#include "JuceMelvoraLib/src/GuiParamController.h"
#include "WrapperLib/src/VST3/ParamManagerInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Sylo
{
class SyloFXEditionPanel;
class SyloModulationsPanel;

class SyloTopPanel : public juce::Component
{
public:
    explicit SyloTopPanel(ParamManagerInterface* host);
    ~SyloTopPanel() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override {}

    SyloFXEditionPanel* GetFxEditionPanel() const { return mFxEdition.get(); }
    SyloModulationsPanel* GetModulationsPanel() const { return mModulations.get(); }

private:
    ParamManagerInterface* mHost;
    juce::Image mBackground;
    juce::Image mOverlay;
    // Gives the panel a change source of its own for writing the top panel's state.
    std::unique_ptr<OwnableGuiParamController<SyloTopPanel>> mTopPanelWriter;
    std::unique_ptr<SyloModulationsPanel> mModulations;
    std::unique_ptr<SyloFXEditionPanel> mFxEdition;
};
} // namespace Sylo
