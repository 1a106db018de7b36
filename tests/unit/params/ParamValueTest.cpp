/*
 * Tests ParamValue, a tagged value that holds a float, double, uint, 32- or 256-unit text,
 * 128-float array or sized byte block. The tests cover the serialised size per type, how text is
 * cut, raw-data round trips, reports on wrong-type access, deep copies and zero padding in
 * CopyRawDataTo.
 */
#include "WrapperLib/src/Params/ParamValue.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Sylo
{
namespace
{
// Builds text of a given length for the truncation cases.
std::u16string Repeat(char16_t c, size_t n)
{
    return std::u16string(n, c);
}
} // namespace

TEST(ParamValue, SerialisedSizesPerType)
{
    struct Case
    {
        int32_t mType;
        uint32_t mDataSize;
        uint32_t mBytes;
    };
    // Texts serialise their whole capacity at two bytes a unit (32 × 2 = 64, 256 × 2 = 512), and
    // the float array takes 128 × 4 = 512 bytes. Only kData takes the size passed to OfType.
    const Case cases[] = {{kFloat, 0, 4},          {kDouble, 0, 8},   {kString32, 0, 64},
                          {kString256, 0, 512},    {kFloatArray128, 0, 512},
                          {kUInt, 0, 4},           {kData, 384, 384}, {kData, 0, 0}};
    for (const auto& c : cases)
    {
        const ParamValue v = ParamValue::OfType(c.mType, c.mDataSize);
        uint32_t size = 0;
        const void* raw = v.GetRawData(size);
        EXPECT_EQ(size, c.mBytes) << c.mType;
        // Even an empty data block returns a non-null pointer.
        EXPECT_NE(raw, nullptr) << c.mType;
    }
}

TEST(ParamValue, TextKeepsCapacityMinusOneAndSerialisesWhole)
{
    TestSupport::AssertCapture capture;
    struct Case
    {
        size_t mLength;
        bool mLong;
        uint16_t mKept;
        int mReports;
    };
    // Each text keeps at most its capacity minus one (31 of 32, 255 of 256). A text up to its
    // capacity is cut without a report; longer ones (40, 300) are reported once.
    const Case cases[] = {{5, false, 5, 0},    {31, false, 31, 0},   {32, false, 31, 0},
                          {40, false, 31, 1},  {255, true, 255, 0},  {256, true, 255, 0},
                          {300, true, 255, 1}, {0, false, 0, 0}};
    for (const auto& c : cases)
    {
        // Clears the count so each case counts only its own reports.
        capture.Clear();
        const std::u16string text = Repeat(u'x', c.mLength);
        ParamValue v;
        v.SetString(text.c_str(), static_cast<uint32_t>(text.size()), c.mLong);
        // The long flag alone picks the type: 40 units with the flag false stay kString32 and are
        // cut to 31.
        EXPECT_EQ(v.GetType(), c.mLong ? kString256 : kString32);
        const BaseUnicodeString* s = c.mLong ? static_cast<const BaseUnicodeString*>(v.GetString256())
                                             : static_cast<const BaseUnicodeString*>(v.GetString32());
        EXPECT_EQ(s->GetLength(), c.mKept) << c.mLength;
        uint32_t size = 0;
        v.GetRawData(size);
        // The serialised size stays at full capacity whatever length is kept.
        EXPECT_EQ(size, c.mLong ? 512u : 64u);
        EXPECT_EQ(capture.Count(), c.mReports) << c.mLength;
    }

    // Text stops at its terminator.
    ParamValue v;
    // The count of 5 takes in the zero, and the copy stops there, after two units.
    v.SetString(u"ab\0cd", 5, false);
    EXPECT_EQ(v.GetString32()->ToU16String(), u"ab");
}

TEST(ParamValue, RawDataRoundTripsEveryType)
{
    std::vector<ParamValue> values;
    values.emplace_back(0.25f);
    values.push_back(ParamValue::FromDouble(-1.5e10));
    values.push_back(ParamValue::FromUInt(0xFFFFFFFFu));
    ParamValue s32;
    // The count of 8 is 5 units, 2 for the pair, and the terminating zero.
    s32.SetString(u"Lead \U0001F3B9", 8, false); // a character outside the BMP keeps both units
    values.push_back(s32);
    ParamValue s256;
    // 203 units, more than 128, so the round trip has to carry the full 512 bytes.
    const std::u16string longText = Repeat(u'q', 200) + u"end";
    s256.SetString(longText.c_str(), static_cast<uint32_t>(longText.size()), true);
    values.push_back(s256);
    float curve[128];
    for (int i = 0; i < 128; ++i)
        curve[i] = i / 127.0f;
    ParamValue arr;
    arr.SetFloatArray(curve);
    values.push_back(arr);
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    ParamValue data;
    data.SetData(bytes, 5);
    values.push_back(data);

    for (const auto& v : values)
    {
        uint32_t size = 0;
        const void* raw = v.GetRawData(size);
        // Copies the bytes into a separate buffer so the rebuilt value cannot read the source's
        // storage.
        std::vector<uint8_t> copy(static_cast<const uint8_t*>(raw), static_cast<const uint8_t*>(raw) + size);
        ParamValue back;
        back.SetFromRawData(copy.data(), v.GetType(), size);
        EXPECT_EQ(back, v) << "type " << v.GetType();
    }
    // The long text's tail past 128 units survives a round trip.
    EXPECT_EQ(values[4].GetString256()->GetLength(), 203);
}

TEST(ParamValue, RawDataOfTwoValuesDoesNotAlias)
{
    // Two values serialised one after the other keep their own bytes.
    const ParamValue a(1.0f);
    const ParamValue b(2.0f);
    uint32_t size = 0;
    // Both pointers are read only after both calls, so each value must hand out its own bytes, not
    // a shared buffer.
    const float* pa = static_cast<const float*>(a.GetRawData(size));
    const float* pb = static_cast<const float*>(b.GetRawData(size));
    EXPECT_EQ(*pa, 1.0f);
    EXPECT_EQ(*pb, 2.0f);
    const ParamValue c = ParamValue::FromUInt(7);
    const ParamValue d = ParamValue::FromUInt(9);
    const auto* pc = static_cast<const uint32_t*>(c.GetRawData(size));
    const auto* pd = static_cast<const uint32_t*>(d.GetRawData(size));
    EXPECT_EQ(*pc, 7u);
    EXPECT_EQ(*pd, 9u);
}

TEST(ParamValue, WrongTypeAccessReportsAndYieldsZero)
{
    TestSupport::AssertCapture capture;
    const ParamValue d = ParamValue::FromDouble(0.1);
    // Converting double to float (narrowing) and float to double (widening) are both allowed
    // without a report.
    EXPECT_EQ(d.GetFloat(), 0.1f); // narrowed
    EXPECT_EQ(ParamValue(0.5f).GetDouble(), 0.5);
    EXPECT_EQ(capture.Count(), 0);

    const ParamValue u = ParamValue::FromUInt(3);
    // A uint is not read as a float or a double: each call gives 0 and one report.
    EXPECT_EQ(u.GetFloat(), 0.0f);
    EXPECT_EQ(u.GetDouble(), 0.0);
    EXPECT_EQ(capture.CountOf("0"), 2);

    const ParamValue f(1.0f);
    // Each wrong getter gives 0 or nullptr and reports once, naming the type it needed.
    EXPECT_EQ(f.GetUInt(), 0u);
    EXPECT_EQ(f.GetString32(), nullptr);
    EXPECT_EQ(f.GetString256(), nullptr);
    EXPECT_EQ(f.GetFloatArray128(), nullptr);
    EXPECT_EQ(f.GetData(), nullptr);
    EXPECT_EQ(capture.CountOf("mType==kUInt"), 1);
    EXPECT_EQ(capture.CountOf("mType==kString32"), 1);
    EXPECT_EQ(capture.CountOf("mType==kString256"), 1);
    EXPECT_EQ(capture.CountOf("mType==kFloatArray128"), 1);
    EXPECT_EQ(capture.CountOf("mType==kData"), 1);

    ParamValue v(0.5f);
    // Neither the Reset with 9 nor raw data of type 0 changes the float: both the type and the 0.5
    // stay.
    v.Reset(9);
    v.SetFromRawData("abcd", 0, 4);
    EXPECT_EQ(v.GetType(), kFloat); // left as it was
    EXPECT_EQ(v.GetFloat(), 0.5f);
}

TEST(ParamValue, CopiesAreDeep)
{
    ParamValue a;
    a.SetString(u"one", 3, false);
    ParamValue b = a;
    b.GetString32()->Set(u"two", 3);
    EXPECT_EQ(a.GetString32()->ToU16String(), u"one");
    // Assigning to itself must not free the text before copying it.
    a = a; // self-assignment keeps the value
    EXPECT_EQ(a.GetString32()->ToU16String(), u"one");

    // A new float array starts zero-filled, which is why element 5 reads 0.0 below.
    ParamValue arr = ParamValue::OfType(kFloatArray128);
    ParamValue arr2(arr);
    arr2.GetFloatArray128()[5] = 1.0f;
    EXPECT_EQ(arr.GetFloatArray128()[5], 0.0f);
    EXPECT_NE(arr, arr2);

    // The 384-byte block starts zeroed. Assignment copies both the bytes and the size.
    ParamValue data = ParamValue::OfType(kData, 384);
    ParamValue data2;
    data2 = data;
    data2.GetData()[383] = 7;
    EXPECT_EQ(data.GetData()[383], 0);
    EXPECT_EQ(data2.GetDataSize(), 384u);
}

TEST(ParamValue, CopyRawDataToPadsTextWithZeros)
{
    ParamValue v;
    v.SetString(u"abc", 3, false);
    uint8_t buffer[64];
    std::memset(buffer, 0xEE, sizeof(buffer));
    // Returns the number of bytes written: the whole 64 for a 32-unit text.
    EXPECT_EQ(v.CopyRawDataTo(buffer, 64), 64u);
    // Each unit takes two bytes, low byte first here, so 'c' (unit 2) lands at byte 4.
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(buffer[4], 'c');
    // From byte 6, just after the three units, the 0xEE fill must be overwritten with zeros.
    for (int i = 6; i < 64; ++i)
        EXPECT_EQ(buffer[i], 0) << i;

    const ParamValue f(0.75f);
    float out = 0;
    EXPECT_EQ(f.CopyRawDataTo(&out, 4), 4u);
    EXPECT_EQ(out, 0.75f);
    uint8_t small[2] = {9, 9};
    // The return value is the number of bytes copied, cut to the caller's size: 2 of the float's
    // 4.
    EXPECT_EQ(f.CopyRawDataTo(small, 2), 2u); // never past the caller's buffer
}
} // namespace Sylo
