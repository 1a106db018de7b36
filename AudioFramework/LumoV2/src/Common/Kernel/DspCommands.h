#pragma once
// Kernel command words. First word of every command: bits 0-6 code, bit 7 ignored, byte 1 the
// program slot number (or a MIDI status byte), bytes 2-3 arguments. Further words by code.
#include <cstdint>

namespace Sylo
{
// Further words after the first are given where a command has them.
enum DspCommand : uint8_t
{
    kDspCmd_ExtensionHook = 12,          // 1 word, handed to a hook that does nothing in this product
    kDspCmd_SetConnectionAmountA = 13,   // 1: amount A of connection byte 3
    kDspCmd_SetConnectionAmountB = 14,   // 1: amount B of connection byte 3
    kDspCmd_AddConnection = 15,          // 11: descriptor, voice cost, voice resources
    kDspCmd_RemoveConnection = 16,       // 7: voice cost, voice resources given back
    kDspCmd_MidiWord = 18,               // byte 1 status, bytes 2-3 data
    kDspCmd_ClearRunning = 20,
    kDspCmd_SetRunning = 21,
    kDspCmd_LoadModuleState = 25,        // 2 + n: module slot, byte count, the record's words
    kDspCmd_StartNotes = 26,             // 1: voice mask
    kDspCmd_LegatoChange = 27,           // 1: voice mask
    kDspCmd_StopSlot = 33,
    kDspCmd_SkipWord = 34,               // 1: skipped
    kDspCmd_StartProgram = 35,           // 1: voice cost
    kDspCmd_ControllerPair = 36,         // 1: two 16-bit controller values
    kDspCmd_SetConnectionPolarity = 44,  // 1: polarity of connection byte 3
    kDspCmd_ResetSlot = 45,
    kDspCmd_ReleaseAllVoices = 49,
    kDspCmd_RetriggerNotes = 51,         // 1: voice mask
    kDspCmd_SetKeyTrigger = 66,
    kDspCmd_ControllerValue = 69,        // 1: one controller value
    kDspCmd_ModuleRecordWrite = 71,      // 1 + n: argument word, 16-bit units of data
    kDspCmd_ModuleRecordFirstLoad = 72,  // as ModuleRecordWrite
    kDspCmd_UnloadSlot = 74,
    kDspCmd_ReleaseVoice = 76,
    kDspCmd_ClearProgram = 77,
    kDspCmd_StartNotesAlt = 78,          // 1: voice mask
    kDspCmd_FreeVoiceModules = 80,
    kDspCmd_SetVoiceCost = 82,           // 1: voice cost
    kDspCmd_OptionOrConnectionChange = 83, // byte 1 = 1: 2 (option, value); 0: 3 (connection change)
    kDspCmd_SetModuleParams = 84,        // 2 + n: field indices, n values, voice cost
    kDspCmd_Sustain = 85,
    kDspCmd_SetModuleByteField = 86,     // field kByteFieldIndex of a record := byte 3
    kDspCmd_KernelSwitch = 90,
    kDspCmd_LoadStep = 94,
    kDspCmd_AddConnectionStage2 = 95,    // 3: the decoded connection
    kDspCmd_MidiWordAliasA = 96,         // as MidiWord; nothing sends it
    kDspCmd_MidiWordAliasB = 97,         // as MidiWord; nothing sends it
    kDspCmd_PendingVoiceMask = 98,       // 1: voice mask
    kDspCmd_NoteChange = 99,             // 1: voice mask
    kDspCmd_PrepareMonoVoices = 100,
    kDspCmd_MidiWordNoNotes = 101,
};

// Codes of the command set that this product accepts as one-word commands and ignores.
constexpr uint8_t kIgnoredCommandCodes[] = {59, 67, 68, 75, 81};
inline constexpr bool IsIgnoredCommandCode(uint32_t code)
{
    for (uint8_t ignored : kIgnoredCommandCodes)
        if (code == ignored)
            return true;
    return false;
}

// The record field that SetModuleByteField writes.
constexpr int kByteFieldIndex = 10;

constexpr uint32_t kDspCmdCodeMask = 0x7F;
constexpr int kSubRecordBytes = 116;          // sub-record stride of the module record writes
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
// length is in a later word, the word that holds it (word 1 of a module record write, word 2 of
// LoadModuleState) fix it.
// Returns -1 when the length depends on a word that is not given (wordCount too small).
int CommandWordCount(const uint32_t* words, int wordCount);

// True for the codes that go to ExecuteConnectionCommand.
bool IsConnectionCommandCode(uint32_t code);
} // namespace Sylo
