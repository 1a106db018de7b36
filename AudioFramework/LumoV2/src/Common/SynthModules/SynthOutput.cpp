/*
 * Runs the program's output stage one block per call: ProcessChain smooths the gain towards the
 * record's target, takes DC off each channel with a one-pole high-pass, applies the channel
 * factors, then, if the flags ask for them, a peak limiter in dB and a tanh clip. The gain,
 * blocker and limiter states carry from block to block, and Init clears them only when the header
 * does not keep state. ProcessQuietBlock stands in for the loops on a silent block whose states no
 * longer move, writing one constant per channel.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/SynthOutput.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelConstants.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/FastTanh.h"
#include "SharedSources/SyloAssert.h"

#include <cmath>

namespace Sylo
{
namespace
{
constexpr int kBlock = kKernelBlockSize;
// 20 log10(x) = kDbPerNeper ln(x); 10^(dB / 20) = exp(dB kNepersPerDb).
constexpr float kDbPerNeper = 8.68588963806503655302f;
constexpr float kNepersPerDb = 0.11512925464970228420f;
} // namespace

void SynthOutput::Init(KernelGlobals* globals, SynthOutputParameters* parameters, int instance)
{
    const bool keepState = mHeader.KeepsState();
    mHeader.Init(globals, parameters, ModuleKind::kSynthOutput, instance);
    if (keepState)
        return;
    ResetState();
}

void SynthOutput::ResetState()
{
    mGain = 0.0f;
    mPreviousInput[0] = mPreviousInput[1] = 0.0f;
    mPreviousOutput[0] = mPreviousOutput[1] = 0.0f;
    mLimiterLevel = 0.0f;
    mLimiterReduction = 0.0f;
}

void SynthOutput::ProcessChain(const float* inA, const float* inB, float factorA, float factorB, float* outA, float* outB)
{
    if (!SYLO_ASSERT(inA != nullptr && inB != nullptr && outA != nullptr && outB != nullptr))
        return;
    const SynthOutputParameters& parameters = *static_cast<const SynthOutputParameters*>(mHeader.mParameters);
    const float target = parameters.mOutputGain;
    const uint32_t flags = parameters.mFlags;
    // The blocker y = x - x_prev + pole * y_prev is a high-pass with its corner near 126 / (2 pi),
    // about 20 Hz; at 48000 Hz the pole is 1 - 126 / 48000 = 0.997375.
    const float pole = 1.0f - 126.0f / mHeader.mGlobals->mSampleRate;
    // A false return leaves every state as it was, so the full path below starts from the same
    // values.
    if (QuietShortcutsAllowed() && ProcessQuietBlock(inA, inB, factorA, factorB, outA, outB, target, flags))
        return;

    // Volume and DC blocker: what the voices and effects leave of an offset must not reach the host.
    float gain = mGain;
    float xA = mPreviousInput[0], xB = mPreviousInput[1];
    float yA = mPreviousOutput[0], yB = mPreviousOutput[1];
    for (int i = 0; i < kBlock; ++i)
    {
        gain = RecursionState(SmoothTowards(gain, target, 0.001f));
        const float a = inA[i];
        const float b = inB[i];
        yA = RecursionState(a - xA + pole * yA);
        yB = RecursionState(b - xB + pole * yB);
        xA = a;
        xB = b;
        outA[i] = factorA * gain * yA;
        outB[i] = factorB * gain * yB;
    }
    mGain = gain;
    mPreviousInput[0] = xA;
    mPreviousInput[1] = xB;
    mPreviousOutput[0] = yA;
    mPreviousOutput[1] = yB;

    // Peak limiter at -12 dB.
    if ((flags & kLimiterOnBit) != 0 && (flags & kLimiterVariantMask) == 0)
    {
        float level = mLimiterLevel;
        float reduction = mLimiterReduction;
        for (int i = 0; i < kBlock; ++i)
        {
            const float peak = std::fmax(std::fabs(outA[i]), std::fabs(outB[i]));
            // A zero peak takes kSilenceDb, since log(0) would be minus infinity.
            const float db = peak > 0.0f ? kDbPerNeper * std::log(peak) : kSilenceDb;
            // The level envelope rises with coefficient 0.05 and falls with 0.001: a fast attack
            // and a slow release.
            level = RecursionState(SmoothTowards(level, db, db > level ? 0.05f : 0.001f));
            const float over = level - kLimiterThresholdDb;
            // At or below the threshold the sample is not scaled and the reduction keeps its value
            // until the level next goes over.
            if (over <= 0.0f)
                continue;
            // The reduction moves towards -over at 0.7 when more reduction is needed and recovers
            // at 0.05; a level of -6 dB gives over 6, and a settled factor of exp(-6 x 0.1151),
            // about 0.50.
            reduction = RecursionState(SmoothTowards(reduction, -over, reduction > -over ? 0.7f : 0.05f));
            const float factor = std::exp(reduction * kNepersPerDb);
            outA[i] *= factor;
            outB[i] *= factor;
        }
        mLimiterLevel = level;
        mLimiterReduction = reduction;
    }

    // A soft clip keeps what passes the limiter inside full scale.
    if ((flags & kClipOnBit) != 0)
        for (int i = 0; i < kBlock; ++i)
        {
            outA[i] = FastTanh(outA[i]);
            outB[i] = FastTanh(outB[i]);
        }
}

// At rest (silent DC blockers, a gain and a limiter level that the smoothing no longer moves, the
// limiter not reducing) a silent input gives the same value in every sample: the sample loops
// are left out and that value is written. False, with nothing changed, when not at rest.
bool SynthOutput::ProcessQuietBlock(const float* inA, const float* inB, float factorA, float factorB, float* outA,
                                    float* outB, float target, uint32_t flags)
{
    // With zero inputs and zero blocker states the blocker gives 0 in every sample, so each output
    // sample is factor x gain x 0.
    if (!AllPositiveZero(inA, kBlock) || !AllPositiveZero(inB, kBlock) || !AllPositiveZero(mPreviousInput, 2) ||
        !AllPositiveZero(mPreviousOutput, 2))
        return false;
    const float gain = mGain;
    const float smoothedGain = RecursionState(SmoothTowards(gain, target, 0.001f));
    // The gain must be a fixed point of its smoothing, sign bit included; otherwise the loop would
    // move mGain.
    if (!(smoothedGain == gain && std::signbit(smoothedGain) == std::signbit(gain)))
        return false;
    // Multiplying by zero keeps the sign the full loop would give, so a negative factor yields
    // -0.0.
    float a = factorA * gain * 0.0f;
    float b = factorB * gain * 0.0f;
    if ((flags & kLimiterOnBit) != 0 && (flags & kLimiterVariantMask) == 0)
    {
        const float peak = std::fmax(std::fabs(a), std::fabs(b));
        const float db = peak > 0.0f ? kDbPerNeper * std::log(peak) : kSilenceDb;
        const float level = mLimiterLevel;
        const float smoothedLevel = RecursionState(SmoothTowards(level, db, db > level ? 0.05f : 0.001f));
        // The level must be a fixed point at or below the threshold, so the loop would neither
        // move it nor scale the samples.
        if (!(smoothedLevel == level && std::signbit(smoothedLevel) == std::signbit(level)) ||
            level - kLimiterThresholdDb > 0.0f)
            return false;
    }
    if ((flags & kClipOnBit) != 0)
    {
        a = FastTanh(a);
        b = FastTanh(b);
    }
    for (int i = 0; i < kBlock; ++i)
    {
        outA[i] = a;
        outB[i] = b;
    }
    return true;
}
} // namespace Sylo
