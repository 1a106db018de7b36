#pragma once
// Tempo-sync tables shared by the modules and their parameter mappers.
namespace Sylo
{
using Float32 = float;

// LFO sync ratios in cycles per beat, for the names "1/32" .. "16" of the LFO ratio parameters.
constexpr int kLfoSyncRatioCount = 19;
inline constexpr Float32 kLfoSyncRatios[kLfoSyncRatioCount] = {
    0.03125f, 0.0625f, 0.083333f, 0.125f, 0.16667f, 0.25f, 0.33333f, 0.375f, 0.5f, 0.66667f,
    0.75f,    1.0f,    1.33333f,  1.5f,   2.0f,     3.0f,  4.0f,     8.0f,   16.0f,
};

// Arpeggiator synced rates in steps per beat, for the names "2", "7/4" .. "1/256".
constexpr int kArpeggioSyncRateCount = 20;
inline constexpr Float32 kArpeggioSyncRates[kArpeggioSyncRateCount] = {
    0.125f, 0.142857f, 0.166667f, 0.2f, 0.25f, 0.333333f, 0.5f, 1.0f,  1.5f,  2.0f,
    3.0f,   4.0f,      6.0f,      8.0f, 12.0f, 16.0f,     24.0f, 32.0f, 48.0f, 64.0f,
};

// Chorus sync factors: b >= 0 gives b cycles per beat, a negative b one cycle per |b| beats.
inline constexpr Float32 kChorusRateSyncTable[17] = {
    -16.0f, -15.0f, -14.0f, -13.0f, -12.0f, -11.0f, -10.0f, -9.0f, -8.0f,
    -7.0f,  -6.0f,  -5.0f,  -4.0f,  -3.0f,  -2.0f,  1.0f,   2.0f,
};

// Delay sync factors in repeats per beat.
inline constexpr Float32 kDelayRateSyncTable[17] = {
    32.0f, 16.0f, 12.0f, 8.0f, 6.0f, 4.0f, 3.0f, 8.0f / 3.0f, 2.0f, 1.5f, 4.0f / 3.0f, 1.0f, 0.75f, 2.0f / 3.0f, 0.5f, 1.0f / 3.0f, 0.25f,
};
} // namespace Sylo
