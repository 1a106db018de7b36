#pragma once
// Where every widget of the instrument's front and of the effect pages sits, with the image that
// gives it its size and the label printed next to it in the artwork. The art tool draws the labels
// from these rows and the panels place their widgets from the same rows, so the two cannot drift
// apart. Rows are in creation order within each panel.
#include "src/StaticLib/View/SyloImageCatalogue.h"

#include <cstdint>

namespace Sylo
{
// The leaf panels of the main panel (and the two that hold widgets directly).
enum class SyloFrontPanel : int32_t
{
    kOsc, kFilter, kEnvEtc, kQorm, kSubOsc, kLfo2, kArpeggio, kMasterTune, kPortamento, kFx, kMasterVol,
    kCount
};

enum class SyloLabelPlace : int32_t { kBelow, kAbove, kLeft, kRight, kNone };

struct SyloWidgetPlace
{
    int32_t mParamId;        // plug-in parameter (internal ones with bit 31 set)
    int32_t mSecondParamId;  // the fine tuning of a frequency knob, else -1
    SyloImageId mImage;      // gives the widget its size (strips: width x frame height)
    int32_t mX;              // in the panel's (or page's) coordinates
    int32_t mY;
    bool mHidden;            // the tempo-synced twin of a rate knob, shown by its sync switch
    const char* mLabel;      // printed in the artwork; nullptr for none
    SyloLabelPlace mPlace;
};

struct SyloFrontWidget
{
    SyloFrontPanel mPanel;
    SyloWidgetPlace mWidget;
};

struct SyloRect
{
    int32_t mX, mY, mW, mH;
};

namespace SyloFrontLayout
{
// Every widget of the front, panel by panel.
const SyloFrontWidget* Widgets(int32_t& count);
// A leaf panel's rectangle in the main panel's coordinates, from the layout table.
SyloRect PanelInMain(SyloFrontPanel panel);
// Size of a widget's image (strip frames are square for knobs: width x frame height).
SyloRect WidgetSize(SyloImageId image);

// Effect edit pages: 0 overdrive, 1 chorus, 2 delay.
const SyloWidgetPlace* PageWidgets(int32_t page, int32_t& count);
const char* PageTitle(int32_t page);

// The effect strip's title bands (in its own coordinates), which select a page when clicked.
constexpr int32_t kFxTitleLeft = 33;
constexpr int32_t kFxTitleRight = 117;
constexpr int32_t kFxTitleTop[3] = {21, 133, 246};
constexpr int32_t kFxTitleBottom[3] = {38, 147, 258};

// The about badge (main panel coordinates, inclusive) and the rim that toggles the top panel.
constexpr SyloRect kAboutBadge = {820, 437, 37, 34};
constexpr int32_t kMainRimBottom = 24;
constexpr int32_t kTopRimBottom = 17;
// The note lamp of the voice section, in its coordinates.
constexpr int32_t kNoteLampX = 66;
constexpr int32_t kNoteLampY = 341;
} // namespace SyloFrontLayout
} // namespace Sylo
