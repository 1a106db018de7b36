#pragma once
// A bench that runs one DSP module on its own: a KernelGlobals with a chosen sample rate and its
// program store, the module's parameter record, the summed values of its inputs and its output
// buffers. Tests render blocks through any module's process step and listen to what comes out
// (see AudioAnalysis.h).
//
//     ModuleBench bench(48000.0f);
//     auto& params = bench.Record<SyloOscillatorParameters>(kModuleSlot_Oscillator1);
//     SyloOscillator osc{};
//     osc.Init(&bench.Globals(), &params, 0, 1234);
//     bench.ConnectOutput(0);
//     Signal out = bench.Render(osc, 48000);
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelConstants.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleIo.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModuleCommon.h"
#include "tests/support/AudioAnalysis.h"

#include <functional>
#include <memory>
#include <vector>

namespace Sylo::TestSupport
{
// The inputs and output buffers of one module.
class ModulePorts
{
public:
    ModulePorts();

    ModuleInputs& Inputs() { return mInputs; }
    ModuleOutputs& Outputs() { return mOutputs; }

    // A control input: its summed value and how many connections arrive (0 = unconnected).
    void SetInput(int input, float value, int connections = 1);
    // An audio-rate input fed from a 32-sample buffer with its connection gain.
    void ConnectAudio(int input, const float* buffer, float gain = 1.0f);
    void Disconnect(int input);

    // Gives an output port a buffer (32 floats, zeroed) or takes it away.
    void ConnectOutput(int port);
    void DisconnectOutput(int port);
    const float* Output(int port) const { return mStorage[port]; }

private:
    ModuleInputs mInputs;
    ModuleOutputs mOutputs;
    float mStorage[ModuleOutputs::kMaxOutputs][kKernelBlockSize];
};

class ModuleBench
{
public:
    // Globals at the rate, tempo 120; the live top area holds tempo 120 and tuning ratio 1.0 and
    // every live record has its header written (as the kernel does when it starts).
    explicit ModuleBench(float sampleRate = 44100.0f);

    KernelGlobals& Globals() { return *mGlobals; }
    GlobalProgramData& ProgramData() { return *mGlobals->mProgramData; }
    void SetSampleRate(float sampleRate);
    float SampleRate() const { return mGlobals->mSampleRate; }

    // The live parameter record of a module slot (0-26 from the live program block, 27-31 from
    // the live top area), as the running modules read it.
    template <typename Record>
    Record& LiveRecord(int moduleSlot)
    {
        return *static_cast<Record*>(ProgramData().FindParameterRecord(moduleSlot < kFirstTopModuleSlot ? 1 : 0, moduleSlot));
    }
    GlobalKernelSettingsParameters& KernelSettings() { return LiveRecord<GlobalKernelSettingsParameters>(kModuleSlot_GlobalKernelSettings); }
    ProgramHeaderParameters& ProgramHeader() { return LiveRecord<ProgramHeaderParameters>(kModuleSlot_ProgramHeader); }

    // The ports of the module under test; further modules (a sync master, a modulation source)
    // get their own ModulePorts.
    ModulePorts& Ports() { return mPorts; }
    void SetInput(int input, float value, int connections = 1) { mPorts.SetInput(input, value, connections); }
    void ConnectAudio(int input, const float* buffer, float gain = 1.0f) { mPorts.ConnectAudio(input, buffer, gain); }
    void Disconnect(int input) { mPorts.Disconnect(input); }
    void ConnectOutput(int port) { mPorts.ConnectOutput(port); }
    void DisconnectOutput(int port) { mPorts.DisconnectOutput(port); }
    const float* Output(int port) const { return mPorts.Output(port); }

    // Runs a module's process step on a set of ports, then does what the dispatch does after it
    // (clears the first-block bits). The program-wide inputs come from the live records, as the
    // voice gives them. Does not advance the block counter.
    template <typename Module>
    static void Process(Module& module, ModulePorts& ports)
    {
        if (module.mHeader.mGlobals != nullptr)
            ports.Inputs().mProgram = ReadProgramWideInputs(*module.mHeader.mGlobals);
        module.Process(ports.Inputs(), ports.Outputs());
        module.mHeader.EndBlock();
    }
    // Ends a kernel block: the block counter advances.
    void EndBlock() { ++mGlobals->mBlockCounter; }

    // One block of the module under test on the bench's ports.
    template <typename Module>
    void RunBlock(Module& module)
    {
        Process(module, mPorts);
        EndBlock();
    }

    // Renders whole blocks until at least `samples` samples of an output port are collected;
    // `beforeBlock` (optional) runs before each block with the block's index.
    template <typename Module>
    Signal Render(Module& module, size_t samples, int port = 0, const std::function<void(int)>& beforeBlock = {})
    {
        return RenderWith([&module](ModulePorts& ports) { Process(module, ports); }, samples, port, beforeBlock);
    }

    // The same for any process step (a module kind without a record type of its own yet, or a
    // chain of several modules).
    Signal RenderWith(const std::function<void(ModulePorts&)>& process, size_t samples, int port = 0,
                      const std::function<void(int)>& beforeBlock = {});

private:
    std::unique_ptr<KernelGlobals> mGlobals;
    ModulePorts mPorts;
};
} // namespace Sylo::TestSupport
