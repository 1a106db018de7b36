/*
 * Fluent builder over one ParamDescriptor held by reference: the constructor copies the title, and
 * each method sets some fields and returns the row so calls chain. Later calls overwrite earlier
 * ones, so order matters: Engine after Range keeps the display range, DefaultIndex needs Values
 * first, and DoubleClickReset and ResetOnLoad write the same mResetValue.
 */
#pragma once
// Writes one row of the product's descriptor table: each call sets only the fields that differ
// from a descriptor's initial values. Used by the two row files only.
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/ValueConversions.h"

#include "SharedSources/SyloAssert.h"

#include <cstddef>
#include <cstring>

namespace Sylo::DescriptorRows
{
using ValueName = ParamDescriptor::ValueName;

class Row
{
public:
    // The title must be non-null; it is cut to kTitleCapacity - 1 units and always terminated.
    Row(ParamDescriptor& descriptor, const char16_t* title) : mD(descriptor)
    {
        int32_t n = 0;
        for (; title[n] != 0 && n < ParamDescriptor::kTitleCapacity - 1; ++n)
            mD.mTitle[n] = title[n];
        mD.mTitle[n] = 0;
    }

    // Display and engine range, with the unit label shown after the display value.
    Row& Range(float min, float max, int32_t unitLabel = UnitLabels::kNone)
    {
        // Sets both ranges to the same values; call Engine afterwards for an engine range that
        // differs.
        mD.mDisplayMin = mD.mEngineMin = min;
        mD.mDisplayMax = mD.mEngineMax = max;
        mD.mUnitLabel = unitLabel;
        return *this;
    }
    Row& Engine(float min, float max)
    {
        mD.mEngineMin = min;
        mD.mEngineMax = max;
        return *this;
    }
    Row& Label(int32_t unitLabel)
    {
        mD.mUnitLabel = unitLabel;
        return *this;
    }
    template <size_t N>
    Row& Values(const ValueName (&names)[N])
    {
        mD.mIsDiscrete = true;
        mD.mValsNumber = static_cast<int32_t>(N);
        // The name array is kept by address, not copied, so it must outlive the descriptor; N
        // comes from the array type, so the count always matches it.
        mD.mValueNames = names;
        return *this;
    }
    // Normalised default.
    Row& Default(float value)
    {
        mD.mDefault = value;
        return *this;
    }
    // Default of a discrete parameter given as its value index (after Values).
    Row& DefaultIndex(int32_t index)
    {
        SYLO_ASSERT(mD.mIsDiscrete && index >= 0 && index < mD.mValsNumber);
        // Uses mValsNumber, so Values must come first; otherwise the assertion fails and the count
        // is stale.
        mD.mDefault = IndexToNormalized(index, mD.mValsNumber);
        return *this;
    }
    Row& Curve(uint32_t kind)
    {
        mD.mCurveKind = kind;
        return *this;
    }
    Row& Gui(int32_t first, int32_t second = ParamDescriptor::kNoGuiMapping)
    {
        mD.mGuiMappingKinds[0] = first;
        mD.mGuiMappingKinds[1] = second;
        return *this;
    }
    Row& DoubleClickReset(float value)
    {
        // This and ResetOnLoad share mResetValue, so the last of the two calls sets the value for
        // both.
        mD.mDoubleClickReset = true;
        mD.mResetValue = value;
        return *this;
    }
    Row& ResetOnLoad(float value)
    {
        mD.mResetOnLoad = true;
        mD.mResetValue = value;
        return *this;
    }
    Row& Flags(int32_t hostFlags)
    {
        mD.mHostFlags = hostFlags;
        return *this;
    }
    Row& Unit(int32_t unit)
    {
        mD.mUnit = unit;
        return *this;
    }
    Row& NoModify()
    {
        mD.mNoModify = true;
        return *this;
    }
    Row& NotLearnable()
    {
        mD.mMidiLearnable = false;
        return *this;
    }
    Row& ApplyLast()
    {
        mD.mApplyLast = true;
        return *this;
    }
    Row& Type(int32_t dataType)
    {
        mD.mDataType = dataType;
        return *this;
    }
    Row& DefaultData(const void* bytes, uint32_t size)
    {
        // The bytes are copied, and a second call replaces the earlier copy.
        mD.mDefaultData = std::make_unique<uint8_t[]>(size);
        std::memcpy(mD.mDefaultData.get(), bytes, size);
        mD.mDefaultDataSize = size;
        return *this;
    }

private:
    ParamDescriptor& mD;
};
} // namespace Sylo::DescriptorRows
