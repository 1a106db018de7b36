/*
 * Exercises SyloOscillator on a ModuleBench in 32-sample blocks. OscillatorRig fills a parameter
 * record the way the parameter mappers do. Init binds the oscillator to the bench globals, that
 * record, an index and a noise seed, and most tests change the record and call Start again before
 * rendering. Output 0 carries the audio and output 1 the sync pulses, which are analysed for
 * pitch, aliasing, waveform shape, level and mix behaviour. Multi-oscillator tests wire one
 * oscillator's output into another's input 5 to check hard sync, feedback, take-over and restarts
 * that keep state.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/PitchTables.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyloOscillator.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/ModuleBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Sylo
{
namespace
{
using TestSupport::AssertCapture;
using TestSupport::ModuleBench;
using TestSupport::ModulePorts;
using TestSupport::Signal;

// Each word names the two shapes the mix chooses between: a negative mix plays the first and a
// positive mix the second, as the pulse, sine and noise tests set them. 4 is outside the range and
// asserts.
enum Waveform
{
    kSawOrPulse = 0,
    kSawOrNoise = 1,
    kPulseOrNoise = 2,
    kSineOrNoise = 3,
};

// One oscillator on a bench, its record written as the parameter mappers write it.
struct OscillatorRig
{
    // mBench must be created before mParams, which refers into its record, so member order
    // matters. The defaults give A4 (octave 5, semitone 9) with the first shape at full negative
    // mix.
    explicit OscillatorRig(float sampleRate, int slot = kModuleSlot_Oscillator1)
        : mBench(std::make_unique<ModuleBench>(sampleRate)),
          mParams(mBench->LiveRecord<SyloOscillatorParameters>(slot)),
          mOsc(std::make_unique<SyloOscillator>())
    {
        SetPitch(5, 9, 0.0f);
        mParams.mPulseWidth = 0.5f;
        mParams.mMix = -1.0f;
        mParams.mWaveform = kSawOrPulse;
        mParams.mHardSync = 0;
        mBench->ConnectOutput(0);
        Start();
    }

    // Mirrors the mappers: octaves become semitones, semitone and fine offsets become ratios, and
    // the base frequency is derived from all three. Octave 5 with 9 gives 440 Hz, 3 gives 110 Hz,
    // and 8 gives 3520 Hz.
    void SetPitch(int octave, int semitone, float fine)
    {
        mParams.mOctaveSemitones = static_cast<float>(octave * 12);
        mParams.mSemitoneRatio = SemitoneRatio(static_cast<float>(semitone));
        mParams.mFineRatio = SemitoneRatio(fine);
        mParams.mBaseFrequency = OscillatorBaseFrequency(mParams.mOctaveSemitones, mParams.mSemitoneRatio, mParams.mFineRatio);
    }
    void Start(uint32_t seed = 12345u) { mOsc->Init(&mBench->Globals(), &mParams, 0, seed); }
    // The length in samples is seconds × rate, truncated.
    Signal Render(double seconds) { return mBench->Render(*mOsc, static_cast<size_t>(seconds * mBench->SampleRate())); }
    // Renders and drops the first blocks, where the mix and filters settle.
    Signal RenderSettled(double seconds)
    {
        Render(0.05);
        return Render(seconds);
    }

    std::unique_ptr<ModuleBench> mBench;
    SyloOscillatorParameters& mParams;
    std::unique_ptr<SyloOscillator> mOsc;
};

// --- Pitch -----------------------------------------------------------------------------------

struct PitchCase
{
    const char* mName;
    float mSampleRate;
    int mWaveform;
    float mFine;          // semitones
    float mTuneHz;        // master tune
    float mPitchInput;    // input 0
    double mExpectedHz;
};

class OscillatorPitch : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P(OscillatorPitch, MeasuresAsComputed)
{
    const PitchCase& c = GetParam();
    OscillatorRig rig(c.mSampleRate);
    rig.mParams.mWaveform = c.mWaveform;
    rig.SetPitch(5, 9, c.mFine);
    // The factor makes a 440 Hz master tune a ratio of about 1 (440 × 0.0022727272 ≈ 1.0), so 460
    // Hz sharpens by 460/440.
    rig.mBench->KernelSettings().mTuningRatio = c.mTuneHz * 0.0022727272f;
    // Input 0 is set only in the pitch-input cases, so the others keep the bench's default for it.
    if (c.mPitchInput != 0.0f)
        rig.mBench->SetInput(0, c.mPitchInput);
    rig.Start();
    const Signal out = rig.RenderSettled(2.0);
    const double measured = TestSupport::FrequencyByZeroCrossings(out, c.mSampleRate, 0.01);
    // The tolerance is relative: 1e-4 of 440 Hz is 0.044 Hz.
    EXPECT_NEAR(measured, c.mExpectedHz, c.mExpectedHz * 1e-4) << c.mName;
}

// On input 0, 0.25 raises the pitch by 12 semitones and −0.25 lowers it by 12. Fine +1 gives 440 ×
// 2^(1/12) = 466.1638. Test names use the index because the case names hold spaces, which
// parameterised test names cannot.
INSTANTIATE_TEST_SUITE_P(
    Cases, OscillatorPitch,
    ::testing::Values(PitchCase{"A4 saw 44.1k", 44100.0f, kSawOrPulse, 0.0f, 440.0f, 0.0f, 440.0},
                      PitchCase{"A4 saw 48k", 48000.0f, kSawOrPulse, 0.0f, 440.0f, 0.0f, 440.0},
                      PitchCase{"A4 sine 44.1k", 44100.0f, kSineOrNoise, 0.0f, 440.0f, 0.0f, 440.0},
                      PitchCase{"A4 pulse 48k", 48000.0f, kPulseOrNoise, 0.0f, 440.0f, 0.0f, 440.0},
                      PitchCase{"fine +1 44.1k", 44100.0f, kSawOrPulse, 1.0f, 440.0f, 0.0f, 466.1638},
                      PitchCase{"fine +1 48k", 48000.0f, kSineOrNoise, 1.0f, 440.0f, 0.0f, 466.1638},
                      PitchCase{"master tune 460", 44100.0f, kSawOrPulse, 0.0f, 460.0f, 0.0f, 460.0},
                      PitchCase{"master tune 420 48k", 48000.0f, kSineOrNoise, 0.0f, 420.0f, 0.0f, 420.0},
                      PitchCase{"pitch input +12", 44100.0f, kSawOrPulse, 0.0f, 440.0f, 0.25f, 880.0},
                      PitchCase{"pitch input -12 48k", 48000.0f, kSineOrNoise, 0.0f, 440.0f, -0.25f, 220.0}),
    [](const ::testing::TestParamInfo<PitchCase>& info) { return "Case" + std::to_string(info.index); });

TEST(Oscillator, KeyboardPitchCountsOnlyWhenConnected)
{
    OscillatorRig rig(44100.0f);
    rig.mParams.mWaveform = kSineOrNoise;
    // Input 4 carries a value but no connection and must be ignored. Once connected, the same
    // 12/254 must give one octave up.
    rig.mBench->SetInput(4, 12.0f / 254.0f, 0); // a value, but no connection
    Signal out = rig.RenderSettled(1.0);
    EXPECT_NEAR(TestSupport::FrequencyByZeroCrossings(out, 44100.0), 440.0, 0.044);
    rig.mBench->SetInput(4, 12.0f / 254.0f, 1);
    out = rig.RenderSettled(1.0);
    EXPECT_NEAR(TestSupport::FrequencyByZeroCrossings(out, 44100.0), 880.0, 0.088);
}

TEST(Oscillator, FrequencyIsLimitedTo18kHzAndHalfAHertz)
{
    OscillatorRig high(48000.0f);
    high.mParams.mWaveform = kSineOrNoise;
    high.mParams.mBaseFrequency = 30000.0f;
    high.Start();
    Signal out = high.RenderSettled(1.0);
    // A 30 kHz request at 48 kHz must come out at the 18 kHz limit.
    EXPECT_NEAR(TestSupport::FrequencyByFft(out, 48000.0, 1000.0), 18000.0, 2.0);

    // A pitch far below -192 semitones uses 2^-16: 440 Hz x 2^-16 is then held at 0.5 Hz.
    OscillatorRig low(44100.0f);
    low.mParams.mWaveform = kSineOrNoise;
    low.mBench->SetInput(0, -10.0f); // -480 semitones
    low.Start();
    // A 0.5 Hz tone has a 2 s period, so 6.5 s yields at least three rising crossings. The period
    // is measured between the second and third so that the start phase does not matter.
    out = low.Render(6.5);
    const auto crossings = TestSupport::RisingCrossings(out, 0.01);
    ASSERT_GE(crossings.size(), 3u);
    EXPECT_NEAR((crossings[2] - crossings[1]) / 44100.0, 2.0, 0.01);
}

TEST(Oscillator, FreshStartIsAtItsTargetFromTheFirstBlock)
{
    OscillatorRig rig(44100.0f);
    rig.mBench->ConnectOutput(1);
    // The sync output marks every wrap of the phase; at 440 Hz the first comes after 100.2
    // samples and the next ones every 100.2 samples, not after a glide up from 20 Hz.
    std::vector<int> wraps;
    // Renders 20 blocks, 640 samples, from output 1, the sync output.
    const Signal sync = rig.mBench->Render(*rig.mOsc, 32 * 20, 1);
    for (size_t i = 0; i < sync.size(); ++i)
        if (sync[i] != 0.0f)
            wraps.push_back(static_cast<int>(i));
    ASSERT_GE(wraps.size(), 5u);
    // 44100 / 440 = 100.23 samples per cycle, so the first wrap falls at sample 100 only if the
    // start is already at 440 Hz.
    EXPECT_EQ(wraps[0], 100);
    for (size_t k = 1; k < wraps.size(); ++k)
        EXPECT_NEAR(wraps[k] - wraps[k - 1], 100.2, 1.0);
}

TEST(Oscillator, PitchChangesGlideOverAFewBlocks)
{
    OscillatorRig rig(44100.0f);
    rig.mParams.mWaveform = kSineOrNoise;
    rig.RenderSettled(0.2);
    rig.mBench->SetInput(0, 0.25f); // one octave up
    rig.mBench->RunBlock(*rig.mOsc);
    // One block after an octave jump, the frequency has covered 80% of the way from 440 toward
    // 880: 440 + 0.8 × 440 = 792.
    EXPECT_NEAR(rig.mOsc->mFrequency, 440.0f + 0.8f * 440.0f, 0.1f);
    const Signal out = rig.Render(1.0);
    // Measured from sample 4410 (0.1 s) on, once the glide is over.
    EXPECT_NEAR(TestSupport::FrequencyByZeroCrossings(TestSupport::Slice(out, 4410, out.size()), 44100.0), 880.0, 0.1);
}

// --- Spectrum -------------------------------------------------------------------------------

// A naive sawtooth at the same pitch: the measurement must see its folded partials.
Signal NaiveSaw(double hz, double sampleRate, size_t samples)
{
    // Wraps the phase with floor and no band limiting, so partials above the Nyquist frequency
    // fold back into the audio band.
    Signal out(samples);
    double phase = 0.0;
    for (auto& v : out)
    {
        phase += hz / sampleRate;
        phase -= std::floor(phase);
        v = static_cast<float>(phase - 0.5);
    }
    return out;
}

TEST(Oscillator, SawAndPulseAt3520HzHaveNoAudibleAliasing)
{
    const double hz = 3520.0;
    const size_t n = 65536;
    const double naive = TestSupport::WorstNonHarmonicDb(NaiveSaw(hz, 44100.0, n), 44100.0, hz);
    // This baseline shows the measurement can see aliasing at all, so a low reading for the
    // oscillator is not a blind spot.
    EXPECT_GT(naive, -25.0) << "the measurement sees a naive sawtooth's aliasing";

    for (int pulse = 0; pulse < 2; ++pulse)
    {
        OscillatorRig rig(44100.0f);
        rig.SetPitch(8, 9, 0.0f); // A7
        // Runs the same check on the sawtooth (mix −1) and on the pulse (mix +1) of kSawOrPulse.
        rig.mParams.mMix = pulse ? 1.0f : -1.0f;
        rig.mParams.mPulseWidth = 0.3f;
        rig.Start();
        EXPECT_NEAR(rig.mParams.mBaseFrequency, hz, 0.1);
        rig.Render(0.1);
        const Signal out = rig.mBench->Render(*rig.mOsc, n);
        const double worst = TestSupport::WorstNonHarmonicDb(TestSupport::Slice(out, 0, n), 44100.0, hz);
        EXPECT_LT(worst, -40.0) << (pulse ? "pulse" : "saw");
    }
}

TEST(Oscillator, SawHasAllHarmonicsFallingAsOneOverN)
{
    OscillatorRig rig(44100.0f);
    rig.SetPitch(3, 9, 0.0f); // 110 Hz
    rig.Start();
    const Signal out = rig.RenderSettled(1.5);
    // The tone filter shapes the top; the low harmonics keep the sawtooth's 1/n law.
    for (int h : {2, 3, 4})
        EXPECT_NEAR(TestSupport::RelativeLevelAtDb(out, 44100.0, 110.0 * h), TestSupport::ToDb(1.0 / h), 1.5) << h;
}

// --- Waveforms ------------------------------------------------------------------------------

TEST(Oscillator, PulseIsHighForItsPulseWidth)
{
    for (float width : {0.1f, 0.5f, 0.9f})
    {
        OscillatorRig rig(44100.0f);
        rig.SetPitch(3, 9, 0.0f); // 110 Hz: 401 samples per period
        rig.mParams.mWaveform = kPulseOrNoise;
        rig.mParams.mPulseWidth = width;
        rig.Start();
        const Signal out = rig.RenderSettled(1.0);
        // The level midway between the extremes splits the high and low parts, so the fraction of
        // samples above it should equal the width within 1%.
        const double middle = 0.5 * (TestSupport::MaxValue(out) + TestSupport::MinValue(out));
        EXPECT_NEAR(TestSupport::FractionAbove(out, middle), width, 0.01) << width;
    }
}

TEST(Oscillator, FullPulseWidthModulationHoldsThePulseLow)
{
    OscillatorRig rig(44100.0f);
    rig.mParams.mWaveform = kPulseOrNoise;
    // Input 2 at 1 is full width modulation, and the result is compared with an unmodulated pulse
    // of the same settings.
    rig.mBench->SetInput(2, 1.0f);
    rig.Start();
    const Signal out = rig.RenderSettled(0.5);
    // Only the small sawtooth share of the pulse shape is left.
    OscillatorRig reference(44100.0f);
    reference.mParams.mWaveform = kPulseOrNoise;
    reference.Start();
    const Signal normal = reference.RenderSettled(0.5);
    const double ripple = TestSupport::MaxValue(out) - TestSupport::MinValue(out);
    const double swing = TestSupport::MaxValue(normal) - TestSupport::MinValue(normal);
    EXPECT_LT(ripple, 0.2 * swing);
    EXPECT_LT(TestSupport::Mean(out), -0.1);
}

TEST(Oscillator, SinePeaksAtHalfItsLevel)
{
    for (float mix : {-1.0f, -0.5f})
    {
        OscillatorRig rig(48000.0f);
        rig.mParams.mWaveform = kSineOrNoise;
        rig.mParams.mMix = mix;
        rig.Start();
        const Signal out = rig.RenderSettled(0.5);
        // The sine peaks at 0.5 × |mix|: 0.5 at mix −1 and 0.25 at mix −0.5. Its spectrum must
        // show neither non-harmonic content nor a second harmonic.
        const double expected = 0.5 * std::fabs(mix);
        EXPECT_NEAR(TestSupport::MaxValue(out), expected, expected * 1e-3);
        EXPECT_NEAR(TestSupport::MinValue(out), -expected, expected * 1e-3);
        EXPECT_LT(TestSupport::WorstNonHarmonicDb(out, 48000.0, 440.0), -90.0);
        EXPECT_LT(TestSupport::RelativeLevelAtDb(out, 48000.0, 880.0), -90.0) << "a pure sine";
    }
}

TEST(Oscillator, AmplitudeInputScalesAndNegativeValuesMute)
{
    struct Case
    {
        int mConnections;
        float mValue;
        double mPeak;
    };
    // With input 1 unconnected, the oscillator plays at full level (peak 0.5). Connected, 0.5
    // halves the level, 1 keeps it, and a negative value mutes.
    for (const Case& c : {Case{0, 0.0f, 0.5}, Case{1, 0.5f, 0.25}, Case{1, 1.0f, 0.5}, Case{1, -0.3f, 0.0}})
    {
        OscillatorRig rig(44100.0f);
        rig.mParams.mWaveform = kSineOrNoise;
        rig.mBench->SetInput(1, c.mValue, c.mConnections);
        rig.Start();
        EXPECT_NEAR(TestSupport::PeakAbs(rig.RenderSettled(0.2)), c.mPeak, 1e-3) << c.mValue;
    }
}

TEST(Oscillator, MixZeroIsSilent)
{
    OscillatorRig rig(44100.0f);
    rig.mParams.mMix = 0.0f;
    rig.Start();
    EXPECT_EQ(TestSupport::PeakAbs(rig.Render(0.1)), 0.0);
}

TEST(Oscillator, MixCrossingZeroFadesTheOldWaveformInBeforeTheNewOnePlays)
{
    OscillatorRig rig(44100.0f);
    rig.mParams.mWaveform = kSineOrNoise;
    rig.mParams.mMix = -0.5f;
    rig.Start();
    rig.RenderSettled(0.1);
    rig.mParams.mMix = 0.5f;
    bool sawFlip = false;
    for (int block = 0; block < 40; ++block)
    {
        // mMix glides toward the new setting. Reading it before and after each block finds the
        // block in which it crosses zero.
        const float m0 = rig.mOsc->mMix;
        rig.mBench->RunBlock(*rig.mOsc);
        const float m1 = rig.mOsc->mMix;
        if (m0 < 0.0f && m1 > 0.0f)
        {
            // The flip block: still the sine (no noise offset), rising from silence.
            sawFlip = true;
            const float* out = rig.mBench->Output(0);
            // In the crossing block the output starts at exactly 0 and stays within the sine's new
            // level. The noise, which sits off centre, would break both checks.
            EXPECT_EQ(out[0], 0.0f);
            EXPECT_LE(std::fabs(out[31]), 0.5f * m1 + 1e-6f);
        }
    }
    EXPECT_TRUE(sawFlip);
    // Afterwards: the noise, -0.1..0.3 x level.
    const Signal noise = rig.Render(0.5);
    EXPECT_GE(TestSupport::MinValue(noise), -0.1 * 0.5 - 1e-6);
    EXPECT_LE(TestSupport::MaxValue(noise), 0.3 * 0.5 + 1e-6);
}

TEST(Oscillator, NoiseSpansMinusPointOneToPointThreeWithItsSeed)
{
    OscillatorRig rig(44100.0f, kModuleSlot_Oscillator3);
    rig.mParams.mWaveform = kSineOrNoise;
    rig.mParams.mMix = 1.0f;
    rig.Start(777u);
    const Signal a = rig.Render(1.0);
    EXPECT_GE(TestSupport::MinValue(a), -0.1);
    EXPECT_LE(TestSupport::MaxValue(a), 0.3);
    EXPECT_LT(TestSupport::MinValue(a), -0.099);
    EXPECT_GT(TestSupport::MaxValue(a), 0.299);
    // 0.1 is the middle of −0.1 to 0.3, so the mean shows the values spread evenly.
    EXPECT_NEAR(TestSupport::Mean(a), 0.1, 0.002);
    // White: the spectrum is flat from low to high frequencies (within a few dB).
    const double low = TestSupport::RelativeLevelAtDb(a, 44100.0, 1000.0, 200);
    const double high = TestSupport::RelativeLevelAtDb(a, 44100.0, 15000.0, 200);
    EXPECT_NEAR(low, high, 3.0);

    // The same seed gives the same noise; another seed another one.
    rig.Start(777u);
    // 0.01 s is 441 samples, but the expected length is 448, which is 14 whole blocks. A fresh
    // Start with the same seed must repeat the noise exactly.
    EXPECT_EQ(rig.Render(0.01), TestSupport::Slice(a, 0, 448));
    rig.Start(778u);
    EXPECT_NE(rig.Render(0.01), TestSupport::Slice(a, 0, 448));
}

TEST(Oscillator, NoisePlaysItsGeneratorsValuesInOrder)
{
    // At full mix and amplitude a noise sample is (value - 0.5) x 0.2: one value of the generator
    // per sample, after the one that each block's threshold drift takes, across blocks.
    OscillatorRig rig(44100.0f);
    rig.mParams.mWaveform = kSawOrNoise;
    rig.mParams.mMix = 1.0f;
    rig.Start(4242u);
    LcgNoise noise{4242u};
    for (int block = 0; block < 3; ++block)
    {
        rig.mBench->RunBlock(*rig.mOsc);
        // The value the block's threshold drift takes comes before the block's 32 sample values.
        noise.Next();
        for (int i = 0; i < 32; ++i)
        {
            noise.Next();
            // Exact equality: the oscillator must compute each sample with the same float
            // operations as this expression.
            ASSERT_EQ(rig.mBench->Output(0)[i], (noise.Unsigned() - 0.5f) * 0.2f) << "block " << block << ", sample " << i;
        }
    }
}

// --- Sync -----------------------------------------------------------------------------------

TEST(Oscillator, HardSyncGivesTheMastersPeriod)
{
    // Master at 220.5 Hz: exactly 200 samples per period at 44.1 kHz.
    for (int syncOn = 0; syncOn < 2; ++syncOn)
    {
        ModuleBench bench(44100.0f);
        auto& masterParams = bench.LiveRecord<SyloOscillatorParameters>(kModuleSlot_Oscillator1);
        auto& slaveParams = bench.LiveRecord<SyloOscillatorParameters>(kModuleSlot_Oscillator2);
        for (auto* p : {&masterParams, &slaveParams})
        {
            p->mPulseWidth = 0.5f;
            p->mMix = -1.0f;
            p->mWaveform = kSawOrPulse;
        }
        masterParams.mBaseFrequency = 220.5f;
        slaveParams.mBaseFrequency = 317.0f;
        slaveParams.mHardSync = syncOn;
        auto master = std::make_unique<SyloOscillator>();
        auto slave = std::make_unique<SyloOscillator>();
        master->Init(&bench.Globals(), &masterParams, 0, 1u);
        slave->Init(&bench.Globals(), &slaveParams, 1, 2u);
        ModulePorts masterPorts;
        // The master's sync output (port 1) is fed to the bench's input 5, the slave's sync input.
        masterPorts.ConnectOutput(1);
        bench.ConnectAudio(5, masterPorts.Output(1));
        bench.ConnectOutput(0);
        // The master is processed before the slave in each block, so the slave reads this block's
        // pulses.
        const Signal out = bench.RenderWith(
            [&](ModulePorts& ports) {
                ModuleBench::Process(*master, masterPorts);
                ModuleBench::Process(*slave, ports);
            },
            44100);
        // The window is compared with itself shifted by 200 samples, one master period. A small
        // RMS difference relative to the signal means it repeats with the master.
        const Signal a = TestSupport::Slice(out, 4410, 4410 + 20000);
        const Signal b = TestSupport::Slice(out, 4410 + 200, 4410 + 20200);
        Signal difference(a.size());
        for (size_t i = 0; i < a.size(); ++i)
            difference[i] = a[i] - b[i];
        const double ratio = TestSupport::Rms(difference) / TestSupport::Rms(a);
        if (syncOn)
        {
            EXPECT_LT(ratio, 0.01) << "synced: periodic with the master's 200 samples";
            // The FFT peak between 100 and 300 Hz must sit at the master's 220.5 Hz.
            EXPECT_NEAR(TestSupport::FrequencyByFft(out, 44100.0, 100.0, 300.0), 220.5, 0.5);
        }
        else
        {
            EXPECT_GT(ratio, 0.3) << "free: not periodic with the master";
        }
    }
}

TEST(Oscillator, OutputFedBackToItsOwnSyncInputIsReadAsTheLastBlocksOutput)
{
    // One oscillator's output (the sync output, or the audio) is its own sync input; a twin reads
    // a copy of its own last block of that output instead. Each block must read what the buffer
    // held when the block began.
    for (int port : {int(SyloOscillator::kOutputSync), int(SyloOscillator::kOutputAudio)})
    {
        ModuleBench bench(44100.0f);
        auto& params = bench.LiveRecord<SyloOscillatorParameters>(kModuleSlot_Oscillator2);
        params.mPulseWidth = 0.5f;
        params.mMix = -1.0f;
        params.mWaveform = kSawOrPulse;
        params.mHardSync = 1;
        params.mBaseFrequency = 1234.5f;
        auto looped = std::make_unique<SyloOscillator>();
        auto twin = std::make_unique<SyloOscillator>();
        looped->Init(&bench.Globals(), &params, 0, 5u);
        twin->Init(&bench.Globals(), &params, 0, 5u);
        ModulePorts loopedPorts, twinPorts;
        for (ModulePorts* ports : {&loopedPorts, &twinPorts})
        {
            ports->ConnectOutput(0);
            ports->ConnectOutput(1);
        }
        // The looped oscillator's sync input points at its own output buffer. The twin reads
        // lastBlock, which is filled only after its block.
        loopedPorts.ConnectAudio(5, loopedPorts.Output(port));
        float lastBlock[32] = {};
        twinPorts.ConnectAudio(5, lastBlock);
        int pulses = 0;
        for (int block = 0; block < 60; ++block)
        {
            ModuleBench::Process(*looped, loopedPorts);
            ModuleBench::Process(*twin, twinPorts);
            bench.EndBlock();
            for (int i = 0; i < 32; ++i)
            {
                ASSERT_EQ(loopedPorts.Output(0)[i], twinPorts.Output(0)[i]) << "port " << port << ", block " << block << ", sample " << i;
                ASSERT_EQ(loopedPorts.Output(1)[i], twinPorts.Output(1)[i]) << "port " << port << ", block " << block << ", sample " << i;
                // Counts the non-zero sync samples the twin read, to show the input actually
                // carried pulses.
                pulses += lastBlock[i] != 0.0f;
            }
            // Copied after the comparisons, so the next block reads this block's output, the same
            // content the looped buffer holds when its next block begins.
            std::copy(twinPorts.Output(port), twinPorts.Output(port) + 32, lastBlock);
        }
        EXPECT_GT(pulses, 20) << "port " << port << ": the sync input brought pulses";
    }
}

// A shape that takes over from one that did not hear a ring sounds exactly as if that ring had
// been heard all along: the band-limited steps of the last block's edges reach into the block
// where it takes over. Two synced oscillators share every setting but the waveform word; the one
// that changes gets the other's tone filter states before each block, so from the change on their
// outputs must match bit for bit.
struct TakeOverCase
{
    const char* mName;
    int mWaveformAllAlong;  // hears the shape that takes over, or one reading the same rings
    int mWaveformBefore;    // of the other oscillator until the change
    int mWaveformAfter;
    float mMixBefore;
    float mMixAfter;
};

class OscillatorTakeOver : public ::testing::TestWithParam<TakeOverCase>
{
};

TEST_P(OscillatorTakeOver, SoundsAsIfItsRingsHadBeenHeardAllAlong)
{
    const TakeOverCase& c = GetParam();
    // Changes at several blocks, so that edges fall late in the block before the change.
    for (int change = 6; change < 22; ++change)
    {
        ModuleBench bench(44100.0f);
        auto& masterParams = bench.LiveRecord<SyloOscillatorParameters>(kModuleSlot_Oscillator1);
        auto& allAlongParams = bench.LiveRecord<SyloOscillatorParameters>(kModuleSlot_Oscillator2);
        auto& changingParams = bench.LiveRecord<SyloOscillatorParameters>(kModuleSlot_Oscillator3);
        masterParams.mWaveform = kSawOrPulse;
        masterParams.mMix = -1.0f;
        masterParams.mBaseFrequency = 1234.5f;
        for (auto* p : {&allAlongParams, &changingParams})
        {
            p->mPulseWidth = 0.37f;
            p->mMix = c.mMixBefore;
            p->mHardSync = 1;
            p->mBaseFrequency = 2793.0f;
        }
        allAlongParams.mWaveform = c.mWaveformAllAlong;
        changingParams.mWaveform = c.mWaveformBefore;
        auto master = std::make_unique<SyloOscillator>();
        auto allAlong = std::make_unique<SyloOscillator>();
        auto changing = std::make_unique<SyloOscillator>();
        master->Init(&bench.Globals(), &masterParams, 0, 1u);
        allAlong->Init(&bench.Globals(), &allAlongParams, 1, 2u);
        changing->Init(&bench.Globals(), &changingParams, 1, 2u);
        ModulePorts masterPorts, allAlongPorts, changingPorts;
        masterPorts.ConnectOutput(1);
        for (ModulePorts* ports : {&allAlongPorts, &changingPorts})
        {
            ports->ConnectOutput(0);
            ports->ConnectAudio(5, masterPorts.Output(1));
        }
        int compared = 0;
        // Keeps going until four blocks after the take-over have been compared. The ASSERT fails
        // the case if the take-over never comes within 20 blocks of the change.
        for (int block = 0; compared < 4; ++block)
        {
            ASSERT_LT(block, change + 20);
            if (block == change)
            {
                changingParams.mWaveform = c.mWaveformAfter;
                // Both mixes get the same target so they glide identically. The waveform word is
                // the only setting that differs between the two.
                allAlongParams.mMix = changingParams.mMix = c.mMixAfter;
            }
            // The shape follows the side of the mix at the block's start, which glides.
            const bool takenOver = block >= change && (allAlong->mMix > 0.0f) == (c.mMixAfter > 0.0f);
            changing->mFilterA = allAlong->mFilterA;
            changing->mFilterB = allAlong->mFilterB;
            changing->mFilterD = allAlong->mFilterD;
            ModuleBench::Process(*master, masterPorts);
            ModuleBench::Process(*allAlong, allAlongPorts);
            ModuleBench::Process(*changing, changingPorts);
            bench.EndBlock();
            if (!takenOver)
                continue;
            ++compared;
            for (int i = 0; i < 32; ++i)
                ASSERT_EQ(changingPorts.Output(0)[i], allAlongPorts.Output(0)[i])
                    << c.mName << ": change at block " << change << ", block " << block << ", sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OscillatorTakeOver,
    ::testing::Values(
        // The host changes the waveform word: the pulse takes over from the sawtooth or the noise.
        TakeOverCase{"pulse after sawtooth", kPulseOrNoise, kSawOrPulse, kPulseOrNoise, -1.0f, -1.0f},
        TakeOverCase{"pulse after noise", kSawOrPulse, kSawOrNoise, kSawOrPulse, 1.0f, 1.0f},
        // The mix crosses zero: the sawtooth takes over from the noise (the other from the pulse,
        // which reads both rings).
        TakeOverCase{"sawtooth after noise", kSawOrPulse, kSawOrNoise, kSawOrNoise, 1.0f, -1.0f}),
    [](const ::testing::TestParamInfo<TakeOverCase>& info) { return "Case" + std::to_string(info.index); });

TEST(Oscillator, SyncWithTheSineAssertsAndStaysSilent)
{
    OscillatorRig rig(44100.0f);
    rig.mParams.mWaveform = kSineOrNoise;
    rig.mParams.mHardSync = 1;
    float syncIn[32] = {};
    // A single sync pulse at sample 3 while the shape is the sine.
    syncIn[3] = 10.0f;
    rig.mBench->ConnectAudio(5, syncIn);
    rig.Start();
    AssertCapture capture;
    const Signal out = rig.Render(0.01);
    // The sine with sync on must output only silence and raise the "!syncOn" report at least once.
    EXPECT_EQ(TestSupport::PeakAbs(out), 0.0);
    EXPECT_GT(capture.CountOf("!syncOn"), 0);
}

TEST(Oscillator, UnknownWaveformAssertsAndWritesNothing)
{
    OscillatorRig rig(44100.0f);
    rig.mParams.mWaveform = 4;
    rig.Start();
    AssertCapture capture;
    float* out = rig.mBench->Ports().Outputs().mBuffer[0];
    // The buffer is pre-filled with 7 so that any write by the oscillator would show.
    for (int i = 0; i < 32; ++i)
        out[i] = 7.0f;
    rig.mBench->RunBlock(*rig.mOsc);
    // Exactly one report for the one block, and the buffer is left untouched.
    EXPECT_EQ(capture.CountOf("waveform >= 0 && waveform <= 3"), 1);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(out[i], 7.0f);
}

// --- Starts ---------------------------------------------------------------------------------

TEST(Oscillator, KeepPhaseStartRunsOnAsIfItHadNeverStopped)
{
    // Two oscillators on one bench: one runs throughout, the other stops for some blocks (none:
    // a legato re-take) and is taken again with the keep-state flag. Their wraps must stay in step.
    for (int gap : {0, 1, 7})
    {
        ModuleBench bench(44100.0f);
        auto& params = bench.LiveRecord<SyloOscillatorParameters>(kModuleSlot_Oscillator1);
        params.mMix = -1.0f;
        params.mPulseWidth = 0.5f;
        params.mBaseFrequency = 440.0f;
        auto running = std::make_unique<SyloOscillator>();
        auto stopped = std::make_unique<SyloOscillator>();
        running->Init(&bench.Globals(), &params, 0, 1u);
        stopped->Init(&bench.Globals(), &params, 0, 1u);
        ModulePorts runningPorts, stoppedPorts;
        runningPorts.ConnectOutput(1);
        stoppedPorts.ConnectOutput(1);
        // With gap 0 the oscillator never misses a block but is still re-initialised with the
        // keep-state flag at block 10.
        const int restart = 10 + gap;
        int wraps = 0;
        for (int block = 0; block < 40; ++block)
        {
            ModuleBench::Process(*running, runningPorts);
            if (block < 10 || block >= restart)
            {
                if (block == restart)
                {
                    // The flag is set before Init, and a different seed is passed, so staying in
                    // step can only come from the kept state.
                    stopped->mHeader.mKeepState = ModuleHeader::kKeepStateFlag;
                    stopped->Init(&bench.Globals(), &params, 0, 99u);
                }
                ModuleBench::Process(*stopped, stoppedPorts);
                if (block >= restart)
                {
                    for (int i = 0; i < 32; ++i)
                    {
                        const bool wrapped = runningPorts.Output(1)[i] != 0.0f;
                        wraps += wrapped;
                        EXPECT_EQ(wrapped, stoppedPorts.Output(1)[i] != 0.0f) << "gap " << gap << ", block " << block << ":" << i;
                    }
                }
            }
            // EndBlock runs every block, including those the stopped oscillator skips, so the
            // shared globals advance as in a real run.
            bench.EndBlock();
        }
        // Enough wraps must fall after the restart for the comparison to mean something.
        EXPECT_GT(wraps, 5);
    }
}

TEST(Oscillator, RandomPhaseStartDerivesThePhaseFromTheBlockCounter)
{
    OscillatorRig rig(44100.0f);
    rig.mBench->Globals().mBlockCounter = 1000;
    rig.mOsc->mHeader.mHeaderWord |= SyloOscillator::kRandomPhaseBit;
    rig.Start();
    // Worked: 1000 × 16807 = 16807000. Its low 23 bits are 16807000 − 2 × 8388608 = 29784, and
    // 29784 / 2^23 ≈ 0.00355 is the expected start phase.
    const uint32_t mantissa = (1000u * 16807u) & 0x7FFFFFu;
    EXPECT_FLOAT_EQ(rig.mOsc->mPhase, static_cast<float>(mantissa) / 8388608.0f);
    rig.mOsc->mHeader.mHeaderWord &= ~SyloOscillator::kRandomPhaseBit;
    rig.Start();
    // With the bit cleared, Start must begin at phase 0 whatever the block counter holds.
    EXPECT_EQ(rig.mOsc->mPhase, 0.0f);
}
} // namespace
} // namespace Sylo
