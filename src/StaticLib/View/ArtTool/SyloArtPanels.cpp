/*
 * Draws the editor's panel-sized artwork into software images: the main front, the sliding top
 * panel with its overlay and plate, seam strips, the about box, effect pages and the modulation
 * editors' backgrounds. Each public Draw function gets a transparent image of its catalogued size
 * from NewImage and paints layers back to front. Placements come from SyloFrontLayout and
 * SyloViewCoords, so the art sits under the widgets the editor places. Helpers in the unnamed
 * namespace give the shared frame, recess, title and screw looks. DrawWidgetArt adds knob scales
 * and labels for a widget list relative to a given origin.
 */
#include "src/StaticLib/View/ArtTool/SyloArt.h"

#include "src/StaticLib/View/SyloViewCoords.h"

#include <cmath>

namespace Sylo
{
namespace SyloArt
{
namespace
{
// Single-precision pi for the knob-scale angles and the title strip's quarter turn.
constexpr float kPi = 3.14159265358979f;

juce::Rectangle<float> ToFloat(const SyloRect& r)
{
    return {static_cast<float>(r.mX), static_cast<float>(r.mY), static_cast<float>(r.mW), static_cast<float>(r.mH)};
}

// The arguments are slot indexes into SyloViewCoords in the order width, height, x, y, while the
// result is x, y, w, h. So FromSlots(19, 20, 21, 22) takes x from slot 21 and width from slot 19.
SyloRect FromSlots(int32_t w, int32_t h, int32_t x, int32_t y)
{
    return {SyloViewCoords::Get(x), SyloViewCoords::Get(y), SyloViewCoords::Get(w), SyloViewCoords::Get(h)};
}

void DrawPanelFrame(juce::Graphics& g, juce::Rectangle<float> r)
{
    // Vertical gradient from the panel colour at the top to the dark body colour at the bottom
    // edge.
    juce::ColourGradient fill(Palette::kPanel, r.getX(), r.getY(),
                              Palette::kBodyDark, r.getX(), r.getBottom(), false);
    g.setGradientFill(fill);
    g.fillRoundedRectangle(r, 6.0f);
    g.setColour(Palette::kPanelEdge);
    // The half-pixel inset puts the 1-pixel outline on whole pixels just inside the fill.
    g.drawRoundedRectangle(r.reduced(0.5f), 6.0f, 1.0f);
    g.setColour(juce::Colours::white.withAlpha(0.06f));
    // A faint highlight two rows below the top, stopping 6 pixels from each side so it stays
    // inside the rounded corners.
    g.drawHorizontalLine(static_cast<int>(r.getY()) + 2, r.getX() + 6.0f, r.getRight() - 6.0f);
}

void DrawSubFrame(juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour(juce::Colours::black.withAlpha(0.18f));
    g.fillRoundedRectangle(r, 4.0f);
    g.setColour(Palette::kPanelEdge.withAlpha(0.55f));
    g.drawRoundedRectangle(r.reduced(0.5f), 4.0f, 1.0f);
}

void DrawTitle(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, float height = 11.0f,
               juce::Justification just = juce::Justification::centred)
{
    g.setColour(Palette::kTitle);
    g.setFont(LabelFont(height));
    // One line only; the text may be squeezed to 80% width before it is cut off.
    g.drawFittedText(text, r, just, 1, 0.8f);
}

void DrawScrew(juce::Graphics& g, float cx, float cy)
{
    // A gradient from light top-left to dark bottom-right shades the head, and the dark line
    // across it forms the slot.
    juce::ColourGradient fill(juce::Colour(0xff7c8a98), cx - 3.0f, cy - 3.0f, juce::Colour(0xff242e38), cx + 3.0f,
                              cy + 3.0f, false);
    g.setGradientFill(fill);
    g.fillEllipse(cx - 3.5f, cy - 3.5f, 7.0f, 7.0f);
    g.setColour(juce::Colour(0xc0000000));
    g.drawLine(cx - 2.5f, cy + 1.0f, cx + 2.5f, cy - 1.0f, 1.0f);
}

bool IsKnob(SyloImageId id)
{
    // Only these five images get a scale drawn under them.
    return id == SyloImageId::kKnobBig || id == SyloImageId::kKnobLarge || id == SyloImageId::kKnobSmall ||
           id == SyloImageId::kFxKnob || id == SyloImageId::kMatrixKnob;
}

// Scales under the knobs and labels beside every widget of a list.
void DrawWidgetArt(juce::Graphics& g, const SyloWidgetPlace* widgets, int32_t count, int32_t originX, int32_t originY)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const SyloWidgetPlace& w = widgets[i];
        // Hidden widgets get neither a scale nor a label.
        if (w.mHidden)
            continue;
        if (IsKnob(w.mImage))
        {
            const SyloRect size = SyloFrontLayout::WidgetSize(w.mImage);
            // The scale's radius is half the knob image's width and its centre is the image's
            // centre. A 40 × 40 knob at (10, 10) with origin (100, 50) gets centre (130, 70) and
            // radius 20.
            const float r = static_cast<float>(size.mW) * 0.5f;
            DrawKnobScale(g, static_cast<float>(originX + w.mX) + r,
                          static_cast<float>(originY + w.mY) + static_cast<float>(size.mH) * 0.5f, r);
        }
        DrawLabel(g, w, originX, originY);
    }
}
} // namespace

void DrawKnobScale(juce::Graphics& g, float cx, float cy, float radius)
{
    g.setColour(Palette::kDim);
    for (int i = 0; i <= 10; ++i)
    {
        // Eleven ticks spread over 270 degrees, measured clockwise from straight up: i = 0 is at
        // -135 degrees, i = 5 at the top and i = 10 at +135.
        const float a = -0.75f * kPi + 1.5f * kPi * static_cast<float>(i) / 10.0f;
        const float inner = radius - 2.5f;
        // Ticks run from 2.5 pixels inside the radius out to it; the two end ticks reach 1.5
        // pixels beyond.
        const float outer = radius + (i == 0 || i == 10 ? 1.5f : 0.0f);
        g.drawLine(cx + inner * std::sin(a), cy - inner * std::cos(a), cx + outer * std::sin(a),
                   cy - outer * std::cos(a), 1.0f);
    }
}

void DrawLabel(juce::Graphics& g, const SyloWidgetPlace& widget, int32_t originX, int32_t originY)
{
    // A null label or kNone draws nothing.
    if (widget.mLabel == nullptr || widget.mPlace == SyloLabelPlace::kNone)
        return;
    const SyloRect size = SyloFrontLayout::WidgetSize(widget.mImage);
    const int x = originX + widget.mX;
    const int y = originY + widget.mY;
    // Labels above and below are at least 56 wide, otherwise 16 wider than the widget: a 30-wide
    // widget gives 56 and a 60-wide widget gives 76.
    const int labelW = juce::jmax(56, size.mW + 16);
    constexpr int kLabelH = 11;
    juce::Rectangle<int> r;
    juce::Justification just = juce::Justification::centred;
    switch (widget.mPlace)
    {
    // Centred under the widget; integer halving can shift it by a pixel when widths are odd.
    case SyloLabelPlace::kBelow: r = {x + size.mW / 2 - labelW / 2, y + size.mH, labelW, kLabelH}; break;
    // Its bottom edge ends one row above the widget.
    case SyloLabelPlace::kAbove: r = {x + size.mW / 2 - labelW / 2, y - kLabelH - 1, labelW, kLabelH}; break;
    case SyloLabelPlace::kLeft:
        // A fixed 58-wide box ending 4 pixels left of the widget, with the text pushed toward the
        // widget.
        r = {x - 62, y + size.mH / 2 - kLabelH / 2, 58, kLabelH};
        just = juce::Justification::centredRight;
        break;
    case SyloLabelPlace::kRight:
        // A 90-wide box starting 4 pixels right of the widget, with left-aligned text.
        r = {x + size.mW + 4, y + size.mH / 2 - kLabelH / 2, 90, kLabelH};
        just = juce::Justification::centredLeft;
        break;
    // Unreachable after the early return; it is listed so the switch names every enumerator.
    case SyloLabelPlace::kNone: return;
    }
    g.setColour(Palette::kLabel);
    g.setFont(LabelFont(9.0f));
    // One line only, scaled down to 70% width before truncation.
    g.drawFittedText(widget.mLabel, r, just, 1, 0.7f);
}

void DrawTitleBar(juce::Graphics& g, int32_t width, const char* title)
{
    // The gradient spans rows 0..21 of the 22-row bar.
    juce::ColourGradient fill(juce::Colour(0xff2a4a63), 0.0f, 0.0f, juce::Colour(0xff172c3c), 0.0f, 21.0f, false);
    g.setGradientFill(fill);
    g.fillRect(0, 0, width, 22);
    g.setColour(juce::Colours::white.withAlpha(0.15f));
    // A highlight on row 0 and an accent line on row 21 edge the bar.
    g.fillRect(0, 0, width, 1);
    g.setColour(Palette::kAccent.withAlpha(0.7f));
    g.fillRect(0, 21, width, 1);
    // A recess for the on/off toggle at (5, 3).
    DrawRecess(g, {4.0f, 2.0f, 19.0f, 19.0f}, 3.0f);
    g.setColour(juce::Colours::white);
    g.setFont(LabelFont(11.5f));
    // The title starts at x 30, right of the toggle recess, and leaves 10 pixels free at the right
    // end.
    g.drawText(title, 30, 0, width - 40, 22, juce::Justification::centredLeft, false);
}

void DrawRecess(juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    g.setColour(juce::Colour(0xff05080b));
    g.fillRoundedRectangle(r, corner);
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawRoundedRectangle(r.reduced(0.5f), corner, 1.0f);
}

juce::Image DrawMainBackground()
{
    juce::Image image = NewImage(SyloImageId::kMainBackground);
    juce::Graphics g(image);
    const int width = image.getWidth();
    const int height = image.getHeight();
    juce::ColourGradient body(Palette::kBody, 0.0f, 0.0f, Palette::kBodyDark, 0.0f, static_cast<float>(height), false);
    g.setGradientFill(body);
    g.fillAll();
    // Brushed texture: faint horizontal lines.
    for (int y = 26; y < height; y += 3)
    {
        // Lines run every 3 rows from row 26. Rows where y % 9 == 2 are brighter, i.e. 29, 38 and
        // 47, so every third line stands out.
        g.setColour(juce::Colours::white.withAlpha((y % 9 == 2) ? 0.018f : 0.008f));
        g.fillRect(0, y, width, 1);
    }

    // The dark top rim (rows 0..24): a click there opens and closes the top panel.
    const int rim = SyloFrontLayout::kMainRimBottom + 1;
    // rim is one past kMainRimBottom, the last rim row, so it is the rim's row count; the gradient
    // ends in kRim at its bottom.
    juce::ColourGradient rimFill(juce::Colour(0xff141c24), 0.0f, 0.0f, Palette::kRim, 0.0f, static_cast<float>(rim),
                                 false);
    g.setGradientFill(rimFill);
    g.fillRect(0, 0, width, rim);
    g.setColour(Palette::kPanelEdge);
    // The last rim row becomes an edge line, and the caption below is centred in the rows above
    // it.
    g.fillRect(0, rim - 1, width, 1);
    g.setColour(Palette::kDim);
    g.setFont(LabelFont(9.0f));
    g.drawText(juce::String::fromUTF8("\xe2\x96\xb2  MODULATION  \xc2\xb7  EFFECTS  \xe2\x96\xb2"), 0, 0, width, rim - 1,
               juce::Justification::centred, false);
    // Three grip lines on each side, at rows 8, 12 and 16, each 80 pixels long and 40 pixels in
    // from its edge.
    for (int i = 0; i < 3; ++i)
    {
        g.setColour(juce::Colours::white.withAlpha(0.10f));
        g.fillRect(40, 8 + 4 * i, 80, 1);
        g.fillRect(width - 120, 8 + 4 * i, 80, 1);
    }

    // The big panels.
    const SyloRect slowOsc = FromSlots(19, 20, 21, 22);
    const SyloRect qorm = FromSlots(23, 24, 25, 26);
    const SyloRect fx = FromSlots(27, 28, 29, 30);
    const SyloRect kbMod = FromSlots(31, 32, 33, 34);
    const SyloRect keyboard = FromSlots(35, 36, 37, 38);
    // Built directly from slots 107..110 in x, y, w, h order, unlike FromSlots.
    const SyloRect masterCtrls{SyloViewCoords::Get(107), SyloViewCoords::Get(108), SyloViewCoords::Get(109),
                               SyloViewCoords::Get(110)};
    for (const SyloRect& r : {slowOsc, qorm, fx, masterCtrls})
        DrawPanelFrame(g, ToFloat(r).reduced(2.0f, 0.0f));
    // This frame's bottom is moved 8 pixels below the image, so its lower corners and bottom edge
    // fall outside and the panel runs off the bottom.
    DrawPanelFrame(g, ToFloat(kbMod).reduced(2.0f, 0.0f).withBottom(static_cast<float>(height) + 8.0f));

    // Sub-panels of the voice section and the slow oscillators.
    for (SyloFrontPanel p : {SyloFrontPanel::kOsc, SyloFrontPanel::kFilter, SyloFrontPanel::kEnvEtc,
                             SyloFrontPanel::kSubOsc, SyloFrontPanel::kLfo2})
        DrawSubFrame(g, ToFloat(SyloFrontLayout::PanelInMain(p)).expanded(0.0f, 2.0f));

    // Section titles.
    auto titleIn = [&](SyloFrontPanel p, const char* text, int dy = 5) {
        const SyloRect r = SyloFrontLayout::PanelInMain(p);
        // A 13-row band starting dy rows below the panel top; the master title uses -2, so it sits
        // partly above its panel.
        DrawTitle(g, text, {r.mX, r.mY + dy, r.mW, 13});
    };
    titleIn(SyloFrontPanel::kOsc, "OSCILLATORS");
    titleIn(SyloFrontPanel::kFilter, "FILTER");
    titleIn(SyloFrontPanel::kSubOsc, "SUB OSCILLATOR");
    titleIn(SyloFrontPanel::kLfo2, "LFO 2");
    titleIn(SyloFrontPanel::kMasterVol, "MASTER", -2);
    {
        const SyloRect env = SyloFrontLayout::PanelInMain(SyloFrontPanel::kEnvEtc);
        DrawTitle(g, "ENVELOPE 1", {env.mX + 8, env.mY + 1, 151, 12}, 10.0f);
        DrawTitle(g, "ENVELOPE 2", {env.mX + 220, env.mY + 1, 151, 12}, 10.0f);
        const SyloRect arp = SyloFrontLayout::PanelInMain(SyloFrontPanel::kArpeggio);
        DrawTitle(g, "ARPEGGIATOR", {arp.mX, arp.mY - 7, arp.mW, 12}, 10.0f);
    }
    // The effect names in the effect strip's title bands, which select a page when clicked.
    {
        static const char* const kNames[3] = {"OVERDRIVE", "CHORUS", "DELAY"};
        for (int p = 0; p < 3; ++p)
        {
            // The title band's bounds are inclusive, hence the +1 on each size: left 10 and right
            // 100 give a band 91 pixels wide.
            const juce::Rectangle<int> band(fx.mX + SyloFrontLayout::kFxTitleLeft, fx.mY + SyloFrontLayout::kFxTitleTop[p],
                                            SyloFrontLayout::kFxTitleRight - SyloFrontLayout::kFxTitleLeft + 1,
                                            SyloFrontLayout::kFxTitleBottom[p] - SyloFrontLayout::kFxTitleTop[p] + 1);
            DrawRecess(g, band.toFloat(), 3.0f);
            g.setColour(Palette::kTitle);
            g.setFont(LabelFont(10.0f));
            g.drawFittedText(juce::String(kNames[p]) + juce::String::fromUTF8(" \xe2\x96\xb8"), band,
                             juce::Justification::centred, 1, 0.7f);
        }
        DrawTitle(g, "EFFECTS", {fx.mX, fx.mY + 5, fx.mW, 12}, 9.0f);
        g.setColour(Palette::kPanelEdge.withAlpha(0.6f));
        // Divider lines at 124 and 237 rows below the effect strip's top, inset 10 pixels on each
        // side.
        g.fillRect(fx.mX + 10, fx.mY + 124, fx.mW - 20, 1);
        g.fillRect(fx.mX + 10, fx.mY + 237, fx.mW - 20, 1);
    }

    // The keyboard's bed.
    {
        // The keyboard area is 613 by 155; its frame reaches 6 pixels past it on every side.
        const juce::Rectangle<float> bed(static_cast<float>(keyboard.mX) - 6.0f, static_cast<float>(keyboard.mY) - 6.0f,
                                         613.0f + 12.0f, 155.0f + 12.0f);
        DrawPanelFrame(g, bed);
        g.setColour(juce::Colours::black);
        // A black field one pixel larger than the keyboard on each side, with an accent line on
        // the row just above it.
        g.fillRect(keyboard.mX - 1, keyboard.mY - 1, 615, 157);
        g.setColour(Palette::kAccent.withAlpha(0.5f));
        g.fillRect(keyboard.mX - 1, keyboard.mY - 2, 615, 1);
    }

    // Product name over the keyboard, and the about badge (x 820..856, y 437..470).
    {
        g.setColour(Palette::kTitle);
        g.setFont(LabelFont(24.0f));
        g.drawText("VANTORIN QORM V", keyboard.mX + 20, 417, 420, 30, juce::Justification::centredLeft, false);
        g.setColour(Palette::kDim);
        g.setFont(LabelFont(9.0f));
        g.drawText(juce::String::fromUTF8("POLYPHONIC SYNTHESIZER  \xc2\xb7  MELVORA"), keyboard.mX + 22, 446, 420, 14,
                   juce::Justification::centredLeft, false);
        const SyloRect b = SyloFrontLayout::kAboutBadge;
        // A 33-pixel circle offset 1.5 right and 0.5 down from the badge's layout origin.
        const juce::Rectangle<float> badge(static_cast<float>(b.mX) + 1.5f, static_cast<float>(b.mY) + 0.5f, 33.0f,
                                           33.0f);
        juce::ColourGradient fill(juce::Colour(0xff3c6a8c), badge.getX(), badge.getY(), juce::Colour(0xff16324a),
                                  badge.getX(), badge.getBottom(), false);
        g.setGradientFill(fill);
        g.fillEllipse(badge);
        g.setColour(Palette::kLit);
        g.drawEllipse(badge.reduced(0.5f), 1.2f);
        g.setColour(juce::Colours::white);
        g.setFont(juce::Font("DejaVu Serif", 20.0f, juce::Font::bold | juce::Font::italic));
        g.drawText("i", badge.toNearestInt(), juce::Justification::centred, false);
    }

    // Scales and labels of every widget of the front.
    int32_t count = 0;
    const SyloFrontWidget* widgets = SyloFrontLayout::Widgets(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const SyloRect panel = SyloFrontLayout::PanelInMain(widgets[i].mPanel);
        // Widgets are drawn one at a time because each belongs to its own panel, whose origin in
        // the main image offsets its x and y.
        DrawWidgetArt(g, &widgets[i].mWidget, 1, panel.mX, panel.mY);
    }

    for (const juce::Point<float> p : {juce::Point<float>{8.0f, 34.0f}, {900.0f, 34.0f}, {8.0f, 644.0f}, {900.0f, 644.0f}})
        DrawScrew(g, p.x, p.y);
    return image;
}

juce::Image DrawTopPanelBackground()
{
    juce::Image image = NewImage(SyloImageId::kTopPanelBackground);
    juce::Graphics g(image);
    const float w = static_cast<float>(image.getWidth());
    const float h = static_cast<float>(image.getHeight());
    juce::ColourGradient frame(juce::Colour(0xff34414e), 0.0f, 0.0f, juce::Colour(0xff161d24), 0.0f, h, false);
    g.setGradientFill(frame);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 8.0f);
    g.setColour(Palette::kPanelEdge);
    g.drawRoundedRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f, 8.0f, 1.0f);
    // The top rim (rows 0..17) closes the panel when clicked.
    g.setColour(Palette::kDim);
    g.setFont(LabelFont(8.5f));
    // The caption is centred in rows 2..15 of the rim.
    g.drawText(juce::String::fromUTF8("\xe2\x96\xbc  CLOSE  \xe2\x96\xbc"), 0, 2, image.getWidth(), 14,
               juce::Justification::centred, false);
    // The black area behind the modulation editors and effect pages.
    g.setColour(juce::Colours::black);
    // The black area is inset 19 pixels left and right, 20 from the top and 10 from the bottom
    // (height h - 30 from y 20).
    g.fillRoundedRectangle(19.0f, 20.0f, w - 38.0f, h - 30.0f, 4.0f);
    g.setColour(juce::Colours::white.withAlpha(0.07f));
    // The outline lies half a pixel outside the black area on every side.
    g.drawRoundedRectangle(18.5f, 19.5f, w - 37.0f, h - 29.0f, 4.0f, 1.0f);
    // Screws sit 9 pixels in from each corner.
    for (const juce::Point<float> p : {juce::Point<float>{9.0f, 9.0f}, {w - 9.0f, 9.0f}, {9.0f, h - 9.0f},
                                       {w - 9.0f, h - 9.0f}})
        DrawScrew(g, p.x, p.y);
    return image;
}

juce::Image DrawTopPanelOverlay()
{
    juce::Image image = NewImage(SyloImageId::kTopPanelOverlay);
    juce::Graphics g(image);
    const float w = static_cast<float>(image.getWidth());
    const float h = static_cast<float>(image.getHeight());
    // A faint glass reflection over the editors: a diagonal sheen, low alpha everywhere.
    juce::Path sheen;
    // A four-sided region whose right edge slants from 55% of the width at the top to 30% at the
    // bottom.
    sheen.startNewSubPath(20.0f, 21.0f);
    sheen.lineTo(w * 0.55f, 21.0f);
    sheen.lineTo(w * 0.30f, h - 11.0f);
    sheen.lineTo(20.0f, h - 11.0f);
    sheen.closeSubPath();
    juce::ColourGradient fill(juce::Colours::white.withAlpha(0.07f), 20.0f, 21.0f, juce::Colours::white.withAlpha(0.0f),
                              w * 0.4f, h, false);
    g.setGradientFill(fill);
    g.fillPath(sheen);
    g.setColour(juce::Colours::white.withAlpha(0.10f));
    // A thin highlight on row 21, inset 22 pixels on each side.
    g.fillRect(22, 21, image.getWidth() - 44, 1);
    return image;
}

juce::Image DrawAboutBox()
{
    juce::Image image = NewImage(SyloImageId::kAboutBox);
    juce::Graphics g(image);
    const float w = static_cast<float>(image.getWidth());
    const float h = static_cast<float>(image.getHeight());
    juce::ColourGradient fill(juce::Colour(0xff1d364b), 0.0f, 0.0f, juce::Colour(0xff182633), 0.0f, h, false);
    g.setGradientFill(fill);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 10.0f);
    g.setColour(juce::Colours::white);
    g.drawRoundedRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f, 10.0f, 1.0f);
    g.setColour(Palette::kTitle);
    g.setFont(LabelFont(34.0f));
    g.drawText("VANTORIN QORM V", 20, 40, image.getWidth() - 40, 50, juce::Justification::centred, false);
    g.setColour(Palette::kLabel);
    g.setFont(LabelFont(12.0f, false));
    g.drawText("Polyphonic synthesizer with voice programmer", 20, 95, image.getWidth() - 40, 20,
               juce::Justification::centred, false);
    g.setColour(Palette::kDim);
    g.drawText("MELVORA", 20, 120, image.getWidth() - 40, 18, juce::Justification::centred, false);
    // The light field where the version and build lines are printed in black (x 20..320, y 210..).
    g.setColour(juce::Colour(0xffdfe9f1));
    g.fillRoundedRectangle(14.0f, 204.0f, 312.0f, 46.0f, 4.0f);
    g.setColour(juce::Colours::white.withAlpha(0.4f));
    g.drawRoundedRectangle(14.5f, 204.5f, 311.0f, 45.0f, 4.0f, 1.0f);
    g.setColour(Palette::kDim);
    g.setFont(LabelFont(9.0f, false));
    // The hint's right edge lies 20 pixels from the image's right edge, within the rows of the
    // light field.
    g.drawText("click to close", image.getWidth() - 140, 228, 120, 14, juce::Justification::centredRight, false);
    return image;
}

juce::Image DrawSeamStrip(SyloImageId id)
{
    juce::Image image = NewImage(id);
    juce::Graphics g(image);
    const float w = static_cast<float>(image.getWidth());
    const int h = image.getHeight();
    // Drawn at the main panel's top edge minus 4: a shadow below the seam, fading at both ends.
    for (int y = 4; y < h; ++y)
    {
        // Rows 0..3 stay transparent, and from row 4 the alpha falls linearly toward zero. With h
        // = 14, row 4 gets the full base and row 9 half of it. The base is 0.55 for kSeamStrip909
        // and 0.35 for any other id.
        const float a = (id == SyloImageId::kSeamStrip909 ? 0.55f : 0.35f) * (1.0f - static_cast<float>(y - 4) /
                                                                                      static_cast<float>(h - 4));
        juce::ColourGradient fade(juce::Colours::black.withAlpha(0.0f), 0.0f, 0.0f, juce::Colours::black.withAlpha(0.0f),
                                  w, 0.0f, false);
        // Each row is transparent at both ends and full strength between 8% and 92% of the width.
        fade.addColour(0.08, juce::Colours::black.withAlpha(a));
        fade.addColour(0.92, juce::Colours::black.withAlpha(a));
        g.setGradientFill(fade);
        g.fillRect(0, y, image.getWidth(), 1);
    }
    // Only kSeamStrip760 gets a one-row glint on row 3, brightest in the middle.
    if (id == SyloImageId::kSeamStrip760)
    {
        juce::ColourGradient glint(juce::Colours::white.withAlpha(0.0f), 0.0f, 0.0f, juce::Colours::white.withAlpha(0.0f),
                                   w, 0.0f, false);
        glint.addColour(0.5, juce::Colours::white.withAlpha(0.25f));
        g.setGradientFill(glint);
        g.fillRect(0, 3, image.getWidth(), 1);
    }
    return image;
}

juce::Image DrawSlidePlate(SyloImageId id)
{
    juce::Image image = NewImage(id);
    juce::Graphics g(image);
    const float w = static_cast<float>(image.getWidth());
    const float h = static_cast<float>(image.getHeight());
    // kSlidePlate899 gets the plate look; any other id gets the black bay.
    if (id == SyloImageId::kSlidePlate899)
    {
        // The metal plate that slides out from under the top panel's frame.
        juce::ColourGradient fill(juce::Colour(0xff2e3a46), 0.0f, 0.0f, juce::Colour(0xff141b22), 0.0f, h, false);
        g.setGradientFill(fill);
        g.fillRoundedRectangle(0.0f, 0.0f, w, h, 6.0f);
        // Faint lines every 3 rows from row 4, inset 4 pixels on each side.
        for (int y = 4; y < image.getHeight(); y += 3)
        {
            g.setColour(juce::Colours::white.withAlpha(0.02f));
            g.fillRect(4, y, image.getWidth() - 8, 1);
        }
        g.setColour(Palette::kPanelEdge);
        g.drawRoundedRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f, 6.0f, 1.0f);
    }
    else
    {
        // The black bay inside it.
        g.setColour(juce::Colour(0xff030507));
        g.fillRoundedRectangle(0.0f, 0.0f, w, h, 4.0f);
        g.setColour(juce::Colours::white.withAlpha(0.07f));
        g.drawRoundedRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f, 4.0f, 1.0f);
    }
    return image;
}

juce::Image DrawEffectPage(int32_t page)
{
    // kIds has three entries, so page must be 0, 1 or 2; the same page is also passed to PageTitle
    // and PageWidgets.
    static const SyloImageId kIds[3] = {SyloImageId::kDistoPage, SyloImageId::kChorusPage, SyloImageId::kDelayPage};
    juce::Image image = NewImage(kIds[page]);
    juce::Graphics g(image);
    const int width = image.getWidth();
    const int height = image.getHeight();
    juce::ColourGradient fill(juce::Colour(0xff151e27), 0.0f, 22.0f, juce::Colour(0xff0a0f14), 0.0f,
                              static_cast<float>(height), false);
    g.setGradientFill(fill);
    g.fillAll();
    DrawTitleBar(g, width, SyloFrontLayout::PageTitle(page));
    // The dry/wet fader's scale around x 320..335, y 26..140.
    DrawRecess(g, {325.0f, 34.0f, 5.0f, 98.0f}, 2.0f);
    g.setColour(Palette::kDim);
    for (int i = 0; i <= 10; ++i)
    {
        // Tick rows run from 37 to 129 in tenths of 92, rounded down by the integer division: i =
        // 5 gives 83.
        const int y = 37 + (92 * i) / 10;
        // Ticks at i = 0, 5 and 10 are 4 pixels long and the rest 2; left ticks always end at x
        // 318, and right ones start at x 336.
        const int len = (i % 5 == 0) ? 4 : 2;
        g.fillRect(320 - len - 1, y, len, 1);
        g.fillRect(336, y, len, 1);
    }
    g.setColour(Palette::kLabel);
    g.setFont(LabelFont(8.0f));
    g.drawText("MIX", 310, 142, 30, 11, juce::Justification::centred, false);
    g.drawText("WET", 283, 28, 34, 10, juce::Justification::centredRight, false);
    g.drawText("DRY", 283, 127, 34, 10, juce::Justification::centredRight, false);

    int32_t count = 0;
    const SyloWidgetPlace* widgets = SyloFrontLayout::PageWidgets(page, count);
    // Page widgets are placed in page coordinates, so the origin is (0, 0).
    DrawWidgetArt(g, widgets, count, 0, 0);
    if (page == 2)
    {
        // Column heads of the delay's left/right pairs.
        g.setColour(Palette::kTitle);
        g.setFont(LabelFont(9.0f));
        g.drawText("TIME", 62, 30, 60, 12, juce::Justification::centred, false);
        g.drawText("FEEDBACK", 118, 30, 68, 12, juce::Justification::centred, false);
    }
    if (page == 1)
    {
        g.setColour(Palette::kDim);
        g.setFont(LabelFont(7.5f));
        g.drawText("TRI", 42, 66, 30, 10, juce::Justification::centredLeft, false);
        g.drawText("SIN", 42, 86, 30, 10, juce::Justification::centredLeft, false);
    }
    return image;
}

juce::Image DrawTitleStrip(const char* title)
{
    // A fixed 14 by 210 image, not taken from the image catalogue.
    juce::Image image(juce::Image::ARGB, 14, 210, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    juce::ColourGradient fill(juce::Colour(0xff2a4a63), 0.0f, 0.0f, juce::Colour(0xff172c3c), 14.0f, 0.0f, false);
    g.setGradientFill(fill);
    g.fillRoundedRectangle(0.0f, 0.0f, 14.0f, 210.0f, 3.0f);
    g.setColour(Palette::kAccent.withAlpha(0.7f));
    g.drawRoundedRectangle(0.5f, 0.5f, 13.0f, 209.0f, 3.0f, 1.0f);
    // Vertical title, reading upwards.
    g.addTransform(juce::AffineTransform::rotation(-0.5f * kPi).translated(0.0f, 210.0f));
    g.setColour(juce::Colours::white);
    g.setFont(LabelFont(10.0f));
    g.drawText(title, 0, 0, 210, 14, juce::Justification::centred, false);
    return image;
}

namespace
{
juce::Image ModulationBackground(SyloImageId id, const char* title)
{
    juce::Image image = NewImage(id);
    juce::Graphics g(image);
    // The gradient runs from row 22, below the title bar, to row 164.
    juce::ColourGradient fill(juce::Colour(0xff121a22), 0.0f, 22.0f, juce::Colour(0xff080c10), 0.0f, 164.0f, false);
    g.setGradientFill(fill);
    g.fillAll();
    DrawTitleBar(g, image.getWidth(), title);
    return image;
}

void DrawRowSlots(juce::Graphics& g, int32_t firstY)
{
    for (int k = 0; k < SyloColours::kRowCount; ++k)
    {
        // Rows step 20 pixels but each recess is 21 high and starts one row above its row's y, so
        // neighbours share a row: firstY 26 gives recesses at 25, 45, 65 and so on.
        const juce::Rectangle<float> r(3.0f, static_cast<float>(firstY + 20 * k) - 1.0f, 84.0f, 21.0f);
        DrawRecess(g, r, 3.0f);
        g.setColour(juce::Colour(SyloColours::kRowDark[k]));
        // A 2-pixel marker in the row's dark colour, inset 1 from the left and 2 from the top and
        // bottom.
        g.fillRect(r.getX() + 1.0f, r.getY() + 2.0f, 2.0f, r.getHeight() - 4.0f);
    }
}
} // namespace

juce::Image DrawKbFollowBackground()
{
    juce::Image image = ModulationBackground(SyloImageId::kKbFollowBackground, "KEYBOARD FOLLOW");
    juce::Graphics g(image);
    DrawRowSlots(g, 26);
    // The curve editor's window and the keyboard strip below it.
    const juce::Rectangle<float> curve(96.0f, 25.0f, 340.0f, 126.0f);
    // The strip starts at row 141, inside the curve window's last ten rows (25 + 126 = 151).
    const juce::Rectangle<float> strip(96.0f, 141.0f, 340.0f, 23.0f);
    g.setColour(juce::Colours::black);
    g.fillRect(curve);
    g.fillRect(strip);
    g.setColour(juce::Colour(SyloColours::kGrid));
    g.drawRect(curve.expanded(1.0f), 1.0f);
    // The strip's outline is widened by one pixel on each side horizontally only.
    g.drawRect(strip.expanded(1.0f, 0.0f).withTrimmedTop(0.0f), 1.0f);
    // The toggle's recess is part of the title bar, whose title starts right of it: no label.
    return image;
}

juce::Image DrawVoiceProgrammerBackground()
{
    juce::Image image = ModulationBackground(SyloImageId::kVoiceProgrammerBackground, "VOICE PROGRAMMER");
    juce::Graphics g(image);
    DrawRowSlots(g, 24);
    // The grid of eight boards from (87, 25).
    const juce::Rectangle<float> grid(87.0f, 25.0f, 362.0f, 139.0f);
    g.setColour(juce::Colours::black);
    g.fillRect(grid);
    g.setColour(juce::Colour(SyloColours::kGrid));
    g.drawRect(grid.expanded(1.0f, 0.0f), 1.0f);
    for (int j = 1; j < 8; ++j)
    {
        // Boards are 362 / 8 = 45.25 wide, and each divider's x is truncated: j = 1 lands on 132
        // and j = 4 on 268.
        const float x = grid.getX() + grid.getWidth() * static_cast<float>(j) / 8.0f;
        g.drawVerticalLine(static_cast<int>(x), grid.getY(), grid.getBottom());
    }
    // The polyphony combo's place at the bottom left.
    DrawRecess(g, {4.0f, 145.0f, 72.0f, 17.0f}, 2.0f);
    return image;
}

juce::Image DrawMatrixBackground()
{
    juce::Image image = ModulationBackground(SyloImageId::kMatrixBackground, "MODULATION MATRIX");
    juce::Graphics g(image);
    g.setColour(Palette::kDim);
    g.setFont(LabelFont(8.0f));
    // Above each column's source and destination buttons (slot x + 1 and + 122, 77 wide).
    for (const int x : {19, 236})
    {
        g.drawText("SOURCE", x + 1, 22, 77, 9, juce::Justification::centred, false);
        g.drawText("AMOUNT", x + 80, 22, 41, 9, juce::Justification::centred, false);
        g.drawText("DESTINATION", x + 122, 22, 77, 9, juce::Justification::centred, false);
    }
    // Eight slot frames of 202x32: two columns at x 19 and 236, rows at y 31 + 32k.
    for (int k = 0; k < 8; ++k)
    {
        // Slots 0..3 fill the left column and 4..7 the right, each from the top down: slot 5 sits
        // at (236, 63).
        const float x = k < 4 ? 19.0f : 236.0f;
        const float y = static_cast<float>(31 + 32 * (k % 4));
        const juce::Rectangle<float> slot(x, y, 202.0f, 32.0f);
        g.setColour(juce::Colour(0xff0b1117));
        g.fillRoundedRectangle(slot.reduced(1.0f), 3.0f);
        g.setColour(juce::Colour(SyloColours::kGrid));
        g.drawRoundedRectangle(slot.reduced(1.5f), 3.0f, 1.0f);
        g.setColour(Palette::kDim);
        g.setFont(LabelFont(9.0f));
        // The slot number is right-aligned in a 14-wide box that ends 2 pixels left of the slot.
        g.drawText(juce::String(k + 1), static_cast<int>(x) - 16, static_cast<int>(y), 14, 32,
                   juce::Justification::centredRight, false);
    }
    return image;
}

juce::Image DrawMatrixHeader()
{
    juce::Image image = NewImage(SyloImageId::kMatrixHeader);
    juce::Graphics g(image);
    juce::ColourGradient fill(juce::Colour(0xff2a4a63), 0.0f, 0.0f, juce::Colour(0xff172c3c), 0.0f, 23.0f, false);
    g.setGradientFill(fill);
    g.fillAll();
    g.setColour(Palette::kLabel);
    g.setFont(LabelFont(10.0f));
    // The header's three captions sit at fixed x positions 30, 200 and 440, each left-aligned in
    // the 23-row band.
    g.drawText("SOURCE", 30, 0, 150, 23, juce::Justification::centredLeft, false);
    g.drawText("DESTINATION", 200, 0, 200, 23, juce::Justification::centredLeft, false);
    g.drawText("AMOUNT", 440, 0, 80, 23, juce::Justification::centredLeft, false);
    return image;
}
} // namespace SyloArt
} // namespace Sylo
