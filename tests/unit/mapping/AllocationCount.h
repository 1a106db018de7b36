#pragma once
// Heap allocations (global operator new) made by this test program so far, from any thread.
#include <cstdint>

namespace Sylo::TestSupport
{
uint64_t AllocationCount();
} // namespace Sylo::TestSupport
