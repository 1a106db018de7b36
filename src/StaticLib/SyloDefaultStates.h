#pragma once
// The instrument's initial sound and editor state, as the state chunks that a new processor and a
// new controller restore at the end of their initialize. Both are chunks of older list versions
// (so every new instance runs the upgrades) and both hold blocks shorter than their version's
// layout: the processed block lacks Mono/Poly, the preset-UI block its sixth curve record, and
// the controller chunk has no state-UI block.
//   processor:  host block of version 7 (287 values, 1148 bytes), processed block of version 5 (3,280 bytes)
//   controller: version 5, one preset-UI block of 2,116 bytes
#include <cstdint>
#include <vector>

namespace Sylo
{
namespace SyloDefaultStates
{
constexpr uint32_t kProcessorStateSize = 4444;
constexpr uint32_t kControllerStateSize = 2124;

const std::vector<uint8_t>& GetProcessorState();
const std::vector<uint8_t>& GetControllerState();
} // namespace SyloDefaultStates
} // namespace Sylo
