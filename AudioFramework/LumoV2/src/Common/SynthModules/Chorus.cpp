#include "AudioFramework/LumoV2/src/Common/SynthModules/Chorus.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/FXMemoryMgr.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "SharedSources/SyloAssert.h"

#include <cmath>
#include <cstring>

namespace Sylo
{
namespace
{
constexpr int kBlock = kKernelBlockSize;
// Noise filter angle limits: below, the filter hardly moves; above, its tangent runs away.
constexpr float kNoiseAngleMin = 0.01f;
constexpr float kNoiseAngleMax = 1.4137167f;
const uint32_t kNoiseSeeds[Chorus::kVoiceCount] = {1000000u, 2000000u, 3000000u, 4000000u};
// The base delay follows its word at 0.005 per block at 44.1 kHz: a glide, not a jump.
constexpr float kBaseDelaySmoothing = 0.005f;
// The spread word's full range moves the voices 0.85 of the way apart.
constexpr float kSpreadScale = 0.85f;

static_assert(Chorus::kReadWindow == FXMemoryMgr::kInputStagingFloats);

inline float ReducePhase(float phase)
{
    return phase - kTwoPi * static_cast<float>(static_cast<int32_t>(phase / kTwoPi));
}

// The lines' highest feedback.
constexpr float kMaxFeedback = 0.97f;

// The fed-back part of what a line takes in: unchanged up to 2, above that bent smoothly
// towards 3 (tanh), so that no feedback can build up without bound.
inline float LoopLimit(float x)
{
    constexpr float kKnee = 2.0f;
    if (x > kKnee)
        return kKnee + std::tanh(x - kKnee);
    if (x < -kKnee)
        return -kKnee - std::tanh(-x - kKnee);
    return x;
}

inline float LimitDelay(float samples, float minimum, float maximum)
{
    if (!(samples >= minimum)) // also a NaN
        return minimum;
    return samples > maximum ? maximum : samples;
}
} // namespace

float Chorus::RateHz(const ChorusParameters& parameters, float tempo)
{
    if (parameters.mTempoSync != 0)
    {
        const float b = parameters.mSyncFactor;
        return b >= 0.0f ? b * tempo / 60.0f : tempo / (-60.0f * b);
    }
    return 0.5f * parameters.mRate;
}

int32_t Chorus::LineLength(float sampleRate)
{
    constexpr int32_t kCapacity = static_cast<int32_t>(FXMemoryMgr::kBlockFloats[kMemoryType - 1]);
    const float scale = sampleRate > 0.0f ? sampleRate / kReferenceSampleRate : 1.0f;
    const float needed = (kLongestBaseDelay + kLongestSwing) * scale + 2.0f * kReadWindow;
    int32_t length = kLineLength;
    while (length < kCapacity && static_cast<float>(length) < needed)
        length *= 2;
    return length;
}

void Chorus::Init(KernelGlobals* globals, ChorusParameters* parameters, int instance)
{
    mHeader.Init(globals, parameters, ModuleKind::kChorus, instance);
    mBaseDelaySmoothing = RateCoefficient();
    FXMemoryMgr* memory = globals != nullptr ? globals->mFXMemory : nullptr;
    const int half = parameters != nullptr ? parameters->mHeader.mProgramSlotNumber : 0;
    const int32_t length = LineLength(globals != nullptr ? globals->mSampleRate : kReferenceSampleRate);
    mLineMask = length - 1;
    for (int v = 0; v < kVoiceCount; ++v)
    {
        Voice& voice = mVoices[v];
        voice.mDescriptor = SYLO_ASSERT(memory != nullptr)
                                ? memory->Allocate(kMemoryType, half, kUsedLength, static_cast<uint32_t>(length))
                                : -1;
        voice.mPhase1 = 0.0f;
        voice.mPhase2 = 0.0f;
        voice.mPreviousDelay = 0.0f;
        voice.mNoise.mState = kNoiseSeeds[v];
        voice.mNoiseX1 = voice.mNoiseX2 = 0.0f;
        voice.mNoiseY1 = voice.mNoiseY2 = 0.0f;
    }
    mWriteIndex = 0;
    mBaseDelay = 0.0f;
}

void Chorus::ResetState()
{
    FXMemoryMgr* memory = mHeader.mGlobals != nullptr ? mHeader.mGlobals->mFXMemory : nullptr;
    for (const Voice& voice : mVoices)
        if (memory != nullptr && voice.mDescriptor >= 0)
            memory->Clear(voice.mDescriptor);
    ResetStateButLines();
}

void Chorus::ResetStateButLines()
{
    for (int v = 0; v < kVoiceCount; ++v)
    {
        Voice& voice = mVoices[v];
        voice.mPhase1 = 0.0f;
        voice.mPhase2 = 0.0f;
        voice.mPreviousDelay = 0.0f;
        voice.mNoise.mState = kNoiseSeeds[v];
        voice.mNoiseX1 = voice.mNoiseX2 = 0.0f;
        voice.mNoiseY1 = voice.mNoiseY2 = 0.0f;
    }
    mBaseDelay = 0.0f;
}

void Chorus::ResetForSampleRate()
{
    FXMemoryMgr* memory = mHeader.mGlobals != nullptr ? mHeader.mGlobals->mFXMemory : nullptr;
    const int32_t length = LineLength(mHeader.mGlobals != nullptr ? mHeader.mGlobals->mSampleRate : kReferenceSampleRate);
    if (memory == nullptr || length == mLineMask + 1)
        return;
    // Samples written at another rate mean nothing at this one: the lines start over.
    for (const Voice& voice : mVoices)
        if (voice.mDescriptor >= 0 && !memory->Resize(voice.mDescriptor, static_cast<uint32_t>(length)))
            return;
    mLineMask = length - 1;
    mWriteIndex = 0;
    ResetStateButLines(); // the resize has cleared the lines
}

void Chorus::Release()
{
    FXMemoryMgr* memory = mHeader.mGlobals != nullptr ? mHeader.mGlobals->mFXMemory : nullptr;
    for (Voice& voice : mVoices)
    {
        if (memory != nullptr && voice.mDescriptor >= 0)
            memory->Release(voice.mDescriptor);
        voice.mDescriptor = -1;
    }
}

void Chorus::Process(const ModuleInputs& inputs, ModuleOutputs& outputs)
{
    float* outA = outputs.mBuffer[0];
    float* outB = outputs.mBuffer[1];
    if (outA == nullptr || outB == nullptr)
    {
        mHeader.mGlobals->RaiseKernelError(kKernelError_ChorusOutputsMissing);
        return;
    }
    if (!inputs.HasAnyConnection())
    {
        std::memset(outA, 0, kBlock * sizeof(float));
        std::memset(outB, 0, kBlock * sizeof(float));
        return;
    }
    const bool hasA = inputs.IsConnected(0) && inputs.mAudio[0] != nullptr;
    const bool hasB = inputs.IsConnected(1) && inputs.mAudio[1] != nullptr;
    // The gains are the connections' amounts, already scaled to 1.0 for 16256.
    const float gainA = hasA ? inputs.mAudioGain[0] : 0.0f;
    const float gainB = hasB ? inputs.mAudioGain[1] : 0.0f;
    ProcessChain(AudioInputOrSilence(inputs, 0), AudioInputOrSilence(inputs, 1), gainA, gainB, outA, outB);
}

void Chorus::ProcessChain(const float* inA, const float* inB, float gainA, float gainB, float* outA, float* outB)
{
    if (outA == nullptr || outB == nullptr)
    {
        mHeader.mGlobals->RaiseKernelError(kKernelError_ChorusOutputsMissing);
        return;
    }
    FXMemoryMgr* memory = mHeader.mGlobals->mFXMemory;
    // Without its delay blocks (the effect memory was exhausted) the chorus is silent.
    bool haveMemory = memory != nullptr;
    for (const Voice& voice : mVoices)
        haveMemory = haveMemory && voice.mDescriptor >= 0;
    if (!haveMemory)
    {
        std::memset(outA, 0, kBlock * sizeof(float));
        std::memset(outB, 0, kBlock * sizeof(float));
        return;
    }

    const ChorusParameters& parameters = *static_cast<const ChorusParameters*>(mHeader.mParameters);
    float delay[kVoiceCount];
    ModulatedDelays(parameters, delay);
    if (QuietShortcutsAllowed() && LinesQuiet(*memory, inA, inB))
    {
        // Every read is +0, so every line takes in +0 and the voices sum to 0 x the scale.
        const float shaping = parameters.mOutputShaping;
        const float silent = 0.0f * ((1.0f + 2.0f * shaping * (1.0f - shaping)) * 0.5f);
        for (int i = 0; i < kBlock; ++i)
        {
            outA[i] = silent;
            outB[i] = silent;
        }
        for (const Voice& voice : mVoices)
            std::memset(memory->OutputStaging(voice.mDescriptor), 0, kBlock * sizeof(float));
    }
    else
        RunLines(*memory, parameters, delay, inA, inB, gainA, gainB, outA, outB);

    // The transfer writes the staging at the old write index.
    mWriteIndex = (mWriteIndex + kBlock) & mLineMask;
    for (int v = 0; v < kVoiceCount; ++v)
    {
        Voice& voice = mVoices[v];
        FXMemoryMgr::Descriptor& descriptor = memory->GetDescriptor(voice.mDescriptor);
        descriptor.mReadDistance = static_cast<int32_t>(delay[v]);
        descriptor.mWritePos = mWriteIndex;
        voice.mPreviousDelay = delay[v];
    }
}

// The delay of each voice at the end of this block, in samples: the smoothed base delay plus
// the modulation, held within what the lines can give.
void Chorus::ModulatedDelays(const ChorusParameters& parameters, float delay[kVoiceCount])
{
    const KernelGlobals& globals = *mHeader.mGlobals;
    const float sampleRate = globals.mSampleRate;
    const float depth = parameters.mDepth;
    // Delays and depths are counted in samples at 44.1 kHz; at other rates they are converted so
    // that a sound keeps its timing.
    const float samplesScale = sampleRate / kReferenceSampleRate;
    const float depthSamples = kModulationDepth * samplesScale;
    const float rate = RateHz(parameters, globals.mTempo);
    const float baseDelayWord = std::isfinite(parameters.mBaseDelay) ? parameters.mBaseDelay : 0.0f;
    mBaseDelay = DenormalGuard(SmoothTowards(mBaseDelay, baseDelayWord, mBaseDelaySmoothing.For(kBaseDelaySmoothing, sampleRate)));
    if (!std::isfinite(mBaseDelay))
        mBaseDelay = 0.0f;
    const float baseDelay = mBaseDelay * samplesScale;
    const float spread = kSpreadScale * parameters.mSpread;
    const float maxDelay = MaxDelay();

    if (parameters.mShape == 0)
    {
        // Two sines, the second eight times faster and a tenth as deep; the voices sit a quarter
        // period apart, and the spread moves the second channel's pair further away.
        const float offsets[kVoiceCount] = {0.0f, spread * kPi, 0.5f * kPi, spread * kPi + 0.5f * kPi};
        const float increment = kTwoPi * rate * static_cast<float>(kBlock) / sampleRate;
        for (int v = 0; v < kVoiceCount; ++v)
        {
            Voice& voice = mVoices[v];
            const float m = depthSamples * depth *
                            (std::sin(voice.mPhase1 + offsets[v]) + 0.1f * std::sin(voice.mPhase2 + offsets[v])) + baseDelay;
            voice.mPhase1 = ReducePhase(voice.mPhase1 + increment);
            voice.mPhase2 = ReducePhase(voice.mPhase2 + 8.0f * increment);
            delay[v] = LimitDelay(m, kSineMinimumDelay * samplesScale, maxDelay);
        }
        return;
    }

    // Filtered noise, one value per block; the filter's corner follows the rate within the
    // range where its tangent stays usable. Both are set for the blocks of 44.1 kHz: at other
    // rates the angle is scaled so that the corner stays at the same frequency, and the noise
    // so that the filtered level stays the same (a filter's output power goes with its
    // corner over its step rate).
    float angle = (2.0f * rate + 0.1f) * 15.0f * kPi / kReferenceSampleRate;
    angle = angle < kNoiseAngleMin ? kNoiseAngleMin : (angle > kNoiseAngleMax ? kNoiseAngleMax : angle);
    angle *= kReferenceSampleRate / sampleRate;
    const float noiseScale = std::sqrt(samplesScale);
    const float f = 1.0f / std::tan(angle);
    const float gn = 1.0f / (1.0f + 8.0f * f + f * f);
    const float a1 = 2.0f * (1.0f - f * f) * gn;
    const float a2 = (1.0f - 8.0f * f + f * f) * gn;
    for (int v = 0; v < kVoiceCount; ++v)
    {
        Voice& voice = mVoices[v];
        voice.mNoise.Next();
        const float x = voice.mNoise.Signed() * noiseScale;
        const float y = DenormalGuard(gn * (x + 2.0f * voice.mNoiseX1 + voice.mNoiseX2) - a1 * voice.mNoiseY1 -
                                      a2 * voice.mNoiseY2);
        voice.mNoiseX2 = voice.mNoiseX1;
        voice.mNoiseX1 = x;
        voice.mNoiseY2 = voice.mNoiseY1;
        voice.mNoiseY1 = y;
        float m = depthSamples * std::tanh(100.0f * depth * y) + baseDelay;
        // The spread pulls the other voices away from the first one's path.
        if (v > 0)
            m = spread * m + (1.0f - spread) * delay[0];
        delay[v] = LimitDelay(m, kNoiseMinimumDelay * samplesScale, maxDelay);
    }
}

// Whether this block's inputs are silent and every line's read window holds only +0.
bool Chorus::LinesQuiet(FXMemoryMgr& memory, const float* inA, const float* inB) const
{
    if (!AllZero(inA, kBlock) || !AllZero(inB, kBlock))
        return false;
    for (const Voice& voice : mVoices)
        if (!AllPositiveZero(memory.InputStaging(voice.mDescriptor), FXMemoryMgr::kInputStagingFloats))
            return false;
    return true;
}

// Reads each line along its delay ramp (Catmull-Rom between samples) and stages what it takes in:
// the input plus the fed-back read.
void Chorus::RunLines(FXMemoryMgr& memory, const ChorusParameters& parameters, const float delay[kVoiceCount],
                      const float* inA, const float* inB, float gainA, float gainB, float* outA, float* outB)
{
    // The lines' feedback stays below 1 (the interpolation never lifts a frequency, but a moving
    // read can add a little), and the fed-back part is bent softly above 2 (LoopLimit), so no
    // setting builds up without bound: at 100 % the chorus rings long, then decays.
    const float feedbackWord = parameters.mFeedback;
    const float feedback = !(feedbackWord > 0.0f) ? 0.0f : (feedbackWord < kMaxFeedback ? feedbackWord : kMaxFeedback);
    const float shaping = parameters.mOutputShaping;
    const int32_t w = mWriteIndex;
    const int32_t lineMask = mLineMask;
    const float scale = (1.0f + 2.0f * shaping * (1.0f - shaping)) * 0.5f;
    float wet[kVoiceCount][kBlock];
    for (int v = 0; v < kVoiceCount; ++v)
    {
        Voice& voice = mVoices[v];
        const float previous = voice.mPreviousDelay;
        const float step = (delay[v] - previous) / static_cast<float>(kBlock);
        const int32_t start = (w - static_cast<int32_t>(previous)) & lineMask;
        const float* window = memory.InputStaging(voice.mDescriptor);
        float* staging = memory.OutputStaging(voice.mDescriptor);
        const float* input = (v & 1) == 0 ? inA : inB;
        const float gain = (v & 1) == 0 ? gainA : gainB;
        for (int i = 0; i < kBlock; ++i)
        {
            const float d = previous + static_cast<float>(i) * step;
            const int32_t whole = static_cast<int32_t>(d);
            int32_t t = ((w + i - whole) & lineMask) - start;
            t &= lineMask;
            if (t > FXMemoryMgr::kInputStagingFloats - 4)
                t = 0;
            const float y0 = window[t + 2];
            const float y1 = window[t + 1];
            const float y2 = window[t];
            const float yNext = window[t + 3];
            const float f = d - static_cast<float>(whole);
            const float c1 = 0.5f * (y1 - yNext);
            const float c2 = yNext - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
            const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - yNext);
            const float y = y0 + f * (c1 + f * (c2 + f * c3));
            wet[v][i] = y;
            staging[i] = LoopLimit(y * feedback) + input[i] * gain;
        }
    }
    for (int i = 0; i < kBlock; ++i)
    {
        outA[i] = (wet[0][i] + wet[2][i]) * scale;
        outB[i] = (wet[1][i] + wet[3][i]) * scale;
    }
}
} // namespace Sylo
