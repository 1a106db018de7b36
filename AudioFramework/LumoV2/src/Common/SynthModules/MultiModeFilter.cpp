#include "AudioFramework/LumoV2/src/Common/SynthModules/MultiModeFilter.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/FastTanh.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/FilterLaneLoops.h"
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
// The SSE registers of the lane loops: four lanes each.
struct SseLanes
{
    using T = __m128;
    static constexpr int kWidth = 4;
    static T Set1(float value) { return _mm_set1_ps(value); }
    static T Zero() { return _mm_setzero_ps(); }
    static T Load(const float* values) { return _mm_load_ps(values); }
    static void Store(float* values, T v) { _mm_store_ps(values, v); }
    static T Gather(const float* const* rows, int i) { return _mm_setr_ps(rows[0][i], rows[1][i], rows[2][i], rows[3][i]); }
    static T Add(T a, T b) { return _mm_add_ps(a, b); }
    static T Sub(T a, T b) { return _mm_sub_ps(a, b); }
    static T Mul(T a, T b) { return _mm_mul_ps(a, b); }
    static T Div(T a, T b) { return _mm_div_ps(a, b); }
    static T And(T a, T b) { return _mm_and_ps(a, b); }
    static T Or(T a, T b) { return _mm_or_ps(a, b); }
    static T AndNot(T mask, T x) { return _mm_andnot_ps(mask, x); }
    static T CmpGt(T a, T b) { return _mm_cmpgt_ps(a, b); }
    static T CmpLt(T a, T b) { return _mm_cmplt_ps(a, b); }
};

// Whether a lane's loop may take gain2 as gain1 (see VectorLanes::Sample): a compensation of +0
// (cutoffs up to 5 kHz) and a g that is not -0 (g only grows from it by additions, and a sum is
// -0 only when both terms are).
bool SameGains(const MultiModeFilter::Lane& lane)
{
    return SameBits(lane.mCompensation, 0.0f) && !SameBits(lane.mG, -0.0f);
}

bool SameGains(MultiModeFilter::Lane* const* lanes, int count)
{
    bool same = true;
    for (int l = 0; l < count; ++l)
        same = same && SameGains(*lanes[l]);
    return same;
}

// Asked once when the library loads, not on the audio thread's first block (a function's static
// would be set up under a guard there).
bool AskProcessorForAvx()
{
    __builtin_cpu_init(); // static constructors may run before the compiler's own
    return __builtin_cpu_supports("avx");
}
const bool kProcessorHasAvx = AskProcessorForAvx();
} // namespace

void MultiModeFilter::RunLanes(Lane* const* lanes, float* const* y, int count)
{
    if (count == 1)
    {
        // A lone voice is faster in scalar registers than with three idle lanes beside it.
        RunLane(*lanes[0], y[0]);
        return;
    }
    const bool guarded = !FlushesSubnormals();
    // Unfilled lanes run on silence and do not change the others: a group's sameness is that of
    // the lanes it holds, as a lone lane's would be.
    if (kProcessorHasAvx && count > kNarrowLanesPerGroup / 2)
    {
        RunFilterLanesWide(lanes, y, count, guarded, SameGains(lanes, count));
        return;
    }
    RunLanesNarrow(lanes, y, count);
}

void MultiModeFilter::RunLanesNarrow(Lane* const* lanes, float* const* y, int count)
{
    const bool guarded = !FlushesSubnormals();
    for (int first = 0; first < count; first += kNarrowLanesPerGroup)
    {
        const int here = count - first < kNarrowLanesPerGroup ? count - first : kNarrowLanesPerGroup;
        if (here == 1)
            RunLane(*lanes[first], y[first]);
        else
            FilterLaneLoops::RunGroup<SseLanes>(lanes + first, y + first, here, guarded, SameGains(lanes + first, here));
    }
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
