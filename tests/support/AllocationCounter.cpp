/*
 * Replaces the global operator new and delete with malloc/free-based versions that count every
 * new. Unless an address or thread sanitizer is detected, it also replaces malloc, calloc and
 * realloc with counting wrappers around glibc's __libc_ entry points. The count and a fail
 * countdown are relaxed atomics shared by all threads, and FailAfter arms the countdown.
 */
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SYLO_COUNT_MALLOC 0
#else
#define SYLO_COUNT_MALLOC 1
#endif

namespace
{
std::atomic<uint64_t> sAllocations{0};
std::atomic<uint64_t> sFailCountdown{0};

void* CountedNew(std::size_t size)
{
    sAllocations.fetch_add(1, std::memory_order_relaxed);
    uint64_t countdown = sFailCountdown.load(std::memory_order_relaxed);
    // Each new takes one step off a nonzero countdown, and a failed weak CAS reloads countdown, so
    // concurrent calls each take exactly one step. After FailAfter(3) two calls pass (3 to 2, 2 to
    // 1), the third goes from 1 to 0 and throws, and later calls pass.
    while (countdown != 0)
    {
        if (sFailCountdown.compare_exchange_weak(countdown, countdown - 1))
        {
            if (countdown == 1)
                throw std::bad_alloc();
            break;
        }
    }
    // A zero-byte request allocates one byte, so new still returns a distinct non-null pointer.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new(std::size_t size) { return CountedNew(size); }
void* operator new[](std::size_t size) { return CountedNew(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#if SYLO_COUNT_MALLOC
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t size)
{
    sAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size)
{
    sAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size)
{
    sAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}
#endif

namespace Sylo::TestSupport
{
uint64_t AllocationCounter::Count() { return sAllocations.load(std::memory_order_relaxed); }
void AllocationCounter::FailAfter(uint64_t n) { sFailCountdown.store(n, std::memory_order_relaxed); }
bool AllocationCounter::CountsMalloc() { return SYLO_COUNT_MALLOC != 0; }
} // namespace Sylo::TestSupport
