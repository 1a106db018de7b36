#pragma once
// The voice programmer's tile: the on/off toggle, six row buttons choosing the row the grid shows
// (and, by their menus, the rows' destinations), the board grid and the playing-mode list, which is
// placed in view only while the tile is open.
#include "src/StaticLib/View/Widgets/SyloMultiTimbralParamButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace Sylo
{
class MelvoraComboBox;
class SyloOnOffToggle;
class VoiceProgrammerEditComponent;

class VoiceProgrammerPanel : public juce::Component,
                             public juce::Button::Listener,
                             public SyloMultiTimbralParamButton::Listener
{
public:
    explicit VoiceProgrammerPanel(ParamManagerInterface* host);
    ~VoiceProgrammerPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void OnRowCleared(SyloMultiTimbralParamButton* button) override;

    VoiceProgrammerEditComponent& GetGrid() { return *mGrid; }
    SyloMultiTimbralParamButton& GetRowButton(int32_t row) { return *mRowButtons[static_cast<size_t>(row)]; }
    MelvoraComboBox& GetPlayingModes() { return *mPlayingModes; }
    SyloOnOffToggle& GetOnOff() { return *mOnOff; }

private:
    int32_t RowOf(const juce::Button* button) const;

    ParamManagerInterface* mHost;
    juce::Image mBackground;
    std::unique_ptr<SyloOnOffToggle> mOnOff;
    std::unique_ptr<VoiceProgrammerEditComponent> mGrid;
    std::unique_ptr<MelvoraComboBox> mPlayingModes;
    std::array<std::unique_ptr<SyloMultiTimbralParamButton>, 6> mRowButtons;
};
} // namespace Sylo
