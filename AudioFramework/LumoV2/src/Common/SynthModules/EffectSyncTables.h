#pragma once
// Tempo-sync tables of the chorus and the delay; the parameter mappers store an entry by index.
namespace Sylo
{
// Chorus rate: a value b >= 0 gives b cycles per beat, a negative one a cycle every |b| beats.
constexpr float kChorusRateSyncTable[17] = {-16.0f, -15.0f, -14.0f, -13.0f, -12.0f, -11.0f, -10.0f, -9.0f, -8.0f,
                                            -7.0f,  -6.0f,  -5.0f,  -4.0f,  -3.0f,  -2.0f,  1.0f,   2.0f};

// Delay time: repeats per beat.
constexpr float kDelayRateSyncTable[17] = {32.0f, 16.0f,        12.0f, 8.0f,  6.0f,        4.0f, 3.0f,
                                           8.0f / 3.0f, 2.0f,   1.5f,  4.0f / 3.0f, 1.0f, 0.75f, 2.0f / 3.0f,
                                           0.5f,  1.0f / 3.0f,  0.25f};

constexpr int kChorusRateSyncCount = static_cast<int>(sizeof(kChorusRateSyncTable) / sizeof(kChorusRateSyncTable[0]));
constexpr int kDelayRateSyncCount = static_cast<int>(sizeof(kDelayRateSyncTable) / sizeof(kDelayRateSyncTable[0]));
} // namespace Sylo
