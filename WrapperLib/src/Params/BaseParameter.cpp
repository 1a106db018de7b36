/*
 * Implements the parameter object shared by the controller's parameters. The constructor builds
 * the value-name table first and then asks the installed factory for up to four mappings, so a
 * text-array mapping can point into that table. Reads go from the stored normalised value through
 * GetPlainValue to display texts produced by a mapping's cached conversion. Writes go through
 * SetValue, which stores the value, runs the subclass's OnValueSet and then tells each listener
 * the change source.
 */
#include "WrapperLib/src/Params/BaseParameter.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/GuiMappings/GuiMappingFactory.h"
#include "WrapperLib/src/VST3/ParameterListener.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Sylo
{
BaseParameter::BaseParameter(const Setup& setup)
    : mId(setup.mId),
      mIsDiscrete(setup.mIsDiscrete),
      mValsNumber(std::max(1, setup.mStepCount + 1)),
      mDisplayMin(setup.mDisplayMin),
      mDisplayMax(setup.mDisplayMax),
      mCurve(setup.mCurve)
{
    if (mIsDiscrete)
    {
        // The table must exist before the mappings are made, because a text-array mapping keeps
        // this pointer.
        mValueNames.reset(new ValueName[static_cast<size_t>(mValsNumber)]);
        for (int32_t i = 0; i < mValsNumber; ++i)
            mValueNames[i][0] = 0;
    }

    GuiMappingFactory* factory = GuiMappingFactory::GetOrCreateInstance();
    const int32_t precision = PrecisionFor(mDisplayMax);
    for (int32_t i = 0; i < kNumGuiMappings; ++i)
    {
        int32_t kind = setup.mGuiMappingKinds[i];
        // kDefault is honoured only in slot 0, where it becomes the name list for a discrete
        // parameter and a number otherwise. In other slots it is skipped. kNone yields nothing,
        // which PutGuiMapping drops.
        if (kind == GuiMappingKinds::kDefault)
        {
            if (i != 0)
                continue;
            kind = mIsDiscrete ? GuiMappingKinds::kTextArray : GuiMappingKinds::kFloatString;
        }
        PutGuiMapping(factory->Create(kind, mValueNames.get(), mIsDiscrete ? mValsNumber : 0, precision));
    }
}

BaseParameter::~BaseParameter() = default;

int32_t BaseParameter::PrecisionFor(float displayMax)
{
    // The bounds are exclusive: exactly 1000 gets 1 decimal, while 5000 gets 0, which the number
    // mapping treats as automatic.
    if (displayMax > 1000.0f)
        return 0;
    if (displayMax > 100.0f)
        return 1;
    if (displayMax > 10.0f)
        return 2;
    return 3;
}

void BaseParameter::PutGuiMapping(std::unique_ptr<GuiMapping> mapping)
{
    if (mapping == nullptr)
        return;
    // Mappings fill the first free slot in creation order. With all four taken, it reports and
    // throws, and the new mapping is destroyed.
    for (auto& slot : mGuiMappings)
    {
        if (slot == nullptr)
        {
            slot = std::move(mapping);
            return;
        }
    }
    SYLO_ASSERT(0);
    throw std::out_of_range("");
}

void BaseParameter::AddGuiMapping(int32_t kind)
{
    PutGuiMapping(GuiMappingFactory::GetOrCreateInstance()->Create(kind, nullptr, 0, 0));
}

void BaseParameter::AddListener(ParameterListener* listener)
{
    // Duplicates are kept, and RemoveListener drops them all.
    mListeners.push_back(listener);
}

void BaseParameter::RemoveListener(ParameterListener* listener)
{
    mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), listener), mListeners.end());
}

void BaseParameter::AddGuiListener(ParameterListener* listener)
{
    AddListener(listener);
}

bool BaseParameter::RemoveGuiListener(ParameterListener* listener)
{
    RemoveListener(listener);
    return true;
}

void BaseParameter::NotifyListeners(uint32_t source)
{
    // By index: a listener may remove itself (or another) while it is told.
    for (size_t i = 0; i < mListeners.size(); ++i)
        mListeners[i]->OnParamChanged(mId, GetValue(), source);
}

GuiMapping* BaseParameter::GetGuiMapping(int32_t kind)
{
    // For a continuous parameter, kDefault means whatever slot 0 holds. For a discrete one, it
    // means the first text-array mapping.
    if (kind == GuiMappingKinds::kDefault)
    {
        if (!mIsDiscrete)
        {
            if (mGuiMappings[0] != nullptr)
                return mGuiMappings[0].get();
            SYLO_ASSERT(0);
            return nullptr;
        }
        kind = GuiMappingKinds::kTextArray;
    }
    // The first slot of the asked kind wins. With none, it reports and returns null.
    for (auto& slot : mGuiMappings)
        if (slot != nullptr && slot->GetKind() == kind)
            return slot.get();
    SYLO_ASSERT(0);
    return nullptr;
}

double BaseParameter::NormalizedToPlain(double normalized) const
{
    if (mIsDiscrete)
    {
        // With 4 values, 0.5 gives 2, and 1.0 gives 4, which is clamped to 3. Each index therefore
        // covers a quarter of 0..1.
        const double index = std::trunc(mValsNumber * normalized);
        return std::min(index, static_cast<double>(mValsNumber - 1));
    }
    const float curve = mCurve != nullptr ? mCurve->Map(static_cast<float>(normalized)) : static_cast<float>(normalized);
    // With range 20..20000 and a curve giving 0.5, the result is 10010.
    return mDisplayMin + (mDisplayMax - mDisplayMin) * curve;
}

double BaseParameter::PlainToNormalized(double plain) const
{
    if (mIsDiscrete)
    {
        if (mValsNumber <= 1)
            return 0.0;
        // Index 2 of 4 values gives 2/3, which NormalizedToPlain maps back to trunc(2.67) = 2, so
        // indices round-trip.
        return std::trunc(plain) / (mValsNumber - 1);
    }
    float inside = 0.0f;
    // An empty range cannot be divided, so every plain value maps through the curve from 0.
    if (mDisplayMax != mDisplayMin)
        inside = static_cast<float>((plain - mDisplayMin) / (mDisplayMax - mDisplayMin));
    return mCurve != nullptr ? mCurve->Unmap(inside) : inside;
}

float BaseParameter::GetPlainValue()
{
    const float x = GetValue().GetFloat();
    if (mIsDiscrete)
    {
        const float index = std::trunc(mValsNumber * x);
        return std::min(index, static_cast<float>(mValsNumber - 1));
    }
    const float curve = mCurve != nullptr ? mCurve->Map(x) : x;
    return mDisplayMin + (mDisplayMax - mDisplayMin) * curve;
}

const ParamValue& BaseParameter::GetDisplayValue(int32_t kind)
{
    // Every call writes the same member, so each call overwrites what an earlier one returned.
    if (kind == kDisplayRawValue)
    {
        mDisplayValue = GetValue();
        return mDisplayValue;
    }
    const ParamValue plain(GetPlainValue());
    if (kind == kDisplayPlainValue)
    {
        mDisplayValue = plain;
        return mDisplayValue;
    }
    GuiMapping* mapping = GetGuiMapping(kind);
    if (mapping == nullptr)
    {
        // A missing mapping yields an empty text instead of null.
        mDisplayValue = ParamValue::OfType(kString256);
        return mDisplayValue;
    }
    SYLO_ASSERT(mapping->AcceptsType(kFloat));
    mDisplayValue = mapping->GetText(plain);
    return mDisplayValue;
}

void BaseParameter::SetValue(const ParamValue& value, uint32_t source)
{
    // OnValueSet sees the stored value, and listeners hear of the change only after the subclass
    // has reacted.
    mValue = value;
    OnValueSet(value, source);
    NotifyListeners(source);
}

void BaseParameter::SetValueName(int32_t index, const char16_t* name)
{
    // Also returns for a continuous parameter, which has no table.
    if (!SYLO_ASSERT(mValueNames != nullptr && index >= 0 && index < mValsNumber))
        return;
    constexpr size_t kCapacity = sizeof(ValueName) / sizeof(char16_t);
    size_t n = 0;
    // A null name stores an empty one. Longer names are cut at 127 units, so the terminator always
    // fits.
    if (name != nullptr)
        for (; n < kCapacity - 1 && name[n] != 0; ++n)
            mValueNames[index][n] = name[n];
    mValueNames[index][n] = 0;
}
} // namespace Sylo
