#pragma once
// The exponential segment generator of the envelopes and of the program inputs' return segment:
// a phase x that runs from 0 towards 1 by x += (1 - x) x rate once per block, read through the
// curvature k as y = x / (1 - e^-k). A segment of length n blocks with curvature k reaches its
// target after about n x k blocks; so callers pass n = T / (B x k) for a time T and a block
// length B, and k shapes the curve (larger k, faster start).
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"

#include <cmath>

namespace Sylo
{
struct SegmentGenerator
{
    // Curvatures below this (0, negative or NaN in a record) are read as this value: a nearly
    // linear segment. At k = 0 the scale 1 / (1 - e^-k) would be infinite and the level NaN.
    static constexpr float kMinCurvature = 0.01f;

    float mPhase;       // x, 0..1
    float mStart;
    float mTarget;
    float mScale;       // 1 / (1 - e^-k)
    float mRate;        // 1 / n, at most 1
    float mCurvature;   // the k that mScale was computed for

    static float SafeCurvature(float curvature) { return curvature >= kMinCurvature ? curvature : kMinCurvature; }

    // A fresh generator: at rest, with no curvature computed yet.
    void Reset()
    {
        mPhase = 0.0f;
        mStart = 0.0f;
        mTarget = 0.0f;
        mScale = 1.0f;
        mRate = 1.0f;
        mCurvature = -1.0f; // never a safe curvature: the next Set computes the scale
    }

    // A segment from start to target over `lengthBlocks` (n) with curvature k; the phase restarts.
    // The scale is recomputed only when the curvature changes.
    void Set(float start, float target, float lengthBlocks, float curvature)
    {
        mPhase = 0.0f;
        mStart = start;
        mTarget = target;
        Refresh(lengthBlocks, curvature);
    }

    // Changes only the speed and the shape of the running segment.
    void Refresh(float lengthBlocks, float curvature)
    {
        curvature = SafeCurvature(curvature);
        if (curvature != mCurvature)
        {
            mCurvature = curvature;
            mScale = 1.0f / (1.0f - std::exp(-curvature));
        }
        mRate = lengthBlocks >= 1.0f ? 1.0f / lengthBlocks : 1.0f; // NaN counts as one block
    }

    // One block: the segment's level after the step.
    float Step()
    {
        mPhase = DenormalGuard(SmoothTowards(mPhase, 1.0f, mRate));
        const float y = mPhase * mScale;
        if (y >= 1.0f)
            return mTarget;
        if (mTarget > mStart)
            return mStart + (mTarget - mStart) * y;
        return mTarget + (mStart - mTarget) * (1.0f - y);
    }

    bool Finished() const { return mPhase * mScale >= 1.0f; }
};

// Length in blocks of a segment that lasts `ms` milliseconds with curvature k, for a block of
// `blockMs` milliseconds: T / (B x k).
inline float SegmentLengthBlocks(float ms, float blockMs, float curvature)
{
    return ms / (blockMs * SegmentGenerator::SafeCurvature(curvature));
}
} // namespace Sylo
