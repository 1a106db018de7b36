#pragma once
// The kernel's state and its command interpreter. The per-block work of the slot state machine,
// MIDI, voices, programs and connections is reached through the virtual operations below; their
// bodies live in KernelBase_SlotStateMachine.cpp, KernelBase_Midi.cpp, KernelBase_Voices.cpp,
// KernelBase_Program.cpp and KernelBase_Connections.cpp.
#include "AudioFramework/LumoV2/src/Common/Kernel/AnalogBufferPool.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/DspCommandFifo.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/DspCommands.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelConstants.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelErrors.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelEventList.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelMessenger.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelState.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelVoiceState.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleSlots.h"

#include <cstdint>
#include <memory>

namespace Sylo
{
class Program;
class Voice;
struct Connection;
class KernelPools;
class FXMemoryMgr;

constexpr int kVoiceModuleTableSize = 20;
constexpr int kProgramModuleTableSize = 18;
constexpr int kConnectionSourceCount = 80;
// Longest command: a whole message's worth of words.
constexpr int kMaxCommandWords = static_cast<int>(kAudioThreadIOMessage_maxsize / 4);
// StopSlot retries after which the error pair (59, 3) is raised.
constexpr int kStopSlotRetryLimit = 16;

class KernelBase : public KernelMessenger
{
public:
    explicit KernelBase(AudioThreadIOCommunicator* communicator);
    ~KernelBase() override;
    KernelBase(const KernelBase&) = delete;
    KernelBase& operator=(const KernelBase&) = delete;

    // --- KernelMessenger: defaults that post nothing (SoftwareAudioKernel implements them).
    AudioThreadIOMessage* NewMessageToProcessor(uint32_t byteSize) override;
    AudioThreadIOMessage* NewTaggedMessage(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5,
                                           uint16_t payloadSize) override;
    void FlushMessagesToProcessor() override {}
    void ReceiveProcessorMessages() override {}

    virtual void PreDestruct() {}
    virtual void PostConstruct();

    // --- Commands.
    // Carries out the commands of the ring: the result of the last command (0 as a rule), -2 when
    // it stopped at a deferred command, -1 when the error state is set or a command failed.
    int InterpretCommands();
    // -1 defers the command (and everything behind it) to the next block.
    virtual int IsCommandDeferred(uint32_t commandWord) { return 0; }
    virtual int ExecuteConnectionCommand(const uint32_t* words, int count) { return -1; }
    DspCommandFifo& CommandFifo() { return *mCommandFifo; }

    // --- Slot state machine (KernelBase_SlotStateMachine.cpp).
    virtual SlotStepResult StepSlotStateMachine();
    virtual void StopSlot(int slotNumber, int flag, int argument);
    virtual void ResetSlot(int slotNumber);
    virtual int LoadProgramIntoSlot(int slotNumber, int argument);
    virtual void LoadProgramStep(int slotIndex);
    virtual void ClearProgram(int slotNumber);
    virtual void UnloadSlot(int slotNumber);
    // Fades the slot out for four blocks, then restarts the same program (play mode changes, the
    // arpeggiator switched on); in whatever state the slot is in. With pressKeysAgain, keys pressed
    // in this block whose voices have not started yet are pressed again once it plays
    // (ResetKeyEvents).
    void RestartSlot(int slotIndex, bool pressKeysAgain = true);
    // True while the voice list counts an active voice of the slot.
    virtual bool SlotHasActiveVoices(int slotIndex);
    // Takes two voice-mix buffers from the buffer pool for the slot, or gives them back, when its
    // graph's need for them differs from what the slot has: the number taken (0 or 2), 0xFFFF on
    // failure.
    int SwapVoiceMixBuffers(int slotIndex, bool needsNow);

    // --- MIDI (KernelBase_Midi.cpp).
    virtual void SustainAndArpStep();
    // press: the number of the press that a note-on makes or a note-off ends (KeyPressNumbers.h).
    virtual void NoteEvent(uint32_t midiWord, int slotIndex, uint32_t press = kNoPressNumber);
    virtual void ProcessPendingNotes();
    // MidiWord, its two aliases and MidiWordNoNotes.
    virtual int ExecuteMidiWordCommand(uint32_t word);
    // Sustain.
    virtual int ExecuteSustainCommand(uint32_t word);

    // --- Voices (KernelBase_Voices.cpp).
    virtual void CreateVoices();
    virtual void DeleteVoices();
    virtual void KeyEventsToVoices(int slotIndex);
    virtual void VoiceEndOfBlock();
    virtual void KeyEventsEndOfBlock();
    // Codes 26, 27, 49, 51, 76, 78, 80, 82, 99, 100 (already range-checked).
    virtual int ExecuteVoiceCommand(const uint32_t* words, int count);
    // The final word of a SetModuleParams for a program slot: the slot's voice cost.
    virtual void UpdateVoiceCost(int slotIndex, uint32_t costWord);

    // --- MIDI input, key events and voices: the pieces the frame does not call itself
    // (KernelBase_Midi.cpp, KernelBase_Voices.cpp, KernelBase_VoiceAllocation.cpp).
    // Sustain, arpeggiator or key events for a note word of the slot's channel.
    void RouteNoteEvent(uint32_t midiWord, uint32_t press);
    // Numbers a key's note word as it reaches the kernel from a keyboard (a host event, a word of
    // the ring): the next press of its key, or the press that a release belongs to. False for a
    // release of a key with no press of that keyboard waiting for one: it belongs to no note and
    // is not played. Words of other channels are not counted (kNoPressNumber).
    bool NumberKeyEvent(uint32_t midiWord, KeySource source, uint32_t& press);
    // Whether the press of a note word is still held by what takes the keys now (the arpeggiator
    // or the key events). A press not numbered counts as held.
    bool PressIsHeld(uint32_t midiWord, uint32_t press);
    // Appends a word to the pending-note ring and publishes it. A full ring is played first
    // (ProcessPendingNotes); only a ring that stays full raises (79, 83).
    int PushPendingNote(uint32_t word, uint32_t press = kNoPressNumber);
    // A MIDI word's effect on the held-note set (by status alone) and the note priority.
    void UpdateHeldNotes(uint32_t midiWord);
    // Performance controller (1, 33, 4, 36, 16, 48, 49), channel pressure and pitch bend.
    void HandleController(int controller, int value, uint32_t slotMask, bool fromHost);
    void HandleChannelPressure(int value, uint32_t slotMask);
    void HandlePitchBend(int value, uint32_t slotMask);
    void HandlePolyPressure(int note, int value, uint32_t slotMask);
    void HandleClockWord(uint32_t status);
    // The arpeggiator's hand-off; no arpeggiator answers false and gives no step words.
    virtual bool ArpeggiatorTakesNote(int slotIndex, uint32_t midiWord, uint32_t press) { return false; }
    // Whether the arpeggiator holds the press: 1 or 0, or -1 when it takes no keys (it is off).
    virtual int ArpeggiatorHoldsPress(int slotIndex, int note, uint32_t press) { return -1; }
    virtual int ArpeggiatorStep(int slotIndex, uint32_t* words, int capacity) { return 0; }
    // The slot's program has its voices set up (program flag 0x200); its voices render only then.
    virtual bool ProgramVoicesEnabled(int slotIndex) const { return true; }
    // The Multi's voice word, play mode and voice count.
    uint32_t MultiVoiceWord() const;
    int PlayMode() const;
    int MultiVoiceCount() const;

    // The voice layout of the slot's program (from its module graph): also sets the per-voice
    // request. The module code the voices call.
    void SetVoiceLayout(int slotIndex, const VoiceLayout& layout);
    void SetVoiceModuleOps(const VoiceModuleOps& ops);
    // n voices for the slot (level 0): 0 with the new voices in voiceMask and the voices whose
    // modules are being freed in takenMask, or -1 when the voices cannot be had.
    int AllocateVoices(int level, int slotIndex, int count, int32_t cost, const ResourceSnapshot& request,
                       uint32_t& voiceMask, uint32_t& takenMask, int note, int velocity, uint8_t protection,
                       bool ownProtectedAllowed = false);
    void PrepareMonoVoices(int slotIndex);
    // A ReleaseVoice command per voice of the slot, in front of the ring.
    void ReleaseSlotVoices(int slotIndex);
    int CountActiveVoices(int slotIndex) const;
    SyloVoice* VoiceAt(int voice) { return mVoiceState.mVoiceObjects[voice & (kKernelVoiceCount - 1)].get(); }
    Program* ProgramAt(int slotIndex) { return mProgram[slotIndex & (kKernelSlotCount - 1)]; }
    VoiceInfoList* VoiceList() { return mVoiceState.mVoiceList.get(); }
    KeyboardEventList& KeyEvents(int slotIndex) { return mVoiceState.mKeyEvents[slotIndex]; }
    const HeldNoteSet& HeldNotes() const { return mVoiceState.mHeldNotes; }
    const PerformanceState& Performance(int slotIndex) const { return mVoiceState.mPerformance[slotIndex]; }
    const MidiClockState& Clock() const { return mClock; }
    const KernelVoiceState& VoiceState() const { return mVoiceState; }
    uint32_t PreparedVoiceMask(int slotIndex) const { return mVoiceState.mPreparedVoiceMask[slotIndex]; }
    // Empties the slot's key-event list (the slot is reset or restarted) without leaving a voice
    // that no key can end. Voice commands that the dropped keys made may still wait in the ring
    // behind the command that restarts the slot, and would start voices once it plays again: they
    // are withdrawn, and the voices allocated for them give their allocation back. The voices that
    // already sound are left to the slot's fade, which releases every voice.
    // With pressAgain no key of this block is lost: the keys pressed in this block (by the host,
    // the ring, a hand-over or an earlier restart's pressing again) and those whose voices had not
    // started are pressed again once the slot plays, as keys pressed during the restart.
    void ResetKeyEvents(int slotIndex, bool pressAgain);
    // A note word of the ring or of the pending-note ring: routed unless a stop is pending, and
    // counted in the held-note set. While the slot restarts it is played once the slot plays, in
    // its order with the other key events met meanwhile.
    void PlayNoteWord(uint32_t midiWord, uint32_t press);
    // A note word that a switch hands to the keyboard as it is stored (the keys of the arpeggiator
    // switched off, with their presses' numbers): played at once, so that the key list after this
    // block holds the key and a note-off in the next block finds it. While the slot restarts, a
    // key is pressed once it plays. A note-off is the end of the arpeggiator's sounding step,
    // which the pedal does not hold.
    void HandNoteToKeyboard(uint32_t midiWord, uint32_t press);
    // The slot restarts or resets with its program (its notes are played once it plays again);
    // not while a stop or a load is pending.
    bool SlotComesBack(int slotIndex) const;
    const ResourceSnapshot& FreeTotal() const { return mFreeTotal; }

    // --- Programs (KernelBase_Program.cpp).
    virtual void CreatePrograms();
    virtual void DeletePrograms();
    virtual void BeforeProgramPass() {}
    virtual void AfterProgramPass() {}
    virtual void InitTopModules();
    virtual void* GetTopModule(int slot) { return nullptr; }
    // SetKeyTrigger.
    virtual int ExecuteKeyTriggerCommand(uint32_t word);
    // Called after SetModuleParams or a module record write stored its values into the record
    // of a module, for the side effects that need the program or the slot machine (Multi,
    // Arpeggio, ZonesConfig). fields/oldValues: the field indices written and the values they held
    // before (count 0 and nullptr for a module record write).
    virtual void OnModuleParamsStored(int programSlotNumber, int moduleSlot, const uint8_t* fields,
                                      const uint32_t* oldValues, int count, bool takeOver);
    // Resets every module of the slot's program for a new sample rate.
    virtual void ResetModulesForSampleRate();

    // --- Connections (KernelBase_Connections.cpp).
    // The connection amount, polarity, add (both stages) and remove commands (connection index
    // already range-checked).
    virtual int ExecuteConnectionWordCommand(const uint32_t* words, int count);
    // Adds or removes a connection of the slot's program while it plays, moving the modules and
    // buffers of the program and of every voice that holds modules; 0, or -1 after a fatal error.
    // A duplicate or a 81st connection is refused and changes nothing.
    int AddConnectionLive(int slotIndex, const Connection& connection, int position);
    int RemoveConnectionLive(int slotIndex, int index);

    // --- State for the pieces built on the frame.
    KernelGlobals* Globals() { return mGlobals.get(); }
    uint32_t SlotWord(int slotIndex = 0) const { return mSlotWord[slotIndex]; }
    void SetSlotWord(int slotIndex, uint32_t word) { mSlotWord[slotIndex] = word; }
    bool SlotIsPlaying(int slotIndex = 0) const { return Sylo::SlotIsPlaying(mSlotWord[slotIndex]); }
    ResourceSnapshot TakeResourceSnapshot() const;
    const ResourceSnapshot& CurrentSnapshot(int slotIndex = 0) const { return mCurrentSnapshot[slotIndex]; }
    int32_t StopSlotRetries() const { return mStopSlotRetries; }
    bool LoadInProgress() const { return mLoadInProgress; }
    bool SlotStopPending() const { return mSlotStopPending; }
    bool FirstProgramPending() const { return mFirstProgramPending; }
    uint32_t RejectedCommands() const { return mRejectedCommands; }

    // Raises a fatal error pair into the globals.
    void RaiseKernelError(KernelErrorPair pair);

protected:
    // StopSlot with its retry; returns -1 when the retry could not be queued.
    int ExecuteStopSlot(uint32_t word);
    // StartProgram.
    int ExecuteStartProgram(const uint32_t* words);
    // LoadModuleState.
    int ExecuteLoadModuleState(const uint32_t* words, int count);
    // ModuleRecordWrite and ModuleRecordFirstLoad.
    int ExecuteModuleRecordWrite(const uint32_t* words, int count);
    // SetModuleParams.
    int ExecuteSetModuleParams(const uint32_t* words, int count);
    // SetModuleByteField.
    int ExecuteSetModuleByteField(uint32_t word);
    // The side effects of a field just stored by SetModuleParams or a module record write that
    // the kernel carries out itself: the tempo, the input mode word, the zones' slot reset.
    void ApplyStoredFieldEffects(ModuleKind kind, void* record, int field);
    // Rebuilds a record's header (globals, kind, level, slot) with the instance bits and the
    // connection counts of the given header word.
    void RebuildRecordHeader(void* record, int moduleSlot, int programSlotNumber, uint32_t instanceBits);
    // Rejects a command: error pair (80, 1), counted.
    int RejectCommand();
    // Runs one whole command; the words are a copy, so front writes cannot disturb them.
    int ExecuteCommand(const uint32_t* words, int count);

    virtual int SwapProgramParameters(int slotNumber, int argument);

    // Voice commands and passes (KernelBase_Voices.cpp).
    int StartVoices(const uint32_t* words);
    void GateOffVoices(const uint32_t* words);
    void NoteChangeVoices(const uint32_t* words);
    void ReleaseAllVoices();
    void ReleaseVoice(int slotNumber, int voice);
    void FreeVoiceModulesCommand(int voice);
    // Appends a voice command (first word and voice mask) and publishes it.
    void AppendVoiceCommand(uint32_t code, int slotIndex, const KeyEvent& event, uint32_t mask);
    // Takes the voice out of the voice masks of the slot's key events.
    void TakeVoiceOutOfKeyEvent(int slotIndex, int voice);
    void KeyEventsToVoicesPoly(int slotIndex, KeyboardEventList& list);
    void KeyEventsToVoicesMono(int slotIndex, KeyboardEventList& list, int playMode);
    void KeyEventsToVoicesShared(int slotIndex, KeyboardEventList& list);
    // An event released before it started: released by the next block's key events (a mono key
    // keeps the given voice mask until then).
    static void ReleaseNextBlock(KeyboardEventList& list, int index, uint32_t voiceMask);
    void AddBackVoice(int voice, int32_t* available, int32_t& costBack) const;
    // ResetKeyEvents: the key voice commands of the slot still in the ring are withdrawn (their
    // voice masks emptied) and a withdrawn start gives back its voices; the events whose starts
    // were withdrawn (a bit per event index).
    uint32_t WithdrawQueuedKeyCommands(int slotIndex);
    void GiveBackUnstartedVoices(uint32_t voiceMask);
    // The key of an event pressed again once the slot plays: a held key as often as it was
    // pressed, a key already let go as a short note.
    void RememberKeyToPressAgain(int slotIndex, const KeyEvent& event);
    // A note word played once the slot plays (KernelBase_Midi.cpp).
    void RememberNoteToPressAgain(int slotIndex, uint32_t midiWord, uint32_t press);
    // The pedal's full ring first lets go the note-offs whose presses have ended otherwise: they
    // end nothing, and the ring keeps its room for the ones that do.
    void PassOnEndedNoteOffs(SustainState& sustain);
    // Plays the remembered keys as host notes (the slot plays again).
    void PressKeysAgain(int slotIndex);
    KernelVoiceState mVoiceState;

    // The kernel's stores.
    std::unique_ptr<SyloKernelGlobals> mGlobals;
    std::unique_ptr<AnalogBufferPool> mBufferPool;
    std::unique_ptr<KernelPools> mPools;
    std::unique_ptr<FXMemoryMgr> mFXMemory;
    std::unique_ptr<float[]> mPerVoiceValuesA;
    std::unique_ptr<float[]> mPerVoiceValuesB;
    std::unique_ptr<DspCommandFifo> mCommandFifo;

    MidiClockState mClock;
    int32_t mSlotCount = kKernelSlotCount;
    Program* mProgram[kKernelSlotCount] = {};
    SustainState mSustain[kKernelSlotCount];
    PendingNoteRing mPendingNotes;

    uint32_t mSlotWord[kKernelSlotCount];
    uint32_t mPendingVoiceMask[kKernelSlotCount] = {};
    ResourceSnapshot mCurrentSnapshot[kKernelSlotCount] = {};
    ResourceSnapshot mReferenceSnapshot[kKernelSlotCount] = {};
    ResourceSnapshot mFreeTotal = {};
    ResourceRecord mReservedRecord[kKernelSlotCount] = {};
    ResourceRecord mReleaseRecord[kKernelSlotCount] = {};
    ResourceRecord mVoiceCostRecord[kKernelSlotCount] = {};

    Voice* mVoices[kKernelVoiceCount] = {};
    void* mVoiceModuleTable[kKernelVoiceCount][kVoiceModuleTableSize] = {};
    SignalBuffer* mVoiceConnectionSources[kKernelVoiceCount][kConnectionSourceCount] = {};
    void* mTopModules[kTopModuleCount] = {};
    void* mProgramModuleTable[kKernelSlotCount][kProgramModuleTableSize] = {};
    SignalBuffer* mSlotConnectionSources[kKernelSlotCount][kConnectionSourceCount] = {};
    void* mProgramTopModules[kKernelSlotCount][kTopModuleCount] = {};

    // Voice-mix pair of each slot. By default both records are this kernel's empty record and both
    // data pointers name its mono mix block; a program may take two pool buffers instead.
    SignalBuffer* mVoiceMixBuffers[kKernelSlotCount][2] = {};
    float* mVoiceMixData[kKernelSlotCount][2] = {};

    // Scratch blocks, per kernel (two kernels may render on two threads at once).
    SignalBuffer mDefaultVoiceMixRecord = {};
    float mVoiceMixBlock[kKernelBlockSize] = {};
    float mSilence[kKernelBlockSize] = {};
    float mProgramInputs[2][kKernelBlockSize] = {};

    bool mResourceChanged = false;
    bool mLoadInProgress = false;
    bool mSlotStopPending = false;
    bool mFirstProgramPending = false;
    bool mKernelSwitch = false;
    AudioThreadIOCommunicator* mCommunicator = nullptr;
    float mOwnTempo = kDefaultTempo;  // the kernel's own tempo (GlobalKernelSettings)

    int32_t mStopSlotRetries = 0;
    uint32_t mRejectedCommands = 0;
    uint32_t mCommandWords[kMaxCommandWords] = {};
};
} // namespace Sylo
