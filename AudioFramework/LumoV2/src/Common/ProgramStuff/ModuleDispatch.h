#pragma once
// Dispatch by module kind: the only way the kernel reaches module code. DSP modules are plain
// records without virtual operations; these functions pick the right code for each kind (init,
// output ports, release, process, sample-rate reset). The output port table of a module lives in
// the ModulePortStore, one table per pool element (and one per module registered from outside the
// pools, such as the program's output stage).
#include "AudioFramework/LumoV2/src/Common/Kernel/AnalogBufferPool.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleKinds.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleIo.h"
#include "AudioFramework/generated/SyloModulePoolTable.h"

#include <cstdint>
#include <memory>

namespace Sylo
{
class KernelGlobals;
class KernelPools;

// Output port types: 1 and 5 are audio-rate (a 32-float audio buffer), the others control-rate
// (a four-value control buffer).
enum ModulePortType : uint8_t
{
    kPortType_Control = 0,
    kPortType_Audio = 1,
    kPortType_Gate = 3,
    kPortType_Value = 4,
    kPortType_AudioSpecial = 5,
};

constexpr int kMaxModuleOutputs = 16;

// Type of an output port of a kind (kPortType_Control for ports the kind does not have).
int ModuleOutputPortType(ModuleKind kind, int port);
inline bool IsAudioPortType(int type) { return type == kPortType_Audio || type == kPortType_AudioSpecial; }
inline bool IsAudioRatePort(ModuleKind kind, int port) { return IsAudioPortType(ModuleOutputPortType(kind, port)); }

// The process-wide zero value that unconnected control ports point at (never written).
SignalBuffer* SharedZeroValue();

class ModulePortStore
{
public:
    static constexpr int kMaxExternalModules = 4;

    // Allocates one table per pool element; throws std::bad_alloc.
    ModulePortStore();
    ModulePortStore(const ModulePortStore&) = delete;
    ModulePortStore& operator=(const ModulePortStore&) = delete;

    // The pools whose elements have tables here (modules outside them have none).
    void SetPools(const KernelPools* pools) { mPools = pools; }
    // Gives a module that does not live in a pool its own table.
    bool RegisterExternal(const void* module, SignalBuffer** table);
    // The module's output table, or nullptr when the module has none.
    SignalBuffer** TableFor(const void* module);

private:
    const KernelPools* mPools = nullptr;
    std::unique_ptr<SignalBuffer*[]> mTables;
    int mPoolBase[kModulePoolCount] = {};
    const void* mExternalModules[kMaxExternalModules] = {};
    SignalBuffer** mExternalTables[kMaxExternalModules] = {};
};

// What the dispatch needs from the kernel.
struct ModuleContext
{
    KernelGlobals* mGlobals = nullptr;
    KernelPools* mPools = nullptr;
    AnalogBufferPool* mBuffers = nullptr;
    ModulePortStore* mPorts = nullptr;
};

// The program's key trigger (slot 15): its trigger value, from its record and SetKeyTrigger.
struct KeyTriggModule
{
    ModuleHeader mHeader;
    float mTrigger;
};
static_assert(sizeof(KeyTriggModule) <= kModulePoolRecordBytes[0]);

inline ModuleHeader* HeaderOf(void* module) { return static_cast<ModuleHeader*>(module); }
inline ModuleKind KindOf(const void* module) { return static_cast<const ModuleHeader*>(module)->Kind(); }

void InitModule(ModuleContext& context, void* module, ModuleKind kind, void* record, int instance);
void SetUpOutputs(ModuleContext& context, void* module, ModuleKind kind);
void ReleaseModule(ModuleContext& context, void* module);
void ProcessModule(ModuleContext& context, void* module, const ModuleInputs& inputs, ModuleOutputs& outputs);
void ResetForSampleRate(void* module);
SignalBuffer* GetOutput(ModuleContext& context, void* module, int port);
SignalBuffer** GetOutputTable(ModuleContext& context, void* module);
// The buffers a module's process step writes: pool buffers of its ports, nullptr for the others.
void FillModuleOutputs(ModuleContext& context, void* module, ModuleOutputs& outputs);

// Puts a module that made a non-finite value back into a fresh state without taking or giving
// back memory: the effects clear their state and delay lines, every other kind is initialised
// again from its record. Counted in the globals' non-finite resets.
void ResetModuleState(ModuleContext& context, void* module);
// True when every buffer the module wrote is finite (32 samples for audio ports, the four lanes
// of a control port).
bool ModuleOutputsFinite(ModuleKind kind, const ModuleOutputs& outputs);
// Replaces the non-finite values of those buffers by 0.
void ScrubModuleOutputs(ModuleKind kind, ModuleOutputs& outputs);
// Counts one reset in the globals (relaxed: the processor may read it on another thread).
void CountNonFiniteReset(KernelGlobals* globals);

// One stage of the program's effect chain (Distortion, Chorus, Delay) or its output stage
// (SynthOutput), stereo in, stereo out, 32 samples.
void ProcessEffectStage(ModuleContext& context, void* module, ModuleKind kind, const float* inLeft,
                        const float* inRight, float* outLeft, float* outRight);

// 0 no edge, 1 rising, 2 falling, -1 (fatal (22, 14)) when an input is missing. Any-on: some input
// above 0; all-on: every input above 0; the header keeps both for the next block.
int GateEdge(ModuleHeader& header, const float* const* inputs, int count);
} // namespace Sylo
