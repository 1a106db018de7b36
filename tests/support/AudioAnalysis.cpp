/*
 * Measures test audio: plain level statistics over the samples, pitch from mean-relative rising
 * crossings, and a windowed, zero-padded FFT magnitude spectrum that FrequencyByFft,
 * WorstNonHarmonicDb and RelativeLevelAtDb each recompute from the signal. An empty signal gives 0
 * from each of the level functions.
 */
#include "tests/support/AudioAnalysis.h"

#include <algorithm>
#include <cmath>

namespace Sylo::TestSupport
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// Gives the smallest power of two not below n: 1000 gives 1024, and 0 gives 1.
size_t NextPowerOfTwo(size_t n)
{
    size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace

Signal Slice(const Signal& signal, size_t begin, size_t end)
{
    // Clamping end first and then begin turns out-of-range or reversed bounds into a shorter or
    // empty slice: on 10 samples, (8, 20) gives samples 8 and 9.
    end = std::min(end, signal.size());
    begin = std::min(begin, end);
    return Signal(signal.begin() + static_cast<std::ptrdiff_t>(begin), signal.begin() + static_cast<std::ptrdiff_t>(end));
}

double Mean(const Signal& signal)
{
    if (signal.empty())
        return 0.0;
    double sum = 0.0;
    for (float v : signal)
        sum += v;
    return sum / static_cast<double>(signal.size());
}

double Rms(const Signal& signal)
{
    if (signal.empty())
        return 0.0;
    double sum = 0.0;
    // Squares are summed in double, so long signals keep their precision.
    for (float v : signal)
        sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(signal.size()));
}

double PeakAbs(const Signal& signal)
{
    double peak = 0.0;
    for (float v : signal)
        peak = std::max(peak, static_cast<double>(std::fabs(v)));
    return peak;
}

double MaxValue(const Signal& signal)
{
    return signal.empty() ? 0.0 : *std::max_element(signal.begin(), signal.end());
}

double MinValue(const Signal& signal)
{
    return signal.empty() ? 0.0 : *std::min_element(signal.begin(), signal.end());
}

double ToDb(double ratio)
{
    // A ratio of 0.5 gives about -6.02; a zero or negative ratio gives the -400 floor instead of
    // minus infinity.
    return ratio > 0.0 ? 20.0 * std::log10(ratio) : -400.0;
}

double FractionAbove(const Signal& signal, double level)
{
    if (signal.empty())
        return 0.0;
    size_t count = 0;
    for (float v : signal)
        if (v > level)
            ++count;
    return static_cast<double>(count) / static_cast<double>(signal.size());
}

std::vector<double> RisingCrossings(const Signal& signal, double hysteresis)
{
    std::vector<double> crossings;
    const double mean = Mean(signal);
    bool armed = false;
    // Arming tests the earlier sample of each pair, so with hysteresis 0 any negative sample arms
    // and every rising crossing counts. For example, a = -0.2 and b = 0.6 at i = 10 place the
    // crossing at 9 + 0.2/0.8 = 9.25.
    for (size_t i = 1; i < signal.size(); ++i)
    {
        const double a = signal[i - 1] - mean;
        const double b = signal[i] - mean;
        if (a < -hysteresis)
            armed = true;
        if (armed && a < 0.0 && b >= 0.0)
        {
            crossings.push_back(static_cast<double>(i - 1) + (-a) / (b - a));
            armed = false;
        }
    }
    return crossings;
}

double FrequencyByZeroCrossings(const Signal& signal, double sampleRate, double hysteresis)
{
    const std::vector<double> crossings = RisingCrossings(signal, hysteresis);
    if (crossings.size() < 2)
        return 0.0;
    // Crossings at 10, 60 and 110 at 48000 Hz give 2 * 48000 / 100 = 960 Hz.
    return static_cast<double>(crossings.size() - 1) * sampleRate / (crossings.back() - crossings.front());
}

void Fft(std::vector<std::complex<double>>& data)
{
    const size_t n = data.size();
    // Moves the elements into bit-reversed index order, then combines butterflies of doubling
    // length with twiddles exp(-2 pi i k / len); the forward result is left unscaled.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * kPi / static_cast<double>(len);
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k)
            {
                const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
                const std::complex<double> u = data[i + k];
                const std::complex<double> v = data[i + k + len / 2] * w;
                data[i + k] = u + v;
                data[i + k + len / 2] = u - v;
            }
    }
}

std::vector<double> MagnitudeSpectrum(const Signal& signal, size_t* fftSize)
{
    const size_t n = signal.size();
    const size_t size = NextPowerOfTwo(std::max<size_t>(n, 2));
    // Padding samples stay zero, and the window spans only the n real samples.
    std::vector<std::complex<double>> data(size);
    double windowSum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        // Dividing by n - 1 makes the window symmetric and near zero at the first and last sample;
        // an n of 0 or 1 divides by 1 instead of zero.
        const double x = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n > 1 ? n - 1 : 1);
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2.0 * x) - 0.01168 * std::cos(3.0 * x);
        data[i] = signal[i] * w;
        windowSum += w;
    }
    Fft(data);
    std::vector<double> magnitudes(size / 2 + 1);
    // A sine of amplitude a on a bin transforms to about a times windowSum / 2, so scaling by 2 /
    // windowSum reads a. A 1024-point transform yields 513 bins.
    const double scale = windowSum > 0.0 ? 2.0 / windowSum : 1.0;
    for (size_t k = 0; k < magnitudes.size(); ++k)
        magnitudes[k] = std::abs(data[k]) * scale;
    if (fftSize != nullptr)
        *fftSize = size;
    return magnitudes;
}

double FrequencyByFft(const Signal& signal, double sampleRate, double minHz, double maxHz)
{
    size_t size = 0;
    const std::vector<double> spectrum = MagnitudeSpectrum(signal, &size);
    const double binHz = sampleRate / static_cast<double>(size);
    if (maxHz <= 0.0)
        maxHz = sampleRate * 0.5;
    // Starting at bin 1 and stopping at spectrum.size() - 2 keeps best - 1 and best + 1 in range
    // for the interpolation; at 48000 Hz and 1024 points a bin is 46.875 Hz.
    const size_t first = std::max<size_t>(1, static_cast<size_t>(minHz / binHz));
    const size_t last = std::min(spectrum.size() - 2, static_cast<size_t>(maxHz / binHz));
    size_t best = first;
    for (size_t k = first; k <= last; ++k)
        if (spectrum[k] > spectrum[best])
            best = k;
    // The tiny constant keeps the log finite on empty bins; the vertex offset stays within half a
    // bin whenever best is the largest of the three.
    const double a = std::log(spectrum[best - 1] + 1e-300);
    const double b = std::log(spectrum[best] + 1e-300);
    const double c = std::log(spectrum[best + 1] + 1e-300);
    const double denominator = a - 2.0 * b + c;
    const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return (static_cast<double>(best) + offset) * binHz;
}

double WorstNonHarmonicDb(const Signal& signal, double sampleRate, double fundamental, int guardBins)
{
    size_t size = 0;
    const std::vector<double> spectrum = MagnitudeSpectrum(signal, &size);
    const double binHz = sampleRate / static_cast<double>(size);
    // The fundamental's peak is the strongest bin within guardBins of its rounded bin, never bin
    // 0.
    const auto fundamentalBin = static_cast<long>(std::lround(fundamental / binHz));
    double fundamentalPeak = 0.0;
    for (long k = std::max(1L, fundamentalBin - guardBins); k <= fundamentalBin + guardBins && k < static_cast<long>(spectrum.size()); ++k)
        fundamentalPeak = std::max(fundamentalPeak, spectrum[static_cast<size_t>(k)]);
    double worst = 0.0;
    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        const double hz = static_cast<double>(k) * binHz;
        // Gives the distance in bins to the nearest multiple of the fundamental; bin 0 is a
        // multiple, so DC is always skipped. With 46.875 Hz bins and a 1000 Hz fundamental, bin 21
        // (984.4 Hz) lies 0.33 bins away and is skipped.
        const double harmonic = std::round(hz / fundamental);
        const double distanceBins = std::fabs(hz - harmonic * fundamental) / binHz;
        if (distanceBins <= guardBins)
            continue; // a harmonic, or DC
        worst = std::max(worst, spectrum[k]);
    }
    // If every bin falls within a guard, worst stays 0 and the result is the -400 floor.
    return ToDb(worst / fundamentalPeak);
}

double RelativeLevelAtDb(const Signal& signal, double sampleRate, double frequency, int guardBins)
{
    size_t size = 0;
    const std::vector<double> spectrum = MagnitudeSpectrum(signal, &size);
    const double binHz = sampleRate / static_cast<double>(size);
    const auto centre = static_cast<long>(std::lround(frequency / binHz));
    double local = 0.0;
    // The local window may include bin 0, while the reference level below skips DC.
    for (long k = std::max(0L, centre - guardBins); k <= centre + guardBins && k < static_cast<long>(spectrum.size()); ++k)
        local = std::max(local, spectrum[static_cast<size_t>(k)]);
    const double strongest = *std::max_element(spectrum.begin() + 1, spectrum.end());
    return ToDb(local / strongest);
}
} // namespace Sylo::TestSupport
