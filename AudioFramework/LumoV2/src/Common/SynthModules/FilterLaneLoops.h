#pragma once
// The filter's sample loop and final stage for several voices side by side, written once for any
// register width. A translation unit supplies the register operations as a small struct V (the
// type T, its width kWidth in floats and the operations below) and instantiates RunVectors with
// it: the SSE unit with four floats, the AVX unit (built for AVX alone and called only where the
// processor has it) with eight. Everything here is a template on V, so the AVX unit's code never
// stands in for the SSE unit's. Each lane does RunLane's operations in RunLane's order: keep the
// two in step.
//
// V provides: T Set1(float), Zero(), Load(const float*), Store(float*, T), Gather(rows, i) (the
// lanes' rows[l][i]), Add, Sub, Mul, Div, And, Or, AndNot(mask, x) = ~mask & x, CmpGt, CmpLt.
#include "AudioFramework/LumoV2/src/Common/SynthModules/MultiModeFilter.h"

#include <cstdint>
#include <cstring>

namespace Sylo
{
namespace FilterLaneLoops
{
constexpr int kBlock = kKernelBlockSize;
constexpr int kSubSteps = 2;

template <class V, bool kGuarded>
inline typename V::T Guard(typename V::T v)
{
    if (!kGuarded)
        return v;
    const typename V::T tiny = V::Set1(1e-25f);
    return V::Sub(V::Add(v, tiny), tiny);
}

// FastTanh on every lane, operation for operation.
template <class V>
inline typename V::T Tanh(typename V::T x)
{
    using T = typename V::T;
    const T clamp = V::Set1(7.90531110763549805f);
    const T negativeClamp = V::Set1(-7.90531110763549805f);
    // x > c ? c : (x < -c ? -c : x), NaN kept.
    const T above = V::CmpGt(x, clamp);
    const T below = V::CmpLt(x, negativeClamp);
    x = V::Or(V::And(below, negativeClamp), V::AndNot(below, x));
    x = V::Or(V::And(above, clamp), V::AndNot(above, x));
    const T y = V::Mul(x, x);
    const T y2 = V::Mul(y, y);
    const T y4 = V::Mul(y2, y2);
    const T p01 = V::Add(V::Set1(4.89352455891786e-03f), V::Mul(V::Set1(6.37261928875436e-04f), y));
    const T p23 = V::Add(V::Set1(1.48572235717979e-05f), V::Mul(V::Set1(5.12229709037114e-08f), y));
    const T p45 = V::Add(V::Set1(-8.60467152213735e-11f), V::Mul(V::Set1(2.00018790482477e-13f), y));
    const T p6 = V::Set1(-2.76076847742355e-16f);
    const T p = V::Mul(x, V::Add(V::Add(p01, V::Mul(p23, y2)), V::Mul(V::Add(p45, V::Mul(p6, y2)), y4)));
    const T q01 = V::Add(V::Set1(4.89352518554385e-03f), V::Mul(V::Set1(2.26843463243900e-03f), y));
    const T q23 = V::Add(V::Set1(1.18534705686654e-04f), V::Mul(V::Set1(1.19825839466702e-06f), y));
    const T q = V::Add(q01, V::Mul(q23, y2));
    return V::Div(p, q);
}

// One register's lanes of the loop.
template <class V>
struct VectorLanes
{
    using T = typename V::T;
    static constexpr int kWidth = V::kWidth;

    const float* mInput[kWidth];
    T mCompensation, mGStep, mKStep, mMorphStep, mWeightStep;
    T mBand, mLow, mPreviousInput, mG, mK, mMorph, mWeight;

    void Load(const MultiModeFilter::Lane* const* lane)
    {
        auto gather = [&](float MultiModeFilter::Lane::*member)
        {
            alignas(32) float values[kWidth];
            for (int l = 0; l < kWidth; ++l)
                values[l] = lane[l]->*member;
            return V::Load(values);
        };
        for (int l = 0; l < kWidth; ++l)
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

    // One output sample of each lane. With kSameGains every lane's compensation is +0 and its g
    // never -0: then g2 is g bit for bit, and so is gain2 gain1 ((g2 + k) and (k + g) are the
    // same sum), which is not divided out twice.
    template <bool kGuarded, bool kSameGains>
    inline T Sample(int i)
    {
        const T one = V::Set1(1.0f);
        const T two = V::Set1(2.0f);
        const T x = V::Gather(mInput, i);
        T lowSum = V::Zero();
        T bandSum = V::Zero();
        T highSum = V::Zero();
        for (int step = 0; step < kSubSteps; ++step)
        {
            const T g2 = kSameGains ? mG : V::Add(mG, mCompensation);
            const T kg = V::Add(mK, mG);
            const T gain1 = V::Div(mG, V::Add(V::Mul(kg, mG), one));
            const T gain2 = kSameGains ? gain1 : V::Div(g2, V::Add(V::Mul(V::Add(g2, mK), g2), one));
            const T bandPart = V::Sub(mBand, V::Mul(V::Mul(V::Mul(gain1, two), kg), mBand));
            const T lowPart = V::Add(mLow, V::Mul(V::Mul(two, gain2), mBand));
            const T v = Tanh<V>(V::Sub(V::Add(x, mPreviousInput), V::Mul(two, mLow)));
            mPreviousInput = x;
            mBand = Guard<V, kGuarded>(V::Add(bandPart, V::Mul(gain1, v)));
            mLow = Guard<V, kGuarded>(V::Add(lowPart, V::Mul(V::Mul(g2, gain2), v)));
            lowSum = V::Add(lowSum, mLow);
            bandSum = V::Add(bandSum, mBand);
            highSum = V::Add(highSum, V::Sub(V::Sub(x, mLow), V::Mul(mK, mBand)));
            mG = V::Add(mG, mGStep);
            mK = V::Add(mK, mKStep);
        }
        const T blend = V::Add(V::Mul(lowSum, V::Sub(one, mMorph)), V::Mul(highSum, mMorph));
        const T value = V::Mul(V::Add(V::Mul(blend, V::Sub(one, mWeight)), V::Mul(bandSum, mWeight)), V::Set1(1.25f));
        mMorph = Guard<V, kGuarded>(V::Add(mMorph, mMorphStep));
        mWeight = V::Add(mWeight, mWeightStep);
        return value;
    }

    void Store(MultiModeFilter::Lane* const* lane) const
    {
        alignas(32) float state[3][kWidth];
        V::Store(state[0], mBand);
        V::Store(state[1], mLow);
        V::Store(state[2], mPreviousInput);
        for (int l = 0; l < kWidth; ++l)
        {
            lane[l]->mBand = state[0][l];
            lane[l]->mLow = state[1][l];
            lane[l]->mPreviousInput = state[2][l];
        }
    }
};

// The final stage on the interleaved block out[i][lane] (row stride kStride), in place: a
// one-sample smoothing whose depth follows a 50 Hz sine, y_i - 0.025 (1 + sin) (y_i - y_(i-1)).
// Lanes without an owner keep the filter's output.
template <class V, int kVectors, int kStride>
void FinalStages(MultiModeFilter::Lane* const* lane, float (*out)[kStride])
{
    using T = typename V::T;
    constexpr int kWidth = V::kWidth;
    T sinPrevious[kVectors], sinCurrent[kVectors], twoCos[kVectors], previousY[kVectors], owned[kVectors];
    for (int v = 0; v < kVectors; ++v)
    {
        alignas(32) float seeds[5][kWidth];
        for (int l = 0; l < kWidth; ++l)
        {
            const MultiModeFilter* owner = lane[v * kWidth + l]->mOwner;
            seeds[0][l] = owner != nullptr ? owner->mSinPrevious : 0.0f;
            seeds[1][l] = owner != nullptr ? owner->mSinCurrent : 0.0f;
            seeds[2][l] = owner != nullptr ? owner->mTwoCos : 0.0f;
            seeds[3][l] = owner != nullptr ? owner->mPreviousOutput : 0.0f;
            const uint32_t mask = owner != nullptr ? ~0u : 0u;
            std::memcpy(&seeds[4][l], &mask, sizeof(mask));
        }
        sinPrevious[v] = V::Load(seeds[0]);
        sinCurrent[v] = V::Load(seeds[1]);
        twoCos[v] = V::Load(seeds[2]);
        previousY[v] = V::Load(seeds[3]);
        owned[v] = V::Load(seeds[4]);
    }
    const T one = V::Set1(1.0f);
    const T depth = V::Set1(0.025f);
    for (int i = 0; i < kBlock; ++i)
        for (int v = 0; v < kVectors; ++v)
        {
            float* row = out[i] + v * kWidth;
            const T raw = V::Load(row);
            const T smoothed =
                V::Sub(raw, V::Mul(V::Mul(depth, V::Add(one, sinCurrent[v])), V::Sub(raw, previousY[v])));
            V::Store(row, V::Or(V::And(owned[v], smoothed), V::AndNot(owned[v], raw)));
            previousY[v] = raw;
            const T sinNext = V::Sub(V::Mul(twoCos[v], sinCurrent[v]), sinPrevious[v]);
            sinPrevious[v] = sinCurrent[v];
            sinCurrent[v] = sinNext;
        }
    for (int v = 0; v < kVectors; ++v)
    {
        alignas(32) float last[kWidth];
        V::Store(last, previousY[v]);
        for (int l = 0; l < kWidth; ++l)
            if (MultiModeFilter* owner = lane[v * kWidth + l]->mOwner)
                owner->mPreviousOutput = last[l];
    }
}

template <class V, int kVectors, bool kGuarded, bool kSameGains>
void RunVectorLoops(VectorLanes<V>* vectors, float (*out)[kVectors * V::kWidth])
{
    for (int i = 0; i < kBlock; ++i)
        for (int v = 0; v < kVectors; ++v)
            V::Store(out[i] + v * V::kWidth, vectors[v].template Sample<kGuarded, kSameGains>(i));
}

// The loops of up to kVectors x kWidth lanes; lanes that the group does not fill run on silence
// and are thrown away. Several sets of registers in one loop keep the processor busy while each
// set waits on its own recursion.
template <class V, int kVectors, bool kGuarded>
void RunVectors(MultiModeFilter::Lane* const* lanes, float* const* y, int count, bool sameGains)
{
    constexpr int kLanes = kVectors * V::kWidth;
    MultiModeFilter::Lane idle[kLanes];
    MultiModeFilter::Lane* lane[kLanes];
    for (int l = 0; l < kLanes; ++l)
    {
        idle[l] = MultiModeFilter::Lane{kSilentBlock, nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                        0.0f,         0.0f,    0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        lane[l] = l < count ? lanes[l] : &idle[l];
    }
    VectorLanes<V> vectors[kVectors];
    for (int v = 0; v < kVectors; ++v)
        vectors[v].Load(lane + v * V::kWidth);
    alignas(32) float out[kBlock][kLanes];
    if (sameGains)
        RunVectorLoops<V, kVectors, kGuarded, true>(vectors, out);
    else
        RunVectorLoops<V, kVectors, kGuarded, false>(vectors, out);
    for (int v = 0; v < kVectors; ++v)
        vectors[v].Store(lane + v * V::kWidth);
    FinalStages<V, kVectors, kLanes>(lane, out);
    for (int l = 0; l < count; ++l)
        for (int i = 0; i < kBlock; ++i)
            y[l][i] = out[i][l];
}
// A group of up to two registers' worth of lanes, in one register's loops where they fit.
template <class V>
void RunGroup(MultiModeFilter::Lane* const* lanes, float* const* y, int count, bool guarded, bool sameGains)
{
    if (count <= V::kWidth)
        guarded ? RunVectors<V, 1, true>(lanes, y, count, sameGains)
                : RunVectors<V, 1, false>(lanes, y, count, sameGains);
    else
        guarded ? RunVectors<V, 2, true>(lanes, y, count, sameGains)
                : RunVectors<V, 2, false>(lanes, y, count, sameGains);
}
} // namespace FilterLaneLoops
} // namespace Sylo
