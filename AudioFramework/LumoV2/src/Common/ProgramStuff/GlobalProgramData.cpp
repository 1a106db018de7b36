/*
 * Holds the program store's construction and lookups. The constructor zeroes the store, points the
 * two copies at storage 0 and 1 and the live pointers at storage 2, then writes block offsets and
 * top-module defaults into all three. FindParameterRecord resolves records only in the live areas.
 * ClearProgramBlock zeroes a block's records.
 */
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"

#include <cstring>

namespace Sylo
{
namespace
{
void WriteFloatField(void* record, int index, float value)
{
    std::memcpy(RecordField(record, index), &value, sizeof(float));
}

void WriteTopDefaults(TopArea& top)
{
    void* multi = top.Record(kModuleSlot_Multi);
    // The voice word is word 8 of the Multi record, then the bend word and 1.0.
    *RecordField(multi, 8) = kDefaultMultiVoiceWord;
    *RecordField(multi, 9) = kDefaultMultiWord5;
    WriteFloatField(multi, 10, 1.0f);

    void* levels = top.Record(kModuleSlot_GlobalKernelLevels);
    WriteFloatField(levels, kFirstParameterField, 0.0f);
    WriteFloatField(levels, kFirstParameterField + 1, 1.0f);
    WriteFloatField(levels, kFirstParameterField + 2, 1.0f);
}
} // namespace

GlobalProgramData::GlobalProgramData()
{
    // Zeroing the whole object first leaves mActiveCopy at 0, so copy 0 starts as the active one,
    // and every record field not written below reads as 0.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    for (int i = 0; i < 2; ++i)
        mCopies[i] = {&mTopAreas[i], &mBlocks[i]};
    mLiveTop = &mTopAreas[2];
    mLiveBlock = &mBlocks[2];
    for (int i = 0; i < 3; ++i)
    {
        mBlocks[i].InitOffsets();
        WriteTopDefaults(mTopAreas[i]);
    }
}

void* GlobalProgramData::FindParameterRecord(int programSlotNumber, int moduleSlot)
{
    if (programSlotNumber == 0)
        return mLiveTop->Record(moduleSlot);
    if (programSlotNumber == 1)
        return mLiveBlock->Record(moduleSlot);
    return nullptr;
}

void ClearProgramBlock(ProgramParameterBlock& block)
{
    std::memset(block.mRecords, 0, sizeof(block.mRecords));
}
} // namespace Sylo
