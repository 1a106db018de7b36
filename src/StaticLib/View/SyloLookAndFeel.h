#pragma once
// The product's look and feel for the toolkit's stock components (buttons, combo boxes, text
// editors, scroll bars, menus, bubbles, dialog windows), and the toolbar's variant whose combo boxes
// show image faces. Each is a process-wide instance made on first use and deleted by the last
// controller's terminate, after the editor is gone and the toolkit's default is cleared.
#include <juce_gui_basics/juce_gui_basics.h>

namespace Sylo
{
class SyloLookAndFeel : public juce::LookAndFeel_V2
{
public:
    static SyloLookAndFeel* GetInstance();
    static void DeleteInstance();
    static bool HasInstance();

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool over, bool down) override;
    void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                      juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override { return static_cast<int>(0x80000000u); }
    int getAlertWindowButtonHeight() override;
    int getMinimumScrollbarThumbSize(juce::ScrollBar&) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawBubble(juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                    const juce::Rectangle<float>& body) override;
    void drawMenuBarBackground(juce::Graphics&, int width, int height, bool, juce::MenuBarComponent&) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawCornerResizer(juce::Graphics&, int w, int h, bool, bool) override;
    void fillResizableWindowBackground(juce::Graphics&, int w, int h, const juce::BorderSize<int>&,
                                       juce::ResizableWindow&) override;
    void drawDocumentWindowTitleBar(juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                    int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton(int buttonType) override;
    void positionDocumentWindowButtons(juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                       int titleBarH, juce::Button* minimise, juce::Button* maximise,
                                       juce::Button* close, bool positionTitleBarButtonsOnLeft) override;

    // The dialog panel's outline: a title notch of the title's width at the top left.
    static juce::Path PanelPath(float width, float height, float titleWidth);
    // The bubble's outline with its arrow in the middle of the side that faces the tip.
    static juce::Path BubblePath(juce::Point<float> tip, juce::Rectangle<float> body);

    ~SyloLookAndFeel() override;

protected:
    SyloLookAndFeel();

private:
    juce::Image mFaceNormal;
    juce::Image mFaceOver;
    juce::Image mFaceDown;
};

class SyloToolbarLookAndFeel : public SyloLookAndFeel
{
public:
    static SyloToolbarLookAndFeel* GetInstance();
    static void DeleteInstance();
    static bool HasInstance();

    void drawComboBox(juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;

    ~SyloToolbarLookAndFeel() override;

private:
    SyloToolbarLookAndFeel();

    juce::Image mArrow;
    juce::Image mArrowAlt1;
    juce::Image mArrowAlt2;
    juce::Image mComboPressed;
    juce::Image mComboOver;
    juce::Image mComboNormal;
};
} // namespace Sylo
