/*
 * Keeps the plain value of every host and internal parameter and hands changes to a subclass's
 * mapping methods. The constructor builds the knob curves from the factory and gives each internal
 * value its full size and its default. SetVstParamNormalized only stores a host value, while
 * MapVstParam stores one and sends it through MapVstParamTo; SetInternalParam stores an internal
 * value and then calls MapInternalParam. InitAllParams stores every host default before mapping
 * any host value, so a mapping that reads another host value already sees that value's default.
 */
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/BaseProduct2LumoParamMapper.h"

#include "SharedSources/SyloAssert.h"
#include "SharedSources/SyloReportTexts.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "WrapperLib/src/PotardMappings/PotardMapping.h"
#include "WrapperLib/src/PotardMappings/PotardMappingFactory.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Sylo
{
namespace
{
// Curve slots below this count hold generic kinds equal to their index; the later slots hold
// product kinds.
constexpr uint32_t kNumGenericCurves = PotardMappingKinds::kNumGenericKinds;

// Moves a value's 32-bit word in and out of the atomic stores.
uint32_t Bits(LumoParamValue v) { return v.ui32; }
LumoParamValue FromBits(uint32_t word)
{
    LumoParamValue v;
    v.ui32 = word;
    return v;
}
} // namespace

BaseProduct2LumoParamMapper::BaseProduct2LumoParamMapper(LumoParamMappersMgr* manager, KernelGlobals* globals)
    : mManager(manager), mGlobals(globals)
{
    // Host words start at zero until SetVstParamNormalized or MapVstParam writes them.
    for (auto& value : mVstValues)
        value.store(0, std::memory_order_relaxed);

    // The installed factory is preferred; one is created only when none exists.
    PotardMappingFactory* factory = PotardMappingFactory::GetInstance();
    if (factory == nullptr)
        factory = PotardMappingFactory::GetOrCreateInstance();
    for (int i = 0; i < kNumCurves; ++i)
    {
        // Slot i below kNumGenericCurves gets kind i; slot kNumGenericCurves gets
        // kFirstProductKind, the next slot kFirstProductKind + 1, and so on. CurveOf inverts this.
        const uint32_t kind = i < static_cast<int>(kNumGenericCurves)
                                  ? static_cast<uint32_t>(i)
                                  : PotardMappingKinds::kFirstProductKind + static_cast<uint32_t>(i) - kNumGenericCurves;
        // A null result is tolerated: ConvertNormalized then maps the knob linearly.
        mCurves[i] = factory->Create(kind);
    }

    // Every internal value exists with its full size before any mapping reads it: 4-byte values
    // hold the plain value of their default, the others their default data (or zeros).
    ParameterDescriptors::FillDescriptors();
    for (uint32_t index = 0; index < kNumInternalParams; ++index)
    {
        // Internal ids carry the kFirstInternalParamId bit, with the index in the other bits.
        const ParamId id = InternalParamIds::kFirstInternalParamId | index;
        const ParamDescriptor& descriptor = ParameterDescriptors::GetDescriptor(id);
        InternalValue& value = mInternalValues[index];
        value.mSize = InternalParamIds::GetParamSize(id);
        // 4-byte values are kept as converted plain values, not as normalised ones.
        if (value.mSize == 4)
        {
            value.mWord.store(Bits(ConvertNormalized(descriptor, descriptor.mDefault)), std::memory_order_relaxed);
            continue;
        }
        // At least one byte is allocated, so even a size-0 value has a block. The () zero-fills
        // it.
        value.mBlock.reset(new uint8_t[value.mSize > 0 ? value.mSize : 1]());
        // Default data is used only when its size matches exactly; otherwise the block stays zero.
        if (descriptor.mDefaultData != nullptr && descriptor.mDefaultDataSize == static_cast<uint32_t>(value.mSize))
            std::memcpy(value.mBlock.get(), descriptor.mDefaultData.get(), static_cast<size_t>(value.mSize));
    }
}

BaseProduct2LumoParamMapper::~BaseProduct2LumoParamMapper() = default;

// Kinds between the generic range and kFirstProductKind, or past the last product slot, give null.
// The >= test comes first, so the unsigned subtraction cannot wrap.
const PotardMapping* BaseProduct2LumoParamMapper::CurveOf(uint32_t kind) const
{
    if (kind < kNumGenericCurves)
        return mCurves[kind].get();
    if (kind >= PotardMappingKinds::kFirstProductKind && kind - PotardMappingKinds::kFirstProductKind < kNumCurves - kNumGenericCurves)
        return mCurves[kNumGenericCurves + kind - PotardMappingKinds::kFirstProductKind].get();
    return nullptr;
}

// Stepped parameters get an index from NormalizedToIndex. Continuous ones get min + (max - min) ·
// y; for example, min 20, max 20000 and a linear y of 0.5 give 10010.
LumoParamValue BaseProduct2LumoParamMapper::ConvertNormalized(const ParamDescriptor& descriptor, float normalized) const
{
    LumoParamValue value;
    if (descriptor.mIsDiscrete)
    {
        value.i32 = NormalizedToIndex(normalized, descriptor.mValsNumber);
        return value;
    }
    const PotardMapping* curve = CurveOf(descriptor.mCurveKind);
    // A curve the factory could not make was reported when the mapper was built; the value then
    // follows the knob linearly.
    const float y = curve != nullptr ? curve->Map(normalized) : normalized;
    value.f32 = descriptor.mEngineMin + (descriptor.mEngineMax - descriptor.mEngineMin) * y;
    return value;
}

// Out-of-range ids return a zero word and store nothing.
LumoParamValue BaseProduct2LumoParamMapper::SetVstParamNormalized(ParamId id, float normalized)
{
    if (id >= kNumVstParams)
        return FromBits(0);
    // A NaN or an infinity never reaches a knob curve: the stored value stays.
    if (!std::isfinite(normalized))
        return GetVstValue(id);
    // Stores only. Mapping is left to MapVstParam, or to InitAllParams's second loop.
    const LumoParamValue value = ConvertNormalized(ParameterDescriptors::GetDescriptor(id), normalized);
    StoreVstValue(id, value);
    return value;
}

// Each word is independent, so relaxed ordering is enough. Out-of-range ids are silently dropped.
void BaseProduct2LumoParamMapper::StoreVstValue(ParamId id, LumoParamValue value)
{
    if (id < kNumVstParams)
        mVstValues[id].store(Bits(value), std::memory_order_relaxed);
}

LumoParamValue BaseProduct2LumoParamMapper::GetVstValue(ParamId id) const
{
    if (id >= kNumVstParams)
        return FromBits(0);
    return FromBits(mVstValues[id].load(std::memory_order_relaxed));
}

// The index is computed before the IsInternal test but is read only after that test passes. A zero
// word comes back for non-internal ids, indexes out of range, and block-sized values.
LumoParamValue BaseProduct2LumoParamMapper::GetInternalValue(ParamId id) const
{
    const uint32_t index = InternalParamIds::IndexOf(id);
    if (!InternalParamIds::IsInternal(id) || index >= kNumInternalParams || mInternalValues[index].mSize != 4)
        return FromBits(0);
    return FromBits(mInternalValues[index].mWord.load(std::memory_order_relaxed));
}

// outSize is cleared first, so every refusal leaves 0 together with a null pointer.
const uint8_t* BaseProduct2LumoParamMapper::GetInternalBlock(ParamId id, int32_t& outSize) const
{
    const uint32_t index = InternalParamIds::IndexOf(id);
    outSize = 0;
    if (!InternalParamIds::IsInternal(id) || index >= kNumInternalParams || mInternalValues[index].mSize == 4)
        return nullptr;
    outSize = mInternalValues[index].mSize;
    return mInternalValues[index].mBlock.get();
}

// The plain value is stored as given, with no conversion, and is then mapped onto the
// host-parameter queue (false).
int BaseProduct2LumoParamMapper::MapVstParam(ParamId id, LumoParamValue plain)
{
    if (id >= kNumVstParams)
        return 0;
    StoreVstValue(id, plain);
    return MapVstParamTo(id, false);
}

// The checks run in order. With no kernel the result is -1; without the internal bit it is -1
// (asserted); an index past the table throws; a size mismatch or null bytes give -1.
int BaseProduct2LumoParamMapper::SetInternalParam(ParamId inParamId, int32_t inDataByteSize, const void* bytes)
{
    if (mGlobals == nullptr)
        return -1;
    if (!SYLO_ASSERT(inParamId & InternalParamIds::kFirstInternalParamId))
        return -1;
    const uint32_t index = InternalParamIds::IndexOf(inParamId);
    if (index >= kNumInternalParams)
        throw std::out_of_range(ReportTexts::kInternalIdNotHandled);
    InternalValue& value = mInternalValues[index];
    if (!SYLO_ASSERT(value.mSize == inDataByteSize) || bytes == nullptr)
        return -1;

    // The 4-byte payload is read as a normalised float through memcpy, so the source needs no
    // alignment.
    if (inDataByteSize == 4)
    {
        float normalized;
        std::memcpy(&normalized, bytes, sizeof(normalized));
        if (!std::isfinite(normalized))
            return 0; // refused: the stored value stays
        const LumoParamValue plain = ConvertNormalized(ParameterDescriptors::GetDescriptor(inParamId), normalized);
        value.mWord.store(Bits(plain), std::memory_order_relaxed);
        // The mapper receives the converted plain value, not the incoming normalised bytes.
        return MapInternalParam(inParamId, 4, &plain);
    }
    // Other sizes are copied raw, and the mapper is handed the stored block.
    std::memcpy(value.mBlock.get(), bytes, static_cast<size_t>(inDataByteSize));
    return MapInternalParam(inParamId, inDataByteSize, value.mBlock.get());
}

// Without a kernel, every internal call in here is refused and only the host values reach the
// mappers.
void BaseProduct2LumoParamMapper::InitAllParams()
{
    for (uint32_t index = 0; index < kNumInternalParams; ++index)
    {
        const ParamId id = InternalParamIds::kFirstInternalParamId | index;
        const ParamDescriptor& descriptor = ParameterDescriptors::GetDescriptor(id);
        const int32_t size = mInternalValues[index].mSize;
        if (size == 4)
        {
            // Passed in normalised form, because SetInternalParam does the conversion.
            const float normalized = descriptor.mDefault;
            SetInternalParam(id, 4, &normalized);
            continue;
        }
        // A temporary buffer is needed because SetInternalParam copies from bytes into the stored
        // block. It is built the same way as in the constructor.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[size > 0 ? size : 1]());
        if (descriptor.mDefaultData != nullptr && descriptor.mDefaultDataSize == static_cast<uint32_t>(size))
            std::memcpy(bytes.get(), descriptor.mDefaultData.get(), static_cast<size_t>(size));
        SetInternalParam(id, size, bytes.get());
    }
    // Every host default is stored first…
    for (ParamId id = 0; id < kNumVstParams; ++id)
        SetVstParamNormalized(id, ParameterDescriptors::GetDescriptor(id).mDefault);
    // …and mapped only afterwards, with the values just stored.
    for (ParamId id = 0; id < kNumVstParams; ++id)
        MapVstParam(id, GetVstValue(id));
}
} // namespace Sylo
