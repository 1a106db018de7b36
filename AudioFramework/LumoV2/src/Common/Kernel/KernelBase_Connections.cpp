// Connection commands and live connection changes: a connection added or removed while the slot
// plays rebuilds the graph and moves the modules and buffers of the program and of every voice
// that holds modules to their new places.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelBase.h"

#include "AudioFramework/LumoV2/src/Common/Connections/ModuleGraphRuntime.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/Program.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/VoiceModuleDispatch.h"
#include "SharedSources/SyloAssert.h"

#include <cstring>

namespace Sylo
{
namespace
{

// Adds delta to two 6-bit counts in the live parameter block. The destination record's arriving
// count is the field under kArrivingMask, at shift 0. The source record's leaving count is the
// field under kLeavingMask, shifted by kLeavingShift. A slot at or past kProgramBlockRecordCount
// is skipped, and so is a missing header.
void AdjustCounts(ProgramParameterBlock& block, const Connection& c, int delta)
{
    auto adjust = [delta](ParameterRecordHeader* header, uint32_t mask, int shift) {
        if (header == nullptr)
            return;
        int value = static_cast<int>((header->mHeaderWord & mask) >> shift) + delta;
        // Clamps the result to 0..63 instead of letting it wrap into the neighbouring bits: 63 + 1
        // stays 63, and 0 - 1 stays 0.
        value = value < 0 ? 0 : (value > 63 ? 63 : value);
        // Only the field's own bits are replaced; the rest of the header word is kept.
        header->mHeaderWord = (header->mHeaderWord & ~mask) | (static_cast<uint32_t>(value) << shift);
    };
    if (c.DestinationSlot() < kProgramBlockRecordCount)
        adjust(block.Header(c.DestinationSlot()), ParameterRecordHeader::kArrivingMask, 0);
    if (c.SourceSlot() < kProgramBlockRecordCount)
        adjust(block.Header(c.SourceSlot()), ParameterRecordHeader::kLeavingMask, ParameterRecordHeader::kLeavingShift);
}

// Opens a gap at index (entries from there move up by one) or closes it (they move down).
void InsertSource(SignalBuffer** table, int count, int index)
{
    // count is the entry count after the insertion. For count 4 and index 1, entries 2 and 1 move
    // to 3 and 2, and entry 1 becomes null until a buffer is attached there.
    for (int i = count - 1; i > index; --i)
        table[i] = table[i - 1];
    table[index] = nullptr;
}

// count is the entry count before the removal. For count 4 and index 1, entries 2 and 3 move down
// to 1 and 2, and entry 3 is cleared. With count 0 nothing is touched.
void RemoveSource(SignalBuffer** table, int count, int index)
{
    for (int i = index; i + 1 < count; ++i)
        table[i] = table[i + 1];
    if (count > 0)
        table[count - 1] = nullptr;
}

// True as soon as any of the MAX_VOICE_MODULES entries is non-null, so the table must have at
// least that many entries. A voice without modules is left out of every move and attach.
bool HoldsModules(void* const* table)
{
    for (int i = 0; i < ConnectionManager::MAX_VOICE_MODULES; ++i)
        if (table[i] != nullptr)
            return true;
    return false;
}

// Keeps the low 16 bits and reads them as a two's-complement value: 0xFFFF gives -1, 0x8000 gives
// -32768, and the higher bits are dropped.
int16_t ToInt16(uint32_t value)
{
    const uint16_t bits = static_cast<uint16_t>(value & 0xFFFFu);
    int16_t result;
    std::memcpy(&result, &bits, sizeof(result));
    return result;
}
} // namespace

// Returns -1 for a bad slot or any failure, and 0 both on success and when nothing changed. The
// order is: snapshot, insert, adjust counts and voice layout, open the source-table gaps, move the
// program's and each voice's modules, attach the new source buffer, then swap the voice mix
// buffers.
int KernelBase::AddConnectionLive(int slotIndex, const Connection& connection, int position)
{
    if (slotIndex < 0 || slotIndex >= mSlotCount || mProgram[slotIndex] == nullptr)
        return -1;
    Program& program = *mProgram[slotIndex];
    ModuleManager& graph = program.Graph();
    ModuleContext& context = program.Context();
    ProgramParameterBlock& block = *mGlobals->mProgramData->mLiveBlock;
    if (graph.Connections() == nullptr)
        return 0;

    // Taken before the graph changes, so that MoveModules can compare the old placement with the
    // new one.
    GraphSnapshot before;
    before.Take(graph);
    // The sorted place, not the requested position, is the index at which the source tables open
    // their gap below.
    const int place = graph.SortedPlaceFor(connection);
    if (place < 0 || !graph.AddConnectionAt(position, connection, 0))
        return 0; // a duplicate or a full list changes nothing
    const int count = graph.ConnectionCount();
    AdjustCounts(block, connection, +1);
    SetVoiceLayout(slotIndex, VoiceLayoutFromGraph(graph));

    SignalBuffer** slotSources = mSlotConnectionSources[slotIndex];
    ModuleSetRef programSet = program.ProgramModules(slotSources);
    // The gap at place is null until AttachConnectionSource fills it further down.
    InsertSource(slotSources, count, place);
    int result = MoveModules(context, before, graph, programSet, block, program.Embedded());
    // Remembers which voices held modules, so that the attach step below serves exactly the voices
    // whose tables got the gap.
    bool voiceHeld[kKernelVoiceCount] = {};
    for (int v = 0; v < kKernelVoiceCount; ++v)
    {
        voiceHeld[v] = HoldsModules(mVoiceModuleTable[v]);
        if (!voiceHeld[v])
            continue;
        InsertSource(mVoiceConnectionSources[v], count, place);
        ModuleSetRef voiceSet{mVoiceModuleTable[v], ConnectionManager::MAX_VOICE_MODULES, mVoiceConnectionSources[v],
                              ModuleLevel::kVoice, v};
        // A failing voice marks the result, but the remaining voices are still moved before the
        // error is raised once.
        if (MoveModules(context, before, graph, voiceSet, block, nullptr) != 0)
            result = -1;
    }
    if (result != 0)
    {
        RaiseKernelError(kKernelError_ProgramModulesUnavailable);
        return -1;
    }

    // The new connection's source buffer.
    const int source = connection.SourceSlot();
    // A source slot at or past kModuleSlotCount gets no buffer, and its entry stays null.
    if (source < kModuleSlotCount)
    {
        if (ModuleLevelOfSlot(source) == ModuleLevel::kProgram)
        {
            // A program-level source has one buffer, attached through the program set. Each
            // holding voice then copies the same pointer into its own table, so all voices read
            // the program's buffer.
            if (AttachConnectionSource(context, graph, programSet, place) != 0)
                result = -1;
            for (int v = 0; v < kKernelVoiceCount; ++v)
                if (voiceHeld[v])
                    mVoiceConnectionSources[v][place] = slotSources[place];
        }
        else if (ModuleLevelOfSlot(source) == ModuleLevel::kVoice)
        {
            // A voice-level source gets its own buffer in each voice that holds modules.
            for (int v = 0; v < kKernelVoiceCount; ++v)
            {
                if (!voiceHeld[v])
                    continue;
                ModuleSetRef voiceSet{mVoiceModuleTable[v], ConnectionManager::MAX_VOICE_MODULES,
                                      mVoiceConnectionSources[v], ModuleLevel::kVoice, v};
                if (AttachConnectionSource(context, graph, voiceSet, place) != 0)
                    result = -1;
            }
        }
    }
    if (result != 0)
    {
        RaiseKernelError(kKernelError_LiveConnectionBuffer);
        return -1;
    }
    // A return of 0xFFFF counts as failure here; no kernel error is raised for it.
    if (SwapVoiceMixBuffers(slotIndex, graph.NeedsOwnVoiceMix()) == 0xFFFF)
        return -1;
    // Set only after every step has succeeded.
    mResourceChanged = true;
    return 0;
}

// Mirrors AddConnectionLive in reverse. Source buffers are detached while the connection is still
// in the graph, then the connection is removed, the counts and voice layout are updated, the table
// gaps are closed and the modules are moved. An out-of-range index returns 0 and changes nothing.
int KernelBase::RemoveConnectionLive(int slotIndex, int index)
{
    if (slotIndex < 0 || slotIndex >= mSlotCount || mProgram[slotIndex] == nullptr)
        return -1;
    Program& program = *mProgram[slotIndex];
    ModuleManager& graph = program.Graph();
    ModuleContext& context = program.Context();
    ProgramParameterBlock& block = *mGlobals->mProgramData->mLiveBlock;
    if (index < 0 || index >= graph.ConnectionCount())
        return 0;

    GraphSnapshot before;
    before.Take(graph);
    // Held by value because RemoveAt drops the graph's entry, and the counts are adjusted
    // afterwards.
    const Connection removed = graph.At(index);
    // The source tables still hold the old number of entries, so RemoveSource is given the count
    // from before the removal.
    const int countBefore = graph.ConnectionCount();
    SignalBuffer** slotSources = mSlotConnectionSources[slotIndex];
    ModuleSetRef programSet = program.ProgramModules(slotSources);

    // The source buffer loses its user before modules leave the graph.
    const int source = removed.SourceSlot();
    bool voiceHeld[kKernelVoiceCount] = {};
    for (int v = 0; v < kKernelVoiceCount; ++v)
        voiceHeld[v] = HoldsModules(mVoiceModuleTable[v]);
    if (source < kModuleSlotCount && ModuleLevelOfSlot(source) == ModuleLevel::kProgram)
    {
        // Uses the program table's buffer at the connection's own index, before RemoveSource
        // shifts the entries.
        DetachConnectionSource(context, programSet, removed, slotSources[index], ModuleOfSlot(graph, programSet, source));
    }
    else if (source < kModuleSlotCount && ModuleLevelOfSlot(source) == ModuleLevel::kVoice)
    {
        for (int v = 0; v < kKernelVoiceCount; ++v)
        {
            if (!voiceHeld[v])
                continue;
            ModuleSetRef voiceSet{mVoiceModuleTable[v], ConnectionManager::MAX_VOICE_MODULES, mVoiceConnectionSources[v],
                                  ModuleLevel::kVoice, v};
            DetachConnectionSource(context, voiceSet, removed, mVoiceConnectionSources[v][index],
                                   ModuleOfSlot(graph, voiceSet, source));
        }
    }

    graph.RemoveAt(index, 0);
    AdjustCounts(block, removed, -1);
    SetVoiceLayout(slotIndex, VoiceLayoutFromGraph(graph));
    RemoveSource(slotSources, countBefore, index);
    int result = MoveModules(context, before, graph, programSet, block, program.Embedded());
    for (int v = 0; v < kKernelVoiceCount; ++v)
    {
        if (!voiceHeld[v])
            continue;
        RemoveSource(mVoiceConnectionSources[v], countBefore, index);
        ModuleSetRef voiceSet{mVoiceModuleTable[v], ConnectionManager::MAX_VOICE_MODULES, mVoiceConnectionSources[v],
                              ModuleLevel::kVoice, v};
        if (MoveModules(context, before, graph, voiceSet, block, nullptr) != 0)
            result = -1;
    }
    if (result != 0)
    {
        RaiseKernelError(kKernelError_ProgramModulesUnavailable);
        return -1;
    }
    if (SwapVoiceMixBuffers(slotIndex, graph.NeedsOwnVoiceMix()) == 0xFFFF)
        return -1;
    mResourceChanged = true;
    return 0;
}

// words[0] is the command word: its code selects the case, byte1 is a 1-based slot number for the
// add commands, and byte3 is a connection index or position. Only slot 0 is read for the playing
// check. Most cases return 0 without effect unless the slot plays with a set-up program; -1 means
// a failure that raised or reported an error.
int KernelBase::ExecuteConnectionWordCommand(const uint32_t* words, int count)
{
    const uint32_t first = words[0];
    const uint32_t code = CommandCode(first);
    const uint32_t byte1 = CommandByte1(first);
    const uint32_t byte3 = CommandByte3(first);
    const int slotIndex = 0; // the one program slot
    Program* program = mProgram[slotIndex];
    // playing implies program is non-null, so each case that tests !playing before dereferencing
    // graph never touches a null graph.
    const bool playing = SlotIsPlaying(slotIndex) && program != nullptr && program->IsSetUp();
    ModuleManager* graph = program != nullptr ? &program->Graph() : nullptr;

    switch (code)
    {
    case kDspCmd_SetConnectionAmountA:
    case kDspCmd_SetConnectionAmountB:
    case kDspCmd_SetConnectionPolarity:
    {
        if (!playing || count < 2 || static_cast<int>(byte3) >= graph->ConnectionCount())
            return 0;
        const int index = static_cast<int>(byte3);
        if (code == kDspCmd_SetConnectionAmountA)
            graph->SetAmountA(index, ToInt16(words[1]));
        else if (code == kDspCmd_SetConnectionAmountB)
            graph->SetAmountB(index, ToInt16(words[1]));
        else
            graph->SetPolarity(index, words[1] & 3u);
        return 0;
    }

    case kDspCmd_AddConnection:
    {
        // Needs 12 words: the command word plus 11 words copied into the external connection. A
        // byte1 of 0 or above mSlotCount is not a valid 1-based slot.
        if (!playing || count < 12 || byte1 == 0 || byte1 > static_cast<uint32_t>(mSlotCount))
            return 0;
        ExternalConnection external;
        std::memcpy(external.mBytes, &words[1], sizeof(external.mBytes));
        Connection connection;
        if (!UnpackConnection(external, connection))
            return 0; // a module that does not exist: the connection is dropped
        // The connection is not inserted here. A four-word AddConnectionStage2 command is written
        // to the command FIFO instead: words 1 and 2 carry the first 8 bytes of the unpacked
        // connection, and word 3 carries amount A in the high half and amount B in the low half.
        // For example, amounts -2 and 3 give 0xFFFE0003.
        uint32_t ack[4];
        ack[0] = MakeCommandWord(kDspCmd_AddConnectionStage2, byte1, 0, byte3);
        std::memcpy(&ack[1], &connection, 8);
        uint16_t a;
        uint16_t b;
        std::memcpy(&a, &connection.mAmountA, sizeof(a));
        std::memcpy(&b, &connection.mAmountB, sizeof(b));
        ack[3] = (static_cast<uint32_t>(a) << 16) | b;
        if (mCommandFifo->WriteFront(ack, 4) != 0)
        {
            RaiseKernelError(kKernelError_AddConnectionAckNoRoom);
            return -1;
        }
        return 0;
    }

    case kDspCmd_AddConnectionStage2:
    {
        if (!playing || count < 4)
            return 0;
        Connection connection;
        // Zeroed so that the bytes past the 8 copied ones are defined before the amounts are set.
        std::memset(&connection, 0, sizeof(connection));
        std::memcpy(&connection, &words[1], 8);
        // Reverses the packing: from 0xFFFE0003, the high half gives -2 and the low half gives 3.
        connection.mAmountA = ToInt16(words[3] >> 16);
        connection.mAmountB = ToInt16(words[3]);
        // Converts byte1 from 1-based; a value out of range falls back to slot 0. byte3 becomes
        // the requested insert position.
        const int slot = byte1 >= 1 && byte1 <= static_cast<uint32_t>(mSlotCount) ? static_cast<int>(byte1) - 1 : slotIndex;
        return AddConnectionLive(slot, connection, static_cast<int>(byte3));
    }

    case kDspCmd_RemoveConnection:
        if (!playing || static_cast<int>(byte3) >= graph->ConnectionCount())
            return 0;
        return RemoveConnectionLive(slotIndex, static_cast<int>(byte3));

    case kDspCmd_ModuleRecordWrite:
    case kDspCmd_ModuleRecordFirstLoad:
        // Nothing sends a packed connection list; its word count is not trusted.
        return RejectCommand();

    // For example, wordB 0x03020100 names source slot 0, port 1, destination slot 2 and input 3.
    // Only the low four bits of word C serve as the tag in the lookup.
    default:
    {
        // A connection change: word A = program slot number | operation << 8; word B = source
        // slot | source port << 8 | destination slot << 16 | destination input << 24; word C =
        // tag (the sub-index) | value << 8.
        if (count < 4)
            return 0;
        const uint32_t wordA = words[1];
        const uint32_t wordB = words[2];
        const uint32_t wordC = words[3];
        const int prog_num = static_cast<int>(wordA & 0xFF);
        if (prog_num < 1)
        {
            ReportAssertion("prog_num < 1", __FILE__, __LINE__);
            return 0;
        }
        const uint32_t operation = (wordA >> 8) & 0xFF;
        if (graph == nullptr)
            return 0;
        // The lookup runs even when the slot is not playing, but only a found connection on a
        // playing slot is changed.
        const int index = graph->FindConnection(static_cast<int>(wordB & 0xFF), static_cast<int>((wordB >> 8) & 0xFF),
                                                wordC & 0xFu, static_cast<int>((wordB >> 16) & 0xFF),
                                                static_cast<int>(wordB >> 24));
        // A missing connection is ignored; the assertion only checks that the operation is one of
        // the three known ones.
        if (index < 0)
        {
            SYLO_ASSERT(operation <= 2);
            return 0;
        }
        if (!playing)
            return 0;
        switch (operation)
        {
        case 0:
            if (RemoveConnectionLive(slotIndex, index) != 0)
                return -1;
            mResourceChanged = true;
            return 0;
        case 1:
            // ToInt16 keeps bits 8..23 of word C: 0x00FFFF05 has tag 5 and sets amount A to -1.
            graph->SetAmountA(index, ToInt16(wordC >> 8));
            return 0;
        case 2:
            // The polarity is bits 8 and 9 of word C.
            graph->SetPolarity(index, (wordC >> 8) & 3u);
            return 0;
        default:
            return 0;
        }
    }
    }
}
} // namespace Sylo
