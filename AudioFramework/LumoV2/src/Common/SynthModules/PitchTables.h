#pragma once
// Exponential pitch tables of the oscillators and the semitone-ratio function R(x).
#include <array>
#include <cmath>

namespace Sylo
{
namespace PitchTableDetail
{
// 2^(semitones/12) for any integer, built from exact powers of two and the twelve ratios of one
// octave so that the constant tables need no start-up code.
constexpr double SemitoneRatio(int semitones)
{
    int octave = semitones >= 0 ? semitones / 12 : -((-semitones + 11) / 12);
    const int step = semitones - 12 * octave;
    double ratio = 1.0;
    for (int s = 0; s < step; ++s)
        ratio *= 1.0594630943592952646; // 2^(1/12)
    for (; octave > 0; --octave)
        ratio *= 2.0;
    for (; octave < 0; ++octave)
        ratio *= 0.5;
    return ratio;
}

template <int kSize, int kZero>
constexpr std::array<float, kSize> MakeSemitoneTable()
{
    std::array<float, kSize> table{};
    for (int i = 0; i < kSize; ++i)
        table[i] = static_cast<float>(SemitoneRatio(i - kZero));
    return table;
}
} // namespace PitchTableDetail

// Pitch table: entry i = 2^((i - 192)/12), i = 0..384 (2^-16 .. 2^16).
constexpr int kPitchTableSize = 385;
constexpr int kPitchTableZero = 192;
inline constexpr std::array<float, kPitchTableSize> kPitchTable =
    PitchTableDetail::MakeSemitoneTable<kPitchTableSize, kPitchTableZero>();

// Semitone-ratio table: entry i = 2^((i - 120)/12), i = 0..312.
constexpr int kSemitoneTableSize = 313;
constexpr int kSemitoneTableZero = 120;
inline constexpr std::array<float, kSemitoneTableSize> kSemitoneTable =
    PitchTableDetail::MakeSemitoneTable<kSemitoneTableSize, kSemitoneTableZero>();

// R(x): the frequency ratio of x semitones, linearly interpolated in the semitone table.
// x >= 192 gives the last entry, x < -120 (and NaN) the first.
inline float SemitoneRatio(float semitones)
{
    if (semitones >= 192.0f)
        return kSemitoneTable[kSemitoneTableSize - 1];
    if (!(semitones >= -120.0f))
        return kSemitoneTable[0];
    const float position = semitones + static_cast<float>(kSemitoneTableZero);
    int index = static_cast<int>(std::floor(position));
    if (index > kSemitoneTableSize - 2)
        index = kSemitoneTableSize - 2; // 191.99999 + 120 may round up to 312.0
    const float fraction = position - static_cast<float>(index);
    return (1.0f - fraction) * kSemitoneTable[index] + fraction * kSemitoneTable[index + 1];
}

// The oscillator's pitch ratio: p < -192 gives 2^-16 (so does NaN), p >= 192 gives 65536,
// otherwise linear interpolation in the pitch table at p + 192.
inline float PitchRatio(float semitones)
{
    if (semitones >= 192.0f)
        return 65536.0f;
    if (!(semitones >= -192.0f))
        return kPitchTable[0];
    const float position = semitones + static_cast<float>(kPitchTableZero);
    int index = static_cast<int>(position); // position >= 0: truncation is floor
    if (index > kPitchTableSize - 2)
        index = kPitchTableSize - 2; // 191.99999 + 192 may round up to 384.0
    const float fraction = position - static_cast<float>(index);
    return kPitchTable[index] + fraction * (kPitchTable[index + 1] - kPitchTable[index]);
}
} // namespace Sylo
