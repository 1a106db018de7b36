#include "AudioFramework/LumoV2/src/Common/SynthModules/Chorus.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/effects/EffectsRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace Sylo
{
namespace
{
using TestSupport::AllFinite;
using TestSupport::Click;
using TestSupport::EffectsRig;
using TestSupport::kBlock;
using TestSupport::PeakAbs;
using TestSupport::PeakIndex;
using TestSupport::Signal;
using TestSupport::Slice;
using TestSupport::StereoSignal;
using TestSupport::StereoSource;

struct ChorusRig
{
    explicit ChorusRig(float sampleRate = 44100.0f, const std::function<void(ChorusParameters&)>& configure = {})
        : mRig(sampleRate), mParams(mRig.LiveRecord<ChorusParameters>(kModuleSlot_Chorus))
    {
        mParams.mRate = 1.0f;
        mParams.mSyncFactor = 1.0f;
        mParams.mDepth = 0.0f;
        mParams.mShape = 0;
        mParams.mFeedback = 0.0f;
        mParams.mSpread = 0.0f;
        mParams.mOutputShaping = 1.0f;
        mParams.mBaseDelay = 500.0f;
        mParams.mTempoSync = 0;
        if (configure)
            configure(mParams);
        mChorus.Init(&mRig.Globals(), &mParams);
    }
    ~ChorusRig() { mChorus.Release(); }

    StereoSignal Render(size_t samples, const StereoSource& source = {}, float gainA = 1.0f, float gainB = 1.0f)
    {
        return mRig.Render(samples, [=](const float* a, const float* b, float* outA, float* outB) {
            mChorus.ProcessChain(a, b, gainA, gainB, outA, outB);
        }, source);
    }
    // Lets the base delay settle on its word (0.5 % per block).
    void Settle() { Render(4000 * kBlock); }

    EffectsRig mRig;
    ChorusParameters& mParams;
    Chorus mChorus{};
};

// A ramp on both inputs: an interpolated read of it gives back the delay that was read.
StereoSource Ramp(float slope)
{
    return [=](size_t first, float* a, float* b) {
        for (int i = 0; i < kBlock; ++i)
            a[i] = b[i] = static_cast<float>(first + i) * slope;
    };
}

// The delay (samples) that each output sample read from a ramp; the outputs are the mean of two
// voices, each reading the ramp at its own delay.
Signal DelayFromRamp(const Signal& out, size_t offset, float slope, float outputGain = 1.0f)
{
    Signal delay(out.size());
    for (size_t n = 0; n < out.size(); ++n)
        delay[n] = static_cast<float>(static_cast<double>(offset + n) - out[n] / (slope * outputGain));
    return delay;
}

TEST(Chorus, DepthZeroGivesAFixedDelayOnEveryVoice)
{
    struct Case
    {
        float mBaseDelay;
        float mOutputShaping;
        float mFeedback;
        size_t mExpectedDelay;
        float mGain;   // 1 + 2L(1 - L)
    };
    const Case cases[] = {
        {500.0f, 1.0f, 0.0f, 500, 1.0f},
        {2500.0f, 1.0f, 0.0f, 2500, 1.0f},
        {230.0f, 0.5f, 0.0f, 230, 1.5f},
        {0.0f, 1.0f, 0.0f, 40, 1.0f},         // never shorter than 40 samples
        {700.0f, 1.0f, 0.5f, 700, 1.0f},      // repeats at the same delay, halving
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "base delay " << c.mBaseDelay << ", L " << c.mOutputShaping);
        ChorusRig rig(44100.0f, [&](ChorusParameters& p) {
            p.mBaseDelay = c.mBaseDelay;
            p.mOutputShaping = c.mOutputShaping;
            p.mFeedback = c.mFeedback;
            p.mDepth = 0.0f;
            p.mRate = 3.0f;
        });
        rig.Settle();
        const StereoSignal out = rig.Render(4 * c.mExpectedDelay + 100, Click(0, 1.0f, true, false));
        // The smoothed base delay settles within its float resolution a hair below its word
        // (2500 - 0.024 at most), so the click comes back through the interpolation at a
        // fraction just under 1: its peak within 2 %, the neighbours little more than that.
        EXPECT_EQ(PeakIndex(out.mA, 0, out.mA.size()), c.mExpectedDelay);
        EXPECT_NEAR(out.mA[c.mExpectedDelay], c.mGain, 0.02 * c.mGain);
        EXPECT_LT(PeakAbs(Slice(out.mA, 0, c.mExpectedDelay)), 0.02);
        EXPECT_EQ(PeakAbs(out.mB), 0.0);   // channel A feeds voices 0 and 2 only
        if (c.mFeedback > 0.0f)
        {
            EXPECT_NEAR(out.mA[2 * c.mExpectedDelay], c.mGain * c.mFeedback, 0.02);
            EXPECT_NEAR(out.mA[3 * c.mExpectedDelay], c.mGain * c.mFeedback * c.mFeedback, 0.02);
        }
        else
        {
            EXPECT_LT(PeakAbs(Slice(out.mA, c.mExpectedDelay + 2, out.mA.size())), 0.02);
        }
    }
}

TEST(Chorus, BaseDelayKeepsItsTimeAtEveryRate)
{
    // The record's delay counts samples at 44.1 kHz: 441 is 10 ms, and stays 10 ms at 48 and
    // 96 kHz; so do the 40-sample floor (0.9 ms) and the modulation depth.
    for (const float rate : {44100.0f, 48000.0f, 96000.0f})
    {
        SCOPED_TRACE(rate);
        ChorusRig rig(rate, [&](ChorusParameters& p) {
            p.mBaseDelay = 441.0f;
            p.mOutputShaping = 1.0f;
            p.mDepth = 0.0f;
        });
        rig.Settle();
        const StereoSignal out = rig.Render(static_cast<size_t>(0.03f * rate), Click(0, 1.0f, true, false));
        const double ms = 1000.0 * static_cast<double>(PeakIndex(out.mA, 0, out.mA.size())) / rate;
        EXPECT_NEAR(ms, 10.0, 1000.0 / rate);
    }
}

TEST(Chorus, BaseDelayApproachesItsWordByHalfAPercentPerBlock)
{
    // Depth 0 and a ramp input: the delay read in block n is the base delay smoothed from 0.
    ChorusRig rig(44100.0f, [](ChorusParameters& p) { p.mBaseDelay = 2000.0f; });
    const float slope = 1.0f / 1024.0f;
    const size_t samples = 1000 * kBlock;
    const StereoSignal out = rig.Render(samples, Ramp(slope));
    const Signal delay = DelayFromRamp(out.mA, 0, slope);
    for (const int block : {200, 400, 999})
    {
        // Block n ramps from the previous block's delay m(n - 1) towards m(n) = 2000 (1 - 0.995^(n+1));
        // its last sample has gone 31/32 of the way.
        const auto m = [](int n) { return std::max(40.0, 2000.0 * (1.0 - std::pow(0.995, n + 1))); };
        const double expected = m(block - 1) + 31.0 / 32.0 * (m(block) - m(block - 1));
        EXPECT_NEAR(delay[block * kBlock + kBlock - 1], expected, 0.05) << "block " << block;
    }
}

TEST(Chorus, SineModulationRunsAtTheRateAndTempoSync)
{
    struct Case
    {
        const char* mName;
        float mRateWord;
        int32_t mTempoSync;
        float mSyncFactor;
        float mTempo;
        double mExpectedHz;
    };
    const Case cases[] = {
        {"free 2 (half of the word)", 2.0f, 0, 1.0f, 120.0f, 1.0},
        {"free 5", 5.0f, 0, 1.0f, 120.0f, 2.5},
        {"sync -4 at 120", 1.0f, 1, -4.0f, 120.0f, 0.5},
        {"sync 2 at 120", 1.0f, 1, 2.0f, 120.0f, 4.0},
        {"sync 1 at 90", 1.0f, 1, 1.0f, 90.0f, 1.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        const float rate = 44100.0f;
        ChorusRig rig(rate, [&](ChorusParameters& p) {
            p.mRate = c.mRateWord;
            p.mTempoSync = c.mTempoSync;
            p.mSyncFactor = c.mSyncFactor;
            p.mDepth = 0.5f;
            p.mBaseDelay = 1000.0f;
        });
        rig.mRig.Globals().mTempo = c.mTempo;
        // The base delay settles while the line fills with the ramp; then 8 s are measured.
        const float slope = 1.0f / 4096.0f;
        const size_t settle = 4000 * kBlock;
        const StereoSignal out = rig.Render(settle + static_cast<size_t>(8.0 * rate), Ramp(slope));
        const Signal delay = Slice(DelayFromRamp(out.mA, 0, slope), settle, out.mA.size());
        // Around the base delay, within the 140-sample swing of the two voices (at depth 0.5).
        const double mean = TestSupport::Mean(delay);
        EXPECT_NEAR(mean, 1000.0, 5.0);
        EXPECT_LT(TestSupport::MaxValue(delay) - mean, 0.5 * 140.0 * 1.1 + 1.0);
        EXPECT_GT(TestSupport::MaxValue(delay) - mean, 0.5 * 140.0 * 0.5);
        EXPECT_NEAR(TestSupport::FrequencyByZeroCrossings(delay, rate, 5.0), c.mExpectedHz, 0.01 * c.mExpectedHz);
    }
}

TEST(Chorus, NoiseModulationStaysAroundTheBaseDelayAndSpreadSeparatesTheVoices)
{
    for (const float spread : {0.0f, 1.0f})
    {
        SCOPED_TRACE(testing::Message() << "spread " << spread);
        const float rate = 44100.0f;
        ChorusRig rig(rate, [&](ChorusParameters& p) {
            p.mShape = 1;
            p.mDepth = 1.0f;
            p.mSpread = spread;
            p.mRate = 2.0f;
            p.mBaseDelay = 800.0f;
        });
        const float slope = 1.0f / 4096.0f;
        const size_t settle = 4000 * kBlock;
        const StereoSignal out = rig.Render(settle + static_cast<size_t>(10.0 * rate), Ramp(slope));
        const Signal delayA = Slice(DelayFromRamp(out.mA, 0, slope), settle, out.mA.size());
        const Signal delayB = Slice(DelayFromRamp(out.mB, 0, slope), settle, out.mB.size());
        ASSERT_TRUE(AllFinite(delayA));
        for (const Signal* d : {&delayA, &delayB})
        {
            EXPECT_LE(TestSupport::MaxValue(*d), 800.0 + 140.0 + 0.5);
            EXPECT_GE(TestSupport::MinValue(*d), 800.0 - 140.0 - 0.5);
            // It moves, slowly and smoothly.
            EXPECT_GT(TestSupport::MaxValue(*d) - TestSupport::MinValue(*d), 5.0);
        }
        double largestGap = 0.0;
        for (size_t n = 0; n < delayA.size(); ++n)
            largestGap = std::max(largestGap, std::fabs(static_cast<double>(delayA[n]) - delayB[n]));
        if (spread == 0.0f)
            EXPECT_LT(largestGap, 0.1);   // every voice follows voice 0
        else
            EXPECT_GT(largestGap, 5.0);
    }
}

TEST(Chorus, FeedbackAtOneKeepsAZeroMeanSignalFinite)
{
    ChorusRig rig(44100.0f, [](ChorusParameters& p) {
        p.mFeedback = 1.0f;
        p.mDepth = 1.0f;
        p.mSpread = 1.0f;
        p.mRate = 5.0f;
        p.mBaseDelay = 300.0f;
    });
    // 30 s of a zero-mean tone.
    const StereoSignal out = rig.Render(30 * 44100, TestSupport::Sine(220.0, 44100.0, 0.5f, 0.5f));
    ASSERT_TRUE(AllFinite(out.mA));
    ASSERT_TRUE(AllFinite(out.mB));
    EXPECT_LT(std::max(PeakAbs(out.mA), PeakAbs(out.mB)), 100.0);
}

TEST(Chorus, GraphEntryScalesByTheConnectionAmountsAndClearsWithoutInputs)
{
    TestSupport::AssertCapture capture;
    ChorusRig rig(44100.0f, [](ChorusParameters& p) { p.mBaseDelay = 300.0f; });
    rig.Settle();
    TestSupport::ModulePorts ports;
    ports.ConnectOutput(0);
    ports.ConnectOutput(1);
    float click[kBlock] = {1.0f};
    const float silence[kBlock] = {};
    // The gains as the graph hands them over: the amounts 8128 and -16256 already scaled.
    ports.ConnectAudio(0, click, 0.5f);
    ports.ConnectAudio(1, click, -1.0f);
    Signal a, b;
    for (int block = 0; block < 20; ++block)
    {
        rig.mChorus.Process(ports.Inputs(), ports.Outputs());
        rig.mRig.EndBlock();
        a.insert(a.end(), ports.Output(0), ports.Output(0) + kBlock);
        b.insert(b.end(), ports.Output(1), ports.Output(1) + kBlock);
        ports.ConnectAudio(0, silence, 0.5f);
        ports.ConnectAudio(1, silence, -1.0f);
    }
    EXPECT_NEAR(a[300], 0.5f, 1e-3);
    EXPECT_NEAR(b[300], -1.0f, 1e-3);

    // No input connection at all: both outputs cleared.
    ports.Disconnect(0);
    ports.Disconnect(1);
    ports.Outputs().mBuffer[0][5] = 3.0f;
    rig.mChorus.Process(ports.Inputs(), ports.Outputs());
    EXPECT_EQ(PeakAbs(Signal(ports.Output(0), ports.Output(0) + kBlock)), 0.0);
    EXPECT_EQ(rig.mRig.Globals().mKernelErrorCount, 0);

    // An output missing: the fatal pair, nothing processed.
    ports.ConnectAudio(0, click, 1.0f);
    ports.DisconnectOutput(1);
    rig.mChorus.Process(ports.Inputs(), ports.Outputs());
    EXPECT_EQ(rig.mRig.Globals().mKernelError.mFirst, 25);
    EXPECT_EQ(rig.mRig.Globals().mKernelError.mSecond, 14);
}

TEST(Chorus, TakesFourBlocksAndGivesThemBack)
{
    ChorusRig rig;
    EXPECT_EQ(rig.mRig.Memory().BlocksInUse(1, Chorus::kMemoryType), 4);
    rig.mChorus.Release();
    EXPECT_EQ(rig.mRig.Memory().BlocksInUse(1, Chorus::kMemoryType), 0);
}
} // namespace
} // namespace Sylo
