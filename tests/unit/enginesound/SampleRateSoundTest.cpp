// Every sample rate from 8 kHz to 384 kHz plays in tune, heard through the processor, with the
// effects' times those of the knobs (the delay's longest time and the chorus's longest delay at
// 384 kHz); a rate the engine refuses gives silence instead of sound at the wrong pitch.
#include "src/StaticLib/SyloParamIds.h"
#include "tests/unit/enginesound/EngineSoundRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace Sylo
{
namespace
{
using namespace SyloParamIds;
using TestSupport::Cents;
using TestSupport::EngineSoundRig;
using TestSupport::Peak;
using TestSupport::Onset;
using TestSupport::PeakAbs;
using TestSupport::Samples;
using TestSupport::Slice;
using TestSupport::Stereo;

TEST(SampleRateSound, Note69IsInTuneAtEveryRate)
{
    // The sine sound plays note 69 one octave down: 220 Hz, within a cent, at every rate.
    for (double rate : {8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0})
    {
        SCOPED_TRACE(rate);
        EngineSoundRig rig(rate);
        rig.SineSound();
        rig.NoteOn(69);
        const Stereo s = rig.Render(0.6);
        const TestSupport::Signal steady = TestSupport::WithoutDrift(s.mLeft, rate);
        const double f =
            TestSupport::FrequencyByZeroCrossings(Slice(steady, Samples(0.1, rate), Samples(0.5, rate)), rate, 0.01);
        EXPECT_LT(std::fabs(Cents(f, 220.0)), 1.0) << f << " Hz";
        EXPECT_GT(Peak(s), 0.05);
    }
}

TEST(SampleRateSound, FilterSoundsTheSameAt384kHzAtEveryCutoff)
{
    // VCO1 through the filter at full resonance, the cutoff at five settings: at 384 kHz the
    // filter stays stable and passes what it passes at 48 kHz (level within 1.5 dB).
    auto level = [](double rate, float cutoff) {
        EngineSoundRig rig(rate);
        rig.PlainSound();
        rig.Set(kVcfFreq, cutoff);
        rig.Set(kVcfRes, 1.0f);
        rig.Render(0.1);
        rig.NoteOn(57);
        const Stereo s = rig.Render(0.6);
        const bool finite = std::all_of(s.mLeft.begin(), s.mLeft.end(), [](float v) { return std::isfinite(v); });
        EXPECT_TRUE(finite);
        EXPECT_LT(Peak(s), 8.0);
        return TestSupport::Rms(Slice(s.mLeft, Samples(0.2, rate), Samples(0.6, rate)));
    };
    for (float cutoff : {0.1f, 0.3f, 0.5f, 0.7f, 1.0f})
    {
        SCOPED_TRACE(cutoff);
        const double at48 = level(48000.0, cutoff);
        const double at384 = level(384000.0, cutoff);
        ASSERT_GT(at48, 1e-4);
        EXPECT_NEAR(20.0 * std::log10(at384 / at48), 0.0, 1.5);
    }
}

TEST(SampleRateSound, DelayKeepsItsLongestTimeAt384kHz)
{
    // The delay's knob goes up to 5 s; at 384 kHz that is 1.92 million samples a line. Left at 1 s
    // and right at 5 s (the right echo comes after the left one, both on time).
    for (double rate : {44100.0, 384000.0})
    {
        SCOPED_TRACE(rate);
        EngineSoundRig rig(rate);
        rig.PlainSound();
        rig.Set(kDelayOnOff, 1.0f);
        rig.Set(kDelayDryWet, 0.5f);
        rig.Set(kDelayDamping, 0.0f);
        rig.Set(kDelayFeedbackLeft, 0.0f);
        rig.Set(kDelayFeedbackRight, 0.0f);
        rig.SetIndex(kDelayPingPong, 0);
        rig.SetIndex(kDelayLink, 0);
        rig.SetIndex(kDelayTempoSync, 0);
        rig.SetPlain(kDelayTimeLeft, 1000.0f);
        rig.Set(kDelayTimeRight, 1.0f); // 5000 ms
        ASSERT_NEAR(EngineSoundRig::PlainOf(kDelayTimeRight, 1.0f), 5000.0f, 1.0f);
        rig.Render(10.5); // a longer time glides in: 0.49 s of delay per s
        rig.NoteOn(69, 1.0f);
        Stereo s = rig.Render(0.02);
        rig.NoteOff(69);
        const Stereo rest = rig.Render(5.3);
        s.mLeft.insert(s.mLeft.end(), rest.mLeft.begin(), rest.mLeft.end());
        s.mRight.insert(s.mRight.end(), rest.mRight.begin(), rest.mRight.end());
        for (int side = 0; side < 2; ++side)
        {
            const TestSupport::Signal& x = side == 0 ? s.mLeft : s.mRight;
            const double expectedMs = side == 0 ? 1000.0 : 5000.0;
            const size_t dry = Onset(x, 0, 0.02f);
            const size_t echo = Onset(x, dry + Samples(0.5, rate), 0.02f);
            ASSERT_LT(echo, x.size()) << "no echo on side " << side;
            EXPECT_NEAR(1000.0 * static_cast<double>(echo - dry) / rate, expectedMs, 1.0) << "side " << side;
        }
    }
}

TEST(SampleRateSound, ChorusKeepsItsLongestDelayAt384kHz)
{
    // The chorus wet alone, no modulation and no feedback, at its longest delay (2500 samples at
    // 44.1 kHz, 56.7 ms): the note comes out that much later than without the chorus.
    for (double rate : {44100.0, 192000.0, 384000.0})
    {
        SCOPED_TRACE(rate);
        auto onsetMs = [rate](bool chorus) {
            EngineSoundRig rig(rate);
            rig.PlainSound();
            rig.Set(kChorusOnOff, chorus ? 1.0f : 0.0f);
            rig.Set(kChorusDryWet, 1.0f);
            rig.Set(kChorusDepth, 0.0f);
            rig.Set(kChorusFeedback, 0.0f);
            rig.Set(kChorusDelay, 1.0f);
            rig.Render(2.0); // the base delay glides to its value
            rig.NoteOn(69, 1.0f);
            const Stereo s = rig.Render(0.2);
            return 1000.0 * static_cast<double>(Onset(s.mLeft, 0, 0.01f)) / rate;
        };
        const double dry = onsetMs(false);
        const double wet = onsetMs(true);
        EXPECT_NEAR(wet - dry, 2500.0 / 44.1, 0.5);
    }
}

TEST(SampleRateSound, RefusedRateIsSilentUntilARateIsAccepted)
{
    // A host that plays on after its rate was refused hears nothing rather than the engine at the
    // old rate; a held note sounds again once a rate is accepted. A process context that names a
    // rate the engine cannot run is silent as well.
    using namespace Steinberg;
    using namespace Steinberg::Vst;
    EngineSoundRig rig(48000.0);
    rig.PlainSound();
    rig.NoteOn(69);
    EXPECT_GT(Peak(rig.Render(0.2)), 0.05);

    ProcessSetup refused{kRealtime, kSample32, 4096, 768000.0};
    EXPECT_EQ(rig.Processor().setupProcessing(refused), kInvalidArgument);
    EXPECT_EQ(Peak(rig.Render(0.2)), 0.0);

    ProcessSetup accepted{kRealtime, kSample32, 4096, 48000.0};
    EXPECT_EQ(rig.Processor().setupProcessing(accepted), kResultOk);
    EXPECT_GT(Peak(rig.Render(0.2)), 0.05);

    rig.SetContextRate(768000.0);
    EXPECT_EQ(Peak(rig.Render(0.2)), 0.0);
    rig.SetContextRate(48000.0);
    EXPECT_GT(Peak(rig.Render(0.2)), 0.05);
}
} // namespace
} // namespace Sylo
