#pragma once
// The editor's geometry: one process-wide table of 123 integers that the view factory, the
// editor view, the root component, the panels and the art tool read instead of literal numbers.
#include <cstdint>

namespace Sylo
{
class SyloViewCoords
{
public:
    static constexpr int32_t kSlotCount = 123;

    // Creates the table on first use (GUI thread). A slot left unfilled (-1) fails an assertion
    // and is returned anyway. Indexes outside 0..122 are a caller error.
    static int32_t Get(int32_t index);

private:
    SyloViewCoords();
    int32_t mSlots[kSlotCount];
};
} // namespace Sylo
