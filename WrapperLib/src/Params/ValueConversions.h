#pragma once
// Value conversions shared by the parameter code, the mappers to the engine and the editor.
// All in single precision; header-only so that every library can use them.
#include <cmath>
#include <cstdint>

namespace Sylo
{
// 10^(dB / 20).
inline float DbToGain(float dB) { return std::exp(dB * 0.05f * 2.3025851f); }

inline float NormalizedToRange(float x, float min, float max) { return (max - min) * x + min; }

// 0 for an empty range.
inline float RangeToNormalized(float v, float min, float max)
{
    if (max == min)
        return 0.0f;
    return (v - min) / (max - min);
}

// v from inMin..inMax to outMin..outMax; outMin for an empty input range.
inline float MapRange(float v, float outMin, float outMax, float inMin, float inMax)
{
    if (inMax == inMin)
        return outMin;
    return (outMax - outMin) * ((v - inMin) / (inMax - inMin)) + outMin;
}

// (max - min) * x + min, truncated towards zero.
inline int32_t NormalizedToIntRange(float x, int32_t min, int32_t max)
{
    return static_cast<int32_t>(static_cast<float>(max - min) * x + static_cast<float>(min));
}

// 0 for an empty range.
inline float IntRangeToNormalized(int32_t v, int32_t min, int32_t max)
{
    if (max == min)
        return 0.0f;
    return static_cast<float>(v - min) / static_cast<float>(max - min);
}

// The index 0..count - 1 of a discrete value: truncate(count * x), at most count - 1. The result
// indexes tables of count entries, so a normalised value below 0 (or not a number) gives index 0.
inline int32_t NormalizedToIndex(float x, int32_t count)
{
    if (!(x > 0.0f))
        return 0;
    if (x >= 1.0f)
        return count - 1;
    const int32_t index = static_cast<int32_t>(static_cast<float>(count) * x);
    return index < count - 1 ? index : count - 1;
}

// index / (count - 1); 0 for a single value.
inline float IndexToNormalized(int32_t index, int32_t count)
{
    if (count == 1)
        return 0.0f;
    return static_cast<float>(index) / static_cast<float>(count - 1);
}
} // namespace Sylo
