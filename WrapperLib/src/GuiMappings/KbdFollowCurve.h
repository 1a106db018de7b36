#pragma once
// The keyboard-follow editor's model, apart from its widgets: the keyboard geometry shared by the
// curve editor and its keyboard strip, the curve between two points, the placement and drag of a
// segment's curvature handle, and the conversions between the points on screen, the stored
// record and the 128 note values the engine receives.
#include "WrapperLib/src/Params/CurveGuiSaveStruct.h"

#include <cstdint>

namespace Sylo
{
namespace KbdFollowGeometry
{
constexpr int32_t kNotes = 128;
constexpr int32_t kOctaveWidth = 49;
// The curve editor: the keyboard's width truncated, by the height of the drawing.
constexpr int32_t kEditorWidth = 522;
constexpr int32_t kEditorHeight = 126;
// A point is a 26x26 component around its centre; a handle 22x34 around the curve's midpoint.
constexpr int32_t kDotSize = 26;
constexpr int32_t kDotHalf = 13;
constexpr int32_t kHandleWidth = 22;
constexpr int32_t kHandleHeight = 34;
constexpr int32_t kHandleHalfWidth = 11;
constexpr int32_t kHandleHalfHeight = 17;

// Per position p = note mod 12 in its octave.
int32_t LeftOffset(int32_t p);
int32_t KeyWidth(int32_t p);
int32_t KeyHeight(int32_t p);
bool IsBlack(int32_t p);
// The next white (or black) key's position after p; 12 or more continues in the next octave.
int32_t NextWhite(int32_t p);
int32_t NextBlack(int32_t p);

// Left edge of note n's key on the keyboard: 49 x octave + left offset.
int32_t KeyX(int32_t note);
// Note n's centre: key x + key width / 2 (integer halving). Note 0 at 4, note 60 at 249, note 127
// at 522.
int32_t NoteCentreX(int32_t note);
// The whole keyboard's width, 49 x 128 / 12.
float KeyboardWidth();
} // namespace KbdFollowGeometry

namespace KbdFollowCurve
{
constexpr float kMaxHandleShape = 9.1902397f; // 2 ln 99: the handle's b is limited to 0.01..0.99

// y on the curve from (xa, ya) to (xb, yb) with curvature s at x (xa <= x <= xb):
// ya + (yb - ya)(e^(s t) - 1) / (e^s - 1), t = (x - xa) / (xb - xa); a straight line for s = 0 (or
// so small that the exponential form would lose everything to rounding); yb for a vertical segment
// (xa = xb). x outside the segment is held at its ends. The result is always finite for finite
// inputs.
float CurveY(float xa, float ya, float xb, float yb, float s, float x);

struct HandlePlace
{
    int32_t mX;
    int32_t mY;
};
// Top-left of the handle of the segment from point A to point B (their components' top-left
// corners), so that its centre lies on the curve halfway between them.
HandlePlace PlaceHandle(int32_t ax, int32_t ay, int32_t bx, int32_t by, float s);
// The handle's centre y kept between the two points' centre heights.
int32_t LimitHandleCentreY(int32_t centreY, int32_t centreA, int32_t centreB);
// The curvature that puts the curve's midpoint at the handle's centre y; within +-9.19, and 0
// when the two ends are at the same height or the result is not a number.
float CurvatureFromHandle(int32_t handleCentreY, int32_t centreA, int32_t centreB);

// The points of one curve as the editor holds them: centres in editor pixels, left to right, and
// the curvature of the segment after each point.
struct Points
{
    int32_t mCount = 0;
    int32_t mCentreX[kAdvKbdFollow_MaxPointNb] = {};
    int32_t mCentreY[kAdvKbdFollow_MaxPointNb] = {};
    float mShape[kAdvKbdFollow_MaxPointNb - 1] = {};
};

// A checked record's points on an editor of the given size: centre = (truncate(width x),
// truncate(height y)). Fewer than 2 points give the default curve's points.
Points PointsFromRecord(const CurveGuiSaveStruct& record, int32_t width, int32_t height);
// The record of the points, from the default: x = centre x / width, y = centre y / height; at
// most 32 points are kept.
CurveGuiSaveStruct RecordFromPoints(const Points& points, int32_t width, int32_t height);

// The 128 note values, value[n] = 1 - y / height where y is the curve at note n's centre x. Notes
// left of the first point or right of the last take that point's value. Every value is finite and
// within 0..1.
void ComputeNoteValues(const Points& points, int32_t height, float* out128);
} // namespace KbdFollowCurve
} // namespace Sylo
