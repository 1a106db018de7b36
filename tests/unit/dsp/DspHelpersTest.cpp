// The noise generator's jump must land exactly where single steps land: the oscillator skips a
// block of values at once, and its pulse threshold drifts on the value that follows.
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace Sylo
{
namespace
{
template <uint32_t steps>
void ExpectSkipMatchesSteps(uint32_t seed)
{
    LcgNoise stepped{seed};
    for (uint32_t i = 0; i < steps; ++i)
        stepped.Next();
    LcgNoise skipped{seed};
    skipped.Skip<steps>();
    EXPECT_EQ(skipped.mState, stepped.mState) << steps << " steps from " << seed;
}

TEST(LcgNoise, SkipLandsWhereSingleStepsLand)
{
    for (uint32_t seed : {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 123456789u})
    {
        ExpectSkipMatchesSteps<0>(seed);
        ExpectSkipMatchesSteps<1>(seed);
        ExpectSkipMatchesSteps<32>(seed);
        ExpectSkipMatchesSteps<1000>(seed);
    }
}

// The mix check after each voice: one value that is not finite anywhere in the block is found,
// and nothing finite (the extremes, denormals, either zero) is taken for one.
TEST(AllFinite, FindsAnyNaNOrInfinityAndNothingElse)
{
    const float kNegativeNaN = -std::numeric_limits<float>::quiet_NaN();
    uint32_t payloadBits = 0x7F800001u; // a signalling NaN with the smallest payload
    float signallingNaN;
    std::memcpy(&signallingNaN, &payloadBits, sizeof(signallingNaN));
    struct Case
    {
        float mValue;
        bool mFinite;
    };
    const Case cases[] = {
        {0.0f, true},
        {-0.0f, true},
        {std::numeric_limits<float>::max(), true},
        {-std::numeric_limits<float>::max(), true},
        {std::numeric_limits<float>::denorm_min(), true},
        {-std::numeric_limits<float>::min(), true},
        {std::numeric_limits<float>::infinity(), false},
        {-std::numeric_limits<float>::infinity(), false},
        {std::numeric_limits<float>::quiet_NaN(), false},
        {kNegativeNaN, false},
        {signallingNaN, false},
    };
    for (const Case& c : cases)
        for (int at : {0, 13, 31})
        {
            float block[32];
            for (int i = 0; i < 32; ++i)
                block[i] = 0.25f * static_cast<float>(i - 16);
            block[at] = c.mValue;
            EXPECT_EQ(AllFinite(block, 32), c.mFinite) << c.mValue << " at " << at;
            EXPECT_EQ(AllFinite(block, at), true) << "values before " << at;
        }
}
} // namespace
} // namespace Sylo
