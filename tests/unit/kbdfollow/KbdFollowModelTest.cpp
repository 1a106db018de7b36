// The keyboard-follow model: keyboard geometry, the curve between two points, the curvature
// handle, the stored record's byte image and the 128 note values that reach the engine.
#include "WrapperLib/src/GuiMappings/KbdFollowCurve.h"
#include "WrapperLib/src/Params/ParamValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace Sylo
{
namespace
{
using namespace KbdFollowGeometry;
using namespace KbdFollowCurve;

// Fills the points in the order given and the shapes from index 0. The tests pass one shape per
// gap between neighbouring points, so n points come with n - 1 shapes.
Points MakePoints(std::initializer_list<std::pair<int32_t, int32_t>> centres, std::initializer_list<float> shapes = {})
{
    Points p;
    for (auto [x, y] : centres)
    {
        p.mCentreX[p.mCount] = x;
        p.mCentreY[p.mCount] = y;
        ++p.mCount;
    }
    int32_t i = 0;
    for (float s : shapes)
        p.mShape[i++] = s;
    return p;
}

std::vector<float> NoteValues(const Points& p)
{
    // Each slot starts at -1, outside 0..1. A note that ComputeNoteValues leaves unwritten then
    // fails the range and equality checks of the callers instead of passing unnoticed.
    std::vector<float> v(kNotes, -1.0f);
    ComputeNoteValues(p, kEditorHeight, v.data());
    return v;
}

TEST(KbdFollowGeometry, NoteCentres)
{
    struct Case
    {
        int32_t note;
        int32_t centre;
    } cases[] = {{0, 4}, {1, 7}, {11, 47}, {12, 53}, {60, 249}, {61, 252}, {126, 518}, {127, 522}};
    for (const Case& c : cases)
        EXPECT_EQ(c.centre, NoteCentreX(c.note)) << "note " << c.note;
    for (int32_t n = 1; n < kNotes; ++n)
        EXPECT_LT(NoteCentreX(n - 1), NoteCentreX(n)) << "keys run left to right at note " << n;
    EXPECT_NEAR(522.6667f, KeyboardWidth(), 1e-4f);
    // The keyboard is 522.6667 pixels wide and truncates to 522. This ties kEditorWidth to the
    // keys' geometry.
    EXPECT_EQ(kEditorWidth, static_cast<int32_t>(KeyboardWidth()));
}

TEST(KbdFollowGeometry, NextKeysWalkEveryKeyOfItsColourOnce)
{
    // Walking the next-white row from C visits the seven white keys, the next-black row from C#
    // the five black ones, each time landing one octave on.
    int32_t whites = 0;
    // The loop stops once the position passes 11, one octave on from C, so the step count is the
    // number of white keys visited in one octave.
    for (int32_t p = 0; p < 12; p = NextWhite(p), ++whites)
        EXPECT_FALSE(IsBlack(p)) << p;
    EXPECT_EQ(7, whites);
    int32_t blacks = 0;
    for (int32_t p = 1; p < 12; p = NextBlack(p), ++blacks)
        EXPECT_TRUE(IsBlack(p)) << p;
    EXPECT_EQ(5, blacks);
}

TEST(KbdFollowCurve, CurveBetweenTwoPoints)
{
    struct Case
    {
        const char* what;
        // Each case gives the two segment ends, the curvature s, the x to evaluate and the
        // expected y.
        float xa, ya, xb, yb, s, x, expected;
    } cases[] = {
        {"straight, halfway", 0, 100, 100, 0, 0, 50, 50},
        {"straight, at the left end", 0, 100, 100, 0, 0, 0, 100},
        {"straight, at the right end", 0, 100, 100, 0, 0, 100, 0},
        {"curved, halfway is 1/(e^(s/2)+1) of the rise", 0, 0, 100, 100, 4, 50,
         100.0f / (std::exp(2.0f) + 1.0f)},
        {"negative curvature mirrors it", 0, 0, 100, 100, -4, 50, 100.0f - 100.0f / (std::exp(2.0f) + 1.0f)},
        {"vanishing curvature is the straight line", 0, 0, 100, 100, 1e-30f, 25, 25},
        {"curvature 40 stays finite", 0, 0, 100, 100, 40, 99, 100.0f * std::exp(-0.4f)},
        {"vertical segment gives its end", 30, 10, 30, 90, 3, 30, 90},
        {"left of the segment holds its start", 10, 20, 50, 60, 0, 0, 20},
        {"right of the segment holds its end", 10, 20, 50, 60, 2, 80, 60},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, CurveY(c.xa, c.ya, c.xb, c.yb, c.s, c.x), 1e-3f) << c.what;
}

TEST(KbdFollowCurve, HandleSitsOnTheCurveHalfwayBetweenItsPoints)
{
    // Points as components (top-left = centre - 13): A centre (13, 113), B centre (213, 13).
    const int32_t ax = 0, ay = 100, bx = 200, by = 0;
    for (float s : {0.0f, 1.5f, -1.5f, 9.19f, -9.19f, 30.0f})
    {
        const HandlePlace h = PlaceHandle(ax, ay, bx, by, s);
        // The handle's left edge is 11 pixels left of the midpoint: (13 + 213) / 2 - 11 = 102 for
        // every curvature.
        EXPECT_EQ((13 + 213) / 2 - 11, h.mX) << s;
        const float onCurve = CurveY(13, 113, 213, 13, s, 113);
        // Only the handle's vertical centre, mY plus its half height, must follow the curve, to
        // within a pixel of rounding.
        EXPECT_NEAR(onCurve, static_cast<float>(h.mY + kHandleHalfHeight), 1.0f) << s;
    }
}

TEST(KbdFollowCurve, HandleDragGivesCurvatureWithinLimits)
{
    // 2 * ln 99 is about 9.19, the largest curvature the handle can give. The earlier test's ±9.19
    // cases come from this value.
    const float limit = 2.0f * std::log(99.0f);
    EXPECT_NEAR(limit, kMaxHandleShape, 1e-4f);
    struct Case
    {
        const char* what;
        int32_t centre, a, b;
        float expected;
    } cases[] = {
        // A at the bottom (126), B at the top (0).
        {"at B's height", 0, 126, 0, -limit},
        {"at A's height", 126, 126, 0, limit},
        {"halfway", 63, 126, 0, 0.0f},
        // B lower than A: the signs swap.
        {"at B's height, B lower", 126, 0, 126, -limit},
        {"at A's height, B lower", 0, 0, 126, limit},
        {"both ends level", 40, 40, 40, 0.0f},
    };
    for (const Case& c : cases)
    {
        const float s = CurvatureFromHandle(c.centre, c.a, c.b);
        EXPECT_NEAR(c.expected, s, 1e-3f) << c.what;
        EXPECT_LE(std::fabs(s), kMaxHandleShape + 1e-4f) << c.what;
    }
    // Beyond the points the handle is held back, so the limit is never passed.
    EXPECT_EQ(0, LimitHandleCentreY(-50, 126, 0));
    EXPECT_EQ(126, LimitHandleCentreY(500, 0, 126));
    EXPECT_EQ(70, LimitHandleCentreY(70, 0, 126));

    // A handle placed for a curvature and read back gives it again, to within a pixel's worth.
    for (float s : {-6.0f, -2.0f, 0.5f, 3.0f, 8.0f})
    {
        // Adding 13 to these top-left coordinates gives centres at heights 126 and 0. These match
        // the a = 126, b = 0 passed when reading the curvature back.
        const HandlePlace h = PlaceHandle(0, 113, 200, -13, s);
        const float back = CurvatureFromHandle(h.mY + kHandleHalfHeight, 126, 0);
        // The tolerance grows with s squared because the curve flattens towards the limit. At s =
        // 8 it is 0.05 + 0.02 * 64 = 1.33.
        EXPECT_NEAR(s, back, 0.05f + 0.02f * std::fabs(s) * std::fabs(s)) << s;
    }
}

TEST(KbdFollowNoteValues, DefaultCurveIsExactlyHalf)
{
    const CurveGuiSaveStruct def = MakeDefaultCurveGuiSaveStruct();
    const std::vector<float> v = NoteValues(PointsFromRecord(def, kEditorWidth, kEditorHeight));
    for (int32_t n = 0; n < kNotes; ++n)
        ASSERT_EQ(0.5f, v[static_cast<size_t>(n)]) << n;
}

TEST(KbdFollowNoteValues, StraightRiseFollowsTheKeyCentres)
{
    CurveGuiSaveStruct rise{};
    rise.mNbOfPoints = 2;
    rise.mX[0] = 0.0f;
    rise.mY[0] = 1.0f;
    rise.mX[1] = 1.0f;
    rise.mY[1] = 0.0f;
    const std::vector<float> v = NoteValues(PointsFromRecord(rise, kEditorWidth, kEditorHeight));
    // Record y 1 is the bottom of the editor and gives value 0. On this straight rise each value
    // is the key's centre over 522: note 0 gives 4 / 522 and note 60 gives 249 / 522.
    EXPECT_NEAR(4.0f / 522.0f, v[0], 1e-6f);
    EXPECT_NEAR(249.0f / 522.0f, v[60], 1e-6f);
    // Note 127's centre at 522 is the right end itself, so its value is exactly 1.
    EXPECT_EQ(1.0f, v[127]);
    for (int32_t n = 1; n < kNotes; ++n)
        EXPECT_LT(v[static_cast<size_t>(n - 1)], v[static_cast<size_t>(n)]) << n;
}

TEST(KbdFollowNoteValues, NotesOutsideThePointsTakeTheEndValues)
{
    // First point at x 100 (between notes 24 and 25), last at 400 (between notes 97 and 98).
    const Points p = MakePoints({{100, 126}, {250, 63}, {400, 0}}, {3.0f, -3.0f});
    const std::vector<float> v = NoteValues(p);
    for (int32_t n = 0; n < kNotes; ++n)
    {
        const int32_t x = NoteCentreX(n);
        const float value = v[static_cast<size_t>(n)];
        ASSERT_TRUE(value >= 0.0f && value <= 1.0f) << n;
        if (x < 100)
        {
            EXPECT_EQ(0.0f, value) << "left of the first point: " << n;
        }
        else if (x > 400)
        {
            EXPECT_EQ(1.0f, value) << "right of the last point: " << n;
        }
    }
}

TEST(KbdFollowNoteValues, CurvatureAndVerticalSegments)
{
    // A vertical jump at x 249 (note 60): note 60 takes the upper side, the notes before it the
    // lower one; the curved segment before it bends below the straight line.
    const Points p = MakePoints({{0, 126}, {249, 100}, {249, 0}, {522, 0}}, {4.0f, 0.0f, 0.0f});
    const std::vector<float> v = NoteValues(p);
    EXPECT_EQ(1.0f, v[60]);
    // Note 59 sits just left of the jump, close to height 100, so its value is about 1 - 100/126,
    // or 0.206.
    EXPECT_NEAR(1.0f - 100.0f / 126.0f, v[59], 0.03f);
    ASSERT_EQ(126, NoteCentreX(30));
    // The straight line from (0, 126) to (249, 100) has dropped 26 * 126 / 249, about 13.2 pixels,
    // at x 126. Divided by 126, that gives the value 0.104 that note 30 must stay below.
    const float straight = 26.0f * 126.0f / 249.0f / 126.0f;
    EXPECT_LT(v[30], straight) << "positive curvature sags towards the start";
}

TEST(CurveRecordCodec, ByteImageIsLittleEndianAtItsOffsets)
{
    CurveGuiSaveStruct c{};
    c.mNbOfPoints = 0x01020304;
    c.mX[0] = 0.25f;  // 0x3E800000
    c.mX[31] = 1.0f;  // 0x3F800000
    c.mY[0] = 0.5f;   // 0x3F000000
    c.mY[31] = -2.0f; // 0xC0000000
    c.mShape[0] = 2.0f;    // 0x40000000
    c.mShape[30] = -0.5f;  // 0xBF000000
    uint8_t bytes[384];
    // Filling with 0xAA first shows that the encoder writes every checked byte, including the zero
    // word at offset 8.
    std::memset(bytes, 0xAA, sizeof(bytes));
    EncodeCurveRecord(c, bytes);
    struct Word
    {
        uint32_t offset;
        uint8_t b0, b1, b2, b3;
    } words[] = {
        {0, 0x04, 0x03, 0x02, 0x01},   {4, 0x00, 0x00, 0x80, 0x3E},   {128, 0x00, 0x00, 0x80, 0x3F},
        {132, 0x00, 0x00, 0x00, 0x3F}, {256, 0x00, 0x00, 0x00, 0xC0}, {260, 0x00, 0x00, 0x00, 0x40},
        {380, 0x00, 0x00, 0x00, 0xBF}, {8, 0, 0, 0, 0},
    };
    for (const Word& w : words)
    {
        EXPECT_EQ(w.b0, bytes[w.offset]) << w.offset;
        EXPECT_EQ(w.b1, bytes[w.offset + 1]) << w.offset;
        EXPECT_EQ(w.b2, bytes[w.offset + 2]) << w.offset;
        EXPECT_EQ(w.b3, bytes[w.offset + 3]) << w.offset;
    }
    CurveGuiSaveStruct back;
    DecodeCurveRecord(bytes, back);
    EXPECT_EQ(0, std::memcmp(&c, &back, sizeof(c)));
    // On this platform the byte image is the struct's own memory.
    EXPECT_EQ(0, std::memcmp(&c, bytes, sizeof(c)));
}

TEST(CurveRecordCodec, SavingAndLoadingMovesAPointAtMostOnePixel)
{
    // 522 x (x / 522) truncates one lower in single precision at a few places only.
    std::vector<int32_t> moved;
    // Every x from 0 to the editor width, at five heights, goes through record, bytes and back to
    // pixels.
    for (int32_t x = 0; x <= kEditorWidth; ++x)
    {
        for (int32_t y : {0, 1, 63, 125, 126})
        {
            const Points p = MakePoints({{0, 63}, {x, y}, {522, 63}}, {1.25f, -7.5f});
            CurveGuiSaveStruct record = RecordFromPoints(p, kEditorWidth, kEditorHeight);
            uint8_t bytes[384];
            EncodeCurveRecord(record, bytes);
            CurveGuiSaveStruct loaded;
            ASSERT_EQ(kCurveRecordOk, ReadCurveRecord(bytes, sizeof(bytes), loaded)) << x;
            const Points q = PointsFromRecord(loaded, kEditorWidth, kEditorHeight);
            ASSERT_EQ(3, q.mCount);
            EXPECT_NEAR(y, q.mCentreY[1], 1) << x << "," << y;
            EXPECT_NEAR(x, q.mCentreX[1], 1) << x;
            // A moved x is recorded only at height 0, so each x appears in the list once. Exact
            // equality here fixes the list of x positions that shift.
            if (q.mCentreX[1] != x && y == 0)
                moved.push_back(x);
            EXPECT_EQ(1.25f, q.mShape[0]);
            EXPECT_EQ(-7.5f, q.mShape[1]);
            EXPECT_EQ(0, q.mCentreX[0]);
            EXPECT_EQ(522, q.mCentreX[2]);
        }
    }
    EXPECT_EQ((std::vector<int32_t>{83, 166, 237, 332, 474}), moved);
}

TEST(CurveRecordCodec, SavedRecordHasZeroesBeyondItsPoints)
{
    const Points p = MakePoints({{0, 10}, {200, 20}, {522, 30}}, {1.0f, 2.0f});
    const CurveGuiSaveStruct r = RecordFromPoints(p, kEditorWidth, kEditorHeight);
    EXPECT_EQ(3, r.mNbOfPoints);
    for (int32_t i = 3; i < kAdvKbdFollow_MaxPointNb; ++i)
    {
        EXPECT_EQ(0.0f, r.mX[i]) << i;
        EXPECT_EQ(0.0f, r.mY[i]) << i;
    }
    // There is one shape per gap, so the shape slots stop one short of the point count limit. Only
    // mShape[1], the second gap, is nonzero.
    for (int32_t i = 2; i < kAdvKbdFollow_MaxPointNb - 1; ++i)
        EXPECT_EQ(0.0f, r.mShape[i]) << i;
    EXPECT_EQ(2.0f, r.mShape[1]);
}

TEST(CurveRecordCodec, ParamValueOfARecordRoundTrips)
{
    CurveGuiSaveStruct c = MakeDefaultCurveGuiSaveStruct();
    c.mY[2] = 0.125f;
    c.mShape[1] = -3.0f;
    const ParamValue value = MakeCurveRecordValue(c);
    ASSERT_EQ(kData, value.GetType());
    // A record value is typed as data and holds exactly the 384-byte image that ReadCurveRecord
    // accepts.
    ASSERT_EQ(384u, value.GetDataSize());
    CurveGuiSaveStruct back;
    EXPECT_EQ(kCurveRecordOk, ReadCurveRecord(value, back));
    EXPECT_EQ(0, std::memcmp(&c, &back, sizeof(c)));
}
} // namespace
} // namespace Sylo
