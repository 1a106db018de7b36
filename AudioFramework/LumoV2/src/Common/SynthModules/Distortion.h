#pragma once
// The program's overdrive (module kind 33, program slot 19): a level-matched square-root shaper
// (mode 4, the one the product uses) and four further shapers (modes 0-3). Two channels, one
// 32-sample block per call; no allocation.
//
// Entries: ProcessChain from the program's effect chain (two input blocks, two output blocks);
// Process from the module graph (inputs 0 and 1 audio, outputs 0 and 1 audio).
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelErrors.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleIo.h"
#include "AudioFramework/generated/SyloModulePoolTable.h"

#include <cstdint>

namespace Sylo
{
// Raised when a process call has not both of its output blocks.
constexpr KernelErrorPair kKernelError_DistortionOutputsMissing = {49, 14};

struct Distortion
{
    static constexpr int kInputCount = 2;
    static constexpr int kOutputCount = 2;
    static constexpr int kProductMode = 4;
    static constexpr int kModeCount = 5;
    // The fixed filters of modes 2 and 3 are designed for this rate.
    static constexpr float kDesignRate = 44100.0f;

    // Direct-form I history: two inputs, two outputs.
    struct History
    {
        float mX1, mX2, mY1, mY2;
    };

    ModuleHeader mHeader;
    float mOutputGain;             // smoothed output gain V, starts 1
    float mBias;                   // smoothed bias of modes 0 and 1, starts 0
    float mPreFilter[2];           // modes 0-1: pre-filter state per channel
    float mPreFilterPrevious[2];   // and its previous sample
    History mUpSampler[2];         // mode 2: 2x up-sampling low-pass (doubled rate)
    History mHighPass[2];          // mode 2: fixed high-pass and low-pass after the shaper
    History mLowPass[2];
    History mDownSampler[2];       // mode 2: down-sampling low-pass (doubled rate)
    float mShaped[2];              // mode 3: previous shaped sample
    float mSmoothed[2];            // mode 3: previous low-pass output
    float mStateA;                 // mode 4: shaper states and level followers
    float mStateB;
    float mInputLevel;
    float mOutputLevel;
    RateCoefficient mGainSmoothing;
    int32_t mReportedMode;         // last unsupported mode that was reported, -1 none

    void Init(KernelGlobals* globals, DistortionParameters* parameters, int instance = 0);
    // Clears every filter, shaper and level state (Init without its rate report).
    void ResetState();
    // Effect-chain entry. The blocks may be the same (in place).
    void ProcessChain(const float* inA, const float* inB, float* outA, float* outB);
    // Graph entry: without any input connection both outputs are cleared.
    void Process(const ModuleInputs& inputs, ModuleOutputs& outputs);

private:
    void ProcessPreFiltered(int mode, const float* in[2], float* out[2], float drive);
    void ProcessOversampled(const float* in[2], float* out[2], float drive);
    void ProcessAsymmetric(const float* in[2], float* out[2], float drive);
    void ProcessNormalised(const float* inA, const float* inB, float* outA, float* outB, float drive, float damping);
};
static_assert(sizeof(Distortion) <= kModulePoolRecordBytes[5], "distortion fits its pool element");
} // namespace Sylo
