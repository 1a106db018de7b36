#pragma once
// The instrument's edit controller: units, the MIDI-controller mapping, tooltips and the
// process-wide factories that the first controller installs and the last one deletes.
#include "JuceMelvoraLib/src/JucedController.h"

namespace Sylo
{
class SyloController : public JucedController
{
public:
    SyloController();
    ~SyloController() override;

    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API openAboutBox(Steinberg::TBool onlyCheck) SMTG_OVERRIDE;
    // The editor (SyloControllerView.cpp): a SyloView of the layout table's size.
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) SMTG_OVERRIDE;

    // Bus 0: modulation wheel, sustain, all sounds off, all notes off, channel aftertouch (128)
    // and pitch bend (129) to their parameters; every other controller below 128 to its
    // forwarding parameter. Any channel.
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                              Steinberg::Vst::ParamID& id) SMTG_OVERRIDE;

    // The open editor's toolbar refills its lists (SyloControllerView.cpp).
    void UpdatePresetDisplay() override;
    void OnParamChanged(ParamId id, const ParamValue& value, uint32_t source) override;

    // Tuning knobs show coarse and fine together; voice-programmer cells show their destination.
    std::u16string GetParamTooltipText(ParamId id) override;

    static constexpr Steinberg::Vst::CtrlNumber kChannelAftertouch = 128;
    static constexpr Steinberg::Vst::CtrlNumber kPitchBend = 129;

protected:
    // Restores the embedded default states of both halves at the end of initialize.
    // (SyloControllerStates.cpp)
    virtual void RestoreDefaultStates();
    // The toolbar's look and feel (made by the first instance, deleted by the last), and the
    // product look and feel as the toolkit's default (SyloControllerView.cpp).
    void InitializeSharedResources() override;
    void ReleaseSharedResources() override;
    void InstallLookAndFeel();
    void DeleteLookAndFeel();
    // The open editor's parameter bubble (SyloControllerView.cpp).
    void ShowTooltipText(juce::Component* component, const std::u16string& text) override;
    void HideTooltipAt(uint32_t time) override;
    // Repaints the editor's root component when an editor is open.
    virtual void RepaintEditor(); // SyloControllerView.cpp
    // The open editor shows the error in its error dialog (SyloControllerView.cpp).
    void ShowPresetError(const std::string& text) override;

private:
    // The open editor's root component shows the about panel (SyloControllerView.cpp).
    void ShowEditorAboutBox();
    void AddUnits();
    void SetNoteListeners(bool add);
};
} // namespace Sylo
