#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "WrapperLib/src/Preset/UnicodeString.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace Sylo
{
namespace
{
template <class T>
class UnicodeStringCapacity : public ::testing::Test
{
};
using Capacities = ::testing::Types<UnicodeString<2>, UnicodeString<128>, UnicodeString<1024>>;
TYPED_TEST_SUITE(UnicodeStringCapacity, Capacities);

std::u16string Units(size_t count, char16_t first = u'a')
{
    std::u16string text;
    for (size_t i = 0; i < count; ++i)
        text.push_back(char16_t(first + i % 26));
    return text;
}
} // namespace

TYPED_TEST(UnicodeStringCapacity, SetAppendAndSetFromBufferAtTheCapacity)
{
    constexpr size_t n = TypeParam::kCapacity;
    TestSupport::AssertCapture capture;
    TypeParam s;
    EXPECT_EQ(s.GetCapacity(), n);

    // N units fit; N + 1 are refused with a report and the old text stays.
    const std::u16string full = Units(n);
    EXPECT_TRUE(s.Set(full.data(), n));
    EXPECT_EQ(s.ToU16String(), full);
    const std::u16string tooLong = Units(n + 1, u'A');
    EXPECT_FALSE(s.Set(tooLong.data(), n + 1));
    EXPECT_EQ(s.ToU16String(), full);
    EXPECT_EQ(capture.CountOf("0"), 1);

    // Append to exactly N succeeds; one more unit fails silently and changes nothing.
    TypeParam head(Units(n - 1));
    TypeParam one(u"x");
    EXPECT_TRUE(head.Append(one));
    EXPECT_EQ(head.GetLength(), n);
    EXPECT_FALSE(head.Append(one));
    EXPECT_EQ(head.GetLength(), n);
    EXPECT_EQ(head.ToU16String(), Units(n - 1) + u"x");
    EXPECT_EQ(capture.Count(), 1);

    // SetFromBuffer stops at a zero unit and at maxCount.
    const std::u16string longer = Units(n + 10);
    TypeParam fromBuffer;
    EXPECT_TRUE(fromBuffer.SetFromBuffer(longer.c_str(), n));
    EXPECT_EQ(fromBuffer.GetLength(), n);
    const std::u16string withZero = std::u16string(u"ab") + char16_t(0) + u"cd";
    EXPECT_TRUE(fromBuffer.SetFromBuffer(withZero.c_str(), withZero.size()));
    EXPECT_EQ(fromBuffer.ToU16String(), u"ab");
}

TYPED_TEST(UnicodeStringCapacity, JuceTextRoundTripCountsUtf16Units)
{
    constexpr size_t n = TypeParam::kCapacity;
    TestSupport::AssertCapture capture;
    // A character outside the basic plane is two units: it fits exactly into a capacity of 2.
    const std::u16string piano = u"\U0001F3B9";
    TypeParam s;
    ASSERT_TRUE(s.Set(piano.data(), piano.size()));
    const juce::String juceText = ToJuceString(s);
    EXPECT_EQ(juceText.length(), 1); // one code point
    TypeParam back;
    EXPECT_TRUE(SetFromJuceString(back, juceText));
    EXPECT_EQ(back.GetLength(), 2);
    EXPECT_EQ(back.ToU16String(), piano);

    // Text of N units converts; N + 1 units is refused with a report and leaves the string empty.
    const std::u16string full = Units(n - 2) + piano;
    TypeParam fits;
    ASSERT_TRUE(fits.Set(full.data(), full.size()));
    TypeParam copy;
    EXPECT_TRUE(SetFromJuceString(copy, ToJuceString(fits)));
    EXPECT_EQ(copy, fits);
    const juce::String tooLong = ToJuceString(fits) + "z";
    EXPECT_FALSE(SetFromJuceString(copy, tooLong));
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(capture.CountOf("0"), 1);
}

TEST(UnicodeStringJuce, NamesWithSurrogatePairsSurviveTheToolkit)
{
    const UnicodeString<128> name(u"Bass \U0001D11E Keys");
    EXPECT_EQ(name.GetLength(), 12);
    const UnicodeString<128> back = FromJuceString<128>(ToJuceString(name));
    EXPECT_EQ(back, name);
    EXPECT_EQ(ToJuceString(name).toStdString(), "Bass \xF0\x9D\x84\x9E Keys");
}
} // namespace Sylo
