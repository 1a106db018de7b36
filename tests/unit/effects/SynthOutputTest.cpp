/*
 * Checks the output stage on its own: each test builds an OutputRig, writes the gain and flag bits
 * into the stage's live parameter record, and renders blocks of a generated source through
 * ProcessChain with per-channel factors. One rig keeps its state across Render calls, so a test
 * can let the volume settle with a silent render first, or change the gain word and render again
 * to watch the new ramp. The checks cover the DC blocker's decay, the volume smoothing, the
 * channel factors, tanh clipping and the limiter's steady level.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/SynthOutput.h"
#include "tests/unit/effects/EffectsRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace Sylo
{
namespace
{
using TestSupport::EffectsRig;
using TestSupport::kBlock;
using TestSupport::PeakAbs;
using TestSupport::Signal;
using TestSupport::Slice;
using TestSupport::StereoSignal;
using TestSupport::StereoSource;

// mRig is declared before mParams, so it exists when mParams is bound to its live record; the
// record is written before Init, and later writes to mParams, as in VolumeRampsWithItsSmoothing,
// reach the stage through the same record.
struct OutputRig
{
    explicit OutputRig(float sampleRate = 44100.0f, float gain = 1.0f, uint32_t flags = 0)
        : mRig(sampleRate), mParams(mRig.LiveRecord<SynthOutputParameters>(kModuleSlot_SynthOutput))
    {
        mParams.mOutputGain = gain;
        mParams.mFlags = flags;
        mOutput.Init(&mRig.Globals(), &mParams);
    }
    StereoSignal Render(size_t samples, const StereoSource& source, float factorA = 1.0f, float factorB = 1.0f)
    {
        // [=] captures this, so the lambda drives the rig's own mOutput; the factors are copied.
        return mRig.Render(samples, [=](const float* a, const float* b, float* outA, float* outB) {
            mOutput.ProcessChain(a, b, factorA, factorB, outA, outB);
        }, source);
    }

    EffectsRig mRig;
    SynthOutputParameters& mParams;
    SynthOutput mOutput{};
};

StereoSource Constant(float a, float b)
{
    return [=](size_t, float* outA, float* outB) {
        for (int i = 0; i < kBlock; ++i)
        {
            outA[i] = a;
            outB[i] = b;
        }
    };
}

// Peak of each 2 ms stretch (a 1 kHz tone has two peaks in it).
double PeakAt(const Signal& signal, size_t centre, size_t halfWidth = 44)
{
    return PeakAbs(Slice(signal, centre - halfWidth, centre + halfWidth));
}

TEST(SynthOutput, DcBlockerLetsAConstantDecayWithItsPole)
{
    for (const float rate : {44100.0f, 48000.0f})
    {
        SCOPED_TRACE(rate);
        OutputRig rig(rate, 1.0f);
        rig.Render(40000, {});   // the volume arrives at its word first
        const StereoSignal out = rig.Render(20000, Constant(1.0f, -0.5f));
        // At 44.1 kHz the pole is 1 - 126/44100 ≈ 0.99714, so sample 1000 should be about 0.057 of
        // the step and sample 5000 below 1e-6.
        const double pole = 1.0 - 126.0 / rate;
        for (const size_t n : {0u, 100u, 1000u, 5000u})
        {
            EXPECT_NEAR(out.mA[n], std::pow(pole, n), 1e-4) << "sample " << n;
            EXPECT_NEAR(out.mB[n], -0.5 * std::pow(pole, n), 1e-4) << "sample " << n;
        }
        EXPECT_LT(PeakAbs(Slice(out.mA, 19000, 20000)), 1e-5);
    }
}

TEST(SynthOutput, VolumeRampsWithItsSmoothing)
{
    // From 0 at initialisation towards the word by 0.001 per sample, and again on a change.
    OutputRig rig(44100.0f, 0.5f);
    const auto tone = TestSupport::Sine(1000.0, 44100.0, 0.8f, 0.8f);
    const StereoSignal first = rig.Render(20000, tone);
    for (const size_t n : {500u, 1000u, 3000u})
        EXPECT_NEAR(PeakAt(first.mA, n), 0.8 * 0.5 * (1.0 - std::pow(0.999, n)), 0.02) << "sample " << n;
    EXPECT_NEAR(PeakAt(first.mA, 19000), 0.4, 0.005);

    rig.mParams.mOutputGain = 1.0f;
    // Shifting the sample index by 20000 continues the tone without a phase jump between the two
    // renders.
    const StereoSignal second = rig.Render(20000, [&](size_t at, float* a, float* b) { tone(at + 20000, a, b); });
    for (const size_t n : {500u, 1000u, 3000u})
        EXPECT_NEAR(PeakAt(second.mA, n), 0.8 * (1.0 - 0.5 * std::pow(0.999, n)), 0.02) << "sample " << n;
    EXPECT_NEAR(PeakAt(second.mA, 19000), 0.8, 0.005);
}

TEST(SynthOutput, ChannelFactorsScaleEachSide)
{
    OutputRig rig(44100.0f, 1.0f);
    const StereoSignal out = rig.Render(30000, TestSupport::Sine(500.0, 44100.0, 0.5f, 0.5f), 0.25f, 2.0f);
    // 0.5 * 0.25 = 0.125 and 0.5 * 2 = 1.0, read after the volume has settled.
    EXPECT_NEAR(PeakAbs(Slice(out.mA, 20000, 30000)), 0.125, 0.002);
    EXPECT_NEAR(PeakAbs(Slice(out.mB, 20000, 30000)), 1.0, 0.01);
}

TEST(SynthOutput, ClipBendsEverySampleThroughTanh)
{
    OutputRig plain(44100.0f, 1.0f, 0);
    OutputRig clipped(44100.0f, 1.0f, SynthOutput::kClipOnBit);
    const auto loud = TestSupport::Sine(200.0, 44100.0, 3.0f, -0.3f);
    const StereoSignal a = plain.Render(20000, loud);
    const StereoSignal b = clipped.Render(20000, loud);
    for (size_t n = 0; n < a.mA.size(); ++n)
    {
        // The two rigs differ only in the clip bit, so each clipped sample must equal tanh of the
        // matching plain one.
        ASSERT_NEAR(b.mA[n], std::tanh(a.mA[n]), 1e-6);
        ASSERT_NEAR(b.mB[n], std::tanh(a.mB[n]), 1e-6);
    }
    EXPECT_LT(PeakAbs(b.mA), 1.0);
    EXPECT_GT(PeakAbs(a.mA), 2.9);
}

TEST(SynthOutput, LimiterHoldsASteadyToneNearMinusTwelveDb)
{
    struct Case
    {
        uint32_t mFlags;
        float mAmplitude;
        double mExpectedPeakDb;
        double mTolerance;
    };
    const Case cases[] = {
        {SynthOutput::kLimiterOnBit, 0.5f, -12.0, 1.0},                      // -6 dB in
        {SynthOutput::kLimiterOnBit, 1.0f, -12.0, 1.0},                      // 0 dB in
        {SynthOutput::kLimiterOnBit, 0.1f, -20.0, 0.05},                     // below the threshold
        {SynthOutput::kLimiterOnBit | (1u << 2), 0.5f, -6.0, 0.05},          // another variant: off
        {0, 0.5f, -6.0, 0.05},                                               // off
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << c.mFlags << ", amplitude " << c.mAmplitude);
        OutputRig rig(44100.0f, 1.0f, c.mFlags);
        const StereoSignal out = rig.Render(3 * 44100, TestSupport::Sine(1000.0, 44100.0, c.mAmplitude, c.mAmplitude));
        // Peaks are read in the third second, after the limiter has settled; the -6 dB cases with
        // 0.5 in mean the stage left the level unchanged.
        EXPECT_NEAR(TestSupport::ToDb(PeakAbs(Slice(out.mA, 2 * 44100, 3 * 44100))), c.mExpectedPeakDb, c.mTolerance);
    }
}
} // namespace
} // namespace Sylo
