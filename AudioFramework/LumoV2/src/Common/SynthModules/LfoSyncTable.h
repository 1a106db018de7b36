#pragma once
// Tempo-sync ratios of the LFOs in cycles per beat, one per name of "LFO1 Freq ratio" ("1/32" to
// "16"). A negative ratio r would mean one cycle per |r| beats.
namespace Sylo
{
constexpr int kLfoSyncRatioCount = 19;
constexpr float kLfoSyncRatioTable[kLfoSyncRatioCount] = {
    0.03125f, 0.0625f, 0.083333f, 0.125f, 0.16667f, 0.25f, 0.33333f, 0.375f, 0.5f, 0.66667f,
    0.75f,    1.0f,    1.33333f,  1.5f,   2.0f,     3.0f,  4.0f,     8.0f,   16.0f,
};
} // namespace Sylo
