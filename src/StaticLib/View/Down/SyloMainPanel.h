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
class SyloQormPanel;
class SyloSlowOscPanel;
class SyloKbModPanel;
class SyloFXPanel;
class SyloMasterCtrlsPanel;
class SyloKeyboard;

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
    SyloQormPanel* GetQormPanel() const { return mQorm.get(); }
    SyloSlowOscPanel* GetSlowOscPanel() const { return mSlowOsc.get(); }
    SyloKbModPanel* GetKbModPanel() const { return mKbMod.get(); }
    SyloFXPanel* GetFxPanel() const { return mFx.get(); }
    SyloMasterCtrlsPanel* GetMasterCtrlsPanel() const { return mMasterCtrls.get(); }
    SyloKeyboard* GetKeyboard() const { return mKeyboard.get(); }

private:
    ParamManagerInterface* mHost;
    juce::Image mBackground;
    // Gives the panel a change source of its own for writing the top panel's state.
    std::unique_ptr<OwnableGuiParamController<SyloMainPanel>> mTopPanelWriter;
    std::unique_ptr<SyloQormPanel> mQorm;
    std::unique_ptr<SyloSlowOscPanel> mSlowOsc;
    std::unique_ptr<SyloKbModPanel> mKbMod;
    std::unique_ptr<SyloFXPanel> mFx;
    std::unique_ptr<SyloMasterCtrlsPanel> mMasterCtrls;
    std::unique_ptr<SyloKeyboard> mKeyboard;
    std::unique_ptr<SyloAboutPanel> mAbout;
};

// Writes 1 - the current value of the top panel's state (a click on a rim).
void ToggleTopPanel(ParamManagerInterface* host, uint32_t source);
} // namespace Sylo
