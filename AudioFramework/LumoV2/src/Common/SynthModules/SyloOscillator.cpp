#include "AudioFramework/LumoV2/src/Common/SynthModules/SyloOscillator.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/MinBlepTable.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/PitchTables.h"
#include "SharedSources/SyloAssert.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>
#include <xmmintrin.h>

namespace Sylo
{
namespace
{
constexpr int kBlock = kKernelBlockSize;
constexpr int kRingMask = SyloOscillator::kRingSize - 1;
// The ring holds two blocks: the one being rendered and the next one, which its steps reach.
static_assert(SyloOscillator::kRingSize == 2 * kBlock, "the ring holds two whole blocks");
constexpr float kNoteZeroHz = 8.175799f; // MIDI note 0, five octaves below middle C

// Pitch inputs: semitones per unit of the pitch input and of the keyboard's pitch.
constexpr float kSemitonesPerPitchUnit = 48.0f;
constexpr float kSemitonesPerKeyboardUnit = 254.0f;

// Per-block smoothing of the pulse threshold, the mix and the frequency.
constexpr float kThresholdSmoothing = 0.3f;
constexpr float kMixSmoothing = 0.15f;
constexpr float kFrequencySmoothing = 0.8f;

// The pulse threshold wanders by the block's noise value x depth x scale, as an analog
// comparator's would.
constexpr float kThresholdDriftDepth = 0.01f;
constexpr float kThresholdDriftScale = 0.001f;

// Spread: each voice sits at its own place in 32 sixteenths of the spread range, so that
// the voices of a chord do not beat in step.
constexpr float kSpreadDepth = 0.6f;
constexpr float kSpreadSemitones = 0.265f;
inline float SpreadPosition(int voice)
{
    return static_cast<float>((7 * voice) % 32 - 16) * 0.0625f;
}

// The pulse runs between -kPulseHalfHeight and +kPulseHalfHeight.
constexpr float kPulseHalfHeight = 0.5f;

// Output levels of the shapes; the sawtooth's is negative so that it falls, as it is heard
// through the rest of the voice.
constexpr float kSawtoothGain = -0.3f;
constexpr float kPulseGain = 0.3f;
constexpr float kSineLevel = 0.5f;
constexpr float kNoiseLevel = 0.2f;

// The tone filter, set at 44.1 kHz: a body low-pass and an edge low-pass (whose remainder is
// the edge), mixed with the direct signal.
constexpr float kToneBodyPole = 0.593f;
constexpr float kToneEdgePole = 0.748f;
constexpr float kToneBodyWeight = 0.702f;
constexpr float kToneEdgeWeight = 0.125f;
constexpr float kToneDirectWeight = 0.335f;
// The pulse's share and that of the high-passed sawtooth mixed into it.
constexpr float kPulseSawPole = 0.8705303f;
constexpr float kPulseShare = 0.875f;
constexpr float kPulseSawShare = 0.125f;

// Adds amount x (1 - step) to a ring, the step's edge lying t/64 samples before the sample at
// ring position w: the correction that turns a naive jump of -amount into a band-limited one.
// t is held inside the table so that rounding (a threshold a hair above 1, a frequency that falls
// within the block) can never index outside it. The step starts at its tap firstTap: the entries
// before it are left out.
inline void AddStep(float* ring, int w, float t, float amount, int firstTap)
{
    if (!(t > 0.0f))
        t = 0.0f;
    else if (t > static_cast<float>(kMinBlepTableSize - 2))
        t = static_cast<float>(kMinBlepTableSize - 2);
    const int n = static_cast<int>(t);
    const float fraction = t - static_cast<float>(n);
    for (int index = n + kMinBlepOversampling * firstTap, k = firstTap; index < kMinBlepTableSize - 1;
         index += kMinBlepOversampling, ++k)
    {
        const float a = kMinBlepTable[index];
        const float step = a + fraction * (kMinBlepTable[index + 1] - a);
        ring[(w + k) & kRingMask] += amount * (1.0f - step);
    }
}

// The same step added to both rings (the wrap of the phase), whole.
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

// Clears a block's run of ring entries in straight vector stores. Written as a fold, not a loop,
// so that the compiler cannot turn it into a string store or a library call, whose start costs
// more than the clearing of so few entries.
template <size_t... kIndex>
inline void ClearVectors(float* run, std::index_sequence<kIndex...>)
{
    const __m128 zero = _mm_setzero_ps();
    (_mm_storeu_ps(run + 4 * kIndex, zero), ...);
}
inline void ClearBlock(float* run)
{
    static_assert(kBlock % 4 == 0, "whole vectors");
    ClearVectors(run, std::make_index_sequence<kBlock / 4>());
}

// The noise generator's state after k + 1 steps from a state s: multiplier[k] x s + increment[k]
// (modulo 2^32).
struct NoiseJumps
{
    uint32_t mMultiplier[kBlock];
    uint32_t mIncrement[kBlock];
};
constexpr NoiseJumps MakeNoiseJumps()
{
    NoiseJumps jumps{};
    uint32_t multiplier = 1u, increment = 0u;
    for (int k = 0; k < kBlock; ++k)
    {
        multiplier *= LcgNoise::kMultiplier;
        increment = increment * LcgNoise::kMultiplier + LcgNoise::kIncrement;
        jumps.mMultiplier[k] = multiplier;
        jumps.mIncrement[k] = increment;
    }
    return jumps;
}
constexpr NoiseJumps kNoiseJumps = MakeNoiseJumps();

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
    mRingIndex = 0;
    mFilterA = mFilterB = mFilterD = 0.0f;
    mPulseLevel = -0.5f;
    mToneRate = 0.0f;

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
    const SyloOscillatorParameters& parameters = *static_cast<const SyloOscillatorParameters*>(mHeader.mParameters);
    // Every parameter word is read once per block.
    const auto waveformPair = static_cast<OscillatorWaveform>(parameters.mWaveform);
    const int32_t hardSync = parameters.mHardSync;
    const BlockControls controls = UpdateControls(inputs, parameters, mHeader.IsFirstBlock());

    const int blockStart = mRingIndex;
    const bool syncConnected = inputs.IsConnected(kInputSync) && inputs.mAudio[kInputSync] != nullptr;
    const bool syncOn = syncConnected && hardSync != 0;
    const float* const syncIn = syncOn ? inputs.mAudio[kInputSync] : nullptr;

    // The shape heard, from the waveform pair and the side of the mix at the block's start.
    const bool positive = controls.mMixStart > 0.0f;
    Shape shape = Shape::kNone;
    switch (waveformPair)
    {
    case OscillatorWaveform::kSawtoothPulse: shape = positive ? Shape::kPulse : Shape::kSawtooth; break;
    case OscillatorWaveform::kSawtoothNoise: shape = positive ? Shape::kNoise : Shape::kSawtooth; break;
    case OscillatorWaveform::kPulseNoise: shape = positive ? Shape::kNoise : Shape::kPulse; break;
    case OscillatorWaveform::kSineNoise: shape = positive ? Shape::kNoise : Shape::kSine; break;
    }
    float* const out = outputs.mBuffer[kOutputAudio];
    // With the audio output connected, a waveform word that names no shapes leaves both outputs
    // as they were.
    const bool writes = out == nullptr || shape != Shape::kNone;
    const Shape heard = out != nullptr ? shape : Shape::kNone;

    // The sync-out goes straight to its output unless that buffer is also read or written here.
    float* const syncOutput = outputs.mBuffer[kOutputSync];
    float syncScratch[kBlock];
    const bool syncDirect = writes && syncOutput != nullptr && syncOutput != out && syncOutput != syncIn;
    float* const syncOut = syncDirect ? syncOutput : syncScratch;

    float sine[kBlock];
    if (waveformPair == OscillatorWaveform::kSineNoise)
        RenderSine(heard == Shape::kSine ? sine : nullptr, syncOut, syncOn, controls);
    else if (heard != Shape::kSawtooth && heard != Shape::kPulse)
        RenderUnheard(blockStart, syncIn, syncOut, controls);

    if (out != nullptr)
    {
        if (shape == Shape::kNone)
        {
            const int32_t waveform = static_cast<int32_t>(waveformPair);
            SYLO_ASSERT(waveform >= 0 && waveform <= 3);
            return;
        }
        WriteShaped(out, shape, blockStart, sine, syncIn, syncOut, inputs, controls);
    }
    if (syncOutput != nullptr && !syncDirect)
        std::memcpy(syncOutput, syncScratch, sizeof(syncScratch));
}

// Smooths the pulse width, the mix and the frequency once per block, and derives the phase
// increments that the sample loops ramp through.
SyloOscillator::BlockControls SyloOscillator::UpdateControls(const ModuleInputs& inputs,
                                                            const SyloOscillatorParameters& parameters, bool firstBlock)
{
    const KernelGlobals& globals = *mHeader.mGlobals;
    const float sampleRate = globals.mSampleRate;
    const float pulseWidth = parameters.mPulseWidth;
    const float mixWord = parameters.mMix;
    const float baseFrequency = parameters.mBaseFrequency;
    mLastBlock = globals.mBlockCounter;

    const float thresholdTarget = Clamp(1.0f - pulseWidth + inputs.mValue[kInputPulseWidth], 0.0f, 1.0f);
    mThreshold = SmoothTowards(mThreshold, thresholdTarget, kThresholdSmoothing);

    BlockControls controls;
    const float mixTarget = Clamp(mixWord + inputs.mValue[kInputMix], -1.0f, 1.0f);
    if (firstBlock)
        mMix = mixTarget;
    controls.mMixStart = mMix;
    controls.mMixEnd = DenormalGuard(SmoothTowards(mMix, mixTarget, kMixSmoothing));
    mMix = controls.mMixEnd;

    // The block's noise value, which lets the pulse threshold drift a little.
    mNoise.Next();

    const float frequency = TargetFrequency(inputs, baseFrequency);
    mPreviousFrequency = mFrequency;
    mFrequency -= (mFrequency - frequency) * kFrequencySmoothing;
    if (firstBlock)
    {
        // A fresh note starts at its targets instead of sliding in.
        mFrequency = frequency;
        mPreviousFrequency = frequency;
        mThreshold = thresholdTarget;
    }
    mThreshold += (mNoise.Unsigned() - 0.5f) * kThresholdDriftDepth * kThresholdDriftScale;

    // The frequency ramps linearly across the block from the previous block's to this block's.
    const float invSampleRate = 1.0f / sampleRate;
    controls.mIncrementStart = mPreviousFrequency * invSampleRate;
    controls.mIncrementStep = (mFrequency - mPreviousFrequency) * invSampleRate * (1.0f / kBlock);

    if (firstBlock && mElapsedSamples > 0)
    {
        mPhase = AdvancePhase(mPhase, mElapsedSamples, mPreviousFrequency, sampleRate);
        mElapsedSamples = 0;
    }
    return controls;
}

// The block's frequency from pitch, keyboard, spread and tuning, held inside the playable range
// (a NaN from upstream counts as the lower limit).
float SyloOscillator::TargetFrequency(const ModuleInputs& inputs, float baseFrequency) const
{
    float pitch = inputs.mValue[kInputPitch] * kSemitonesPerPitchUnit;
    if (inputs.IsConnected(kInputKeyboardPitch))
        pitch += inputs.mValue[kInputKeyboardPitch] * kSemitonesPerKeyboardUnit;
    const ProgramWideInputs& program = inputs.mProgram;
    const float spread = program.mOscillatorSpread;
    if (spread != 0.0f)
        pitch += SpreadPosition(mHeader.Instance()) * (spread * kSpreadDepth) * kSpreadSemitones;

    float frequency = PitchRatio(pitch) * program.mTuningRatio * baseFrequency;
    if (!(frequency >= kMinFrequency))
        frequency = kMinFrequency;
    else if (frequency > kMaxFrequency)
        frequency = kMaxFrequency;
    return frequency;
}

void SyloOscillator::RenderSine(float* sine, float* syncOut, bool syncOn, const BlockControls& controls)
{
    if (!SYLO_ASSERT(!syncOn))
    {
        // No sync for the sine: the block stays silent rather than repeating stale samples.
        if (sine != nullptr)
            std::memset(sine, 0, kBlock * sizeof(float));
        std::memset(syncOut, 0, kBlock * sizeof(float));
        return;
    }
    float phase = mPhase;
    float phases[kBlock];
    for (int i = 0; i < kBlock; ++i)
    {
        const float increment = controls.mIncrementStart + controls.mIncrementStep * static_cast<float>(i);
        phase += increment;
        float syncValue = 0.0f;
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            syncValue = SyncOutValue(phase, increment);
        }
        syncOut[i] = syncValue;
        phases[i] = phase;
    }
    mPhase = phase;
    // The sine, only when it is heard, in a pass of its own: it has no serial dependency.
    if (sine != nullptr)
        for (int i = 0; i < kBlock; ++i)
            sine[i] = kSineLevel * SinTwoPi(phases[i]);
}

// The naive sawtooth and pulse with a band-limited step added at every edge: at the phase's
// wrap, where the phase crosses the pulse threshold, and where a sync pulse restarts the phase.
//
// The steps are added as the phase meets the edges, a sample's naive values after its own edge's
// steps, whenever that is: an entry still gets the residues of earlier edges first, then its own
// sample's edge, then its naive value, since a step only reaches forward from its edge.
template <bool kSawHeard, bool kPulseHeard, typename SampleFn>
inline void SyloOscillator::RunPhase(int blockStart, const float* syncIn, float* syncOut, const BlockControls& controls,
                                     SampleFn&& sample)
{
    // Clear the previous block's entries, which the steps of this block may reach.
    const int nextStart = blockStart ^ kBlock;
    ClearBlock(mSawRing + nextStart);
    ClearBlock(mPulseRing + nextStart);
    const float stepScale = static_cast<float>(kMinBlepOversampling) * mHeader.mGlobals->mSampleRate / mFrequency;
    const float threshold = mThreshold;
    float increments[kBlock];
    for (int i = 0; i < kBlock; ++i)
        increments[i] = controls.mIncrementStart + controls.mIncrementStep * static_cast<float>(i);
    float phase = mPhase;
    float pulseLevel = mPulseLevel;
    // Below this phase a sample has no edge of its own, unless a sync pulse arrives: the phase
    // rises, so it neither wraps nor, while the pulse is low, reaches the threshold. Anything
    // else (a NaN included) takes the full path.
    auto edgeLimit = [threshold](float level) { return level < 0.0f && threshold < 1.0f ? threshold : 1.0f; };
    float limit = edgeLimit(pulseLevel);
    // A block whose sync input brings no pulse runs the loop without looking at it.
    auto run = [&](auto syncPulses) {
        constexpr bool kSyncPulses = decltype(syncPulses)::value;
        for (int i = 0; i < kBlock; ++i)
        {
            const float increment = increments[i];
            const float next = phase + increment;
            if (__builtin_expect(next < limit && (!kSyncPulses || syncIn[i] == 0.0f), 1))
            {
                phase = next;
                syncOut[i] = 0.0f;
                sample(i, phase, pulseLevel);
                continue;
            }
            const int w = blockStart + i;
            // A ring that this block does not hear only needs the taps that reach the next block.
            const int sawFirstTap = kSawHeard ? 0 : kBlock - i;
            const int pulseFirstTap = kPulseHeard ? 0 : kBlock - i;
            phase = next;
            const bool wrapped = phase >= 1.0f;
            float syncValue = 0.0f;
            if (wrapped)
            {
                phase -= 1.0f;
                syncValue = SyncOutValue(phase, increment);
            }
            syncOut[i] = syncValue;

            if (kSyncPulses && syncIn[i] != 0.0f)
            {
                // Hard sync: restart at the master's sub-sample time since its wrap.
                const float s = syncIn[i];
                const float before = phase;
                phase = s * increment * (1.0f / kMinBlepOversampling);
                AddStep(mSawRing, w, s, before, sawFirstTap);
                if (pulseLevel > 0.0f)
                {
                    pulseLevel = -kPulseHalfHeight;
                    AddStep(mPulseRing, w, s, 1.0f, pulseFirstTap);
                }
            }
            else if (!wrapped)
            {
                if (phase >= threshold && pulseLevel < 0.0f)
                {
                    pulseLevel = kPulseHalfHeight;
                    AddStep(mPulseRing, w, (phase - threshold) * stepScale, -1.0f, pulseFirstTap);
                }
            }
            else
            {
                if (pulseLevel < 0.0f) // the threshold was crossed in this same sample
                    AddStep(mPulseRing, w, (phase + 1.0f - threshold) * stepScale, -1.0f, pulseFirstTap);
                pulseLevel = -kPulseHalfHeight;
                if (sawFirstTap == pulseFirstTap)
                    AddStepToBoth(mSawRing, mPulseRing, w, phase * stepScale);
                else
                {
                    // The same residues as the step added to both (1 x r is r).
                    AddStep(mSawRing, w, phase * stepScale, 1.0f, sawFirstTap);
                    AddStep(mPulseRing, w, phase * stepScale, 1.0f, pulseFirstTap);
                }
            }
            limit = edgeLimit(pulseLevel);
            sample(i, phase, pulseLevel);
        }
    };
    if (syncIn != nullptr && !AllZero(syncIn, kBlock))
        run(std::true_type{});
    else
        run(std::false_type{});
    mPhase = phase;
    mPulseLevel = pulseLevel;
    mRingIndex = nextStart;
}

// A block that hears neither ring still runs the phase and its edges: their steps reach into the
// next block's entries, which that block may hear. The block's own entries need no naive values,
// since nothing reads them: the next block clears them.
void SyloOscillator::RenderUnheard(int blockStart, const float* syncIn, float* syncOut, const BlockControls& controls)
{
    RunPhase<false, false>(blockStart, syncIn, syncOut, controls, [](int, float, float) {});
}

void SyloOscillator::WriteShaped(float* out, Shape shape, int blockStart, const float* sine, const float* syncIn,
                                 float* syncOut, const ModuleInputs& inputs, const BlockControls& controls)
{
    const float mix0 = controls.mMixStart;
    const float mix1 = controls.mMixEnd;

    // The level ramps from |m0| to |m1|, from 0 when the mix changes sign, so that the shape
    // that takes over fades in instead of jumping.
    LevelRamp ramp;
    const bool signFlip = (mix0 > 0.0f && mix1 < 0.0f) || (mix0 < 0.0f && mix1 > 0.0f);
    ramp.mLevel = signFlip ? 0.0f : std::fabs(mix0);
    ramp.mLevelStep = (std::fabs(mix1) - ramp.mLevel) * (1.0f / kBlock);
    const float amplitudeTarget =
        inputs.IsConnected(kInputAmplitude) ? (inputs.mValue[kInputAmplitude] > 0.0f ? inputs.mValue[kInputAmplitude] : 0.0f) : 1.0f;
    ramp.mAmplitude = mAmplitude;
    ramp.mAmplitudeStep = (amplitudeTarget - ramp.mAmplitude) * (1.0f / kBlock);

    switch (shape)
    {
    case Shape::kSawtooth:
        RenderSawtooth(out, blockStart, syncIn, syncOut, controls, ramp);
        break;
    case Shape::kPulse:
        RenderPulse(out, blockStart, syncIn, syncOut, controls, ramp);
        break;
    case Shape::kSine:
        for (int i = 0; i < kBlock; ++i)
        {
            out[i] = sine[i] * ramp.mLevel * ramp.mAmplitude;
            ramp.mLevel += ramp.mLevelStep;
            ramp.mAmplitude += ramp.mAmplitudeStep;
        }
        break;
    case Shape::kNoise:
        ShapeNoise(out, ramp);
        break;
    case Shape::kNone:
        return;
    }
    mAmplitude = amplitudeTarget;
}

// The sawtooth through the analog-style tone filter: the raw ramp, a low-passed copy for body and
// a little of what a second low-pass leaves above it for edge. Each sample is shaped as soon as
// the phase has reached it: the filter's recursion then overlaps the phase's. The sample's naive
// value is not stored back, since nothing reads the block's entries after it.
void SyloOscillator::RenderSawtooth(float* out, int blockStart, const float* syncIn, float* syncOut,
                                    const BlockControls& controls, LevelRamp ramp)
{
    UpdateTonePoles();
    const float c1 = mToneBodyCoefficient;
    const float c3 = mToneEdgeCoefficient;
    float a = mFilterA, b = mFilterB;
    const float* const saw = mSawRing + blockStart;
    // The loop carries only the recursions; the output is mixed from their states afterwards.
    float xs[kBlock], states[2 * kBlock];
    RunPhase<true, false>(blockStart, syncIn, syncOut, controls, [&](int i, float phase, float) {
        const float x = (saw[i] + (phase - 0.5f)) * ramp.mLevel * ramp.mAmplitude * kSawtoothGain;
        a = RecursionState(c1 * a + (1.0f - c1) * x);
        b = RecursionState(c3 * b + (1.0f - c3) * x);
        xs[i] = x;
        states[2 * i] = a;
        states[2 * i + 1] = b;
        ramp.mLevel += ramp.mLevelStep;
        ramp.mAmplitude += ramp.mAmplitudeStep;
    });
    for (int i = 0; i < kBlock; ++i)
        out[i] = kToneEdgeWeight * (xs[i] - states[2 * i + 1]) + kToneBodyWeight * states[2 * i] + kToneDirectWeight * xs[i];
    mFilterA = a;
    mFilterB = b;
    // The noise runs on by a value per sample as in the other shapes, so that the threshold
    // drift goes on where it would have been.
    mNoise.Skip<kBlock>();
}

// The pulse with a little high-passed sawtooth mixed in, through the same tone filter's body,
// shaped as the phase runs like the sawtooth.
void SyloOscillator::RenderPulse(float* out, int blockStart, const float* syncIn, float* syncOut,
                                 const BlockControls& controls, LevelRamp ramp)
{
    UpdateTonePoles();
    const float c1 = mToneBodyCoefficient;
    const float c2 = mPulseSawCoefficient;
    float a = mFilterA, d = mFilterD;
    const float* const sawRing = mSawRing + blockStart;
    const float* const pulseRing = mPulseRing + blockStart;
    float xs[kBlock], as[kBlock];
    RunPhase<true, true>(blockStart, syncIn, syncOut, controls, [&](int i, float phase, float pulseLevel) {
        const float saw = sawRing[i] + (phase - 0.5f);
        const float pulse = pulseRing[i] + pulseLevel;
        d = c2 * d + (1.0f - c2) * saw;
        const float x = (pulse * kPulseShare + (saw - d) * kPulseSawShare) * ramp.mLevel * ramp.mAmplitude * kPulseGain;
        a = c1 * a + (1.0f - c1) * x;
        xs[i] = x;
        as[i] = a;
        ramp.mLevel += ramp.mLevelStep;
        ramp.mAmplitude += ramp.mAmplitudeStep;
    });
    for (int i = 0; i < kBlock; ++i)
        out[i] = kToneBodyWeight * as[i] + kToneDirectWeight * xs[i];
    mFilterA = a;
    mFilterD = d;
    mNoise.Skip<kBlock>();
}

void SyloOscillator::UpdateTonePoles()
{
    const float sampleRate = mHeader.mGlobals->mSampleRate;
    if (sampleRate == mToneRate)
        return;
    const float rateFactor = kReferenceSampleRate / sampleRate;
    mToneBodyCoefficient = std::pow(kToneBodyPole, rateFactor);
    mToneEdgeCoefficient = std::pow(kToneEdgePole, rateFactor);
    mPulseSawCoefficient = std::pow(kPulseSawPole, rateFactor);
    mToneRate = sampleRate;
}

// White noise, a value of the generator per sample. The block's values are taken straight from
// the state at its start, each by its own jump, instead of one after the other.
void SyloOscillator::ShapeNoise(float* out, LevelRamp ramp)
{
    const uint32_t start = mNoise.mState;
    float values[kBlock];
    for (int i = 0; i < kBlock; ++i)
    {
        LcgNoise noise{kNoiseJumps.mMultiplier[i] * start + kNoiseJumps.mIncrement[i]};
        values[i] = noise.Unsigned();
    }
    mNoise.mState = kNoiseJumps.mMultiplier[kBlock - 1] * start + kNoiseJumps.mIncrement[kBlock - 1];
    for (int i = 0; i < kBlock; ++i)
    {
        out[i] = (values[i] - 0.5f) * kNoiseLevel * ramp.mLevel * ramp.mAmplitude;
        ramp.mLevel += ramp.mLevelStep;
        ramp.mAmplitude += ramp.mAmplitudeStep;
    }
}
} // namespace Sylo
