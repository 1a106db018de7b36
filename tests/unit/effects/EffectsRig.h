#pragma once
// A bench for the program's effects: the module bench's globals and live records plus an effect
// memory that is transferred after every block, as the kernel does.
#include "AudioFramework/LumoV2/src/Common/Kernel/FXMemoryMgr.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelConstants.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/ModuleBench.h"

#include <cmath>
#include <functional>
#include <memory>

namespace Sylo::TestSupport
{
constexpr int kBlock = kKernelBlockSize;

struct StereoSignal
{
    Signal mA;
    Signal mB;
};

// Fills one block of the two inputs; `first` is the index of the block's first sample.
using StereoSource = std::function<void(size_t first, float* a, float* b)>;
// One block of an effect: inputs to outputs.
using StereoProcess = std::function<void(const float* a, const float* b, float* outA, float* outB)>;

class EffectsRig
{
public:
    explicit EffectsRig(float sampleRate = 44100.0f) : mBench(sampleRate), mMemory(std::make_unique<FXMemoryMgr>())
    {
        mMemory->Init(&mBench.Globals());
        mBench.Globals().mFXMemory = mMemory.get();
    }

    KernelGlobals& Globals() { return mBench.Globals(); }
    FXMemoryMgr& Memory() { return *mMemory; }
    float SampleRate() const { return mBench.SampleRate(); }
    template <typename Record>
    Record& LiveRecord(int moduleSlot)
    {
        return mBench.LiveRecord<Record>(moduleSlot);
    }

    // The end of a kernel block: the effect memory transfer, then the block counter.
    void EndBlock()
    {
        mMemory->Transfer();
        mBench.EndBlock();
    }

    // Renders whole blocks until `samples` samples are collected (input silent without source).
    StereoSignal Render(size_t samples, const StereoProcess& process, const StereoSource& source = {})
    {
        StereoSignal out;
        out.mA.reserve(samples + kBlock);
        out.mB.reserve(samples + kBlock);
        float a[kBlock], b[kBlock], outA[kBlock], outB[kBlock];
        for (size_t first = 0; first < samples; first += kBlock)
        {
            for (int i = 0; i < kBlock; ++i)
                a[i] = b[i] = 0.0f;
            if (source)
                source(first, a, b);
            process(a, b, outA, outB);
            EndBlock();
            out.mA.insert(out.mA.end(), outA, outA + kBlock);
            out.mB.insert(out.mB.end(), outB, outB + kBlock);
        }
        return out;
    }

private:
    ModuleBench mBench;
    std::unique_ptr<FXMemoryMgr> mMemory;
};

// A single-sample click of `amplitude` at sample `at` (relative to the render's start) on the
// chosen channels.
inline StereoSource Click(size_t at, float amplitude, bool onA, bool onB)
{
    return [=](size_t first, float* a, float* b) {
        if (at >= first && at < first + kBlock)
        {
            if (onA)
                a[at - first] = amplitude;
            if (onB)
                b[at - first] = amplitude;
        }
    };
}

// A sine on both channels.
inline StereoSource Sine(double hz, double sampleRate, float amplitudeA, float amplitudeB)
{
    return [=](size_t first, float* a, float* b) {
        for (int i = 0; i < kBlock; ++i)
        {
            const double phase = 2.0 * 3.14159265358979323846 * hz * static_cast<double>(first + i) / sampleRate;
            a[i] = amplitudeA * static_cast<float>(std::sin(phase));
            b[i] = amplitudeB * static_cast<float>(std::sin(phase));
        }
    };
}

// Index of the largest |value| in [begin, end).
inline size_t PeakIndex(const Signal& signal, size_t begin, size_t end)
{
    size_t best = begin;
    for (size_t i = begin; i < end && i < signal.size(); ++i)
        if (std::fabs(signal[i]) > std::fabs(signal[best]))
            best = i;
    return best;
}

inline bool AllFinite(const Signal& signal)
{
    for (float v : signal)
        if (!std::isfinite(v))
            return false;
    return true;
}
} // namespace Sylo::TestSupport
