#pragma once
// The control-rate scaler (module kind 74, voice slots 10 and 11): scales, offsets and fades in a
// control signal once per block; the first one carries the program's LFO2 into the voice.
// Inputs: 0 signal, 1 depth modulation, 2 retrigger. Output 0: control (value and depth).
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleIo.h"
#include "AudioFramework/generated/SyloModulePoolTable.h"

namespace Sylo
{
struct CVModulator
{
    // Ports as connections name them.
    enum Input : int
    {
        kInputSignal = 0,
        kInputDepth = 1,
        kInputRetrigger = 2,
    };
    enum Output : int
    {
        kOutputControl = 0,
    };
    static constexpr int kInputCount = 3;
    static constexpr int kOutputCount = 1;

    ModuleHeader mHeader;
    float mFade;        // fade-in value, 0 at initialisation

    void Init(KernelGlobals* globals, CVModulatorParameters* parameters, int instance);
    void Process(const ModuleInputs& inputs, ModuleOutputs& outputs);
};
static_assert(sizeof(CVModulator) <= kModulePoolRecordBytes[3], "CV modulator fits its pool element");
} // namespace Sylo
