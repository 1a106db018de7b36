/*
 * Checks the scalar helpers that convert decibels to gain, normalized 0 to 1 values to float or
 * integer ranges and back, and normalized values to discrete indices and back. Empty ranges, where
 * the minimum equals the maximum, give the range's lower end or 0 instead of dividing by zero.
 * Integer results truncate toward zero. The index conversions must return every index unchanged
 * through a round trip for table sizes up to 130.
 */
#include "WrapperLib/src/Params/ValueConversions.h"

#include <gtest/gtest.h>

#include <limits>

namespace Sylo
{
TEST(ValueConversions, FloatConversionsAndTheirEmptyRanges)
{
    struct Case
    {
        const char* what;
        float got;
        float expected;
        float tolerance;
    };
    // Worked rows: NormalizedToRange(0.25, −80, 24) = −80 + 0.25 × 104 = −54. MapRange takes the
    // value first, then the output range, then the input range, so 50 in 10 to 90 is halfway and
    // lands at 0.5 in 0.1 to 0.9. IndexToNormalized(i, count) is i / (count − 1), giving 7/23 =
    // 0.30434781 and 4/8 = 0.5, and 0 for a single entry.
    const Case cases[] = {
        {"DbToGain(0)", DbToGain(0.0f), 1.0f, 0.0f},
        {"DbToGain(20)", DbToGain(20.0f), 10.0f, 1e-5f},
        {"DbToGain(-6.0206)", DbToGain(-6.0206f), 0.5f, 1e-6f},
        {"DbToGain(-80)", DbToGain(-80.0f), 1e-4f, 1e-9f},
        {"NormalizedToRange(0.25, -80, 24)", NormalizedToRange(0.25f, -80.0f, 24.0f), -54.0f, 0.0f},
        {"NormalizedToRange(1, 420, 460)", NormalizedToRange(1.0f, 420.0f, 460.0f), 460.0f, 0.0f},
        {"RangeToNormalized(440, 420, 460)", RangeToNormalized(440.0f, 420.0f, 460.0f), 0.5f, 0.0f},
        {"RangeToNormalized(3, 2, 2)", RangeToNormalized(3.0f, 2.0f, 2.0f), 0.0f, 0.0f},
        {"MapRange(0, -1, 1, -100, 100)", MapRange(0.0f, -1.0f, 1.0f, -100.0f, 100.0f), 0.0f, 0.0f},
        {"MapRange(50, 0.1, 0.9, 10, 90)", MapRange(50.0f, 0.1f, 0.9f, 10.0f, 90.0f), 0.5f, 1e-7f},
        {"MapRange(7, 3, 9, 5, 5)", MapRange(7.0f, 3.0f, 9.0f, 5.0f, 5.0f), 3.0f, 0.0f},
        {"IntRangeToNormalized(3, 1, 5)", IntRangeToNormalized(3, 1, 5), 0.5f, 0.0f},
        {"IntRangeToNormalized(-24, -24, 24)", IntRangeToNormalized(-24, -24, 24), 0.0f, 0.0f},
        {"IntRangeToNormalized(4, 2, 2)", IntRangeToNormalized(4, 2, 2), 0.0f, 0.0f},
        {"IndexToNormalized(7, 24)", IndexToNormalized(7, 24), 0.30434781f, 0.0f},
        {"IndexToNormalized(23, 24)", IndexToNormalized(23, 24), 1.0f, 0.0f},
        {"IndexToNormalized(0, 1)", IndexToNormalized(0, 1), 0.0f, 0.0f},
        {"IndexToNormalized(4, 9)", IndexToNormalized(4, 9), 0.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.got, c.expected, c.tolerance) << c.what;
}

TEST(ValueConversions, IntegerConversionsTruncate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        int32_t got;
        int32_t expected;
    };
    // NormalizedToIntRange(0.999, 0, 10) gives 9.99, truncated to 9. Values past 1 still clamp to
    // the last index (7.5 of 24 gives 23), so no index ever reaches count.
    const Case cases[] = {
        {"NormalizedToIntRange(0.999, 0, 10)", NormalizedToIntRange(0.999f, 0, 10), 9},
        {"NormalizedToIntRange(0.5, -24, 24)", NormalizedToIntRange(0.5f, -24, 24), 0},
        {"NormalizedToIntRange(0.26, -10, 10)", NormalizedToIntRange(0.26f, -10, 10), -4}, // -4.8 towards zero
        {"NormalizedToIntRange(1, -24, 24)", NormalizedToIntRange(1.0f, -24, 24), 24},
        {"NormalizedToIndex(1.0, 24)", NormalizedToIndex(1.0f, 24), 23},
        {"NormalizedToIndex(0.5, 24)", NormalizedToIndex(0.5f, 24), 12},
        {"NormalizedToIndex(0.0, 24)", NormalizedToIndex(0.0f, 24), 0},
        {"NormalizedToIndex(0.49999, 2)", NormalizedToIndex(0.49999f, 2), 0},
        {"NormalizedToIndex(0.5, 2)", NormalizedToIndex(0.5f, 2), 1},
        {"NormalizedToIndex(7.5, 24)", NormalizedToIndex(7.5f, 24), 23},
        {"NormalizedToIndex(1.0, 1)", NormalizedToIndex(1.0f, 1), 0},
        // Indices address tables of count entries: values below the range never give a negative one.
        {"NormalizedToIndex(-1, 24)", NormalizedToIndex(-1.0f, 24), 0},
        {"NormalizedToIndex(-0.5, 9)", NormalizedToIndex(-0.5f, 9), 0},
        {"NormalizedToIndex(NaN, 24)", NormalizedToIndex(nan, 24), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(ValueConversions, EveryDiscreteIndexSurvivesTheRoundTrip)
{
    // Covers every index of every table size from 1 to 130. ASSERT stops at the first mismatch, so
    // a broken conversion reports one case, not thousands.
    for (int32_t count = 1; count <= 130; ++count)
        for (int32_t index = 0; index < count; ++index)
            ASSERT_EQ(NormalizedToIndex(IndexToNormalized(index, count), count), index)
                << index << " of " << count;
}
} // namespace Sylo
