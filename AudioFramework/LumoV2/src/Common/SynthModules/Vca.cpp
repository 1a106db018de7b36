#include "AudioFramework/LumoV2/src/Common/SynthModules/Vca.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModuleCommon.h"

#include <array>
#include <atomic>
#include <cmath>
#include <emmintrin.h>

namespace Sylo
{
namespace
{
constexpr int kBlock = kKernelBlockSize;

// A generator shared by every VCA of the process: a tiny noise that keeps the DC blocker's state
// out of the denormal range. Only its statistics matter, so two kernels rendering on two threads
// may lose each other's steps; the atomic keeps that free of undefined behaviour.
std::atomic<uint32_t> sSharedNoise{0x2545F491u};

// The start ramp: r_i = (sin(i pi / 32 - pi / 2) + 1) / 2, from 0 to nearly 1.
const std::array<float, kBlock>& StartRamp()
{
    static const std::array<float, kBlock> ramp = [] {
        std::array<float, kBlock> r{};
        for (int i = 0; i < kBlock; ++i)
            r[i] = static_cast<float>((std::sin(i * 3.14159265358979 / kBlock - 3.14159265358979 / 2.0) + 1.0) * 0.5);
        return r;
    }();
    return ramp;
}

} // namespace

void Vca::Init(KernelGlobals* globals, VcaParameters* parameters, int instance, uint32_t noiseSeed)
{
    const bool keepState = mHeader.KeepsState();
    mHeader.Init(globals, parameters, ModuleKind::kVca, instance);
    StartRamp(); // built here, never on the first processed block
    mNoise.mState = noiseSeed;
    mNoise.Next();
    mSpread = mNoise.Unsigned();
    mPreviousTarget = 0.0f;
    // The coefficient depends on the rate only; a keep-state start after a rate change gets the
    // new one as well.
    mHighPassCoefficient = static_cast<float>(std::pow(4.0, -64.0 / globals->mSampleRate));
    mHighPassComplement = 1.0f - mHighPassCoefficient;
    if (keepState)
        return;
    mHighPass = 0.0f;
    mLeftGain = 0.75f;
    mRightGain = 0.75f;
    mGain = 1.0f;
}

uint32_t Vca::SharedNoiseState()
{
    return sSharedNoise.load(std::memory_order_relaxed);
}

void Vca::SetSharedNoiseState(uint32_t state)
{
    sSharedNoise.store(state, std::memory_order_relaxed);
}

void Vca::Process(const ModuleInputs& inputs, ModuleOutputs& outputs)
{
    Lane lane;
    if (!BeginBlock(inputs, lane))
        return;
    float mono[kBlock];
    RunLane(lane, mono);
    FinishBlock(lane, mono, outputs);
}

bool Vca::BeginBlock(const ModuleInputs& inputs, Lane& lane)
{
    const VcaParameters& parameters = *static_cast<const VcaParameters*>(mHeader.mParameters);
    if (parameters.mOn == 0)
        return false;
    const float* in = inputs.IsConnected(kInputAudio) ? inputs.mAudio[kInputAudio] : nullptr;
    const float inputGain = inputs.mAudioGain[kInputAudio];
    if (in == nullptr || inputGain == 0.0f)
        return false;
    const bool firstBlock = mHeader.IsFirstBlock();

    // The target gain ramps across the block.
    const float amplitude = inputs.IsConnected(kInputAmplitude) ? inputs.mValue[kInputAmplitude] : 1.0f;
    const float levelModulation = inputs.IsConnected(kInputLevel) ? inputs.mValue[kInputLevel] : 0.0f;
    float target = (levelModulation + 1.0f) * amplitude * parameters.mLevel;
    if (!(target > 0.0f))
        target = 0.0f;
    if (firstBlock)
        mPreviousTarget = target;
    mTarget = target;

    // The spread gives each voice its own level, as the VCAs of separate voice cards would.
    const float spreadAmount = inputs.mProgram.mVcaSpread;

    lane.mInput = in;
    lane.mOwner = this;
    lane.mInputGain = inputGain;
    lane.mCoefficient = mHighPassCoefficient;
    lane.mComplement = mHighPassComplement;
    lane.mSpread = spreadAmount * mSpread * 0.3f * 0.5f + 0.5f;
    lane.mPreviousTarget = mPreviousTarget;
    lane.mTargetStep = (target - mPreviousTarget) * (1.0f / kBlock);
    lane.mHighPass = mHighPass;
    lane.mGain = mGain;
    lane.mNoise = mNoise.mState;
    // This block's run of the shared generator, taken now so that the runs keep the VCAs' order.
    LcgNoise shared{sSharedNoise.load(std::memory_order_relaxed)};
    lane.mSharedNoise = shared.mState;
    shared.Skip<kBlock>();
    sSharedNoise.store(shared.mState, std::memory_order_relaxed);

    // The pan gains the block ramps to.
    const float panModulation = inputs.IsConnected(kInputPan) ? inputs.mValue[kInputPan] : 0.0f;
    const float pan = Clamp(parameters.mPan + 2.0f * panModulation, -0.5f, 0.5f);
    mLeftTarget = VcaLeftGain(pan);
    mRightTarget = VcaRightGain(pan);
    return true;
}

namespace
{
#if SYLO_KERNEL_FLUSHES_DENORMALS
// The blocker's floor noise is below 1.5e-20; added to a value of at least 2^-40 (half its unit in
// the last place is 2.7e-20 or more, on both sides) it rounds back to that value.
constexpr float kFloorVanishes = 0x1p-40f;

// The loop of a block in which the gain holds, its recursion carrying the DC blocker alone: where
// every state before the floor noise is at least 2^-40 in size, adding the noise changes
// nothing, so the states, the output and the voice's generator come out as RunLane's loop gives
// them (the shared generator's run was taken already). False, with the lane untouched, for a
// block that comes nearer to 0 than that (or is not a number): it takes the whole loop.
bool RunHeldGainLane(Vca::Lane& lane, float gain, float* __restrict mono)
{
    const float* in = lane.mInput;
    const float inputGain = lane.mInputGain;
    const float c = lane.mCoefficient;
    const float oneMinusC = lane.mComplement;
    float h = lane.mHighPass;
    LcgNoise noise{lane.mNoise};
    float u[kBlock];
    float states[kBlock];
    bool floorVanishes = true;
    for (int i = 0; i < kBlock; ++i)
    {
        noise.Next();
        u[i] = inputGain * in[i] + (noise.Unsigned() - 0.5f) * 1.5e-4f;
        h = u[i] * oneMinusC + h * c;
        states[i] = h;
        floorVanishes = floorVanishes && std::fabs(h) >= kFloorVanishes;
    }
    if (!floorVanishes)
        return false;
    const float spread = lane.mSpread;
    for (int i = 0; i < kBlock; ++i)
        mono[i] = (u[i] - states[i]) * spread * gain;
    lane.mHighPass = h;
    lane.mNoise = noise.mState;
    return true;
}
#endif
} // namespace

// DC blocker, a faint noise floor on the input and gain smoothing; a far smaller noise in the
// blocker's state keeps it from decaying into the slow denormal range. LaneVectors::Sample does
// exactly these operations in this order on each lane: keep the two in step.
void Vca::RunLane(Lane& lane, float* __restrict mono)
{
#if SYLO_KERNEL_FLUSHES_DENORMALS
    // A gain that has reached its fixed point under a target that does not move stays where it is
    // for the whole block (each step repeats the last); such a block needs no gain recursion.
    if (SameBits(lane.mTargetStep, 0.0f))
    {
        const float target = lane.mPreviousTarget + lane.mTargetStep;
        if (SameBits(SmoothTowards(lane.mGain, target, 0.25f), lane.mGain) && RunHeldGainLane(lane, lane.mGain, mono))
            return;
    }
#endif
    const float* in = lane.mInput;
    const float inputGain = lane.mInputGain;
    const float c = lane.mCoefficient;
    const float oneMinusC = lane.mComplement;
    const float spread = lane.mSpread;
    const float previousTarget = lane.mPreviousTarget;
    const float targetStep = lane.mTargetStep;
    float h = lane.mHighPass;
    float gain = lane.mGain;
    LcgNoise noise{lane.mNoise};
    LcgNoise shared{lane.mSharedNoise};
    for (int i = 0; i < kBlock; ++i)
    {
        noise.Next();
        const float u = inputGain * in[i] + (noise.Unsigned() - 0.5f) * 1.5e-4f;
        shared.Next();
        h = RecursionState(u * oneMinusC + h * c + (shared.Unsigned() - 0.5f) * 1e-20f);
        gain = RecursionState(SmoothTowards(gain, previousTarget + static_cast<float>(i + 1) * targetStep, 0.25f));
        mono[i] = RecursionState((u - h) * spread * gain);
    }
    lane.mHighPass = h;
    lane.mGain = gain;
    lane.mNoise = noise.mState;
}

namespace
{
constexpr int kLanesPerVector = 4;

// x * a mod 2^32 in each lane (SSE2 has no 32-bit multiply keeping the low half).
inline __m128i MultiplyLow(__m128i x, __m128i a)
{
    const __m128i even = _mm_mul_epu32(x, a);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(x, 32), _mm_srli_epi64(a, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// LcgNoise::Unsigned on four states: the 32-bit unsigned value rounded once to a float (its
// two 16-bit halves convert exactly; their sum rounds as the scalar conversion does), x 2^-31.
inline __m128 Unsigned(__m128i state)
{
    const __m128 high = _mm_cvtepi32_ps(_mm_srli_epi32(state, 16));
    const __m128 low = _mm_cvtepi32_ps(_mm_and_si128(state, _mm_set1_epi32(0xFFFF)));
    const __m128 value = _mm_add_ps(_mm_mul_ps(high, _mm_set1_ps(65536.0f)), low);
    return _mm_mul_ps(value, _mm_set1_ps(1.0f / 2147483648.0f));
}

// Lanes that a group does not fill run on silence and are thrown away.
const Vca::Lane kIdleLane = {kSilentBlock, nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0u, 0u};

// Four lanes of the loop in one set of registers.
struct LaneVectors
{
    const float* mInput[kLanesPerVector];
    __m128 mInputGain, mCoefficient, mComplement, mSpread, mPreviousTarget, mTargetStep, mHighPass, mGain;
    __m128i mNoise, mShared;

    void Load(const Vca::Lane* const* lane)
    {
        auto gather = [&](float Vca::Lane::*member) {
            return _mm_setr_ps(lane[0]->*member, lane[1]->*member, lane[2]->*member, lane[3]->*member);
        };
        for (int l = 0; l < kLanesPerVector; ++l)
            mInput[l] = lane[l]->mInput;
        mInputGain = gather(&Vca::Lane::mInputGain);
        mCoefficient = gather(&Vca::Lane::mCoefficient);
        mComplement = gather(&Vca::Lane::mComplement);
        mSpread = gather(&Vca::Lane::mSpread);
        mPreviousTarget = gather(&Vca::Lane::mPreviousTarget);
        mTargetStep = gather(&Vca::Lane::mTargetStep);
        mHighPass = gather(&Vca::Lane::mHighPass);
        mGain = gather(&Vca::Lane::mGain);
        mNoise = _mm_setr_epi32(static_cast<int>(lane[0]->mNoise), static_cast<int>(lane[1]->mNoise),
                                static_cast<int>(lane[2]->mNoise), static_cast<int>(lane[3]->mNoise));
        mShared = _mm_setr_epi32(static_cast<int>(lane[0]->mSharedNoise), static_cast<int>(lane[1]->mSharedNoise),
                                 static_cast<int>(lane[2]->mSharedNoise), static_cast<int>(lane[3]->mSharedNoise));
    }

    // One mono sample of each lane: RunLane's operations in RunLane's order (the kernel's
    // floating-point mode makes RecursionState a plain value on this processor).
    inline __m128 Sample(int i, __m128 position)
    {
        static_assert(SYLO_KERNEL_FLUSHES_DENORMALS, "the lanes keep no denormal guard");
        const __m128i multiplier = _mm_set1_epi32(static_cast<int>(LcgNoise::kMultiplier));
        const __m128i increment = _mm_set1_epi32(static_cast<int>(LcgNoise::kIncrement));
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 x = _mm_setr_ps(mInput[0][i], mInput[1][i], mInput[2][i], mInput[3][i]);
        mNoise = _mm_add_epi32(MultiplyLow(mNoise, multiplier), increment);
        const __m128 u = _mm_add_ps(_mm_mul_ps(mInputGain, x), _mm_mul_ps(_mm_sub_ps(Unsigned(mNoise), half), _mm_set1_ps(1.5e-4f)));
        mShared = _mm_add_epi32(MultiplyLow(mShared, multiplier), increment);
        const __m128 floor = _mm_mul_ps(_mm_sub_ps(Unsigned(mShared), half), _mm_set1_ps(1e-20f));
        mHighPass = _mm_add_ps(_mm_add_ps(_mm_mul_ps(u, mComplement), _mm_mul_ps(mHighPass, mCoefficient)), floor);
        const __m128 target = _mm_add_ps(mPreviousTarget, _mm_mul_ps(position, mTargetStep));
        mGain = _mm_add_ps(mGain, _mm_mul_ps(_mm_sub_ps(target, mGain), _mm_set1_ps(0.25f)));
        return _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(u, mHighPass), mSpread), mGain);
    }

    void Store(Vca::Lane* const* lane) const
    {
        alignas(16) float state[2][kLanesPerVector];
        alignas(16) uint32_t noise[kLanesPerVector];
        _mm_store_ps(state[0], mHighPass);
        _mm_store_ps(state[1], mGain);
        _mm_store_si128(reinterpret_cast<__m128i*>(noise), mNoise);
        for (int l = 0; l < kLanesPerVector; ++l)
        {
            lane[l]->mHighPass = state[0][l];
            lane[l]->mGain = state[1][l];
            lane[l]->mNoise = noise[l];
        }
    }
};

// The loops of kVectors x 4 lanes; the sets of registers interleave, each waiting on its own
// recursions.
template <int kVectors>
void RunLaneVectors(Vca::Lane* const* lanes, float* const* mono, int count)
{
    constexpr int kLanes = kVectors * kLanesPerVector;
    Vca::Lane idle[kLanes];
    Vca::Lane* lane[kLanes];
    for (int l = 0; l < kLanes; ++l)
    {
        idle[l] = kIdleLane;
        lane[l] = l < count ? lanes[l] : &idle[l];
    }
    LaneVectors vectors[kVectors];
    for (int v = 0; v < kVectors; ++v)
        vectors[v].Load(lane + v * kLanesPerVector);
    alignas(16) float out[kBlock][kLanes];
    __m128 position = _mm_set1_ps(1.0f); // i + 1, exact
    for (int i = 0; i < kBlock; ++i)
    {
        for (int v = 0; v < kVectors; ++v)
            _mm_store_ps(out[i] + v * kLanesPerVector, vectors[v].Sample(i, position));
        position = _mm_add_ps(position, _mm_set1_ps(1.0f));
    }
    for (int v = 0; v < kVectors; ++v)
        vectors[v].Store(lane + v * kLanesPerVector);
    for (int l = 0; l < count; ++l)
        for (int i = 0; i < kBlock; ++i)
            mono[l][i] = out[i][l];
}
} // namespace

void Vca::RunLanes(Lane* const* lanes, float* const* mono, int count)
{
    if (count == 1)
        RunLane(*lanes[0], mono[0]);
    else if (count <= kLanesPerVector)
        RunLaneVectors<1>(lanes, mono, count);
    else
        RunLaneVectors<2>(lanes, mono, count);
}

void Vca::FinishBlock(const Lane& lane, float* __restrict mono, ModuleOutputs& outputs)
{
    const bool firstBlock = mHeader.IsFirstBlock();
    mHighPass = lane.mHighPass;
    mGain = lane.mGain;
    mNoise.mState = lane.mNoise;
    mPreviousTarget = mTarget;

    // Start and stop ramps, so that a voice taken or stolen does not click.
    const uint32_t rampByte = mHeader.mHeaderWord & ModuleHeader::kRampMask;
    if (rampByte == kRampStart)
    {
        const auto& ramp = StartRamp();
        for (int i = 0; i < kBlock; ++i)
            mono[i] *= ramp[i];
        mHeader.mHeaderWord &= ~ModuleHeader::kRampMask;
    }
    else if (rampByte == kRampStop)
    {
        const auto& ramp = StartRamp();
        for (int i = 0; i < kBlock; ++i)
            mono[i] *= 1.0f - ramp[i];
    }

    // Pan into the voice mix, each side ramped from the previous block's gain.
    const float left = mLeftTarget;
    const float right = mRightTarget;
    if (firstBlock)
    {
        mLeftGain = left;
        mRightGain = right;
    }
    const float leftStart = mLeftGain;
    const float rightStart = mRightGain;
    const float leftStep = (left - leftStart) * (1.0f / kBlock);
    const float rightStep = (right - rightStart) * (1.0f / kBlock);
    if (float* out = outputs.mBuffer[0])
        for (int i = 0; i < kBlock; ++i)
            out[i] += mono[i] * (leftStart + static_cast<float>(i + 1) * leftStep);
    if (float* out = outputs.mBuffer[1])
        for (int i = 0; i < kBlock; ++i)
            out[i] += mono[i] * (rightStart + static_cast<float>(i + 1) * rightStep);
    mLeftGain = left;
    mRightGain = right;
}
} // namespace Sylo
