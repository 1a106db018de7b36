// The keyboard-follow editor heard through the processor: a curve drawn with the mouse reaches the
// engine as note values and moves row 0's default destination, the filter frequency, with the key.
#include "EditorRig.h"

#include "WrapperLib/src/GuiMappings/KbdFollowCurve.h"
#include "WrapperLib/src/Params/BaseParameter.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "src/StaticLib/SyloParamIds.h"
#include "src/StaticLib/View/Top/KeyboardFollow/KeyboardFollowCourbeComponent.h"
#include "src/StaticLib/View/Top/KeyboardFollow/KeyboardFollowPanel.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/unit/enginesound/EngineSoundRig.h"

#include <vector>

namespace Sylo::TestSupport
{
namespace
{
using namespace SyloParamIds;

juce::MouseEvent LeftMouse(juce::Component& c, juce::Point<int> pos, juce::Point<int> down)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(),
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                            down.toFloat(), now, 1, false);
}

double Centroid(const Signal& s, double rate)
{
    size_t n = 0;
    const std::vector<double> spectrum = MagnitudeSpectrum(s, &n);
    double weighted = 0.0, total = 0.0;
    for (size_t k = 1; k < spectrum.size(); ++k)
    {
        weighted += spectrum[k] * static_cast<double>(k) * rate / static_cast<double>(n);
        total += spectrum[k];
    }
    return total > 0.0 ? weighted / total : 0.0;
}

struct Centroids
{
    double mLow;  // note 36
    double mHigh; // note 96
};

// Plays notes 36 and 96 with row 0 of the keyboard follow on (its default destination "VCF freq")
// and the given note values.
Centroids Listen(const std::vector<float>& values, bool followOn)
{
    EngineSoundRig rig(44100.0);
    rig.PlainSound();
    // The filter well open, so that both notes stay loud enough for their centroids to mean
    // something whichever way the curve moves it.
    rig.Set(kVcfFreq, 0.7f);
    // As the controller sends them after the editor opens: the row's destination, its values.
    rig.SetInternal(InternalParamIds::kKbdFollowAssignParam, IndexToNormalized(7, 24)); // "VCF freq"
    rig.SetInternalData(InternalParamIds::kKbdFollowValues, values.data(), 512);
    rig.Set(kKbdFollowOnOff, followOn ? 1.0f : 0.0f);
    rig.Set(kFirstKbdFollowParamOnOff, 1.0f);
    rig.Render(0.05);
    Centroids c{};
    for (int note : {36, 96})
    {
        rig.NoteOn(note);
        const Stereo out = rig.Render(0.4);
        rig.NoteOff(note);
        rig.Render(0.1);
        const Signal& left = out.mLeft;
        const size_t begin = left.size() / 2;
        (note == 36 ? c.mLow : c.mHigh) = Centroid(Slice(left, begin, left.size()), rig.Rate());
    }
    return c;
}

class KeyboardFollowSoundTest : public EditorTest
{
};

TEST_F(KeyboardFollowSoundTest, ADrawnRisingCurveRaisesTheFilterWithTheKey)
{
    KeyboardFollowPanel panel(mController.get());
    KeyboardFollowCourbeComponent& editor = panel.GetCurveEditor();
    auto values = [&] {
        const float* f = mController->GetParameter(InternalParamIds::kKbdFollowValues)->GetValue().GetFloatArray128();
        return std::vector<float>(f, f + 128);
    };
    const std::vector<float> flat = values();
    ASSERT_EQ(std::vector<float>(128, 0.5f), flat);

    // Draw a straight rise from the bottom left to the top right, point by point.
    const juce::Point<int> targets[] = {{0, 126}, {130, 95}, {261, 63}, {391, 32}, {522, 0}};
    for (int i = 0; i < 5; ++i)
    {
        KbFollowDot& dot = *editor.GetDots(0)[static_cast<size_t>(i)];
        const juce::Point<int> grip(13, 13);
        dot.mouseDown(LeftMouse(dot, grip, grip));
        dot.mouseDrag(LeftMouse(dot, targets[i] - dot.getPosition(), grip));
    }
    const std::vector<float> rising = values();
    ASSERT_LT(rising[36], 0.35f);
    ASSERT_GT(rising[96], 0.7f);

    const Centroids off = Listen(flat, false);
    const Centroids level = Listen(flat, true);
    const Centroids drawn = Listen(rising, true);
    ASSERT_GT(off.mLow, 0.0);
    // The flat default moves nothing.
    EXPECT_NEAR(off.mLow, level.mLow, 0.02 * off.mLow);
    EXPECT_NEAR(off.mHigh, level.mHigh, 0.02 * off.mHigh);
    // The rise darkens the low note and brightens the high one.
    EXPECT_LT(drawn.mLow, level.mLow / 1.15) << level.mLow << " -> " << drawn.mLow;
    EXPECT_GT(drawn.mHigh, level.mHigh * 1.15) << level.mHigh << " -> " << drawn.mHigh;
    EXPECT_GT(drawn.mHigh / drawn.mLow, 1.5 * level.mHigh / level.mLow);
}
} // namespace
} // namespace Sylo::TestSupport
