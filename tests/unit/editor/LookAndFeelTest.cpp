// The product look and feel: its drawing rules by pixel probes and numbers, and its process-wide
// instances through the controller's lifetime.
#include "EditorRig.h"

#include "src/StaticLib/View/SyloLookAndFeel.h"
#include "tests/support/AssertCapture.h"

#include <thread>

namespace Sylo::TestSupport
{
namespace
{
// With the EditorTest fixture set up, both look-and-feel singletons must exist, and the product
// instance must be what the toolkit hands out as its default. Any component without a look and
// feel of its own therefore draws with it.
TEST_F(EditorTest, ControllersInstallTheProductLookAndFeel)
{
    ASSERT_TRUE(SyloLookAndFeel::HasInstance());
    EXPECT_TRUE(SyloToolbarLookAndFeel::HasInstance());
    EXPECT_EQ(static_cast<juce::LookAndFeel*>(SyloLookAndFeel::GetInstance()),
              &juce::LookAndFeel::getDefaultLookAndFeel());
}

TEST_F(EditorTest, ButtonFacesAreThreeSlicedAtTheirImagesHeight)
{
    // The face image is drawn in three slices. The left cap is copied one to one, the right cap is
    // anchored to the button's right edge, and one column of the image is stretched across the
    // middle.
    SyloLookAndFeel& laf = *SyloLookAndFeel::GetInstance();
    juce::TextButton button("x");
    button.setSize(120, 50);
    juce::Image image(juce::Image::ARGB, 120, 50, true);
    {
        juce::Graphics g(image);
        // The colour and the two false flags (not highlighted, not down) select the normal face,
        // kButtonNormal.
        laf.drawButtonBackground(g, button, juce::Colours::black, false, false);
    }
    // Drawing the background resizes the button itself. The height snaps to 31 whatever it was
    // before, and the width of 120 is kept.
    EXPECT_EQ(31, button.getHeight()) << "a 50-pixel button becomes 31 high";
    EXPECT_EQ(120, button.getWidth());
    const juce::Image face = SyloImages::Load(SyloImageId::kButtonNormal);
    // Caps from the image's ends, the middle from its column at x 10.
    EXPECT_EQ(face.getPixelAt(3, 15), image.getPixelAt(3, 15));
    // Right cap: drawn x 116 sits 4 pixels from the right edge of 120 and must read image x 76.
    EXPECT_EQ(face.getPixelAt(76, 15), image.getPixelAt(116, 15));
    // Drawn x 60, mid-button, must repeat image column 10, the column stretched across the middle.
    EXPECT_EQ(face.getPixelAt(10, 15), image.getPixelAt(60, 15));

    // A 20-pixel button: both caps, no middle column.
    juce::TextButton narrow("y");
    // At 20 wide, drawn x 9 still reads the left cap at image x 9. Drawn x 10 already reads image
    // x 70, so the right cap starts where the left one ends.
    narrow.setSize(20, 31);
    juce::Image small(juce::Image::ARGB, 20, 31, true);
    {
        juce::Graphics g(small);
        // The true highlighted flag makes it draw from the over face, kButtonOver.
        laf.drawButtonBackground(g, narrow, juce::Colours::black, true, false);
    }
    const juce::Image over = SyloImages::Load(SyloImageId::kButtonOver);
    EXPECT_EQ(over.getPixelAt(9, 15), small.getPixelAt(9, 15));
    EXPECT_EQ(over.getPixelAt(70, 15), small.getPixelAt(10, 15));
}

TEST_F(EditorTest, LookAndFeelNumbers)
{
    SyloLookAndFeel& laf = *SyloLookAndFeel::GetInstance();
    juce::ScrollBar bar(true);
    bar.setSize(10, 300);
    // A 300-high scrollbar gets a minimum thumb of 20.
    EXPECT_EQ(20, laf.getMinimumScrollbarThumbSize(bar));
    juce::ComboBox box;
    box.setSize(150, 29);
    // A 29-high box gets a 17-point font, and a 16-high box gets 13.6, which is 0.85 × 16.
    EXPECT_FLOAT_EQ(17.0f, laf.getComboBoxFont(box).getHeight());
    box.setSize(150, 16);
    EXPECT_NEAR(13.6f, laf.getComboBoxFont(box).getHeight(), 1e-4f);
    juce::Label label;
    laf.positionComboBoxText(box, label);
    // The text label in the 150×16 box starts 15 in and runs to the right edge (15 + 135 = 150).
    // It sits 1 below the top and is 14 high.
    EXPECT_EQ(juce::Rectangle<int>(15, 1, 135, 14), label.getBounds());
    // Alert-window buttons are 31 high, the same height the button faces snap to.
    EXPECT_EQ(31, laf.getAlertWindowButtonHeight());
    EXPECT_EQ(juce::Colour(0xff0e0e0e), laf.findColour(juce::PopupMenu::backgroundColourId));
    EXPECT_EQ(juce::Colour(0xff9ae6ff), laf.findColour(juce::TooltipWindow::outlineColourId));
    // The toolbar's variant asks the product instance for its combo-box font.
    SyloToolbarLookAndFeel& toolbar = *SyloToolbarLookAndFeel::GetInstance();
    // A different width with the same 29 height must give the same 17 that the product instance
    // gives.
    box.setSize(154, 29);
    EXPECT_FLOAT_EQ(17.0f, toolbar.getComboBoxFont(box).getHeight());
}

TEST_F(EditorTest, BubbleArrowPointsToTheTipsSide)
{
    // The body spans x 50 to 150 and y 50 to 90, with its centre at (100, 70).
    const juce::Rectangle<float> box(50.0f, 50.0f, 100.0f, 40.0f);
    struct Row
    {
        juce::Point<float> mTip;
        juce::Point<float> mInside; // a point of the arrow, outside the body
    };
    // Tips lie left, right, below and above the body. The probe points (x 49, x 151, y 91, y 49)
    // sit just outside the body on the tip's side, so they can only be inside the path if the
    // arrow grows toward the tip.
    for (const Row& row : {Row{{20.0f, 70.0f}, {49.0f, 70.0f}}, Row{{180.0f, 70.0f}, {151.0f, 70.0f}},
                           Row{{100.0f, 120.0f}, {100.0f, 91.0f}}, Row{{100.0f, 20.0f}, {100.0f, 49.0f}}})
    {
        const juce::Path path = SyloLookAndFeel::BubblePath(row.mTip, box);
        EXPECT_TRUE(path.contains(row.mInside)) << row.mTip.toString();
        EXPECT_TRUE(path.contains(box.getCentre()));
    }
}

TEST(LookAndFeelInstances, RacingThreadsGetOneInstanceAndItCanBeMadeAgain)
{
    // This test uses no fixture, so it brings up the toolkit itself and may find an instance
    // already alive.
    juce::ScopedJuceInitialiser_GUI toolkit;
    const bool hadOne = SyloLookAndFeel::HasInstance();
    SyloLookAndFeel* a = nullptr;
    SyloLookAndFeel* b = nullptr;
    std::thread t1([&] { a = SyloLookAndFeel::GetInstance(); });
    std::thread t2([&] { b = SyloLookAndFeel::GetInstance(); });
    t1.join();
    t2.join();
    EXPECT_NE(nullptr, a);
    // Two threads racing on the first GetInstance must both see the same non-null pointer.
    EXPECT_EQ(a, b);
    // Only an instance this test created is deleted. Afterwards GetInstance must build a new one,
    // which is deleted too so the process is left as it was found.
    if (!hadOne)
    {
        SyloLookAndFeel::DeleteInstance();
        EXPECT_FALSE(SyloLookAndFeel::HasInstance());
        EXPECT_NE(nullptr, SyloLookAndFeel::GetInstance());
        SyloLookAndFeel::DeleteInstance();
    }
}

// The last controller's terminate with an editor still open: the editor goes first, then the toolkit's
// default is cleared, then the instances; nothing asserts and a new controller makes fresh ones.
TEST(LookAndFeelInstances, TerminateWithAnOpenEditorIsClean)
{
    // The capture counts assertions raised while it lives. The final check demands none across
    // both controller lifetimes.
    AssertCapture capture;
    {
        auto controller = Steinberg::owned(new TestController());
        ASSERT_EQ(Steinberg::kResultOk, controller->initialize(nullptr));
        // The view is never attached or released, so terminate meets an editor that is still open.
        Steinberg::IPlugView* view = controller->createView(Steinberg::Vst::ViewType::kEditor);
        ASSERT_NE(nullptr, view);
        controller->terminate();
        // Terminating the last controller drops its editor view and deletes both singletons.
        EXPECT_EQ(nullptr, controller->GetEditorView());
        EXPECT_FALSE(SyloLookAndFeel::HasInstance());
        EXPECT_FALSE(SyloToolbarLookAndFeel::HasInstance());
    }
    {
        // After that full teardown, a new controller must build the instances afresh.
        auto controller = Steinberg::owned(new TestController());
        ASSERT_EQ(Steinberg::kResultOk, controller->initialize(nullptr));
        EXPECT_TRUE(SyloLookAndFeel::HasInstance());
        controller->terminate();
    }
    EXPECT_EQ(0, capture.Count());
}
} // namespace
} // namespace Sylo::TestSupport
