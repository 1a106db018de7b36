#include "AudioFramework/LumoV2/src/Common/SynthModules/SyloOscillator.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/MinBlepTable.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/PitchTables.h"
#include "SharedSources/SyloAssert.h"

#include <cmath>
#include <cstring>

namespace Sylo
{
namespace
{
constexpr int kBlock = kKernelBlockSize;
constexpr int kRingMask = SyloOscillator::kRingSize - 1;
constexpr float kNoteZeroHz = 8.175799f; // MIDI note 0, five octaves below middle C

enum class Shape
{
    kSawtooth,
    kPulse,
    kSine,
    kNoise,
};

// Adds amount x (1 - step) to a ring, the step's edge lying t/64 samples before the sample at
// ring position w: the correction that turns a naive jump of -amount into a band-limited one.
// t is held inside the table so that rounding (a threshold a hair above 1, a frequency that falls
// within the block) can never index outside it.
inline void AddStep(float* ring, int w, float t, float amount)
{
    if (!(t > 0.0f))
        t = 0.0f;
    else if (t > static_cast<float>(kMinBlepTableSize - 2))
        t = static_cast<float>(kMinBlepTableSize - 2);
    const int n = static_cast<int>(t);
    const float fraction = t - static_cast<float>(n);
    for (int index = n, k = 0; index < kMinBlepTableSize - 1; index += kMinBlepOversampling, ++k)
    {
        const float a = kMinBlepTable[index];
        const float step = a + fraction * (kMinBlepTable[index + 1] - a);
        ring[(w + k) & kRingMask] += amount * (1.0f - step);
    }
}

// The same step added to both rings (the wrap of the phase).
inline void AddStepToBoth(float* sawRing, float* pulseRing, int w, float t)
{
    if (!(t > 0.0f))
        t = 0.0f;
    else if (t > static_cast<float>(kMinBlepTableSize - 2))
        t = static_cast<float>(kMinBlepTableSize - 2);
    const int n = static_cast<int>(t);
    const float fraction = t - static_cast<float>(n);
    for (int index = n, k = 0; index < kMinBlepTableSize - 1; index += kMinBlepOversampling, ++k)
    {
        const float a = kMinBlepTable[index];
        const float residue = 1.0f - (a + fraction * (kMinBlepTable[index + 1] - a));
        const int j = (w + k) & kRingMask;
        sawRing[j] += residue;
        pulseRing[j] += residue;
    }
}

// The sync-out value of a wrap: int(64 / increment) x the phase after the wrap.
inline float SyncOutValue(float phase, float increment)
{
    return static_cast<float>(static_cast<int>(64.0f / increment)) * phase;
}

// Advances the phase by elapsed samples at a frequency, keeping the fraction.
inline float AdvancePhase(float phase, int32_t elapsedSamples, float frequency, float sampleRate)
{
    const double advanced = static_cast<double>(phase) + static_cast<double>(elapsedSamples) * frequency / sampleRate;
    return static_cast<float>(advanced - std::floor(advanced));
}
} // namespace

float OscillatorBaseFrequency(float octaveSemitones, float semitoneRatio, float fineRatio)
{
    return kNoteZeroHz * SemitoneRatio(octaveSemitones) * semitoneRatio * fineRatio;
}

void SyloOscillator::Init(KernelGlobals* globals, SyloOscillatorParameters* parameters, int instance, uint32_t noiseSeed)
{
    const bool keepState = mHeader.KeepsState();
    const bool randomPhase = (mHeader.mHeaderWord & kRandomPhaseBit) != 0;
    mHeader.Init(globals, parameters, ModuleKind::kSyloOscillator, instance);

    std::memset(mSawRing, 0, sizeof(mSawRing));
    std::memset(mPulseRing, 0, sizeof(mPulseRing));
    std::memset(mSyncOut, 0, sizeof(mSyncOut));
    mRingIndex = 0;
    mFilterA = mFilterB = mFilterD = 0.0f;
    mPulseLevel = -0.5f;

    if (keepState)
    {
        // Runs on as if it had never stopped: the first block advances the phase by the blocks
        // that this instance did not render. The kernel takes voices after it has counted the
        // block in which the module runs again, so the last block and this one are not missed:
        // a module re-taken right after its last block (a legato note) has nothing to catch up.
        const int32_t missedBlocks = globals->mBlockCounter - mLastBlock - 1;
        mElapsedSamples = missedBlocks > 0 ? missedBlocks * kBlock : 0;
        return;
    }
    mPhase = 0.0f;
    if (randomPhase)
    {
        // The low 23 bits of counter x 16807 as the mantissa of a float in [2, 4).
        const uint32_t bits = 0x40000000u | ((static_cast<uint32_t>(globals->mBlockCounter) * 16807u) & 0x007FFFFFu);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        mPhase = (value - 2.0f) * 0.5f;
    }
    mFrequency = kFreshFrequency;
    mPreviousFrequency = kFreshFrequency;
    mThreshold = 0.5f;
    mMix = 0.0f;
    mAmplitude = 1.0f;
    mNoise.mState = noiseSeed;
    mLastBlock = globals->mBlockCounter;
    mElapsedSamples = 0;
}

void SyloOscillator::ResetForSampleRate()
{
    mPhase = 0.0f;
    mElapsedSamples = 0;
    mPulseLevel = -0.5f;
}

void SyloOscillator::Process(const ModuleInputs& inputs, ModuleOutputs& outputs)
{
    const KernelGlobals& globals = *mHeader.mGlobals;
    const SyloOscillatorParameters& parameters = *static_cast<const SyloOscillatorParameters*>(mHeader.mParameters);
    const bool firstBlock = mHeader.IsFirstBlock();
    const float sampleRate = globals.mSampleRate;

    // Every parameter word is read once.
    const float pulseWidth = parameters.mPulseWidth;
    const float mixWord = parameters.mMix;
    const int32_t waveform = parameters.mWaveform;
    const int32_t hardSync = parameters.mHardSync;
    const float baseFrequency = parameters.mBaseFrequency;

    // 1. The instance's last block.
    mLastBlock = globals.mBlockCounter;

    // 2. Pulse threshold.
    const float thresholdTarget = Clamp(1.0f - pulseWidth + inputs.mValue[kInputPulseWidth], 0.0f, 1.0f);
    mThreshold = SmoothTowards(mThreshold, thresholdTarget, 0.3f);

    // 3. Mix.
    const float mixTarget = Clamp(mixWord + inputs.mValue[kInputMix], -1.0f, 1.0f);
    if (firstBlock)
        mMix = mixTarget;
    const float mix0 = mMix;
    const float mix1 = DenormalGuard(SmoothTowards(mix0, mixTarget, 0.15f));
    mMix = mix1;

    // 4. Noise, once per block.
    mNoise.Next();

    // 5. Pitch in semitones, with the per-voice detune scaled by the program's spread.
    float pitch = inputs.mValue[kInputPitch] * 48.0f;
    if (inputs.IsConnected(kInputKeyboardPitch))
        pitch += inputs.mValue[kInputKeyboardPitch] * 254.0f;
    float tuningRatio = 1.0f;
    if (GlobalProgramData* programData = globals.mProgramData)
    {
        const auto* header = static_cast<const ProgramHeaderParameters*>(programData->mLiveBlock->Record(kModuleSlot_ProgramHeader));
        const float spread = header->mOscillatorSpread;
        if (spread != 0.0f)
        {
            const int voice = mHeader.Instance();
            pitch += static_cast<float>((7 * voice) % 32 - 16) * 0.0625f * (spread * 0.6f) * 0.265f;
        }
        // 7. (part) The master tuning, master tune / 440 Hz.
        const auto* settings = static_cast<const GlobalKernelSettingsParameters*>(programData->mLiveTop->Record(kModuleSlot_GlobalKernelSettings));
        tuningRatio = settings->mTuningRatio;
    }

    // 6, 7. Frequency, limited (a NaN from upstream counts as the lower limit).
    float frequency = PitchRatio(pitch) * tuningRatio * baseFrequency;
    if (!(frequency >= kMinFrequency))
        frequency = kMinFrequency;
    else if (frequency > kMaxFrequency)
        frequency = kMaxFrequency;

    // 8. Frequency smoothing; a first block starts at its target.
    mPreviousFrequency = mFrequency;
    mFrequency -= (mFrequency - frequency) * 0.8f;
    if (firstBlock)
    {
        mFrequency = frequency;
        mPreviousFrequency = frequency;
        mThreshold = thresholdTarget;
    }

    // 9. Threshold drift from the block's noise value (unsigned reading).
    mThreshold += (mNoise.Unsigned() - 0.5f) * 0.01f * 0.001f;

    // 10. Per-sample frequencies ramp linearly from the previous block's to this block's.
    const float invSampleRate = 1.0f / sampleRate;
    const float increment0 = mPreviousFrequency * invSampleRate;
    const float incrementStep = (mFrequency - mPreviousFrequency) * invSampleRate * (1.0f / kBlock);

    if (firstBlock && mElapsedSamples > 0)
    {
        mPhase = AdvancePhase(mPhase, mElapsedSamples, mPreviousFrequency, sampleRate);
        mElapsedSamples = 0;
    }

    // 11. Generate.
    const int blockStart = mRingIndex;
    const bool syncConnected = inputs.IsConnected(kInputSync) && inputs.mAudio[kInputSync] != nullptr;
    const bool syncOn = syncConnected && hardSync != 0;
    float sine[kBlock];
    if (waveform == 3)
    {
        if (!SYLO_ASSERT(!syncOn))
        {
            // No sync for the sine: the block stays silent rather than repeating stale samples.
            std::memset(sine, 0, sizeof(sine));
            std::memset(mSyncOut, 0, sizeof(mSyncOut));
        }
        else
        {
            float phase = mPhase;
            for (int i = 0; i < kBlock; ++i)
            {
                const float increment = increment0 + incrementStep * static_cast<float>(i);
                phase += increment;
                float syncOut = 0.0f;
                if (phase >= 1.0f)
                {
                    phase -= 1.0f;
                    syncOut = SyncOutValue(phase, increment);
                }
                mSyncOut[i] = syncOut;
                sine[i] = 0.5f * SinTwoPi(phase);
            }
            mPhase = phase;
        }
    }
    else
    {
        // Clear the previous block's entries, which the steps of this block may reach.
        for (int k = 0; k < kBlock; ++k)
        {
            const int j = (blockStart + kBlock + k) & kRingMask;
            mSawRing[j] = 0.0f;
            mPulseRing[j] = 0.0f;
        }
        const float stepScale = 64.0f * sampleRate / mFrequency; // phase to 1/64 samples
        const float threshold = mThreshold;
        const float* syncIn = syncOn ? inputs.mAudio[kInputSync] : nullptr;
        float phase = mPhase;
        float pulseLevel = mPulseLevel;
        for (int i = 0; i < kBlock; ++i)
        {
            const int w = (blockStart + i) & kRingMask;
            const float increment = increment0 + incrementStep * static_cast<float>(i);
            phase += increment;
            const bool wrapped = phase >= 1.0f;
            float syncOut = 0.0f;
            if (wrapped)
            {
                phase -= 1.0f;
                syncOut = SyncOutValue(phase, increment);
            }
            mSyncOut[i] = syncOut;

            if (syncIn != nullptr && syncIn[i] != 0.0f)
            {
                // Hard sync: restart at the master's sub-sample time since its wrap.
                const float s = syncIn[i];
                const float before = phase;
                phase = s * increment * (1.0f / 64.0f);
                AddStep(mSawRing, w, s, before);
                if (pulseLevel > 0.0f)
                {
                    pulseLevel = -0.5f;
                    AddStep(mPulseRing, w, s, 1.0f);
                }
            }
            else if (!wrapped)
            {
                if (phase >= threshold && pulseLevel < 0.0f)
                {
                    pulseLevel = 0.5f;
                    AddStep(mPulseRing, w, (phase - threshold) * stepScale, -1.0f);
                }
            }
            else
            {
                if (pulseLevel < 0.0f) // the threshold was crossed in this same sample
                    AddStep(mPulseRing, w, (phase + 1.0f - threshold) * stepScale, -1.0f);
                pulseLevel = -0.5f;
                AddStepToBoth(mSawRing, mPulseRing, w, phase * stepScale);
            }
            mSawRing[w] += phase - 0.5f;
            mPulseRing[w] += pulseLevel;
        }
        mPhase = phase;
        mPulseLevel = pulseLevel;
        mRingIndex = (blockStart + kBlock) & kRingMask;
    }

    // 12. Shape and write the outputs.
    if (float* out = outputs.mBuffer[0])
    {
        const bool positive = mix0 > 0.0f;
        Shape shape;
        switch (waveform)
        {
        case 0: shape = positive ? Shape::kPulse : Shape::kSawtooth; break;
        case 1: shape = positive ? Shape::kNoise : Shape::kSawtooth; break;
        case 2: shape = positive ? Shape::kNoise : Shape::kPulse; break;
        case 3: shape = positive ? Shape::kNoise : Shape::kSine; break;
        default:
            SYLO_ASSERT(waveform >= 0 && waveform <= 3);
            return;
        }

        // Level ramp: from |m0| (from 0 when the mix changes sign) to |m1|.
        const bool signFlip = (mix0 > 0.0f && mix1 < 0.0f) || (mix0 < 0.0f && mix1 > 0.0f);
        float level = signFlip ? 0.0f : std::fabs(mix0);
        const float levelStep = (std::fabs(mix1) - level) * (1.0f / kBlock);
        const float amplitudeTarget =
            inputs.IsConnected(kInputAmplitude) ? (inputs.mValue[kInputAmplitude] > 0.0f ? inputs.mValue[kInputAmplitude] : 0.0f) : 1.0f;
        float amplitude = mAmplitude;
        const float amplitudeStep = (amplitudeTarget - amplitude) * (1.0f / kBlock);

        switch (shape)
        {
        case Shape::kSawtooth:
        {
            const float rateFactor = 44100.0f / sampleRate;
            const float c1 = std::pow(0.593f, rateFactor);
            const float c3 = std::pow(0.748f, rateFactor);
            float a = mFilterA, b = mFilterB;
            for (int i = 0; i < kBlock; ++i)
            {
                const float x = mSawRing[(blockStart + i) & kRingMask] * level * amplitude * -0.3f;
                a = DenormalGuard(c1 * a + (1.0f - c1) * x);
                b = DenormalGuard(c3 * b + (1.0f - c3) * x);
                out[i] = 0.125f * (x - b) + 0.702f * a + 0.335f * x;
                mNoise.Next();
                level += levelStep;
                amplitude += amplitudeStep;
            }
            mFilterA = a;
            mFilterB = b;
            break;
        }
        case Shape::kPulse:
        {
            const float rateFactor = 44100.0f / sampleRate;
            const float c1 = std::pow(0.593f, rateFactor);
            const float c2 = std::pow(0.8705303f, rateFactor);
            float a = mFilterA, d = mFilterD;
            for (int i = 0; i < kBlock; ++i)
            {
                const int j = (blockStart + i) & kRingMask;
                const float saw = mSawRing[j];
                d = c2 * d + (1.0f - c2) * saw;
                const float x = (mPulseRing[j] * 0.875f + (saw - d) * 0.125f) * level * amplitude * 0.3f;
                a = c1 * a + (1.0f - c1) * x;
                out[i] = 0.702f * a + 0.335f * x;
                mNoise.Next();
                level += levelStep;
                amplitude += amplitudeStep;
            }
            mFilterA = a;
            mFilterD = d;
            break;
        }
        case Shape::kSine:
            for (int i = 0; i < kBlock; ++i)
            {
                out[i] = sine[i] * level * amplitude;
                level += levelStep;
                amplitude += amplitudeStep;
            }
            break;
        case Shape::kNoise:
            for (int i = 0; i < kBlock; ++i)
            {
                mNoise.Next();
                out[i] = (mNoise.Unsigned() - 0.5f) * 0.2f * level * amplitude;
                level += levelStep;
                amplitude += amplitudeStep;
            }
            break;
        }
        mAmplitude = amplitudeTarget;
    }
    if (float* syncOut = outputs.mBuffer[1])
        std::memcpy(syncOut, mSyncOut, sizeof(mSyncOut));
}
} // namespace Sylo
