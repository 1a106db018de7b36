/*
 * Tests UnicodeString<N>, fixed-capacity UTF-16 text: how Set and Append respect the capacity, how
 * SetFromBuffer stops, exact comparison, and surrogate pairs kept as two units.
 */
#include "WrapperLib/src/Preset/UnicodeString.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace Sylo
{
TEST(UnicodeString, SetAndAppendRespectCapacity)
{
    TestSupport::AssertCapture capture;
    UnicodeString<4> s;
    // With capacity 4, exactly four units fit.
    EXPECT_TRUE(s.Set(u"abcd", 4));
    EXPECT_FALSE(s.Set(u"vwxyz", 5)); // one too many: old text kept
    EXPECT_EQ(s.ToU16String(), u"abcd");
    // The refused Set is reported once.
    EXPECT_EQ(capture.CountOf("0"), 1);

    UnicodeString<4> a(u"ab");
    const UnicodeString<4> b(u"cde");
    // A refused Append is not reported, so the count of 1 below is only the Set's.
    EXPECT_FALSE(a.Append(b)); // would reach 5: unchanged, not reported
    EXPECT_EQ(a.ToU16String(), u"ab");
    EXPECT_TRUE(a.Append(u"cd", 2));
    EXPECT_EQ(a.ToU16String(), u"abcd");
    EXPECT_EQ(capture.Count(), 1);
}

TEST(UnicodeString, SetFromBufferStopsAtZeroOrMax)
{
    std::u16string forty(40, u'n');
    UnicodeString<128> s;
    // Stops at the count given, 32 of the 40 units, since no zero comes first.
    EXPECT_TRUE(s.SetFromBuffer(forty.c_str(), 32));
    EXPECT_EQ(s.GetLength(), 32);
    EXPECT_TRUE(s.SetFromBuffer(u"ab\0cd", 5));
    EXPECT_EQ(s.GetLength(), 2);
}

TEST(UnicodeString, ComparesExactlyAndKeepsSurrogatePairs)
{
    const UnicodeString<128> a(u"Bass");
    const UnicodeString<128> b(u"bass");
    EXPECT_NE(a, b);
    EXPECT_EQ(a, UnicodeString<128>(u"Bass"));
    const UnicodeString<128> c(u"Pad \U0001F3B9");
    // GetLength counts UTF-16 units: 4 plus 2 for the pair.
    EXPECT_EQ(c.GetLength(), 6);
    EXPECT_EQ(c.ToU16String(), u"Pad \U0001F3B9");
}
} // namespace Sylo
