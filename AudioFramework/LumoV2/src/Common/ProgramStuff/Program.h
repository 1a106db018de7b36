#pragma once
// A program is the sound of the slot: its parameter block, the graph of connected modules built
// from it, the program-level modules it owns and the per-voice module layout that voices build
// from. Program is the base; SoftwareProgram adds the connection set-up.
#include "AudioFramework/LumoV2/src/Common/Connections/ConnectionManager.h"
#include "AudioFramework/LumoV2/src/Common/Connections/ModuleGraphRuntime.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelState.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleDispatch.h"

#include <cstdint>
#include <memory>

namespace Sylo
{
class KernelGlobals;
class KernelPools;
class AnalogBufferPool;
class Voice;
struct ProgramParameterBlock;

constexpr int MAX_PROGRAM_MODULE_TABLE = 18;

// The slot's voice-mix pair: the buffers the voices sum into (one shared mono block by default).
struct VoiceMixPair
{
    SignalBuffer* mBuffers[2] = {};
    float* mData[2] = {};
};

class Program
{
public:
    // Program word.
    static constexpr uint32_t kSlotIndexMask = 0xFu;        // bits 0-3
    static constexpr int kChannelShift = 4;                 // bits 4-7: MIDI channel
    static constexpr uint32_t kChannelMask = 0xFu << kChannelShift;
    static constexpr uint32_t kFlag_Released = 0x100u;      // modules returned (also at creation)
    static constexpr uint32_t kFlag_SetUp = 0x200u;         // modules built
    static constexpr uint32_t kFlag_Fading = 0x400u;        // output fading to silence
    static constexpr int kNoSlotIndex = 15;
    // The fade falls by this much before each sample: 128 samples, the four-block countdown.
    static constexpr float kFadeStep = 1.0f / 128.0f;

    Program();
    virtual ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    virtual void OnAttach() {}
    // Builds the program from the live block: 0, or -1 after a fatal error.
    virtual int Init(void** topModules, SignalBuffer** slotSources);
    virtual void OnSetUp() = 0;
    virtual int OnRelease() = 0;
    virtual void GetOutputBuffers(SignalBuffer** left, SignalBuffer** right) = 0;
    virtual void GetOutputData(float** left, float** right) = 0;
    virtual int Hook() { return 0; }
    // Adds the program's own needs to a resource record.
    virtual void AddResourceRequest(ResourceRecord& record) = 0;
    virtual void ProcessModules(int pass, SignalBuffer** slotSources, const VoiceMixPair& mix);
    virtual void SetKeyTrigger(int on);
    virtual void* GetModule(int slot) = 0;

    // Ties the program to its slot and the kernel's stores.
    void Attach(int slotIndex, Voice** voices, void** moduleTable, void** topModuleCopy, void** kernelTopModules,
                KernelGlobals* globals, KernelPools* pools, AnalogBufferPool* buffers);
    // Releases the modules (only when set up): the release hook, every program module back to its
    // pool, the graph cleared; set up and fading cleared, released set.
    void Reset();

    // The fade: StartFade sets the fading flag and keeps the gain where it is (a restart during a
    // fade goes on from there); EndFade clears the flag and sets the gain back to 1.
    void StartFade() { mProgramWord |= kFlag_Fading; }
    void EndFade();
    // While fading: both blocks multiplied sample by sample by the gain, which falls by 1/128
    // before each sample and stops at 0.
    void ApplyFadeStep(float* left, float* right);

    uint32_t Word() const { return mProgramWord; }
    bool IsReleased() const { return (mProgramWord & kFlag_Released) != 0; }
    bool IsSetUp() const { return (mProgramWord & kFlag_SetUp) != 0; }
    bool IsFading() const { return (mProgramWord & kFlag_Fading) != 0; }
    float FadeGain() const { return mFadeGain; }
    int SlotIndex() const { return static_cast<int>(mProgramWord & kSlotIndexMask); }
    void SetSlotIndex(int index) { mProgramWord = (mProgramWord & ~kSlotIndexMask) | (static_cast<uint32_t>(index) & kSlotIndexMask); }
    bool SingleSlot() const { return mSingleSlot; }

    ModuleManager& Graph() { return mGraph; }
    const ModuleManager& Graph() const { return mGraph; }
    ModuleContext& Context() { return mContext; }
    // The program's module set (its program modules by render position) on a source table.
    ModuleSetRef ProgramModules(SignalBuffer** slotSources);
    // Modules of the program that do not live in the pools, by module slot.
    EmbeddedModules Embedded() const { return mEmbedded; }
    ProgramParameterBlock* LiveBlock() const;
    // The slot's connection-source table of the last Init.
    SignalBuffer** SlotSources() const { return mSlotSources; }
    // The key-event list and the arpeggiator belong to the MIDI and arpeggiator pieces; the slot
    // machine resets them through these.
    virtual void ResetKeyEventList() {}
    virtual void ResetArpeggiator() {}

protected:
    uint32_t mProgramWord;
    bool mSingleSlot = true;
    Voice** mVoices = nullptr;
    void** mModuleTable = nullptr;        // MAX_PROGRAM_MODULE_TABLE entries
    void** mTopModuleCopy = nullptr;      // kTopModuleCount entries
    void** mKernelTopModules = nullptr;
    ModuleManager mGraph;
    ResourceRecord mOwnResources = {};
    ResourceRecord mVoiceResources = {};
    KernelGlobals* mGlobals = nullptr;
    KernelPools* mPools = nullptr;
    float mFadeGain = 1.0f;
    uint8_t mModulationMsb = 0;
    uint8_t mModulationLsb = 0;
    uint8_t mFootMsb = 0;
    uint8_t mFootLsb = 0;
    uint8_t mAssignable[2] = {};
    uint8_t mAssignableArrived = 0;
    std::unique_ptr<ModulePortStore> mPortStore;
    ModuleContext mContext;
    void* mEmbedded[kModuleSlotCount] = {};
    SignalBuffer** mSlotSources = nullptr;  // the table of the last Init
};

class SoftwareProgram : public Program
{
public:
    // Sets the connections up (sorted in place in the live block, the graph built, the modules'
    // arriving and leaving counts), then Program::Init.
    int Init(void** topModules, SignalBuffer** slotSources) override;
    // Connections that the program uses from its Connections record.
    virtual int GetNumConnectionsPerVoice() const = 0;

protected:
    int SetUpConnections();
};

// Writes the arriving and leaving counts of every connection into the records of the live block
// (a connection naming a slot out of range raises (7, 24) and gives false).
bool CountModuleConnections(KernelGlobals* globals, ProgramParameterBlock& block, const ConnectionManager& graph);
} // namespace Sylo
