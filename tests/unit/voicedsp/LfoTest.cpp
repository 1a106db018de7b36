/*
 * Checks the Lfo module's rate, waveforms, amplitude input, gate retrigger, free running, random
 * start phase and fade by running it block by block on a ModuleBench and reading one value per
 * block from output 0's control value lane. LfoRig owns the bench, a reference into the bench's
 * live LfoParameters record and the Lfo; tests edit that record between steps and the next block
 * sees the change. Input 0 serves as the gate, input 1 as amplitude and input 2 as rate
 * modulation. MeasuredRate switches to the saw and derives the frequency from its phase advance.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/Lfo.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/voicedsp/VoiceDspRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace Sylo::VoiceDspTest
{
namespace
{
struct LfoRig
{
    // Defaults give a free-rate 10 Hz sine with no tempo sync, no free running and no fade; the
    // constructor ends by starting the Lfo, so a new rig can Step at once.
    explicit LfoRig(float sampleRate = 44100.0f, int slot = kModuleSlot_VoiceLfo)
        : mBench(std::make_unique<ModuleBench>(sampleRate)),
          mParams(mBench->LiveRecord<LfoParameters>(slot)),
          mLfo(std::make_unique<Lfo>())
    {
        mParams.mWaveform = Lfo::kSine;
        mParams.mTempoSync = 0;
        mParams.mFreeRun = 0;
        mParams.mRate = 10.0f;
        mParams.mSyncRatio = 1.0f;
        mParams.mReserved10 = 0.5f;
        mParams.mFadeDelay = 0.0f;
        mParams.mFadeTime = 0.0f;
        // Output 0 is the only output Step reads.
        mBench->ConnectOutput(0);
        Start();
    }
    // Re-initialises the Lfo against the bench globals and the live record; tests call it again
    // after changing start-time state such as the random-phase bit.
    void Start(uint32_t seed = 4242u) { mLfo->Init(&mBench->Globals(), &mParams, 0, seed); }
    float Step()
    {
        mBench->RunBlock(*mLfo);
        // The kernel block runs once and only output 0's control value lane is sampled, so
        // anything inside the block goes unseen.
        return mBench->Output(0)[kControlValueLane];
    }
    Signal Steps(int blocks)
    {
        Signal values;
        for (int b = 0; b < blocks; ++b)
            values.push_back(Step());
        return values;
    }
    // Rate in Hz measured from the saw's phase advance over many blocks.
    double MeasuredRate(int blocks = 2000)
    {
        // The switch to the saw is made in the live record, so it takes effect on the next block
        // and stays for the rest of the rig's life.
        mParams.mWaveform = Lfo::kSaw;
        double previous = Step();
        double travelled = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            const double value = Step();
            double advance = value - previous;
            // A drop means the saw wrapped from its top back to its bottom, one unit lower, so
            // adding 1 recovers the true advance; this only holds while a block advances less than
            // a whole cycle, below SampleRate / kKernelBlockSize Hz.
            if (advance < 0.0)
                advance += 1.0;
            travelled += advance;
            previous = value;
        }
        // Average cycles per block times blocks per second: at 5 Hz, 44100 Hz and 32-sample blocks
        // each block advances 5 x 32 / 44100 = 0.003628, and 0.003628 x 44100 / 32 gives back 5.
        return travelled / blocks * mBench->SampleRate() / kKernelBlockSize;
    }

    // Declared before mParams so it is constructed first; mParams refers into its live record.
    std::unique_ptr<ModuleBench> mBench;
    LfoParameters& mParams;
    std::unique_ptr<Lfo> mLfo;
};

TEST(LfoRate, FreeRateAtBothSampleRates)
{
    for (float rate : {44100.0f, 48000.0f})
    {
        LfoRig rig(rate);
        rig.mParams.mRate = 5.0f;
        EXPECT_NEAR(rig.MeasuredRate(), 5.0, 5e-4) << rate;
        // The sine, one value per block, crosses zero 5 times a second.
        LfoRig sine(rate);
        sine.mParams.mRate = 5.0f;
        // Four seconds of blocks; the zero-crossing counter is given the block rate (44100 / 32 =
        // 1378.125 values per second) because there is one value per block.
        const Signal values = sine.Steps(static_cast<int>(4.0 * rate / kKernelBlockSize));
        EXPECT_NEAR(TestSupport::FrequencyByZeroCrossings(values, rate / kKernelBlockSize), 5.0, 0.01) << rate;
    }
}

// Every entry of the sync table against the tempo: the fraction its name stands for, in cycles
// per beat, at 120 beats per minute (2 beats per second).
TEST(LfoRate, SyncRatiosFollowTheTempo)
{
    // Indexed in step with kLfoSyncRatios, so this table must keep that table's order and count.
    const double kCyclesPerBeat[kLfoSyncRatioCount] = {1.0 / 32, 1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3,
                                                       3.0 / 8,  1.0 / 2,  2.0 / 3,  3.0 / 4, 1.0,     4.0 / 3, 3.0 / 2,
                                                       2.0,      3.0,      4.0,      8.0,     16.0};
    for (int index = 0; index < kLfoSyncRatioCount; ++index)
    {
        LfoRig rig;
        rig.mParams.mTempoSync = 1;
        rig.mParams.mRate = 33.0f; // not used while synced
        rig.mParams.mSyncRatio = kLfoSyncRatios[index];
        // Dividing by the expected Hz (cycles per beat x 2 beats per second) makes the tolerance
        // relative, so slow and fast ratios are held to the same 0.05%.
        EXPECT_NEAR(rig.MeasuredRate(4000) / (kCyclesPerBeat[index] * 2.0), 1.0, 5e-4) << index;
    }
    LfoRig ratioOne;
    ratioOne.mParams.mTempoSync = 1;
    // 90 beats per minute is 1.5 beats per second, and the rig's sync ratio of 1 is expected to
    // give one cycle per beat, so 1.5 Hz.
    ratioOne.mBench->Globals().mTempo = 90.0f;
    EXPECT_NEAR(ratioOne.MeasuredRate(), 1.5, 1e-3);
    LfoRig negative;
    negative.mParams.mTempoSync = 1;
    negative.mParams.mSyncRatio = -2.0f; // one cycle per two beats
    EXPECT_NEAR(negative.MeasuredRate(), 1.0, 1e-3);
}

TEST(LfoRate, RateModulation)
{
    LfoRig rig;
    rig.mParams.mRate = 2.0f;
    // Full positive modulation on input 2 adds 50 Hz to the 2 Hz base.
    rig.mBench->SetInput(2, 1.0f);
    EXPECT_NEAR(rig.MeasuredRate(), 52.0, 0.05);
    LfoRig down;
    down.mParams.mRate = 2.0f;
    down.mBench->SetInput(2, -1.0f);
    EXPECT_NEAR(down.MeasuredRate(), 0.001, 1e-4) << "held at the lowest rate";
    // A modulation that moves is followed by the same LFO: (e^1.5 - 1) / (e^3 - 1) x 50 = 9.12 Hz.
    rig.mBench->SetInput(2, 0.5f);
    EXPECT_NEAR(rig.MeasuredRate(), 11.12, 0.05);
    // Negative zero must act like no modulation and give back the 2 Hz base.
    rig.mBench->SetInput(2, -0.0f);
    EXPECT_NEAR(rig.MeasuredRate(), 2.0, 1e-3);
}

// --- Waves -----------------------------------------------------------------------------------

TEST(LfoWaves, ValuesAtHalfAndQuarterPeriod)
{
    struct Case
    {
        int32_t mWave;
        float mAtQuarter;
        float mAtHalf;
    };
    const Case cases[] = {
        {Lfo::kSaw, -0.25f, 0.0f},     {Lfo::kSquare, 0.5f, 0.5f},        {Lfo::kSine, 0.5f, 0.0f},
        {Lfo::kTriangle, 0.0f, 0.5f}, {Lfo::kOffsetRamp, 0.75f, 1.0f},
    };
    for (const Case& c : cases)
    {
        LfoRig rig;
        rig.mParams.mWaveform = c.mWave;
        rig.mParams.mRate = 44100.0f / 128.0f; // a quarter period per block, exactly
        // The first Step already reads a quarter period in, so the phase advances before a block's
        // value is taken; the saw's -0.25 there means it starts at -0.5 and rises one unit per
        // cycle.
        EXPECT_NEAR(rig.Step(), c.mAtQuarter, 1e-6f) << c.mWave;
        EXPECT_NEAR(rig.Step(), c.mAtHalf, 1e-6f) << c.mWave;
        if (c.mWave == Lfo::kSquare)
        {
            // The square's third quarter shows the sign flip after half a period.
            EXPECT_EQ(rig.Step(), -0.5f);
        }
    }
}

TEST(LfoWaves, RandomChangesEveryBlock)
{
    LfoRig rig;
    rig.mParams.mWaveform = Lfo::kRandom;
    rig.mParams.mRate = 1.0f;
    // 44100 / 32 = 1378.125 blocks per second.
    const Signal values = rig.Steps(1378); // one second
    const std::set<float> distinct(values.begin(), values.end());
    // A new value on almost every block, although the rate is 1 Hz; a few repeats are tolerated.
    EXPECT_GT(distinct.size(), 1370u);
    EXPECT_GE(TestSupport::MinValue(values), -0.25);
    EXPECT_LT(TestSupport::MaxValue(values), 0.75);
}

TEST(LfoWaves, UnsupportedWaveformsGiveZero)
{
    // Counts the assertions the module raises while the capture lives.
    TestSupport::AssertCapture capture;
    LfoRig rig;
    rig.mParams.mWaveform = 5;
    EXPECT_EQ(rig.Step(), 0.0f);
    EXPECT_EQ(capture.Count(), 1);
    rig.mParams.mWaveform = 7;
    EXPECT_EQ(rig.Step(), 0.0f);
    // Waveform 7 also yields 0 but leaves the count at one.
    EXPECT_EQ(capture.Count(), 1);
}

TEST(LfoWaves, AmplitudeScalesValueAndDepth)
{
    LfoRig rig;
    rig.mParams.mWaveform = Lfo::kSquare;
    // Amplitude 0.5 on input 1 halves the square's 0.5 to 0.25 and also sets the depth lane to
    // 0.25.
    rig.mBench->SetInput(1, 0.5f);
    EXPECT_FLOAT_EQ(rig.Step(), 0.25f);
    EXPECT_FLOAT_EQ(rig.mBench->Output(0)[kControlDepthLane], 0.25f);
    LfoRig unconnected;
    unconnected.Step();
    // With input 1 unconnected the depth lane reads 0.5, as for an amplitude of 1.
    EXPECT_FLOAT_EQ(unconnected.mBench->Output(0)[kControlDepthLane], 0.5f);
}

// --- Retrigger, free run, fade ---------------------------------------------------------------

TEST(LfoRetrigger, GateResetsThePhaseUnlessFreeRunning)
{
    for (int32_t freeRun : {0, 1})
    {
        LfoRig rig;
        rig.mParams.mWaveform = Lfo::kSaw;
        rig.mParams.mFreeRun = freeRun;
        rig.mParams.mRate = 3.0f;
        // The gate stays low for the first 101 blocks, so the later switch to 1 is a rising edge.
        rig.mBench->SetInput(0, 0.0f);
        // Saw advance per block: 32 x 3 / 44100 = 0.002177 of a cycle, which is also its change in
        // value since the saw spans one unit.
        const float increment = 32.0f * 3.0f / 44100.0f;
        for (int b = 0; b < 100; ++b)
            rig.Step();
        const float before = rig.Step();
        rig.mBench->SetInput(0, 1.0f);
        const float after = rig.Step();
        // Without free running the edge resets the saw to -0.5 and the same block then advances it
        // once; with free running the phase simply continues.
        const float expected = freeRun == 0 ? -0.5f + increment : before + increment;
        EXPECT_NEAR(after, expected, 1e-6f) << freeRun;
        // Holding the gate does not retrigger again.
        EXPECT_NEAR(rig.Step(), after + increment, 1e-6f);
    }
}

TEST(LfoRetrigger, FreeRunningStartCatchesUpWithTheBlocksItMissed)
{
    LfoRig rig;
    rig.mParams.mWaveform = Lfo::kSaw;
    rig.mParams.mFreeRun = 1;
    rig.mParams.mRate = 1.0f;
    rig.Step();
    // 100 blocks pass without this instance; a fresh start then runs on from where it would be.
    for (int b = 0; b < 100; ++b)
        rig.mBench->EndBlock();
    rig.Start();
    const float value = rig.Step();
    // The first block after a fresh start (block 0) stands still; block 101 makes up for 101 blocks.
    EXPECT_NEAR(value + 0.5f, 101.0 * 32.0 / 44100.0, 1e-5);
}

TEST(LfoRetrigger, RandomPhaseStartComesFromTheSeed)
{
    LfoRig a;
    a.mParams.mWaveform = Lfo::kSaw;
    // The random-phase bit only counts from the next Start, so Start runs again after setting it.
    a.mLfo->mHeader.mHeaderWord |= Lfo::kRandomPhaseBit;
    a.Start(1u);
    const float first = a.Step();
    LfoRig b;
    b.mParams.mWaveform = Lfo::kSaw;
    b.mLfo->mHeader.mHeaderWord |= Lfo::kRandomPhaseBit;
    b.Start(2u);
    // Different seeds must give different start phases.
    EXPECT_NE(first, b.Step());
    // Seed 1: 2 x (1 + 16807 / 2^23), so the phase starts at 16807 / 2^23.
    EXPECT_NEAR(first + 0.5f, 16807.0 / 8388608.0 + 32.0 * 10.0 / 44100.0, 1e-6);
}

TEST(LfoFade, FadesInAfterItsDelay)
{
    LfoRig rig;
    rig.mParams.mWaveform = Lfo::kSquare;
    rig.mParams.mFadeDelay = 0.2f;
    rig.mParams.mFadeTime = 0.4f;
    rig.mBench->SetInput(0, 1.0f); // gate on in the first block
    const double blockSeconds = 32.0 / 44100.0;
    const Signal values = rig.Steps(static_cast<int>(0.8 / blockSeconds));
    // Index seconds / blockSeconds - 1 is the block ending about that many seconds in, and
    // dividing the square's magnitude by its 0.5 level gives the fade from 0 to 1; 0.19 s is still
    // inside the 0.2 s delay.
    const auto fadeAt = [&](double seconds) { return std::fabs(values[static_cast<size_t>(seconds / blockSeconds) - 1]) / 0.5; };
    EXPECT_EQ(fadeAt(0.19), 0.0);
    // At 0.4 s the fade has run 0.2 s with a 0.4 s time constant, covering 1 - e^-0.5 = 0.39.
    EXPECT_NEAR(fadeAt(0.4), 1.0 - std::exp(-0.5), 0.01);
    EXPECT_NEAR(fadeAt(0.59), 1.0 - std::exp(-0.39 / 0.4), 0.01);
    // By 0.7 s the fade must read exactly 1, not just close to it.
    EXPECT_EQ(fadeAt(0.7), 1.0);

    LfoRig instant;
    instant.mParams.mWaveform = Lfo::kSquare;
    instant.mParams.mFadeDelay = 0.1f;
    instant.mBench->SetInput(0, 1.0f);
    const Signal jumps = instant.Steps(static_cast<int>(0.2 / blockSeconds));
    // 0.1 / (32 / 44100) = 137.8, so 137 blocks; block 135 is still silent and block 138 is
    // already at full level.
    const size_t delayBlocks = static_cast<size_t>(0.1 / blockSeconds);
    EXPECT_EQ(jumps[delayBlocks - 2], 0.0f);
    EXPECT_EQ(std::fabs(jumps[delayBlocks + 1]), 0.5f) << "fade time 0 jumps to 1 once the delay has passed";
}

// A fade time changed during the fade takes over at once: 1 - fade shrinks by e^(-block / T)
// per block, for the old T and then for the new one.
TEST(LfoFade, AFadeTimeChangedDuringTheFadeTakesOver)
{
    LfoRig rig;
    rig.mParams.mWaveform = Lfo::kSquare;
    rig.mParams.mFadeTime = 2.0f;
    rig.mBench->SetInput(0, 1.0f);
    const double blockSeconds = 32.0 / 44100.0;
    // Ratio of the remaining distance 1 - mFade across one more block, read straight from the
    // Lfo's fade field.
    auto shrink = [&rig] {
        const double before = 1.0 - rig.mLfo->mFade;
        rig.Step();
        return (1.0 - rig.mLfo->mFade) / before;
    };
    // 100 blocks put the fade well under way before the first ratio is taken.
    for (int b = 0; b < 100; ++b)
        rig.Step();
    EXPECT_NEAR(shrink(), std::exp(-blockSeconds / 2.0), 1e-5);
    // Changed in the live record between blocks; the very next block must already use 0.5 s.
    rig.mParams.mFadeTime = 0.5f;
    EXPECT_NEAR(shrink(), std::exp(-blockSeconds / 0.5), 1e-5);
}
} // namespace
} // namespace Sylo::VoiceDspTest
