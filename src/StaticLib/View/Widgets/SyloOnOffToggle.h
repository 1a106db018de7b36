/*
 * Declares the clickable on/off toggle and the note lamp. The toggle is a component and a
 * GuiParamController: host values arrive through OnValueChanged, clicks go back through the host,
 * and the private Timer delays the hover tooltip. Both classes keep the lit flag atomic, because
 * notifications may arrive off the message thread while paint reads it.
 */
#pragma once
// A clickable two-image toggle on an on/off parameter (the effect lamps and the small toggles), and
// the read-only lamp that lights while a note sounds.
#include "JuceMelvoraLib/src/GuiParamController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstddef>

namespace Sylo
{
class SyloOnOffToggle : public juce::Component, public GuiParamController, private juce::Timer
{
public:
    // Hover delay in milliseconds before the tooltip opens.
    static constexpr int kHoverTooltipMs = 1000;

    SyloOnOffToggle(ParamManagerInterface* host, ParamId id, const void* onData, size_t onSize, const void* offData,
                    size_t offSize, bool midiAssignable);
    ~SyloOnOffToggle() override;

    void OnValueChanged(const ParamValue& value) override;
    void SetMidiAssignMode(bool on) override;
    void SetSelectedForMidiAssign(bool selected) override;
    void ShowMidiCc(int32_t cc, bool assigned) override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;

    bool IsLit() const { return mLit.load(); }
    bool IsMidiAssignable() const { return mMidiAssignable; }
    juce::Label& GetMidiCcLabel() { return mMidiCcLabel; }

private:
    void timerCallback() override;
    bool OverlayApplies();

    // Either image may be invalid. paint then draws nothing while the toggle is in that state.
    juce::Image mOn;
    juce::Image mOff;
    std::atomic<bool> mLit{false};
    // True only while a tooltip opened by hovering is up.
    bool mTooltipUp = false;
    // Changes only on MIDI-assignable toggles.
    bool mSelected = false;
    bool mMidiAssignable;
    // A hidden child label, shown only in MIDI-assign mode.
    juce::Label mMidiCcLabel;
};

// A lamp that reads only the display value and takes no clicks.
class SyloOnOffToggleView : public juce::Component, public GuiParamView
{
public:
    explicit SyloOnOffToggleView(ParamManagerInterface* host);
    ~SyloOnOffToggleView() override;

    void OnDisplayValueChanged(const ParamValue& value) override;
    void paint(juce::Graphics& g) override;
    bool IsLit() const { return mLit.load(); }

private:
    juce::Image mLitImage;
    juce::Image mUnlitImage;
    std::atomic<bool> mLit{false};
};
} // namespace Sylo
