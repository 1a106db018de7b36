#pragma once
// Module parameter mappers: for a module-parameter change they name the fields of the module's
// parameter record that the module parameter id changes, convert the value, store it in the
// active copy of the program store and return the stored 32-bit words (which the mapper manager
// sends to the kernel so that the running modules take them over).
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/LumoParam.h"
#include "SharedSources/SyloAssert.h"

#include <cstdint>
#include <cstring>

namespace Sylo
{
class KernelGlobals;

// At most four fields change for one module parameter id.
constexpr int kMaxAffectedFields = 4;

class ILumoParamMapper
{
public:
    virtual ~ILumoParamMapper() = default;
    // Indices (32-bit words from the record's start) of the fields that the id changes; returns
    // their count (0 for an id that changes nothing). Unknown ids raise std::out_of_range.
    virtual int GetAffectedFields(uint32_t moduleParamId, uint8_t* outFields) = 0;
    // Converts and stores the value, returns the stored words in the order of GetAffectedFields
    // and their count (0 when nothing was stored). Unknown ids raise std::out_of_range.
    virtual int ConvertAndStore(const LumoParam& param, uint32_t* outValues) = 0;
};

// The shared steps of the mappers: finding the record that a module address names.
class LumoParamMapperBase : public ILumoParamMapper
{
public:
    explicit LumoParamMapperBase(KernelGlobals* globals) : mGlobals(globals) {}
    KernelGlobals* Globals() const { return mGlobals; }

    // The record of a module address in the active copy: program slot number 1 gives the
    // record of the address's module slot in the program block, 0 a top-level record (slots
    // 27-31). A module that does not exist asserts "module_id != -1", a missing record
    // "pm != 0"; both give nullptr.
    void* FindModuleParams(uint32_t address) const;

protected:
    KernelGlobals* mGlobals;
};

// One 32-bit word of a parameter record. The host-parameter and the internal-parameter threads
// both write records of the active program copy (the row switches of the voice programmer and of
// the keyboard follow, for instance), so every word goes in and out as one relaxed atomic access.
inline uint32_t LoadRecordWord(const void* record, int field)
{
    return __atomic_load_n(static_cast<const uint32_t*>(record) + field, __ATOMIC_RELAXED);
}
inline void StoreRecordWord(void* record, int field, uint32_t word)
{
    __atomic_store_n(static_cast<uint32_t*>(record) + field, word, __ATOMIC_RELAXED);
}

// A mapper over one record type. Derived mappers implement Map: the fields of an id and, when a
// parameter is given, the values to store (computed from the record as it is).
template <typename Record>
class LumoParamMapper : public LumoParamMapperBase
{
public:
    static constexpr int kRecordWords = static_cast<int>(sizeof(Record) / 4);
    using LumoParamMapperBase::LumoParamMapperBase;

    int GetAffectedFields(uint32_t moduleParamId, uint8_t* outFields) override
    {
        uint32_t unused[kMaxAffectedFields];
        return Map(moduleParamId, nullptr, nullptr, outFields, unused);
    }

    int ConvertAndStore(const LumoParam& param, uint32_t* outValues) override
    {
        auto* record = static_cast<Record*>(FindModuleParams(param.TargetWord()));
        if (record == nullptr)
            return 0;
        uint8_t fields[kMaxAffectedFields];
        uint32_t values[kMaxAffectedFields];
        const int count = Map(param.mModuleParamId, &param, record, fields, values);
        // Each field must lie inside the record: a wrong index would overwrite the neighbour.
        for (int i = 0; i < count; ++i)
        {
            const int field = fields[i];
            if (!SYLO_ASSERT(field >= 4 && field < kRecordWords))
                return 0;
        }
        for (int i = 0; i < count; ++i)
        {
            Write(record, fields[i], values[i]);
            outValues[i] = values[i];
        }
        return count;
    }

protected:
    // Fields of the id into fields; when param is given, also the values to store, computed
    // with the record's current words. Returns the count.
    virtual int Map(uint32_t id, const LumoParam* param, const Record* record, uint8_t* fields, uint32_t* values) = 0;

    static uint32_t Read(const Record* record, int field)
    {
        return LoadRecordWord(record, field);
    }
    static float ReadFloat(const Record* record, int field)
    {
        const uint32_t word = LoadRecordWord(record, field);
        float value;
        std::memcpy(&value, &word, sizeof(value));
        return value;
    }
    static void Write(Record* record, int field, uint32_t word) { StoreRecordWord(record, field, word); }
};

inline uint32_t FloatBits(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

// The word with bits [shift, shift + width) replaced by the low bits of value.
inline uint32_t WithBits(uint32_t word, int shift, int width, uint32_t value)
{
    const uint32_t mask = (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << shift;
    return (word & ~mask) | ((value << shift) & mask);
}
} // namespace Sylo
