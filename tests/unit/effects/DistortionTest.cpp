/*
 * Tests the distortion module by building it on an effects rig, rendering stereo test tones
 * through its chain entry and checking level, harmonics, pitch, offset and reported errors.
 * DistortionRig writes default parameters into the rig's live record for the distortion slot, lets
 * a case override them, and only then calls Init. The later tests drive Process through module
 * ports instead, covering absent inputs and outputs. AssertCapture collects the asserts raised
 * meanwhile, so their counts and texts can be checked.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/Distortion.h"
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
using TestSupport::EffectsRig;
using TestSupport::kBlock;
using TestSupport::PeakAbs;
using TestSupport::Signal;
using TestSupport::Slice;
using TestSupport::StereoSignal;
using TestSupport::StereoSource;

// Defaults are drive 0.5, damping 0.5, kProductMode, fully wet and unit output gain; the configure
// callback edits them before Init sees them.
struct DistortionRig
{
    explicit DistortionRig(float sampleRate = 44100.0f, const std::function<void(DistortionParameters&)>& configure = {})
        : mRig(sampleRate), mParams(mRig.LiveRecord<DistortionParameters>(kModuleSlot_Distortion))
    {
        mParams.mDrive = 0.5f;
        mParams.mDamping = 0.5f;
        mParams.mMode = Distortion::kProductMode;
        mParams.mDryWet = 1.0f;
        mParams.mOutputGain = 1.0f;
        if (configure)
            configure(mParams);
        mDistortion.Init(&mRig.Globals(), &mParams);
    }
    // The source is called per block and the distortion's ProcessChain fills both output channels
    // of that block.
    StereoSignal Render(size_t samples, const StereoSource& source)
    {
        return mRig.Render(samples, [this](const float* a, const float* b, float* outA, float* outB) {
            mDistortion.ProcessChain(a, b, outA, outB);
        }, source);
    }

    EffectsRig mRig;
    DistortionParameters& mParams;
    Distortion mDistortion{};
};

// Mean of absolute values. For a sine of amplitude A it tends to 2A/pi, so amplitude 0.5 gives
// about 0.318.
double MeanAbs(const Signal& signal)
{
    double sum = 0.0;
    for (float v : signal)
        sum += std::fabs(v);
    return sum / static_cast<double>(signal.size());
}

// Every case runs kProductMode, the rig's default mode, across drive and damping from 0 to nearly
// 1, with unequal channel levels.
TEST(Distortion, ModeFourMatchesTheOutputLevelToTheInputLevel)
{
    struct Case
    {
        float mDrive, mDamping;
        float mLevelA, mLevelB;
    };
    const Case cases[] = {
        {0.0f, 0.05f, 0.5f, 0.25f}, {0.5f, 0.05f, 0.5f, 0.25f}, {1.0f, 0.05f, 0.8f, 0.1f},
        {1.0f, 0.5f, 0.05f, 0.05f}, {0.5f, 0.999f, 0.5f, 0.25f}, {1.0f, 0.999f, 0.3f, 0.6f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "drive " << c.mDrive << ", damping " << c.mDamping);
        DistortionRig rig(44100.0f, [&](DistortionParameters& p) {
            p.mDrive = c.mDrive;
            p.mDamping = c.mDamping;
        });
        const StereoSignal out = rig.Render(3 * 44100, TestSupport::Sine(200.0, 44100.0, c.mLevelA, c.mLevelB));
        // Both level followers have settled after two seconds.
        const double inLevel = (c.mLevelA + c.mLevelB) * 2.0 / 3.14159265358979;   // mean |sin| x amplitude
        // Only the third second is measured, when both level followers have settled.
        const double outLevel = MeanAbs(Slice(out.mA, 2 * 44100, 3 * 44100)) + MeanAbs(Slice(out.mB, 2 * 44100, 3 * 44100));
        EXPECT_NEAR(outLevel / inLevel, 1.0, 0.03);
        // Pitch is taken over seconds two and three; the shaping may add harmonics but must keep
        // the 200 Hz fundamental.
        EXPECT_NEAR(TestSupport::FrequencyByFft(Slice(out.mA, 44100, 3 * 44100), 44100.0), 200.0, 0.5);
    }
}

TEST(Distortion, ModeFourDriveAddsOddHarmonics)
{
    // The square-root curve is odd: drive brings in the third harmonic; drive 0 with no damping
    // passes the tone untouched.
    const auto thirdHarmonicDb = [](float drive) {
        DistortionRig rig(44100.0f, [&](DistortionParameters& p) {
            p.mDrive = drive;
            p.mDamping = 0.05f;
        });
        const StereoSignal out = rig.Render(2 * 44100, TestSupport::Sine(441.0, 44100.0, 0.5f, 0.5f));
        // 1323 Hz is three times the 441 Hz tone, so this is the third harmonic's level relative
        // to the tone, over the second second.
        return TestSupport::RelativeLevelAtDb(Slice(out.mA, 44100, 2 * 44100), 44100.0, 1323.0);
    };
    EXPECT_LT(thirdHarmonicDb(0.0f), -60.0);
    EXPECT_GT(thirdHarmonicDb(1.0f), -30.0);
}

TEST(Distortion, ModeFourTurnsSilenceIntoSilence)
{
    DistortionRig rig;
    const StereoSignal out = rig.Render(10 * kBlock, {});
    EXPECT_EQ(PeakAbs(out.mA), 0.0);
    EXPECT_EQ(PeakAbs(out.mB), 0.0);
    // And after a tone has stopped, the level followers run down without a spike.
    const StereoSignal tone = rig.Render(44100, [](size_t first, float* a, float* b) {
        if (first < 4410)
            TestSupport::Sine(300.0, 44100.0, 0.5f, 0.5f)(first, a, b);
    });
    ASSERT_TRUE(AllFinite(tone.mA));
    // The run-down after the tone must stay below the tone's own 0.5 amplitude.
    EXPECT_LT(PeakAbs(Slice(tone.mA, 4410, 44100)), 0.5);
}

TEST(Distortion, OtherModesShapeATone)
{
    // Modes 0-3 (not reached by the product's parameters): finite, the tone's pitch kept. Mode 1
    // limits only the positive side; its negative side grows with drive (-3,000 and more for
    // a loud tone at full drive), so only its top is bounded here.
    struct Case
    {
        int mMode;
        float mDrive;
        double mMaxPeak;
        double mMaxValue;
    };
    // A maximum peak of 1e9 leaves mode 1's unbounded negative side unchecked; its top stays under
    // 0.07.
    const Case cases[] = {{0, 0.0f, 0.3, 0.3}, {0, 1.0f, 0.3, 0.3}, {1, 0.0f, 1e9, 0.07}, {1, 0.5f, 1e9, 0.07},
                          {2, 0.0f, 1.5, 1.5},   {2, 1.0f, 1.5, 1.5}, {3, 0.0f, 2.0, 2.0},  {3, 1.0f, 2.0, 2.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mMode << ", drive " << c.mDrive);
        DistortionRig rig(44100.0f, [&](DistortionParameters& p) {
            p.mMode = c.mMode;
            p.mDrive = c.mDrive;
        });
        const StereoSignal out = rig.Render(44100, TestSupport::Sine(441.0, 44100.0, 0.8f, 0.8f));
        ASSERT_TRUE(AllFinite(out.mA));
        // The second half second is used, past any start-up transient.
        const Signal tail = Slice(out.mA, 22050, 44100);
        EXPECT_LT(PeakAbs(tail), c.mMaxPeak);
        EXPECT_LT(TestSupport::MaxValue(tail), c.mMaxValue);
        EXPECT_GT(TestSupport::Rms(tail), 0.005);
        EXPECT_NEAR(TestSupport::FrequencyByFft(tail, 44100.0), 441.0, 1.0);
    }
}

TEST(Distortion, ModeTwoAtLowDriveIsNearlyTransparent)
{
    DistortionRig rig(44100.0f, [](DistortionParameters& p) {
        p.mMode = 2;
        p.mDrive = 0.0f;
    });
    const StereoSignal out = rig.Render(44100, TestSupport::Sine(1000.0, 44100.0, 0.05f, 0.05f));
    const Signal tail = Slice(out.mA, 22050, 44100);
    // A sine of amplitude 0.05 has RMS 0.05 / sqrt(2), about 0.0354; the output must sit within 1
    // dB of it.
    EXPECT_NEAR(TestSupport::ToDb(TestSupport::Rms(tail) / (0.05 / std::sqrt(2.0))), 0.0, 1.0);
}

TEST(Distortion, ModeThreeAddsItsOffset)
{
    for (const float drive : {0.0f, 0.5f, 1.0f})
    {
        DistortionRig rig(44100.0f, [&](DistortionParameters& p) {
            p.mMode = 3;
            p.mDrive = drive;
        });
        const StereoSignal out = rig.Render(4 * kBlock, {});
        // Silence in, a constant out: for drive 0.5 the last sample must be -(0.07 + 0.055) =
        // -0.125.
        EXPECT_NEAR(out.mA.back(), -(0.14f * drive + 0.055f), 1e-6) << "drive " << drive;
    }
}

TEST(Distortion, ReportsUnsupportedModesAndRatesAndPassesTheSignal)
{
    TestSupport::AssertCapture capture;
    {
        DistortionRig rig(48000.0f);   // the fixed filters are for 44.1 kHz
        // Initialising at 48 kHz raises exactly one assert whose text is "0".
        EXPECT_EQ(capture.CountOf("0"), 1);
    }
    capture.Clear();
    for (const int mode : {5, 9})
    {
        DistortionRig rig(44100.0f, [&](DistortionParameters& p) { p.mMode = mode; });
        const StereoSignal out = rig.Render(20 * kBlock, TestSupport::Sine(441.0, 44100.0, 0.3f, 0.2f));
        // A fresh rig copying input to output gives the reference; the unsupported modes must
        // match it sample for sample.
        const StereoSignal in = EffectsRig(44100.0f).Render(20 * kBlock, [](const float* a, const float* b, float* oa, float* ob) {
            std::copy(a, a + kBlock, oa);
            std::copy(b, b + kBlock, ob);
        }, TestSupport::Sine(441.0, 44100.0, 0.3f, 0.2f));
        EXPECT_EQ(out.mA, in.mA);
        EXPECT_EQ(out.mB, in.mB);
    }
    // Once per entry into the mode, not once per block.
    EXPECT_EQ(capture.Count(), 2);
    // Of the two asserts, one for each mode, exactly one carries this text.
    EXPECT_EQ(capture.CountOf("mode != kModeCount"), 1);
}

TEST(Distortion, GraphEntryNeedsBothOutputsAndClearsWithoutInputs)
{
    TestSupport::AssertCapture capture;
    DistortionRig rig;
    TestSupport::ModulePorts ports;
    ports.ConnectOutput(0);
    ports.ConnectOutput(1);
    // A stale value planted in output 1: processing with no inputs connected must clear it.
    ports.Outputs().mBuffer[1][3] = 2.0f;
    rig.mDistortion.Process(ports.Inputs(), ports.Outputs());
    EXPECT_EQ(PeakAbs(Signal(ports.Output(1), ports.Output(1) + kBlock)), 0.0);

    float tone[kBlock];
    for (int i = 0; i < kBlock; ++i)
        tone[i] = 0.5f;
    ports.ConnectAudio(1, tone, 16256.0f);   // input 0 absent: reads silence
    rig.mDistortion.Process(ports.Inputs(), ports.Outputs());
    // Input 0 is unconnected, so its output stays silent while output 1 carries the shaped
    // constant.
    EXPECT_EQ(PeakAbs(Signal(ports.Output(0), ports.Output(0) + kBlock)), 0.0);
    EXPECT_GT(PeakAbs(Signal(ports.Output(1), ports.Output(1) + kBlock)), 0.1);
    EXPECT_EQ(rig.mRig.Globals().mKernelErrorCount, 0);

    ports.DisconnectOutput(0);
    // With output 0 disconnected, Process records this kernel error pair instead of the count
    // staying zero.
    rig.mDistortion.Process(ports.Inputs(), ports.Outputs());
    EXPECT_EQ(rig.mRig.Globals().mKernelError.mFirst, 49);
    EXPECT_EQ(rig.mRig.Globals().mKernelError.mSecond, 14);
}
} // namespace
} // namespace Sylo
