#pragma once
// Counts the heap allocations of this test program (global operator new, and malloc/calloc/realloc
// where no sanitizer owns them), and can make one chosen operator new fail.
#include <cstdint>

namespace Sylo::TestSupport
{
struct AllocationCounter
{
    // Allocations made by any thread since the program started.
    static uint64_t Count();
    // The n-th operator new from now (1 = the next one) throws std::bad_alloc; 0 disables.
    static void FailAfter(uint64_t n);
    // True when malloc, calloc and realloc are counted too.
    static bool CountsMalloc();
};
} // namespace Sylo::TestSupport
