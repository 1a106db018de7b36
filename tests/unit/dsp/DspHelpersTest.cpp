// The noise generator's jump must land exactly where single steps land: the oscillator skips a
// block of values at once, and its pulse threshold drifts on the value that follows.
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>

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
} // namespace
} // namespace Sylo
