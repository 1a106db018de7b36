#pragma once
// Module pool table of the product: element counts and the record capacity of each of the nine
// pools, and which module kinds each pool holds. A module record must fit its pool's capacity:
// check it where the record is defined with
//     static_assert(sizeof(SomeModule) <= Sylo::kModulePoolRecordBytes[n]);
// and raise the capacity here when a record grows.
#include <cstdint>

namespace Sylo
{
constexpr int kModulePoolCount = 9;

constexpr uint32_t kModulePoolElementCounts[kModulePoolCount] = {18, 96, 97, 66, 96, 12, 32, 32, 32};

// Bytes available for a module record in each pool (the record follows an 8-byte wrapper slot).
constexpr uint32_t kModulePoolRecordBytes[kModulePoolCount] = {64, 88, 144, 144, 848, 408, 88, 168, 160};
} // namespace Sylo
