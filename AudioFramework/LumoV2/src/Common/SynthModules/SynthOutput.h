#pragma once
// The program's output stage (module kind 37, program slot 20; lives inside the program): volume
// smoothing, a DC blocker per channel and the channel factors, then the optional peak limiter and
// the optional tanh clip. Writes the program's two output buffers.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"

#include <cstdint>

namespace Sylo
{
struct SynthOutput
{
    // Flag word (record word 5).
    static constexpr uint32_t kLimiterOnBit = 1u << 0;
    static constexpr uint32_t kClipOnBit = 1u << 1;
    static constexpr uint32_t kLimiterVariantMask = 3u << 2;   // the limiter runs only while 0
    static constexpr float kLimiterThresholdDb = -12.0f;
    static constexpr float kSilenceDb = -140.0f;

    ModuleHeader mHeader;
    float mGain;                  // smoothed output gain
    float mPreviousInput[2];      // DC blocker per channel
    float mPreviousOutput[2];
    float mLimiterLevel;          // level envelope, dB
    float mLimiterReduction;      // gain reduction, dB

    // Clears the state unless the header's keep-state flag is set.
    void Init(KernelGlobals* globals, SynthOutputParameters* parameters, int instance = 0);
    // Clears the gain, the DC blockers and the limiter.
    void ResetState();
    // The chain passes factors 1 and 1. The output blocks may be the input blocks.
    void ProcessChain(const float* inA, const float* inB, float factorA, float factorB, float* outA, float* outB);

private:
    bool ProcessQuietBlock(const float* inA, const float* inB, float factorA, float factorB, float* outA, float* outB,
                           float target, uint32_t flags);
};
} // namespace Sylo
