/*
 * Classifies command codes and gives the length in words of the command that starts at a given
 * word; DspCommandFifo::ForEachCommand uses that length to step from one command to the next.
 * CommandWordCount reads at most the first three words. It answers -1 when too few words are given
 * to know the length, and ForEachCommand stops there.
 */
#include "AudioFramework/LumoV2/src/Common/Kernel/DspCommands.h"

namespace Sylo
{
bool IsConnectionCommandCode(uint32_t code)
{
    // Ignored codes are never connection commands.
    if (IsIgnoredCommandCode(code))
        return false;
    switch (code)
    {
    case kDspCmd_ExtensionHook:
    case kDspCmd_SetConnectionAmountA:
    case kDspCmd_SetConnectionAmountB:
    case kDspCmd_AddConnection:
    case kDspCmd_RemoveConnection:
    case kDspCmd_MidiWord:
    case kDspCmd_ClearRunning:
    case kDspCmd_SetRunning:
    case kDspCmd_LoadModuleState:
    case kDspCmd_StartNotes:
    case kDspCmd_LegatoChange:
    case kDspCmd_StopSlot:
    case kDspCmd_SkipWord:
    case kDspCmd_StartProgram:
    case kDspCmd_ControllerPair:
    case kDspCmd_SetConnectionPolarity:
    case kDspCmd_ResetSlot:
    case kDspCmd_ReleaseAllVoices:
    case kDspCmd_RetriggerNotes:
    case kDspCmd_SetKeyTrigger:
    case kDspCmd_ControllerValue:
    case kDspCmd_ModuleRecordWrite:
    case kDspCmd_ModuleRecordFirstLoad:
    case kDspCmd_UnloadSlot:
    case kDspCmd_ReleaseVoice:
    case kDspCmd_ClearProgram:
    case kDspCmd_StartNotesAlt:
    case kDspCmd_FreeVoiceModules:
    case kDspCmd_SetVoiceCost:
    case kDspCmd_SetModuleParams:
    case kDspCmd_Sustain:
    case kDspCmd_SetModuleByteField:
    case kDspCmd_KernelSwitch:
    case kDspCmd_LoadStep:
    case kDspCmd_AddConnectionStage2:
    case kDspCmd_MidiWordAliasA:
    case kDspCmd_MidiWordAliasB:
    case kDspCmd_PendingVoiceMask:
    case kDspCmd_NoteChange:
    case kDspCmd_PrepareMonoVoices:
    case kDspCmd_MidiWordNoNotes:
        return false;
    default:
        // Any other code counts as a connection command only when it is below 128.
        return code < 128;
    }
}

int CommandWordCount(const uint32_t* words, int wordCount)
{
    if (wordCount < 1)
        return -1;
    const uint32_t first = words[0];
    const uint32_t code = CommandCode(first);
    // Ignored codes take just their one word.
    if (IsIgnoredCommandCode(code))
        return 1;
    switch (code)
    {
    case kDspCmd_MidiWord:
    case kDspCmd_MidiWordAliasA:
    case kDspCmd_MidiWordAliasB:
    case kDspCmd_MidiWordNoNotes:
    case kDspCmd_ClearRunning:
    case kDspCmd_SetRunning:
    case kDspCmd_StopSlot:
    case kDspCmd_ResetSlot:
    case kDspCmd_ReleaseAllVoices:
    case kDspCmd_SetKeyTrigger:
    case kDspCmd_UnloadSlot:
    case kDspCmd_ReleaseVoice:
    case kDspCmd_ClearProgram:
    case kDspCmd_FreeVoiceModules:
    case kDspCmd_Sustain:
    case kDspCmd_SetModuleByteField:
    case kDspCmd_KernelSwitch:
    case kDspCmd_LoadStep:
    case kDspCmd_PrepareMonoVoices:
        return 1;
    case kDspCmd_ExtensionHook:
    case kDspCmd_SetConnectionAmountA:
    case kDspCmd_SetConnectionAmountB:
    case kDspCmd_SetConnectionPolarity:
    case kDspCmd_StartNotes:
    case kDspCmd_RetriggerNotes:
    case kDspCmd_StartNotesAlt:
    case kDspCmd_NoteChange:
    case kDspCmd_LegatoChange:
    case kDspCmd_SkipWord:
    case kDspCmd_StartProgram:
    case kDspCmd_ControllerPair:
    case kDspCmd_ControllerValue:
    case kDspCmd_SetVoiceCost:
    case kDspCmd_PendingVoiceMask:
        return 2;
    case kDspCmd_AddConnection:
        return 12;
    case kDspCmd_RemoveConnection:
        return 8;
    case kDspCmd_AddConnectionStage2:
        return 4;
    case kDspCmd_LoadModuleState:
        // word 1 = module slot, word 2 = byte count, then byte count / 4 words
        if (wordCount < 3)
            return -1;
        // Data words are the byte count divided by 4, rounded down and capped at 0x3FFFFFF: a byte
        // count of 10 gives 3 + 2 = 5 words.
        return 3 + static_cast<int>(words[2] / 4 > 0x3FFFFFFu ? 0x3FFFFFFu : words[2] / 4);
    case kDspCmd_ModuleRecordWrite:
    case kDspCmd_ModuleRecordFirstLoad:
    {
        // argument word byte 1 = data length + 4; (length - 4 + 1) / 2 further words follow
        if (wordCount < 2)
            return -1;
        const int length = static_cast<int>(CommandByte1(words[1]));
        // Length 10 gives (10 - 4 + 1) / 2 = 3 data words and 5 in all; any length below 4 gives
        // no data words and 2 in all.
        const int data = (length - 4 + 1) / 2;
        return 2 + (data > 0 ? data : 0);
    }
    case kDspCmd_SetModuleParams:
        // The command word, two more, and as many words as byte 3 of the first word says: with 4
        // there, 7 words.
        return 1 + 2 + static_cast<int>(CommandByte3(first));
    default:
        // ExecuteConnectionCommand: byte 1 = 1 program option (2 words), 0 connection change (3).
        if (CommandByte1(first) == 1)
            return 3;
        if (CommandByte1(first) == 0)
            return 4;
        return 1;
    }
}
} // namespace Sylo
