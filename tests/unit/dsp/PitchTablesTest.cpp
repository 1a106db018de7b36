/*
 * Checks the pitch lookup tables, the functions that read them, and the kMinBlepTable step.
 * kPitchTable entry i holds 2^((i − 192)/12), so entry 192 is unity and the table spans ±16
 * octaves. kSemitoneTable is centred on entry 120 in the same way. SemitoneRatio and PitchRatio
 * interpolate linearly between neighbouring entries and clamp at both ends, and NaN falls to the
 * lowest entry.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/MinBlepTable.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/PitchTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace Sylo
{
namespace
{
TEST(PitchTables, EntriesFollowTheirRules)
{
    // The tolerance is relative, one part per million of the exact power of two, because entries
    // range over many octaves.
    for (int i = 0; i < kPitchTableSize; ++i)
        EXPECT_NEAR(kPitchTable[i], std::exp2((i - 192) / 12.0), std::exp2((i - 192) / 12.0) * 1e-6) << i;
    for (int i = 0; i < kSemitoneTableSize; ++i)
        EXPECT_NEAR(kSemitoneTable[i], std::exp2((i - 120) / 12.0), std::exp2((i - 120) / 12.0) * 1e-6) << i;
    EXPECT_EQ(kPitchTable[192], 1.0f);
    EXPECT_EQ(kSemitoneTable[120], 1.0f);
}

TEST(SemitoneRatio, InterpolatesAndHoldsItsEnds)
{
    struct Case
    {
        float x;
        float expected;
    };
    // 9 semitones is 2^(9/12) = 1.6817928. Half-semitone inputs must land midway between
    // neighbouring entries. Inputs of 192 and above hold the last entry, 312 = 120 + 192, and
    // inputs of −120 and below hold entry 0.
    const Case cases[] = {
        {0.0f, 1.0f},
        {12.0f, 2.0f},
        {-12.0f, 0.5f},
        {9.0f, 1.6817928f},
        {60.0f, 32.0f},
        {-0.5f, 0.5f * (kSemitoneTable[119] + kSemitoneTable[120])},
        {0.25f, 0.75f * kSemitoneTable[120] + 0.25f * kSemitoneTable[121]},
        {192.0f, kSemitoneTable[312]},
        {1000.0f, kSemitoneTable[312]},
        {191.99999f, kSemitoneTable[312]},
        {-120.0f, kSemitoneTable[0]},
        {-121.0f, kSemitoneTable[0]},
        {-1e9f, kSemitoneTable[0]},
        {std::numeric_limits<float>::quiet_NaN(), kSemitoneTable[0]},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SemitoneRatio(c.x), c.expected, std::fabs(c.expected) * 2e-6f) << "x = " << c.x;
}

TEST(PitchRatio, InterpolatesAndClampsAtSixteenOctaves)
{
    EXPECT_FLOAT_EQ(PitchRatio(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(PitchRatio(12.0f), 2.0f);
    EXPECT_NEAR(PitchRatio(6.0f), std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(PitchRatio(0.5f), 0.5f * (1.0f + kPitchTable[193]), 1e-6f);
    // 192 semitones is 16 octaves, 2^16 = 65536, the top entry. Anything higher clamps to it
    // exactly.
    EXPECT_EQ(PitchRatio(192.0f), 65536.0f);
    EXPECT_EQ(PitchRatio(500.0f), 65536.0f);
    EXPECT_NEAR(PitchRatio(191.99999f), 65536.0f, 1.0f);
    EXPECT_EQ(PitchRatio(-192.5f), kPitchTable[0]);
    EXPECT_FLOAT_EQ(kPitchTable[0], 1.0f / 65536.0f);
    EXPECT_EQ(PitchRatio(std::numeric_limits<float>::quiet_NaN()), kPitchTable[0]);
}

// The step's derivative is the band-limiting impulse: it must pass the audio band and be far
// down from just above the Nyquist frequency on, or the sawtooth's folded partials are heard.
TEST(MinBlepTable, IsAStepBandLimitedBelowNyquist)
{
    // The step must start near 0, settle at 1, and overshoot by less than 30% on the way.
    EXPECT_LT(kMinBlepTable[0], 1e-3f);
    EXPECT_NEAR(kMinBlepTable[kMinBlepTableSize - 1], 1.0f, 1e-5f);
    float peak = 0.0f;
    for (float v : kMinBlepTable)
        peak = std::max(peak, v);
    EXPECT_GT(peak, 1.0f);
    EXPECT_LT(peak, 1.3f);

    // Differences of consecutive entries form the impulse. Its DFT is taken at a frequency in
    // cycles per output sample, divided by kMinBlepOversampling because the table holds that many
    // entries per sample. The differences sum to the last entry, so dividing by it puts 0 Hz at 0
    // dB.
    auto responseDb = [](double cyclesPerSample) {
        std::complex<double> sum = 0.0;
        for (int i = 0; i < kMinBlepTableSize; ++i)
        {
            const double d = kMinBlepTable[i] - (i > 0 ? kMinBlepTable[i - 1] : 0.0f);
            sum += d * std::polar(1.0, -2.0 * M_PI * cyclesPerSample * i / kMinBlepOversampling);
        }
        return 20.0 * std::log10(std::abs(sum) / kMinBlepTable[kMinBlepTableSize - 1]);
    };
    EXPECT_GT(responseDb(0.25), -0.1); // 11 kHz at 44.1 kHz
    EXPECT_GT(responseDb(0.40), -1.0);
    // Probes from just above the Nyquist frequency (0.5 cycles per sample) up to eight times the
    // sample rate.
    for (double f = 0.55; f < 8.0; f += 0.0137)
        EXPECT_LT(responseDb(f), -45.0) << f << " x the sample rate";
}
} // namespace
} // namespace Sylo
