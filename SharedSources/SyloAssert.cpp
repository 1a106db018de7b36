#include "SharedSources/SyloAssert.h"

#include <atomic>
#include <cstdio>

namespace Sylo
{
namespace
{
std::atomic<AssertHook> sAssertHook{nullptr};
std::atomic<bool> sAssertQuiet{false};
} // namespace

void ReportAssertion(const char* expression, const char* file, int line) noexcept
{
    if (!sAssertQuiet.load(std::memory_order_relaxed))
    {
        std::printf("Assertion failed: %s, file %s, line %d\n", expression, file, line);
        std::fflush(stdout);
    }
    if (AssertHook hook = sAssertHook.load(std::memory_order_acquire))
        hook(expression, file, line);
}

AssertHook SetAssertHook(AssertHook hook) noexcept
{
    return sAssertHook.exchange(hook, std::memory_order_acq_rel);
}

void SetAssertQuiet(bool quiet) noexcept
{
    sAssertQuiet.store(quiet, std::memory_order_relaxed);
}
} // namespace Sylo
