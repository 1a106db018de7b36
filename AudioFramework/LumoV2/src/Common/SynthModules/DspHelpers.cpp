#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"

#include <chrono>

namespace Sylo
{
uint32_t NoiseSeedFromClock(const KernelGlobals& globals)
{
    const int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(static_cast<uint64_t>(now - globals.mTimerStart));
}
} // namespace Sylo
