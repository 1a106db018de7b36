#include "AudioFramework/LumoV2/src/Common/SynthModules/MultiModeFilter.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/FastTanh.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/PitchTables.h"

#include <cmath>
#include <cstring>

namespace Sylo
{
namespace
{
constexpr int kBlock = kKernelBlockSize;
constexpr int kSubSteps = 2;

inline float ControlInput(const ModuleInputs& inputs, int input)
{
    return inputs.IsConnected(input) ? inputs.mValue[input] : 0.0f;
}
} // namespace

void MultiModeFilter::Init(KernelGlobals* globals, MultiModeFilterParameters* parameters, int instance, uint32_t noiseSeed)
{
    const bool keepState = mHeader.KeepsState();
    mHeader.Init(globals, parameters, ModuleKind::kMultiModeFilter, instance);
    mCutoff = parameters->mCutoff;
    if (keepState)
        return;
    mK = kMaxDamping;
    mG = 0.0f;
    mMorph = 0.0f;
    mBandWeight = 0.0f;
    mBand = 0.0f;
    mLow = 0.0f;
    mPreviousInput = 0.0f;
    mPhase50 = 0.0f;
    mPreviousOutput = 0.0f;
    mNoise.mState = noiseSeed;
}

void MultiModeFilter::Process(const ModuleInputs& inputs, ModuleOutputs& outputs)
{
    const KernelGlobals& globals = *mHeader.mGlobals;
    const MultiModeFilterParameters& parameters = *static_cast<const MultiModeFilterParameters*>(mHeader.mParameters);
    const float sampleRate = globals.mSampleRate;
    const bool firstBlock = mHeader.IsFirstBlock();

    // Every parameter word is read once.
    const float cutoffWord = parameters.mCutoff;
    const float resonanceWord = parameters.mResonance;
    const float morphWord = parameters.mMorph;
    const bool bandPass = parameters.mFilterSwitch == 0;

    // 1. The block's jitter value (unsigned reading: -0.5..1.5).
    mNoise.Next();
    const float jitter = mNoise.Unsigned() - 0.5f;

    // 2. Cutoff word smoothing, 0.01 per block at 44.1 kHz.
    mCutoff = DenormalGuard(mCutoff + (cutoffWord - mCutoff) * 0.01f * 44100.0f / sampleRate);

    // 3. Cutoff with keyboard tracking, modulation and jitter (NaN counts as the lower limit).
    const float semitones = ControlInput(inputs, kInputKeyboard) * 254.0f + ControlInput(inputs, kInputCutoff) * 80.0f + jitter * 0.1f;
    float cutoff = SemitoneRatio(semitones) * mCutoff;
    const float maxCutoff = kMaxCutoff < kMaxCutoffPerRate * sampleRate ? kMaxCutoff : kMaxCutoffPerRate * sampleRate;
    if (!(cutoff >= kMinCutoff))
        cutoff = kMinCutoff;
    else if (cutoff > maxCutoff)
        cutoff = maxCutoff;

    // 4-8. Targets of the smoothed values.
    const float morphTarget = Clamp(morphWord + ControlInput(inputs, kInputMorph), 0.0f, 1.0f);
    const float gTarget = std::tan(kPi * cutoff / (2.0f * sampleRate));
    float kTarget = (1.0f - (resonanceWord + ControlInput(inputs, kInputResonance) + jitter * 0.01f)) * 1.9636412f + kMinDamping;
    kTarget = kTarget >= kMinDamping ? (kTarget <= kMaxDamping ? kTarget : kMaxDamping) : kMinDamping; // NaN: least damping
    const float compensation = cutoff > 5000.0f ? (cutoff - 5000.0f) * 0.0002f * 0.2f : 0.0f;
    const float weightTarget = bandPass ? 1.0f : 0.0f;

    // 9. A first block starts at the targets; later blocks smooth towards them and ramp.
    if (firstBlock)
    {
        mMorph = morphTarget;
        mG = gTarget;
        mK = kTarget;
        mBandWeight = weightTarget;
    }
    const float morph0 = mMorph;
    const float g0 = mG;
    const float k0 = mK;
    const float weight0 = mBandWeight;
    mMorph = DenormalGuard(SmoothTowards(morph0, morphTarget, 0.4f));
    mG = DenormalGuard(SmoothTowards(g0, gTarget, 0.4f));
    mK = DenormalGuard(SmoothTowards(k0, kTarget, 0.1f));
    mBandWeight = DenormalGuard(SmoothTowards(weight0, weightTarget, 0.5f));
    const float morphStep = (mMorph - morph0) * (1.0f / kBlock);
    const float weightStep = (mBandWeight - weight0) * (1.0f / kBlock);
    const float gStep = (mG - g0) * (1.0f / (kBlock * kSubSteps));
    const float kStep = (mK - k0) * (1.0f / (kBlock * kSubSteps));

    // 10, 11. Two sub-steps per sample with the same input, tanh in the feedback path.
    const float* in = AudioInputOrSilence(inputs, kInputAudio);
    float y[kBlock];
    float band = mBand;
    float low = mLow;
    float previousInput = mPreviousInput;
    float g = g0;
    float k = k0;
    float morph = morph0;
    float weight = weight0;
    for (int i = 0; i < kBlock; ++i)
    {
        const float x = in[i];
        float lowSum = 0.0f;
        float bandSum = 0.0f;
        float highSum = 0.0f;
        for (int step = 0; step < kSubSteps; ++step)
        {
            const float g2 = g + compensation;
            const float gain1 = g / ((k + g) * g + 1.0f);
            const float gain2 = g2 / ((g2 + k) * g2 + 1.0f);
            // s1' = s1 + G1 (v - 2 (k + g) s1) and s2' = s2 + g2 G2 v + 2 G2 s1, with the terms
            // that do not wait for v summed first: the tanh is the only long step of the loop.
            const float bandPart = band - gain1 * 2.0f * (k + g) * band;
            const float lowPart = low + 2.0f * gain2 * band;
            const float v = FastTanh((x + previousInput) - 2.0f * low);
            previousInput = x;
            const float newBand = DenormalGuard(bandPart + gain1 * v);
            const float newLow = DenormalGuard(lowPart + g2 * gain2 * v);
            band = newBand;
            low = newLow;
            lowSum += low;
            bandSum += band;
            highSum += x - low - k * band;
            g += gStep;
            k += kStep;
        }
        y[i] = ((lowSum * (1.0f - morph) + highSum * morph) * (1.0f - weight) + bandSum * weight) * 1.25f;
        morph = DenormalGuard(morph + morphStep);
        weight += weightStep;
    }
    mBand = band;
    mLow = low;
    mPreviousInput = previousInput;

    // 12. The final stage: a one-sample smoothing whose depth follows a 50 Hz sine.
    const float omega = kTwoPi * 50.0f / sampleRate;
    const float twoCos = 2.0f * std::cos(omega);
    float sinPrevious = std::sin(mPhase50 - omega);
    float sinCurrent = std::sin(mPhase50);
    float previousY = mPreviousOutput;
    float* out = outputs.mBuffer[0];
    for (int i = 0; i < kBlock; ++i)
    {
        const float value = y[i] - 0.025f * (1.0f + sinCurrent) * (y[i] - previousY);
        if (out != nullptr)
            out[i] = value;
        previousY = y[i];
        const float sinNext = twoCos * sinCurrent - sinPrevious;
        sinPrevious = sinCurrent;
        sinCurrent = sinNext;
    }
    mPreviousOutput = previousY;
    mPhase50 += kBlock * omega;
    if (mPhase50 >= kTwoPi)
        mPhase50 = std::fmod(mPhase50, kTwoPi);
}
} // namespace Sylo
