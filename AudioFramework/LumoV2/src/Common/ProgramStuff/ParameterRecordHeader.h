#pragma once
// The 16-byte header that every module parameter record (program block and top area) starts
// with. Records are addressed in 32-bit words from their start: words 0-3 are this header and the
// module's parameters start at word 4 (kFirstParameterField).
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleKinds.h"

#include <cstddef>
#include <cstdint>

namespace Sylo
{
class KernelGlobals;

constexpr int kFirstParameterField = 4;

struct ParameterRecordHeader
{
    // Header word layout.
    static constexpr uint32_t kArrivingMask = 0x3Fu;          // bits 0-5: connections arriving
    static constexpr int kLeavingShift = 6;                    // bits 6-11: connections leaving
    static constexpr uint32_t kLeavingMask = 0x3Fu << kLeavingShift;
    static constexpr int kInstanceShift = 12;                  // bits 12-15
    static constexpr uint32_t kInstanceMask = 0xFu << kInstanceShift;
    static constexpr int kKindShift = 16;                      // bits 16-23
    static constexpr uint32_t kKindMask = 0xFFu << kKindShift;
    // Flag byte: bit 0 always set; bits 1-7 the module's pass number for ProcessModules.
    static constexpr uint8_t kFlagPresent = 0x01;

    KernelGlobals* mGlobals;
    uint32_t mHeaderWord;
    uint8_t mFlags;
    uint8_t mLevel;
    uint8_t mModuleSlot;
    uint8_t mProgramSlotNumber;

    ModuleKind Kind() const { return static_cast<ModuleKind>((mHeaderWord & kKindMask) >> kKindShift); }
    int Instance() const { return static_cast<int>((mHeaderWord & kInstanceMask) >> kInstanceShift); }
    int PassNumber() const { return mFlags >> 1; }

    // Writes the header as the program set-up and InitTopModules do: globals, instance and kind,
    // flag byte 1, level, module slot and program slot number. The connection counts are cleared.
    void Set(KernelGlobals* globals, ModuleKind kind, int instance, ModuleLevel level, int moduleSlot,
             int programSlotNumber)
    {
        mGlobals = globals;
        mHeaderWord = ((static_cast<uint32_t>(instance) << kInstanceShift) & kInstanceMask)
                    | (static_cast<uint32_t>(kind) << kKindShift);
        mFlags = kFlagPresent;
        mLevel = static_cast<uint8_t>(level);
        mModuleSlot = static_cast<uint8_t>(moduleSlot);
        mProgramSlotNumber = static_cast<uint8_t>(programSlotNumber);
    }
};

static_assert(sizeof(ParameterRecordHeader) == 16, "parameter record header is 16 bytes");
static_assert(offsetof(ParameterRecordHeader, mHeaderWord) == 8);
static_assert(offsetof(ParameterRecordHeader, mFlags) == 12);
static_assert(offsetof(ParameterRecordHeader, mLevel) == 13);
static_assert(offsetof(ParameterRecordHeader, mModuleSlot) == 14);
static_assert(offsetof(ParameterRecordHeader, mProgramSlotNumber) == 15);

// The 32-bit field of a record by its index (4 and up are parameters).
inline uint32_t* RecordField(void* record, int index)
{
    return static_cast<uint32_t*>(record) + index;
}
} // namespace Sylo
