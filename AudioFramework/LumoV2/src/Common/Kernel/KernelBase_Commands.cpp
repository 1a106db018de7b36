// The command interpreter: reads each command whole from the ring, checks its indices, and
// carries it out.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelBase.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelRecordFields.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "SharedSources/SyloAssert.h"

#include <cstring>

namespace Sylo
{
namespace
{
// Multiplies a 16-bit controller value before 0.5 is subtracted: 0 gives -0.5, 8128 gives 0.0 and
// 16256 gives 0.5.
constexpr float kControllerScale = 1.0f / 16256.0f;

// Counts the set bits of v. Each pass clears the lowest set bit, so 0b1011 takes three passes and
// returns 3.
int PopCount(uint32_t v)
{
    int n = 0;
    for (; v != 0; v &= v - 1)
        ++n;
    return n;
}

// Record of (program slot number, module slot) when that address names an existing module.
void* FindRecord(GlobalProgramData& data, uint32_t programSlotNumber, uint32_t moduleSlot)
{
    // A module slot past the table gives no record before the program data is asked. Otherwise the
    // result is whatever FindParameterRecord returns for that address.
    if (moduleSlot >= static_cast<uint32_t>(kModuleSlotCount))
        return nullptr;
    return data.FindParameterRecord(static_cast<int>(programSlotNumber), static_cast<int>(moduleSlot));
}
} // namespace

int KernelBase::RejectCommand()
{
    ++mRejectedCommands;
    RaiseKernelError(kKernelError_CommandOutOfRange);
    return 0;
}

int KernelBase::InterpretCommands()
{
    DspCommandFifo& fifo = *mCommandFifo;
    int result = 0;
    while (fifo.ReadableWords() > 0)
    {
        // At most three head words are peeked without consuming them. That is enough for
        // CommandWordCount to tell the command's length, and the deferral check needs no more than
        // the first word.
        uint32_t head[3] = {0, 0, 0};
        const uint32_t readable = fifo.ReadableWords();
        const uint32_t headCount = readable < 3 ? readable : 3;
        fifo.Peek(0, head, headCount);
        // A deferred command is left unread in the ring, so it and everything behind it stay in
        // order for the next call.
        if (IsCommandDeferred(head[0]) < 0)
            return -2;

        const int count = CommandWordCount(head, static_cast<int>(headCount));
        // When the command's length is unknown or longer than what is readable, the loop ends. The
        // result of the last command carried out is kept.
        if (count < 0 || static_cast<uint32_t>(count) > readable)
        {
            // The command's further words are not there: drop what is readable.
            ++mRejectedCommands;
            RaiseKernelError(kKernelError_CommandIncomplete);
            fifo.Skip(readable);
            break;
        }
        // A command longer than the copy buffer has all its words skipped (count is at most
        // readable here), so the next command starts on its own first word.
        if (count > kMaxCommandWords)
        {
            fifo.Skip(static_cast<uint32_t>(count));
            result = RejectCommand();
            continue;
        }
        // The whole command is copied out before it runs: a command that writes another one in
        // front of the ring cannot change its own further words.
        fifo.Read(mCommandWords, static_cast<uint32_t>(count));
        result = ExecuteCommand(mCommandWords, count);
        // Any error raised while the command ran stops the pass before the snapshot is taken. The
        // commands behind it stay in the ring.
        if (mGlobals->mErrorState != 0)
            return -1;
        // The resource snapshot of slot index 0 is refreshed after every command that ran without
        // error, so a later command sees the resources as the previous one left them.
        mCurrentSnapshot[0] = TakeResourceSnapshot();
        if (result == -1)
            return -1;
    }
    return result;
}

int KernelBase::ExecuteCommand(const uint32_t* words, int count)
{
    const uint32_t first = words[0];
    const uint32_t code = CommandCode(first);
    const uint32_t byte1 = CommandByte1(first);
    const uint32_t byte2 = CommandByte2(first);
    const uint32_t byte3 = CommandByte3(first);
    // Slot indices below are checked in two ways. Some commands carry a 0-based slot index that
    // must be below slotCount. Others carry a 1-based slot number from 1 to slotCount, with 0
    // meaning no single slot.
    const uint32_t slotCount = static_cast<uint32_t>(mSlotCount);

    if (IsIgnoredCommandCode(code))
        return 0;
    switch (code)
    {
    case kDspCmd_ExtensionHook:
        return 0; // no extension in this product

    case kDspCmd_SetConnectionAmountA:
    case kDspCmd_SetConnectionAmountB:
    case kDspCmd_SetConnectionPolarity:
    case kDspCmd_RemoveConnection:
        if (byte3 >= static_cast<uint32_t>(kMaxConnections))
            return RejectCommand();
        return ExecuteConnectionWordCommand(words, count);
    case kDspCmd_AddConnectionStage2: // byte 3 is the position (255: the sorted place)
    case kDspCmd_AddConnection:
        return ExecuteConnectionWordCommand(words, count);

    case kDspCmd_MidiWord:
    case kDspCmd_MidiWordAliasA:
    case kDspCmd_MidiWordAliasB:
    case kDspCmd_MidiWordNoNotes:
        return ExecuteMidiWordCommand(first);

    case kDspCmd_ClearRunning:
    case kDspCmd_SetRunning:
    {
        // byte1 is a 1-based slot number, so byte1 2 names slot index 1. byte1 0 would wrap to a
        // huge unsigned value, and it is refused explicitly as well.
        const uint32_t slot = byte1 - 1;
        if (byte1 == 0 || slot >= slotCount)
            return RejectCommand();
        if (code == kDspCmd_SetRunning)
            mSlotWord[slot] |= kSlotFlag_Running;
        else
            mSlotWord[slot] &= ~static_cast<uint32_t>(kSlotFlag_Running);
        return 0;
    }

    case kDspCmd_LoadModuleState:
        return ExecuteLoadModuleState(words, count);

    case kDspCmd_StartNotes:
    case kDspCmd_RetriggerNotes:
    case kDspCmd_StartNotesAlt:
    case kDspCmd_NoteChange:
    case kDspCmd_LegatoChange:
        // Only the low nibble of byte1 holds the 0-based slot index for these commands, so the
        // high nibble is not checked here.
        if ((byte1 & 0x0F) >= slotCount)
            return RejectCommand();
        return ExecuteVoiceCommand(words, count);
    case kDspCmd_ReleaseVoice:
        if (byte1 == 0 || byte1 > slotCount || byte2 >= static_cast<uint32_t>(kKernelVoiceCount))
            return RejectCommand();
        return ExecuteVoiceCommand(words, count);
    case kDspCmd_FreeVoiceModules:
        // Only the copy of this command whose byte1 equals the slot count is acted on. Every other
        // copy is passed over without an error.
        if (byte1 != slotCount)
            return 0;
        if (byte2 >= static_cast<uint32_t>(kKernelVoiceCount))
            return RejectCommand();
        return ExecuteVoiceCommand(words, count);
    case kDspCmd_SetVoiceCost:
        if (byte1 >= slotCount)
            return RejectCommand();
        return ExecuteVoiceCommand(words, count);
    case kDspCmd_PrepareMonoVoices:
        if (byte1 == 0 || byte1 > slotCount)
            return RejectCommand();
        return ExecuteVoiceCommand(words, count);
    case kDspCmd_ReleaseAllVoices:
        return ExecuteVoiceCommand(words, count);

    case kDspCmd_StopSlot:
        return ExecuteStopSlot(first);
    case kDspCmd_SkipWord:
        return 0;
    case kDspCmd_StartProgram:
        return ExecuteStartProgram(words);

    case kDspCmd_ControllerPair:
    {
        // byte2 selects one of three controller pairs, which are stored at indices 0 and 1, 2 and
        // 3, or 4 and 5.
        if (byte2 >= 3)
            return RejectCommand();
        const uint32_t word = words[1];
        // The low half of the word goes to the even index and the high half to the odd one. For
        // example, 0x3F800000 gives -0.5 and 0.5.
        mGlobals->mControllerValues[2 * byte2] = static_cast<float>(word & 0xFFFF) * kControllerScale - 0.5f;
        mGlobals->mControllerValues[2 * byte2 + 1] = static_cast<float>(word >> 16) * kControllerScale - 0.5f;
        return 0;
    }
    case kDspCmd_ControllerValue:
        // The whole word is scaled into index 6, with no 16-bit mask.
        mGlobals->mControllerValues[6] = static_cast<float>(words[1]) * kControllerScale - 0.5f;
        return 0;

    case kDspCmd_ResetSlot:
        // byte1 may range from 0 to slotCount and is passed on unchanged.
        if (byte1 > slotCount)
            return RejectCommand();
        ResetSlot(static_cast<int>(byte1));
        return 0;

    case kDspCmd_SetKeyTrigger:
        if ((byte1 & 0x0F) >= slotCount)
            return RejectCommand();
        return ExecuteKeyTriggerCommand(first);

    case kDspCmd_ModuleRecordWrite:
    case kDspCmd_ModuleRecordFirstLoad:
        // Nothing sends these, and their length counts 16-bit units: they are skipped whole as
        // counted rather than trusted.
        return RejectCommand();

    case kDspCmd_UnloadSlot:
        if (byte1 == 0 || byte1 > slotCount)
            return RejectCommand();
        UnloadSlot(static_cast<int>(byte1));
        return 0;
    case kDspCmd_ClearProgram:
        if (byte1 == 0 || byte1 > slotCount)
            return RejectCommand();
        ClearProgram(static_cast<int>(byte1));
        return 0;

    case kDspCmd_SetModuleParams:
        return ExecuteSetModuleParams(words, count);
    case kDspCmd_Sustain:
        if (byte1 > slotCount)
            return RejectCommand();
        return ExecuteSustainCommand(first);
    case kDspCmd_SetModuleByteField:
        return ExecuteSetModuleByteField(first);
    case kDspCmd_KernelSwitch:
        mKernelSwitch = byte1 != 0;
        return 0;

    case kDspCmd_LoadStep:
    {
        // byte2 is a 1-based slot number. LoadProgramStep gets the 0-based index, and then the
        // reload flag and the resource change are recorded for that slot.
        if (byte2 == 0 || byte2 > slotCount)
            return RejectCommand();
        const int slot = static_cast<int>(byte2) - 1;
        LoadProgramStep(slot);
        mSlotWord[slot] |= kSlotFlag_Reload;
        mResourceChanged = true;
        return 0;
    }

    case kDspCmd_PendingVoiceMask:
    {
        if (byte1 >= slotCount)
            return RejectCommand();
        const uint32_t mask = words[1];
        // The slot word's field holds at most 15, so mask 0xFFFF (16 voices) is stored as 15. The
        // full mask is still kept in mPendingVoiceMask.
        int pending = PopCount(mask);
        if (pending > 15)
            pending = 15;
        mPendingVoiceMask[byte1] = mask;
        mSlotWord[byte1] = (mSlotWord[byte1] & ~static_cast<uint32_t>(kSlotPendingVoiceMask))
                         | (static_cast<uint32_t>(pending) << kSlotPendingVoiceShift) | kSlotFlag_PendingMaskGiven;
        return 0;
    }

    default:
        // Any code not handled above goes to the connection command hook. A failure there raises a
        // pair, but interpretation still treats the command as done.
        if (ExecuteConnectionCommand(words, count) < 0)
            RaiseKernelError(kKernelError_ConnectionCommandFailed);
        return 0;
    }
}

int KernelBase::ExecuteStopSlot(uint32_t word)
{
    const uint32_t byte1 = CommandByte1(word);
    // The low seven bits of byte1 are the slot number (0 selects every slot) and bit 7 is the
    // flag. The upper 16 bits of the word are the argument.
    const int slotNumber = static_cast<int>(byte1 & 0x7F);
    const int flag = static_cast<int>((byte1 >> 7) & 1);
    const int argument = static_cast<int>(word >> 16);
    if (slotNumber > mSlotCount)
        return RejectCommand();

    bool ready = true;
    for (int s = 0; s < mSlotCount; ++s)
    {
        if (slotNumber != 0 && s != slotNumber - 1)
            continue;
        const uint32_t slotWord = mSlotWord[s];
        // The stop waits until each selected slot is either playing or marked for unloading. One
        // slot in any other state defers the whole stop.
        if ((slotWord & kSlotFlag_Unload) == 0 && !Sylo::SlotIsPlaying(slotWord))
            ready = false;
    }
    if (ready)
    {
        // A successful stop resets the retry count, so the limit counts consecutive failed
        // attempts only.
        mStopSlotRetries = 0;
        StopSlot(slotNumber, flag, argument);
        return 0;
    }

    ++mStopSlotRetries;
    // The pair is raised once, when the count reaches the limit exactly. Retries past it go on
    // silently while the ring has room.
    if (mStopSlotRetries == kStopSlotRetryLimit)
        RaiseKernelError(kKernelError_StopSlotRetry);
    // Back to the end of the ring, carried out after the next publish.
    if (mCommandFifo->Write(&word, 1) == 0)
        return 0;
    // The ring had no room for the retry, so the stop is lost; -1 ends the current pass.
    RaiseKernelError(kKernelError_StopSlotRetry);
    return -1;
}

int KernelBase::ExecuteStartProgram(const uint32_t* words)
{
    const uint32_t byte1 = CommandByte1(words[0]);
    const int slotNumber = static_cast<int>(byte1 & 0x7F);
    // The layout matches StopSlot: the low seven bits are the slot number and bit 7 is the
    // argument passed to LoadProgramIntoSlot.
    const int argument = static_cast<int>((byte1 >> 7) & 1);
    if (slotNumber > mSlotCount)
        return RejectCommand();
    SwapProgramParameters(slotNumber, argument);
    if (slotNumber > 0)
    {
        const uint32_t word = words[1];
        ResourceRecord& cost = mVoiceCostRecord[slotNumber - 1];
        // The second word's two 16-bit halves are each multiplied by 256. For example, 0x00030002
        // gives 512 in word 0 and 768 in word 1.
        cost.mWords[0] = static_cast<int32_t>((word & 0xFFFF) * 256);
        cost.mWords[1] = static_cast<int32_t>((word >> 8) & 0xFFFF00);
    }
    return 0;
}

int KernelBase::SwapProgramParameters(int slotNumber, int argument)
{
    // Slot number 0 is valid: it swaps the whole program copy, top area included, where a program
    // slot's number swaps only that slot's block.
    GlobalProgramData& data = *mGlobals->mProgramData;
    // While the first program is still loading, every StartProgram flips the whole copy and sets
    // up the top modules once, whatever its slot number.
    if (mFirstProgramPending && mLoadInProgress)
    {
        data.mActiveCopy ^= 1;
        // The live areas are refreshed from the newly active copy right after the flip, so nothing
        // keeps reading the copy that is now inactive.
        std::memcpy(data.mLiveTop, data.Active().mTop, sizeof(TopArea));
        std::memcpy(data.mLiveBlock, data.Active().mBlock, sizeof(ProgramParameterBlock));
        InitTopModules();
        mFirstProgramPending = false;
    }
    else if (slotNumber == 0)
    {
        data.mActiveCopy ^= 1;
        std::memcpy(data.mLiveTop, data.Active().mTop, sizeof(TopArea));
        std::memcpy(data.mLiveBlock, data.Active().mBlock, sizeof(ProgramParameterBlock));
    }
    else if (slotNumber > 0)
    {
        // One program slot: its blocks in the two copies change places, so that the block last
        // written into the inactive copy becomes the active copy's block.
        ProgramParameterBlock* active = data.Active().mBlock;
        data.Active().mBlock = data.Inactive().mBlock;
        data.Inactive().mBlock = active;
        std::memcpy(data.mLiveBlock, data.Active().mBlock, sizeof(ProgramParameterBlock));
    }
    // The load follows every swap, including the first-program case.
    return LoadProgramIntoSlot(slotNumber, argument);
}

int KernelBase::ExecuteLoadModuleState(const uint32_t* words, int count)
{
    const uint32_t level = CommandByte2(words[0]);
    const uint32_t moduleSlot = words[1];
    const uint32_t byteCount = words[2];
    // Only levels 0 and 1 are accepted, and they map directly to program slot numbers 0 and 1.
    if (level > 1 || moduleSlot >= static_cast<uint32_t>(kModuleSlotCount))
        return RejectCommand();
    const int programSlotNumber = level == 0 ? 0 : 1;
    void* record = FindRecord(*mGlobals->mProgramData, programSlotNumber, moduleSlot);
    // The byte count must fit both the record and the words received. Three header words come
    // first, so 12 bytes need a count of at least 6.
    if (record == nullptr || byteCount > ParameterRecordSize(static_cast<int>(moduleSlot))
        || 3 + static_cast<int>(byteCount / 4) > count)
        return RejectCommand();
    // The header word is saved before the copy overwrites it, so its instance bits can be put back
    // when the header is rebuilt.
    const uint32_t instanceBits = static_cast<ParameterRecordHeader*>(record)->mHeaderWord;
    // The copy is rounded down to whole words, so a byte count of 10 copies 8 bytes.
    std::memcpy(record, words + 3, (byteCount / 4) * 4);
    RebuildRecordHeader(record, static_cast<int>(moduleSlot), programSlotNumber, instanceBits);
    return 0;
}

int KernelBase::ExecuteModuleRecordWrite(const uint32_t* words, int count)
{
    const uint32_t first = words[0];
    const uint32_t programSlotNumber = CommandByte1(first);
    const uint32_t level = CommandByte2(first);
    const ModuleKind kind = static_cast<ModuleKind>(CommandByte3(first));
    const uint32_t argument = words[1];
    const int instance = static_cast<int>(argument & 0xFF);
    // The argument word packs the instance (low byte), the length in bytes including four of its
    // own (byte 1), the take-over flag (byte 2) and the sub-record (byte 3).
    const int length = static_cast<int>(CommandByte1(argument));
    const bool takeOver = CommandByte2(argument) != 0;
    const uint32_t subRecord = CommandByte3(argument);

    if (level > 2 || length < 4)
        return RejectCommand();
    const int moduleSlot = ModuleSlotFor(static_cast<ModuleLevel>(level), kind, instance);
    if (moduleSlot < 0)
        return RejectCommand();
    if (kind == ModuleKind::kConnections)
        return ExecuteConnectionWordCommand(words, count);

    void* record = FindRecord(*mGlobals->mProgramData, programSlotNumber, static_cast<uint32_t>(moduleSlot));
    const uint32_t dataBytes = static_cast<uint32_t>(length - 4);
    const uint32_t offset = subRecord * kSubRecordBytes;
    // The write must fit inside the record at its sub-record offset and must not read past the
    // words received after the two header words.
    if (record == nullptr || offset + dataBytes > ParameterRecordSize(moduleSlot)
        || dataBytes > static_cast<uint32_t>(count - 2) * 4)
        return RejectCommand();

    const uint32_t instanceBits = static_cast<ParameterRecordHeader*>(record)->mHeaderWord;
    std::memcpy(static_cast<uint8_t*>(record) + offset, words + 2, dataBytes);
    // Only a write at offset 0 covers the start of the record, so only then is the header rebuilt.
    if (subRecord == 0)
        RebuildRecordHeader(record, moduleSlot, static_cast<int>(programSlotNumber), instanceBits);

    // A whole record carries the tempo and the input mode word whatever changed in it.
    if (kind == ModuleKind::kGlobalKernelSettings)
        ApplyStoredFieldEffects(kind, record, kSettingsTempoField);
    else if (kind == ModuleKind::kProgInputs)
        ApplyStoredFieldEffects(kind, record, kProgInputsModeField);
    OnModuleParamsStored(static_cast<int>(programSlotNumber), moduleSlot, nullptr, nullptr, 0, takeOver);
    return 0;
}

int KernelBase::ExecuteSetModuleParams(const uint32_t* words, int count)
{
    const uint32_t first = words[0];
    const uint32_t programSlotNumber = CommandByte1(first);
    const uint32_t moduleSlot = CommandByte2(first);
    // words[1] holds one field index per byte, words[2] to words[1+n] hold the values, and the
    // last word is the voice cost. For example, n = 2 with words[1] = 0x0705 writes fields 5 and
    // 7, and the count must be 5.
    const int n = static_cast<int>(CommandByte3(first));
    if (n > kMaxSetModuleParams || count != 3 + n)
        return RejectCommand();

    void* record = FindRecord(*mGlobals->mProgramData, programSlotNumber, moduleSlot);
    if (record == nullptr)
    {
        // A missing module raises its own pair but is not counted as a rejected command.
        RaiseKernelError(kKernelError_ModuleMissing);
        return 0;
    }
    uint8_t fields[kMaxSetModuleParams];
    const uint32_t recordWords = ParameterRecordSize(static_cast<int>(moduleSlot)) / 4;
    // Every index is checked before anything is written, so one bad index leaves the record
    // unchanged.
    for (int i = 0; i < n; ++i)
    {
        fields[i] = static_cast<uint8_t>(words[1] >> (8 * i));
        if (fields[i] < kFirstParameterField || fields[i] >= recordWords)
            return RejectCommand();
    }

    // Only program slot numbers above 0 carry a voice cost for a slot. The cost is stored before
    // the new values are written.
    if (programSlotNumber > 0)
        UpdateVoiceCost(static_cast<int>(programSlotNumber) - 1, words[2 + n]);

    uint32_t oldValues[kMaxSetModuleParams];
    for (int i = 0; i < n; ++i)
    {
        uint32_t* field = RecordField(record, fields[i]);
        oldValues[i] = *field;
        *field = words[2 + i];
    }

    const ModuleKind kind = kModuleSlotTable[moduleSlot].mKind;
    // Effects run only after all fields are stored, so each one sees the record's final values.
    for (int i = 0; i < n; ++i)
        ApplyStoredFieldEffects(kind, record, fields[i]);
    OnModuleParamsStored(static_cast<int>(programSlotNumber), static_cast<int>(moduleSlot), fields, oldValues, n, false);
    return 0;
}

void KernelBase::ApplyStoredFieldEffects(ModuleKind kind, void* record, int field)
{
    switch (kind)
    {
    case ModuleKind::kGlobalKernelSettings:
        if (field == kSettingsTempoField)
        {
            float tempo;
            // The tempo field holds a float's bits, and it is read by copying them rather than by
            // conversion.
            std::memcpy(&tempo, RecordField(record, kSettingsTempoField), sizeof(float));
            mOwnTempo = tempo;
            mGlobals->mTempo = tempo;
        }
        else if (field == kSettingsFollowHostTempoField)
        {
            // Following the host keeps the host's tempo as the own one; leaving it restores ours.
            if (*RecordField(record, kSettingsFollowHostTempoField) != 0)
                mOwnTempo = mGlobals->mTempo;
            else
                mGlobals->mTempo = mOwnTempo;
        }
        break;
    case ModuleKind::kProgInputs:
    {
        uint32_t& mode = *RecordField(record, kProgInputsModeField);
        // When the bend mode follows the note, the record's touch mode is forced to mode one. This
        // changes the stored field itself.
        if (field == kProgInputsModeField && (mode & kProgInputsBendModeMask) == kProgInputsBendFollowsNote)
            mode = (mode & ~kProgInputsTouchModeMask) | kProgInputsTouchModeOne;
        break;
    }
    case ModuleKind::kZonesConfig:
        if (field == kZonesConfigModeField)
        {
            // The ResetSlot is written to the front of the ring, so it runs next, ahead of any
            // commands already queued.
            const uint32_t reset = MakeCommandWord(kDspCmd_ResetSlot, 1);
            if (mCommandFifo->WriteFront(&reset, 1) != 0)
                RaiseKernelError(kKernelError_ModuleParamCommandNoRoom);
        }
        break;
    default:
        break;
    }
}

int KernelBase::ExecuteSetModuleByteField(uint32_t word)
{
    void* record = FindRecord(*mGlobals->mProgramData, CommandByte1(word), CommandByte2(word));
    // The record must be large enough to hold the byte field's word.
    if (record == nullptr || ParameterRecordSize(static_cast<int>(CommandByte2(word))) < (kByteFieldIndex + 1) * 4)
        return RejectCommand();
    *RecordField(record, kByteFieldIndex) = CommandByte3(word);
    return 0;
}
} // namespace Sylo
