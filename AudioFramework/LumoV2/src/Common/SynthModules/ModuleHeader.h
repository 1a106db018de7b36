#pragma once
// The header that every module record starts with: the globals, the module's parameter record and
// the header word that the dispatch by kind reads and writes.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleKinds.h"

#include <cstdint>

namespace Sylo
{
class KernelGlobals;

struct ModuleHeader
{
    // Header word layout.
    static constexpr uint32_t kRampMask = 0xFFu;               // bits 0-7: ramp byte (voice modules 3-6)
    static constexpr int kInstanceShift = 10;                  // bits 10-15: instance (voice index)
    static constexpr uint32_t kInstanceMask = 0x3Fu << kInstanceShift;
    static constexpr int kKindShift = 16;                      // bits 16-22: module kind
    static constexpr uint32_t kKindMask = 0x7Fu << kKindShift;
    static constexpr uint32_t kInitialisedBit = 1u << 23;
    static constexpr uint32_t kGateAnyOnBit = 1u << 24;
    static constexpr uint32_t kGateAllOnBit = 1u << 25;
    static constexpr uint32_t kGateHeldBit = 1u << 26;
    static constexpr uint32_t kFirstBlockBit = 1u << 27;       // set at initialisation, cleared after each process
    static constexpr uint32_t kOutputsSetUpBit = 1u << 28;     // set when the output table is set up
    // Keep-state byte: bit 0 keeps the running state when the module is initialised again.
    static constexpr uint8_t kKeepStateFlag = 0x01;

    KernelGlobals* mGlobals;
    void* mParameters;
    uint32_t mHeaderWord;
    uint16_t mSpareWord;
    uint8_t mKeepState;
    uint8_t mSpareByte;

    ModuleKind Kind() const { return static_cast<ModuleKind>((mHeaderWord & kKindMask) >> kKindShift); }
    int Instance() const { return static_cast<int>((mHeaderWord & kInstanceMask) >> kInstanceShift); }
    bool IsFirstBlock() const { return (mHeaderWord & kFirstBlockBit) != 0; }
    bool KeepsState() const { return (mKeepState & kKeepStateFlag) != 0; }

    // The common part of initialisation: globals, parameter record, kind, instance, the
    // initialised and first-block bits. The other bits of the header word are kept.
    void Init(KernelGlobals* globals, void* parameters, ModuleKind kind, int instance)
    {
        mGlobals = globals;
        mParameters = parameters;
        mHeaderWord = (mHeaderWord & ~(kInstanceMask | kKindMask))
                    | ((static_cast<uint32_t>(instance) << kInstanceShift) & kInstanceMask)
                    | (static_cast<uint32_t>(kind) << kKindShift) | kInitialisedBit | kFirstBlockBit;
    }
    // What the dispatch does after every process call.
    void EndBlock() { mHeaderWord &= ~(kFirstBlockBit | kOutputsSetUpBit); }
};
static_assert(sizeof(ModuleHeader) == 24);

// The edge of a gate from its new any-on and all-on states against those the header keeps: 1
// rising when either became true, 2 falling when either became false, else 0. The header takes
// the new states.
inline int DecideGateEdge(ModuleHeader& header, bool anyOn, bool allOn)
{
    const bool wasAny = (header.mHeaderWord & ModuleHeader::kGateAnyOnBit) != 0;
    const bool wasAll = (header.mHeaderWord & ModuleHeader::kGateAllOnBit) != 0;
    int result = 0;
    if ((anyOn && !wasAny) || (allOn && !wasAll))
        result = 1;
    else if ((!anyOn && wasAny) || (!allOn && wasAll))
        result = 2;
    header.mHeaderWord = (header.mHeaderWord & ~(ModuleHeader::kGateAnyOnBit | ModuleHeader::kGateAllOnBit))
                       | (anyOn ? ModuleHeader::kGateAnyOnBit : 0u) | (allOn ? ModuleHeader::kGateAllOnBit : 0u);
    return result;
}
} // namespace Sylo
