// Writes the oscillators' band-limited step table (MinBlepTable.cpp) to standard output.
//
// The step is the running sum of a minimum-phase low-pass impulse, sampled 64 times per sample
// over 32 samples (2,048 entries; entry 64k + n is the step's value k + n/64 samples after the
// edge). The low-pass is a Kaiser-windowed sinc whose stopband starts a little above the Nyquist
// frequency of the output rate, so that the partials of a sawtooth that fold back are at least
// 60 dB down. It is made minimum-phase through the real cepstrum (homomorphic method).
//
// Not part of the normal build. Regenerate with:
//   g++ -O2 -std=c++17 AudioFramework/tools/GenerateBlepTable.cpp -o /tmp/GenerateBlepTable
//   /tmp/GenerateBlepTable > AudioFramework/LumoV2/src/Common/SynthModules/MinBlepTable.cpp
// Run with "--report" to print the table's properties instead.
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
using Complex = std::complex<double>;

constexpr int kOversampling = 64;
constexpr int kSamples = 32;
constexpr int kTableSize = kOversampling * kSamples; // 2048
constexpr int kFftSize = kTableSize * 32;            // generous zero padding for the cepstrum
constexpr double kCutoff = 0.45;                     // cycles per output sample (-6 dB point)
constexpr double kKaiserBeta = 9.0;
constexpr double kPi = 3.14159265358979323846;

void Fft(std::vector<Complex>& data, bool inverse)
{
    const size_t n = data.size();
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
        const double angle = 2.0 * kPi / static_cast<double>(len) * (inverse ? 1.0 : -1.0);
        const Complex step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len)
        {
            Complex w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const Complex u = data[i + k];
                const Complex v = data[i + k + len / 2] * w;
                data[i + k] = u + v;
                data[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
    if (inverse)
        for (auto& x : data)
            x /= static_cast<double>(n);
}

double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// Linear-phase prototype: Kaiser-windowed sinc over the whole table length.
std::vector<double> MakePrototype()
{
    std::vector<double> h(kTableSize);
    const double fc = kCutoff / kOversampling; // cycles per table step
    const double centre = 0.5 * (kTableSize - 1);
    for (int i = 0; i < kTableSize; ++i)
    {
        const double x = i - centre;
        const double sinc = (x == 0.0) ? 2.0 * fc : std::sin(2.0 * kPi * fc * x) / (kPi * x);
        const double r = x / centre;
        const double window = BesselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / BesselI0(kKaiserBeta);
        h[i] = sinc * window;
    }
    return h;
}

// Minimum-phase version with the same magnitude response (folded real cepstrum).
std::vector<double> MakeMinimumPhase(const std::vector<double>& h)
{
    std::vector<Complex> spectrum(kFftSize);
    for (size_t i = 0; i < h.size(); ++i)
        spectrum[i] = h[i];
    Fft(spectrum, false);
    for (auto& x : spectrum)
        x = std::log(std::max(std::abs(x), 1e-12));
    Fft(spectrum, true); // real cepstrum
    std::vector<Complex> folded(kFftSize);
    folded[0] = spectrum[0].real();
    for (int i = 1; i < kFftSize / 2; ++i)
        folded[i] = 2.0 * spectrum[i].real();
    folded[kFftSize / 2] = spectrum[kFftSize / 2].real();
    Fft(folded, false);
    for (auto& x : folded)
        x = std::exp(x);
    Fft(folded, true);
    std::vector<double> out(kTableSize);
    for (int i = 0; i < kTableSize; ++i)
        out[i] = folded[i].real();
    return out;
}

std::vector<double> MakeStep()
{
    const std::vector<double> impulse = MakeMinimumPhase(MakePrototype());
    std::vector<double> step(kTableSize);
    double sum = 0.0;
    for (int i = 0; i < kTableSize; ++i)
    {
        sum += impulse[i];
        step[i] = sum;
    }
    const double total = sum;
    for (auto& v : step)
        v /= total;
    return step;
}

// Attenuation of the impulse (the step's derivative) at a frequency in cycles per output sample.
double AttenuationDb(const std::vector<double>& step, double frequency)
{
    Complex acc(0.0, 0.0), dc(0.0, 0.0);
    for (int i = 0; i < kTableSize; ++i)
    {
        const double d = step[i] - (i > 0 ? step[i - 1] : 0.0);
        const double angle = -2.0 * kPi * frequency * i / kOversampling;
        acc += d * Complex(std::cos(angle), std::sin(angle));
        dc += d;
    }
    return 20.0 * std::log10(std::abs(acc) / std::abs(dc));
}

void Report(const std::vector<double>& step)
{
    double peak = 0.0;
    int peakIndex = 0;
    for (int i = 0; i < kTableSize; ++i)
        if (step[i] > peak)
        {
            peak = step[i];
            peakIndex = i;
        }
    std::printf("first %.7g, last %.7g, peak %.5f at %.2f samples\n", step[0], step[kTableSize - 1], peak,
                peakIndex / double(kOversampling));
    for (double f : {0.2, 0.3, 0.4, 0.45, 0.5, 0.52, 0.55, 0.6, 0.8, 1.0, 2.0, 5.0, 20.0})
        std::printf("  %5.2f x sample rate: %7.1f dB\n", f, AttenuationDb(step, f));
    double worst = -1000.0;
    for (double f = 0.55; f < 32.0; f += 0.001)
        worst = std::max(worst, AttenuationDb(step, f));
    std::printf("worst above 0.55 x sample rate (1.1 x Nyquist): %.1f dB\n", worst);
}
} // namespace

int main(int argc, char** argv)
{
    const std::vector<double> step = MakeStep();
    if (argc > 1 && std::strcmp(argv[1], "--report") == 0)
    {
        Report(step);
        return 0;
    }
    std::printf("// Generated by AudioFramework/tools/GenerateBlepTable.cpp; do not edit by hand.\n");
    std::printf("#include \"AudioFramework/LumoV2/src/Common/SynthModules/MinBlepTable.h\"\n\n");
    std::printf("namespace Sylo\n{\n");
    std::printf("// Minimum-phase band-limited unit step, %d entries per sample over %d samples.\n", kOversampling, kSamples);
    std::printf("const float kMinBlepTable[kMinBlepTableSize] = {\n");
    for (int i = 0; i < kTableSize; ++i)
    {
        char number[32];
        std::snprintf(number, sizeof(number), "%.9g", static_cast<double>(static_cast<float>(step[i])));
        if (std::strpbrk(number, ".e") == nullptr)
            std::strcat(number, ".0"); // "1" is not a float literal with an f suffix
        std::printf("%s%sf,%s", (i % 8 == 0) ? "    " : " ", number, (i % 8 == 7) ? "\n" : "");
    }
    std::printf("};\n} // namespace Sylo\n");
    return 0;
}
