#pragma once
// The three-octave on-screen keyboard (notes 48..84). Each key is a full-canvas component whose
// image is transparent outside the key, so the alpha hit test and the stacking order pick the key
// under the mouse. A key plays through its "Note %d status" parameter and shows every played note.
#include "JuceMelvoraLib/src/GuiParamController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace Sylo
{
constexpr int32_t kSyloKeyboardFirstMidiNote = 48;
constexpr int32_t kSyloKeyboardLastMidiNote = 84;
constexpr int32_t kSyloKeyboardKeys = kSyloKeyboardLastMidiNote - kSyloKeyboardFirstMidiNote + 1;

class SyloKeyboard;

class SyloKeyboardKey : public juce::Component, public GuiParamController
{
public:
    SyloKeyboardKey(ParamManagerInterface* host, SyloKeyboard* keyboard, int32_t note);

    void SendVelocity(int32_t velocity);
    void OnValueChanged(const ParamValue& value) override;
    void SetMidiAssignMode(bool) override {}
    void SetSelectedForMidiAssign(bool) override {}
    void ShowMidiCc(int32_t, bool) override {}

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

    int32_t GetNote() const { return mNote; }
    float GetValue() const { return mValue.load(); }
    bool IsPressed() const { return mValue.load() != 0.0f; }
    // Velocity 1..127 from where the key is hit, top to bottom.
    int32_t VelocityAt(float y) const;

private:
    SyloKeyboard* mKeyboard;
    int32_t mNote;
    std::atomic<float> mValue{0.0f};
    juce::Image mReleased;
    juce::Image mPressed;
};

class SyloKeyboard : public juce::Component
{
public:
    explicit SyloKeyboard(ParamManagerInterface* host);
    ~SyloKeyboard() override;

    void resized() override;
    // The only way a key is pressed: releases the key held before; a note outside 48..84 is
    // reported and ignored.
    void PressKey(int32_t note, int32_t velocity);
    void ReleaseHeldKey();

    SyloKeyboardKey* GetKey(int32_t note) const;
    int32_t GetHeldIndex() const { return mHeld; }

private:
    std::vector<std::unique_ptr<SyloKeyboardKey>> mKeys; // index note - 48
    int32_t mHeld = -1;
};
} // namespace Sylo
