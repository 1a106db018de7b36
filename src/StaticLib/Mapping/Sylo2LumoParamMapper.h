#pragma once
// The product's parameter mapper: what each host-visible and internal parameter drives in the
// engine, expressed as LumoParam records that the mappers manager queues for the kernel. It also
// keeps the connections of the voice-programmer and keyboard-follow rows and the modulation
// matrix's slots, from which the compound mappings are recomputed.
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/BaseProduct2LumoParamMapper.h"

#include <atomic>
#include <cstdint>

namespace Sylo
{
struct ConnectionDescriptor;

class Sylo2LumoParamMapper : public BaseProduct2LumoParamMapper
{
public:
    static constexpr int kNumRows = 6;
    static constexpr int kNumMatrixSlots = 8;
    static constexpr int kNoDestination = -1;

    // Voices of the "Polyphony Limit" values "2" .. "32".
    static constexpr int32_t kPolyphonyVoices[9] = {2, 3, 4, 6, 8, 12, 16, 24, 32};

    Sylo2LumoParamMapper(LumoParamMappersMgr* manager, KernelGlobals* globals);

    int MapInternalParam(ParamId id, int32_t byteSize, const void* bytes) override;

    // Audio thread, after the kernel's sample rate was set: when it differs from the rate the delay
    // times were last converted with, the delay times are sent again (in samples at the new rate).
    // The number of records sent.
    int RefreshSampleRateDependentParams();

    int GetVoiceProgrammerDestination(int row) const { return mVpDestination[row].load(std::memory_order_relaxed); }
    int GetKbdFollowDestination(int row) const { return mKfDestination[row].load(std::memory_order_relaxed); }
    int GetMatrixSource(int slot) const { return mMatrixSource[slot].load(std::memory_order_relaxed); }
    int GetMatrixDestination(int slot) const { return mMatrixDestination[slot].load(std::memory_order_relaxed); }
    float GetMatrixAmount(int slot) const;

protected:
    int MapVstParamTo(ParamId id, bool toInternalQueue) override;

private:
    class Sender;

    // The knobs that MapVstParamTo maps in code rather than through its table.
    int MapModulation(ParamId id, bool toInternalQueue);
    int MapVoiceProgrammerCell(uint32_t cell, float plain, bool toInternalQueue);
    int MapRowSwitch(int row, int32_t index, bool kbdFollow, bool toInternalQueue);
    int MapMatrixSlot(int slot, float amount, bool toInternalQueue);
    int ChangeRowDestination(int row, int newDestination, bool kbdFollow);
    int MapKbdFollowCurve(int row);
    int MatrixSlotEdit(int slot, int newSource, int newDestination);
    void SendConnectionEdit(const ConnectionDescriptor& descriptor, uint8_t action, bool toInternalQueue);

    std::atomic<int32_t> mVpDestination[kNumRows];
    std::atomic<int32_t> mKfDestination[kNumRows];
    std::atomic<int32_t> mMatrixSource[kNumMatrixSlots];
    std::atomic<int32_t> mMatrixDestination[kNumMatrixSlots];
    std::atomic<uint32_t> mMatrixAmount[kNumMatrixSlots]; // float bits
    // The sample rate each delay time (left, right) was last sent with (host-parameter producer
    // only); a send that failed leaves it, so the next refresh tries again.
    float mDelayConversionRate[2] = {0.0f, 0.0f};
};
} // namespace Sylo
