#pragma once
// The voice programmer's grid: 8 board columns, each with a board button and six value bars, of
// which only the selected row's bars are shown. A bar shows its board's offset for its row around
// the middle line; it flashes, together with its board button, when the engine starts a voice on
// that board.
#include "JuceMelvoraLib/src/GuiParamController.h"
#include "JuceMelvoraLib/src/MelvoraToggleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace Sylo
{
namespace VoiceProgrammer
{
constexpr int32_t kBoards = 8;
constexpr int32_t kRows = 6;
constexpr ParamId kFirstValue = 71;       // + 6 board + row
constexpr ParamId kFirstBoardOnOff = 119; // + board
constexpr ParamId kFirstRowOnOff = 127;   // + row
constexpr ParamId kOnOff = 140;
constexpr int32_t kFlashTicks = 20;
constexpr int kFlashTickMs = 50;
constexpr int32_t kBarHeight = 119;

inline ParamId ValueId(int32_t board, int32_t row)
{
    return kFirstValue + static_cast<ParamId>(6 * board + row);
}
// The coarse-tuning destinations (the three oscillators' coarse tune) move in semitones.
bool IsCoarseDestination(int32_t destinationIndex);
// The opacity of a flash after counter ticks of 20 are left.
float FlashAlpha(int32_t counter);
} // namespace VoiceProgrammer

class VoiceProgrammerEditComponent;

class VoiceProgrammerVoiceButton : public ToggleController
{
public:
    VoiceProgrammerVoiceButton(ParamManagerInterface* host, ParamId boardOnOffId);

    void paintButton(juce::Graphics& g, bool over, bool down) override;
    void SetFlash(int32_t counter, juce::Colour colour);
    int32_t GetFlashCounter() const { return mFlashCounter; }
    juce::Colour GetFlashColour() const { return mFlashColour; }

private:
    juce::Image mOnImage;
    juce::Image mOffImage;
    juce::Image mSpareImage;
    int32_t mFlashCounter = 0;
    juce::Colour mFlashColour;
};

class VoiceProgrammerVoiceBar : public GuiParamController, public juce::Component, private juce::Timer
{
public:
    VoiceProgrammerVoiceBar(ParamManagerInterface* host, ParamId valueId, ParamId triggerId,
                            VoiceProgrammerVoiceButton* columnButton, juce::Colour light, juce::Colour dark);
    ~VoiceProgrammerVoiceBar() override;

    // Stores v (limited to 0..1), writes it and shows the parameter's tooltip.
    void SetValue(float v);
    float GetValue() const { return mValue; }
    int32_t GetFlashCounter() const { return mFlashCounter; }
    int32_t GetRow() const { return mRow; }
    // The parameters of the running gesture that have had their edit opened.
    const std::vector<ParamId>& GetOpenEdits() const { return mOpenEdits; }

    void OnValueChanged(const ParamValue& value) override;
    void SetMidiAssignMode(bool) override {}
    void SetSelectedForMidiAssign(bool) override {}
    void ShowMidiCc(int32_t, bool) override {}

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    // One tick of the flash (the timer's work), public for tests.
    void timerCallback() override;

private:
    void OnTriggered(const ParamValue& value);
    // The value a press or a drag at bar height y sets, quantised for coarse destinations.
    float ValueAt(float y) const;
    // Opens the edit of a parameter once per gesture.
    void OpenEdit(ParamId id);
    void CloseEdits();

    int32_t mRow;
    int32_t mFlashCounter = -1;
    float mValue = 0.5f;
    float mDownY = 0.0f;
    std::vector<ParamId> mOpenEdits;
    std::unique_ptr<OwnableGuiParamView<VoiceProgrammerVoiceBar>> mTrigger;
    VoiceProgrammerVoiceButton* mColumnButton;
    juce::Colour mLight;
    juce::Colour mDark;
};

class VoiceProgrammerEditComponent : public juce::Component
{
public:
    explicit VoiceProgrammerEditComponent(ParamManagerInterface* host);
    ~VoiceProgrammerEditComponent() override;

    void resized() override;
    void paint(juce::Graphics& g) override;

    // Shows row k's bars of every board and hides the others.
    void SelectRow(int32_t row);
    int32_t GetSelectedRow() const { return mSelectedRow; }
    VoiceProgrammerVoiceBar* GetBar(int32_t board, int32_t row) const;
    VoiceProgrammerVoiceButton* GetBoardButton(int32_t board) const;
    int32_t ColumnWidth() const { return getWidth() / VoiceProgrammer::kBoards; }

private:
    std::array<std::unique_ptr<VoiceProgrammerVoiceButton>, VoiceProgrammer::kBoards> mButtons;
    std::array<std::unique_ptr<VoiceProgrammerVoiceBar>, VoiceProgrammer::kBoards * VoiceProgrammer::kRows> mBars;
    int32_t mSelectedRow = 0;
};
} // namespace Sylo
