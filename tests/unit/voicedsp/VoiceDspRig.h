#pragma once
// Helpers shared by the voice module tests: a module on the bench with its live record, sine
// sources, the amplitude and phase of one frequency in a rendered signal, and the MXCSR switch
// that turns flush-to-zero off for the denormal tests.
#include "tests/support/AudioAnalysis.h"
#include "tests/support/ModuleBench.h"

#include <cmath>
#include <complex>
#include <vector>

namespace Sylo::VoiceDspTest
{
using TestSupport::ModuleBench;
using TestSupport::ModulePorts;
using TestSupport::Signal;

constexpr double kPi = 3.14159265358979323846;

// Complex amplitude of frequency `hz` in a signal (rectangular window; exact for whole cycles).
inline std::complex<double> ToneAt(const Signal& signal, double hz, double sampleRate)
{
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < signal.size(); ++n)
        sum += static_cast<double>(signal[n]) * std::polar(1.0, -2.0 * kPi * hz * static_cast<double>(n) / sampleRate);
    return sum * (2.0 / static_cast<double>(signal.size()));
}

// A sine of `hz` cut into 32-sample blocks: block(index) gives the samples of that block.
class SineSource
{
public:
    SineSource(double hz, double amplitude, double sampleRate) : mHz(hz), mAmplitude(amplitude), mRate(sampleRate) {}
    const float* Block(int index)
    {
        for (int i = 0; i < kKernelBlockSize; ++i)
        {
            const double n = static_cast<double>(index) * kKernelBlockSize + i;
            mBlock[i] = static_cast<float>(mAmplitude * std::sin(2.0 * kPi * mHz * n / mRate));
        }
        return mBlock;
    }
    const float* Current() const { return mBlock; }

private:
    double mHz;
    double mAmplitude;
    double mRate;
    float mBlock[kKernelBlockSize] = {};
};

// Flush-to-zero and denormals-are-zero off while an instance lives.
class DenormalsOn
{
public:
    DenormalsOn();
    ~DenormalsOn();

private:
    unsigned mSaved;
};

inline bool IsSubnormal(float v)
{
    return std::fpclassify(v) == FP_SUBNORMAL;
}
} // namespace Sylo::VoiceDspTest
