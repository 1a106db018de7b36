#pragma once
// The oscillator tuning knob: one knob over a coarse (semitones) and a fine (cents) parameter,
// each bound through its own hidden controller; and the filter-mode knob with its band-pass detent.
#include "JuceMelvoraLib/src/GuiParamController.h"
#include "JuceMelvoraLib/src/TempDialog.h"
#include "src/StaticLib/View/Widgets/SyloKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Sylo
{
class OscillatorFreqOneKnob;

class OscillatorFreqSubKnob : public GuiParamController
{
public:
    OscillatorFreqSubKnob(ParamManagerInterface* host, ParamId id, OscillatorFreqOneKnob* owner);

    void OnValueChanged(const ParamValue& value) override;
    void SetMidiAssignMode(bool on) override;
    void SetSelectedForMidiAssign(bool selected) override;
    void ShowMidiCc(int32_t cc, bool assigned) override;
    float StepOf(float v) const;

    float mValue = 0.0f;
    float mDragStart = 0.0f;
    bool mSelected = false;
    int32_t mCc = -1;

private:
    OscillatorFreqOneKnob* mOwner;
};

// Asks which half of the tuning to learn: 1 coarse, 2 fine, 0 none.
class OscAssign : public TempComp
{
public:
    explicit OscAssign(juce::Component* owner);
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    int GetResult() const { return mResult; }

protected:
    int mResult = 0;
    juce::Array<int> mCodes;
};

// Asks which assignment to remove: 1 coarse, 2 fine, 3 both, 0 none.
class OscUnsign : public OscAssign
{
public:
    explicit OscUnsign(juce::Component* owner);
};

class OscillatorFreqOneKnob : public juce::Component, private juce::Timer
{
public:
    static constexpr float kSensitivity = 1.0f / 300.0f;
    // Shows a dialog and calls back with its result once it has closed; tests put their own here.
    using DialogRunner = std::function<void(std::shared_ptr<OscAssign>, std::function<void(int)>)>;
    static DialogRunner sDialogRunner;

    OscillatorFreqOneKnob(ParamManagerInterface* host, ParamId coarseId, ParamId fineId);
    ~OscillatorFreqOneKnob() override;

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    virtual bool PaintMidiAssignOverlay(juce::Graphics& g);

    void Recompute();
    void RefreshLabels();

    float GetPosition() const { return mPosition; }
    int32_t CurrentFrame() const;
    OscillatorFreqSubKnob& GetCoarse() { return *mCoarse; }
    OscillatorFreqSubKnob& GetFine() { return *mFine; }
    juce::Label& GetLabel(int index) { return *mLabels[static_cast<size_t>(index)]; }
    bool IsDialogOpen() const { return mDialogOpen; }

private:
    void timerCallback() override;
    void Reset(OscillatorFreqSubKnob& sub);
    void RunDialog(bool unassign);

    ParamManagerInterface* mHost;
    juce::Image mStrip;
    std::unique_ptr<OscillatorFreqSubKnob> mCoarse;
    std::unique_ptr<OscillatorFreqSubKnob> mFine;
    // "MIDI CC coarse", "MIDI CC fine", "coarse label", "fine label".
    std::unique_ptr<juce::Label> mLabels[4];
    float mPosition = 0.5f;
    bool mTooltipUp = false;
    bool mEditing = false;    // both edit brackets are open
    bool mDialogOpen = false; // the click opened a dialog: no bracket, no drag
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

class SyloFilterModeKnob : public SyloKnob
{
public:
    static constexpr ParamId kVcfMode = 18;
    explicit SyloFilterModeKnob(ParamManagerInterface* host);
    void paint(juce::Graphics& g) override;
    double snapValue(double attemptedValue, juce::Slider::DragMode dragMode) override;
    // -1 for the band-pass frame, else the small strip's frame.
    int32_t ShownFrame() const;

private:
    juce::Image mBandPass;
};
} // namespace Sylo
