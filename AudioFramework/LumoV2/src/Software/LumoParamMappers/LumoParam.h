#pragma once
// One engine parameter change, as the product's parameter mapper expresses it and the mapper
// manager turns it into a kernel message.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleKinds.h"

#include <cstdint>

namespace Sylo
{
struct ConnectionDescriptor;

enum class LumoParamKind : int32_t
{
    kModuleParam = 0,       // module address, module parameter id, value
    kProgramOption = 1,     // option number in the address position, signed value
    kConnectionParam = 2,   // connection key, selector, value (-1..1)
    kConnectionEdit = 3,    // connection descriptor, action (0 add, 1 remove), program slot number
    kRawCommand = 4,        // value = one kernel command word
};

union LumoParamValue
{
    float f32;
    int32_t i32;
    uint32_t ui32;
};

// What a module-parameter value holds. The module mapper converts a float or an integer to the
// type that the record declares for the field; a raw value is stored bit for bit.
enum class LumoValueType : uint8_t
{
    kRaw = 0,
    kFloat = 1,
    kInt = 2,
};

struct LumoParam
{
    // The 64-bit address position: a module address word, a connection key or an option number
    // in its low half (all ones above), or the connection descriptor of an edit.
    union Target
    {
        uint64_t mAll;
        uint32_t mWord;
        const ConnectionDescriptor* mConnection;
    };

    Target mTarget;
    uint32_t mModuleParamId;
    uint32_t mSelector;
    uint8_t mAction;
    uint8_t mProgramSlotNumber;
    LumoValueType mValueType;
    LumoParamValue mValue;
    LumoParamKind mKind;

    // Fills the address position with all ones, then writes the 32-bit word into its low half.
    void SetTargetWord(uint32_t word)
    {
        mTarget.mAll = ~0ull;
        mTarget.mAll = (mTarget.mAll & 0xFFFFFFFF00000000ull) | word;
    }
    uint32_t TargetWord() const { return static_cast<uint32_t>(mTarget.mAll & 0xFFFFFFFFull); }

    // A value stored bit for bit: it must already hold the field's own type.
    static LumoParam ModuleParam(uint32_t address, uint32_t moduleParamId, LumoParamValue value,
                                 LumoValueType type = LumoValueType::kRaw)
    {
        LumoParam p{};
        p.SetTargetWord(address);
        p.mModuleParamId = moduleParamId;
        p.mValue = value;
        p.mValueType = type;
        p.mKind = LumoParamKind::kModuleParam;
        return p;
    }
    static LumoParam ModuleParam(uint32_t address, uint32_t moduleParamId, float value)
    {
        LumoParamValue v;
        v.f32 = value;
        return ModuleParam(address, moduleParamId, v, LumoValueType::kFloat);
    }
    static LumoParam ModuleParamInt(uint32_t address, uint32_t moduleParamId, int32_t value)
    {
        LumoParamValue v;
        v.i32 = value;
        return ModuleParam(address, moduleParamId, v, LumoValueType::kInt);
    }
};

// Module address word: bits 0-15 module kind, 16-17 level (0 voice, 1 program, 2 top), 18-23
// instance, 24-31 program slot number (1 for voice and program modules, 0 for top modules).
constexpr uint32_t MakeModuleAddress(ModuleKind kind, ModuleLevel level, int instance, int programSlotNumber)
{
    return static_cast<uint32_t>(kind) | (static_cast<uint32_t>(level) << 16)
         | ((static_cast<uint32_t>(instance) & 0x3Fu) << 18) | (static_cast<uint32_t>(programSlotNumber) << 24);
}
constexpr uint32_t ModuleAddressKind(uint32_t address) { return address & 0xFFFFu; }
constexpr uint32_t ModuleAddressLevel(uint32_t address) { return (address >> 16) & 0x3u; }
constexpr uint32_t ModuleAddressInstance(uint32_t address) { return (address >> 18) & 0x3Fu; }
constexpr uint32_t ModuleAddressProgramSlot(uint32_t address) { return address >> 24; }

static_assert(MakeModuleAddress(ModuleKind::kSyloOscillator, ModuleLevel::kVoice, 1, 1) == 0x01040059u);
static_assert(MakeModuleAddress(ModuleKind::kLfo, ModuleLevel::kProgram, 0, 1) == 0x01010008u);
static_assert(MakeModuleAddress(ModuleKind::kGlobalKernelSettings, ModuleLevel::kTop, 0, 0) == 0x00020041u);
} // namespace Sylo
