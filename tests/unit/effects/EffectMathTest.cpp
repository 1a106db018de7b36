#include "AudioFramework/LumoV2/src/Common/SynthModules/EffectMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Sylo
{
namespace
{
TEST(EffectMath, TanhStaysWithinAFewUlpOfTheLibrary)
{
    // Floats 1e-4 apart (relative) from 1e-30 to past saturation, both signs, and the extremes.
    double worstAbsolute = 0.0;
    double worstRelative = 0.0;
    for (float x = 1e-30f; x < 20.0f; x = std::nextafter(x + x * 1e-4f, 100.0f))
        for (const float v : {x, -x})
        {
            const double exact = std::tanh(static_cast<double>(v));
            const double error = std::fabs(EffectTanh(v) - exact);
            worstAbsolute = std::max(worstAbsolute, error);
            worstRelative = std::max(worstRelative, error / std::fabs(exact));
        }
    EXPECT_LT(worstAbsolute, 5e-7);   // a few units in the last place near 1
    EXPECT_LT(worstRelative, 1e-6);
    EXPECT_EQ(EffectTanh(0.0f), 0.0f);
    EXPECT_EQ(EffectTanh(std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ(EffectTanh(-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE(std::isnan(EffectTanh(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_LE(std::fabs(EffectTanh(1e6f)), 1.0f);
}
} // namespace
} // namespace Sylo
