/*
 * Holds the unit-label texts, small descriptor accessors and the single process-wide descriptor
 * table. Get builds the table on its first call and fills both the host and the internal
 * descriptor arrays. GetDescriptor maps an identifier into one of those arrays, and
 * DestroyAtUnload deletes the table through the atomic pointer that Get published.
 */
#include <atomic>
#include "WrapperLib/src/Params/ParameterDescriptors.h"

#include "SharedSources/SyloAssert.h"

#include <new>
#include <stdexcept>

namespace Sylo
{
namespace
{
const char16_t kUnitLabelTexts[UnitLabels::kNumLabels][UnitLabels::kCapacity] = {
    u"Hz", u"%", u"ms", u"dB", u"semitones", u"cents", u"octaves", u""};
} // namespace

const char16_t* UnitLabels::GetText(int32_t label)
{
    // An out-of-range label asserts and falls back to the kNone text.
    if (!SYLO_ASSERT(label >= 0 && label < kNumLabels))
        return kUnitLabelTexts[kNone];
    return kUnitLabelTexts[label];
}

const char16_t* ParamDescriptor::GetValueName(int32_t index) const
{
    if (mValueNames == nullptr)
        return nullptr;
    if (!SYLO_ASSERT(index >= 0 && index < mValsNumber))
        return nullptr;
    return mValueNames[index];
}

// Clamps the stored default into 0..1; for example 1.2 gives 1.
float ParamDescriptor::GetHostDefaultNormalized() const
{
    if (mDefault < 0.0f)
        return 0.0f;
    if (mDefault > 1.0f)
        return 1.0f;
    return mDefault;
}

uint32_t ParamDescriptor::GetDefaultUInt() const
{
    // Goes through int32_t, so 3.7 truncates to 3, and a negative default wraps modulo 2^32 (-1
    // gives 0xFFFFFFFF).
    return static_cast<uint32_t>(static_cast<int32_t>(mDefault));
}

namespace
{
std::atomic<ParameterDescriptors*> sCreatedTable{nullptr};
}

ParameterDescriptors& ParameterDescriptors::Get()
{
    // Made by the first caller (thread-safe), filled at once, kept for the life of the module.
    static ParameterDescriptors* const sTable = [] {
        auto* table = new (std::nothrow) ParameterDescriptors();
        if (table == nullptr)
            throw std::runtime_error("L'instance n'a pas été initialisée");
        table->Fill();
        sCreatedTable.store(table, std::memory_order_release);
        return table;
    }();
    return *sTable;
}

void ParameterDescriptors::DestroyAtUnload()
{
    // The exchange leaves null behind, so a second call deletes null, which does nothing.
    delete sCreatedTable.exchange(nullptr, std::memory_order_acq_rel);
}

void ParameterDescriptors::Fill()
{
    // Repeated calls add nothing; FillDescriptors goes through Get, which has already filled the
    // table, so it returns here.
    if (mFillState > 0)
        return;
    mFillState = 1;
    FillSyloVstDescriptors(mVst);
    FillSyloInternalDescriptors(mInternal);
}

void ParameterDescriptors::FillDescriptors() { Get().Fill(); }

bool ParameterDescriptors::IsValidId(ParamId id)
{
    if (VstParamIds::IsVst(id))
        return id < kNumVstDescriptors;
    return InternalParamIds::IndexOf(id) < kNumInternalDescriptors;
}

const ParamDescriptor& ParameterDescriptors::GetDescriptor(ParamId id)
{
    ParameterDescriptors& table = Get();
    // Host identifiers are bounded by kNumVstDescriptors and all others by their index; an unknown
    // identifier asserts and then throws std::out_of_range.
    if (VstParamIds::IsVst(id))
    {
        if (id < kNumVstDescriptors)
            return table.mVst[id];
    }
    else if (InternalParamIds::IndexOf(id) < kNumInternalDescriptors)
    {
        return table.mInternal[InternalParamIds::IndexOf(id)];
    }
    SYLO_ASSERT(0);
    throw std::out_of_range("l'id n'existe pas");
}
} // namespace Sylo
