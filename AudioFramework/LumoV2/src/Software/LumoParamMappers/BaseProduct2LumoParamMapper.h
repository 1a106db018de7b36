#pragma once
// The product-independent part of the parameter mapper: it keeps the plain value of every
// host-visible and internal parameter, converts normalised values to plain values through the
// parameter descriptors and knob curves, and hands the product's subclass what changed.
//
// Threads: host-parameter changes (SetVstParamNormalized, MapVstParam) come from the audio thread
// and go on the host-parameter queue; internal values (SetInternalParam, MapInternalParam) come
// from the thread that delivers the controller's messages and go on the internal queue, including
// every host-parameter mapping that they re-run. Values that one thread writes and the other reads
// are atomic 32-bit words.
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/LumoParam.h"
#include "WrapperLib/src/Params/ParamIds.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Sylo
{
class KernelGlobals;
class LumoParamMappersMgr;
class PotardMapping;
struct ParamDescriptor;

class BaseProduct2LumoParamMapper
{
public:
    static constexpr uint32_t kNumVstParams = VstParamIds::kNumParams;
    static constexpr uint32_t kNumInternalParams = InternalParamIds::kNumInternalParams;
    static constexpr int kNumCurves = 21; // generic kinds 0..16, product kinds 4096..4099

    // Without globals (no kernel) every internal change is refused. Every internal value exists
    // from here on with its full size, holding its default. Curves come from the installed knob
    // curve factory.
    BaseProduct2LumoParamMapper(LumoParamMappersMgr* manager, KernelGlobals* globals);
    virtual ~BaseProduct2LumoParamMapper();
    BaseProduct2LumoParamMapper(const BaseProduct2LumoParamMapper&) = delete;
    BaseProduct2LumoParamMapper& operator=(const BaseProduct2LumoParamMapper&) = delete;

    // Audio thread: maps a host parameter's plain value (stored first) onto the host-parameter
    // queue. The number of records sent (0 = nothing to do).
    int MapVstParam(ParamId id, LumoParamValue plain);
    // Delivering thread: maps an internal value onto the internal queue; the number of records
    // sent, -1 for a parameter the engine does not use.
    virtual int MapInternalParam(ParamId id, int32_t byteSize, const void* bytes) = 0;

    // Stores the plain value of a normalised one: a stepped parameter with n values its index
    // min(int(n x), n - 1), a continuous one min + (max - min) curve(x). Returns it; ids outside
    // 0..289 store nothing and give 0. A NaN or an infinity is refused: the stored value stays (and
    // is returned).
    LumoParamValue SetVstParamNormalized(ParamId id, float normalized);

    // Stores an internal value (a 4-byte one as the plain value of a normalised float) and maps it.
    // -1 without a kernel or for a value that does not fit its parameter (reported).
    int SetInternalParam(ParamId id, int32_t byteSize, const void* bytes);

    // Pushes every default through the mappers: internal values first, then the host values.
    void InitAllParams();

    // Stored values.
    LumoParamValue GetVstValue(ParamId id) const;
    int32_t GetVstIndex(ParamId id) const { return GetVstValue(id).i32; }
    float GetVstPlain(ParamId id) const { return GetVstValue(id).f32; }
    // A 4-byte internal value (plain value or index); 0 for other sizes.
    LumoParamValue GetInternalValue(ParamId id) const;
    // Bytes of an internal value of another size (byte count through outSize), none for 4-byte ones.
    const uint8_t* GetInternalBlock(ParamId id, int32_t& outSize) const;

    bool HasKernel() const { return mGlobals != nullptr; }
    LumoParamMappersMgr* GetManager() const { return mManager; }
    KernelGlobals* GetGlobals() const { return mGlobals; }

    // The plain value of a normalised one for a descriptor (no storing).
    LumoParamValue ConvertNormalized(const ParamDescriptor& descriptor, float normalized) const;

protected:
    // The product's table: sends the records of a host parameter, with its stored value, on the
    // internal queue (true) or the host-parameter queue.
    virtual int MapVstParamTo(ParamId id, bool toInternalQueue) = 0;

    void StoreVstValue(ParamId id, LumoParamValue value);

    LumoParamMappersMgr* mManager;
    KernelGlobals* mGlobals;

private:
    struct InternalValue
    {
        std::atomic<uint32_t> mWord{0};     // 4-byte values
        std::unique_ptr<uint8_t[]> mBlock;  // values of other sizes
        int32_t mSize = 0;
    };

    const PotardMapping* CurveOf(uint32_t kind) const;

    std::atomic<uint32_t> mVstValues[kNumVstParams];
    InternalValue mInternalValues[kNumInternalParams];
    std::unique_ptr<PotardMapping> mCurves[kNumCurves];
};
} // namespace Sylo
