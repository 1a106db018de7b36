// Parameter objects built from the descriptor table: plain values, host texts and their parsing,
// display texts, listeners and how the host-visible value follows the change source.
#include "TextHelpers.h"
#include "WrapperLib/src/Params/InternalParam.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/VstParam.h"
#include "WrapperLib/src/VST3/ParameterListener.h"
#include "src/StaticLib/GuiMappings/SyloGuiMappingFactory.h"
#include "src/StaticLib/GuiMappings/SyloGuiMappings.h"
#include "src/StaticLib/PotardMappings/SyloPotardMappingFactory.h"
#include "src/StaticLib/SyloParamIds.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace Sylo
{
namespace
{
using namespace Steinberg;
using TestSupport::AssertCapture;
using TestSupport::TextOf;
using TestSupport::ToU16;
using TestSupport::ToUtf8;

// Builds VST parameter objects the way the controller does, with the product's factories.
class ParameterObjects : public ::testing::Test
{
protected:
    // Installs the product's GUI mapping singleton and keeps the curve factory, which Make uses to
    // build a curve for each descriptor.
    void SetUp() override
    {
        SyloGuiMappingFactory::GetOrCreateInstance();
        mCurves = SyloPotardMappingFactory::GetOrCreateInstance();
    }
    // The parameters hold raw pointers into mCurveObjects, so they must be released before the
    // curves are freed. Both singletons are then deleted so the next test installs its own.
    void TearDown() override
    {
        mParams.clear();
        mCurveObjects.clear();
        GuiMappingFactory::DeleteInstance();
        PotardMappingFactory::DeleteInstance();
    }

    // Looks up the descriptor for the id, builds its curve (owned by the fixture) and passes that
    // curve to the parameter. The parameter is a reference-counted SDK object, so it is freed with
    // release() rather than delete. The returned reference stays valid until TearDown.
    VstParam& Make(ParamId id)
    {
        const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(id);
        mCurveObjects.push_back(mCurves->Create(d.mCurveKind));
        auto* param = VstParam::FromDescriptor(id, d, mCurveObjects.back().get());
        mParams.emplace_back(param, [](VstParam* p) { p->release(); });
        return *param;
    }

    static std::string ToString(const VstParam& param, double normalized)
    {
        // The buffer is zeroed so the text stays terminated even if toString writes nothing.
        Vst::String128 text{};
        param.toString(normalized, text);
        return ToUtf8(reinterpret_cast<const char16_t*>(text));
    }

    static bool FromString(const VstParam& param, const std::string& text, double& normalized)
    {
        // The host side speaks UTF-16, so the test's UTF-8 text is widened first and kept alive
        // for the call.
        const std::u16string wide = ToU16(text);
        return param.fromString(reinterpret_cast<const Vst::TChar*>(wide.c_str()), normalized);
    }

    PotardMappingFactory* mCurves = nullptr;
    std::vector<std::unique_ptr<PotardMapping>> mCurveObjects;
    std::vector<std::unique_ptr<VstParam, void (*)(VstParam*)>> mParams;
};

TEST(ParameterPrecision, FollowsTheDisplayMaximum)
{
    // Display maxima above 1000 get 0 decimals, above 100 up to 1000 get 1, above 10 up to 100 get
    // 2, and 10 or less get 3. The pairs either side of 1000 pin down where the boundary falls.
    const std::map<float, int32_t> expected = {{7000.0f, 0}, {1000.1f, 0}, {1000.0f, 1}, {460.0f, 1},
                                               {100.0f, 2},  {24.0f, 2},    {10.0f, 3},   {1.0f, 3}};
    for (const auto& [max, precision] : expected)
        EXPECT_EQ(BaseParameter::PrecisionFor(max), precision) << max;
}

TEST_F(ParameterObjects, NumberMappingsTakeThePrecisionOfTheirRange)
{
    struct Case
    {
        ParamId mId;
        int32_t mPrecision;
    };
    // ENV1 Attack 0..7000, Master Tune 420..460, VCF Res 0..100, VCF Mode 0..1 (product mapping).
    for (const Case& c : {Case{SyloParamIds::kEnv1Attack, 0}, Case{SyloParamIds::kMasterTune, 1},
                          Case{SyloParamIds::kVcfRes, 2}})
    {
        auto* mapping = dynamic_cast<FloatStringGuiMapping*>(Make(c.mId).GetGuiMapping(0));
        ASSERT_NE(mapping, nullptr) << c.mId;
        EXPECT_EQ(mapping->GetPrecision(), c.mPrecision) << c.mId;
    }
    // VCF Mode gets the product's filter mapping instead of a number mapping, so it is checked by
    // kind rather than by precision.
    EXPECT_EQ(Make(SyloParamIds::kVcfMode).GetGuiMapping(0)->GetKind(), SyloGuiMappingKinds::kMultiModeFilterMode);
}

TEST_F(ParameterObjects, HostTextsOfContinuousAndDiscreteParameters)
{
    // Coarse has 48 steps from -24 to +24, so 0.5 is index 24, which is named "0", and positive
    // names carry a plus sign.
    VstParam& coarse = Make(SyloParamIds::kVco1FreqCoarse);
    EXPECT_EQ(ToString(coarse, 0.5), "0");
    EXPECT_EQ(ToString(coarse, 1.0), "+24");
    EXPECT_EQ(ToString(coarse, 0.0), "-24");
    // Master Tune is continuous over 420..460 and shown with four decimals, so 0.5 gives 440.
    VstParam& tune = Make(SyloParamIds::kMasterTune);
    EXPECT_EQ(ToString(tune, 0.5), "440.0000");
    EXPECT_EQ(ToString(tune, 0.0), "420.0000");
}

TEST_F(ParameterObjects, DiscreteHostTextClampsItsIndexAtBothEnds)
{
    VstParam& coarse = Make(SyloParamIds::kVco1FreqCoarse);
    // Out-of-range values clamp to the nearest end, and NaN is shown as the first entry.
    EXPECT_EQ(ToString(coarse, -0.5), "-24");
    EXPECT_EQ(ToString(coarse, 7.0), "+24");
    EXPECT_EQ(ToString(coarse, std::nan("")), "-24");
}

TEST_F(ParameterObjects, DiscreteTextParsesByNameThenByIndex)
{
    VstParam& coarse = Make(SyloParamIds::kVco1FreqCoarse);
    // Index 27 is the entry named "+3", because 27 - 24 = 3, and it normalises to 27/48.
    const double index27 = 27.0 / 48.0;
    struct Case
    {
        const char* mText;
        bool mAccepted;
        double mNormalized;
    };
    // Names are tried first, so "0" means index 24; "27" matches no name and is read as an index.
    // Anything past index 48 is refused, as is a non-name below zero, a number too large to read,
    // letters and empty text.
    for (const Case& c : {Case{"+3", true, index27}, Case{"27", true, index27}, Case{" 27", true, index27},
                          Case{"0", true, 24.0 / 48.0}, // the name "0" comes first: index 24
                          Case{"48", true, 1.0}, Case{"49", false, 0.0}, Case{"-25", false, 0.0},
                          Case{"99999999999999999999", false, 0.0}, Case{"abc", false, 0.0}, Case{"", false, 0.0}})
    {
        // A sentinel value, checked only on accepted rows, so a refusal may leave the output
        // untouched.
        double normalized = -7.0;
        EXPECT_EQ(FromString(coarse, c.mText, normalized), c.mAccepted) << c.mText;
        if (c.mAccepted)
        {
            EXPECT_DOUBLE_EQ(normalized, c.mNormalized) << c.mText;
        }
    }
    // An integer that is not a name and lies below the range is refused (it would give a
    // negative normalised value).
    VstParam& sync = Make(SyloParamIds::kVcoHardSync);
    double normalized = 0.0;
    EXPECT_FALSE(FromString(sync, "-1", normalized));
    // "ON" is a name of the two-state sync parameter and sits at its top, normalised 1.0.
    EXPECT_TRUE(FromString(sync, "ON", normalized));
    EXPECT_DOUBLE_EQ(normalized, 1.0);
}

TEST_F(ParameterObjects, ContinuousTextParsesANumberAndClampsTheResult)
{
    VstParam& tune = Make(SyloParamIds::kMasterTune);
    struct Case
    {
        const char* mText;
        bool mAccepted;
        double mNormalized;
    };
    // Values normalise over 420..460: 430 gives 10/40 = 0.25 and 450 gives 0.75. Values out of
    // range are clamped, not refused (500 and 1e9 give 1, -3 gives 0). NaN, infinity and text with
    // no number are refused.
    for (const Case& c : {Case{"440", true, 0.5}, Case{"430.0000", true, 0.25}, Case{"+450", true, 0.75},
                          Case{"500", true, 1.0}, Case{"-3", true, 0.0}, Case{"1e9", true, 1.0},
                          Case{"nan", false, 0.0}, Case{"inf", false, 0.0}, Case{"Hz", false, 0.0}})
    {
        double normalized = -7.0;
        EXPECT_EQ(FromString(tune, c.mText, normalized), c.mAccepted) << c.mText;
        if (c.mAccepted)
        {
            EXPECT_NEAR(normalized, c.mNormalized, 1e-6) << c.mText;
        }
    }
}

TEST_F(ParameterObjects, HostTextsIgnoreTheProcessLocale)
{
    TestSupport::ScopedCommaLocale locale;
    VstParam& tune = Make(SyloParamIds::kMasterTune);
    EXPECT_EQ(ToString(tune, 0.5), "440.0000");
    double normalized = 0.0;
    EXPECT_TRUE(FromString(tune, "430.5", normalized));
    // 430.5 is 10.5 above 420 out of a 40 range, and it parses with a dot even under a comma
    // locale.
    EXPECT_NEAR(normalized, 10.5 / 40.0, 1e-6);
    if (!locale.Switched())
        GTEST_SKIP() << "no locale with a decimal comma installed";
}

TEST_F(ParameterObjects, PlainValueAndConversionsFollowTheCurve)
{
    // VCF Freq 20..15000 on an exponential curve: toNormalized undoes toPlain.
    VstParam& freq = Make(SyloParamIds::kVcfFreq);
    // The curve is exponential, so only round trips and the end points are checked, within
    // tolerances suited to float curves.
    for (double x : {0.0, 0.1, 0.5, 0.9, 1.0})
        EXPECT_NEAR(freq.toNormalized(freq.toPlain(x)), x, 1e-4) << x;
    EXPECT_NEAR(freq.toPlain(0.0), 20.0, 1e-3);
    EXPECT_NEAR(freq.toPlain(1.0), 15000.0, 0.5);

    VstParam& coarse = Make(SyloParamIds::kVco1FreqCoarse);
    // 0.999 must already reach the top index 48, and 1.0 must not go one past it.
    coarse.SetValue(ParamValue(0.999f), ChangeSources::kHost);
    EXPECT_FLOAT_EQ(coarse.GetPlainValue(), 48.0f);
    coarse.SetValue(ParamValue(1.0f), ChangeSources::kHost);
    EXPECT_FLOAT_EQ(coarse.GetPlainValue(), 48.0f); // the top index, not one past it
    // The fraction of 24.9 is dropped: index 24 over 48 steps is exactly 0.5.
    EXPECT_DOUBLE_EQ(coarse.toNormalized(24.9), 0.5);
}

TEST_F(ParameterObjects, DisplayValuesByKind)
{
    VstParam& cell = Make(SyloParamIds::VoiceProgrammerCell(0, 0));
    // Per the comment on this line, normalised 0.75 gives a plain value of 0.5 for this cell.
    // Display kind 0 then uses the default mapping, while the plain and raw kinds return the
    // numbers themselves.
    cell.SetValue(ParamValue(0.75f), ChangeSources::kHost); // plain 0.5
    EXPECT_EQ(TextOf(cell.GetDisplayValue(0)), "+ 50%");
    EXPECT_EQ(TextOf(cell.GetDisplayValue(SyloGuiMappingKinds::kMultiTimbralCoarse)), "+ 12 semitones");
    EXPECT_FLOAT_EQ(cell.GetDisplayValue(ParamInterface::kDisplayPlainValue).GetFloat(), 0.5f);
    EXPECT_FLOAT_EQ(cell.GetDisplayValue(ParamInterface::kDisplayRawValue).GetFloat(), 0.75f);
    {
        AssertCapture capture;
        // Asking for a mapping kind the parameter does not have gives null and is reported.
        EXPECT_EQ(cell.GetGuiMapping(SyloGuiMappingKinds::kVco1MixKnob), nullptr);
        EXPECT_EQ(capture.CountOf("0"), 1);
    }
}

TEST_F(ParameterObjects, DiscreteDefaultMappingIsFoundInALaterSlot)
{
    // A discrete internal parameter whose text list sits after a number mapping.
    BaseParameter::Setup setup;
    // The id is built from the internal parameter base, so it does not clash with descriptor ids.
    setup.mId = InternalParamIds::kFirstInternalParamId | 0x100;
    setup.mIsDiscrete = true;
    setup.mStepCount = 2;
    setup.mGuiMappingKinds[0] = GuiMappingKinds::kFloatString;
    setup.mGuiMappingKinds[1] = GuiMappingKinds::kTextArray;
    InternalParam param(setup, u"Test");
    param.SetValueName(0, u"Low");
    param.SetValueName(1, u"Mid");
    param.SetValueName(2, u"High");
    // With 2 steps there are three names, and 0.5 selects index 1, "Mid".
    param.SetValue(ParamValue(0.5f), ChangeSources::kController);
    // For a discrete parameter, slot 0 resolves to the text list in slot 1 rather than the number
    // mapping in slot 0.
    GuiMapping* mapping = param.GetGuiMapping(0);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->GetKind(), GuiMappingKinds::kTextArray);
    EXPECT_EQ(TextOf(param.GetDisplayValue(0)), "Mid");
}

TEST_F(ParameterObjects, AFifthMappingIsRefused)
{
    BaseParameter::Setup setup;
    // All four slots are filled, so adding one more is reported once and then throws.
    setup.mGuiMappingKinds[0] = GuiMappingKinds::kFloatString;
    setup.mGuiMappingKinds[1] = GuiMappingKinds::kFloatString;
    setup.mGuiMappingKinds[2] = GuiMappingKinds::kFloatString;
    setup.mGuiMappingKinds[3] = GuiMappingKinds::kFloatString;
    InternalParam param(setup, u"Full");
    AssertCapture capture;
    EXPECT_THROW(param.AddGuiMapping(GuiMappingKinds::kFloatString), std::out_of_range);
    EXPECT_EQ(capture.Count(), 1);
}

struct Recorder : ParameterListener
{
    void OnParamChanged(ParamId id, const ParamValue& value, uint32_t source) override
    {
        // A value that is not a float is recorded as -99, so a change in type shows up in the
        // check.
        mCalls.push_back({id, value.GetType() == kFloat ? value.GetFloat() : -99.0f, source});
    }
    struct Call
    {
        ParamId mId;
        float mValue;
        uint32_t mSource;
    };
    std::vector<Call> mCalls;
};

TEST_F(ParameterObjects, ListenerAddedTwiceIsToldTwiceAndRemovedOnceForBoth)
{
    VstParam& param = Make(SyloParamIds::kVcfRes);
    Recorder a, b;
    // a is added twice, and b goes on the separate GUI list.
    param.AddListener(&a);
    param.AddGuiListener(&b);
    param.AddListener(&a);
    param.SetValue(ParamValue(0.25f), 7);
    ASSERT_EQ(a.mCalls.size(), 2u);
    ASSERT_EQ(b.mCalls.size(), 1u);
    EXPECT_EQ(a.mCalls[0].mSource, 7u);
    EXPECT_FLOAT_EQ(a.mCalls[0].mValue, 0.25f);
    // One removal takes away both registrations of a, while b keeps hearing changes.
    param.RemoveListener(&a);
    param.SetValue(ParamValue(0.5f), 7);
    EXPECT_EQ(a.mCalls.size(), 2u);
    EXPECT_EQ(b.mCalls.size(), 2u);
    EXPECT_TRUE(param.RemoveGuiListener(&b));
}

// Counts what the SDK parameter tells its dependents.
class WatchedParam : public VstParam
{
public:
    using VstParam::VstParam;
    // updateDone is how the SDK parameter tells its dependents about a change. Counting it shows
    // which sources change the value silently.
    void updateDone(Steinberg::int32) SMTG_OVERRIDE { ++mChanges; }
    int mChanges = 0;
};

TEST_F(ParameterObjects, HostAndStateSourcesSetTheHostValueQuietly)
{
    VstParam::HostSetup host;
    host.mTitle = u"Watched";
    host.mDefault = 0.5f;
    host.mHostDefault = 0.5f;
    BaseParameter::Setup setup;
    setup.mId = 3;
    IPtr<WatchedParam> param = owned(new WatchedParam(host, setup));

    // State restore and host changes set the normalised value without notifying dependents, so the
    // count stays zero.
    param->SetValue(ParamValue(0.25f), ChangeSources::kStateRestore);
    EXPECT_DOUBLE_EQ(param->getNormalized(), 0.25);
    param->SetValue(ParamValue::FromDouble(0.75), ChangeSources::kHost);
    EXPECT_DOUBLE_EQ(param->getNormalized(), 0.75);
    EXPECT_EQ(param->mChanges, 0);

    // A GUI listener source notifies dependents exactly once.
    param->SetValue(ParamValue(0.5f), ChangeSources::kFirstGuiListener);
    EXPECT_DOUBLE_EQ(param->getNormalized(), 0.5);
    EXPECT_EQ(param->mChanges, 1);
    // setNormalized clamps what other sources set.
    param->SetValue(ParamValue(-1.0f), ChangeSources::kController);
    EXPECT_DOUBLE_EQ(param->getNormalized(), 0.0);
    EXPECT_FLOAT_EQ(param->GetValue().GetFloat(), 0.0f);
}

TEST_F(ParameterObjects, ForwardingParameterKeepsItsStoredDefaultButShowsTheHostANormalisedOne)
{
    // The helper's id is the MIDI CC base plus 74, and its title is built from that CC number.
    VstParam& helper = Make(VstParamIds::kFirstMidiCcHelper + 74);
    EXPECT_EQ(ToUtf8(helper.GetTitle()), "MIDICC 74 Assignment Helper");
    EXPECT_DOUBLE_EQ(helper.getInfo().defaultNormalizedValue, 0.0);
    EXPECT_DOUBLE_EQ(helper.getNormalized(), 0.0);
    // A state restore that stores -1 ("no value yet") still leaves the host a normalised value.
    helper.SetValue(ParamValue(-1.0f), ChangeSources::kStateRestore);
    EXPECT_DOUBLE_EQ(helper.getNormalized(), 0.0);
}
} // namespace
} // namespace Sylo
