#pragma once
// The program store: two copies (top area and program block each) and the live areas that the
// kernel and its modules read. The parameter mappers write the active copy, the default program
// generator the inactive one; starting a program swaps it in and copies it to the live areas.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ProgramParameterBlock.h"

#include <cstddef>
#include <cstdint>

namespace Sylo
{
struct ProgramCopy
{
    TopArea* mTop;
    ProgramParameterBlock* mBlock;
};

struct GlobalProgramData
{
    int32_t mActiveCopy; // 0 or 1
    int32_t mSpare;
    ProgramCopy mCopies[2];
    TopArea* mLiveTop;
    ProgramParameterBlock* mLiveBlock;
    TopArea mTopAreas[3];                // copy 0, copy 1, live
    ProgramParameterBlock mBlocks[3];    // copy 0, copy 1, live

    // Points the copies at their storage, writes the block offsets and the top-module defaults
    // (Multi voice word, GlobalKernelLevels values) into both copies and the live area.
    GlobalProgramData();
    GlobalProgramData(const GlobalProgramData&) = delete;
    GlobalProgramData& operator=(const GlobalProgramData&) = delete;

    ProgramCopy& Active() { return mCopies[mActiveCopy & 1]; }
    ProgramCopy& Inactive() { return mCopies[(mActiveCopy & 1) ^ 1]; }

    // Record of (program slot number, module slot) in the live areas: 0 = kernel level (slots
    // 27-31, the live top area), 1 = the one program slot (slots 0-26, the live block).
    void* FindParameterRecord(int programSlotNumber, int moduleSlot);
};

static_assert(sizeof(GlobalProgramData) == 38384, "program store layout");
static_assert(offsetof(GlobalProgramData, mCopies) == 8);
static_assert(offsetof(GlobalProgramData, mLiveTop) == 40);
static_assert(offsetof(GlobalProgramData, mTopAreas) == 56);
static_assert(offsetof(GlobalProgramData, mBlocks) == 56 + 3 * kTopAreaBytes);

// Default top-module values written at construction (fields 4-6 of the records).
constexpr uint32_t kDefaultMultiVoiceWord = 0x01200100; // play mode 1, voice count 16
constexpr uint32_t kDefaultMultiWord5 = 0x05000000;
} // namespace Sylo
