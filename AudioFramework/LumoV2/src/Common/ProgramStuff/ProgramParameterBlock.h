#pragma once
// The parameter store of a program: ProgramParameterBlock (records of module slots 0-26) and the
// top area (records of the five top modules, slots 27-31).
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleSlots.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ParameterRecordHeader.h"

#include <cstddef>
#include <cstdint>

namespace Sylo
{
constexpr uint32_t kProgramParameterBlockBytes = 12584;
constexpr uint32_t kProgramBlockHeaderBytes = 256;

// Byte offset of each module slot's record from the start of the block, and its size.
constexpr uint32_t kProgramRecordOffsets[kProgramBlockRecordCount] = {
    256,   336,   408,   480,   528,   584,   624,   656,   8936,  9736,  9752,  9784,  9816,  9864,
    9912,  9960,  9984,  10040, 10104, 10176, 10216, 10240, 10280, 10320, 12264, 12296, 12312,
};
constexpr uint32_t kProgramRecordSizes[kProgramBlockRecordCount] = {
    80, 72, 72, 48, 56, 40, 32, 8280, 800, 16, 32, 32, 48, 48,
    48, 24, 56, 64, 72, 40, 24, 40, 40, 1944, 32, 16, 272,
};

namespace Detail
{
constexpr bool ProgramRecordsAreContiguous()
{
    for (int i = 0; i + 1 < kProgramBlockRecordCount; ++i)
        if (kProgramRecordOffsets[i] + kProgramRecordSizes[i] != kProgramRecordOffsets[i + 1])
            return false;
    return kProgramRecordOffsets[0] == kProgramBlockHeaderBytes
        && kProgramRecordOffsets[kProgramBlockRecordCount - 1] + kProgramRecordSizes[kProgramBlockRecordCount - 1]
               == kProgramParameterBlockBytes;
}
} // namespace Detail
static_assert(Detail::ProgramRecordsAreContiguous(), "program records tile the block after its header");

// Offset, inside the Connections record, of the pointer back to the program that owns the block.
constexpr uint32_t kConnectionsOwnerOffset = 16;

struct alignas(8) ProgramParameterBlock
{
    // Header: the byte offsets of the records of module slots 0-26, then unused bytes.
    uint64_t mRecordOffsets[kProgramBlockRecordCount];
    uint8_t mHeaderSpare[kProgramBlockHeaderBytes - kProgramBlockRecordCount * sizeof(uint64_t)];
    uint8_t mRecords[kProgramParameterBlockBytes - kProgramBlockHeaderBytes];

    // Fills the offset table with the fixed layout.
    void InitOffsets()
    {
        for (int i = 0; i < kProgramBlockRecordCount; ++i)
            mRecordOffsets[i] = kProgramRecordOffsets[i];
    }
    // Record of a module slot 0-26 through the block's own offset table; nullptr out of range.
    void* Record(int moduleSlot)
    {
        if (moduleSlot < 0 || moduleSlot >= kProgramBlockRecordCount)
            return nullptr;
        const uint64_t offset = mRecordOffsets[moduleSlot];
        if (offset < kProgramBlockHeaderBytes || offset >= kProgramParameterBlockBytes)
            return nullptr;
        return reinterpret_cast<uint8_t*>(this) + offset;
    }
    ParameterRecordHeader* Header(int moduleSlot) { return static_cast<ParameterRecordHeader*>(Record(moduleSlot)); }
};

static_assert(sizeof(ProgramParameterBlock) == kProgramParameterBlockBytes);
static_assert(offsetof(ProgramParameterBlock, mRecordOffsets) == 0);
static_assert(offsetof(ProgramParameterBlock, mRecords) == kProgramBlockHeaderBytes);

// Top area: ZonesConfig 48, Multi 48, GlobalKernelLevels 32, FakeDestination 16,
// GlobalKernelSettings 48 bytes, in slot order 27-31.
constexpr uint32_t kTopAreaBytes = 192;
constexpr uint32_t kTopRecordOffsets[kTopModuleCount] = {0, 48, 96, 128, 144};
constexpr uint32_t kTopRecordSizes[kTopModuleCount] = {48, 48, 32, 16, 48};

struct alignas(8) TopArea
{
    uint8_t mBytes[kTopAreaBytes];

    // Record of a top module slot 27-31; nullptr otherwise.
    void* Record(int moduleSlot)
    {
        if (moduleSlot < kFirstTopModuleSlot || moduleSlot >= kModuleSlotCount)
            return nullptr;
        return mBytes + kTopRecordOffsets[moduleSlot - kFirstTopModuleSlot];
    }
    ParameterRecordHeader* Header(int moduleSlot) { return static_cast<ParameterRecordHeader*>(Record(moduleSlot)); }
};
static_assert(sizeof(TopArea) == kTopAreaBytes);

// Size in bytes of the parameter record of a module slot 0-31 (0 outside).
constexpr uint32_t ParameterRecordSize(int moduleSlot)
{
    return moduleSlot < 0                           ? 0
         : moduleSlot < kProgramBlockRecordCount    ? kProgramRecordSizes[moduleSlot]
         : moduleSlot < kModuleSlotCount            ? kTopRecordSizes[moduleSlot - kFirstTopModuleSlot]
                                                    : 0;
}

// Zeroes every parameter record of a block; the header with its offsets stays.
void ClearProgramBlock(ProgramParameterBlock& block);
} // namespace Sylo
