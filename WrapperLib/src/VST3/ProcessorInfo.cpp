/*
 * Measures the CPU time-stamp counter's rate against the monotonic clock and keeps one
 * process-wide CpuInfo holding the last valid rate. GetOrCreate builds that record once, measuring
 * over the shorter of the construction pause and 10 ms, then publishes it through an atomic
 * pointer. Get reads that pointer without creating anything, and DestroyAtUnload takes it and
 * deletes it.
 */
#include "WrapperLib/src/VST3/ProcessorInfo.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define SYLO_HAS_RDTSC 1
#endif

namespace Sylo
{
namespace ProcessorClock
{
namespace
{
int64_t MonotonicMicroseconds() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, 2 s and 1500 ns give 2000001 microseconds.
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

uint32_t ReadPauseFromEnvironment()
{
    const char* text = std::getenv("SYLO_CLOCK_PAUSE_MS");
    if (text == nullptr || *text == 0)
        return kDefaultPauseMs;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // Text with no digits, with trailing characters such as "50ms", or above 10000 falls back to
    // 200 ms.
    if (end == text || *end != 0 || value > 10000)
        return kDefaultPauseMs;
    return static_cast<uint32_t>(value);
}
} // namespace

uint64_t ReadTimeStampCounter() noexcept
{
#if defined(SYLO_HAS_RDTSC)
    return __rdtsc();
#else
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // This fallback counts nanoseconds, so MeasureRate returns about 1000 per microsecond.
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
#endif
}

uint32_t ConstructionPauseMs()
{
    // The environment is read at the first call only; later changes are ignored.
    static const uint32_t sPauseMs = ReadPauseFromEnvironment();
    return sPauseMs;
}

double MeasureRate(uint32_t pauseMs)
{
    const uint64_t counterBefore = ReadTimeStampCounter();
    const int64_t timeBefore = MonotonicMicroseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    const uint64_t counterAfter = ReadTimeStampCounter();
    const int64_t timeAfter = MonotonicMicroseconds();
    const int64_t elapsedUs = timeAfter - timeBefore;
    const uint64_t cycles = counterAfter - counterBefore;
    // Avoids dividing by zero and reporting a counter that did not move.
    if (elapsedUs <= 0 || cycles == 0)
        return 0.0;
    // For example, 30000000 cycles over 10000 µs give 3000 cycles per microsecond.
    return static_cast<double>(cycles) / static_cast<double>(elapsedUs);
}
} // namespace ProcessorClock

namespace
{
std::atomic<CpuInfo*> sCpuInfo{nullptr};
}

CpuInfo& CpuInfo::GetOrCreate()
{
    // Made once, thread-safely, and never destroyed.
    static CpuInfo* const sInstance = [] {
        auto* info = new CpuInfo();
        // For example, SYLO_CLOCK_PAUSE_MS=2 gives a 2 ms pause, and the default 200 gives 10 ms.
        const uint32_t pause = ProcessorClock::ConstructionPauseMs() < ProcessorClock::kFirstMeasurementPauseMs
                                   ? ProcessorClock::ConstructionPauseMs()
                                   : ProcessorClock::kFirstMeasurementPauseMs;
        info->MeasureClockRate(pause);
        // The release store pairs with Get's acquire load, so readers see the measured rate.
        sCpuInfo.store(info, std::memory_order_release);
        return info;
    }();
    return *sInstance;
}

void CpuInfo::DestroyAtUnload()
{
    // The exchange leaves null behind, so a second call deletes nullptr and does nothing.
    delete sCpuInfo.exchange(nullptr, std::memory_order_acq_rel);
}

CpuInfo* CpuInfo::Get() noexcept
{
    return sCpuInfo.load(std::memory_order_acquire);
}

double CpuInfo::MeasureClockRate(uint32_t pauseMs)
{
    const double rate = ProcessorClock::MeasureRate(pauseMs);
    // A failed measurement returns 0 and leaves the stored rate unchanged.
    if (rate > 0.0)
    {
        mLastClockRate.store(rate, std::memory_order_relaxed);
        return rate;
    }
    return LastClockRate();
}
} // namespace Sylo
