// The parameter bubble: texts, the hide timing on an injected clock, and the controller's requests
// reaching the open editor's bubble.
#include "EditorRig.h"

#include "JuceMelvoraLib/src/MelvoraParamTooltip.h"
#include "JuceMelvoraLib/src/MelvoraSlider.h"
#include "src/StaticLib/View/Down/SyloMainPanel.h"
#include "tests/support/AssertCapture.h"

namespace Sylo::TestSupport
{
namespace
{
// ValueText writes a float value with two decimals, a double as given (1e21 in exponent form) and
// a string value as its text; an unsigned int value raises one captured assertion and throws
// std::out_of_range.
TEST(ParamTooltip, ValueTexts)
{
    EXPECT_EQ(juce::String("0.50"), MelvoraParamTooltip::ValueText(ParamValue(0.5f)));
    EXPECT_EQ(juce::String("-3.25"), MelvoraParamTooltip::ValueText(ParamValue::FromDouble(-3.25)));
    EXPECT_EQ(juce::String("1e+21"), MelvoraParamTooltip::ValueText(ParamValue::FromDouble(1e21)));
    // A string-typed value holding the 7 UTF-16 characters of "12.0 dB".
    ParamValue text = ParamValue::OfType(kString256);
    text.SetString(u"12.0 dB", 7, true);
    EXPECT_EQ(juce::String("12.0 dB"), MelvoraParamTooltip::ValueText(text));
    // Created before the unsigned case so the assertion it raises is counted here and does not end
    // the test.
    TestSupport::AssertCapture capture;
    EXPECT_THROW(MelvoraParamTooltip::ValueText(ParamValue::FromUInt(3)), std::out_of_range);
    EXPECT_EQ(1, capture.Count());
}

TEST_F(EditorTest, BubbleHidesAfterTheLastRequestOnItsClock)
{
    SyloView& view = OpenView();
    MelvoraParamTooltip& bubble = *view.GetTooltip();
    uint32_t now = 10000;
    // With the injected clock, timerCallback reads `now` and not the real millisecond counter, so
    // the test can step time by hand.
    bubble.mClock = [&] { return now; };
    EXPECT_FALSE(bubble.isVisible());
    EXPECT_TRUE(bubble.isAlwaysOnTop());
    bubble.ShowParamValue(Root().GetMainPanel(), ParamValue(0.5f), "VCF Freq", "Hz");
    EXPECT_EQ(juce::String("VCF Freq: 0.50 Hz"), bubble.GetText());
    EXPECT_TRUE(bubble.isVisible());
    // HideAt takes an absolute time on the bubble's clock and starts its timer.
    bubble.HideAt(now + 400);
    EXPECT_TRUE(bubble.isTimerRunning());
    now += 400;
    // At exactly the hide time the bubble stays visible, because it hides only once that time has
    // passed.
    bubble.timerCallback();
    EXPECT_TRUE(bubble.isVisible()) << "not before the hide time has passed";
    // Shown again before the hide: it stays opaque and the pending hide still applies.
    bubble.ShowText(Root().GetMainPanel(), "again");
    // Showing again keeps the bubble fully opaque but does not clear the pending hide.
    EXPECT_EQ(1.0f, bubble.getAlpha());
    // One millisecond past the hide time, the next tick hides the bubble and stops its timer.
    now += 1;
    bubble.timerCallback();
    EXPECT_FALSE(bubble.isVisible()) << "hidden (fading) once past the hide time";
    EXPECT_FALSE(bubble.isTimerRunning());
    // A press on the bubble cancels the pending hide.
    bubble.ShowText(Root().GetMainPanel(), "kept");
    bubble.HideAt(now + 400);
    // A synthetic left press on the bubble itself, with one click.
    bubble.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                      0.0f, 0.0f, &bubble, &bubble, {}, {}, {}, 1, false));
    // A hide time of 0 stands for no pending hide.
    EXPECT_EQ(0u, bubble.GetHideTime());
    now += 10000;
    bubble.timerCallback();
    EXPECT_TRUE(bubble.isVisible());
}

TEST_F(EditorTest, ControllerTooltipRequestsReachTheBubble)
{
    SyloView& view = OpenView();
    MelvoraParamTooltip& bubble = *view.GetTooltip();
    // The view and the root share one bubble object, and the root is its parent component.
    EXPECT_EQ(&bubble, Root().GetTooltip()) << "the view hands the bubble to the root";
    EXPECT_EQ(&Root(), bubble.getParentComponent());
    // A slider on parameter 17, whose tooltip text is checked below as starting with "VCF Freq: ".
    MelvoraSlider knob(mController.get(), 17);
    Root().GetMainPanel()->addAndMakeVisible(knob);
    knob.setBounds(100, 100, 45, 45);
    mController->ShowParamTooltip(17, &knob);
    EXPECT_TRUE(bubble.isVisible());
    EXPECT_TRUE(bubble.GetText().startsWith("VCF Freq: ")) << bubble.GetText();
    // Readings of the counter before and after the call bound the hide time, which must be 400 ms
    // after the moment of the call.
    const uint32_t before = juce::Time::getMillisecondCounter();
    mController->ScheduleTooltipHide(17);
    EXPECT_GE(bubble.GetHideTime(), before + 400);
    EXPECT_LE(bubble.GetHideTime(), juce::Time::getMillisecondCounter() + 400);
    // The shared ids show and hide nothing.
    bubble.setVisible(false);
    bubble.HideAt(0);
    mController->ShowParamTooltip(InternalParamIds::GetFirstParamId(ParamBlockKinds::kShared), &knob);
    mController->ScheduleTooltipHide(InternalParamIds::GetFirstParamId(ParamBlockKinds::kShared));
    EXPECT_FALSE(bubble.isVisible());
    EXPECT_EQ(0u, bubble.GetHideTime());
    Root().GetMainPanel()->removeChildComponent(&knob);
}
} // namespace
} // namespace Sylo::TestSupport
