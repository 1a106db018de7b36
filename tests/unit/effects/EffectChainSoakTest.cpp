// Minutes of audio through the whole effect chain (overdrive, chorus, delay, output stage) with
// the settings jumping at random, maximum feedback, damping 1 and ping-pong among them.
#include "AudioFramework/LumoV2/src/Common/SynthModules/Chorus.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Delay.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Distortion.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyncTables.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SynthOutput.h"
#include "tests/unit/effects/EffectsRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>

namespace Sylo
{
namespace
{
using TestSupport::EffectsRig;
using TestSupport::kBlock;

// The program's chain: each effect crossfaded with its input by its switch and dry/wet level.
struct Chain
{
    // Binds each parameter record to the rig's live record for its slot, so Randomise writes
    // straight into what the modules read; the fixed settings below are written before Init, which
    // is handed the same records.
    explicit Chain(EffectsRig& rig)
        : mRig(rig),
          mDistortionParams(rig.LiveRecord<DistortionParameters>(kModuleSlot_Distortion)),
          mChorusParams(rig.LiveRecord<ChorusParameters>(kModuleSlot_Chorus)),
          mDelayParams(rig.LiveRecord<DelayParameters>(kModuleSlot_Delay)),
          mOutputParams(rig.LiveRecord<SynthOutputParameters>(kModuleSlot_SynthOutput))
    {
        mDistortionParams.mMode = Distortion::kProductMode;
        mDistortionParams.mOutputGain = 1.0f;
        mChorusParams.mOutputShaping = 1.0f;
        mChorusParams.mBaseDelay = 500.0f;
        mDelayParams.mTime[0] = mDelayParams.mTime[1] = 10000.0f;
        mOutputParams.mOutputGain = 1.0f;
        mDistortion.Init(&rig.Globals(), &mDistortionParams);
        mChorus.Init(&rig.Globals(), &mChorusParams);
        mDelay.Init(&rig.Globals(), &mDelayParams);
        mOutput.Init(&rig.Globals(), &mOutputParams);
    }
    ~Chain()
    {
        mChorus.Release();
        mDelay.Release();
    }

    // Per sample, share moves 0.001 of the way towards on * mix, so a switch or dry/wet jump
    // glides instead of stepping: from 0 towards 1 it is 0.001 after one sample and about 0.63
    // after 1000. The wet term is also multiplied by on, so switching off drops the wet at once
    // while the dry weight climbs back to 1. Each index is read before it is written, so out may
    // be the dry buffer itself, as Process passes stageA for both.
    static void Mix(float& share, float on, float mix, const float* dryA, const float* dryB, const float* wetA,
                    const float* wetB, float* outA, float* outB)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            share = DenormalGuard(share + (on * mix - share) * 0.001f);
            outA[i] = (1.0f - share) * dryA[i] + on * share * wetA[i];
            outB[i] = (1.0f - share) * dryB[i] + on * share * wetB[i];
        }
    }

    // Overdrive, chorus, delay and output run in that order, each blended with its own input by
    // Mix; the block ends only after all four, so the effect memory is transferred once per block.
    // wetA/wetB serve the overdrive and then the chorus.
    void Process(const float* inA, const float* inB, float* outA, float* outB)
    {
        float wetA[kBlock], wetB[kBlock], stageA[kBlock], stageB[kBlock];
        mDistortion.ProcessChain(inA, inB, wetA, wetB);
        Mix(mShares[0], mOn[0], mDistortionParams.mDryWet, inA, inB, wetA, wetB, stageA, stageB);
        mChorus.ProcessChain(stageA, stageB, 1.0f, 1.0f, wetA, wetB);
        Mix(mShares[1], mOn[1], mChorusParams.mDryWet, stageA, stageB, wetA, wetB, stageA, stageB);
        // The delay writes into member buffers so the test can check its wet signal after Process
        // returns.
        mDelay.ProcessChain(stageA, stageB, mDelayWetA, mDelayWetB);
        Mix(mShares[2], mOn[2], mDelayParams.mDryWet, stageA, stageB, mDelayWetA, mDelayWetB, stageA, stageB);
        mOutput.ProcessChain(stageA, stageB, 1.0f, 1.0f, outA, outB);
        mRig.EndBlock();
    }

    EffectsRig& mRig;
    DistortionParameters& mDistortionParams;
    ChorusParameters& mChorusParams;
    DelayParameters& mDelayParams;
    SynthOutputParameters& mOutputParams;
    Distortion mDistortion{};
    Chorus mChorus{};
    Delay mDelay{};
    SynthOutput mOutput{};
    // All shares start at 0, so every stage fades in from its dry input; mOn holds each stage's
    // switch as 1 or 0.
    float mShares[3] = {};
    float mOn[3] = {1.0f, 1.0f, 1.0f};
    float mDelayWetA[kBlock] = {};
    float mDelayWetB[kBlock] = {};
};

struct Random
{
    LcgNoise mNoise;
    float Uniform()   // 0..1
    {
        mNoise.Next();
        // The state is shifted right by 8 and scaled by 2^-24; for a 32-bit state that keeps its
        // upper 24 bits, which a float holds exactly, so the result lies in [0, 1).
        return static_cast<float>(mNoise.mState >> 8) * (1.0f / 16777216.0f);
    }
    bool Chance(float p) { return Uniform() < p; }
    // The % count keeps the result below count even if the float product rounds up to count.
    int Index(int count) { return static_cast<int>(Uniform() * static_cast<float>(count)) % count; }
};

// Every draw comes from one generator in a fixed order, so the seed alone fixes the sequence of
// settings; adding or moving a draw shifts every setting after it.
void Randomise(Chain& chain, Random& r, float sampleRate)
{
    chain.mOn[0] = r.Chance(0.7f) ? 1.0f : 0.0f;
    chain.mOn[1] = r.Chance(0.7f) ? 1.0f : 0.0f;
    chain.mOn[2] = r.Chance(0.8f) ? 1.0f : 0.0f;

    DistortionParameters& d = chain.mDistortionParams;
    d.mDrive = r.Uniform();
    d.mDamping = 0.05f + 0.949f * r.Uniform();
    d.mDryWet = r.Uniform();

    ChorusParameters& c = chain.mChorusParams;
    c.mDryWet = r.Uniform();
    c.mRate = 0.01f + 4.99f * r.Uniform();
    c.mSyncFactor = kChorusRateSyncTable[r.Index(static_cast<int>(std::size(kChorusRateSyncTable)))];
    c.mTempoSync = r.Chance(0.3f) ? 1 : 0;
    c.mDepth = r.Uniform();
    c.mShape = r.Chance(0.5f) ? 1 : 0;
    c.mFeedback = r.Chance(0.3f) ? 1.0f : r.Uniform();
    c.mSpread = r.Uniform();
    c.mBaseDelay = 230.0f + 2270.0f * r.Uniform();

    DelayParameters& l = chain.mDelayParams;
    for (int s = 0; s < 2; ++s)
    {
        // Up to 5 s in samples: a draw of 0.5 at 48 kHz gives 5000 * 0.5 * 0.001 * 48000 = 120000.
        l.mTime[s] = 5000.0f * r.Uniform() * 0.001f * sampleRate;
        l.mSyncFactor[s] = kDelayRateSyncTable[r.Index(static_cast<int>(std::size(kDelayRateSyncTable)))];
        l.mFeedback[s] = r.Chance(0.5f) ? 1.0f : r.Uniform();
    }
    l.mDamping = r.Chance(0.4f) ? 1.0f : r.Uniform();
    l.mLink = r.Chance(0.3f) ? 1 : 0;
    l.mTempoSync = r.Chance(0.3f) ? 1 : 0;
    l.mPingPong = r.Chance(0.5f) ? 1 : 0;
    l.mDryWet = r.Uniform();

    SynthOutputParameters& o = chain.mOutputParams;
    // Gain lies in [0, 2), the factor 2 used in the final bound.
    o.mOutputGain = 2.0f * r.Uniform();
    o.mFlags = r.Chance(0.3f) ? SynthOutput::kClipOnBit : 0u;
}

TEST(EffectChain, SoakWithRandomSettingsStaysFiniteAndBounded)
{
    constexpr uint32_t kSettingsSeed = 0x5EED0001u;
    constexpr uint32_t kNoiseSeed = 12345u;
    constexpr float kRate = 48000.0f;
    constexpr int kMinutes = 5;
    EffectsRig rig(kRate);
    Chain chain(rig);
    Random settings{{kSettingsSeed}};
    // The per-sample noise has its own generator, so the number of samples drawn never shifts the
    // settings sequence.
    LcgNoise noise{kNoiseSeed};

    // Integer block counts: 5 * 60 * 48000 = 14400000 samples in all and 96000 samples per
    // settings change, each divided by kBlock and truncated.
    const long blocks = static_cast<long>(kMinutes * 60 * kRate) / kBlock;
    const long blocksPerChange = static_cast<long>(2.0f * kRate) / kBlock;
    float inA[kBlock], inB[kBlock], outA[kBlock], outB[kBlock];
    double phase = 0.0, hz = 300.0, level = 0.5, noiseLevel = 0.0;
    double outputPeak = 0.0, delayPeak = 0.0, chorusPeak = 0.0;
    bool finite = true, delayWithinCeiling = true, clipHeld = true;
    // The loop stops after the first block that holds a non-finite sample.
    for (long block = 0; block < blocks && finite; ++block)
    {
        if (block % blocksPerChange == 0)
        {
            Randomise(chain, settings, kRate);
            hz = 40.0 + 1500.0 * settings.Uniform();
            // One change in five gives silent input; otherwise the tone reaches up to 1.2, above
            // full scale, and about half the changes add noise.
            level = settings.Chance(0.2f) ? 0.0 : 1.2 * settings.Uniform();
            noiseLevel = settings.Chance(0.5f) ? settings.Uniform() : 0.0;
        }
        for (int i = 0; i < kBlock; ++i)
        {
            phase += hz / kRate;
            phase -= std::floor(phase);
            noise.Next();
            const float n = static_cast<float>(noiseLevel) * noise.Signed();
            inA[i] = static_cast<float>(level * std::sin(6.283185307179586 * phase)) + n;
            // Channel B is one radian ahead and carries the noise inverted, so the two channels
            // differ.
            inB[i] = static_cast<float>(level * std::sin(6.283185307179586 * phase + 1.0)) - n;
        }
        chain.Process(inA, inB, outA, outB);
        // Settings change only between blocks, so this is the flag the output stage used for the
        // block just rendered.
        const bool clip = (chain.mOutputParams.mFlags & SynthOutput::kClipOnBit) != 0;
        for (int i = 0; i < kBlock; ++i)
        {
            finite = finite && std::isfinite(outA[i]) && std::isfinite(outB[i]) && std::isfinite(chain.mDelayWetA[i]) &&
                     std::isfinite(chain.mDelayWetB[i]);
            const double delay = std::max(std::fabs(chain.mDelayWetA[i]), std::fabs(chain.mDelayWetB[i]));
            delayPeak = std::max(delayPeak, delay);
            // The delay's lines hold what went in under the previous setting's ceiling: the
            // larger of the two bounds everything.
            delayWithinCeiling = delayWithinCeiling && delay <= 2.0 / 0.0375 + 1e-3;
            const double out = std::max(std::fabs(outA[i]), std::fabs(outB[i]));
            outputPeak = std::max(outputPeak, out);
            // When clipping is on, every output sample must stay within ±1.
            clipHeld = clipHeld && (!clip || out <= 1.0);
        }
        // The chorus voices' staged line output only feeds the printed peak; no expectation checks
        // it.
        for (const Chorus::Voice& voice : chain.mChorus.mVoices)
        {
            const float* staged = rig.Memory().OutputStaging(voice.mDescriptor);
            for (int i = 0; i < kBlock; ++i)
                chorusPeak = std::max(chorusPeak, static_cast<double>(std::fabs(staged[i])));
        }
    }
    // Printing the seeds with the peaks lets a failing run be repeated with the same settings.
    std::printf("[ soak ] %d min at %.0f Hz, settings seed 0x%08X, noise seed %u: output peak %.3f, delay wet peak %.3f, "
                "chorus line peak %.3f\n",
                kMinutes, kRate, kSettingsSeed, kNoiseSeed, outputPeak, delayPeak, chorusPeak);
    EXPECT_TRUE(finite);
    EXPECT_TRUE(delayWithinCeiling);
    EXPECT_TRUE(clipHeld);
    // The output stage's gain (at most 2 here) times the largest stage bound, with room for the
    // chorus' dry path.
    EXPECT_LT(outputPeak, 2.0 * (2.0 / 0.0375) * 4.0);
}
} // namespace
} // namespace Sylo
