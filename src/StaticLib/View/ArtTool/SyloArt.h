#pragma once
// The build-time art tool: draws every image of the editor with the toolkit's software renderer
// (no display needed). Geometry comes from the image catalogue, the layout table and the front
// layout, so the artwork and the widgets placed over it agree.
#include "src/StaticLib/View/SyloColours.h"
#include "src/StaticLib/View/SyloFrontLayout.h"
#include "src/StaticLib/View/SyloImageCatalogue.h"

#include <juce_graphics/juce_graphics.h>

namespace Sylo
{
namespace SyloArt
{
// Palette of the artwork.
namespace Palette
{
const juce::Colour kBody{0xff18222c};
const juce::Colour kBodyDark{0xff111920};
const juce::Colour kPanel{0xff202c38};
const juce::Colour kPanelEdge{0xff3f5870};
const juce::Colour kRim{0xff0a0e12};
const juce::Colour kTitle{0xff9fd4f6};
const juce::Colour kLabel{0xffc9d9e6};
const juce::Colour kDim{0xff6f8aa3};
const juce::Colour kAccent{0xff76abe0};
const juce::Colour kLit{0xff9ae6ff};
const juce::Colour kScreen{0xff05080b};
} // namespace Palette

juce::Font LabelFont(float height, bool bold = true);

// Makes a transparent ARGB image of a role's catalogued size.
juce::Image NewImage(SyloImageId id);

// Widgets.
juce::Image DrawKnobStrip(SyloImageId id);
juce::Image DrawSwitchStrip(SyloImageId id);
juce::Image DrawLamp(bool lit);
juce::Image DrawSmallToggle(bool on);
juce::Image DrawFaderCap();
juce::Image DrawChorusShape(bool up);
juce::Image DrawKey(int32_t keyIndex, bool pressed);
juce::Image DrawOctaveButton(bool down, int32_t state); // state 0 pressed, 1 normal, 2 over
juce::Image DrawBoardButton(int32_t state);             // 0 on, 1 off, 2 spare

// Look and feel and toolbar.
juce::Image DrawButtonFace(int32_t state);              // 0 normal, 1 over, 2 down
juce::Image DrawCloseButton(int32_t state);             // 0 normal, 1 over, 2 down
juce::Image DrawCaptionToggle(SyloImageId id, const char* caption, int32_t state, bool lamp); // 0 pressed, 1 over, 2 normal
juce::Image DrawPresetArrow(bool next, int32_t state);  // 0 pressed, 1 over, 2 normal
juce::Image DrawComboFace(int32_t state);               // 0 pressed, 1 over, 2 normal
juce::Image DrawComboArrow(int32_t variant);
juce::Image DrawToolbarBackground();
juce::Image DrawToolbarSeparator();
juce::Image DrawLoadMeter();

// Panels.
juce::Image DrawMainBackground();
juce::Image DrawTopPanelBackground();
juce::Image DrawTopPanelOverlay();
juce::Image DrawAboutBox();
juce::Image DrawSeamStrip(SyloImageId id);
juce::Image DrawSlidePlate(SyloImageId id);
juce::Image DrawEffectPage(int32_t page);
juce::Image DrawTitleStrip(const char* title);
juce::Image DrawKbFollowBackground();
juce::Image DrawVoiceProgrammerBackground();
juce::Image DrawMatrixBackground();
juce::Image DrawMatrixHeader();

// Shared drawing steps.
void DrawLabel(juce::Graphics& g, const SyloWidgetPlace& widget, int32_t originX, int32_t originY);
void DrawKnobScale(juce::Graphics& g, float cx, float cy, float radius);
void DrawTitleBar(juce::Graphics& g, int32_t width, const char* title);
void DrawRecess(juce::Graphics& g, juce::Rectangle<float> r, float corner);
} // namespace SyloArt
} // namespace Sylo
