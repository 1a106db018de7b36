/*
 * Holds the byte size of each current internal parameter and the identifier range of each internal
 * block kind, both built at compile time. GetParamSize looks sizes up by index, the identifier
 * with bit 31 cleared. The kind functions look up kKindRanges, whose entry 0 stands for host
 * parameters and is refused.
 */
#include "WrapperLib/src/Params/ParamIds.h"

#include "SharedSources/SyloAssert.h"

#include <array>

namespace Sylo::InternalParamIds
{
namespace
{
constexpr std::array<int32_t, kNumInternalParams> MakeSizeTable()
{
    std::array<int32_t, kNumInternalParams> sizes{};
    for (auto& s : sizes)
        s = 4;
    // Indices 0, 7 and 8 are 64-byte texts; indices 1..6 are the six 384-byte curve records and
    // 0xB7..0xBC six 512-byte arrays, room for 128 four-byte values each.
    sizes[IndexOf(kPresetType)] = 64;
    sizes[IndexOf(kLastLoadedPresetName)] = 64;
    sizes[IndexOf(kLastLoadedPresetBank)] = 64;
    for (uint32_t k = 0; k < kAdvKbdFollow_ModulableParamsNb; ++k)
    {
        sizes[IndexOf(kKeyboardFollow_param_1_GUI_save) + k] = 384;
        sizes[IndexOf(kKbdFollowValues) + k] = 512;
    }
    return sizes;
}

constexpr std::array<int32_t, kNumInternalParams> kSizeTable = MakeSizeTable();

struct KindRange
{
    ParamId mFirst;
    ParamId mLast;
};

// Indexed by ParamBlockKinds; entry 0 (kVst) is not an internal kind.
constexpr KindRange kKindRanges[ParamBlockKinds::kNumKinds] = {
    {0, 0},
    {0x80000093u, 0x800000CEu},
    {0x80000000u, 0x80000006u},
    {0x80000007u, 0x80000009u},
    {0x8000000Au, 0x8000008Cu},
    {0x800000CFu, 0x80000157u},
    {0x80000158u, 0x80000158u},
    {0x8000008Du, 0x80000092u},
};

bool IsInternalKind(int32_t kind)
{
    return kind >= ParamBlockKinds::kProcessed && kind < ParamBlockKinds::kNumKinds;
}
} // namespace

int32_t GetParamSize(ParamId id)
{
    const uint32_t index = IndexOf(id);
    // 0x80000003 gives index 3 and 384 bytes; 0x80000200 gives index 512, beyond the 345 entries,
    // so a report and 0.
    if (!SYLO_ASSERT(index < kNumInternalParams))
        return 0;
    return kSizeTable[index];
}

ParamId GetFirstParamId(int32_t kind)
{
    if (!IsInternalKind(kind))
    {
        SYLO_ASSERT(0);
        return 0;
    }
    return kKindRanges[kind].mFirst;
}

ParamId GetLastParamId(int32_t kind)
{
    if (!IsInternalKind(kind))
    {
        SYLO_ASSERT(0);
        return 0;
    }
    return kKindRanges[kind].mLast;
}

bool IsInternalParamKind(int32_t kind, ParamId id)
{
    // Kind 0, negative kinds and kinds 8 and above answer false without a report, unlike the range
    // getters.
    if (!IsInternalKind(kind))
        return false;
    return id >= kKindRanges[kind].mFirst && id <= kKindRanges[kind].mLast;
}
} // namespace Sylo::InternalParamIds
