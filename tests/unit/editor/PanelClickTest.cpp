// Clicks on the main and top panels: the rims toggle the top panel through its parameter, the badge
// opens the about box and any click on the about box hides it. Synthetic toolkit mouse events.
#include "EditorRig.h"

#include "src/StaticLib/View/Down/SyloAboutPanel.h"
#include "src/StaticLib/View/Down/SyloMainPanel.h"
#include "src/StaticLib/View/Top/SyloTopPanel.h"

namespace Sylo::TestSupport
{
namespace
{
juce::MouseEvent Click(juce::Component& component, int x, int y)
{
    const juce::Point<float> pos(static_cast<float>(x), static_cast<float>(y));
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                            now, pos, now, 1, false);
}

float TopPanelValue(TestController& controller)
{
    return controller.GetParameter(InternalParamIds::kTopPanelOpen)->GetValue().GetFloat();
}

TEST_F(EditorTest, RimsToggleTheTopPanel)
{
    OpenView();
    SyloMainPanel& main = *Root().GetMainPanel();
    SyloTopPanel& top = *Root().GetTopPanel();
    struct Row
    {
        juce::Component* mPanel;
        int mY;
        bool mToggles;
    };
    for (const Row& row : {Row{&main, 24, true}, Row{&main, 25, false}, Row{&main, 0, true}, Row{&top, 17, true},
                           Row{&top, 18, false}})
    {
        const float before = TopPanelValue(*mController);
        row.mPanel->mouseDown(Click(*row.mPanel, 400, row.mY));
        EXPECT_EQ(row.mToggles ? 1.0f - before : before, TopPanelValue(*mController))
            << row.mPanel->getName() << " y " << row.mY;
    }
    // Two quick clicks open and close again: each writes the complement of the current value.
    SetTopPanel(0.0f);
    main.mouseDown(Click(main, 100, 3));
    main.mouseDown(Click(main, 100, 3));
    EXPECT_EQ(0.0f, TopPanelValue(*mController));
    Root().FinishMovements();
    EXPECT_FALSE(Root().IsOpen());
}

TEST_F(EditorTest, TheBadgeOpensTheAboutBoxAndAClickHidesIt)
{
    OpenView();
    SyloMainPanel& main = *Root().GetMainPanel();
    SyloAboutPanel& about = *main.GetAboutPanel();
    EXPECT_FALSE(about.isVisible());
    for (const auto& p : {juce::Point<int>{819, 437}, {857, 470}, {838, 436}, {838, 471}})
    {
        main.mouseDown(Click(main, p.x, p.y));
        EXPECT_FALSE(about.isVisible()) << p.x << "," << p.y;
    }
    main.mouseDown(Click(main, 820, 437));
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(main.getLocalBounds(), about.getBounds());
    // It covers the whole front: a click on a knob's place reaches the about box, which hides.
    EXPECT_EQ(&about, main.getComponentAt(250, 120));
    about.mouseDown(Click(about, 250, 120));
    EXPECT_FALSE(about.isVisible());
    main.mouseDown(Click(main, 856, 470));
    EXPECT_TRUE(about.isVisible());
}

TEST_F(EditorTest, TheControllersAboutBoxRequestShowsTheAboutPanel)
{
    OpenView();
    EXPECT_EQ(Steinberg::kResultOk, mController->openAboutBox(true));
    EXPECT_FALSE(Root().GetMainPanel()->GetAboutPanel()->isVisible());
    EXPECT_EQ(Steinberg::kResultOk, mController->openAboutBox(false));
    EXPECT_TRUE(Root().GetMainPanel()->GetAboutPanel()->isVisible());
}

// The about box: its image centred at (175, 198) in the front, three black lines in its light field.
TEST_F(EditorTest, AboutBoxDrawsItsImageAndText)
{
    const juce::String text = SyloAboutPanel::GetText();
    EXPECT_TRUE(text.startsWith("Vantorin Qorm V 1.1.0 build 33093 (64 Bit Version)\nBuild date: "));
    EXPECT_EQ(3, juce::StringArray::fromLines(text).size());
    OpenView();
    SyloAboutPanel& about = *Root().GetMainPanel()->GetAboutPanel();
    Root().GetMainPanel()->ShowAboutBox();
    const juce::Image image = Render(about);
    const juce::Image art = SyloImages::Load(SyloImageId::kAboutBox);
    EXPECT_EQ(art.getPixelAt(100, 60), image.getPixelAt(175 + 100, 198 + 60));
    int dark = 0;
    for (int y = 210; y < 250; ++y)
        for (int x = 20; x < 320; ++x)
            dark += image.getPixelAt(175 + x, 198 + y).getPerceivedBrightness() < 0.3f;
    EXPECT_GT(dark, 200) << "the text is printed in black on the light field";
    EXPECT_TRUE(image.getPixelAt(10, 10).isTransparent()) << "outside the image the front shows through";
}
} // namespace
} // namespace Sylo::TestSupport
