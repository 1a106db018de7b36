// The artwork drawn at build time: every role decodes at its catalogued size, and the geometry
// that code relies on (frames, transparent knob corners, key masks, uniform stretch columns, the
// zones where code draws over the art) holds.
#include "src/StaticLib/View/SyloColours.h"
#include "src/StaticLib/View/SyloFrontLayout.h"
#include "src/StaticLib/View/SyloImageCatalogue.h"
#include "src/StaticLib/View/SyloImages.h"
#include "src/StaticLib/View/SyloViewCoords.h"
#include "tests/support/AssertCapture.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace Sylo
{
namespace
{
// The image cache needs the toolkit's message manager.
class ToolkitEnvironment : public ::testing::Environment
{
public:
    // Creates the GUI initialiser once for the whole test program, before any test decodes an
    // image, and destroys it after all tests.
    void SetUp() override { mToolkit = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { mToolkit.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> mToolkit;
};
// Registering during static initialisation makes gtest call SetUp before the first test. gtest
// takes ownership of the environment object.
const auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

using I = SyloImageId;

// Decodes embedded bytes in any format the toolkit's loader recognises. Data it cannot decode
// yields an invalid image, which the tests check with isValid.
juce::Image Decode(SyloImageData data)
{
    return juce::ImageFileFormat::loadFrom(data.mData, data.mSize);
}

// Decodes the built-in default data, so a substitution left behind by another test does not change
// what this returns.
juce::Image Decode(SyloImageId id)
{
    return Decode(SyloImages::GetDefault(id));
}

// Alpha of one pixel, 0 (transparent) to 255 (opaque).
int Alpha(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getAlpha();
}

std::string Name(SyloImageId id)
{
    return SyloImageCatalogue::Spec(id).mName;
}

// Walks every role in the catalogue. It checks that each name is unique, the data is present, the
// decoded size equals the catalogued size, and the strip height divides evenly into frames.
TEST(Artwork, EveryRoleDecodesAtItsCataloguedSize)
{
    // Asserting the count first makes an added or removed role fail here, not somewhere inside the
    // loop.
    ASSERT_EQ(161, kSyloImageCount);
    std::set<std::string> names;
    for (int32_t i = 0; i < kSyloImageCount; ++i)
    {
        const auto id = static_cast<SyloImageId>(i);
        const SyloImageSpec& spec = SyloImageCatalogue::Spec(id);
        SCOPED_TRACE(spec.mName);
        EXPECT_TRUE(names.insert(spec.mName).second) << "role name used twice";
        // Get returns the current data, which a substitution may have replaced; this test decodes
        // exactly that data.
        const SyloImageData data = SyloImages::Get(id);
        ASSERT_NE(nullptr, data.mData);
        // More than 8 bytes is required before decoding is attempted.
        ASSERT_GT(data.mSize, 8u);
        const juce::Image image = Decode(data);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(spec.mWidth, image.getWidth());
        EXPECT_EQ(spec.mHeight, image.getHeight());
        // Example: 95 frames of 57 rows make a 5415-row strip.
        EXPECT_EQ(0, spec.mHeight % spec.mFrames) << "strip height is not frames x frame height";
    }
}

// Pins each strip's frame count, frame width and frame height. The decoded height must equal
// frames × frame height.
TEST(Artwork, StripsHaveTheCataloguedFrames)
{
    struct Row
    {
        SyloImageId mId;
        int mFrames;
        int mFrameW;
        int mFrameH;
    };
    const Row rows[] = {
        {I::kKnobBig, 95, 61, 61},   {I::kKnobLarge, 95, 57, 57},   {I::kKnobBandPass, 95, 46, 46},
        {I::kKnobSmall, 95, 45, 45}, {I::kFxKnob, 65, 35, 39},      {I::kMatrixKnob, 65, 35, 39},
        {I::kSwitch2, 2, 34, 22},    {I::kSwitch3, 3, 47, 22},      {I::kArpSwitch3, 3, 48, 24},
        {I::kArpSwitch2, 2, 36, 24}, {I::kSwitch4, 4, 65, 24},      {I::kPortamentoRocker, 2, 20, 38},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(Name(row.mId));
        const SyloImageSpec& spec = SyloImageCatalogue::Spec(row.mId);
        EXPECT_EQ(row.mFrames, spec.mFrames);
        EXPECT_EQ(row.mFrameW, spec.mWidth);
        // Compares against the catalogue's own frame height, so the table and the catalogue must
        // agree.
        EXPECT_EQ(row.mFrameH, SyloImageCatalogue::FrameHeight(row.mId));
        EXPECT_EQ(row.mFrames * row.mFrameH, Decode(row.mId).getHeight());
    }
}

// SyloKnob hits only where alpha is not 0: every frame is round with empty corners.
TEST(Artwork, KnobFramesAreRoundWithTransparentCornersAndOpaqueCentres)
{
    // For each knob strip and frame, the eight points at and one pixel inside the four corners
    // must be fully transparent, and the centre fully opaque.
    for (SyloImageId id : {I::kKnobBig, I::kKnobLarge, I::kKnobBandPass, I::kKnobSmall, I::kFxKnob, I::kMatrixKnob})
    {
        SCOPED_TRACE(Name(id));
        const juce::Image image = Decode(id);
        const int fh = SyloImageCatalogue::FrameHeight(id);
        const int w = image.getWidth();
        const int frames = SyloImageCatalogue::Spec(id).mFrames;
        int failures = 0;
        // Each strip stops reporting after 5 failures, so one broken strip does not flood the
        // output.
        for (int f = 0; f < frames && failures < 5; ++f)
        {
            const int top = f * fh;
            for (const auto& corner : {juce::Point<int>{0, 0}, {w - 1, 0}, {0, fh - 1}, {w - 1, fh - 1},
                                       {1, 1}, {w - 2, 1}, {1, fh - 2}, {w - 2, fh - 2}})
                if (Alpha(image, corner.x, top + corner.y) != 0)
                {
                    ADD_FAILURE() << "frame " << f << " corner " << corner.x << "," << corner.y;
                    ++failures;
                }
            // The band-pass strip has 46-row frames, so its body is checked at (22, 22) instead of
            // the frame's own centre.
            if (id == I::kKnobBandPass)
            {
                // Only its top 45 rows are drawn: the body must sit there.
                EXPECT_EQ(255, Alpha(image, 22, top + 22)) << "frame " << f;
            }
            else if (Alpha(image, w / 2, top + fh / 2) != 255)
            {
                ADD_FAILURE() << "centre of frame " << f << " not opaque";
                ++failures;
            }
        }
    }
}

// The pointer turns with the frame: the brightest ring pixel moves clockwise from the minimum.
TEST(Artwork, KnobPointerTurnsClockwiseWithTheFrame)
{
    // Frames are 57×57, so the centre is 28.5 and the sampled ring lies at 60 % of the radius,
    // about 17.1 pixels out.
    const juce::Image image = Decode(I::kKnobLarge);
    const float c = 28.5f;
    const float r = 28.5f * 0.6f;
    float previous = -10.0f;
    for (int f : {0, 23, 47, 70, 94})
    {
        float bestAngle = 0.0f;
        float bestLevel = -1.0f;
        for (int step = 0; step < 360; ++step)
        {
            // The angle a runs from -π to just below π and is measured clockwise from straight up:
            // x grows with sin a, and y shrinks as cos a grows.
            const float a = static_cast<float>(step) * 3.14159265f / 180.0f - 3.14159265f;
            const int x = static_cast<int>(c + r * std::sin(a));
            const int y = f * 57 + static_cast<int>(c - r * std::cos(a));
            const float level = image.getPixelAt(x, y).getPerceivedBrightness();
            if (level > bestLevel)
            {
                bestLevel = level;
                bestAngle = a;
            }
        }
        // The expected angle sweeps 1.5π (270°), from -0.75π at frame 0 to +0.75π at frame 94.
        // Frame 47 gives 0, straight up. The tolerance of 0.12 rad is about 7°.
        const float expected = -0.75f * 3.14159265f + 1.5f * 3.14159265f * static_cast<float>(f) / 94.0f;
        EXPECT_NEAR(expected, bestAngle, 0.12f) << "frame " << f;
        // Angles must rise strictly from frame to frame, so the pointer can only turn one way.
        EXPECT_GT(bestAngle, previous);
        previous = bestAngle;
    }
}

// Every pair of frames must differ in more than 40 pixels, so each switch position looks distinct.
TEST(Artwork, SwitchFramesDifferFromEachOther)
{
    for (SyloImageId id : {I::kSwitch2, I::kSwitch3, I::kArpSwitch3, I::kArpSwitch2, I::kSwitch4, I::kPortamentoRocker})
    {
        SCOPED_TRACE(Name(id));
        const juce::Image image = Decode(id);
        const int fh = SyloImageCatalogue::FrameHeight(id);
        const int frames = SyloImageCatalogue::Spec(id).mFrames;
        for (int a = 0; a < frames; ++a)
            for (int b = a + 1; b < frames; ++b)
            {
                int differing = 0;
                for (int y = 0; y < fh; ++y)
                    for (int x = 0; x < image.getWidth(); ++x)
                        differing += image.getPixelAt(x, a * fh + y) != image.getPixelAt(x, b * fh + y);
                EXPECT_GT(differing, 40) << "frames " << a << " and " << b;
            }
    }
}

// The cap sits at the left in frame 0 and moves right one step per frame.
TEST(Artwork, SlideSwitchCapMovesRightFrameByFrame)
{
    for (SyloImageId id : {I::kSwitch2, I::kSwitch3, I::kArpSwitch3, I::kArpSwitch2, I::kSwitch4})
    {
        SCOPED_TRACE(Name(id));
        const juce::Image image = Decode(id);
        const int fh = SyloImageCatalogue::FrameHeight(id);
        float previous = -1.0f;
        for (int f = 0; f < SyloImageCatalogue::Spec(id).mFrames; ++f)
        {
            // Centre of the bright cap along the frame's middle row.
            float sum = 0.0f, weight = 0.0f;
            for (int x = 0; x < image.getWidth(); ++x)
            {
                // The sampled row is fh / 3, for example row 7 of a 22-row frame.
                const float b = image.getPixelAt(x, f * fh + fh / 3).getPerceivedBrightness();
                // Pixels brighter than 0.45 count as the cap; their mean x is the cap's centre.
                if (b > 0.45f)
                {
                    sum += static_cast<float>(x);
                    weight += 1.0f;
                }
            }
            ASSERT_GT(weight, 0.0f) << "frame " << f;
            // Each frame's cap centre must lie more than 3 pixels right of the previous one. Frame
            // 0 is compared with -1, so it passes whenever a cap is found.
            EXPECT_GT(sum / weight, previous + 3.0f) << "frame " << f;
            previous = sum / weight;
        }
    }
}

TEST(Artwork, KeyOverlaysShowOneKeyEachWithEqualMasksThatTileTheKeyboard)
{
    // owner holds, for each pixel of the 613×155 keyboard canvas, the index of the key covering
    // it. 0xff means no key yet, so key indices must stay below 255.
    std::vector<uint8_t> owner(613 * 155, 0xff);
    float previousCentre = -1.0f;
    for (int32_t k = 0; k < kSyloKeyboardKeyCount; ++k)
    {
        SCOPED_TRACE(k);
        const juce::Image released = Decode(SyloImages::GetKey(k, false));
        const juce::Image pressed = Decode(SyloImages::GetKey(k, true));
        ASSERT_TRUE(released.isValid() && pressed.isValid());
        int opaque = 0, mismatched = 0, recoloured = 0;
        float sumX = 0.0f;
        for (int y = 0; y < 155; ++y)
            for (int x = 0; x < 613; ++x)
            {
                // Any non-zero alpha counts as part of the mask. The pressed and released masks
                // must match pixel for pixel.
                const bool r = Alpha(released, x, y) != 0;
                const bool p = Alpha(pressed, x, y) != 0;
                mismatched += r != p;
                // A full colour comparison: the pressed image must recolour more than half of the
                // key's pixels.
                recoloured += released.getPixelAt(x, y) != pressed.getPixelAt(x, y);
                if (r)
                {
                    ++opaque;
                    sumX += static_cast<float>(x);
                    uint8_t& o = owner[static_cast<size_t>(y * 613 + x)];
                    // A second key claiming a pixel that is already owned counts as an overlap.
                    if (o != 0xff)
                        ADD_FAILURE() << "keys " << int(o) << " and " << k << " overlap at " << x << "," << y;
                    o = static_cast<uint8_t>(k);
                }
            }
        EXPECT_EQ(0, mismatched) << "pressed and released masks differ";
        EXPECT_GT(opaque, 1000);
        EXPECT_GT(recoloured, opaque / 2) << "pressed looks like released";
        // Keys go left to right with the note.
        const float centre = sumX / static_cast<float>(opaque);
        // The mean x of each key's mask must increase with its index.
        EXPECT_GT(centre, previousCentre);
        previousCentre = centre;
    }
    // Together the keys cover the whole canvas: a click never falls between two keys.
    int holes = 0;
    // Every 0xff left is a pixel no key covers.
    for (uint8_t o : owner)
        holes += o == 0xff;
    EXPECT_EQ(0, holes);
    // Black keys about 60 % as high as the white ones: C#3 (index 1) ends well above the bottom.
    const juce::Image cSharp = Decode(SyloImages::GetKey(1, false));
    int lowest = 0;
    for (int y = 0; y < 155; ++y)
        for (int x = 0; x < 613; ++x)
            if (Alpha(cSharp, x, y) != 0)
                lowest = y;
    // The lowest opaque row of key 1, plus one, is its height. It must be within 4 of 93 rows (0.6
    // × 155).
    EXPECT_NEAR(0.6 * 155, lowest + 1, 4.0);
}

// Compares two whole columns pixel by pixel and returns false at the first row that differs.
bool ColumnsEqual(const juce::Image& image, int a, int b)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt(a, y) != image.getPixelAt(b, y))
            return false;
    return true;
}

// Faces the code stretches: the button's column at x 10 is tiled between its caps; combo faces
// and the toolbar background are stretched to any width.
TEST(Artwork, StretchedFacesAreHorizontallyUniform)
{
    for (SyloImageId id : {I::kButtonNormal, I::kButtonOver, I::kButtonDown})
    {
        SCOPED_TRACE(Name(id));
        const juce::Image image = Decode(id);
        // Columns 11 to 69 must equal column 10, so the button's middle tiles without a seam;
        // columns outside that range may differ.
        for (int x = 11; x < 70; ++x)
            EXPECT_TRUE(ColumnsEqual(image, 10, x)) << "column " << x;
    }
    for (SyloImageId id : {I::kComboPressed, I::kComboOver, I::kComboNormal, I::kToolbarBackground})
    {
        SCOPED_TRACE(Name(id));
        const juce::Image image = Decode(id);
        // Columns 2 up to width − 2 must equal column 1. This leaves the first and last columns
        // free to differ.
        for (int x = 2; x < image.getWidth() - 1; ++x)
            EXPECT_TRUE(ColumnsEqual(image, 1, x)) << "column " << x;
    }
}

// Zones where code draws over the art or reads it.
TEST(Artwork, ZonesThatCodeUsesAreWhereTheCodeExpectsThem)
{
    // Load meter: an empty trough at x 4..79, y 2..13.
    const juce::Image meter = Decode(I::kLoadMeter);
    // The reference colour comes from the trough's top-left pixel. Every pixel of the trough
    // rectangle must equal it exactly and be darker than 0.1.
    const juce::Colour trough = meter.getPixelAt(4, 2);
    EXPECT_LT(trough.getPerceivedBrightness(), 0.1f);
    for (int y = 2; y <= 13; ++y)
        for (int x = 4; x <= 79; ++x)
            ASSERT_EQ(trough, meter.getPixelAt(x, y)) << x << "," << y;

    // Main background: a dark top rim in rows 0..24, the about badge inside x 820..856, y 437..470.
    const juce::Image main = Decode(I::kMainBackground);
    float rimSum = 0.0f, bodySum = 0.0f;
    // Sums the brightness of rows 0 to 24 across the 909-pixel width, to compare with the 25 rows
    // below.
    for (int x = 0; x < 909; ++x)
        for (int y = 0; y <= 24; ++y)
            rimSum += main.getPixelAt(x, y).getPerceivedBrightness();
    for (int x = 0; x < 909; ++x)
        for (int y = 25; y <= 49; ++y)
            bodySum += main.getPixelAt(x, y).getPerceivedBrightness();
    // The rim's mean brightness per pixel (over 909 × 25 pixels) must stay under 0.12.
    EXPECT_LT(rimSum / (909 * 25), 0.12f);
    EXPECT_LT(rimSum, bodySum);
    // A point inside the badge, (838, 440), must be brighter by more than 0.1 than (810, 453),
    // which lies left of the badge.
    EXPECT_GT(main.getPixelAt(838, 440).getPerceivedBrightness(),
              main.getPixelAt(810, 453).getPerceivedBrightness() + 0.1f);
    // Sampling every fifth pixel of the 909×652 background, each sample must be fully opaque.
    for (int y = 0; y < 652; y += 5)
        for (int x = 0; x < 909; x += 5)
            ASSERT_EQ(255, Alpha(main, x, y));

    // About box: a light field where its black text goes (x 20..320, y 210..250).
    const juce::Image about = Decode(I::kAboutBox);
    // Every fourth row and tenth column of the text field must be brighter than 0.8.
    for (int y = 210; y < 250; y += 4)
        for (int x = 20; x <= 320; x += 10)
            ASSERT_GT(about.getPixelAt(x, y).getPerceivedBrightness(), 0.8f) << x << "," << y;

    // Previous and next overlap by 5 rows: each draws only in its own 12.
    for (SyloImageId id : {I::kPreviousPressed, I::kPreviousOver, I::kPreviousNormal})
        for (int y = 12; y < 17; ++y)
            for (int x = 0; x < 17; ++x)
                ASSERT_EQ(0, Alpha(Decode(id), x, y)) << Name(id);
    // Previous images must be transparent in rows 12 to 16 and next images in rows 0 to 4, across
    // the first 17 columns.
    for (SyloImageId id : {I::kNextPressed, I::kNextOver, I::kNextNormal})
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 17; ++x)
                ASSERT_EQ(0, Alpha(Decode(id), x, y)) << Name(id);

    // The top panel's overlay is a faint glass; the seam strips are mostly transparent.
    for (SyloImageId id : {I::kTopPanelOverlay, I::kSeamStrip760, I::kSeamStrip909})
    {
        const juce::Image image = Decode(id);
        int maxAlpha = 0;
        long sum = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                maxAlpha = std::max(maxAlpha, Alpha(image, x, y));
                sum += Alpha(image, x, y);
            }
        // The mean alpha, an integer division of the sum by the pixel count, must be below 80 of
        // 255. The overlay must also keep every pixel below 64.
        EXPECT_LT(sum / (image.getWidth() * image.getHeight()), 80) << Name(id);
        if (id == I::kTopPanelOverlay)
        {
            EXPECT_LT(maxAlpha, 64);
        }
    }

    // Lamps are round on a transparent square.
    for (SyloImageId id : {I::kLampLit, I::kLampUnlit})
    {
        const juce::Image lamp = Decode(id);
        // The corners at (0, 0) and (36, 36) must be transparent and the centre (18, 18) opaque.
        EXPECT_EQ(0, Alpha(lamp, 0, 0));
        EXPECT_EQ(0, Alpha(lamp, 36, 36));
        EXPECT_EQ(255, Alpha(lamp, 18, 18));
    }
    // The lit lamp's centre must be brighter than the unlit one's by more than 0.3.
    EXPECT_GT(Decode(I::kLampLit).getPixelAt(18, 18).getPerceivedBrightness(),
              Decode(I::kLampUnlit).getPixelAt(18, 18).getPerceivedBrightness() + 0.3f);
}

// Pressed is also the toggled-on look, so the three states of every caption toggle must differ.
TEST(Artwork, ToggleStatesAreDistinct)
{
    // Each entry is the first of three consecutive ids. The test relies on the catalogue placing
    // the other two states right after it.
    const SyloImageId firsts[] = {I::kSavePressed,       I::kSaveAsPressed,  I::kImportPressed,
                                  I::kExportPressed,     I::kMidiAssignPressed, I::kMonoPolyPressed,
                                  I::kTopPanelTogglePressed, I::kPreviousPressed, I::kNextPressed,
                                  I::kComboPressed,      I::kOctaveDownPressed, I::kOctaveUpPressed};
    for (SyloImageId first : firsts)
    {
        SCOPED_TRACE(Name(first));
        const auto base = static_cast<int32_t>(first);
        // Decodes ids base, base + 1 and base + 2, and compares each pair over the first image's
        // width and height.
        const juce::Image images[3] = {Decode(static_cast<SyloImageId>(base)), Decode(static_cast<SyloImageId>(base + 1)),
                                       Decode(static_cast<SyloImageId>(base + 2))};
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b)
            {
                int differing = 0;
                for (int y = 0; y < images[a].getHeight(); ++y)
                    for (int x = 0; x < images[a].getWidth(); ++x)
                        differing += images[a].getPixelAt(x, y) != images[b].getPixelAt(x, y);
                // Each pair of states must differ in more than 10 pixels.
                EXPECT_GT(differing, 10) << a << " vs " << b;
            }
    }
}

// Substitute makes Get return the caller's own bytes (the same pointer), and Load decodes them;
// the other roles stay untouched.
TEST(ImageRegistry, SubstitutionServesTheTestImageUntilRestored)
{
    // A two-frame strip whose frame i is filled with a colour that encodes i.
    juce::Image strip(juce::Image::ARGB, 34, 44, true);
    // The colours 0xff000001 and 0xff000002 fill frames 0 and 1 of the 34×44 strip.
    strip.clear({0, 0, 34, 22}, juce::Colour(0xff000001));
    strip.clear({0, 22, 34, 22}, juce::Colour(0xff000002));
    juce::MemoryOutputStream png;
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(strip, png));

    const SyloImageData original = SyloImages::Get(I::kSwitch2);
    SyloImages::Substitute(I::kSwitch2, png.getData(), png.getDataSize());
    EXPECT_EQ(png.getData(), SyloImages::Get(I::kSwitch2).mData);
    const juce::Image loaded = SyloImages::Load(I::kSwitch2);
    ASSERT_TRUE(loaded.isValid());
    // Pixel (5, 30) lies in the second 22-row frame, so its colour shows the substituted strip was
    // decoded.
    EXPECT_EQ(juce::Colour(0xff000002), loaded.getPixelAt(5, 30));
    // Other roles are untouched.
    EXPECT_EQ(SyloImages::GetDefault(I::kSwitch3).mData, SyloImages::Get(I::kSwitch3).mData);

    // After restoring, Get returns the original pointer again, and decoding gives the catalogue's
    // 34-pixel width.
    SyloImages::RestoreDefault(I::kSwitch2);
    EXPECT_EQ(original.mData, SyloImages::Get(I::kSwitch2).mData);
    EXPECT_EQ(34, SyloImages::Load(I::kSwitch2).getWidth());
    EXPECT_NE(juce::Colour(0xff000002), SyloImages::Load(I::kSwitch2).getPixelAt(5, 30));
}

TEST(ImageRegistry, KeyTablesFollowSubstitution)
{
    const unsigned char fake[] = {1, 2, 3};
    // The key index is the MIDI note minus 48, so note 60 is index 12.
    const SyloImageId key60Pressed = SyloImageCatalogue::KeyImage(60 - 48, true);
    SyloImages::Substitute(key60Pressed, fake, sizeof fake);
    // The pressed key table sees the substitution at once; the released table keeps its own data.
    EXPECT_EQ(fake, SyloImages::KeyTable(true)[12].mData);
    EXPECT_EQ(sizeof fake, SyloImages::GetKey(12, true).mSize);
    EXPECT_NE(fake, SyloImages::KeyTable(false)[12].mData);
    // Data that does not decode gives an invalid image, not a crash.
    EXPECT_FALSE(SyloImages::Load(key60Pressed).isValid());
    // RestoreAllDefaults also resets the key tables, which the next check confirms.
    SyloImages::RestoreAllDefaults();
    EXPECT_EQ(SyloImages::GetDefault(key60Pressed).mData, SyloImages::KeyTable(true)[12].mData);
}

TEST(ImageRegistry, RolesOutsideTheCatalogueAreRefused)
{
    // The three out-of-range requests below must each return null data and each raise one
    // assertion, which AssertCapture counts.
    TestSupport::AssertCapture capture;
    EXPECT_EQ(nullptr, SyloImages::Get(SyloImageId::kCount).mData);
    EXPECT_EQ(nullptr, SyloImages::GetKey(37, false).mData);
    EXPECT_EQ(nullptr, SyloImages::GetKey(-1, true).mData);
    EXPECT_EQ(3, capture.Count());
}

TEST(SharedColours, TableAndConstants)
{
    // Pins exact ARGB values of the shared colour table.
    EXPECT_EQ(0xff2d5874u, SyloColours::kRowDark[0]);
    EXPECT_EQ(0xffa7f69fu, SyloColours::kRowLight[5]);
    EXPECT_EQ(0x4c9ed3f6u, SyloColours::kGrid);
    EXPECT_EQ(0xff76abe0u, SyloColours::kText);
    // Derived float constants are compared within a tolerance, not exactly.
    EXPECT_NEAR(522.6667f, SyloViewConstants::kKbFollowKeyboardWidth, 1e-3f);
    EXPECT_NEAR(0.9329579f, SyloViewConstants::kFilterModeAngleFactor, 1e-6f);
}

TEST(LayoutTable, KnownSlotsAndFormulas)
{
    TestSupport::AssertCapture capture;
    // Every slot below kSlotCount must be defined (not -1), and slots must keep these derived
    // relations. Only the out-of-range slot 123 raises an assertion and returns -1.
    EXPECT_EQ(919, SyloViewCoords::Get(0));
    EXPECT_EQ(696, SyloViewCoords::Get(1));
    EXPECT_EQ(205, SyloViewCoords::Get(67));
    for (int32_t i = 0; i < SyloViewCoords::kSlotCount; ++i)
        EXPECT_NE(-1, SyloViewCoords::Get(i)) << "slot " << i;
    const auto G = SyloViewCoords::Get;
    EXPECT_EQ(G(4), G(0));
    EXPECT_EQ(G(5) + G(120), G(1));
    EXPECT_EQ(G(97) + G(14) + G(9), G(4));
    EXPECT_EQ(G(15), G(5));
    EXPECT_EQ(G(97) + G(14), G(6));
    EXPECT_EQ(G(15) + G(11), G(7));
    // Pins the sum G(15) + G(11) at 903.
    EXPECT_EQ(903, G(7));
    EXPECT_EQ(G(15), G(8));
    EXPECT_EQ(G(15) + G(120), G(98));
    EXPECT_EQ(G(15) + G(120) - G(106), G(102));
    EXPECT_EQ(G(24), G(110));
    EXPECT_EQ(G(114), G(118));
    EXPECT_EQ(G(4), G(119));
    EXPECT_EQ(0, capture.Count());
    EXPECT_EQ(-1, SyloViewCoords::Get(123));
    EXPECT_EQ(1, capture.Count());
}

// Widgets placed from the front layout land on the artwork's panels, and labels have room.
TEST(FrontLayout, PanelsComeFromTheLayoutTable)
{
    // PanelInMain gives a panel's origin inside the main background. For example, the oscillator
    // panel sits at (199 + 15, 37 + 20) = (214, 57).
    const SyloRect osc = SyloFrontLayout::PanelInMain(SyloFrontPanel::kOsc);
    EXPECT_EQ(199 + 15, osc.mX);
    EXPECT_EQ(37 + 20, osc.mY);
    const SyloRect portamento = SyloFrontLayout::PanelInMain(SyloFrontPanel::kPortamento);
    EXPECT_EQ(24 + 133, portamento.mX);
    EXPECT_EQ(435 + 102, portamento.mY);
    const SyloRect vol = SyloFrontLayout::PanelInMain(SyloFrontPanel::kMasterVol);
    EXPECT_EQ(760 + 25, vol.mX);

    int32_t count = 0;
    const SyloFrontWidget* widgets = SyloFrontLayout::Widgets(count);
    // There are 57 front widgets. Each one, placed at its panel's origin plus its own offset, must
    // fit inside the 909×652 background.
    EXPECT_EQ(57, count);
    for (int32_t i = 0; i < count; ++i)
    {
        const SyloRect panel = SyloFrontLayout::PanelInMain(widgets[i].mPanel);
        const SyloRect size = SyloFrontLayout::WidgetSize(widgets[i].mWidget.mImage);
        const int x = panel.mX + widgets[i].mWidget.mX;
        const int y = panel.mY + widgets[i].mWidget.mY;
        EXPECT_TRUE(x >= 0 && y >= 0 && x + size.mW <= 909 && y + size.mH <= 652)
            << "widget " << i << " for parameter " << widgets[i].mWidget.mParamId;
    }
}
} // namespace
} // namespace Sylo
