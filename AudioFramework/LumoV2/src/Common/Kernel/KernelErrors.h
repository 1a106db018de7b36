#pragma once
// Fatal kernel error pairs (first, second). Raising one records the pair in the globals, reports
// an assertion and lets the caller abandon its step; the pair is what a test or a bug report sees,
// so its values stay as they are. The effect modules keep theirs beside their code.
namespace Sylo
{
struct KernelErrorPair
{
    int mFirst;
    int mSecond;
};

constexpr bool operator==(KernelErrorPair a, KernelErrorPair b)
{
    return a.mFirst == b.mFirst && a.mSecond == b.mSecond;
}

// A record, module or voice layout entry that should exist does not (also a voice programmer
// playing mode out of range, and a voice whose start was never prepared).
constexpr KernelErrorPair kKernelError_ModuleMissing = {0, 0};

// Command ring and interpreter.
constexpr KernelErrorPair kKernelError_ConnectionCommandFailed = {4, 23};
constexpr KernelErrorPair kKernelError_StopSlotRetry = {59, 3};
constexpr KernelErrorPair kKernelError_AddConnectionAckNoRoom = {72, 3};
constexpr KernelErrorPair kKernelError_LoadStepNoRoom = {70, 3};
constexpr KernelErrorPair kKernelError_ModuleParamCommandNoRoom = {71, 3};
constexpr KernelErrorPair kKernelError_PendingNoteNoRoom = {78, 3};
constexpr KernelErrorPair kKernelError_PendingNoteRingFull = {79, 83};
// A command whose slot, module, field, voice, connection or byte-count index is out of range; the
// command is skipped whole.
constexpr KernelErrorPair kKernelError_CommandOutOfRange = {80, 1};
// A command whose further words are not all in the ring; the readable words are dropped.
constexpr KernelErrorPair kKernelError_CommandIncomplete = {80, 2};

// Slot state machine and program set-up.
constexpr KernelErrorPair kKernelError_StopOneSlotWrongState = {59, 60};
constexpr KernelErrorPair kKernelError_StopAllSlotsWrongState = {59, 61};
constexpr KernelErrorPair kKernelError_VoiceMixBuffers = {5, 15};
constexpr KernelErrorPair kKernelError_ProgramModulesUnavailable = {5, 8};
constexpr KernelErrorPair kKernelError_ProgramBuffersUnavailable = {5, 9};
constexpr KernelErrorPair kKernelError_ConnectionSlotOutOfRange = {7, 24};
constexpr KernelErrorPair kKernelError_ProgramModuleMissing = {8, 11};
constexpr KernelErrorPair kKernelError_LiveConnectionBuffer = {13, 15};
constexpr KernelErrorPair kKernelError_GateInputMissing = {22, 14};
constexpr KernelErrorPair kKernelError_SourceModuleMissing = {77, 12};
constexpr KernelErrorPair kKernelError_AudioSourceBuffer = {77, 80};
constexpr KernelErrorPair kKernelError_ControlSourceBuffer = {77, 81};

// Voices and voice allocation.
constexpr KernelErrorPair kKernelError_KeyEventKind = {3, 22};
constexpr KernelErrorPair kKernelError_KeyTriggerNoRoom = {54, 3};
constexpr KernelErrorPair kKernelError_PlayMode = {73, 78};
constexpr KernelErrorPair kKernelError_VoiceModulesUnavailable = {15, 8};
constexpr KernelErrorPair kKernelError_VoiceConnectFailed = {15, 9};
constexpr KernelErrorPair kKernelError_VoiceModuleMissing = {16, 11};
constexpr KernelErrorPair kKernelError_ReleaseCostNegative = {75, 79};
constexpr KernelErrorPair kKernelError_IdleCostNegative = {76, 79};
constexpr KernelErrorPair kKernelError_CostUsedNegative = {60, 15};
constexpr KernelErrorPair kKernelError_FreeVoiceRecordTaken = {60, 63};
constexpr KernelErrorPair kKernelError_IdleVoiceRecordTaken = {60, 62};
constexpr KernelErrorPair kKernelError_VoiceCommandNoRoom = {60, 3};
constexpr KernelErrorPair kKernelError_VoiceListAddIndex = {40, 44};
constexpr KernelErrorPair kKernelError_VoiceListAddTaken = {41, 46};
constexpr KernelErrorPair kKernelError_VoiceListRemoveIndex = {41, 45};
constexpr KernelErrorPair kKernelError_VoiceListRemoveFree = {41, 47};
constexpr KernelErrorPair kKernelError_VoiceListSoleLinked = {41, 48};
constexpr KernelErrorPair kKernelError_VoiceListRelistKind = {61, 65};

// Memory: buffer pool and effect memory.
constexpr KernelErrorPair kKernelError_BufferFreeListCorrupt = {42, 54};
constexpr KernelErrorPair kKernelError_BufferFillKind = {56, 56};
constexpr KernelErrorPair kKernelError_FXHalfOutOfRange = {35, 36};
constexpr KernelErrorPair kKernelError_FXNoDescriptor = {35, 28};

// Modules.
constexpr KernelErrorPair kKernelError_MixerOutputMissing = {50, 14};
} // namespace Sylo
