#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"

#include <chrono>
#include <cmath>

namespace Sylo
{
uint32_t NoiseSeedFromClock(const KernelGlobals& globals)
{
    const int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(static_cast<uint64_t>(now - globals.mTimerStart));
}

float RateIndependentCoefficient(float coefficient, float sampleRate)
{
    if (sampleRate == kReferenceSampleRate || !(sampleRate > 0.0f) || !(coefficient > 0.0f) || !(coefficient < 1.0f))
        return coefficient;
    const double kept = std::pow(1.0 - static_cast<double>(coefficient), static_cast<double>(kReferenceSampleRate) / sampleRate);
    return static_cast<float>(1.0 - kept);
}
} // namespace Sylo
