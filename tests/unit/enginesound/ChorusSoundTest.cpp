// The chorus heard through the processor at 44.1, 48 and 96 kHz: a held sine through the wet
// chorus alone comes out with its pitch moved by the chorus's delay modulation. The modulation is
// read as the pitch deviation over time: a sine shape gives one line at its rate, the noise shape a
// spread, and with tempo sync the rate follows the tempo.
#include "src/StaticLib/SyloParamIds.h"
#include "tests/unit/enginesound/EngineSoundRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace Sylo
{
namespace
{
using namespace SyloParamIds;
using TestSupport::Cents;
using TestSupport::CycleFrequencies;
using TestSupport::EngineSoundRig;
using TestSupport::Signal;
using TestSupport::Stereo;

constexpr double kRates[] = {44100.0, 48000.0, 96000.0};
constexpr double kGridHz = 200.0; // the deviation series' rate

// The chorus's delay modulation as the rendered sine shows it (in cent-seconds), on a uniform
// grid.
Signal Deviation(const Signal& signal, double rate, double from)
{
    const auto cycles = CycleFrequencies(signal, rate);
    Signal series;
    size_t k = 1;
    for (double t = from; k < cycles.size(); t += 1.0 / kGridHz)
    {
        while (k < cycles.size() && cycles[k].mTime < t)
            ++k;
        if (k >= cycles.size() || cycles[k - 1].mTime > t)
            break;
        const double a = cycles[k - 1].mTime, b = cycles[k].mTime;
        const double f = cycles[k - 1].mFrequency + (cycles[k].mFrequency - cycles[k - 1].mFrequency) * (t - a) / (b - a);
        series.push_back(static_cast<float>(Cents(f, 220.0)));
    }
    // The deviation is the delay's slope; its running sum follows the delay itself (where the
    // sine shape's eightfold partial is a tenth, not eight tenths). Mean and trend removed.
    const double mean = TestSupport::Mean(series);
    double sum = 0.0;
    for (float& v : series)
    {
        sum += v - mean;
        v = static_cast<float>(sum / kGridHz);
    }
    const double n = static_cast<double>(series.size());
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (size_t i = 0; i < series.size(); ++i)
    {
        const double x = static_cast<double>(i);
        sx += x;
        sy += series[i];
        sxx += x * x;
        sxy += x * series[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double offset = (sy - slope * sx) / n;
    for (size_t i = 0; i < series.size(); ++i)
        series[i] = static_cast<float>(series[i] - (offset + slope * static_cast<double>(i)));
    return series;
}

// The share of the deviation's power (0.2 to 20 Hz) within 0.4 Hz of a frequency.
double ShareNear(const Signal& series, double hz)
{
    size_t n = 0;
    const std::vector<double> spectrum = TestSupport::MagnitudeSpectrum(series, &n);
    double near = 0.0, total = 0.0;
    for (size_t k = 1; k < spectrum.size(); ++k)
    {
        const double f = static_cast<double>(k) * kGridHz / static_cast<double>(n);
        if (f < 0.2 || f > 20.0)
            continue;
        const double power = spectrum[k] * spectrum[k];
        total += power;
        if (std::fabs(f - hz) <= 0.4)
            near += power;
    }
    return total > 0.0 ? near / total : 0.0;
}

// A held note through the chorus alone (no dry, no feedback), 4 s of it measured.
Signal Chorused(double rate, double tempo, const std::function<void(EngineSoundRig&)>& configure)
{
    EngineSoundRig rig(rate, tempo);
    rig.SineSound();
    rig.Set(kChorusOnOff, 1.0f);
    rig.Set(kChorusDryWet, 1.0f);
    rig.Set(kChorusFeedback, 0.0f);
    rig.Set(kChorusSpread, 0.0f);
    rig.SetPlain(kChorusDepth, 0.25f);
    rig.SetIndex(kChorusTempoSync, 0);
    rig.SetIndex(kChorusShape, 0);
    rig.SetPlain(kChorusRate, 4.0f); // 2 Hz: the chorus runs at half its word
    configure(rig);
    rig.Render(0.2);
    rig.NoteOn(69);
    const Stereo s = rig.Render(4.6);
    return Deviation(s.mLeft, rate, 0.5);
}

TEST(ChorusSound, SineAndNoiseShapesDifferInTheirModulationSpectrum)
{
    for (double rate : kRates)
    {
        SCOPED_TRACE(rate);
        const Signal sine = Chorused(rate, 120.0, [](EngineSoundRig&) {});
        const Signal noise = Chorused(rate, 120.0, [](EngineSoundRig& rig) { rig.SetIndex(kChorusShape, 1); });
        ASSERT_GT(sine.size(), 700u);
        ASSERT_GT(noise.size(), 700u);
        // Both modulate: a depth of 0.25 is 35 samples at 44.1 kHz (0.8 ms), about 0.7 cent-seconds
        // rms in the two voices' mean.
        EXPECT_GT(TestSupport::Rms(sine), 0.4);
        EXPECT_GT(TestSupport::Rms(noise), 0.4);
        // The sine shape is one line at 2 Hz; the noise shape has no line there.
        EXPECT_GT(ShareNear(sine, 2.0), 0.7);
        EXPECT_LT(ShareNear(noise, 2.0), 0.3);
        EXPECT_NEAR(TestSupport::FrequencyByZeroCrossings(sine, kGridHz, 0.5), 2.0, 0.1);
    }
}

TEST(ChorusSound, TempoSyncFollowsTheTempo)
{
    // "Tempo * 1": one chorus cycle per beat, whatever the free rate says.
    struct Case
    {
        double mTempo;
        double mHz;
    };
    const Case cases[] = {{120.0, 2.0}, {90.0, 1.5}};
    for (double rate : kRates)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << c.mTempo << " bpm");
            const Signal synced = Chorused(rate, c.mTempo, [](EngineSoundRig& rig) {
                rig.SetIndex(kChorusTempoSync, 1);
                rig.SetIndex(kChorusRateSync, 15);
                rig.SetPlain(kChorusRate, 0.5f);
            });
            ASSERT_GT(synced.size(), 700u);
            EXPECT_NEAR(TestSupport::FrequencyByZeroCrossings(synced, kGridHz, 0.5), c.mHz, 0.05 * c.mHz);
        }
    }
}
} // namespace
} // namespace Sylo
