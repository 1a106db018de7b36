#pragma once
// The product's kernel with a window on its program tables, a stand-in voice that sums a steady
// tone into the slot's voice mix, and the two-step program load that the initial program loader
// performs (stop every slot, pump until stopped, write the inactive copy, start, pump until started).
#include "AudioFramework/LumoV2/src/Common/Connections/ModuleGraphRuntime.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelMessages.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloProgram.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloSoftwareAudioKernel.h"
#include "tests/support/KernelRig.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace Sylo::TestSupport
{
class GraphKernel : public SyloSoftwareAudioKernel
{
public:
    using SyloSoftwareAudioKernel::SyloSoftwareAudioKernel;

    // A stand-in voice: a sine of this amplitude and frequency added into the voice mix while on.
    bool mToneOn = false;
    float mToneAmplitude = 0.5f;
    float mToneFrequency = 441.0f;
    double mTonePhase = 0.0;

    void ProcessVoices() override
    {
        SyloSoftwareAudioKernel::ProcessVoices();
        if (!mToneOn)
            return;
        float* left = mVoiceMixData[0][0];
        float* right = mVoiceMixData[0][1];
        for (int i = 0; i < kKernelBlockSize; ++i)
        {
            const float v = mToneAmplitude * static_cast<float>(std::sin(mTonePhase));
            mTonePhase += 2.0 * 3.14159265358979 * mToneFrequency / Globals()->mSampleRate;
            left[i] += v;
            if (right != left)
                right[i] += v;
        }
    }

    SyloProgram& Program() { return *static_cast<SyloProgram*>(mProgram[0]); }
    ModuleManager& Graph() { return Program().Graph(); }

    // Builds a voice's modules from the program's graph, as a voice takes them for a note.
    int BuildVoice(int v)
    {
        ModuleSetRef set = VoiceSet(v);
        if (TakeModules(Program().Context(), Graph(), set, *Globals()->mProgramData->mLiveBlock, nullptr) != 0)
            return -1;
        return ConnectBuffers(Program().Context(), Graph(), set, mSlotConnectionSources[0]);
    }
    void FreeVoice(int v)
    {
        ModuleSetRef set = VoiceSet(v);
        ReleaseModules(Program().Context(), Graph(), set, nullptr);
    }
    ModuleSetRef VoiceSet(int v)
    {
        return ModuleSetRef{mVoiceModuleTable[v], ConnectionManager::MAX_VOICE_MODULES, mVoiceConnectionSources[v],
                            ModuleLevel::kVoice, v};
    }
    void* VoiceModule(int v, int index) { return mVoiceModuleTable[v][index]; }
    SignalBuffer*& VoiceSource(int v, int index) { return mVoiceConnectionSources[v][index]; }
    SignalBuffer* SlotSource(int index) { return mSlotConnectionSources[0][index]; }
    void* ProgramModule(int index) { return mProgramModuleTable[0][index]; }
    bool HasOwnVoiceMix() const { return mVoiceMixBuffers[0][0] != &mDefaultVoiceMixRecord; }
};

using GraphRig = KernelRigT<GraphKernel>;

// Pumps until a message of the kind arrives; the pump number (1-based) or -1 after 100 pumps.
// Every message seen is appended to seen.
template <typename Rig>
int PumpUntil(Rig& rig, uint16_t kind, std::vector<DecodedKernelMessage>* seen = nullptr)
{
    for (int pump = 1; pump <= 100; ++pump)
    {
        rig.Pump();
        bool found = false;
        for (DecodedKernelMessage& m : rig.DrainMessages())
        {
            found = found || m.mKind == kind;
            if (seen != nullptr)
                seen->push_back(m);
        }
        if (found)
            return pump;
    }
    return -1;
}

// The connections of a program, padded to the 41 the product uses with connections from the top
// FakeDestination (never instantiated) into the program's FakeDestination.
inline void WriteConnections(ProgramParameterBlock& block, const std::vector<Connection>& connections)
{
    auto* record = static_cast<ConnectionsParameters*>(block.Record(kModuleSlot_Connections));
    Connection* list = reinterpret_cast<Connection*>(record->mConnections);
    std::memset(list, 0, sizeof(record->mConnections));
    int i = 0;
    for (const Connection& c : connections)
        list[i++] = c;
    for (int filler = 0; i < SyloProgram::kConnectionsPerVoice; ++i, ++filler)
        list[i] = Connection::Make(kModuleSlot_TopFakeDestination, 0, kModuleSlot_ProgramFakeDestination, filler % 16, 0,
                                   kPolarity_Bipolar, static_cast<uint32_t>(filler / 16));
}

// The loader's two steps; false when an answer does not come.
template <typename Rig>
bool LoadProgram(Rig& rig, const std::function<void(ProgramParameterBlock&, TopArea&)>& fill = {})
{
    rig.PushCommand({0x8021u});
    if (PumpUntil(rig, kKernelMsg_SlotStopped) < 0)
        return false;
    GlobalProgramData& data = *rig.Globals().mProgramData;
    if (fill)
        fill(*data.Inactive().mBlock, *data.Inactive().mTop);
    rig.PushCommand({0x81A3u, 0u});
    return PumpUntil(rig, kKernelMsg_SlotStarted) >= 0;
}

// The output stage at unity gain, limiter and clip off.
inline void UnityOutput(ProgramParameterBlock& block, TopArea&)
{
    auto* output = static_cast<SynthOutputParameters*>(block.Record(kModuleSlot_SynthOutput));
    output->mOutputGain = 1.0f;
    output->mFlags = 0;
}

// SetModuleParams of one field.
inline std::vector<uint32_t> SetField(uint32_t programSlotNumber, uint32_t moduleSlot, uint32_t field, uint32_t value)
{
    return {MakeCommandWord(84, programSlotNumber, moduleSlot, 1) | 0x80u, field, value, 0u};
}

inline uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}
} // namespace Sylo::TestSupport
