/*
 * Holds the placement tables for the front's widgets and for the top panel's three effect pages,
 * and answers queries on them. Each front row names its group, and its coordinates are relative to
 * that group's panel. PanelInMain turns a group into a rectangle in the main panel by adding its
 * parent's origin, reading the same SyloViewCoords entries that the panels' resized methods use.
 * WidgetSize gives a widget's size from one frame of its image, and the page functions hand out
 * each page's rows and title by index 0..2.
 */
#include "src/StaticLib/View/SyloFrontLayout.h"

#include "SharedSources/SyloAssert.h"
#include "src/StaticLib/View/SyloViewCoords.h"

#include <cstddef>

namespace Sylo
{
namespace
{
using P = SyloFrontPanel;
using I = SyloImageId;
using L = SyloLabelPlace;
// The id is larger than int32_t's maximum, so it is stored through an explicit cast; MakeWidget
// casts the row's id back to ParamId.
constexpr int32_t kNoteLampParam = static_cast<int32_t>(0x8000008Fu);

// Each row holds its group, then the parameter id, a second id or -1, the image, x and y inside
// the group, whether it starts hidden, the label and the label's side. Rows of a group become
// widgets in table order, so a later row paints above an earlier one, and FindWidget returns the
// earlier of two rows with the same id.
const SyloFrontWidget kFront[] = {
    // Oscillators.
    {P::kOsc, {3, 2, I::kKnobLarge, 14, 29, false, "VCO 1 FREQ", L::kBelow}},
    {P::kOsc, {5, -1, I::kKnobSmall, 21, 99, false, "MOD", L::kBelow}},
    {P::kOsc, {4, -1, I::kKnobSmall, 21, 193, false, "PW", L::kBelow}},
    {P::kOsc, {7, 6, I::kKnobLarge, 121, 29, false, "VCO 2 FREQ", L::kBelow}},
    {P::kOsc, {9, -1, I::kKnobSmall, 127, 99, false, "MOD", L::kBelow}},
    {P::kOsc, {8, -1, I::kKnobSmall, 127, 193, false, "PW", L::kBelow}},
    {P::kOsc, {27, -1, I::kSwitch3, 19, 165, false, "MOD SRC", L::kBelow}},
    {P::kOsc, {28, -1, I::kSwitch3, 125, 165, false, "MOD SRC", L::kBelow}},
    {P::kOsc, {10, -1, I::kSwitch2, 77, 76, false, "SYNC", L::kBelow}},
    // Filter.
    {P::kFilter, {17, -1, I::kKnobLarge, 13, 29, false, "CUTOFF", L::kBelow}},
    {P::kFilter, {19, -1, I::kKnobLarge, 121, 29, false, "RESONANCE", L::kBelow}},
    {P::kFilter, {20, -1, I::kKnobSmall, 21, 99, false, "MOD", L::kBelow}},
    {P::kFilter, {18, -1, I::kKnobSmall, 127, 99, false, "MODE", L::kBelow}},
    {P::kFilter, {21, -1, I::kKnobSmall, 21, 193, false, "VCO 1", L::kBelow}},
    {P::kFilter, {22, -1, I::kKnobSmall, 74, 193, false, "VCO 2", L::kBelow}},
    {P::kFilter, {23, -1, I::kKnobSmall, 127, 193, false, "SUB/NOISE", L::kBelow}},
    {P::kFilter, {29, -1, I::kSwitch3, 18, 165, false, "MOD SRC", L::kBelow}},
    // Envelopes and LFO 1.
    {P::kEnvEtc, {11, -1, I::kKnobSmall, 8, 27, false, "ATTACK", L::kAbove}},
    {P::kEnvEtc, {12, -1, I::kKnobSmall, 61, 27, false, "DECAY", L::kAbove}},
    {P::kEnvEtc, {13, -1, I::kKnobSmall, 114, 27, false, "SUSTAIN", L::kAbove}},
    {P::kEnvEtc, {14, -1, I::kKnobSmall, 220, 27, false, "ATTACK", L::kAbove}},
    {P::kEnvEtc, {15, -1, I::kKnobSmall, 271, 27, false, "DECAY", L::kAbove}},
    {P::kEnvEtc, {16, -1, I::kKnobSmall, 326, 27, false, "SUSTAIN", L::kAbove}},
    {P::kEnvEtc, {24, -1, I::kKnobSmall, 166, -2, false, "LFO 1", L::kBelow}},
    {P::kEnvEtc, {26, -1, I::kKnobSmall, 166, -2, true, nullptr, L::kNone}},
    {P::kEnvEtc, {25, -1, I::kSwitch2, 164, 56, false, "SYNC", L::kBelow}},
    // The note lamp of the voice section.
    {P::kQorm, {kNoteLampParam, -1, I::kLampUnlit, SyloFrontLayout::kNoteLampX, SyloFrontLayout::kNoteLampY, false,
                "NOTE", L::kLeft}},
    // Sub-oscillator.
    {P::kSubOsc, {30, -1, I::kKnobLarge, 86, 29, false, "PW", L::kBelow}},
    {P::kSubOsc, {31, -1, I::kSwitch3, 22, 38, false, "WAVE", L::kBelow}},
    {P::kSubOsc, {32, -1, I::kSwitch2, 22, 73, false, "OCTAVE", L::kBelow}},
    // LFO 2.
    {P::kLfo2, {153, -1, I::kSwitch2, 22, 117, false, "RETRIG", L::kBelow}},
    {P::kLfo2, {152, -1, I::kKnobSmall, 92, 90, false, "FADE IN", L::kBelow}},
    {P::kLfo2, {33, -1, I::kKnobLarge, 86, 22, false, "RATE", L::kBelow}},
    {P::kLfo2, {34, -1, I::kKnobLarge, 86, 22, true, nullptr, L::kNone}},
    {P::kLfo2, {35, -1, I::kSwitch3, 22, 38, false, "WAVE", L::kBelow}},
    {P::kLfo2, {36, -1, I::kSwitch2, 22, 78, false, "SYNC", L::kBelow}},
    // Arpeggiator.
    {P::kArpeggio, {40, -1, I::kArpSwitch3, 13, 24, false, "ARP", L::kBelow}},
    {P::kArpeggio, {41, -1, I::kArpSwitch2, 157, 24, false, "SYNC", L::kBelow}},
    {P::kArpeggio, {42, -1, I::kKnobBig, 76, 14, false, "RATE", L::kBelow}},
    {P::kArpeggio, {43, -1, I::kKnobBig, 76, 14, true, nullptr, L::kNone}},
    {P::kArpeggio, {44, -1, I::kSwitch4, 3, 63, false, "MODE", L::kBelow}},
    {P::kArpeggio, {45, -1, I::kSwitch4, 139, 63, false, "OCTAVE", L::kBelow}},
    // Master tune and portamento.
    {P::kMasterTune, {1, -1, I::kKnobBig, 28, 10, false, "MASTER TUNE", L::kBelow}},
    {P::kPortamento, {38, -1, I::kPortamentoRocker, 17, 28, false, "ON", L::kBelow}},
    {P::kPortamento, {39, -1, I::kKnobBig, 47, 10, false, "PORTAMENTO", L::kBelow}},
    // Effect strip: a dry/wet knob, an on/off switch and its lamp per effect.
    {P::kFx, {47, -1, I::kKnobLarge, 19, 49, false, "DRY/WET", L::kBelow}},
    {P::kFx, {48, -1, I::kSwitch2, 83, 72, false, "ON", L::kBelow}},
    {P::kFx, {48, -1, I::kLampUnlit, 82, 41, false, nullptr, L::kNone}},
    {P::kFx, {57, -1, I::kKnobLarge, 19, 162, false, "DRY/WET", L::kBelow}},
    {P::kFx, {58, -1, I::kSwitch2, 83, 181, false, "ON", L::kBelow}},
    {P::kFx, {58, -1, I::kLampUnlit, 82, 150, false, nullptr, L::kNone}},
    {P::kFx, {69, -1, I::kKnobLarge, 19, 275, false, "DRY/WET", L::kBelow}},
    {P::kFx, {70, -1, I::kSwitch2, 83, 294, false, "ON", L::kBelow}},
    {P::kFx, {70, -1, I::kLampUnlit, 82, 263, false, nullptr, L::kNone}},
    // Master column.
    {P::kMasterVol, {0, -1, I::kKnobLarge, 14, 29, false, "VOLUME", L::kBelow}},
    {P::kMasterVol, {142, -1, I::kSwitch2, 24, 161, false, "CLIP", L::kBelow}},
    {P::kMasterVol, {142, -1, I::kLampUnlit, 23, 130, false, nullptr, L::kNone}},
};

// Page rows carry no group, since the page index picks the table. An id that appears on both the
// front and a page, such as 47 or 48, gives two widgets for one parameter.
const SyloWidgetPlace kDistoPage[] = {
    {154, -1, I::kFxKnob, 175, 67, false, "DAMPING", L::kBelow},
    {46, -1, I::kFxKnob, 117, 67, false, "DRIVE", L::kBelow},
    {47, -1, I::kFaderCap, 320, 26, false, "MIX", L::kNone},
    {48, -1, I::kSmallToggleOff, 5, 3, false, nullptr, L::kNone},
};

const SyloWidgetPlace kChorusPage[] = {
    {49, -1, I::kFxKnob, 93, 38, false, "RATE", L::kBelow},
    {50, -1, I::kFxKnob, 93, 38, true, nullptr, L::kNone},
    {52, -1, I::kFxKnob, 171, 38, false, "FEEDBACK", L::kBelow},
    {54, -1, I::kFxKnob, 93, 91, false, "DEPTH", L::kBelow},
    {55, -1, I::kFxKnob, 171, 91, false, "SPREAD", L::kBelow},
    {53, -1, I::kFxKnob, 248, 64, false, "DELAY", L::kBelow},
    {51, -1, I::kChorusShapeUp, 25, 65, false, "SHAPE", L::kBelow},
    {56, -1, I::kSmallToggleOff, 24, 142, false, "TEMPO SYNC", L::kRight},
    {57, -1, I::kFaderCap, 320, 26, false, "MIX", L::kNone},
    {58, -1, I::kSmallToggleOff, 5, 3, false, nullptr, L::kNone},
};

// The two hidden rows come first, so the visible L and R knobs at the same positions are placed
// after them and paint above them.
const SyloWidgetPlace kDelayPage[] = {
    {60, -1, I::kFxKnob, 75, 45, true, nullptr, L::kNone},
    {62, -1, I::kFxKnob, 75, 89, true, nullptr, L::kNone},
    {59, -1, I::kFxKnob, 75, 45, false, "L", L::kLeft},
    {61, -1, I::kFxKnob, 75, 89, false, "R", L::kLeft},
    {63, -1, I::kFxKnob, 134, 45, false, nullptr, L::kNone},
    {64, -1, I::kFxKnob, 134, 89, false, nullptr, L::kNone},
    {67, -1, I::kFxKnob, 259, 66, false, "DAMPING", L::kBelow},
    {66, -1, I::kSmallToggleOff, 24, 75, false, "LINK", L::kBelow},
    {65, -1, I::kSmallToggleOff, 186, 75, false, "PING PONG", L::kBelow},
    {68, -1, I::kSmallToggleOff, 24, 142, false, "TEMPO SYNC", L::kRight},
    {69, -1, I::kFaderCap, 320, 26, false, "MIX", L::kNone},
    {70, -1, I::kSmallToggleOff, 5, 3, false, nullptr, L::kNone},
};

// Counts come from the array types, so adding a row needs no other change.
template <typename T, size_t N>
constexpr int32_t CountOf(const T (&)[N])
{
    return static_cast<int32_t>(N);
}

// Moves a rectangle by (dx, dy) and keeps its size.
SyloRect Offset(SyloRect r, int32_t dx, int32_t dy)
{
    return {r.mX + dx, r.mY + dy, r.mW, r.mH};
}

// Rectangles read from the layout table: most groups are (w, h, x, y), some (x, y, w, h).
SyloRect FromWhxy(int32_t first)
{
    // Entries first+2 and first+3 give x and y, and first and first+1 give width and height, the
    // same order that SyloMainPanel's Whxy reads.
    return {SyloViewCoords::Get(first + 2), SyloViewCoords::Get(first + 3), SyloViewCoords::Get(first),
            SyloViewCoords::Get(first + 1)};
}
SyloRect FromXywh(int32_t first)
{
    return {SyloViewCoords::Get(first), SyloViewCoords::Get(first + 1), SyloViewCoords::Get(first + 2),
            SyloViewCoords::Get(first + 3)};
}
} // namespace

// The table has static lifetime, so the returned pointer stays valid, and count is written on
// every call.
const SyloFrontWidget* SyloFrontLayout::Widgets(int32_t& count)
{
    count = CountOf(kFront);
    return kFront;
}

// Sub-panel rectangles are stored relative to their parent, so each is shifted by the parent's
// origin; for example, the oscillator panel is FromXywh(47) moved by the voice section's x and y.
// The effect strip and the voice section are direct children of the main panel, so they come back
// as stored.
SyloRect SyloFrontLayout::PanelInMain(SyloFrontPanel panel)
{
    const SyloRect qorm = FromWhxy(23);
    const SyloRect slowOsc = FromWhxy(19);
    const SyloRect kbMod = FromWhxy(31);
    const SyloRect masterCtrls = FromXywh(107);
    switch (panel)
    {
    case P::kQorm: return qorm;
    case P::kOsc: return Offset(FromXywh(47), qorm.mX, qorm.mY);
    case P::kFilter: return Offset(FromXywh(51), qorm.mX, qorm.mY);
    case P::kEnvEtc: return Offset(FromXywh(55), qorm.mX, qorm.mY);
    case P::kSubOsc: return Offset(FromWhxy(59), slowOsc.mX, slowOsc.mY);
    case P::kLfo2: return Offset(FromWhxy(63), slowOsc.mX, slowOsc.mY);
    case P::kArpeggio: return Offset(FromXywh(83), kbMod.mX, kbMod.mY);
    case P::kMasterTune: return Offset(FromXywh(87), kbMod.mX, kbMod.mY);
    case P::kPortamento: return Offset(FromXywh(91), kbMod.mX, kbMod.mY);
    case P::kFx: return FromWhxy(27);
    case P::kMasterVol: return Offset(FromXywh(111), masterCtrls.mX, masterCtrls.mY);
    // kCount, and any value outside the enumerators, falls through to the assert and an empty
    // rectangle.
    case P::kCount: break;
    }
    SYLO_ASSERT(false);
    return {0, 0, 0, 0};
}

SyloRect SyloFrontLayout::WidgetSize(SyloImageId image)
{
    const SyloImageSpec& spec = SyloImageCatalogue::Spec(image);
    // The image holds equal frames stacked vertically, so one frame is the height divided by the
    // frame count: a 40 x 3800 strip of 95 frames gives 40 x 40.
    return {0, 0, spec.mWidth, spec.mHeight / spec.mFrames};
}

const SyloWidgetPlace* SyloFrontLayout::PageWidgets(int32_t page, int32_t& count)
{
    switch (page)
    {
    case 0: count = CountOf(kDistoPage); return kDistoPage;
    case 1: count = CountOf(kChorusPage); return kChorusPage;
    case 2: count = CountOf(kDelayPage); return kDelayPage;
    default: break;
    }
    // Any page outside 0..2 reaches the assert; if execution continues, count is 0 and null is
    // returned, so callers check count before reading.
    SYLO_ASSERT(page >= 0 && page < 3);
    count = 0;
    return nullptr;
}

const char* SyloFrontLayout::PageTitle(int32_t page)
{
    // Titles follow the page indices 0..2 that SyloFXPanel::PageAt returns; any other index gives
    // an empty title.
    static const char* const kTitles[3] = {"OVERDRIVE", "CHORUS", "DELAY"};
    return (page >= 0 && page < 3) ? kTitles[page] : "";
}
} // namespace Sylo
