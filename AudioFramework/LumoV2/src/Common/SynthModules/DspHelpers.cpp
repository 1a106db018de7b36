/*
 * Holds the process-wide switches that tests flip (fixed noise seeds, quiet shortcuts) in relaxed
 * atomics, which give no ordering with other memory. The rest computes the clock-based noise seed,
 * converts one-pole coefficients for the sample rate and sets the calling thread's flush-to-zero
 * mode.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"

#include <atomic>
#include <chrono>
#include <cmath>

#if SYLO_KERNEL_FLUSHES_DENORMALS
#include <xmmintrin.h>
#endif

namespace Sylo
{
namespace
{
std::atomic<bool> sSeedsFixed{false};
std::atomic<uint32_t> sNextFixedSeed{1u};
std::atomic<bool> sQuietShortcuts{true};
} // namespace

void FixNoiseSeeds(bool fixed, uint32_t first)
{
    sNextFixedSeed.store(first, std::memory_order_relaxed);
    sSeedsFixed.store(fixed, std::memory_order_relaxed);
}

uint32_t NoiseSeedFromClock(const KernelGlobals& globals)
{
    // While fixed, each call takes the next value, so seeds run first, first + 1, and so on,
    // wrapping modulo 2^32.
    if (sSeedsFixed.load(std::memory_order_relaxed))
        return sNextFixedSeed.fetch_add(1u, std::memory_order_relaxed);
    const int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // Only the low 32 bits of the elapsed nanoseconds are kept.
    return static_cast<uint32_t>(static_cast<uint64_t>(now - globals.mTimerStart));
}

float RateIndependentCoefficient(float coefficient, float sampleRate)
{
    // A rate that is not positive (or is NaN), or a coefficient outside (0, 1), comes back
    // unchanged.
    if (sampleRate == kReferenceSampleRate || !(sampleRate > 0.0f) || !(coefficient > 0.0f) || !(coefficient < 1.0f))
        return coefficient;
    // c = 0.25 at 88.2 kHz gives 1 - 0.75^0.5 ≈ 0.134, so twice as many steps reach the same
    // decay.
    const double kept = std::pow(1.0 - static_cast<double>(coefficient), static_cast<double>(kReferenceSampleRate) / sampleRate);
    return static_cast<float>(1.0 - kept);
}

void AllowQuietShortcuts(bool allowed)
{
    sQuietShortcuts.store(allowed, std::memory_order_relaxed);
}

bool QuietShortcutsAllowed()
{
    return sQuietShortcuts.load(std::memory_order_relaxed);
}

void SetKernelFloatingPointMode()
{
#if SYLO_KERNEL_FLUSHES_DENORMALS
    constexpr unsigned kFlushToZero = 0x8000u;
    constexpr unsigned kDenormalsAreZero = 0x0040u;
    // ORs the two bits into this thread's SSE control register and keeps its other settings.
    _mm_setcsr(_mm_getcsr() | kFlushToZero | kDenormalsAreZero);
#endif
}
} // namespace Sylo
