/*
 * Draws the panel's widget bitmaps into transparent images that NewImage sizes from
 * SyloImageCatalogue. The strip drawers read the frame count from the catalogue spec and draw one
 * frame per equal slice, top to bottom. Each slice's height is the image height divided by the
 * frame count, rounded down. The keyboard helpers share one canvas geometry, and each key is drawn
 * at its own position in canvas coordinates. The button drawers take a state index whose order
 * differs from function to function.
 */
#include "src/StaticLib/View/ArtTool/SyloArt.h"

#include <cmath>

namespace Sylo
{
namespace SyloArt
{
namespace
{
constexpr float kPi = 3.14159265358979f;
// Knob travel: 270 degrees, frame 0 at the minimum (7:30 o'clock), clockwise.
constexpr float kKnobStart = -0.75f * kPi;
constexpr float kKnobSpan = 1.5f * kPi;

// Returns the point at angle radians clockwise from straight up. It uses sin for x and minus cos
// for y because screen y grows downward. So angle 0 is 12 o'clock, and kKnobStart (-135 degrees)
// lands lower left.
juce::Point<float> OnCircle(float cx, float cy, float radius, float angle)
{
    return {cx + radius * std::sin(angle), cy - radius * std::cos(angle)};
}

// Colours that vary by knob kind; DrawKnobStrip starts from a default set and overrides it per id.
struct KnobStyle
{
    juce::Colour mRing;
    juce::Colour mCapTop;
    juce::Colour mCapBottom;
    juce::Colour mPointer;
};

// One knob frame: a round body inside the frame with transparent corners, the pointer at angle.
void DrawKnobFrame(juce::Graphics& g, float cx, float cy, float radius, float angle, const KnobStyle& style)
{
    // Soft shadow just outside the body (still well inside the frame's corners).
    g.setColour(juce::Colour(0x60000000));
    g.fillEllipse(cx - radius - 1.0f, cy - radius + 0.5f, 2.0f * radius + 2.0f, 2.0f * radius + 2.0f);
    // Outer ring.
    juce::ColourGradient ring(style.mRing.brighter(0.5f), cx, cy - radius, style.mRing.darker(0.6f), cx, cy + radius,
                              false);
    g.setGradientFill(ring);
    g.fillEllipse(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    // Grip teeth around the ring.
    g.setColour(juce::Colour(0x40000000));
    // Knobs with a radius over 20 get 36 grip teeth and smaller ones get 24. The teeth are spaced
    // evenly round the full circle between 80 % and 97 % of the radius.
    const int teeth = radius > 20.0f ? 36 : 24;
    for (int i = 0; i < teeth; ++i)
    {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(teeth);
        g.drawLine(juce::Line<float>(OnCircle(cx, cy, radius * 0.80f, a), OnCircle(cx, cy, radius * 0.97f, a)), 1.0f);
    }
    // Cap.
    const float cap = radius * 0.74f;
    // The cap covers 74 % of the radius, so it hides the ring's inner part and leaves the teeth,
    // which start at 80 %, visible.
    juce::ColourGradient capFill(style.mCapTop, cx - cap * 0.5f, cy - cap, style.mCapBottom, cx + cap * 0.3f, cy + cap,
                                 false);
    g.setGradientFill(capFill);
    g.fillEllipse(cx - cap, cy - cap, 2.0f * cap, 2.0f * cap);
    g.setColour(juce::Colour(0x80000000));
    g.drawEllipse(cx - cap, cy - cap, 2.0f * cap, 2.0f * cap, 1.0f);
    // Pointer.
    const float thickness = juce::jmax(2.0f, radius * 0.12f);
    // The pointer runs from 25 % to 92 % of the radius, and its width is 12 % of the radius but at
    // least 2 (2.34 for radius 19.5, 2 for radius 12.5). This darker copy is drawn first, offset
    // 0.6 right and 0.8 down and 1 pixel wider, as its shadow.
    g.setColour(juce::Colour(0x90000000));
    g.drawLine(juce::Line<float>(OnCircle(cx + 0.6f, cy + 0.8f, radius * 0.25f, angle),
                                 OnCircle(cx + 0.6f, cy + 0.8f, radius * 0.92f, angle)),
               thickness + 1.0f);
    g.setColour(style.mPointer);
    g.drawLine(juce::Line<float>(OnCircle(cx, cy, radius * 0.25f, angle), OnCircle(cx, cy, radius * 0.92f, angle)),
               thickness);
}
} // namespace

juce::Font LabelFont(float height, bool bold)
{
    // bold picks the bold style; height is in JUCE font units.
    return juce::Font("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Image NewImage(SyloImageId id)
{
    const SyloImageSpec& spec = SyloImageCatalogue::Spec(id);
    // An ARGB image cleared to transparent (the true argument), so any pixel a drawer leaves
    // untouched stays see-through.
    return juce::Image(juce::Image::ARGB, spec.mWidth, spec.mHeight, true, juce::SoftwareImageType());
}

juce::Image DrawKnobStrip(SyloImageId id)
{
    const SyloImageSpec& spec = SyloImageCatalogue::Spec(id);
    // Integer division makes the frames equal slices from the top; for example, 10 frames in 500
    // rows gives 50 rows each.
    const int frameHeight = spec.mHeight / spec.mFrames;
    const float w = static_cast<float>(spec.mWidth);
    KnobStyle style{juce::Colour(0xff5d6e80), juce::Colour(0xff3e4b59), juce::Colour(0xff1b232c),
                    juce::Colour(0xfff2f6fa)};
    float cx = w * 0.5f;
    float cy = static_cast<float>(frameHeight) * 0.5f;
    // By default the body fills the width less 3 pixels on each side and is centred in each frame;
    // the cases below may override this.
    float radius = w * 0.5f - 3.0f;
    switch (id)
    {
    case SyloImageId::kKnobBig:
        style.mRing = juce::Colour(0xff4f7594);
        break;
    case SyloImageId::kKnobBandPass:
        // The band-pass detent: same knob, orange pointer, so the detent reads at a glance.
        cy = 22.5f;
        // The centre and radius are fixed here rather than derived from the width; cy is still
        // offset by each frame's top in the loop.
        cx = 22.5f;
        radius = 19.5f;
        style.mPointer = juce::Colour(0xffdf9057);
        break;
    case SyloImageId::kFxKnob:
        style.mRing = juce::Colour(0xff4a5a6a);
        style.mPointer = Palette::kLit;
        // Uses a 2.5-pixel margin instead of the default 3.
        radius = w * 0.5f - 2.5f;
        break;
    case SyloImageId::kMatrixKnob:
        // A matrix slot is 32 pixels high and shows its knob from y 3, so only the frame's top 29
        // rows are ever seen: the knob is drawn inside them.
        style.mRing = juce::Colour(0xff2d5874);
        style.mPointer = juce::Colour(SyloColours::kText);
        // The body spans y 2..27, inside the 29 visible rows.
        cy = 14.5f;
        radius = 12.5f;
        break;
    default:
        break;
    }
    juce::Image image = NewImage(id);
    juce::Graphics g(image);
    for (int frame = 0; frame < spec.mFrames; ++frame)
    {
        // Spreads the frames evenly over the 270-degree travel. Frame 0 is at -135 degrees and the
        // last frame at +135. With an odd frame count, the middle frame points straight up.
        const float angle =
            kKnobStart + kKnobSpan * static_cast<float>(frame) / static_cast<float>(spec.mFrames - 1);
        // The clip is restored after each frame, so one frame's shadow and ring cannot spill into
        // a neighbouring slice.
        juce::Graphics::ScopedSaveState save(g);
        g.reduceClipRegion(0, frame * frameHeight, spec.mWidth, frameHeight);
        DrawKnobFrame(g, cx, cy + static_cast<float>(frame * frameHeight), radius, angle, style);
    }
    return image;
}

juce::Image DrawSwitchStrip(SyloImageId id)
{
    const SyloImageSpec& spec = SyloImageCatalogue::Spec(id);
    const int n = spec.mFrames;
    const int fh = spec.mHeight / n;
    const float w = static_cast<float>(spec.mWidth);
    const float h = static_cast<float>(fh);
    juce::Image image = NewImage(id);
    juce::Graphics g(image);
    // Only the portamento rocker is drawn as a vertical two-position rocker. Every other id is a
    // horizontal slider with one cap position per frame.
    const bool vertical = id == SyloImageId::kPortamentoRocker;
    for (int frame = 0; frame < n; ++frame)
    {
        const float top = static_cast<float>(frame * fh);
        // Trough.
        const juce::Rectangle<float> trough(1.0f, top + 1.0f, w - 2.0f, h - 2.0f);
        g.setColour(juce::Colour(0xff2c3a48));
        g.fillRoundedRectangle(trough, 4.0f);
        g.setColour(Palette::kScreen);
        g.fillRoundedRectangle(trough.reduced(2.0f), 3.0f);
        // Position marks along the travel.
        g.setColour(Palette::kDim.withAlpha(0.6f));
        // Cap.
        juce::Rectangle<float> cap;
        if (vertical)
        {
            // The cap takes half the height less 3. Frame 1 puts it 3 pixels below the top, and
            // frame 0 puts it 3 pixels above the bottom.
            const float capH = h * 0.5f - 3.0f;
            // Frame 1 (on) has the rocker up, frame 0 down.
            const float y = frame == 1 ? top + 3.0f : top + h - 3.0f - capH;
            cap = {3.0f, y, w - 6.0f, capH};
        }
        else
        {
            // The cap width is an equal share of the inner width plus 3, capped at 15. For
            // example, w 40 and n 3 give 34 / 3 + 3 ≈ 14.3, leaving a travel of 40 - 6 - 14.3 ≈
            // 19.7.
            const float capW = juce::jmin(15.0f, (w - 6.0f) / static_cast<float>(n) + 3.0f);
            const float travel = w - 6.0f - capW;
            for (int p = 0; p < n; ++p)
            {
                // One mark per position, at the cap's centre for that position, so the marks line
                // up with where the cap lands in each frame.
                const float mx = 3.0f + capW * 0.5f + travel * static_cast<float>(p) / static_cast<float>(n - 1);
                g.fillRect(mx - 0.5f, top + h * 0.5f - 1.0f, 1.0f, 2.0f);
            }
            // Frame f places the cap f/(n-1) of the way along the travel. In the example above,
            // frame 1 sits at x 3 + 19.7 / 2 ≈ 12.8.
            const float x = 3.0f + travel * static_cast<float>(frame) / static_cast<float>(n - 1);
            cap = {x, top + 3.0f, capW, h - 6.0f};
        }
        // A vertical gradient spanning the cap's own top to bottom.
        juce::ColourGradient capFill(juce::Colour(0xffd5dde5), cap.getX(), cap.getY(), juce::Colour(0xff6c7985),
                                     cap.getX(), cap.getBottom(), false);
        g.setGradientFill(capFill);
        g.fillRoundedRectangle(cap, 2.0f);
        g.setColour(juce::Colour(0xff1a2129));
        g.drawRoundedRectangle(cap, 2.0f, 1.0f);
        // Grip lines across the cap.
        g.setColour(juce::Colour(0x70000000));
        if (vertical)
        {
            for (int i = -1; i <= 1; ++i)
                g.fillRect(cap.getX() + 3.0f, cap.getCentreY() + 3.0f * static_cast<float>(i), cap.getWidth() - 6.0f,
                           1.0f);
        }
        else
        {
            for (int i = -1; i <= 1; ++i)
                g.fillRect(cap.getCentreX() + 3.0f * static_cast<float>(i), cap.getY() + 3.0f, 1.0f,
                           cap.getHeight() - 6.0f);
        }
    }
    return image;
}

juce::Image DrawLamp(bool lit)
{
    juce::Image image = NewImage(lit ? SyloImageId::kLampLit : SyloImageId::kLampUnlit);
    juce::Graphics g(image);
    // Everything is centred at 18.5. The shadow circle is 1 pixel wider than the 30-pixel bezel
    // and shifted down 1, so it shows mostly below.
    const float c = 18.5f;
    g.setColour(juce::Colour(0x70000000));
    g.fillEllipse(c - 15.5f, c - 14.5f, 31.0f, 31.0f);
    juce::ColourGradient bezel(juce::Colour(0xff6a7b8c), c, c - 15.0f, juce::Colour(0xff1a2129), c, c + 15.0f, false);
    g.setGradientFill(bezel);
    g.fillEllipse(c - 15.0f, c - 15.0f, 30.0f, 30.0f);
    const float r = 10.5f;
    if (lit)
    {
        // Radial gradients (last argument true) centred a little up and left of the lens centre
        // and reaching out to the point c + r, c + r. Only the colours differ between the lit and
        // unlit lens.
        juce::ColourGradient glow(juce::Colour(0xffffffff), c - 2.0f, c - 3.0f, juce::Colour(0xff1f9fd8), c + r, c + r,
                                  true);
        g.setGradientFill(glow);
    }
    else
    {
        juce::ColourGradient dark(juce::Colour(0xff3a5366), c - 2.0f, c - 3.0f, juce::Colour(0xff0c161e), c + r, c + r,
                                  true);
        g.setGradientFill(dark);
    }
    g.fillEllipse(c - r, c - r, 2.0f * r, 2.0f * r);
    g.setColour(juce::Colour(0xa0000000));
    g.drawEllipse(c - r, c - r, 2.0f * r, 2.0f * r, 1.0f);
    // Highlight.
    g.setColour(juce::Colours::white.withAlpha(lit ? 0.7f : 0.18f));
    // A small highlight ellipse up and left of centre, stronger when lit.
    g.fillEllipse(c - 5.0f, c - 7.5f, 6.0f, 3.5f);
    return image;
}

juce::Image DrawSmallToggle(bool on)
{
    juce::Image image = NewImage(on ? SyloImageId::kSmallToggleOn : SyloImageId::kSmallToggleOff);
    juce::Graphics g(image);
    // A 16-pixel face inset half a pixel; the 8-pixel LED at 4.5..12.5 shares its centre at 8.5.
    const juce::Rectangle<float> r(0.5f, 0.5f, 16.0f, 16.0f);
    juce::ColourGradient face(juce::Colour(0xff4f6072), 0.0f, 0.0f, juce::Colour(0xff1b232b), 0.0f, 17.0f, false);
    g.setGradientFill(face);
    g.fillRoundedRectangle(r, 3.0f);
    g.setColour(juce::Colour(0xff0a0e12));
    g.drawRoundedRectangle(r, 3.0f, 1.0f);
    const juce::Rectangle<float> led(4.5f, 4.5f, 8.0f, 8.0f);
    if (on)
    {
        // A radial glow when on; a flat dark fill when off.
        juce::ColourGradient glow(juce::Colours::white, 7.5f, 7.0f, juce::Colour(0xff1f9fd8), 12.5f, 12.5f, true);
        g.setGradientFill(glow);
    }
    else
    {
        g.setColour(juce::Colour(0xff0f1a22));
    }
    g.fillEllipse(led);
    g.setColour(juce::Colour(0xc0000000));
    g.drawEllipse(led, 0.8f);
    return image;
}

juce::Image DrawFaderCap()
{
    juce::Image image = NewImage(SyloImageId::kFaderCap);
    juce::Graphics g(image);
    // A 14 by 22 body with dark grip lines at rows 7 and 15 and a screen-coloured line at row 11
    // between them.
    const juce::Rectangle<float> r(0.5f, 0.5f, 14.0f, 22.0f);
    juce::ColourGradient fill(juce::Colour(0xffdde4ea), 0.0f, 0.0f, juce::Colour(0xff5f6c78), 0.0f, 23.0f, false);
    g.setGradientFill(fill);
    g.fillRoundedRectangle(r, 2.0f);
    g.setColour(juce::Colour(0xff151b21));
    g.drawRoundedRectangle(r, 2.0f, 1.0f);
    g.setColour(juce::Colour(0x60000000));
    g.fillRect(3, 7, 9, 1);
    g.fillRect(3, 15, 9, 1);
    g.setColour(Palette::kScreen);
    g.fillRect(2, 11, 11, 1);
    return image;
}

juce::Image DrawChorusShape(bool up)
{
    juce::Image image = NewImage(up ? SyloImageId::kChorusShapeUp : SyloImageId::kChorusShapeDown);
    juce::Graphics g(image);
    // An 8-pixel-wide slot running nearly the full height. The 13-row cap sits at its top (y 2)
    // when up and at its bottom (y 17) when down.
    const juce::Rectangle<float> slot(4.5f, 1.5f, 8.0f, 29.0f);
    g.setColour(Palette::kScreen);
    g.fillRoundedRectangle(slot, 3.0f);
    g.setColour(juce::Colour(0xff2c3a48));
    g.drawRoundedRectangle(slot, 3.0f, 1.0f);
    const juce::Rectangle<float> cap(1.5f, up ? 2.0f : 17.0f, 14.0f, 13.0f);
    juce::ColourGradient fill(juce::Colour(0xffd5dde5), 0.0f, cap.getY(), juce::Colour(0xff6c7985), 0.0f,
                              cap.getBottom(), false);
    g.setGradientFill(fill);
    g.fillRoundedRectangle(cap, 2.0f);
    g.setColour(juce::Colour(0xff1a2129));
    g.drawRoundedRectangle(cap, 2.0f, 1.0f);
    g.setColour(juce::Colour(0x80000000));
    g.fillRect(cap.getX() + 3.0f, cap.getCentreY(), cap.getWidth() - 6.0f, 1.0f);
    return image;
}

// The keyboard canvas: 22 white keys of 613 / 22 pixels; black keys 60 % as wide and high,
// centred a little off each gap as on a real keyboard.
namespace
{
constexpr int kCanvasW = 613;
constexpr int kCanvasH = 155;
constexpr int kWhiteCount = 22;
constexpr int kBlackH = 93;

int WhiteEdge(int whiteIndex)
{
    return static_cast<int>(std::lround(static_cast<double>(whiteIndex) * kCanvasW / kWhiteCount));
}

bool IsBlack(int note)
{
    // Within each block of 12 notes, pitch classes 1, 3, 6, 8 and 10 are black.
    const int p = note % 12;
    return p == 1 || p == 3 || p == 6 || p == 8 || p == 10;
}

// Index of the white key at or left of a note (counting from note 48).
int WhiteIndex(int note)
{
    // Starts at -1 so the first white note counted gets index 0; for a black note the result is
    // the white key to its left. The loop runs once per note from the first keyboard note.
    int index = -1;
    for (int n = kSyloKeyboardFirstNote; n <= note; ++n)
        if (!IsBlack(n))
            ++index;
    return index;
}

juce::Rectangle<int> BlackRect(int note)
{
    // The offset of each black key from the white-key gap, per pitch class, in white-key widths.
    // The two-key group shifts apart by 0.12, and the three-key group's outer keys shift by 0.14
    // while its middle key stays centred.
    static const double kShift[12] = {0, -0.12, 0, 0.12, 0, 0, -0.14, 0, 0, 0, 0.14, 0};
    const double whiteW = static_cast<double>(kCanvasW) / kWhiteCount;
    const double width = 0.6 * whiteW;
    // Centres the key on the gap to the right of the white key on its left, plus the shift. For a
    // class-1 note whose left white key is index 0: gap ≈ 27.86 - 3.34 = 24.52 and width ≈ 16.72,
    // so left = lround(16.16) = 16 and right = lround(32.88) = 33.
    const double gap = static_cast<double>(WhiteIndex(note) + 1) * whiteW + kShift[note % 12] * whiteW;
    const int left = static_cast<int>(std::lround(gap - width * 0.5));
    const int right = static_cast<int>(std::lround(gap + width * 0.5));
    return {left, 0, right - left, kBlackH};
}
} // namespace

juce::Image DrawKey(int32_t keyIndex, bool pressed)
{
    juce::Image image = NewImage(SyloImageCatalogue::KeyImage(keyIndex, pressed));
    juce::Graphics g(image);
    // Key images are indexed from the first keyboard note: keyIndex 0 is kSyloKeyboardFirstNote.
    const int note = kSyloKeyboardFirstNote + keyIndex;
    if (IsBlack(note))
    {
        const juce::Rectangle<int> r = BlackRect(note);
        const auto rf = r.toFloat();
        // Fully opaque over its whole rectangle, so both states share one mask.
        g.setColour(juce::Colour(0xff05070a));
        // An opaque base over the whole rectangle; the body and the front lip are painted over it.
        g.fillRect(r);
        const juce::Colour top = pressed ? juce::Colour(0xff2e5572) : juce::Colour(0xff3a4450);
        const juce::Colour bottom = pressed ? juce::Colour(0xff16283a) : juce::Colour(0xff0d1116);
        juce::ColourGradient body(top, rf.getX(), rf.getY(), bottom, rf.getX(), rf.getBottom(), false);
        g.setGradientFill(body);
        // The body is inset 2 pixels on each side and stops 6 rows above the bottom, or 3 when
        // pressed. A lighter 2-row lip lies just below it, so the pressed key shows a shorter
        // front.
        g.fillRect(rf.reduced(2.0f, 0.0f).withTrimmedBottom(pressed ? 3.0f : 6.0f));
        g.setColour(juce::Colours::white.withAlpha(pressed ? 0.10f : 0.18f));
        g.fillRect(rf.getX() + 3.0f, rf.getBottom() - (pressed ? 3.0f : 6.0f), rf.getWidth() - 6.0f, 2.0f);
        return image;
    }
    // A white key: its cell minus the black keys that cut into it.
    const int w = WhiteIndex(note);
    // The white key's full column, from WhiteEdge(w) to WhiteEdge(w + 1), over the whole canvas
    // height.
    const juce::Rectangle<int> cell(WhiteEdge(w), 0, WhiteEdge(w + 1) - WhiteEdge(w), kCanvasH);
    juce::RectangleList<int> shape(cell);
    // Only the immediate neighbours can be black keys that cut into this key. Notes beyond either
    // end of the keyboard are skipped, so the end keys keep their outer side whole.
    for (int n = note - 1; n <= note + 1; ++n)
        if (n >= kSyloKeyboardFirstNote && n < kSyloKeyboardFirstNote + kSyloKeyboardKeyCount && IsBlack(n))
            shape.subtract(BlackRect(n));
    const auto cf = cell.toFloat();
    const juce::Colour top = pressed ? juce::Colour(0xff9fd4f6) : juce::Colour(0xfff4f2ec);
    const juce::Colour bottom = pressed ? juce::Colour(0xff5f9ec8) : juce::Colour(0xffcfd3d6);
    {
        juce::Graphics::ScopedSaveState save(g);
        // Everything below is clipped to the key's shape, so the gradient, the gap line and the
        // front edge never paint into a black key's area.
        g.reduceClipRegion(shape);
        juce::ColourGradient body(top, 0.0f, 0.0f, bottom, 0.0f, static_cast<float>(kCanvasH), false);
        g.setGradientFill(body);
        g.fillRect(cell);
        // The gap to the next key and the key's front edge, drawn inside its own mask.
        g.setColour(juce::Colour(0xff3a4450));
        // A 1-pixel dark line on the key's last column separates it from the next key.
        g.fillRect(cell.getRight() - 1, 0, 1, kCanvasH);
        g.setColour(pressed ? juce::Colour(0xff4a7ea3) : juce::Colour(0xffa9b0b6));
        // A front-edge strip along the bottom, 7 rows high (4 when pressed). It stops one pixel
        // short on the right, at the gap line.
        g.fillRect(cf.getX(), static_cast<float>(kCanvasH - (pressed ? 4 : 7)), cf.getWidth() - 1.0f,
                   static_cast<float>(pressed ? 4 : 7));
    }
    return image;
}

juce::Image DrawOctaveButton(bool down, int32_t state)
{
    // The state order here is 0 pressed, 1 normal, and anything else over.
    const SyloImageId id = down ? (state == 0   ? SyloImageId::kOctaveDownPressed
                                   : state == 1 ? SyloImageId::kOctaveDownNormal
                                                : SyloImageId::kOctaveDownOver)
                                : (state == 0   ? SyloImageId::kOctaveUpPressed
                                   : state == 1 ? SyloImageId::kOctaveUpNormal
                                                : SyloImageId::kOctaveUpOver);
    juce::Image image = NewImage(id);
    juce::Graphics g(image);
    const juce::Rectangle<float> r(0.5f, 0.5f, 14.0f, 141.0f);
    const juce::Colour face = state == 0 ? juce::Colour(0xff14202a) : state == 2 ? juce::Colour(0xff36495b)
                                                                                   : juce::Colour(0xff26333f);
    // One face colour per state, lightened on the left and darkened on the right across the
    // 15-pixel width.
    juce::ColourGradient fill(face.brighter(0.3f), 0.0f, 0.0f, face.darker(0.3f), 15.0f, 0.0f, false);
    g.setGradientFill(fill);
    g.fillRoundedRectangle(r, 3.0f);
    g.setColour(Palette::kPanelEdge);
    g.drawRoundedRectangle(r, 3.0f, 1.0f);
    juce::Path arrow;
    // The arrow is centred at row 71 of the 141-row face; down points left and up points right.
    const float cy = 71.0f;
    if (down)
        arrow.addTriangle(4.0f, cy, 11.0f, cy - 7.0f, 11.0f, cy + 7.0f);
    else
        arrow.addTriangle(11.0f, cy, 4.0f, cy - 7.0f, 4.0f, cy + 7.0f);
    g.setColour(state == 0 ? Palette::kLit : Palette::kTitle);
    g.fillPath(arrow);
    return image;
}

juce::Image DrawBoardButton(int32_t state)
{
    // State 0 selects the on image, 1 the off image, and anything else the spare; each gets its
    // own gradient below.
    const SyloImageId id = state == 0 ? SyloImageId::kBoardOn : state == 1 ? SyloImageId::kBoardOff
                                                                            : SyloImageId::kBoardSpare;
    juce::Image image = NewImage(id);
    juce::Graphics g(image);
    const juce::Rectangle<float> r(0.5f, 0.5f, 57.0f, 24.0f);
    juce::Colour top, bottom;
    if (state == 0)
    {
        top = juce::Colour(0xffc9ecff);
        bottom = juce::Colour(0xff5fb0e0);
    }
    else if (state == 1)
    {
        top = juce::Colour(0xff33414f);
        bottom = juce::Colour(0xff151c23);
    }
    else
    {
        top = juce::Colour(0xff45576a);
        bottom = juce::Colour(0xff1f2a35);
    }
    juce::ColourGradient fill(top, 0.0f, 0.0f, bottom, 0.0f, 25.0f, false);
    g.setGradientFill(fill);
    g.fillRoundedRectangle(r, 3.0f);
    g.setColour(juce::Colour(0xff0a0e12));
    g.drawRoundedRectangle(r, 3.0f, 1.0f);
    return image;
}
} // namespace SyloArt
} // namespace Sylo
