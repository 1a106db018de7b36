// Each effect stage on its own, rendered with the quiet shortcut allowed and forbidden: the
// outputs must match bit for bit. The input alternates bursts with silence written as +0 and as
// -0 (whose sign a careless shortcut would lose), and the delay changes its time while silent,
// so that its read heads glide through quiet blocks.
#include "AudioFramework/LumoV2/src/Common/SynthModules/Chorus.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Delay.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Distortion.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SynthOutput.h"
#include "tests/unit/effects/EffectsRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#if SYLO_KERNEL_FLUSHES_DENORMALS
#include <xmmintrin.h>
#endif

namespace Sylo
{
namespace
{
using TestSupport::EffectsRig;
using TestSupport::kBlock;
using TestSupport::StereoSignal;

enum class Stage
{
    kOverdrive,
    kChorus,
    kDelay,
    kOutput,
};

// Bursts of a few blocks between silences long enough for every stage to come to rest (its
// states flushed to +0 under the kernel's floating-point mode); every other gap is -0.
constexpr size_t kPeriodBlocks = 1500;
constexpr size_t kPeriods = 3;

void Performance(size_t first, float* a, float* b)
{
    const size_t block = first / kBlock;
    const size_t phase = block % kPeriodBlocks;
    if (phase >= 100 && phase < 106)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            const double t = static_cast<double>(first + static_cast<size_t>(i));
            a[i] = static_cast<float>(0.5 * std::sin(0.031 * t));
            b[i] = static_cast<float>(0.4 * std::sin(0.047 * t));
        }
    }
    else if ((block / kPeriodBlocks) % 2 == 1)
    {
        for (int i = 0; i < kBlock; ++i)
            a[i] = b[i] = -0.0f;
    }
}

DistortionParameters& SetUpOverdrive(EffectsRig& rig)
{
    auto& parameters = rig.LiveRecord<DistortionParameters>(kModuleSlot_Distortion);
    parameters.mMode = Distortion::kProductMode;
    parameters.mDrive = 0.8f;
    parameters.mDamping = 0.3f;
    parameters.mOutputGain = 1.0f;
    return parameters;
}

DelayParameters& SetUpDelay(EffectsRig& rig, float feedback, int pingPong)
{
    auto& parameters = rig.LiveRecord<DelayParameters>(kModuleSlot_Delay);
    parameters.mTime[0] = 3000.0f;
    parameters.mTime[1] = 4500.0f;
    parameters.mFeedback[0] = parameters.mFeedback[1] = feedback;
    parameters.mDamping = 0.5f;
    parameters.mPingPong = pingPong;
    return parameters;
}

StereoSignal Render(Stage stage, bool shortcuts)
{
    AllowQuietShortcuts(shortcuts);
    EffectsRig rig;
    auto& distortionParams = SetUpOverdrive(rig);
    auto& chorusParams = rig.LiveRecord<ChorusParameters>(kModuleSlot_Chorus);
    chorusParams.mRate = 1.0f;
    chorusParams.mDepth = 0.6f;
    chorusParams.mFeedback = 0.1f;
    chorusParams.mSpread = 0.5f;
    chorusParams.mOutputShaping = 1.8f; // a negative output scale: silence comes out as -0
    chorusParams.mBaseDelay = 500.0f;
    // No feedback: the echoes end, so the lines come to rest.
    auto& delayParams = SetUpDelay(rig, 0.0f, 1);
    auto& outputParams = rig.LiveRecord<SynthOutputParameters>(kModuleSlot_SynthOutput);
    outputParams.mOutputGain = 0.8f;
    outputParams.mFlags = SynthOutput::kLimiterOnBit | SynthOutput::kClipOnBit;

    Distortion distortion{};
    Chorus chorus{};
    Delay delay{};
    SynthOutput output{};
    distortion.Init(&rig.Globals(), &distortionParams);
    chorus.Init(&rig.Globals(), &chorusParams);
    delay.Init(&rig.Globals(), &delayParams);
    output.Init(&rig.Globals(), &outputParams);
    size_t blocks = 0;
    const StereoSignal out = rig.Render(kBlock * kPeriodBlocks * kPeriods, [&](const float* a, const float* b, float* outA, float* outB) {
        if (++blocks == kPeriodBlocks + 200)
            delayParams.mTime[0] = 9000.0f;
        switch (stage)
        {
        case Stage::kOverdrive: distortion.ProcessChain(a, b, outA, outB); break;
        case Stage::kChorus: chorus.ProcessChain(a, b, 1.0f, 1.0f, outA, outB); break;
        case Stage::kDelay: delay.ProcessChain(a, b, outA, outB); break;
        case Stage::kOutput: output.ProcessChain(a, b, 1.0f, 1.0f, outA, outB); break;
        }
    }, Performance);
    chorus.Release();
    delay.Release();
    AllowQuietShortcuts(true);
    return out;
}

// The kernel's floating-point mode while the test runs (the stages come to rest as they do in
// the kernel), the thread's own mode again after it.
class KernelFloatingPointModeScope
{
public:
#if SYLO_KERNEL_FLUSHES_DENORMALS
    KernelFloatingPointModeScope() : mSaved(_mm_getcsr()) { SetKernelFloatingPointMode(); }
    ~KernelFloatingPointModeScope() { _mm_setcsr(mSaved); }

private:
    unsigned mSaved;
#endif
};

bool SameBits(const std::vector<float>& x, const std::vector<float>& y)
{
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
}

TEST(QuietShortcut, EachStageMatchesItsFullPathBitForBit)
{
    const KernelFloatingPointModeScope mode;
    const struct
    {
        Stage mStage;
        const char* mName;
    } stages[] = {{Stage::kOverdrive, "overdrive"}, {Stage::kChorus, "chorus"}, {Stage::kDelay, "delay"}, {Stage::kOutput, "output"}};
    for (const auto& s : stages)
    {
        SCOPED_TRACE(s.mName);
        const StereoSignal full = Render(s.mStage, false);
        const StereoSignal quick = Render(s.mStage, true);
        EXPECT_TRUE(SameBits(full.mA, quick.mA));
        EXPECT_TRUE(SameBits(full.mB, quick.mB));
    }
}
// A stage that played comes to rest in a long silence: its recursive states reach +0, so that its
// quiet blocks begin. Under flush-to-zero a recursion of the form x += (target - x) * k stops
// moving once its step falls under the smallest normal number, long before the state itself does
// (the delay's damping filter with its echoes fed back, the overdrive's shaper and level
// followers): such a state must not hold a value of about 1e-36 for good.
TEST(QuietShortcut, StagesThatPlayedComeToRest)
{
    const KernelFloatingPointModeScope mode;
    for (const int pingPong : {0, 1})
    {
        SCOPED_TRACE(pingPong != 0 ? "ping-pong" : "stereo");
        EffectsRig rig;
        auto& distortionParams = SetUpOverdrive(rig);
        auto& delayParams = SetUpDelay(rig, 0.5f, pingPong);
        Distortion distortion{};
        Delay delay{};
        distortion.Init(&rig.Globals(), &distortionParams);
        delay.Init(&rig.Globals(), &delayParams);
        const auto burst = [](size_t first, float* a, float* b) {
            if (first >= 6 * kBlock)
                return;
            for (int i = 0; i < kBlock; ++i)
            {
                const double t = static_cast<double>(first + static_cast<size_t>(i));
                a[i] = static_cast<float>(0.5 * std::sin(0.031 * t));
                b[i] = static_cast<float>(0.4 * std::sin(0.047 * t));
            }
        };
        const auto seconds = static_cast<size_t>(40.0f * rig.SampleRate());
        rig.Render(seconds, [&](const float* a, const float* b, float* outA, float* outB) {
            float midA[kBlock], midB[kBlock];
            distortion.ProcessChain(a, b, midA, midB);
            delay.ProcessChain(midA, midB, outA, outB);
        }, burst);
        EXPECT_TRUE(IsPositiveZero(distortion.mStateA)) << distortion.mStateA;
        EXPECT_TRUE(IsPositiveZero(distortion.mStateB)) << distortion.mStateB;
        EXPECT_TRUE(IsPositiveZero(distortion.mInputLevel)) << distortion.mInputLevel;
        EXPECT_TRUE(IsPositiveZero(distortion.mOutputLevel)) << distortion.mOutputLevel;
        for (const Delay::Side& side : delay.mSides)
        {
            EXPECT_TRUE(IsPositiveZero(side.mLow)) << side.mLow;
            EXPECT_TRUE(IsPositiveZero(side.mBand)) << side.mBand;
        }
        delay.Release();
    }
}
} // namespace
} // namespace Sylo
