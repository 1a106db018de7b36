/*
 * Tests the knob-to-value curves built by the generic and product Potard mapping factories. For
 * every kind it checks that the curve rises steadily on a fine grid, that Map and Unmap invert
 * each other within a per-kind tolerance, and that the ends map to 0 and 1. Further tests cover
 * the generic kinds' closed forms, the table kinds' exact points and their clamping of
 * out-of-range and NaN input, and the reports raised for unknown kinds. The fixture-based tests
 * cover the process-wide instance: the first GetOrCreateInstance call installs the class it is
 * called on, later calls of either class return that instance, and mappings stay usable after
 * DeleteInstance.
 */
#include "src/StaticLib/PotardMappings/SyloPotardMappingFactory.h"
#include "WrapperLib/src/PotardMappings/PotardMappingFactory.h"

#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace Sylo
{
namespace
{
// Lists every kind the product factory accepts: the generic kinds from 0 up to kNumGenericKinds
// and the product kinds from 4096 through kLastKind. Values between the two ranges are left out,
// and the unknown-kinds test expects them to give no mapping.
std::vector<uint32_t> AllKinds()
{
    std::vector<uint32_t> kinds;
    for (uint32_t k = 0; k < PotardMappingKinds::kNumGenericKinds; ++k)
        kinds.push_back(k);
    for (uint32_t k = 4096; k <= SyloPotardMappingKinds::kLastKind; ++k)
        kinds.push_back(k);
    return kinds;
}

// Each call builds a fresh product factory on the stack, so generic kinds go through the product
// factory's pass-through to the base. The returned mapping outlives this factory, which the
// instance test also relies on.
std::unique_ptr<PotardMapping> MakeCurve(uint32_t kind)
{
    SyloPotardMappingFactory factory;
    return factory.Create(kind);
}

// The curves flatten in single precision at the centre (kinds 3, 4, 6) or the ends (5, 6), where
// Unmap cannot recover x from Map(x) to better than a few thousandths.
float UnmapMapTolerance(uint32_t kind)
{
    return (kind >= 3 && kind <= 6) ? 5e-3f : 1e-5f;
}

// The master volume curve rises like a square root into its top end: above y = 0.995 Unmap(y) lies
// within a few float steps of 1 and Map magnifies one step of x to more than 1e-6 of y.
float MapUnmapTolerance(uint32_t kind, float y)
{
    return (kind == SyloPotardMappingKinds::kMasterVolume && y > 0.995f) ? 1e-4f : 1e-6f;
}
} // namespace

// Walks each kind over 20001 evenly spaced knob positions from 0 to 1, checking monotonicity and
// both round trips before checking the ends.
TEST(PotardMapping, EveryKindRoundTripsOnAFineGridAndKeepsItsEnds)
{
    constexpr int kSteps = 20000;
    for (const uint32_t kind : AllKinds())
    {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const auto curve = MakeCurve(kind);
        ASSERT_NE(curve, nullptr);
        int unmapMapFailures = 0;
        int mapUnmapFailures = 0;
        // Starts below any valid output, so the first comparison cannot fail even if Map(0) is
        // slightly off zero.
        float previous = -1.0f;
        for (int i = 0; i <= kSteps; ++i)
        {
            const float v = static_cast<float>(i) / kSteps;
            const float y = curve->Map(v);
            EXPECT_GE(y, previous) << "Map must not fall at " << v;
            previous = y;
            // Written as !(difference <= tolerance) so that a NaN from Unmap counts as a failure.
            // The post-increment limits the reports to the first three per kind, because the
            // counter is only touched on a failure.
            if (!(std::fabs(curve->Unmap(y) - v) <= UnmapMapTolerance(kind)) && unmapMapFailures++ < 3)
                ADD_FAILURE() << "Unmap(Map(" << v << ")) = " << curve->Unmap(y);
            // Here v plays the role of an output value, which is why MapUnmapTolerance receives v
            // as its y.
            const float back = curve->Map(curve->Unmap(v));
            if (!(std::fabs(back - v) <= MapUnmapTolerance(kind, v)) && mapUnmapFailures++ < 3)
                ADD_FAILURE() << "Map(Unmap(" << v << ")) = " << back;
        }
        EXPECT_NEAR(curve->Map(0.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(curve->Map(1.0f), 1.0f, 1e-6f);
        // ln(y / c + 1) cancels at the ends of the falling exponentials: a few float steps off.
        EXPECT_NEAR(curve->Unmap(0.0f), 0.0f, 1e-5f);
        EXPECT_NEAR(curve->Unmap(1.0f), 1.0f, 1e-5f);
    }
}

TEST(PotardMapping, GenericKindsFollowTheirFormulas)
{
    struct Case
    {
        uint32_t kind;
        float x;
        double expected; // computed in double from the curve's formula
    };
    // With m = 10/13 the two 4099 rows work out: at x = 0.4, x / m = 0.52, its square root is
    // 0.7211, and m times that is 0.5547. Kind 3 at x = 0.75 gives u = 2 × (0.75 − 0.5) = 0.5,
    // then 0.5 × 0.25 + 0.5 = 0.625.
    const Case cases[] = {
        {0, 0.3f, 0.3},
        {1, 0.5f, 0.25},
        {2, 0.5f, 0.125},
        {3, 0.75f, 0.625},        // 0.5 u^2 + 0.5, u = 0.5
        {3, 0.25f, 0.375},        // mirrored below the centre
        {4, 0.75f, 0.5625},       // 0.5 u^3 + 0.5
        {4, 0.25f, 0.4375},
        {5, 0.5f, 0.875},         // 1 - (1 - x)^3
        {6, 0.75f, 0.9375},       // (1 - b^3) 0.5 + 0.5, b = 0.5
        {6, 0.25f, 0.0625},
        {7, 0.5f, 0.3775406687981455},
        {8, 0.5f, 0.18242552380635632},
        {9, 0.25f, 0.01689362722176621},
        {10, 0.5f, 0.037326887344129464},
        {11, 0.5f, 0.6224593312018546},
        {12, 0.25f, 0.5552791692202023},
        {13, 0.5f, 0.9241418199787564},
        {14, 0.75f, 0.6887703343990728},
        {14, 0.25f, 0.31122966560092724},
        {15, 0.75f, 0.5912127619031782},
        {16, 0.25f, 0.4620709099893782},
        {16, 0.5f, 0.5},
        {4099, 0.4f, 0.5547001962252291},  // m (x / m)^0.5 below the centre
        {4099, 0.9f, 0.84808909493745},    // mirrored above it
    };
    for (const Case& c : cases)
    {
        const auto curve = MakeCurve(c.kind);
        EXPECT_NEAR(curve->Map(c.x), c.expected, 2e-6) << "kind " << c.kind << " x " << c.x;
        // Expected values are rounded to float before Unmap, so the inverse is checked with the
        // looser 2e-5 against the knob position.
        EXPECT_NEAR(curve->Unmap(static_cast<float>(c.expected)), c.x, 2e-5) << "kind " << c.kind;
    }
}

TEST(PotardMapping, CubeRootCurvesInvertBelowTheCentre)
{
    // The cube root keeps the sign of its argument: below 0.5 kind 4 must not give NaN.
    const auto curve = MakeCurve(PotardMappingKinds::kBipolarX3);
    // 0.4375 is kind 4 at x = 0.25: u = −0.5, and 0.5 × (−0.125) + 0.5 = 0.4375. Recovering x
    // therefore needs the cube root of a negative value.
    EXPECT_NEAR(curve->Unmap(0.4375f), 0.25f, 1e-6f);
    EXPECT_NEAR(curve->Unmap(0.0f), 0.0f, 1e-6f);
    const auto bipolarX2 = MakeCurve(PotardMappingKinds::kBipolarX2);
    EXPECT_NEAR(bipolarX2->Unmap(0.375f), 0.25f, 1e-6f);
}

// Table kinds place their points at knob positions i / (count − 1); for the 9-point table 4096
// that is every 0.125. Both directions must return the point and the position bit for bit, with no
// interpolation error.
TEST(PotardMapping, TableKindsHitTheirPointsExactly)
{
    for (uint32_t kind = 4096; kind <= 4098; ++kind)
    {
        int32_t count = 0;
        const float* points = SyloPotardMappingFactory::GetTable(kind, count);
        ASSERT_NE(points, nullptr);
        const auto curve = MakeCurve(kind);
        for (int32_t i = 0; i < count; ++i)
        {
            const float x = static_cast<float>(i) / static_cast<float>(count - 1);
            EXPECT_EQ(curve->Map(x), points[i]) << "kind " << kind << " point " << i;
            EXPECT_EQ(curve->Unmap(points[i]), x) << "kind " << kind << " point " << i;
        }
    }
}

TEST(PotardMapping, ProductTablesHaveTheirPointCounts)
{
    // Kinds that are not tables must report zero points. The count starts at −1 so that a call
    // which leaves it untouched fails.
    const std::pair<uint32_t, int32_t> cases[] = {{4096, 9}, {4097, 21}, {4098, 11}, {4099, 0}, {0, 0}};
    for (const auto& [kind, expected] : cases)
    {
        int32_t count = -1;
        SyloPotardMappingFactory::GetTable(kind, count);
        EXPECT_EQ(count, expected) << kind;
    }
}

TEST(PotardMapping, TableKindsClampOutsideTheKnobRange)
{
    struct Case
    {
        uint32_t kind;
        bool map;
        float in;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The 4098 table has 11 points, one every 0.1 of knob travel. So 0.95 lies halfway between the
    // points at 0.9 and 1.0, and linear interpolation between their values gives 0.625. The rows
    // also expect input below 0, above 1, or NaN to clamp to the nearest end, with NaN going to 0.
    const Case cases[] = {
        {4096, true, 0.5f, 0.035714f},
        {4096, true, 1.2f, 1.0f},
        {4096, true, -0.1f, 0.0f},
        {4096, true, nan, 0.0f},
        {4096, true, 1.0f, 1.0f},
        {4097, false, 0.5f, 0.5f},
        {4097, false, 0.0f, 0.0f},
        {4097, false, -0.5f, 0.0f},
        {4097, false, 1.5f, 1.0f},
        {4097, false, nan, 0.0f},
        {4098, true, 0.95f, 0.625f}, // halfway between 0.25 and 1
        {4098, false, 0.625f, 0.95f},
    };
    for (const Case& c : cases)
    {
        const auto curve = MakeCurve(c.kind);
        const float out = c.map ? curve->Map(c.in) : curve->Unmap(c.in);
        EXPECT_NEAR(out, c.expected, 1e-6f) << "kind " << c.kind << (c.map ? " Map(" : " Unmap(") << c.in << ")";
    }
}

TEST(PotardMapping, MasterVolumeCurveKeepsItsCentreAndEnds)
{
    const auto curve = MakeCurve(SyloPotardMappingKinds::kMasterVolume);
    // The raw-bits check pins which single-precision value 10/13 rounds to, so the exact
    // comparisons below test that one value.
    const float centre = 10.0f / 13.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &centre, sizeof(bits));
    EXPECT_EQ(bits, 0x3F44EC4Fu);
    for (const float v : {0.0f, centre, 1.0f})
    {
        EXPECT_EQ(curve->Map(v), v);
        EXPECT_EQ(curve->Unmap(v), v);
    }
    // The centre knob position is 0 dB on -80..24 dB.
    EXPECT_EQ(-80.0f + 104.0f * curve->Map(centre), 0.0f);
}

TEST(PotardMappingFactory, UnknownKindsReportAndYieldNone)
{
    TestSupport::AssertCapture capture;
    PotardMappingFactory generic;
    SyloPotardMappingFactory product;
    // Each of the four calls below must return null and raise exactly one report, which the
    // capture counts.
    EXPECT_EQ(generic.Create(17), nullptr);
    EXPECT_EQ(generic.Create(4096), nullptr); // product kinds need the product's factory
    EXPECT_EQ(product.Create(4100), nullptr);
    EXPECT_EQ(product.Create(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(capture.CountOf("0"), 4);
}

TEST(PotardMappingFactory, ProductFactoryPassesGenericKindsToTheBase)
{
    TestSupport::AssertCapture capture;
    PotardMappingFactory generic;
    SyloPotardMappingFactory product;
    // A generic kind asked of the product factory must yield the same mapping class the base
    // factory makes, shown here for kind 0.
    const auto linear = product.Create(0);
    ASSERT_NE(dynamic_cast<LinearPotardMapping*>(linear.get()), nullptr);
    for (uint32_t kind = 0; kind < PotardMappingKinds::kNumGenericKinds; ++kind)
    {
        const auto a = generic.Create(kind);
        const auto b = product.Create(kind);
        ASSERT_NE(b, nullptr);
        // Same dynamic type and identical Map values at sample points for every generic kind. The
        // capture checks that the pass-through raises no report.
        EXPECT_EQ(typeid(*a), typeid(*b));
        for (const float x : {0.1f, 0.37f, 0.5f, 0.93f})
            EXPECT_EQ(a->Map(x), b->Map(x)) << kind;
    }
    EXPECT_EQ(capture.Count(), 0);
}

// The factory is process-wide: these tests leave none installed behind them.
class PotardMappingFactoryInstance : public ::testing::Test
{
protected:
    // Deleting before each test as well as after means a leftover instance from earlier code in
    // the process cannot change the outcome.
    void SetUp() override { PotardMappingFactory::DeleteInstance(); }
    void TearDown() override { PotardMappingFactory::DeleteInstance(); }
};

TEST_F(PotardMappingFactoryInstance, FirstAskerInstallsTheProductFactoryAndLaterAskersShareIt)
{
    TestSupport::AssertCapture capture;
    EXPECT_EQ(PotardMappingFactory::GetInstance(), nullptr);
    // A controller without a processor in the process asks first: it gets a working factory.
    PotardMappingFactory* first = SyloPotardMappingFactory::GetOrCreateInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<SyloPotardMappingFactory*>(first), nullptr);
    EXPECT_NE(first->Create(SyloPotardMappingKinds::kMasterVolume), nullptr);
    // A second request returns the installed pointer instead of creating another factory.
    EXPECT_EQ(SyloPotardMappingFactory::GetOrCreateInstance(), first);
    EXPECT_EQ(PotardMappingFactory::GetInstance(), first);
    EXPECT_EQ(capture.Count(), 0);

    // Mappings outlive the factory that made them.
    const auto table = first->Create(SyloPotardMappingKinds::kMixerLevel);
    // The mapping made before deletion still maps afterwards, and a new request installs a fresh
    // factory.
    PotardMappingFactory::DeleteInstance();
    EXPECT_EQ(PotardMappingFactory::GetInstance(), nullptr);
    EXPECT_EQ(table->Map(0.5f), 0.5f);
    EXPECT_NE(SyloPotardMappingFactory::GetOrCreateInstance(), nullptr);
}

TEST_F(PotardMappingFactoryInstance, AskingForAnotherClassThanTheInstalledOneIsReported)
{
    TestSupport::AssertCapture capture;
    PotardMappingFactory* generic = PotardMappingFactory::GetOrCreateInstance();
    // When the generic class is installed first, a product request returns that generic instance
    // and raises one report, counted by its message text.
    EXPECT_EQ(SyloPotardMappingFactory::GetOrCreateInstance(), generic);
    EXPECT_EQ(capture.CountOf("PotardMappingFactory::sInstance == 0"), 1);

    PotardMappingFactory::DeleteInstance();
    // Cleared so that the count below sees only the report from the reversed order.
    capture.Clear();
    PotardMappingFactory* product = SyloPotardMappingFactory::GetOrCreateInstance();
    EXPECT_EQ(PotardMappingFactory::GetOrCreateInstance(), product);
    EXPECT_EQ(capture.CountOf("PotardMappingFactory::sInstance == 0"), 1);
}
} // namespace Sylo
