#include "AudioFramework/LumoV2/src/Common/SynthModules/MultiModeFilter.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/FastTanh.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/PitchTables.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>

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
    mTwoCosRate = std::numeric_limits<float>::quiet_NaN(); // equal to no rate: the next block computes it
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
    Lane lane;
    BeginBlock(inputs, lane);
    float y[kBlock];
    RunLane(lane, y);
    FinishBlock(lane, y, outputs);
}

void MultiModeFilter::BeginBlock(const ModuleInputs& inputs, Lane& lane)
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

    // The block's jitter value (unsigned reading: -0.5..1.5).
    mNoise.Next();
    const float jitter = mNoise.Unsigned() - 0.5f;

    // Cutoff word smoothing, 0.01 per block at 44.1 kHz.
    mCutoff = DenormalGuard(mCutoff + (cutoffWord - mCutoff) * 0.01f * 44100.0f / sampleRate);

    // Cutoff with keyboard tracking, modulation and jitter (NaN counts as the lower limit).
    const float semitones = ControlInput(inputs, kInputKeyboard) * 254.0f + ControlInput(inputs, kInputCutoff) * 80.0f + jitter * 0.1f;
    float cutoff = SemitoneRatio(semitones) * mCutoff;
    const float maxCutoff = kMaxCutoff < kMaxCutoffPerRate * sampleRate ? kMaxCutoff : kMaxCutoffPerRate * sampleRate;
    if (!(cutoff >= kMinCutoff))
        cutoff = kMinCutoff;
    else if (cutoff > maxCutoff)
        cutoff = maxCutoff;

    // Targets of the smoothed values.
    const float morphTarget = Clamp(morphWord + ControlInput(inputs, kInputMorph), 0.0f, 1.0f);
    const float gTarget = std::tan(kPi * cutoff / (2.0f * sampleRate));
    float kTarget = (1.0f - (resonanceWord + ControlInput(inputs, kInputResonance) + jitter * 0.01f)) * 1.9636412f + kMinDamping;
    kTarget = kTarget >= kMinDamping ? (kTarget <= kMaxDamping ? kTarget : kMaxDamping) : kMinDamping; // NaN: least damping
    const float compensation = cutoff > 5000.0f ? (cutoff - 5000.0f) * 0.0002f * 0.2f : 0.0f;
    const float weightTarget = bandPass ? 1.0f : 0.0f;

    // A first block starts at the targets; later blocks smooth towards them and ramp.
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

    // Where the final stage's 50 Hz sine starts this block; its step depends on the rate only.
    const float omega = kTwoPi * 50.0f / sampleRate;
    if (sampleRate != mTwoCosRate)
    {
        mTwoCos = 2.0f * std::cos(omega);
        mTwoCosRate = sampleRate;
    }
    mSinPrevious = std::sin(mPhase50 - omega);
    mSinCurrent = std::sin(mPhase50);

    lane.mInput = AudioInputOrSilence(inputs, kInputAudio);
    lane.mOwner = this;
    lane.mG = g0;
    lane.mK = k0;
    lane.mMorph = morph0;
    lane.mWeight = weight0;
    lane.mMorphStep = (mMorph - morph0) * (1.0f / kBlock);
    lane.mWeightStep = (mBandWeight - weight0) * (1.0f / kBlock);
    lane.mGStep = (mG - g0) * (1.0f / (kBlock * kSubSteps));
    lane.mKStep = (mK - k0) * (1.0f / (kBlock * kSubSteps));
    lane.mCompensation = compensation;
    lane.mBand = mBand;
    lane.mLow = mLow;
    lane.mPreviousInput = mPreviousInput;
}

namespace
{
// The kernel renders with flush-to-zero and denormals-are-zero: there the loops need no denormal
// guards, which sit on the recursion's critical path. Anywhere else (a module run on its own) they
// keep the states out of the subnormal range.
bool FlushesSubnormals()
{
    constexpr unsigned kFlushToZeroAndDenormalsAreZero = 0x8040u;
    return (_mm_getcsr() & kFlushToZeroAndDenormalsAreZero) == kFlushToZeroAndDenormalsAreZero;
}

template <bool kGuarded>
inline float LoopGuard(float value)
{
    return kGuarded ? DenormalGuard(value) : value;
}

// The final stage on one block of the filter's output, in place: a one-sample smoothing whose
// depth follows a 50 Hz sine, y_i - 0.025 (1 + sin) (y_i - y_(i-1)). The sine runs on its own
// recursion from the block's start that BeginBlock left in the owner. FinalStages does exactly
// these operations in this order on each lane: keep the two in step.
void FinalStage(MultiModeFilter& owner, float* y)
{
    const float twoCos = owner.mTwoCos;
    float sinPrevious = owner.mSinPrevious;
    float sinCurrent = owner.mSinCurrent;
    float previousY = owner.mPreviousOutput;
    for (int i = 0; i < kBlock; ++i)
    {
        const float raw = y[i];
        y[i] = raw - 0.025f * (1.0f + sinCurrent) * (raw - previousY);
        previousY = raw;
        const float sinNext = twoCos * sinCurrent - sinPrevious;
        sinPrevious = sinCurrent;
        sinCurrent = sinNext;
    }
    owner.mPreviousOutput = previousY;
}

// Two sub-steps per sample with the same input, tanh in the feedback path. VectorLanes::Sample
// does exactly these operations in this order on each lane: keep the two in step.
template <bool kGuarded>
void RunLaneLoop(MultiModeFilter::Lane& lane, float* y)
{
    const float* in = lane.mInput;
    const float compensation = lane.mCompensation;
    const float gStep = lane.mGStep;
    const float kStep = lane.mKStep;
    const float morphStep = lane.mMorphStep;
    const float weightStep = lane.mWeightStep;
    float band = lane.mBand;
    float low = lane.mLow;
    float previousInput = lane.mPreviousInput;
    float g = lane.mG;
    float k = lane.mK;
    float morph = lane.mMorph;
    float weight = lane.mWeight;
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
            const float newBand = LoopGuard<kGuarded>(bandPart + gain1 * v);
            const float newLow = LoopGuard<kGuarded>(lowPart + g2 * gain2 * v);
            band = newBand;
            low = newLow;
            lowSum += low;
            bandSum += band;
            highSum += x - low - k * band;
            g += gStep;
            k += kStep;
        }
        y[i] = ((lowSum * (1.0f - morph) + highSum * morph) * (1.0f - weight) + bandSum * weight) * 1.25f;
        morph = LoopGuard<kGuarded>(morph + morphStep);
        weight += weightStep;
    }
    lane.mBand = band;
    lane.mLow = low;
    lane.mPreviousInput = previousInput;
    if (lane.mOwner != nullptr)
        FinalStage(*lane.mOwner, y);
}
} // namespace

void MultiModeFilter::RunLane(Lane& lane, float* y)
{
    if (FlushesSubnormals())
        RunLaneLoop<false>(lane, y);
    else
        RunLaneLoop<true>(lane, y);
}

namespace
{
template <bool kGuarded>
inline __m128 Guard(__m128 v)
{
    if (!kGuarded)
        return v;
    const __m128 tiny = _mm_set1_ps(1e-25f);
    return _mm_sub_ps(_mm_add_ps(v, tiny), tiny);
}

// FastTanh on four lanes, operation for operation.
inline __m128 FastTanh4(__m128 x)
{
    const __m128 clamp = _mm_set1_ps(7.90531110763549805f);
    const __m128 negativeClamp = _mm_set1_ps(-7.90531110763549805f);
    // x > c ? c : (x < -c ? -c : x), NaN kept.
    const __m128 above = _mm_cmpgt_ps(x, clamp);
    const __m128 below = _mm_cmplt_ps(x, negativeClamp);
    x = _mm_or_ps(_mm_and_ps(below, negativeClamp), _mm_andnot_ps(below, x));
    x = _mm_or_ps(_mm_and_ps(above, clamp), _mm_andnot_ps(above, x));
    const __m128 y = _mm_mul_ps(x, x);
    const __m128 y2 = _mm_mul_ps(y, y);
    const __m128 y4 = _mm_mul_ps(y2, y2);
    const __m128 p01 = _mm_add_ps(_mm_set1_ps(4.89352455891786e-03f), _mm_mul_ps(_mm_set1_ps(6.37261928875436e-04f), y));
    const __m128 p23 = _mm_add_ps(_mm_set1_ps(1.48572235717979e-05f), _mm_mul_ps(_mm_set1_ps(5.12229709037114e-08f), y));
    const __m128 p45 = _mm_add_ps(_mm_set1_ps(-8.60467152213735e-11f), _mm_mul_ps(_mm_set1_ps(2.00018790482477e-13f), y));
    const __m128 p6 = _mm_set1_ps(-2.76076847742355e-16f);
    const __m128 p = _mm_mul_ps(
        x, _mm_add_ps(_mm_add_ps(p01, _mm_mul_ps(p23, y2)), _mm_mul_ps(_mm_add_ps(p45, _mm_mul_ps(p6, y2)), y4)));
    const __m128 q01 = _mm_add_ps(_mm_set1_ps(4.89352518554385e-03f), _mm_mul_ps(_mm_set1_ps(2.26843463243900e-03f), y));
    const __m128 q23 = _mm_add_ps(_mm_set1_ps(1.18534705686654e-04f), _mm_mul_ps(_mm_set1_ps(1.19825839466702e-06f), y));
    const __m128 q = _mm_add_ps(q01, _mm_mul_ps(q23, y2));
    return _mm_div_ps(p, q);
}

// Lanes that a group does not fill run on silence and are thrown away.
const MultiModeFilter::Lane kIdleLane = {kSilentBlock, nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         0.0f, 0.0f, 0.0f, 0.0f};
} // namespace

namespace
{
constexpr int kLanesPerVector = 4;

// Four lanes of the loop in one set of registers.
struct VectorLanes
{
    const float* mInput[kLanesPerVector];
    __m128 mCompensation, mGStep, mKStep, mMorphStep, mWeightStep;
    __m128 mBand, mLow, mPreviousInput, mG, mK, mMorph, mWeight;

    void Load(const MultiModeFilter::Lane* const* lane)
    {
        auto gather = [&](float MultiModeFilter::Lane::*member) {
            return _mm_setr_ps(lane[0]->*member, lane[1]->*member, lane[2]->*member, lane[3]->*member);
        };
        for (int l = 0; l < kLanesPerVector; ++l)
            mInput[l] = lane[l]->mInput;
        mCompensation = gather(&MultiModeFilter::Lane::mCompensation);
        mGStep = gather(&MultiModeFilter::Lane::mGStep);
        mKStep = gather(&MultiModeFilter::Lane::mKStep);
        mMorphStep = gather(&MultiModeFilter::Lane::mMorphStep);
        mWeightStep = gather(&MultiModeFilter::Lane::mWeightStep);
        mBand = gather(&MultiModeFilter::Lane::mBand);
        mLow = gather(&MultiModeFilter::Lane::mLow);
        mPreviousInput = gather(&MultiModeFilter::Lane::mPreviousInput);
        mG = gather(&MultiModeFilter::Lane::mG);
        mK = gather(&MultiModeFilter::Lane::mK);
        mMorph = gather(&MultiModeFilter::Lane::mMorph);
        mWeight = gather(&MultiModeFilter::Lane::mWeight);
    }

    // One output sample of each lane: RunLane's operations in RunLane's order. With kSameGains
    // every lane's compensation is +0 and its g never -0: then g2 is g bit for bit, and so is
    // gain2 gain1 ((g2 + k) and (k + g) are the same sum), which is not divided out twice.
    template <bool kGuarded, bool kSameGains>
    inline __m128 Sample(int i)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 two = _mm_set1_ps(2.0f);
        const __m128 x = _mm_setr_ps(mInput[0][i], mInput[1][i], mInput[2][i], mInput[3][i]);
        __m128 lowSum = _mm_setzero_ps();
        __m128 bandSum = _mm_setzero_ps();
        __m128 highSum = _mm_setzero_ps();
        for (int step = 0; step < kSubSteps; ++step)
        {
            const __m128 g2 = kSameGains ? mG : _mm_add_ps(mG, mCompensation);
            const __m128 kg = _mm_add_ps(mK, mG);
            const __m128 gain1 = _mm_div_ps(mG, _mm_add_ps(_mm_mul_ps(kg, mG), one));
            const __m128 gain2 = kSameGains ? gain1 : _mm_div_ps(g2, _mm_add_ps(_mm_mul_ps(_mm_add_ps(g2, mK), g2), one));
            const __m128 bandPart = _mm_sub_ps(mBand, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(gain1, two), kg), mBand));
            const __m128 lowPart = _mm_add_ps(mLow, _mm_mul_ps(_mm_mul_ps(two, gain2), mBand));
            const __m128 v = FastTanh4(_mm_sub_ps(_mm_add_ps(x, mPreviousInput), _mm_mul_ps(two, mLow)));
            mPreviousInput = x;
            mBand = Guard<kGuarded>(_mm_add_ps(bandPart, _mm_mul_ps(gain1, v)));
            mLow = Guard<kGuarded>(_mm_add_ps(lowPart, _mm_mul_ps(_mm_mul_ps(g2, gain2), v)));
            lowSum = _mm_add_ps(lowSum, mLow);
            bandSum = _mm_add_ps(bandSum, mBand);
            highSum = _mm_add_ps(highSum, _mm_sub_ps(_mm_sub_ps(x, mLow), _mm_mul_ps(mK, mBand)));
            mG = _mm_add_ps(mG, mGStep);
            mK = _mm_add_ps(mK, mKStep);
        }
        const __m128 blend = _mm_add_ps(_mm_mul_ps(lowSum, _mm_sub_ps(one, mMorph)), _mm_mul_ps(highSum, mMorph));
        const __m128 value = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(blend, _mm_sub_ps(one, mWeight)), _mm_mul_ps(bandSum, mWeight)),
                                        _mm_set1_ps(1.25f));
        mMorph = Guard<kGuarded>(_mm_add_ps(mMorph, mMorphStep));
        mWeight = _mm_add_ps(mWeight, mWeightStep);
        return value;
    }

    void Store(MultiModeFilter::Lane* const* lane, int count) const
    {
        alignas(16) float state[3][kLanesPerVector];
        _mm_store_ps(state[0], mBand);
        _mm_store_ps(state[1], mLow);
        _mm_store_ps(state[2], mPreviousInput);
        for (int l = 0; l < count; ++l)
        {
            lane[l]->mBand = state[0][l];
            lane[l]->mLow = state[1][l];
            lane[l]->mPreviousInput = state[2][l];
        }
    }
};

// FinalStage on four lanes of the interleaved block out[i][0..3] (row stride kStride), operation
// for operation. Lanes without an owner keep the filter's output.
template <int kVectors, int kStride>
void FinalStages(MultiModeFilter::Lane* const* lane, float (*out)[kStride])
{
    __m128 sinPrevious[kVectors], sinCurrent[kVectors], twoCos[kVectors], previousY[kVectors], owned[kVectors];
    for (int v = 0; v < kVectors; ++v)
    {
        alignas(16) float seeds[5][kLanesPerVector];
        for (int l = 0; l < kLanesPerVector; ++l)
        {
            const MultiModeFilter* owner = lane[v * kLanesPerVector + l]->mOwner;
            seeds[0][l] = owner != nullptr ? owner->mSinPrevious : 0.0f;
            seeds[1][l] = owner != nullptr ? owner->mSinCurrent : 0.0f;
            seeds[2][l] = owner != nullptr ? owner->mTwoCos : 0.0f;
            seeds[3][l] = owner != nullptr ? owner->mPreviousOutput : 0.0f;
            uint32_t mask = owner != nullptr ? ~0u : 0u;
            std::memcpy(&seeds[4][l], &mask, sizeof(mask));
        }
        sinPrevious[v] = _mm_load_ps(seeds[0]);
        sinCurrent[v] = _mm_load_ps(seeds[1]);
        twoCos[v] = _mm_load_ps(seeds[2]);
        previousY[v] = _mm_load_ps(seeds[3]);
        owned[v] = _mm_load_ps(seeds[4]);
    }
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 depth = _mm_set1_ps(0.025f);
    for (int i = 0; i < kBlock; ++i)
        for (int v = 0; v < kVectors; ++v)
        {
            float* row = out[i] + v * kLanesPerVector;
            const __m128 raw = _mm_load_ps(row);
            const __m128 smoothed =
                _mm_sub_ps(raw, _mm_mul_ps(_mm_mul_ps(depth, _mm_add_ps(one, sinCurrent[v])), _mm_sub_ps(raw, previousY[v])));
            _mm_store_ps(row, _mm_or_ps(_mm_and_ps(owned[v], smoothed), _mm_andnot_ps(owned[v], raw)));
            previousY[v] = raw;
            const __m128 sinNext = _mm_sub_ps(_mm_mul_ps(twoCos[v], sinCurrent[v]), sinPrevious[v]);
            sinPrevious[v] = sinCurrent[v];
            sinCurrent[v] = sinNext;
        }
    for (int v = 0; v < kVectors; ++v)
    {
        alignas(16) float last[kLanesPerVector];
        _mm_store_ps(last, previousY[v]);
        for (int l = 0; l < kLanesPerVector; ++l)
            if (MultiModeFilter* owner = lane[v * kLanesPerVector + l]->mOwner)
                owner->mPreviousOutput = last[l];
    }
}

// Whether a lane's loop may take gain2 as gain1 (see VectorLanes::Sample): a compensation of +0
// (cutoffs up to 5 kHz) and a g that is not -0 (g only grows from it by additions, and a sum is
// -0 only when both terms are).
bool SameGains(const MultiModeFilter::Lane& lane)
{
    return SameBits(lane.mCompensation, 0.0f) && !SameBits(lane.mG, -0.0f);
}

// The loops of vectorCount x 4 lanes. Two sets of registers in one loop keep the processor busy
// while each set waits on its own recursion.
template <int kVectors, bool kGuarded, bool kSameGains>
void RunVectorLoops(VectorLanes* vectors, float (*out)[kVectors * kLanesPerVector])
{
    for (int i = 0; i < kBlock; ++i)
        for (int v = 0; v < kVectors; ++v)
            _mm_store_ps(out[i] + v * kLanesPerVector, vectors[v].template Sample<kGuarded, kSameGains>(i));
}

template <int kVectors, bool kGuarded>
void RunVectors(MultiModeFilter::Lane* const* lanes, float* const* y, int count)
{
    constexpr int kLanes = kVectors * kLanesPerVector;
    MultiModeFilter::Lane idle[kLanes];
    MultiModeFilter::Lane* lane[kLanes];
    for (int l = 0; l < kLanes; ++l)
    {
        idle[l] = kIdleLane;
        lane[l] = l < count ? lanes[l] : &idle[l];
    }
    VectorLanes vectors[kVectors];
    for (int v = 0; v < kVectors; ++v)
        vectors[v].Load(lane + v * kLanesPerVector);
    alignas(16) float out[kBlock][kLanes];
    bool sameGains = true;
    for (int l = 0; l < kLanes; ++l)
        sameGains = sameGains && SameGains(*lane[l]);
    if (sameGains)
        RunVectorLoops<kVectors, kGuarded, true>(vectors, out);
    else
        RunVectorLoops<kVectors, kGuarded, false>(vectors, out);
    for (int v = 0; v < kVectors; ++v)
        vectors[v].Store(lane + v * kLanesPerVector, kLanesPerVector);
    FinalStages<kVectors, kLanes>(lane, out);
    for (int l = 0; l < count; ++l)
        for (int i = 0; i < kBlock; ++i)
            y[l][i] = out[i][l];
}
} // namespace

void MultiModeFilter::RunLanes(Lane* const* lanes, float* const* y, int count)
{
    if (count == 1)
    {
        // A lone voice is faster in scalar registers than with three idle lanes beside it.
        RunLane(*lanes[0], y[0]);
        return;
    }
    const bool flushes = FlushesSubnormals();
    if (count <= kLanesPerVector)
        flushes ? RunVectors<1, false>(lanes, y, count) : RunVectors<1, true>(lanes, y, count);
    else
        flushes ? RunVectors<2, false>(lanes, y, count) : RunVectors<2, true>(lanes, y, count);
}

void MultiModeFilter::FinishBlock(const Lane& lane, const float* y, ModuleOutputs& outputs)
{
    mBand = lane.mBand;
    mLow = lane.mLow;
    mPreviousInput = lane.mPreviousInput;

    // The loop has run the final stage already (this filter owns the lane). Copied in vector
    // stores: a library call costs more than the copy.
    if (float* out = outputs.mBuffer[0])
        for (int i = 0; i < kBlock; i += 4)
            _mm_storeu_ps(out + i, _mm_loadu_ps(y + i));
    const float omega = kTwoPi * 50.0f / mHeader.mGlobals->mSampleRate;
    mPhase50 += kBlock * omega;
    if (mPhase50 >= kTwoPi)
        mPhase50 = std::fmod(mPhase50, kTwoPi);
}
} // namespace Sylo
