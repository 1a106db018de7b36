/*
 * Tests the VCA and the mini mixer one block at a time on a ModuleBench. VcaRig and MixerRig each
 * build a bench, keep a reference to the module's live parameter record and init the module with a
 * pointer to it, so a test can set parameters after construction and before rendering.
 * VcaRig::Render connects ports, runs a block and appends the outputs; SineGains turns a rendered
 * sine into a gain per side. The VCA tests check the pan law, the level product, the no-op cases,
 * adding into the mix, the DC blocker and the ramps; the mixer tests check summing, level
 * modulation and the per-block gain ramp bit for bit.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/MiniMixer.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Vca.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/voicedsp/VoiceDspRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace Sylo::VoiceDspTest
{
namespace
{
struct VcaRig
{
    // mBench is declared before mParams, so it exists when mParams is bound to its record;
    // reordering the members would bind mParams through a null pointer.
    explicit VcaRig(float sampleRate = 44100.0f)
        : mBench(std::make_unique<ModuleBench>(sampleRate)),
          mParams(mBench->LiveRecord<VcaParameters>(kModuleSlot_Vca)),
          mVca(std::make_unique<Vca>())
    {
        mParams.mLevel = 1.0f;
        mParams.mPan = 0.0f;
        mParams.mOn = 1;
        Start();
    }
    void Start(uint32_t seed = 31337u) { mVca->Init(&mBench->Globals(), &mParams, 3, seed); }

    // Renders blocks from a source; the voice mix buffers start at zero in every block.
    void Render(const std::function<const float*(int)>& source, int blocks, Signal* left, Signal* right = nullptr)
    {
        for (int b = 0; b < blocks; ++b)
        {
            mBench->ConnectOutput(0);
            mBench->ConnectOutput(1);
            // mInputGain is read on every block, so changing it between Render calls affects the
            // next block.
            mBench->ConnectAudio(0, source(b), mInputGain);
            mBench->RunBlock(*mVca);
            if (left != nullptr)
                left->insert(left->end(), mBench->Output(0), mBench->Output(0) + kKernelBlockSize);
            if (right != nullptr)
                right->insert(right->end(), mBench->Output(1), mBench->Output(1) + kKernelBlockSize);
        }
    }
    // Gains of both sides for a 1 kHz sine, after the smoothing has settled.
    std::pair<double, double> SineGains(double hz = 1000.0)
    {
        SineSource sine(hz, 0.5, mBench->SampleRate());
        Signal left, right;
        // Two seconds of blocks, with the fraction dropped: at 44100 Hz that is 2756 blocks, or
        // 88192 samples.
        const int blocks = static_cast<int>(2.0 * mBench->SampleRate() / kKernelBlockSize);
        Render([&](int b) { return sine.Block(b); }, blocks, &left, &right);
        // With 88192 samples, skip is 44092, so the last 44100 samples (one second, after the gain
        // smoothing has settled) are measured. A whole number of hertz then gives whole cycles,
        // where ToneAt is exact.
        const size_t skip = left.size() - static_cast<size_t>(mBench->SampleRate());
        const double rate = mBench->SampleRate();
        // Dividing by the 0.5 source amplitude turns the measured amplitude into a gain.
        return {std::abs(ToneAt(TestSupport::Slice(left, skip, left.size()), hz, rate)) / 0.5,
                std::abs(ToneAt(TestSupport::Slice(right, skip, right.size()), hz, rate)) / 0.5};
    }

    std::unique_ptr<ModuleBench> mBench;
    VcaParameters& mParams;
    std::unique_ptr<Vca> mVca;
    float mInputGain = 1.0f;
};

// The spread factor is 0.5 while the program's VCA spread is 0 (the default program).
constexpr double kSpread = 0.5;

TEST(VcaPan, QuadraticPanLaw)
{
    struct Case
    {
        float mPan;
        float mPanInput;
        double mLeft;
        double mRight;
    };
    // With p = pan + 0.5, the table is left = 1 - p² and right = 1 - (1 - p)². For example, pan
    // -0.25 gives p = 0.25, so left = 0.9375 and right = 0.4375. The pan input moves p further:
    // 0.25 on input 3 already gives full right, and -1 stays at full left.
    const Case cases[] = {
        {-0.5f, 0.0f, 1.0, 0.0},       {-0.25f, 0.0f, 0.9375, 0.4375}, {0.0f, 0.0f, 0.75, 0.75},
        {0.25f, 0.0f, 0.4375, 0.9375}, {0.5f, 0.0f, 0.0, 1.0},         {0.0f, 0.25f, 0.0, 1.0},
        {0.0f, -1.0f, 1.0, 0.0},
    };
    for (const Case& c : cases)
    {
        VcaRig rig;
        rig.mParams.mPan = c.mPan;
        if (c.mPanInput != 0.0f)
            rig.mBench->SetInput(3, c.mPanInput);
        const auto [left, right] = rig.SineGains();
        // Every expected side gain is scaled by kSpread, because the default program's spread
        // gives 0.5.
        EXPECT_NEAR(left, c.mLeft * kSpread, 2e-3) << c.mPan << " " << c.mPanInput;
        EXPECT_NEAR(right, c.mRight * kSpread, 2e-3) << c.mPan << " " << c.mPanInput;
    }
}

TEST(VcaLevel, GainFromLevelAmplitudeAndModulation)
{
    struct Case
    {
        float mLevel;
        float mAmplitude;   // NaN: unconnected
        float mModulation;  // NaN: unconnected
        float mInputGain;
        double mGain;
    };
    // NaN marks an input left unconnected, because no gain value in the table can be NaN.
    const float kNone = std::nanf("");
    // The cases fit level × amplitude × (1 + modulation) × connection gain. For example,
    // modulation 1 doubles the gain and -1 silences it; a negative amplitude gives 0.
    const Case cases[] = {
        {1.0f, kNone, kNone, 1.0f, 1.0},  {0.5f, kNone, kNone, 1.0f, 0.5}, {1.0f, 0.25f, kNone, 1.0f, 0.25},
        {1.0f, kNone, 1.0f, 1.0f, 2.0},   {1.0f, kNone, -1.0f, 1.0f, 0.0}, {1.0f, -0.5f, kNone, 1.0f, 0.0},
        {1.0f, kNone, kNone, 0.5f, 0.5},
    };
    for (const Case& c : cases)
    {
        VcaRig rig;
        rig.mParams.mLevel = c.mLevel;
        rig.mInputGain = c.mInputGain;
        if (!std::isnan(c.mAmplitude))
            rig.mBench->SetInput(1, c.mAmplitude);
        if (!std::isnan(c.mModulation))
            rig.mBench->SetInput(2, c.mModulation);
        // 0.75 is the centre-pan gain from the pan law, so the expected value is 1.0 × 0.75 × 0.5
        // = 0.375 for the first case.
        EXPECT_NEAR(rig.SineGains().first, c.mGain * 0.75 * kSpread, 2e-3) << c.mLevel << " " << c.mAmplitude << " " << c.mModulation;
    }
}

TEST(VcaLevel, DoesNothingWhenOffOrWithoutInput)
{
    // Variant 0 turns the VCA off, variant 1 connects the input with gain 0, and variant 2 leaves
    // the input unconnected.
    for (int variant = 0; variant < 3; ++variant)
    {
        VcaRig rig;
        float input[kKernelBlockSize];
        for (float& v : input)
            v = 0.5f;
        rig.mBench->ConnectOutput(0);
        rig.mBench->ConnectOutput(1);
        float* left = rig.mBench->Ports().Outputs().mBuffer[0];
        // The buffer is filled with 0.125 beforehand, so any write, even the noise floor, changes
        // a sample and fails the exact comparison.
        for (int i = 0; i < kKernelBlockSize; ++i)
            left[i] = 0.125f;
        if (variant == 0)
            rig.mParams.mOn = 0;
        if (variant != 2)
            rig.mBench->ConnectAudio(0, input, variant == 1 ? 0.0f : 1.0f);
        rig.mBench->RunBlock(*rig.mVca);
        for (int i = 0; i < kKernelBlockSize; ++i)
            ASSERT_EQ(left[i], 0.125f) << variant;
    }
}

TEST(VcaLevel, AddsIntoTheVoiceMix)
{
    VcaRig rig;
    float input[kKernelBlockSize] = {};
    rig.mBench->ConnectOutput(0);
    rig.mBench->ConnectOutput(1);
    float* right = rig.mBench->Ports().Outputs().mBuffer[1];
    // The right buffer starts at 1 with a silent input, so an overwriting VCA would leave about 0
    // here.
    for (int i = 0; i < kKernelBlockSize; ++i)
        right[i] = 1.0f;
    rig.mBench->ConnectAudio(0, input, 1.0f);
    rig.mBench->RunBlock(*rig.mVca);
    for (int i = 0; i < kKernelBlockSize; ++i)
        EXPECT_NEAR(right[i], 1.0f, 1e-3f); // only the noise floor is added
}

TEST(VcaDcBlocker, RemovesDcAndPassesTheAudioBand)
{
    VcaRig rig;
    float dc[kKernelBlockSize];
    for (float& v : dc)
        v = 0.5f;
    Signal left;
    // 0.2 s at 44.1 kHz is 275 blocks of 32 samples; 4410 samples are 100 ms.
    rig.Render([&](int) { return dc; }, static_cast<int>(0.2 * 44100 / 32), &left);
    EXPECT_GT(left[0], 0.15f) << "the step passes at first";
    EXPECT_LT(TestSupport::Rms(TestSupport::Slice(left, 4410 * 1, 4410 * 2)), 1e-4) << "gone after 100 ms";

    // c = 4^(-64/sr): a one-pole high-pass at (1 - c) sr / (2 pi), about 14 Hz.
    const double corner = (1.0 - std::pow(4.0, -64.0 / 44100.0)) * 44100.0 / (2.0 * kPi);
    // 1 kHz lies far above the corner, so its gain is the plain 0.375.
    const double pass = VcaRig().SineGains(1000.0).first;
    EXPECT_NEAR(pass, 0.75 * kSpread, 2e-3);
    // The corner is 4^(-64/44100) ≈ 1 - 0.00201, so (1 - c)·44100/2π ≈ 14.1 Hz, rounded to 14.
    // Rounding to whole hertz keeps whole cycles in the measured second, and a one-pole high-pass
    // is 3 dB down there.
    EXPECT_NEAR(20.0 * std::log10(VcaRig().SineGains(std::round(corner)).first / pass), -3.0, 0.5);
    // Far below the corner a first-order high-pass has gain about f/fc, so 3 Hz should read about
    // 20·log10(3/14.1) ≈ -13.4 dB.
    EXPECT_NEAR(20.0 * std::log10(VcaRig().SineGains(3.0).first / pass), 20.0 * std::log10(3.0 / corner), 0.5);
}

TEST(VcaRamps, StartRampFadesInAlongARaisedCosineAndStopRampFadesOut)
{
    float input[kKernelBlockSize];
    for (int i = 0; i < kKernelBlockSize; ++i)
        input[i] = 0.3f + 0.01f * static_cast<float>(i);
    // Each call uses a fresh rig: it writes the given ramp bits into the header, renders one block
    // and reports the ramp bits left afterwards.
    const auto firstBlock = [&](uint32_t rampByte, uint32_t* byteAfter) {
        VcaRig rig;
        rig.mVca->mHeader.mHeaderWord = (rig.mVca->mHeader.mHeaderWord & ~ModuleHeader::kRampMask) | rampByte;
        Signal left;
        rig.Render([&](int) { return input; }, 1, &left);
        *byteAfter = rig.mVca->mHeader.mHeaderWord & ModuleHeader::kRampMask;
        return left;
    };
    uint32_t byte = 0;
    const Signal plain = firstBlock(0, &byte);
    const Signal in = firstBlock(Vca::kRampStart, &byte);
    EXPECT_EQ(byte, 0u) << "the start ramp is done once";
    const Signal out = firstBlock(Vca::kRampStop, &byte);
    // Unlike the start ramp, the stop ramp bits are still set after the block.
    EXPECT_EQ(byte, Vca::kRampStop);
    for (int i = 0; i < kKernelBlockSize; ++i)
    {
        // r = (1 - cos(iπ/32))/2 rises from 0 at sample 0 through 0.5 at sample 16 to about 0.998
        // at sample 31; the fade-out follows 1 - r.
        const double r = (std::sin(i * kPi / 32.0 - kPi / 2.0) + 1.0) / 2.0;
        EXPECT_NEAR(in[i], plain[i] * r, 1e-6) << i;
        EXPECT_NEAR(out[i], plain[i] * (1.0 - r), 1e-6) << i;
    }
    // r is exactly 0 at sample 0, so the first faded-in sample is an exact zero even with the
    // noise floor.
    EXPECT_EQ(in[0], 0.0f);
}

// --- Mixer -----------------------------------------------------------------------------------

struct MixerRig
{
    MixerRig()
        : mBench(std::make_unique<ModuleBench>(44100.0f)),
          mParams(mBench->LiveRecord<MiniMixerParameters>(kModuleSlot_MiniMixer)),
          mMixer(std::make_unique<MiniMixer>())
    {
        for (float& level : mParams.mLevels)
            level = 1.0f;
        mBench->ConnectOutput(0);
        mMixer->Init(&mBench->Globals(), &mParams, 5);
        // Input k at sample i is (k + 1)·0.01 + i·0.001, so each input differs and no sample is
        // zero.
        for (int k = 0; k < 5; ++k)
            for (int i = 0; i < kKernelBlockSize; ++i)
                mInputs[k][i] = static_cast<float>(k + 1) * 0.01f + static_cast<float>(i) * 0.001f;
    }
    // Each call returns the same output buffer, which the next call overwrites.
    const float* Block()
    {
        mBench->RunBlock(*mMixer);
        return mBench->Output(0);
    }

    std::unique_ptr<ModuleBench> mBench;
    MiniMixerParameters& mParams;
    std::unique_ptr<MiniMixer> mMixer;
    float mInputs[5][kKernelBlockSize];
};

TEST(Mixer, SumsItsInputsWithLevelsAndConnectionGains)
{
    MixerRig rig;
    rig.mParams.mLevels[0] = 0.5f;
    rig.mParams.mLevels[2] = 0.25f;
    rig.mParams.mLevels[4] = 2.0f;
    rig.mBench->ConnectAudio(0, rig.mInputs[0], 1.0f);
    rig.mBench->ConnectAudio(2, rig.mInputs[2], 0.5f);
    rig.mBench->ConnectAudio(4, rig.mInputs[4], 1.0f);
    const float* out = rig.Block();
    for (int i = 0; i < kKernelBlockSize; ++i)
        EXPECT_NEAR(out[i], 0.5f * rig.mInputs[0][i] + 0.125f * rig.mInputs[2][i] + 2.0f * rig.mInputs[4][i], 1e-6f) << i;
}

TEST(Mixer, LevelInputScalesAndMutes)
{
    struct Case
    {
        float mInput;
        float mFactor;
    };
    // The factors fit 1 + 4x, held at 0 from below: -0.5 would give -1 and is held at 0, 0.25
    // gives 2, and 1 gives 5.
    for (const Case& c : {Case{-0.5f, 0.0f}, Case{-0.25f, 0.0f}, Case{0.0f, 1.0f}, Case{0.25f, 2.0f}, Case{1.0f, 5.0f}})
    {
        MixerRig rig;
        rig.mBench->ConnectAudio(1, rig.mInputs[1], 1.0f);
        rig.mBench->SetInput(5, c.mInput);
        const float* out = rig.Block();
        for (int i = 0; i < kKernelBlockSize; ++i)
            ASSERT_NEAR(out[i], c.mFactor * rig.mInputs[1][i], 1e-6f) << c.mInput;
    }
}

TEST(Mixer, GainChangeRampsToItsNewValueOnTheLastSample)
{
    MixerRig rig;
    float ones[kKernelBlockSize];
    for (float& v : ones)
        v = 1.0f;
    rig.mBench->ConnectAudio(0, ones, 1.0f);
    rig.Block();
    rig.mParams.mLevels[0] = 0.2f;
    const float* out = rig.Block();
    for (int i = 0; i < kKernelBlockSize; ++i)
        EXPECT_NEAR(out[i], 1.0f - 0.8f * static_cast<float>(i + 1) / 32.0f, 1e-6f) << i;
    EXPECT_NEAR(out[kKernelBlockSize - 1], 0.2f, 1e-6f);
    out = rig.Block();
    EXPECT_NEAR(out[0], 0.2f, 1e-6f);
}

// Bit for bit, as renders made before must stay: each sample is the ramped terms
// (g_start + (i + 1) (g_new - g_start) / 32) x in_i added to +0 in input order, so a sample
// whose terms are all -0 is +0.
TEST(Mixer, EachSampleSumsItsRampedTermsFromZeroInInputOrder)
{
    MixerRig rig;
    for (int i = 0; i < kKernelBlockSize; ++i)
    {
        rig.mInputs[0][i] = std::sin(0.37f * static_cast<float>(i)) * 0.9f;
        rig.mInputs[2][i] = i < 4 ? -0.0f : std::cos(0.11f * static_cast<float>(i)) * 1e-3f;
        rig.mInputs[4][i] = i < 4 ? -0.0f : 1.0f / static_cast<float>(i + 3);
    }
    rig.mBench->ConnectAudio(0, rig.mInputs[0], 0.7f);
    rig.mBench->ConnectAudio(2, rig.mInputs[2], 1.0f);
    rig.mBench->ConnectAudio(4, rig.mInputs[4], 0.3f);
    const float levels[][5] = {{0.0f, 1.0f, 0.5f, 1.0f, 2.0f}, {0.9f, 1.0f, 0.33f, 1.0f, 0.1f}, {0.9f, 1.0f, 0.0f, 1.0f, 0.0f}};
    // Inputs 1 and 3 are never connected; the loop below skips them, and their zeros here only
    // keep previous aligned.
    const float connectionGain[5] = {0.7f, 0.0f, 1.0f, 0.0f, 0.3f};
    float previous[5] = {};
    for (int block = 0; block < 3; ++block)
    {
        for (int k = 0; k < 5; ++k)
            rig.mParams.mLevels[k] = levels[block][k];
        const float* out = rig.Block();
        for (int i = 0; i < kKernelBlockSize; ++i)
        {
            // The sum starts at +0 and adds the terms in the order 0, 2, 4, with the same float
            // operations as the kernel. memcmp then fails on any rounding difference and on -0
            // against +0.
            float expected = 0.0f;
            for (int k : {0, 2, 4})
            {
                const float gain = levels[block][k] * connectionGain[k];
                // In the first block there is nothing to ramp from, so start equals gain and the
                // gain is flat.
                const float start = block == 0 ? gain : previous[k];
                expected += (start + static_cast<float>(i + 1) * ((gain - start) * (1.0f / 32.0f))) * rig.mInputs[k][i];
            }
            ASSERT_EQ(std::memcmp(&out[i], &expected, sizeof(float)), 0) << "block " << block << ", sample " << i;
        }
        // This block's final gains are the start points of the next block's ramps.
        for (int k = 0; k < 5; ++k)
            previous[k] = levels[block][k] * connectionGain[k];
    }
}

TEST(Mixer, WithoutConnectionsTheOutputIsCleared)
{
    MixerRig rig;
    float* out = rig.mBench->Ports().Outputs().mBuffer[0];
    // The buffer is filled with 0.7 so that the test can tell a cleared buffer from an untouched
    // one.
    for (int i = 0; i < kKernelBlockSize; ++i)
        out[i] = 0.7f;
    rig.Block();
    for (int i = 0; i < kKernelBlockSize; ++i)
        EXPECT_EQ(out[i], 0.0f);
}

TEST(Mixer, MissingOutputBufferIsAKernelError)
{
    // The capture is created before the rig and counts the one assertion that the missing buffer
    // raises.
    TestSupport::AssertCapture capture;
    MixerRig rig;
    rig.mBench->ConnectAudio(0, rig.mInputs[0], 1.0f);
    rig.mBench->DisconnectOutput(0);
    rig.Block();
    EXPECT_EQ(rig.mBench->Globals().mKernelError.mFirst, 50);
    EXPECT_EQ(rig.mBench->Globals().mKernelError.mSecond, 14);
    EXPECT_EQ(capture.Count(), 1);
}
} // namespace
} // namespace Sylo::VoiceDspTest
