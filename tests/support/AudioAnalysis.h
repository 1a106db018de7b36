#pragma once
// Measurements on rendered audio for the DSP tests: level, pitch, spectrum.
#include <complex>
#include <cstddef>
#include <vector>

namespace Sylo::TestSupport
{
using Signal = std::vector<float>;

// Samples [begin, end) of a signal (end clipped to the signal's size).
Signal Slice(const Signal& signal, size_t begin, size_t end);

double Mean(const Signal& signal);
double Rms(const Signal& signal);
double PeakAbs(const Signal& signal);
double MaxValue(const Signal& signal);
double MinValue(const Signal& signal);
// 20 log10(ratio); -400 for 0.
double ToDb(double ratio);
// Fraction of the samples above a level.
double FractionAbove(const Signal& signal, double level);

// Frequency from the rising crossings of the signal's mean, each located by linear interpolation:
// (crossings - 1) / (time of the last - time of the first). A crossing counts only after the
// signal has gone below mean - hysteresis since the previous one. 0 when fewer than two.
double FrequencyByZeroCrossings(const Signal& signal, double sampleRate, double hysteresis = 0.0);
// Sample positions (fractional) of those crossings.
std::vector<double> RisingCrossings(const Signal& signal, double hysteresis = 0.0);

// In-place radix-2 FFT; the size must be a power of two.
void Fft(std::vector<std::complex<double>>& data);

// Magnitude spectrum (bins 0..n/2) of the signal under a 4-term Blackman-Harris window, zero-padded
// to the next power of two; magnitudes are scaled so that a full-scale sine of amplitude a that
// falls on a bin reads about a.
std::vector<double> MagnitudeSpectrum(const Signal& signal, size_t* fftSize = nullptr);

// Frequency of the strongest bin between minHz and maxHz, refined by parabolic interpolation of
// the log magnitudes.
double FrequencyByFft(const Signal& signal, double sampleRate, double minHz = 20.0, double maxHz = 0.0);

// Largest spectral component that is not a harmonic of the fundamental (nor DC), in dB relative
// to the fundamental's peak. Bins within guardBins of a harmonic (or of 0 Hz) are ignored.
double WorstNonHarmonicDb(const Signal& signal, double sampleRate, double fundamental, int guardBins = 8);

// Level of the spectrum around one frequency (strongest bin within guardBins), relative to the
// strongest bin of the whole spectrum, in dB.
double RelativeLevelAtDb(const Signal& signal, double sampleRate, double frequency, int guardBins = 4);
} // namespace Sylo::TestSupport
