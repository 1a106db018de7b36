#pragma once
// The controller's parameter objects: one per parameter, holding the current value, computing the
// plain value and the display texts, carrying the knob curve and the text mappings, and telling
// their listeners about every change with its change source.
#include "WrapperLib/src/GuiMappings/GuiMapping.h"
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/Params/ParamValue.h"
#include "WrapperLib/src/PotardMappings/PotardMapping.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Sylo
{
class ParameterListener;

class ParamInterface
{
public:
    // GetDisplayValue kinds besides the mapping kinds.
    static constexpr int32_t kDisplayRawValue = -2;   // a copy of the value
    static constexpr int32_t kDisplayPlainValue = -1; // the plain value as kFloat

    virtual void AddListener(ParameterListener* listener) = 0;
    // Removes every entry of the listener.
    virtual void RemoveListener(ParameterListener* listener) = 0;
    virtual GuiMapping* GetGuiMapping(int32_t kind) = 0;
    virtual const PotardMapping* GetPotardMapping() const = 0;
    virtual const ParamValue& GetDisplayValue(int32_t kind) = 0;
    virtual const ParamValue& GetValue() = 0;
    virtual float GetPlainValue() = 0;
    virtual ~ParamInterface() = default;
};

class BaseParameter : public ParamInterface
{
public:
    static constexpr int32_t kNumGuiMappings = 4;
    using ValueName = char16_t[128];

    struct Setup
    {
        ParamId mId = 0;
        bool mIsDiscrete = false;
        int32_t mStepCount = 0; // number of values - 1
        float mDisplayMin = 0.0f;
        float mDisplayMax = 1.0f;
        int32_t mGuiMappingKinds[kNumGuiMappings] = {0, -1, -1, -1};
        const PotardMapping* mCurve = nullptr; // shared, not owned
    };

    explicit BaseParameter(const Setup& setup);
    ~BaseParameter() override;
    BaseParameter(const BaseParameter&) = delete;
    BaseParameter& operator=(const BaseParameter&) = delete;

    void AddListener(ParameterListener* listener) override;
    void RemoveListener(ParameterListener* listener) override;
    GuiMapping* GetGuiMapping(int32_t kind) override;
    const PotardMapping* GetPotardMapping() const override { return mCurve; }
    const ParamValue& GetDisplayValue(int32_t kind) override;
    float GetPlainValue() override;

    virtual void NotifyListeners(uint32_t source);
    // Creates a mapping of that kind (no value names, precision 0) in the first free slot.
    virtual void AddGuiMapping(int32_t kind);
    virtual void AddGuiListener(ParameterListener* listener);
    virtual bool RemoveGuiListener(ParameterListener* listener);
    // Called after the value changed (before the listeners are told).
    virtual void OnValueSet(const ParamValue& value, uint32_t source) = 0;
    virtual const char16_t* GetTitle() const = 0;

    // Stores a deep copy, then OnValueSet, then tells the listeners.
    void SetValue(const ParamValue& value, uint32_t source);

    ParamId GetId() const { return mId; }
    bool IsDiscrete() const { return mIsDiscrete; }
    int32_t GetValueCount() const { return mValsNumber; }
    int32_t GetStepCount() const { return mValsNumber - 1; }
    float GetDisplayMin() const { return mDisplayMin; }
    float GetDisplayMax() const { return mDisplayMax; }

    // The value-name table of a discrete parameter (GetValueCount() entries, empty at first).
    const ValueName* GetValueNames() const { return mValueNames.get(); }
    // Copies one value name (cut to 127 units); an index outside the table reports.
    void SetValueName(int32_t index, const char16_t* name);

    // The number precision given to number mappings for a display maximum: 0 (automatic) above
    // 1000, 1 above 100, 2 above 10, otherwise 3.
    static int32_t PrecisionFor(float displayMax);

protected:
    // Plain value of a normalised value: a value index for a discrete parameter, the display
    // range through the knob curve for a continuous one.
    double NormalizedToPlain(double normalized) const;
    double PlainToNormalized(double plain) const;

    ParamId mId;
    bool mIsDiscrete;
    int32_t mValsNumber;
    float mDisplayMin;
    float mDisplayMax;
    std::vector<ParameterListener*> mListeners; // not owned
    std::unique_ptr<GuiMapping> mGuiMappings[kNumGuiMappings];
    const PotardMapping* mCurve;
    std::unique_ptr<ValueName[]> mValueNames;
    ParamValue mValue;
    ParamValue mDisplayValue;

private:
    void PutGuiMapping(std::unique_ptr<GuiMapping> mapping);
};
} // namespace Sylo
