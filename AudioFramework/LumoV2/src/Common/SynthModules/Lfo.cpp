/*
 * Produces one low-frequency control value per block from a phase, a waveform, an optional gate
 * retrigger and a delayed fade-in. Init resets phase, fade, gate bits and noise seed only on a
 * fresh start. It also prepares the sample count a free-running LFO must catch up on. Process
 * reads the gate, amplitude and rate inputs, then advances the phase and shapes the wave. It
 * applies the fade and writes the value and depth lanes. Two exponentials are cached between
 * blocks and recomputed only when their inputs change.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/Lfo.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModuleCommon.h"
#include "SharedSources/SyloAssert.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Sylo
{
namespace
{
// The assertion below fires for this id only; other unknown ids still give a silent 0.
constexpr int32_t kUnsupportedWaveform = 5;

// Rate modulation in Hz: min(sign(x) (e^(3|x|) - 1) / (e^3 - 1) x 50, 100).
inline float RateModulation(float x)
{
    // Scaled so that |x| = 1 gives exactly 50 Hz. The 100 Hz cap is reached near x ≈ 1.22.
    // Negative values are not capped here; Process's minimum rate bounds them.
    static const float kNormaliser = 50.0f / (std::exp(3.0f) - 1.0f);
    const float magnitude = (std::exp(3.0f * std::fabs(x)) - 1.0f) * kNormaliser;
    const float value = x < 0.0f ? -magnitude : magnitude;
    return value < 100.0f ? value : 100.0f;
}
} // namespace

// With ratio 0.5 at 120 bpm the rate is 0.5 × 120 / 60 = 1 Hz. Ratio −2 at 120 bpm gives 120 / 120
// = 1 Hz. Ratio 0 gives 0 Hz, which Process raises to kMinRate.
float LfoRate(const LfoParameters& parameters, float tempo)
{
    if (parameters.mTempoSync == 0)
        return parameters.mRate;
    const float ratio = parameters.mSyncRatio;
    if (ratio >= 0.0f)
        return ratio * tempo * (1.0f / 60.0f);
    return tempo / (60.0f * -ratio);
}

void Lfo::Init(KernelGlobals* globals, LfoParameters* parameters, int instance, uint32_t noiseSeed)
{
    const bool keepState = mHeader.KeepsState();
    const bool randomPhase = (mHeader.mHeaderWord & kRandomPhaseBit) != 0;
    mHeader.Init(globals, parameters, ModuleKind::kLfo, instance);
    // Nothing equals NaN, and no fade time is -1 s with a block of 0 s: the first block works
    // both out.
    mRateInput = std::numeric_limits<float>::quiet_NaN();
    mFadeTimeKept = -1.0f;
    mFadeSecondsPerBlock = 0.0f;
    if (keepState)
        return;
    mPhase = 0.0f;
    mFade = 0.0f;
    mFadeSeconds = 0.0f;
    mOutput = 0.0f;
    mHeld = 0;
    mHeader.mHeaderWord &= ~(ModuleHeader::kGateAnyOnBit | ModuleHeader::kGateAllOnBit | ModuleHeader::kGateHeldBit);
    // The samples since this instance last ran, for a free-running LFO's first block.
    const int64_t elapsed = (static_cast<int64_t>(globals->mBlockCounter) - mLastBlock) * kKernelBlockSize;
    mSamplesToAdvance = elapsed > 0 ? static_cast<int32_t>(elapsed < INT32_MAX ? elapsed : INT32_MAX) : 0;
    mNoise.mState = noiseSeed;
    if (randomPhase)
    {
        // The low 23 bits of seed x 16807 as the mantissa of a float in [2, 4).
        const uint32_t bits = 0x40000000u | ((noiseSeed * 16807u) & 0x007FFFFFu);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        // Maps the float's [2, 4) range onto a phase in [0, 1).
        mPhase = (value - 2.0f) * 0.5f;
    }
}

void Lfo::Process(const ModuleInputs& inputs, ModuleOutputs& outputs)
{
    const KernelGlobals& globals = *mHeader.mGlobals;
    const LfoParameters& parameters = *static_cast<const LfoParameters*>(mHeader.mParameters);
    const int32_t waveform = parameters.mWaveform;
    const bool freeRun = parameters.mFreeRun != 0;
    const float fadeDelay = parameters.mFadeDelay;
    const float fadeTime = parameters.mFadeTime;

    float amplitude = 1.0f;
    float rate = LfoRate(parameters, globals.mTempo);
    if (inputs.HasAnyConnection())
    {
        if (inputs.IsConnected(kInputGate))
        {
            const GateEvent gate = ReadGateEvent(mHeader, inputs, kInputGate);
            // A note-on restarts the fade from zero, so the delay counts from this note. A
            // free-running LFO keeps its phase.
            if (gate == GateEvent::kOn)
            {
                mHeld = 1;
                if (!freeRun)
                    mPhase = 0.0f;
                mFadeSeconds = 0.0f;
                mFade = 0.0f;
                mOutput = 0.0f;
            }
            else if (gate == GateEvent::kOff)
                mHeld = 0;
            // The held bit follows mHeld only in single-trigger programs; otherwise it is cleared
            // every block.
            const bool singleTrigger = (ProgramFlags(globals) & kProgramFlagSingleTrigger) != 0;
            if (singleTrigger && mHeld != 0)
                mHeader.mHeaderWord |= ModuleHeader::kGateHeldBit;
            else
                mHeader.mHeaderWord &= ~ModuleHeader::kGateHeldBit;
        }
        if (inputs.IsConnected(kInputAmplitude))
            amplitude = inputs.mValue[kInputAmplitude];
        if (inputs.IsConnected(kInputRate))
        {
            // +0 and -0 give the same modulation; a NaN is worked out every time.
            const float x = inputs.mValue[kInputRate];
            // Also true on the first block, since mRateInput starts as NaN.
            if (!(x == mRateInput))
            {
                mRateModulation = RateModulation(x);
                mRateInput = x;
            }
            rate += mRateModulation;
        }
    }
    // Also catches a NaN rate and a negative one from modulation, so the phase never moves
    // backwards.
    if (!(rate >= kMinRate))
        rate = kMinRate;

    // A free-running LFO's first block catches up with the time it did not run.
    if (mHeader.IsFirstBlock() && freeRun)
    {
        // Computed in double because the catch-up can span up to INT32_MAX samples. For example,
        // 44100 samples at 2 Hz and 44.1 kHz advance two whole cycles and leave the fraction
        // unchanged.
        const double advanced = static_cast<double>(mPhase) + static_cast<double>(mSamplesToAdvance) * rate / globals.mSampleRate;
        mPhase = static_cast<float>(advanced - std::floor(advanced));
    }
    else
    {
        // Each block advances kKernelBlockSize × rate / sampleRate cycles; at 2 Hz and 48 kHz each
        // sample adds 1/24000.
        const float advanced = mPhase + static_cast<float>(kKernelBlockSize) * rate * globals.mInvSampleRate;
        mPhase = advanced - std::floor(advanced);
    }
    if (!(mPhase < 1.0f)) // rounding of a tiny negative fraction
        mPhase = 0.0f;
    // Stored every block so that the next fresh start can measure the gap.
    mLastBlock = globals.mBlockCounter;

    const float d = mPhase;
    float wave = 0.0f;
    switch (waveform)
    {
    case kSaw: wave = d - 0.5f; break;
    // At phase exactly 0.5 the square is still high.
    case kSquare: wave = d <= 0.5f ? 0.5f : -0.5f; break;
    case kSine: wave = 0.5f * SinTwoPi(d); break;
    // Runs from −0.5 at phase 0 up to 0.5 at phase 0.5 and back.
    case kTriangle: wave = 0.5f - 2.0f * std::fabs(d - 0.5f); break;
    case kRandom:
        // A new noise value every block, independent of the phase.
        mNoise.Next();
        wave = (mNoise.Unsigned() - 0.5f) * 0.5f;
        break;
    case kOffsetRamp: wave = d + 0.5f; break;
    default:
        SYLO_ASSERT(waveform != kUnsupportedWaveform);
        break; // no wave: 0
    }

    // The wave fades in after its delay, so that vibrato arrives after the note has begun.
    mFadeSeconds += globals.mSecondsPerBlock;
    // Before the delay the fade is 0. Within fadeTime after it, the fade approaches 1 with time
    // constant fadeTime; beyond that it snaps to 1. A zero fade time reaches the smoothing only
    // when sinceDelay is exactly 0, where the coefficient becomes 1.
    const float sinceDelay = mFadeSeconds - fadeDelay;
    if (sinceDelay < 0.0f)
        mFade = 0.0f;
    else if (sinceDelay > fadeTime)
        mFade = 1.0f;
    else
    {
        if (!SameBits(fadeTime, mFadeTimeKept) || !SameBits(globals.mSecondsPerBlock, mFadeSecondsPerBlock))
        {
            // 1 − e^(−dt/T) per block keeps the time constant at T seconds whatever the block
            // length.
            mFadeCoefficient = 1.0f - std::exp(-globals.mSecondsPerBlock / fadeTime);
            mFadeTimeKept = fadeTime;
            mFadeSecondsPerBlock = globals.mSecondsPerBlock;
        }
        mFade = DenormalGuard(SmoothTowards(mFade, 1.0f, mFadeCoefficient));
    }

    mOutput = wave * mFade * amplitude;
    if (float* out = outputs.mBuffer[0])
    {
        out[kControlValueLane] = mOutput;
        // The depth lane carries half the amplitude, matching the ±0.5 swing of most waves.
        out[kControlDepthLane] = 0.5f * amplitude;
    }
}
} // namespace Sylo
