/*
 * Turns a CurveGuiSaveStruct into the 384-byte little-endian record of CurveRecordLayout and back,
 * and checks a stored record before it replaces a curve. Encode and Decode move every slot, used
 * or not, through PutFloat and GetFloat, which carry a float's bits as a word so the stored byte
 * order does not depend on the machine. ReadCurveRecord resets its output to the default curve
 * first and copies the decoded record over it only once every check passes, so a caller gets
 * either a checked curve or the default. MakeCurveRecordValue wraps an encoded record in a kData
 * ParamValue, the form the ParamValue overload of ReadCurveRecord accepts.
 */
#include "WrapperLib/src/Params/CurveGuiSaveStruct.h"

#include "WrapperLib/src/Params/ParamValue.h"

#include <cmath>
#include <cstring>

namespace Sylo
{
namespace
{
// Lowest byte first: 0x11223344 is stored as 44 33 22 11, whatever the machine's own order.
void PutU32(uint8_t* at, uint32_t v)
{
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetU32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16)
           | (static_cast<uint32_t>(at[3]) << 24);
}

void PutFloat(uint8_t* at, float f)
{
    uint32_t v;
    // memcpy takes the float's bit pattern without any numeric conversion, so 1.0f goes out as the
    // word 0x3F800000.
    std::memcpy(&v, &f, 4);
    PutU32(at, v);
}

float GetFloat(const uint8_t* at)
{
    const uint32_t v = GetU32(at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

bool InUnitRange(float v)
{
    return v >= 0.0f && v <= 1.0f; // false for a NaN
}
} // namespace

void EncodeCurveRecord(const CurveGuiSaveStruct& curve, uint8_t* out)
{
    using namespace CurveRecordLayout;
    PutU32(out + kCountOffset, static_cast<uint32_t>(curve.mNbOfPoints));
    // The offsets fill the record exactly: 4 count bytes, 32 x floats at 4..131, 32 y floats at
    // 132..259 and 31 shapes at 260..383.
    for (int32_t i = 0; i < kAdvKbdFollow_MaxPointNb; ++i)
    {
        PutFloat(out + kXOffset + 4 * i, curve.mX[i]);
        PutFloat(out + kYOffset + 4 * i, curve.mY[i]);
    }
    for (int32_t i = 0; i < kAdvKbdFollow_MaxPointNb - 1; ++i)
        PutFloat(out + kShapeOffset + 4 * i, curve.mShape[i]);
}

void DecodeCurveRecord(const uint8_t* in, CurveGuiSaveStruct& curve)
{
    using namespace CurveRecordLayout;
    curve.mNbOfPoints = static_cast<int32_t>(GetU32(in + kCountOffset));
    for (int32_t i = 0; i < kAdvKbdFollow_MaxPointNb; ++i)
    {
        curve.mX[i] = GetFloat(in + kXOffset + 4 * i);
        curve.mY[i] = GetFloat(in + kYOffset + 4 * i);
    }
    for (int32_t i = 0; i < kAdvKbdFollow_MaxPointNb - 1; ++i)
        curve.mShape[i] = GetFloat(in + kShapeOffset + 4 * i);
}

CurveRecordCheck ReadCurveRecord(const uint8_t* bytes, uint32_t size, CurveGuiSaveStruct& curve)
{
    curve = MakeDefaultCurveGuiSaveStruct();
    if (bytes == nullptr || size != CurveRecordLayout::kSize)
        return kCurveRecordWrongSize;
    // The count is judged before any coordinate is looked at, as an unsigned word.
    const uint32_t count = GetU32(bytes + CurveRecordLayout::kCountOffset);
    // Compared unsigned, a stored -1 reads as 0xFFFFFFFF and fails the upper bound instead of
    // passing as a negative int.
    if (count < 2 || count > static_cast<uint32_t>(kAdvKbdFollow_MaxPointNb))
        return kCurveRecordBadCount;
    CurveGuiSaveStruct read;
    DecodeCurveRecord(bytes, read);
    const int32_t n = static_cast<int32_t>(count);
    // Slots past the count are not judged and stay in the returned curve as decoded.
    for (int32_t i = 0; i < n; ++i)
        if (!InUnitRange(read.mX[i]) || !InUnitRange(read.mY[i]))
            return kCurveRecordBadPoint;
    for (int32_t i = 1; i < n; ++i)
        if (read.mX[i] < read.mX[i - 1])
            return kCurveRecordUnsorted;
    for (int32_t i = 0; i + 1 < n; ++i)
        if (!(std::fabs(read.mShape[i]) <= CurveRecordLayout::kMaxShape))
            return kCurveRecordBadShape;
    curve = read;
    return kCurveRecordOk;
}

CurveRecordCheck ReadCurveRecord(const ParamValue& value, CurveGuiSaveStruct& curve)
{
    if (value.GetType() != kData)
    {
        curve = MakeDefaultCurveGuiSaveStruct();
        return kCurveRecordNotData;
    }
    return ReadCurveRecord(value.GetData(), value.GetDataSize(), curve);
}

const char* DescribeCurveRecordCheck(CurveRecordCheck check)
{
    switch (check)
    {
    case kCurveRecordOk: return "curve record ok";
    case kCurveRecordNotData: return "curve record is not a data value";
    case kCurveRecordWrongSize: return "curve record is not 384 bytes";
    case kCurveRecordBadCount: return "curve record point count outside 2..32";
    case kCurveRecordBadPoint: return "curve record point outside 0..1 or not finite";
    case kCurveRecordUnsorted: return "curve record points not left to right";
    case kCurveRecordBadShape: return "curve record curvature beyond +-40 or not finite";
    }
    // Reached only for a value outside the seven named cases, such as one cast from a stored
    // integer.
    return "curve record refused";
}

ParamValue MakeCurveRecordValue(const CurveGuiSaveStruct& curve)
{
    uint8_t bytes[CurveRecordLayout::kSize];
    EncodeCurveRecord(curve, bytes);
    ParamValue value;
    value.SetData(bytes, CurveRecordLayout::kSize);
    return value;
}
} // namespace Sylo
