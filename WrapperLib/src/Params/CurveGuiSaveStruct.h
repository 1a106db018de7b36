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
