#pragma once
// The parameter object of a host-visible parameter: the SDK parameter that the host sees (info and
// normalised value) and the controller's parameter object in one.
#include "WrapperLib/src/Params/BaseParameter.h"

#include "public.sdk/source/vst/vstparameters.h"

namespace Sylo
{
struct ParamDescriptor;

class VstParam : public Steinberg::Vst::Parameter, public BaseParameter
{
public:
    struct HostSetup
    {
        const char16_t* mTitle = u"";
        const char16_t* mUnitLabel = u"";
        float mDefault = 0.0f;     // as stored (may be outside 0..1: -1 means "no value yet")
        float mHostDefault = 0.0f; // what the host is told: within 0..1
        int32_t mHostFlags = 0;
        int32_t mUnit = 0;
    };

    VstParam(const HostSetup& host, const Setup& setup);

    // Builds the object of a VST id from its descriptor (value names included).
    static VstParam* FromDescriptor(ParamId id, const ParamDescriptor& descriptor, const PotardMapping* curve);

    // The host-visible normalised value, stored as kFloat.
    const ParamValue& GetValue() override;
    // Sources 0 (host) and 1 (state restore) set the host-visible value quietly; every other
    // source goes through setNormalized, which informs the SDK parameter's dependents.
    void OnValueSet(const ParamValue& value, uint32_t source) override;
    const char16_t* GetTitle() const override { return info.title; }

    void toString(Steinberg::Vst::ParamValue valueNormalized, Steinberg::Vst::String128 string) const SMTG_OVERRIDE;
    bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& valueNormalized) const SMTG_OVERRIDE;
    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue valueNormalized) const SMTG_OVERRIDE;
    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plainValue) const SMTG_OVERRIDE;

    static constexpr int32_t kStringPrecision = 4;
};
} // namespace Sylo
