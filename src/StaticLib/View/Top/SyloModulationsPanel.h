#pragma once
// The top panel's modulation accordion: a vertical title strip and the keyboard-follow editor, the
// voice programmer and the modulation matrix as the three tiles of a tile group.
#include "JuceMelvoraLib/src/MelvoraTileGroup.h"
#include "WrapperLib/src/VST3/ParamManagerInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Sylo
{
class KeyboardFollowPanel;
class ModulationMatrixPanel;
class VoiceProgrammerPanel;

class SyloModulationsPanel : public juce::Component
{
public:
    explicit SyloModulationsPanel(ParamManagerInterface* host);
    ~SyloModulationsPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    MelvoraTileGroup<3>& GetGroup() { return *mGroup; }
    KeyboardFollowPanel& GetKeyboardFollow() { return *mKeyboardFollow; }
    VoiceProgrammerPanel& GetVoiceProgrammer() { return *mVoiceProgrammer; }
    ModulationMatrixPanel& GetMatrix() { return *mMatrix; }

private:
    juce::Image mTitleStrip;
    std::unique_ptr<ModulationMatrixPanel> mMatrix;
    std::unique_ptr<KeyboardFollowPanel> mKeyboardFollow;
    std::unique_ptr<VoiceProgrammerPanel> mVoiceProgrammer;
    std::unique_ptr<MelvoraTileGroup<3>> mGroup;
};
} // namespace Sylo
