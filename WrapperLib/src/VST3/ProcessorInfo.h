#pragma once
// The processor's clock: the CPU time-stamp counter, the measurement of its rate against the
// system's clock, and the process-wide record of the last measured rate.
//
// Every processor measures the rate in its constructor over a pause of 200 ms. The environment
// variable SYLO_CLOCK_PAUSE_MS (read once per process) replaces that pause, so that test suites
// that create many processors stay fast.
#include <atomic>
#include <cstdint>

namespace Sylo
{
namespace ProcessorClock
{
constexpr uint32_t kDefaultPauseMs = 200;
constexpr uint32_t kFirstMeasurementPauseMs = 10;

// The time-stamp counter (cycles since reset); a nanosecond count where there is none.
uint64_t ReadTimeStampCounter() noexcept;

// The pause of a processor's clock measurement: 200 ms, or the value of SYLO_CLOCK_PAUSE_MS
// (a decimal number of milliseconds) when that is set. Read once.
uint32_t ConstructionPauseMs();

// Counter cycles per microsecond, measured over a pause of pauseMs; 0 when nothing could be
// measured (no time elapsed or the counter did not move).
double MeasureRate(uint32_t pauseMs);
} // namespace ProcessorClock

// Process-wide processor information, created by the first processor and never destroyed.
class CpuInfo
{
public:
    // The record; its creation measures the clock over 10 ms (or the shorter construction pause).
    static CpuInfo& GetOrCreate();
    // Frees the record when the plug-in module is unloaded (nothing may use it afterwards).
    static void DestroyAtUnload();
    // The record if it exists yet.
    static CpuInfo* Get() noexcept;

    // Measures over pauseMs; a valid rate is stored as the last rate. Returns the rate measured,
    // or the last valid rate when this measurement failed (0 when there has never been one).
    double MeasureClockRate(uint32_t pauseMs);
    double LastClockRate() const noexcept { return mLastClockRate.load(std::memory_order_relaxed); }

private:
    CpuInfo() = default;
    std::atomic<double> mLastClockRate{0.0};
};
} // namespace Sylo
