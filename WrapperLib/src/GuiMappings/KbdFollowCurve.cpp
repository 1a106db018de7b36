/*
 * Implements the keyboard-follow editor's geometry and curve maths. Per-position tables give each
 * key's offset, size and colour within an octave, and a note's centre x is derived from them. The
 * curve functions work in those editor pixels. Points convert to and from the stored record by
 * scaling with the editor size, and ComputeNoteValues samples the piecewise curve at each note
 * centre. PlaceHandle puts a segment's handle at the curve's midpoint, and CurvatureFromHandle
 * inverts it, so dragging the handle sets that segment's curvature.
 */
#include "WrapperLib/src/GuiMappings/KbdFollowCurve.h"

#include <algorithm>
#include <cmath>

namespace Sylo
{
namespace KbdFollowGeometry
{
namespace
{
constexpr int32_t kLeftOffset[12] = {0, 4, 7, 12, 14, 21, 25, 28, 33, 36, 42, 43};
constexpr int32_t kKeyWidth[12] = {8, 6, 8, 6, 8, 8, 6, 9, 6, 8, 6, 8};
constexpr int32_t kKeyHeight[12] = {10, 7, 10, 7, 10, 10, 7, 10, 7, 10, 7, 10};
constexpr bool kBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
constexpr int32_t kNextWhite[12] = {2, 2, 4, 4, 5, 7, 7, 9, 9, 11, 11, 12};
constexpr int32_t kNextBlack[12] = {1, 3, 3, 6, 6, 6, 8, 8, 10, 10, 13, 13};

int32_t Position(int32_t p)
{
    // Also wraps negative values: -1 gives 11 and 13 gives 1.
    return ((p % 12) + 12) % 12;
}
} // namespace

int32_t LeftOffset(int32_t p) { return kLeftOffset[Position(p)]; }
int32_t KeyWidth(int32_t p) { return kKeyWidth[Position(p)]; }
int32_t KeyHeight(int32_t p) { return kKeyHeight[Position(p)]; }
bool IsBlack(int32_t p) { return kBlack[Position(p)]; }
int32_t NextWhite(int32_t p) { return kNextWhite[Position(p)]; }
int32_t NextBlack(int32_t p) { return kNextBlack[Position(p)]; }

int32_t KeyX(int32_t note)
{
    // For note 60, octave 5 gives 245 and position 0 adds 0, so NoteCentreX adds 8 / 2 for 249.
    return kOctaveWidth * (note / 12) + LeftOffset(note % 12);
}

int32_t NoteCentreX(int32_t note)
{
    return KeyX(note) + KeyWidth(note % 12) / 2;
}

float KeyboardWidth()
{
    // 49 x 128 / 12 is about 522.67.
    return static_cast<float>(kOctaveWidth) * (static_cast<float>(kNotes) / 12.0f);
}
} // namespace KbdFollowGeometry

namespace KbdFollowCurve
{
using namespace KbdFollowGeometry;

float CurveY(float xa, float ya, float xb, float yb, float s, float x)
{
    // A vertical segment takes the right end's height instead of dividing by zero.
    if (xa == xb)
        return yb;
    double t = (static_cast<double>(x) - xa) / (static_cast<double>(xb) - xa);
    if (!(t >= 0.0))
        t = 0.0; // also a NaN x
    if (t > 1.0)
        t = 1.0;
    // The straight line is also the exponential form's limit for a vanishing curvature.
    double f = t;
    // expm1 keeps small curvatures accurate. When e^s overflows, the ratio is not finite and the
    // straight line stays. For s = 2 and t = 0.5: (e - 1) / (e^2 - 1) is about 0.269.
    if (s != 0.0f && std::isfinite(s))
    {
        const double curved = std::expm1(static_cast<double>(s) * t) / std::expm1(static_cast<double>(s));
        if (std::isfinite(curved))
            f = std::clamp(curved, 0.0, 1.0);
    }
    return static_cast<float>(ya + (static_cast<double>(yb) - ya) * f);
}

HandlePlace PlaceHandle(int32_t ax, int32_t ay, int32_t bx, int32_t by, float s)
{
    const int32_t centreA = ay + kDotHalf;
    const int32_t centreB = by + kDotHalf;
    HandlePlace place;
    // The handle's centre x is the mean of the point centres. For ax 0 and bx 100, the centres are
    // 13 and 113, the mean is 63 and the left edge is 52.
    place.mX = (ax + kDotHalf + bx + kDotHalf) / 2 - kHandleHalfWidth;
    if (s == 0.0f || !std::isfinite(s))
    {
        place.mY = (centreA + centreB) / 2 - kHandleHalfHeight;
    }
    else
    {
        // The curve's value at t = 1/2: (e^(s/2) - 1) / (e^s - 1) = 1 / (e^(s/2) + 1).
        const float half = 1.0f / (std::exp(s / 2.0f) + 1.0f);
        // The cast truncates toward zero, so the handle can sit up to a pixel off the exact
        // midpoint.
        place.mY = static_cast<int32_t>(half * static_cast<float>(centreB - centreA) + static_cast<float>(centreA)
                                        - static_cast<float>(kHandleHalfHeight));
    }
    return place;
}

int32_t LimitHandleCentreY(int32_t centreY, int32_t centreA, int32_t centreB)
{
    return std::clamp(centreY, std::min(centreA, centreB), std::max(centreA, centreB));
}

float CurvatureFromHandle(int32_t handleCentreY, int32_t centreA, int32_t centreB)
{
    if (centreA == centreB)
        return 0.0f;
    // ratio is the handle's distance from B as a share of A - B, so b is its share from A. A
    // handle 25% of the way from A gives b = 0.25 and s = 2 ln 3, about 2.2. PlaceHandle maps that
    // back to 1 / (e^1.1 + 1), about 0.25.
    const float ratio = static_cast<float>(handleCentreY - centreB) / static_cast<float>(centreA - centreB);
    // Clamping keeps the log finite, because b of 0 or 1 would give an infinite curvature.
    const float b = std::clamp(1.0f - std::fabs(ratio), 0.01f, 0.99f);
    const float s = 2.0f * std::log(1.0f / b - 1.0f);
    return std::isfinite(s) ? s : 0.0f;
}

Points PointsFromRecord(const CurveGuiSaveStruct& record, int32_t width, int32_t height)
{
    // A count below 2 or above the maximum drops the whole record for the default curve, so the
    // loop never reads past the arrays.
    const bool usable = record.mNbOfPoints >= 2 && record.mNbOfPoints <= kAdvKbdFollow_MaxPointNb;
    static constexpr CurveGuiSaveStruct kDefault = MakeDefaultCurveGuiSaveStruct();
    const CurveGuiSaveStruct& from = usable ? record : kDefault;
    Points points;
    points.mCount = from.mNbOfPoints;
    for (int32_t i = 0; i < points.mCount; ++i)
    {
        // Scaling truncates: x 0.5 on width 522 gives 261.
        points.mCentreX[i] = static_cast<int32_t>(static_cast<float>(width) * from.mX[i]);
        points.mCentreY[i] = static_cast<int32_t>(static_cast<float>(height) * from.mY[i]);
        // Only count - 1 segments exist, so the last point carries no shape.
        if (i + 1 < points.mCount)
            points.mShape[i] = from.mShape[i];
    }
    return points;
}

CurveGuiSaveStruct RecordFromPoints(const Points& points, int32_t width, int32_t height)
{
    // Slots beyond the count stay 0, as every stored record has them.
    CurveGuiSaveStruct record{};
    const int32_t count = std::clamp(points.mCount, 0, kAdvKbdFollow_MaxPointNb);
    record.mNbOfPoints = count;
    for (int32_t i = 0; i < count; ++i)
    {
        // Inverts PointsFromRecord apart from its truncation: centre 261 on width 522 gives back
        // 0.5.
        record.mX[i] = static_cast<float>(points.mCentreX[i]) / static_cast<float>(width);
        record.mY[i] = static_cast<float>(points.mCentreY[i]) / static_cast<float>(height);
        if (i + 1 < count)
            record.mShape[i] = points.mShape[i];
    }
    return record;
}

void ComputeNoteValues(const Points& points, int32_t height, float* out)
{
    const int32_t count = std::clamp(points.mCount, 0, kAdvKbdFollow_MaxPointNb);
    // Without points or height there is nothing to sample, so every note gets the middle value.
    if (count < 1 || height <= 0)
    {
        std::fill(out, out + kNotes, 0.5f);
        return;
    }
    const float h = static_cast<float>(height);
    for (int32_t n = 0; n < kNotes; ++n)
    {
        const float x = static_cast<float>(NoteCentreX(n));
        float y;
        if (x < static_cast<float>(points.mCentreX[0]))
        {
            y = static_cast<float>(points.mCentreY[0]);
        }
        else if (x > static_cast<float>(points.mCentreX[count - 1]) || count == 1)
        {
            y = static_cast<float>(points.mCentreY[count - 1]);
        }
        else
        {
            // The segment of the last point at or left of x (never the last point itself).
            int32_t i = 0;
            // Relies on the points being ordered left to right. k stops before the last point, so
            // i + 1 is always a valid segment end.
            for (int32_t k = 0; k + 1 < count; ++k)
                if (static_cast<float>(points.mCentreX[k]) <= x)
                    i = k;
            y = CurveY(static_cast<float>(points.mCentreX[i]), static_cast<float>(points.mCentreY[i]),
                       static_cast<float>(points.mCentreX[i + 1]), static_cast<float>(points.mCentreY[i + 1]),
                       points.mShape[i], x);
        }
        // Screen y grows downward, so y 0 gives 1 and the bottom gives 0. For example, y 63 on
        // height 126 gives 0.5.
        const float value = 1.0f - y / h;
        out[n] = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.5f;
    }
}
} // namespace KbdFollowCurve
} // namespace Sylo
