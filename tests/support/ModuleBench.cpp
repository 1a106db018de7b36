/*
 * Implements the bench's ports and block rendering. ModulePorts holds a module's input values and
 * audio pointers, and lends each connected output port a block-sized buffer from its own storage.
 * The constructor writes the header of every parameter record the program data has, then sets
 * tempo and tuning. RenderWith runs one process step per block, advances the block counter, then
 * appends the chosen port's block.
 */
#include "tests/support/ModuleBench.h"

#include <cstring>

namespace Sylo::TestSupport
{
ModulePorts::ModulePorts()
{
    // Zeroes every output buffer, so a port read before it is connected yields silence.
    std::memset(mStorage, 0, sizeof(mStorage));
}

void ModulePorts::SetInput(int input, float value, int connections)
{
    mInputs.mValue[input] = value;
    mInputs.mConnections[input] = connections;
    // One connection's source at that value (a gate input's state).
    mInputs.mGateAnyOn[input] = connections > 0 && value > 0.0f;
    mInputs.mGateAllOn[input] = connections > 0 && value > 0.0f;
}

void ModulePorts::ConnectAudio(int input, const float* buffer, float gain)
{
    mInputs.mAudio[input] = buffer;
    mInputs.mAudioGain[input] = gain;
    mInputs.mConnections[input] = 1;
}

void ModulePorts::Disconnect(int input)
{
    mInputs.mValue[input] = 0.0f;
    mInputs.mConnections[input] = 0;
    mInputs.mGateAnyOn[input] = false;
    mInputs.mGateAllOn[input] = false;
    mInputs.mAudio[input] = nullptr;
    mInputs.mAudioGain[input] = 0.0f;
}

void ModulePorts::ConnectOutput(int port)
{
    // Zeroing on connect means a module that writes nothing to this port leaves a silent block.
    std::memset(mStorage[port], 0, sizeof(mStorage[port]));
    mOutputs.mBuffer[port] = mStorage[port];
}

void ModulePorts::DisconnectOutput(int port)
{
    mOutputs.mBuffer[port] = nullptr;
}

ModuleBench::ModuleBench(float sampleRate) : mGlobals(std::make_unique<KernelGlobals>())
{
    SetSampleRate(sampleRate);
    GlobalProgramData& data = ProgramData();
    for (int slot = 0; slot < kModuleSlotCount; ++slot)
    {
        const ModuleSlotInfo& info = kModuleSlotTable[slot];
        // Matches LiveRecord: slots below kFirstTopModuleSlot come from program slot 1, the rest
        // from slot 0.
        const int programSlotNumber = slot < kFirstTopModuleSlot ? 1 : 0;
        // Slots without a record are skipped.
        if (auto* header = static_cast<ParameterRecordHeader*>(data.FindParameterRecord(programSlotNumber, slot)))
            header->Set(mGlobals.get(), info.mKind, info.mInstance, info.mLevel, slot, programSlotNumber);
    }
    KernelSettings().mTempo = 120.0f;
    KernelSettings().mTuningRatio = 1.0f;
}

void ModuleBench::SetSampleRate(float sampleRate)
{
    mGlobals->SetRateFields(sampleRate);
}

Signal ModuleBench::RenderWith(const std::function<void(ModulePorts&)>& process, size_t samples, int port,
                               const std::function<void(int)>& beforeBlock)
{
    Signal out;
    // Whole blocks are appended, so the result can exceed `samples` by up to one block less a
    // sample.
    out.reserve(samples + kKernelBlockSize);
    // Stops once at least `samples` are collected: with 100 samples and 32-sample blocks it runs 4
    // blocks and returns 128.
    for (int block = 0; out.size() < samples; ++block)
    {
        if (beforeBlock)
            beforeBlock(block);
        process(mPorts);
        EndBlock();
        const float* buffer = mPorts.Output(port);
        out.insert(out.end(), buffer, buffer + kKernelBlockSize);
    }
    return out;
}
} // namespace Sylo::TestSupport
