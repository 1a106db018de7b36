#pragma once
// The product's value-to-text mappings: the filter mode knob, the voice-programmer values and the
// bipolar mix and modulation knobs.
#include "WrapperLib/src/GuiMappings/GuiMapping.h"

namespace Sylo
{
namespace SyloGuiMappingKinds
{
enum : int32_t
{
    kMultiModeFilterMode = 4096,
    kMultiTimbralPercent = 4097,
    kMultiTimbralCoarse = 4098,
    kVco1MixKnob = 4099,
    kVco2MixKnob = 4100,
    kSubOscNoiseMixKnob = 4101,
    kVco1ModKnob = 4102,
    kVco2ModKnob = 4103,
};
} // namespace SyloGuiMappingKinds

// Filter mode 0..1: band-pass below 0.175, then a blend from low-pass through notch to high-pass.
class MultiModeFilterModeGuiMapping : public GuiMapping
{
public:
    static constexpr float kBandPassEnd = 0.175f;
    static constexpr float kNotchPoint = (kBandPassEnd + 1.0f) * 0.5f;
    static constexpr float kScale = 1.2121212f; // 1 / (1 - 0.175)

    int32_t GetKind() const override { return SyloGuiMappingKinds::kMultiModeFilterMode; }
    void Convert(const ParamValue& plainValue) override;
};

// A voice-programmer value -1..1 as a signed percentage.
class MultiTimbralPercentGuiMapping : public GuiMapping
{
public:
    int32_t GetKind() const override { return SyloGuiMappingKinds::kMultiTimbralPercent; }
    void Convert(const ParamValue& plainValue) override;
};

// A voice-programmer value -1..1 as signed semitones (±24).
class MultiTimbralCoarseGuiMapping : public GuiMapping
{
public:
    int32_t GetKind() const override { return SyloGuiMappingKinds::kMultiTimbralCoarse; }
    void Convert(const ParamValue& plainValue) override;
};

// A knob -100..100 that blends two things: the left label below 0, the right one above.
class BipolarKnobGuiMapping : public GuiMapping
{
public:
    BipolarKnobGuiMapping(int32_t kind, const char16_t* leftLabel, const char16_t* rightLabel)
        : mKind(kind), mLeftLabel(leftLabel), mRightLabel(rightLabel)
    {
    }
    int32_t GetKind() const override { return mKind; }
    void Convert(const ParamValue& plainValue) override;

private:
    int32_t mKind;
    const char16_t* mLeftLabel;
    const char16_t* mRightLabel;
};

class Vco1MixKnobGuiMapping : public BipolarKnobGuiMapping
{
public:
    Vco1MixKnobGuiMapping() : BipolarKnobGuiMapping(SyloGuiMappingKinds::kVco1MixKnob, u"Saw", u"Pulse") {}
};

class Vco2MixKnobGuiMapping : public BipolarKnobGuiMapping
{
public:
    Vco2MixKnobGuiMapping() : BipolarKnobGuiMapping(SyloGuiMappingKinds::kVco2MixKnob, u"Saw", u"Pulse") {}
};

class SubOscNoiseMixKnobGuiMapping : public BipolarKnobGuiMapping
{
public:
    SubOscNoiseMixKnobGuiMapping()
        : BipolarKnobGuiMapping(SyloGuiMappingKinds::kSubOscNoiseMixKnob, u"Sub Osc", u"Noise")
    {
    }
};

class Vco1ModKnobGuiMapping : public BipolarKnobGuiMapping
{
public:
    Vco1ModKnobGuiMapping() : BipolarKnobGuiMapping(SyloGuiMappingKinds::kVco1ModKnob, u"Freq", u"PWM") {}
};

class Vco2ModKnobGuiMapping : public BipolarKnobGuiMapping
{
public:
    Vco2ModKnobGuiMapping() : BipolarKnobGuiMapping(SyloGuiMappingKinds::kVco2ModKnob, u"Freq", u"PWM") {}
};
} // namespace Sylo
