// Display texts of every mapping kind against worked examples, the text cache and the factories.
#include "TextHelpers.h"
#include "src/StaticLib/GuiMappings/SyloGuiMappingFactory.h"
#include "src/StaticLib/GuiMappings/SyloGuiMappings.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Sylo
{
namespace
{
using TestSupport::AssertCapture;
using TestSupport::TextOf;

// One worked example: the mapping kind, the precision handed to the factory, the plain value and
// the exact text expected for it.
struct TextCase
{
    int32_t mKind;
    int32_t mPrecision;
    float mPlain;
    const char* mText;
};

// Builds a mapping through the product factory with no value-name table, so table-based kinds are
// not reachable through it. Per the examples below, precision 0 on the number kind picks decimals
// from the value's size. A kind the factory does not know gives null, which callers check before
// use.
std::unique_ptr<GuiMapping> Make(int32_t kind, int32_t precision = 0)
{
    SyloGuiMappingFactory factory;
    return factory.Create(kind, nullptr, 0, precision);
}

class MappingTexts : public ::testing::TestWithParam<TextCase>
{
};

// The kind must survive the factory unchanged, and the plain value is printed on failure so a
// broken row can be found among the examples.
TEST_P(MappingTexts, ConvertsThePlainValueToTheExpectedText)
{
    const TextCase& c = GetParam();
    auto mapping = Make(c.mKind, c.mPrecision);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->GetKind(), c.mKind);
    EXPECT_EQ(TextOf(mapping->GetText(ParamValue(c.mPlain))), c.mText) << "plain " << c.mPlain;
}

using namespace SyloGuiMappingKinds;
// The generic float-to-string kind, which the product factory also creates alongside its own
// kinds.
constexpr int32_t kNumber = GuiMappingKinds::kFloatString;

// With automatic precision, decimals shrink as the size grows: 0.5 gives "0.500", 7.25 gives
// "7.25" and 440 gives "440". 99.96 gives "100.0" because its precision is picked before rounding.
// On the bipolar knobs, the sign picks the label and the magnitude picks the decimals, and zero
// shows the left label. On the filter mode, 0.175, 0.5875 and 1.0 are pure low-pass, notch and
// high-pass, with linear blends between them. For example, 0.2 is (0.2-0.175)/0.4125, about 6% of
// the way from low-pass to notch.
INSTANTIATE_TEST_SUITE_P(
    Examples, MappingTexts,
    ::testing::Values(
        // Numbers, automatic precision by size.
        TextCase{kNumber, 0, 0.5f, "0.500"}, TextCase{kNumber, 0, 7.25f, "7.25"},
        TextCase{kNumber, 0, 42.3f, "42.3"}, TextCase{kNumber, 0, 440.0f, "440"},
        TextCase{kNumber, 0, 0.999f, "0.999"}, TextCase{kNumber, 0, 1.0f, "1.00"},
        TextCase{kNumber, 0, -5.0f, "-5.000"}, TextCase{kNumber, 0, 99.96f, "100.0"},
        TextCase{kNumber, 0, 100.0f, "100"},
        // Numbers, fixed precision.
        TextCase{kNumber, 1, 440.0f, "440.0"}, TextCase{kNumber, 3, 0.25f, "0.250"},
        // Voice-programmer values.
        TextCase{kMultiTimbralPercent, 0, 0.5f, "+ 50%"}, TextCase{kMultiTimbralPercent, 0, -0.256f, "- 26%"},
        TextCase{kMultiTimbralPercent, 0, 0.0f, "+ 0%"}, TextCase{kMultiTimbralPercent, 0, -0.004f, "- 0%"},
        TextCase{kMultiTimbralCoarse, 0, 0.5f, "+ 12 semitones"},
        TextCase{kMultiTimbralCoarse, 0, -1.0f, "- 24 semitones"},
        // Bipolar knobs.
        TextCase{kVco1MixKnob, 0, -45.0f, "Saw: 45%"}, TextCase{kVco1MixKnob, 0, 0.5f, "Pulse: 0.50%"},
        TextCase{kVco1MixKnob, 0, 3.26f, "Pulse: 3.3%"}, TextCase{kVco1MixKnob, 0, 0.0f, "Saw: 0%"},
        TextCase{kVco1MixKnob, 0, 100.0f, "Pulse: 100%"}, TextCase{kVco2MixKnob, 0, -0.25f, "Saw: 0.25%"},
        TextCase{kSubOscNoiseMixKnob, 0, -12.0f, "Sub Osc: 12%"},
        TextCase{kSubOscNoiseMixKnob, 0, 7.0f, "Noise: 7.0%"}, TextCase{kVco1ModKnob, 0, -100.0f, "Freq: 100%"},
        TextCase{kVco2ModKnob, 0, 50.0f, "PWM: 50%"},
        // Filter mode.
        TextCase{kMultiModeFilterMode, 0, 0.17f, "Band-pass"},
        TextCase{kMultiModeFilterMode, 0, 0.175f, "100% Low-pass"},
        TextCase{kMultiModeFilterMode, 0, 0.2f, "94% Low-pass 6% Notch"},
        TextCase{kMultiModeFilterMode, 0, 0.38125f, "50% Low-pass 50% Notch"},
        TextCase{kMultiModeFilterMode, 0, 0.5f, "21% Low-pass 79% Notch"},
        TextCase{kMultiModeFilterMode, 0, 0.5875f, "100% Notch"},
        TextCase{kMultiModeFilterMode, 0, 0.75f, "61% Notch 39% High-pass"},
        TextCase{kMultiModeFilterMode, 0, 0.99f, "2% Notch 98% High-pass"},
        TextCase{kMultiModeFilterMode, 0, 1.0f, "100% High-pass"}));

// The capture is made inside the loop, so each value, both above the top and NaN, must raise
// exactly one report of its own.
TEST(GuiMapping, FilterModeOutsideItsRangeReportsAndShowsAnErrorText)
{
    for (float v : {1.01f, std::numeric_limits<float>::quiet_NaN()})
    {
        AssertCapture capture;
        auto mapping = Make(kMultiModeFilterMode);
        EXPECT_EQ(TextOf(mapping->GetText(ParamValue(v))), "##ERROR##");
        EXPECT_EQ(capture.Count(), 1);
    }
}

// Unlike the filter mode, NaN here is not reported. It falls through to the left label with a zero
// amount.
TEST(GuiMapping, BipolarKnobShowsTheLeftLabelForNotANumber)
{
    auto mapping = Make(kVco1MixKnob);
    EXPECT_EQ(TextOf(mapping->GetText(ParamValue(std::numeric_limits<float>::quiet_NaN()))), "Saw: 0%");
}

// A mapping that counts its conversions shows the cache at work.
class CountingMapping : public FloatStringGuiMapping
{
public:
    // Fixed precision 2, so the expected texts below need no automatic choice.
    CountingMapping() : FloatStringGuiMapping(2) {}
    // GetText calls Convert only when the value differs from the one it last converted, so
    // counting calls here measures the cache.
    void Convert(const ParamValue& plain) override
    {
        ++mConversions;
        FloatStringGuiMapping::Convert(plain);
    }
    int mConversions = 0;
};

// The cache compares whole values, including their type, not just the number they hold.
TEST(GuiMapping, SameValueConvertsOnceAndAChangedValueAgain)
{
    CountingMapping mapping;
    EXPECT_EQ(TextOf(mapping.GetText(ParamValue(1.5f))), "1.50");
    EXPECT_EQ(TextOf(mapping.GetText(ParamValue(1.5f))), "1.50");
    EXPECT_EQ(mapping.mConversions, 1);
    EXPECT_EQ(TextOf(mapping.GetText(ParamValue(2.5f))), "2.50");
    EXPECT_EQ(mapping.mConversions, 2);
    // A double of the same number is a different value: converted again, same text.
    EXPECT_EQ(TextOf(mapping.GetText(ParamValue::FromDouble(2.5))), "2.50");
    EXPECT_EQ(mapping.mConversions, 3);
}

// An unsigned value is not what a number mapping expects. It is reported twice and shown as zero
// at the mapping's precision 1.
TEST(GuiMapping, ValueOfAnotherTypeReportsAndConvertsAsZero)
{
    AssertCapture capture;
    auto mapping = Make(kNumber, 1);
    EXPECT_EQ(TextOf(mapping->GetText(ParamValue::FromUInt(7))), "0.0");
    EXPECT_EQ(capture.Count(), 2); // the type check, then the float accessor
}

TEST(GuiMapping, TextListShowsTheEntryAtTheTruncatedIndex)
{
    // The table has three entries, and the count passed to the factory must match it, because it
    // bounds the index check.
    static const TextArrayGuiMapping::ValueName kNames[3] = {u"Saw", u"Square", u"Noise"};
    GuiMappingFactory factory;
    auto mapping = factory.Create(GuiMappingKinds::kTextArray, kNames, 3, 0);
    ASSERT_NE(mapping, nullptr);
    // 2.7 truncates to index 2; it does not round to 3, which would be out of range.
    EXPECT_EQ(TextOf(mapping->GetText(ParamValue(2.7f))), "Noise");
    EXPECT_EQ(TextOf(mapping->GetText(ParamValue(0.0f))), "Saw");

    // Outside the table: reported, and no text rather than a read past its end.
    for (float v : {3.0f, -1.0f, 1e9f})
    {
        AssertCapture capture;
        // 3.0 is one past the end, and -1 and 1e9 are far outside. Each one gives empty text with
        // a single report.
        EXPECT_EQ(TextOf(mapping->GetText(ParamValue(v))), "") << v;
        EXPECT_EQ(capture.Count(), 1);
    }
}

// The assertions run before the skip, so they hold whether or not the comma locale could be
// installed; the skip only flags that the locale part went untested.
TEST(GuiMapping, NumbersIgnoreTheProcessLocale)
{
    TestSupport::ScopedCommaLocale locale;
    auto number = Make(kNumber, 2);
    auto mix = Make(kVco1MixKnob);
    EXPECT_EQ(TextOf(number->GetText(ParamValue(3.25f))), "3.25");
    EXPECT_EQ(TextOf(mix->GetText(ParamValue(0.5f))), "Pulse: 0.50%");
    if (!locale.Switched())
        GTEST_SKIP() << "no locale with a decimal comma installed";
}

TEST(GuiMappingFactory, GenericFactoryKnowsOnlyTheGenericKinds)
{
    GuiMappingFactory generic;
    // The generic factory returns null for kNone without a report, but a product kind it does not
    // know is reported once.
    EXPECT_EQ(generic.Create(GuiMappingKinds::kNone, nullptr, 0, 0), nullptr);
    {
        AssertCapture capture;
        EXPECT_EQ(generic.Create(kMultiModeFilterMode, nullptr, 0, 0), nullptr);
        EXPECT_EQ(capture.Count(), 1);
    }
    SyloGuiMappingFactory product;
    // This loop treats every kind from kMultiModeFilterMode to kVco2ModKnob as one consecutive
    // block the product factory must build.
    for (int32_t kind = kMultiModeFilterMode; kind <= kVco2ModKnob; ++kind)
    {
        auto mapping = product.Create(kind, nullptr, 0, 0);
        ASSERT_NE(mapping, nullptr) << kind;
        EXPECT_EQ(mapping->GetKind(), kind);
    }
    // The precision argument reaches the number mapping unchanged, which the cast below relies on
    // to read it back.
    auto number = product.Create(kNumber, nullptr, 0, 2);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(static_cast<FloatStringGuiMapping*>(number.get())->GetPrecision(), 2);
}

// The factory is a process-wide singleton. Once the generic one is installed, asking the product
// class for an instance returns the installed generic one and reports the clash once. The test
// deletes the instance at the end so later tests start with none installed.
TEST(GuiMappingFactory, ProductFactoryNextToAnotherInstalledOneIsReported)
{
    GuiMappingFactory::DeleteInstance();
    GuiMappingFactory::GetOrCreateInstance(); // the generic one
    {
        AssertCapture capture;
        GuiMappingFactory* installed = SyloGuiMappingFactory::GetOrCreateInstance();
        EXPECT_EQ(capture.Count(), 1);
        EXPECT_EQ(dynamic_cast<SyloGuiMappingFactory*>(installed), nullptr);
    }
    GuiMappingFactory::DeleteInstance();
    EXPECT_NE(dynamic_cast<SyloGuiMappingFactory*>(SyloGuiMappingFactory::GetOrCreateInstance()), nullptr);
    // Any installed factory serves a parameter object.
    EXPECT_EQ(GuiMappingFactory::GetOrCreateInstance(), GuiMappingFactory::GetInstance());
    GuiMappingFactory::DeleteInstance();
}
} // namespace
} // namespace Sylo
