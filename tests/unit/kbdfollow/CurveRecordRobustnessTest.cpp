// Curve records come from presets and host state: whatever their bytes, loading one reads nothing
// beyond it and gives either the record or the default curve, and the note values made from the
// result are finite and within 0..1. Run under the sanitizers by scripts/asan_suites.sh.
#include "WrapperLib/src/GuiMappings/KbdFollowCurve.h"
#include "WrapperLib/src/Params/ParamValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace Sylo
{
namespace
{
using namespace KbdFollowCurve;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool IsDefault(const CurveGuiSaveStruct& c)
{
    const CurveGuiSaveStruct def = MakeDefaultCurveGuiSaveStruct();
    return std::memcmp(&c, &def, sizeof(c)) == 0;
}

// Loads like the editor does and checks what reaches the engine.
void ExpectUsable(const CurveGuiSaveStruct& loaded, const char* what)
{
    const Points p = PointsFromRecord(loaded, KbdFollowGeometry::kEditorWidth, KbdFollowGeometry::kEditorHeight);
    float values[128];
    ComputeNoteValues(p, KbdFollowGeometry::kEditorHeight, values);
    for (int32_t n = 0; n < 128; ++n)
        ASSERT_TRUE(std::isfinite(values[n]) && values[n] >= 0.0f && values[n] <= 1.0f)
            << what << ": note " << n << " = " << values[n];
}

// The bytes of a record in a heap block of exactly its size, so that an over-read is caught.
std::unique_ptr<uint8_t[]> Bytes(const CurveGuiSaveStruct& c)
{
    auto bytes = std::make_unique<uint8_t[]>(384);
    EncodeCurveRecord(c, bytes.get());
    return bytes;
}

CurveGuiSaveStruct Valid()
{
    CurveGuiSaveStruct c{};
    c.mNbOfPoints = 4;
    const float xs[] = {0.0f, 0.3f, 0.3f, 1.0f};
    const float ys[] = {1.0f, 0.2f, 0.9f, 0.0f};
    for (int i = 0; i < 4; ++i)
    {
        c.mX[i] = xs[i];
        c.mY[i] = ys[i];
    }
    c.mShape[0] = 40.0f;
    c.mShape[1] = -40.0f;
    c.mShape[2] = 1e-30f;
    return c;
}

TEST(CurveRecordRobustness, EachFaultGivesTheDefaultCurve)
{
    struct Case
    {
        const char* what;
        void (*damage)(CurveGuiSaveStruct&);
        CurveRecordCheck expected;
    } cases[] = {
        {"valid, with a vertical step and the extreme curvatures", [](CurveGuiSaveStruct&) {}, kCurveRecordOk},
        {"count 0", [](CurveGuiSaveStruct& c) { c.mNbOfPoints = 0; }, kCurveRecordBadCount},
        {"count 1", [](CurveGuiSaveStruct& c) { c.mNbOfPoints = 1; }, kCurveRecordBadCount},
        {"count 33", [](CurveGuiSaveStruct& c) { c.mNbOfPoints = 33; }, kCurveRecordBadCount},
        {"count 2^31 - 1", [](CurveGuiSaveStruct& c) { c.mNbOfPoints = 0x7fffffff; }, kCurveRecordBadCount},
        {"count 2^31", [](CurveGuiSaveStruct& c) { c.mNbOfPoints = INT32_MIN; }, kCurveRecordBadCount},
        {"count 2^32 - 1", [](CurveGuiSaveStruct& c) { c.mNbOfPoints = -1; }, kCurveRecordBadCount},
        {"x NaN", [](CurveGuiSaveStruct& c) { c.mX[1] = kNaN; }, kCurveRecordBadPoint},
        {"y NaN", [](CurveGuiSaveStruct& c) { c.mY[3] = kNaN; }, kCurveRecordBadPoint},
        {"x infinite", [](CurveGuiSaveStruct& c) { c.mX[3] = kInf; }, kCurveRecordBadPoint},
        {"y minus infinite", [](CurveGuiSaveStruct& c) { c.mY[0] = -kInf; }, kCurveRecordBadPoint},
        {"x above 1", [](CurveGuiSaveStruct& c) { c.mX[3] = 1.0001f; }, kCurveRecordBadPoint},
        {"y below 0", [](CurveGuiSaveStruct& c) { c.mY[2] = -0.0001f; }, kCurveRecordBadPoint},
        {"x decreasing", [](CurveGuiSaveStruct& c) { c.mX[2] = 0.2f; }, kCurveRecordUnsorted},
        {"shape NaN", [](CurveGuiSaveStruct& c) { c.mShape[2] = kNaN; }, kCurveRecordBadShape},
        {"shape infinite", [](CurveGuiSaveStruct& c) { c.mShape[0] = kInf; }, kCurveRecordBadShape},
        {"shape beyond 40", [](CurveGuiSaveStruct& c) { c.mShape[1] = -40.01f; }, kCurveRecordBadShape},
        // Slots beyond the count are not looked at.
        {"junk beyond the count", [](CurveGuiSaveStruct& c) {
             c.mX[4] = kNaN;
             c.mY[31] = -kInf;
             c.mShape[3] = 1e30f;
         }, kCurveRecordOk},
    };
    for (const Case& c : cases)
    {
        CurveGuiSaveStruct record = Valid();
        c.damage(record);
        const auto bytes = Bytes(record);
        CurveGuiSaveStruct loaded;
        const CurveRecordCheck check = ReadCurveRecord(bytes.get(), 384, loaded);
        EXPECT_EQ(c.expected, check) << c.what;
        if (check == kCurveRecordOk)
            EXPECT_EQ(0, std::memcmp(&record, &loaded, sizeof(record))) << c.what;
        else
            EXPECT_TRUE(IsDefault(loaded)) << c.what;
        EXPECT_STRNE("", DescribeCurveRecordCheck(check));
        ExpectUsable(loaded, c.what);
    }
}

TEST(CurveRecordRobustness, OtherSizesAndTypesAreRefused)
{
    const CurveGuiSaveStruct valid = Valid();
    const auto full = Bytes(valid);
    for (uint32_t size : {0u, 1u, 4u, 383u, 385u, 768u})
    {
        // Exactly size bytes on the heap (a zero-size block too).
        auto bytes = std::make_unique<uint8_t[]>(size);
        std::memcpy(bytes.get(), full.get(), std::min<uint32_t>(size, 384));
        CurveGuiSaveStruct loaded;
        EXPECT_EQ(kCurveRecordWrongSize, ReadCurveRecord(bytes.get(), size, loaded)) << size;
        EXPECT_TRUE(IsDefault(loaded)) << size;

        ParamValue value;
        value.SetData(bytes.get(), size);
        EXPECT_EQ(kCurveRecordWrongSize, ReadCurveRecord(value, loaded)) << size;
        EXPECT_TRUE(IsDefault(loaded)) << size;
    }
    CurveGuiSaveStruct loaded;
    EXPECT_EQ(kCurveRecordWrongSize, ReadCurveRecord(nullptr, 384, loaded));
    for (int32_t type : {kFloat, kDouble, kString32, kString256, kFloatArray128, kUInt})
    {
        const ParamValue value = ParamValue::OfType(type);
        EXPECT_EQ(kCurveRecordNotData, ReadCurveRecord(value, loaded)) << type;
        EXPECT_TRUE(IsDefault(loaded)) << type;
    }
}

TEST(CurveRecordRobustness, RandomBlobs)
{
    std::mt19937 random(0x5eed29);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> count(0, 40);
    std::uniform_real_distribution<float> unit(-0.2f, 1.2f);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round)
    {
        auto bytes = std::make_unique<uint8_t[]>(384);
        for (int i = 0; i < 384; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(byte(random));
        // Two of three blobs get a plausible count and coordinates with stray faults, so that
        // the later checks are reached too; the rest stay raw bytes.
        if (round % 3 != 0)
        {
            CurveGuiSaveStruct c;
            DecodeCurveRecord(bytes.get(), c);
            c.mNbOfPoints = count(random);
            for (int i = 0; i < 32; ++i)
            {
                c.mX[i] = unit(random);
                c.mY[i] = unit(random);
            }
            for (int i = 0; i < 31; ++i)
                c.mShape[i] = 100.0f * (unit(random) - 0.5f);
            if (round % 2 == 0)
                std::sort(c.mX, c.mX + 32);
            EncodeCurveRecord(c, bytes.get());
        }
        CurveGuiSaveStruct loaded;
        const CurveRecordCheck check = ReadCurveRecord(bytes.get(), 384, loaded);
        if (check == kCurveRecordOk)
            ++accepted;
        else
            ASSERT_TRUE(IsDefault(loaded)) << round;
        ExpectUsable(loaded, "random blob");
        if (::testing::Test::HasFatalFailure())
            return;
    }
    // Accepted curves must exist among them for the test to mean anything; clamped ones are
    // exercised through ExpectUsable.
    EXPECT_GT(accepted, 0);
}

TEST(CurveRecordRobustness, UncheckedPointsStillGiveValuesWithinRange)
{
    // The note values are computed from whatever the editor holds; unsorted points and extreme
    // curvatures give clamped, finite values.
    Points p;
    p.mCount = 5;
    const int32_t xs[] = {400, 10, 522, 0, 300};
    const int32_t ys[] = {-50, 200, 63, 126, 0};
    const float ss[] = {1e30f, -kInf, kNaN, 700.0f};
    for (int i = 0; i < 5; ++i)
    {
        p.mCentreX[i] = xs[i];
        p.mCentreY[i] = ys[i];
    }
    for (int i = 0; i < 4; ++i)
        p.mShape[i] = ss[i];
    float values[128];
    ComputeNoteValues(p, KbdFollowGeometry::kEditorHeight, values);
    for (int32_t n = 0; n < 128; ++n)
        EXPECT_TRUE(std::isfinite(values[n]) && values[n] >= 0.0f && values[n] <= 1.0f) << n << " " << values[n];
    for (float s : {kNaN, kInf, -kInf, 1e30f, -700.0f})
        for (float x : {-10.0f, 0.0f, 5.0f, 10.0f, 20.0f, kNaN})
            EXPECT_TRUE(std::isfinite(CurveY(0.0f, 0.0f, 10.0f, 100.0f, s, x))) << s << " " << x;
}
} // namespace
} // namespace Sylo
