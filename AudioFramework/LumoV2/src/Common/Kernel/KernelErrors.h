#pragma once
// Fatal kernel error pairs (first, second) raised by the frame and the command interpreter.
namespace Sylo
{
struct KernelErrorPair
{
    int mFirst;
    int mSecond;
};

constexpr KernelErrorPair kKernelError_ConnectionCommandFailed = {4, 23};
constexpr KernelErrorPair kKernelError_StopSlotRetry = {59, 3};
constexpr KernelErrorPair kKernelError_AddConnectionAckNoRoom = {72, 3};
constexpr KernelErrorPair kKernelError_LoadStepNoRoom = {70, 3};
constexpr KernelErrorPair kKernelError_ModuleParamCommandNoRoom = {71, 3};
constexpr KernelErrorPair kKernelError_PendingNoteNoRoom = {78, 3};
constexpr KernelErrorPair kKernelError_ModuleMissing = {0, 0};
constexpr KernelErrorPair kKernelError_BufferFreeListCorrupt = {42, 54};
constexpr KernelErrorPair kKernelError_BufferFillKind = {56, 56};
constexpr KernelErrorPair kKernelError_FXHalfOutOfRange = {35, 36};
constexpr KernelErrorPair kKernelError_FXNoDescriptor = {35, 28};
// A command whose slot, module, field, voice, connection or byte-count index is out of range; the
// command is skipped whole.
constexpr KernelErrorPair kKernelError_CommandOutOfRange = {80, 1};
// A command whose further words are not all in the ring; the readable words are dropped.
constexpr KernelErrorPair kKernelError_CommandIncomplete = {80, 2};
} // namespace Sylo
