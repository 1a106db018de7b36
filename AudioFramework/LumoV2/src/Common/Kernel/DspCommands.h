#pragma once
// Kernel command words. First word of every command: bits 0-6 code, bit 7 ignored, byte 1 the
// program slot number (or a MIDI status byte), bytes 2-3 arguments. Further words by code.
#include <cstdint>

namespace Sylo
{
enum DspCommand : uint8_t
{
    kDspCmd_Command12 = 12,
    kDspCmd_SetConnectionAmountA = 13,
    kDspCmd_SetConnectionAmountB = 14,
    kDspCmd_AddConnection = 15,
    kDspCmd_RemoveConnection = 16,
    kDspCmd_MidiWord = 18,
    kDspCmd_ClearRunning = 20,
    kDspCmd_SetRunning = 21,
    kDspCmd_LoadModuleState = 25,
    kDspCmd_StartNotes = 26,
    kDspCmd_LegatoChange = 27,
    kDspCmd_StopSlot = 33,
    kDspCmd_SkipWord = 34,
    kDspCmd_StartProgram = 35,
    kDspCmd_ControllerPair = 36,
    kDspCmd_SetConnectionPolarity = 44,
    kDspCmd_ResetSlot = 45,
    kDspCmd_ReleaseAllVoices = 49,
    kDspCmd_RetriggerNotes = 51,
    kDspCmd_NoOp59 = 59,
    kDspCmd_SetKeyTrigger = 66,
    kDspCmd_NoOp67 = 67,
    kDspCmd_NoOp68 = 68,
    kDspCmd_ControllerValue = 69,
    kDspCmd_ModuleRecordWrite = 71,
    kDspCmd_ModuleRecordFirstLoad = 72,
    kDspCmd_UnloadSlot = 74,
    kDspCmd_NoOp75 = 75,
    kDspCmd_ReleaseVoice = 76,
    kDspCmd_ClearProgram = 77,
    kDspCmd_StartNotesAlt = 78,
    kDspCmd_FreeVoiceModules = 80,
    kDspCmd_NoOp81 = 81,
    kDspCmd_SetVoiceCost = 82,
    kDspCmd_SetModuleParams = 84,
    kDspCmd_Sustain = 85,
    kDspCmd_SetModuleField10 = 86,
    kDspCmd_KernelSwitch = 90,
    kDspCmd_LoadStep = 94,
    kDspCmd_AddConnectionStage2 = 95,
    kDspCmd_MidiWord96 = 96,
    kDspCmd_MidiWord97 = 97,
    kDspCmd_PendingVoiceMask = 98,
    kDspCmd_NoteChange = 99,
    kDspCmd_PrepareMonoVoices = 100,
    kDspCmd_MidiWordNoNotes = 101,
};

constexpr uint32_t kDspCmdCodeMask = 0x7F;
constexpr int kSubRecordBytes = 116;          // sub-record stride of codes 71/72
constexpr int kMaxSetModuleParams = 4;        // values of one SetModuleParams
constexpr int kMaxConnections = 80;           // connections of a program (MAX_CONNECTIONS_PER_VOICE)

inline constexpr uint32_t CommandCode(uint32_t word) { return word & kDspCmdCodeMask; }
inline constexpr uint32_t CommandByte1(uint32_t word) { return (word >> 8) & 0xFF; }
inline constexpr uint32_t CommandByte2(uint32_t word) { return (word >> 16) & 0xFF; }
inline constexpr uint32_t CommandByte3(uint32_t word) { return (word >> 24) & 0xFF; }
inline constexpr uint32_t MakeCommandWord(uint32_t code, uint32_t byte1 = 0, uint32_t byte2 = 0, uint32_t byte3 = 0)
{
    return (code & 0xFF) | ((byte1 & 0xFF) << 8) | ((byte2 & 0xFF) << 16) | ((byte3 & 0xFF) << 24);
}

// Words of a command (first word included) as far as the first word and, for the codes whose
// length is in a later word, the word that holds it (word 1 for 71/72, word 2 for 25) fix it.
// Returns -1 when the length depends on a word that is not given (wordCount too small).
int CommandWordCount(const uint32_t* words, int wordCount);

// True for the codes that go to ExecuteConnectionCommand.
bool IsConnectionCommandCode(uint32_t code);
} // namespace Sylo
