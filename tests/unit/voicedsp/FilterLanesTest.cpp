// The filter's sample loop run for several voices side by side must give each voice exactly what
// its own loop gives, bit for bit, whatever the other lanes hold.
#include "AudioFramework/LumoV2/src/Common/SynthModules/MultiModeFilter.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace Sylo
{
namespace
{
constexpr int kBlock = kKernelBlockSize;

struct LaneCase
{
    const char* mName;
    float mAmplitude;   // of the input
    float mHz;          // input tone at 48 kHz (0: a ramp-free constant)
    float mG, mK, mCompensation;
    float mGStep, mKStep;
};

// Ordinary, resonant near self-oscillation, driven into the tanh clamp, bright with compensation,
// silent, and a lane that went NaN (it must not leak into the others).
const LaneCase kCases[] = {
    {"plain", 0.3f, 440.0f, 0.05f, 1.2f, 0.0f, 1e-5f, -1e-4f},
    {"resonant", 0.05f, 97.0f, 0.2f, 0.036358833f, 0.0f, 0.0f, 0.0f},
    {"clamped", 40.0f, 1000.0f, 0.9f, 0.5f, 0.0f, -2e-4f, 3e-4f},
    {"bright", 0.8f, 7000.0f, 1.7f, 2.0f, 0.6f, 0.0f, 0.0f},
    {"silent", 0.0f, 0.0f, 0.01f, 2.0f, 0.0f, 0.0f, 0.0f},
    {"nan", std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.1f, 1.0f, 0.0f, 0.0f, 0.0f},
};

struct Voice
{
    std::vector<float> mInput = std::vector<float>(kBlock * 8);
    MultiModeFilter::Lane mLane{};
};

Voice MakeVoice(const LaneCase& c)
{
    Voice v;
    for (size_t i = 0; i < v.mInput.size(); ++i)
        v.mInput[i] = c.mHz > 0.0f ? c.mAmplitude * std::sin(6.2831853f * c.mHz * static_cast<float>(i) / 48000.0f)
                                   : c.mAmplitude;
    MultiModeFilter::Lane& l = v.mLane;
    l.mG = c.mG;
    l.mK = c.mK;
    l.mCompensation = c.mCompensation;
    l.mGStep = c.mGStep;
    l.mKStep = c.mKStep;
    l.mMorph = 0.2f;
    l.mMorphStep = 0.01f;
    l.mWeight = 0.7f;
    l.mWeightStep = -0.02f;
    return v;
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}
} // namespace

// The loops take their guarded or unguarded form from the floating-point mode.
class FloatingPointMode
{
public:
    explicit FloatingPointMode(bool flushToZero) : mSaved(_mm_getcsr())
    {
        _mm_setcsr(flushToZero ? (mSaved | 0x8040u) : (mSaved & ~0x8040u));
    }
    ~FloatingPointMode() { _mm_setcsr(mSaved); }

private:
    unsigned mSaved;
};

class FilterLanes : public ::testing::TestWithParam<bool>
{
};

TEST_P(FilterLanes, EachLaneMatchesItsOwnLoopBitForBit)
{
    const FloatingPointMode mode(GetParam());
    const int caseCount = static_cast<int>(sizeof(kCases) / sizeof(kCases[0]));
    // Groups of 1 to 4 lanes, from every starting case, over eight blocks carrying the states.
    for (int count = 1; count <= MultiModeFilter::kLanesPerGroup; ++count)
    {
        for (int first = 0; first < caseCount; ++first)
        {
            std::vector<Voice> alone;
            std::vector<Voice> grouped;
            for (int l = 0; l < count; ++l)
            {
                alone.push_back(MakeVoice(kCases[(first + l) % caseCount]));
                grouped.push_back(alone.back());
            }
            for (int block = 0; block < 8; ++block)
            {
                float aloneY[MultiModeFilter::kLanesPerGroup][kBlock];
                float groupedY[MultiModeFilter::kLanesPerGroup][kBlock];
                MultiModeFilter::Lane* lanes[MultiModeFilter::kLanesPerGroup];
                float* out[MultiModeFilter::kLanesPerGroup];
                for (int l = 0; l < count; ++l)
                {
                    alone[l].mLane.mInput = alone[l].mInput.data() + block * kBlock;
                    grouped[l].mLane.mInput = grouped[l].mInput.data() + block * kBlock;
                    MultiModeFilter::RunLane(alone[l].mLane, aloneY[l]);
                    lanes[l] = &grouped[l].mLane;
                    out[l] = groupedY[l];
                }
                MultiModeFilter::RunLanes(lanes, out, count);
                for (int l = 0; l < count; ++l)
                {
                    const char* name = kCases[(first + l) % caseCount].mName;
                    for (int i = 0; i < kBlock; ++i)
                        ASSERT_TRUE(SameBits(aloneY[l][i], groupedY[l][i]))
                            << name << " in a group of " << count << ", block " << block << ", sample " << i << ": "
                            << aloneY[l][i] << " vs " << groupedY[l][i];
                    EXPECT_TRUE(SameBits(alone[l].mLane.mBand, grouped[l].mLane.mBand)) << name;
                    EXPECT_TRUE(SameBits(alone[l].mLane.mLow, grouped[l].mLane.mLow)) << name;
                    EXPECT_TRUE(SameBits(alone[l].mLane.mPreviousInput, grouped[l].mLane.mPreviousInput)) << name;
                    // The ramps of the next block start where the loop left them.
                    alone[l].mLane.mG += 64 * alone[l].mLane.mGStep;
                    grouped[l].mLane.mG = alone[l].mLane.mG;
                }
            }
        }
    }
}
INSTANTIATE_TEST_SUITE_P(FlushToZero, FilterLanes, ::testing::Values(false, true));
} // namespace Sylo
