#pragma once
// The editor's copy of a keyboard-follow curve: its control points and the curvature of each
// segment, kept as the 384-byte kData value of "Kbd Follow GUI 0".."Kbd Follow GUI 5". The engine
// never reads it; it receives 128 note values per row instead.
#include <cstdint>

namespace Sylo
{
constexpr int32_t kAdvKbdFollow_MaxPointNb = 32;

struct CurveGuiSaveStruct
{
    int32_t mNbOfPoints;                       // 2..kAdvKbdFollow_MaxPointNb
    float mX[kAdvKbdFollow_MaxPointNb];        // 0..1, left to right
    float mY[kAdvKbdFollow_MaxPointNb];        // 0..1, 0 at the top
    float mShape[kAdvKbdFollow_MaxPointNb - 1]; // curvature of the segment after point i
};
static_assert(sizeof(CurveGuiSaveStruct) == 384, "CurveGuiSaveStruct is stored as 384 bytes");

// Five points at x = 0, 0.25, 0.5, 0.75, 1, each at half height, straight segments; unused slots 0.
constexpr CurveGuiSaveStruct MakeDefaultCurveGuiSaveStruct()
{
    CurveGuiSaveStruct curve{};
    curve.mNbOfPoints = 5;
    for (int32_t i = 0; i < 5; ++i)
    {
        curve.mX[i] = 0.25f * static_cast<float>(i);
        curve.mY[i] = 0.5f;
    }
    return curve;
}
} // namespace Sylo

namespace Sylo
{
class ParamValue;

// Byte image of a record as stored in the kData value: little-endian, count at 0, x[32] at 4,
// y[32] at 132, shape[31] at 260.
namespace CurveRecordLayout
{
constexpr uint32_t kSize = 384;
constexpr uint32_t kCountOffset = 0;
constexpr uint32_t kXOffset = 4;
constexpr uint32_t kYOffset = 132;
constexpr uint32_t kShapeOffset = 260;
// Curvatures beyond this are not something the editor ever makes; the drawing limits to it too.
constexpr float kMaxShape = 40.0f;
} // namespace CurveRecordLayout

// Why a record was refused (kCurveRecordOk when it is usable as it is).
enum CurveRecordCheck : int32_t
{
    kCurveRecordOk = 0,
    kCurveRecordNotData,
    kCurveRecordWrongSize,
    kCurveRecordBadCount,
    kCurveRecordBadPoint,
    kCurveRecordUnsorted,
    kCurveRecordBadShape,
};

void EncodeCurveRecord(const CurveGuiSaveStruct& curve, uint8_t* out384);
// Reads a record of exactly 384 bytes without judging it (the count is taken as it is).
void DecodeCurveRecord(const uint8_t* in384, CurveGuiSaveStruct& curve);

// Decodes and checks a stored record: it must be 384 bytes, hold 2..32 points with finite x and y
// within 0..1, x never decreasing, and finite curvatures within +-kMaxShape. Nothing outside the
// given bytes is read, and nothing beyond the point count is looked at. On refusal the default
// curve is returned in curve.
CurveRecordCheck ReadCurveRecord(const uint8_t* bytes, uint32_t size, CurveGuiSaveStruct& curve);
// The same for a parameter value, which must also be of type kData.
CurveRecordCheck ReadCurveRecord(const ParamValue& value, CurveGuiSaveStruct& curve);
const char* DescribeCurveRecordCheck(CurveRecordCheck check);

// The kData value of a record.
ParamValue MakeCurveRecordValue(const CurveGuiSaveStruct& curve);
} // namespace Sylo
