#pragma once
// A voice: the voice-level modules of one program slot, taken from the module pools, with the
// voice word (index, note, velocity, slot, state) and its rendering once per block.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelState.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/VoicePlan.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/VoiceInfoList.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleSlots.h"

#include <cstdint>

namespace Sylo
{
class KernelGlobals;
class KernelPools;
struct SignalBuffer;
class SyloVoice;

constexpr int MAX_VOICE_MODULES = 20;
constexpr int kVoiceConnectionSources = 80;

// Which modules a voice of the slot has, in rendering order (the keyboard, the envelopes, the VCAs,
// then the others), and what one voice needs: its buffers and one element of the pool of each
// module. Filled from the program's module graph when the program is set up.
struct VoiceLayout
{
    int8_t mSlots[MAX_VOICE_MODULES] = {};
    int32_t mCount = 0;
    uint16_t mAudioBuffers = 0;     // audio-rate outputs of one voice
    uint16_t mControlBuffers = 0;   // control-rate outputs of one voice

    // The per-voice request: buffers, then one pool element per module.
    ResourceSnapshot Request() const;
    // Position of the module slot in the layout, or -1.
    int PositionOf(int moduleSlot) const;
};

// The module code that a voice calls, by module kind. Entries left empty do the least that keeps a
// voice consistent: initialisation writes only the module header, nothing is processed, the
// keyboard gate reads closed and an envelope reads ended.
struct VoiceModuleOps
{
    // Initialises a module from its parameter record; keepState when a voice takes a new note on
    // modules it already had.
    void (*mInitModule)(void* module, ModuleKind kind, void* record, int instance, KernelGlobals* globals,
                        bool keepState) = nullptr;
    // Points a module that reads its voice's word (keyboard: the legato flag; envelope: the
    // releasing state) at the voice's word, after each initialisation.
    void (*mAttachVoiceWord)(void* module, ModuleKind kind, const uint32_t* voiceWord) = nullptr;
    // Returns a module's output buffers and state before the module goes back to its pool.
    void (*mReleaseModule)(void* module, KernelGlobals* globals) = nullptr;
    // Gives the voice's modules their output buffers and the voice's connection sources: 0 or -1.
    int (*mConnectVoice)(SyloVoice& voice) = nullptr;
    // Renders one module of the voice for one block: 0 or -1.
    int (*mProcessModule)(void* module, int moduleSlot, SyloVoice& voice) = nullptr;
    // Keyboard module: the note and velocity of a new note (previous note, glide start, glide
    // position follow), the gate with the note, and whether its gate is open.
    void (*mKeyboardSetNote)(void* keyboard, int note, int velocity) = nullptr;
    void (*mKeyboardGate)(void* keyboard, int note, bool on, int gateValue) = nullptr;
    bool (*mKeyboardGateOpen)(const void* keyboard) = nullptr;
    // Envelope: its end output is 1 (its release has ended), or it rests (nothing to release).
    bool (*mEnvelopeEnded)(const void* envelope) = nullptr;
    // Voice modulator: told the voice state before it renders.
    void (*mSetVoiceState)(void* voiceModulator, int state) = nullptr;
    // Optional, together: compiles the voice's plan (false when it cannot: the voice then renders
    // each module through mProcessModule), and tells whether a compiled plan still matches the
    // graph it was compiled from.
    bool (*mCompilePlan)(SyloVoice& voice, VoicePlan& plan) = nullptr;
    bool (*mPlanCurrent)(const SyloVoice& voice, const VoicePlan& plan) = nullptr;
    // Optional, with a plan whose modules have mBeginGrouped: finishes the waiting module of each
    // voice given (its block's loop run side by side with the others', then its output written).
    void (*mRunGroupedModules)(SyloVoice* const* voices, int count) = nullptr;
    // Optional, with mRunGroupedModules: finishes the voice's waiting module of the end stage (the
    // VCA) in the voice's own turn, running its loop alone when no group ran it.
    void (*mFinishGroupedEnd)(SyloVoice& voice) = nullptr;
};

class Voice
{
public:
    virtual ~Voice() = default;
    // Renders one block into the slot's voice-mix pair: 0, or -1 when a kernel error stopped it.
    virtual int Process(SignalBuffer* const* mixBuffers, float* const* mixData) = 0;
};

class SyloVoice : public Voice
{
public:
    // Voice word layout.
    static constexpr uint32_t kIndexMask = 0x1F;
    static constexpr int kNoteShift = 5;
    static constexpr int kVelocityShift = 12;
    static constexpr int kSlotShift = 19;
    static constexpr uint32_t kNoModulesBit = 1u << 24;
    static constexpr int kStateShift = 25;
    static constexpr uint32_t kLegatoBit = 1u << 29;
    // Voice flags.
    static constexpr uint32_t kFlagMode5 = 1u << 16;
    static constexpr uint32_t kFlagPrepared = 1u << 17;
    // Positions of the special modules (slots 12, 13, 14, 5, 6), rendered after the others.
    static constexpr int kSpecialCount = 5;
    static constexpr int kSpecialSlots[kSpecialCount] = {kModuleSlot_Oscillator1, kModuleSlot_Oscillator2,
                                                         kModuleSlot_Oscillator3, kModuleSlot_MiniMixer,
                                                         kModuleSlot_MultiModeFilter};
    // Ramp bytes of the modules of slots 3-6.
    static constexpr uint8_t kRampNone = 0;
    static constexpr uint8_t kRampStart = 1;
    static constexpr uint8_t kRampStop = 2;

    SyloVoice();

    // Set-up by the kernel: globals, pools, module code, the voice's module and connection-source
    // tables; voice index, slot 31, no modules, state free.
    void Setup(KernelGlobals* globals, KernelPools* pools, const VoiceModuleOps* ops, void** modules,
               SignalBuffer** connectionSources, int index);

    int Process(SignalBuffer* const* mixBuffers, float* const* mixData) override;
    // Process in stages around the grouped modules: ProcessBegin renders up to the VCAs, leaving
    // a module of a grouped kind waiting when deferGrouped is set (the kernel then runs
    // mRunGroupedModules for all voices); PrepareEnd gets the VCA's block ready (with
    // deferGrouped, its loop waits for a group run); FinishEnd adds the voice into the mix and
    // follows the block up. ProcessEnd is PrepareEnd and FinishEnd together. The voices' mix
    // additions keep their order as long as FinishEnd is called in the voices' order.
    // ProcessBegin returns -1 after a kernel error, 0 when the block is done, 1 when the end
    // stages must follow; PrepareEnd, FinishEnd and ProcessEnd return 0, or -1 after a kernel error.
    int ProcessBegin(SignalBuffer* const* mixBuffers, float* const* mixData, bool deferGrouped);
    int PrepareEnd(bool deferGrouped);
    int FinishEnd();
    int ProcessEnd();
    // For the grouped runner: the waiting module's position (-1: none), its scratch and outputs.
    int PendingGroupedPosition() const { return mPlan.mPendingPosition; }
    void* GroupScratch() { return mPlan.mGroupScratch; }
    ModuleOutputs& PlannedOutputs(int position) { return mPlan.mModules[position].mOutputs; }
    float* GroupBlock() { return mPlan.mGroupBlock; }
    bool GroupBlockReady() const { return mPlan.mGroupBlockReady; }
    void SetGroupBlockReady() { mPlan.mGroupBlockReady = true; }
    void ClearPendingGrouped()
    {
        mPlan.mPendingPosition = -1;
        mPlan.mGroupBlockReady = false;
    }

    // Gets the modules of the layout from the pools, connects them and initialises them from the
    // slot's live parameter records; state idle assigned. 0, or -1 after a fatal error.
    int BuildModules(const VoiceLayout* layout, int note, int velocity, int slot, bool mode5, bool prepared);
    // A new note on the modules the voice already has. 0 or -1.
    int ReassignModules(int note, int velocity, int slot, bool mode5);
    // Initialises every module of the layout from its live parameter record. 0 or -1.
    int InitModules(bool keepState);
    // Returns the modules to their pools; state going free, slot 31, no modules.
    void FreeModules();

    void GateVoice(bool on, bool retrigger);
    void GateOff();           // state note off, keyboard gate off with the voice's note, ramp 0
    void SetVoiceNote(int note, int velocity);
    void MoveNoteTarget(int note); // the note of a legato gate-off; the keyboard glides to it
    void SetRamp(uint8_t ramp);
    // After the voice made a NaN or an infinity: its modules start over (fresh) and the voice goes
    // idle at the end of the block, leaving its key event; the next note finds it clean.
    void ResetAfterNonFinite();

    int Index() const { return static_cast<int>(mVoiceWord & kIndexMask); }
    int Note() const { return static_cast<int>((mVoiceWord >> kNoteShift) & 0x7F); }
    int Velocity() const { return static_cast<int>((mVoiceWord >> kVelocityShift) & 0x7F); }
    int Slot() const { return static_cast<int>((mVoiceWord >> kSlotShift) & 0x1F); }
    int State() const { return static_cast<int>((mVoiceWord >> kStateShift) & 0xF); }
    bool HasModules() const { return (mVoiceWord & kNoModulesBit) == 0; }
    bool Legato() const { return (mVoiceWord & kLegatoBit) != 0; }
    uint32_t VoiceWord() const { return mVoiceWord; }
    uint32_t VoiceFlags() const { return mVoiceFlags; }
    int32_t BlocksRendered() const { return mBlocksRendered; }
    bool DeferredStart() const { return mDeferredStart != 0; }
    const VoiceLayout* Layout() const { return mLayout; }
    void* Module(int position) const { return mModules[position]; }
    void* ModuleForSlot(int moduleSlot) const;
    SignalBuffer** ConnectionSources() const { return mConnectionSources; }
    KernelGlobals* Globals() const { return mGlobals; }
    KernelPools* Pools() const;
    // The voice-mix pair of the block being rendered (the VCAs add into it).
    SignalBuffer* const* MixBuffers() const { return mMixBuffers; }
    float* const* MixData() const { return mMixData; }

    void SetState(int state) { mVoiceWord = (mVoiceWord & ~(0xFu << kStateShift)) | (static_cast<uint32_t>(state & 0xF) << kStateShift); }
    void SetSlot(int slot);
    void SetNoteWord(int note, int velocity);
    void SetLegato(bool legato) { mVoiceWord = legato ? (mVoiceWord | kLegatoBit) : (mVoiceWord & ~kLegatoBit); }
    // Play mode 6: the note waits for the second block of its start.
    void DeferStart(int note, int velocity);
    void SetProgramModules(void** programModules) { mProgramModules = programModules; }
    // The compiled plan (valid or not) and a way to make the next block compile it again.
    const VoicePlan& Plan() const { return mPlan; }
    void InvalidatePlan() { mPlan.mValid = false; }

private:
    void* KeyboardModule() const { return ModuleForSlot(kModuleSlot_Keyboard); }
    bool FirstEnvelopeEnded(int position) const; // the first envelope at its layout position
    int ProcessOne(int position);
    int ProcessPlanned(int position);
    // Compiles the plan when the voice or its graph changed since; false when there is none.
    bool EnsurePlan();

    KernelGlobals* mGlobals = nullptr;
    KernelPools* mPools = nullptr;
    uint32_t mVoiceWord = 0;
    uint32_t mVoiceFlags = 0;
    const VoiceLayout* mLayout = nullptr;
    void** mProgramModules = nullptr;
    void** mModules = nullptr;
    SignalBuffer** mConnectionSources = nullptr;
    int32_t mBlocksRendered = 0;
    int32_t mDeferredStart = 0;
    // The positions of the layout in the order a block renders them, made again when the layout
    // is not the one they were made from (compared by address and content each block).
    struct RenderOrder
    {
        const VoiceLayout* mLayout = nullptr;
        int8_t mSlots[MAX_VOICE_MODULES] = {};
        int32_t mCount = -1;
        int8_t mBegin[MAX_VOICE_MODULES] = {}; // up to the VCAs
        int8_t mEnd[MAX_VOICE_MODULES] = {};   // the VCAs
        int8_t mBeginCount = 0;
        int8_t mEndCount = 0;
        int8_t mModulator = -1;                // told the voice state before it renders
        int8_t mEnvelope1 = -1;                // its end ends the voice
    };
    const RenderOrder& CurrentRenderOrder();
    RenderOrder mOrder;
    const VoiceModuleOps* mOps = nullptr;
    SignalBuffer* const* mMixBuffers = nullptr;
    float* const* mMixData = nullptr;
    bool mUsePlan = false;             // this block renders through the plan
    ProgramWideInputs mProgramWide;    // the program-wide inputs of the block, for every planned module
    bool mDeferGrouped = false;        // this block leaves grouped modules waiting
    int32_t mBlockState = 0;           // the state the block started in
    VoicePlan mPlan;
};
} // namespace Sylo
