/*
 * Renders each toolbar bitmap into a fresh transparent image that NewImage sizes from the
 * catalogue entry for its id. The three-state drawers take an index that picks both the image id
 * and a look. DrawButtonFace and DrawCloseButton order that index normal, over, down.
 * DrawCaptionToggle, DrawPresetArrow and DrawComboFace order it pressed, over, normal and
 * translate it through LookOfPressedOverNormal. The face colours and the stretchable face are
 * shared by the helpers in the anonymous namespace, so buttons, toggles and arrows stay
 * consistent.
 */
#include "src/StaticLib/View/ArtTool/SyloArt.h"

namespace Sylo
{
namespace SyloArt
{
namespace
{
// Face colours by state: normal, over, pressed (pressed is also the toggled-on look).
juce::Colour FaceTop(int32_t look)
{
    // Look 0 is normal, 1 over and 2 pressed; any other value falls back to the normal colour.
    return look == 2 ? juce::Colour(0xff2f6e99) : look == 1 ? juce::Colour(0xff3c5064) : juce::Colour(0xff2e3d4c);
}
juce::Colour FaceBottom(int32_t look)
{
    return look == 2 ? juce::Colour(0xff17405e) : look == 1 ? juce::Colour(0xff1f2b37) : juce::Colour(0xff172029);
}

// A face that is the same in every column between its two end caps of 10 pixels (the look and
// feel stretches the column at x 10 across a button of any width).
void DrawFace(juce::Graphics& g, int width, int height, int32_t look)
{
    // Insetting by half a pixel puts the 1-pixel outline on pixel centres, so the rectangle covers
    // the whole image less that outline.
    const juce::Rectangle<float> r(0.5f, 0.5f, static_cast<float>(width) - 1.0f, static_cast<float>(height) - 1.0f);
    // The gradient is purely vertical, so every column between the caps is identical and
    // stretching the face leaves no seam.
    juce::ColourGradient fill(FaceTop(look), 0.0f, 0.0f, FaceBottom(look), 0.0f, static_cast<float>(height), false);
    g.setGradientFill(fill);
    g.fillRoundedRectangle(r, 4.0f);
    // A faint highlight runs along row 2, inset 4 pixels from each end, and it is dimmer on the
    // pressed face.
    g.setColour(juce::Colours::white.withAlpha(look == 2 ? 0.10f : 0.16f));
    g.drawHorizontalLine(2, 4.0f, static_cast<float>(width) - 4.0f);
    // The pressed look gets a lit outline; the other looks get the panel edge colour.
    g.setColour(look == 2 ? Palette::kLit.withAlpha(0.9f) : Palette::kPanelEdge);
    g.drawRoundedRectangle(r, 4.0f, 1.0f);
}

int32_t LookOfPressedOverNormal(int32_t state) // 0 pressed, 1 over, 2 normal -> look
{
    // Reorders pressed/over/normal into the look order normal/over/pressed: 0 gives 2, 1 gives 1,
    // and 2 or any other value gives 0.
    return state == 0 ? 2 : state == 1 ? 1 : 0;
}
} // namespace

juce::Image DrawButtonFace(int32_t state)
{
    // state indexes this table, so it must be 0..2. Its order (normal, over, down) already matches
    // the look order, which is why state goes straight to DrawFace.
    static const SyloImageId kIds[3] = {SyloImageId::kButtonNormal, SyloImageId::kButtonOver, SyloImageId::kButtonDown};
    juce::Image image = NewImage(kIds[state]);
    juce::Graphics g(image);
    DrawFace(g, image.getWidth(), image.getHeight(), state);
    return image;
}

juce::Image DrawCloseButton(int32_t state)
{
    static const SyloImageId kIds[3] = {SyloImageId::kCloseNormal, SyloImageId::kCloseOver, SyloImageId::kCloseDown};
    juce::Image image = NewImage(kIds[state]);
    juce::Graphics g(image);
    // Index 0 is normal, 1 over and 2 down. Down and over each get their own red, and normal uses
    // the plain face colour.
    const juce::Colour fill = state == 2 ? juce::Colour(0xff8a2b2b) : state == 1 ? juce::Colour(0xffc04545)
                                                                                   : juce::Colour(0xff2e3d4c);
    g.setColour(fill);
    // A 16-pixel circle inset by 1, so its centre is at 9. The cross is drawn between 6 and 12 on
    // both axes, which centres it on the circle.
    g.fillEllipse(1.0f, 1.0f, 16.0f, 16.0f);
    g.setColour(Palette::kPanelEdge);
    g.drawEllipse(1.0f, 1.0f, 16.0f, 16.0f, 1.0f);
    g.setColour(juce::Colours::white);
    g.drawLine(6.0f, 6.0f, 12.0f, 12.0f, 1.8f);
    g.drawLine(12.0f, 6.0f, 6.0f, 12.0f, 1.8f);
    return image;
}

juce::Image DrawCaptionToggle(SyloImageId id, const char* caption, int32_t state, bool lamp)
{
    juce::Image image = NewImage(id);
    juce::Graphics g(image);
    const int32_t look = LookOfPressedOverNormal(state);
    DrawFace(g, image.getWidth(), image.getHeight(), look);
    // The text area is inset 2 pixels on each side. With a lamp it loses another 10 on the left,
    // so the caption starts at x 12, clear of the lamp at x 5..11.
    juce::Rectangle<int> text(2, 0, image.getWidth() - 4, image.getHeight());
    if (lamp)
    {
        // A small lamp at the left shows the on state.
        g.setColour(look == 2 ? Palette::kLit : juce::Colour(0xff0f1a22));
        // The lamp is lit only for the pressed look (state 0) and is dark otherwise.
        g.fillEllipse(5.0f, 12.5f, 6.0f, 6.0f);
        g.setColour(juce::Colour(0xa0000000));
        g.drawEllipse(5.0f, 12.5f, 6.0f, 6.0f, 0.8f);
        text = text.withTrimmedLeft(10);
    }
    g.setColour(look == 2 ? juce::Colours::white : Palette::kLabel);
    g.setFont(LabelFont(10.5f));
    // At most one line; JUCE may squeeze the caption to 70 % of its width before it truncates it.
    g.drawFittedText(caption, text, juce::Justification::centred, 1, 0.7f);
    return image;
}

juce::Image DrawPresetArrow(bool next, int32_t state)
{
    // The state order here is 0 pressed, 1 over, and anything else normal.
    const SyloImageId id = next ? (state == 0   ? SyloImageId::kNextPressed
                                   : state == 1 ? SyloImageId::kNextOver
                                                : SyloImageId::kNextNormal)
                                : (state == 0   ? SyloImageId::kPreviousPressed
                                   : state == 1 ? SyloImageId::kPreviousOver
                                                : SyloImageId::kPreviousNormal);
    juce::Image image = NewImage(id);
    juce::Graphics g(image);
    // The previous and next buttons overlap by 5 rows: previous draws only in its top 12 rows,
    // next only in its bottom 12.
    const float top = next ? 5.0f : 0.0f;
    // A 14 by 11 face shifted down by top. With its outline, previous covers rows 0..12 and next
    // covers rows 5..17.
    const juce::Rectangle<float> r(1.5f, top + 0.5f, 14.0f, 11.0f);
    const int32_t look = LookOfPressedOverNormal(state);
    g.setColour(FaceTop(look));
    g.fillRoundedRectangle(r, 2.0f);
    g.setColour(Palette::kPanelEdge);
    g.drawRoundedRectangle(r, 2.0f, 1.0f);
    juce::Path arrow;
    // The triangle is centred 6 rows below the face's top; next points down and previous points
    // up.
    const float cy = top + 6.0f;
    if (next)
        arrow.addTriangle(5.0f, cy - 2.5f, 12.0f, cy - 2.5f, 8.5f, cy + 2.5f);
    else
        arrow.addTriangle(5.0f, cy + 2.5f, 12.0f, cy + 2.5f, 8.5f, cy - 2.5f);
    g.setColour(look == 2 ? juce::Colours::white : Palette::kTitle);
    g.fillPath(arrow);
    return image;
}

juce::Image DrawComboFace(int32_t state)
{
    // Indexed by state in pressed, over, normal order, which LookOfPressedOverNormal turns into
    // looks 2, 1 and 0.
    static const SyloImageId kIds[3] = {SyloImageId::kComboPressed, SyloImageId::kComboOver,
                                        SyloImageId::kComboNormal};
    juce::Image image = NewImage(kIds[state]);
    juce::Graphics g(image);
    const int32_t look = LookOfPressedOverNormal(state);
    // Stretched to any width by the toolbar: uniform in every column.
    const float h = static_cast<float>(image.getHeight());
    // Only the top colour depends on the look: normal (0) has its own, and over and pressed share
    // another.
    juce::ColourGradient fill(look == 0 ? juce::Colour(0xff0c1218) : juce::Colour(0xff141d26), 0.0f, 0.0f,
                              juce::Colour(0xff070b0f), 0.0f, h, false);
    g.setGradientFill(fill);
    g.fillAll();
    // The border shows the state: lit when pressed, accent when over, and panel edge when normal.
    g.setColour(look == 2 ? Palette::kLit : look == 1 ? Palette::kAccent : Palette::kPanelEdge);
    g.drawRect(image.getBounds(), 1);
    return image;
}

juce::Image DrawComboArrow(int32_t variant)
{
    // variant picks both the id and the arrow colour (0 accent, 1 lit, 2 dim), so it must be 0..2.
    static const SyloImageId kIds[3] = {SyloImageId::kComboArrow, SyloImageId::kComboArrowAlt1,
                                        SyloImageId::kComboArrowAlt2};
    juce::Image image = NewImage(kIds[variant]);
    juce::Graphics g(image);
    juce::Path arrow;
    arrow.addTriangle(3.0f, 6.0f, 14.0f, 6.0f, 8.5f, 12.0f);
    g.setColour(variant == 0 ? Palette::kAccent : variant == 1 ? Palette::kLit : Palette::kDim);
    g.fillPath(arrow);
    return image;
}

juce::Image DrawToolbarBackground()
{
    juce::Image image = NewImage(SyloImageId::kToolbarBackground);
    juce::Graphics g(image);
    // Stretched to the toolbar's width: uniform in every column.
    juce::ColourGradient fill(juce::Colour(0xff223140), 0.0f, 0.0f, juce::Colour(0xff0e151c), 0.0f, 44.0f, false);
    // The gradient runs from row 0 to row 44. Row 0 then gets a faint highlight and rows 42 and 43
    // a black bottom edge.
    g.setGradientFill(fill);
    g.fillAll();
    g.setColour(juce::Colours::white.withAlpha(0.12f));
    g.fillRect(0, 0, image.getWidth(), 1);
    g.setColour(juce::Colours::black);
    g.fillRect(0, 42, image.getWidth(), 2);
    return image;
}

juce::Image DrawToolbarSeparator()
{
    juce::Image image = NewImage(SyloImageId::kToolbarSeparator);
    juce::Graphics g(image);
    // A 2-pixel groove 34 rows high: a dark column 0 beside a light column 1.
    g.setColour(juce::Colour(0xff06090c));
    g.fillRect(0, 0, 1, 34);
    g.setColour(juce::Colour(0xff3f5870));
    g.fillRect(1, 0, 1, 34);
    return image;
}

juce::Image DrawLoadMeter()
{
    juce::Image image = NewImage(SyloImageId::kLoadMeter);
    juce::Graphics g(image);
    g.setColour(juce::Colour(0xff2c3a48));
    g.fillRoundedRectangle(0.5f, 0.5f, 81.0f, 17.0f, 3.0f);
    // The trough the toolbar fills with its bars: x 4..79, y 2..13.
    g.setColour(Palette::kScreen);
    g.fillRect(4, 2, 76, 12);
    g.setColour(Palette::kDim);
    for (int i = 0; i <= 4; ++i)
        g.fillRect(4 + (75 * i) / 4, 14, 1, 3);
    return image;
}
} // namespace SyloArt
} // namespace Sylo
