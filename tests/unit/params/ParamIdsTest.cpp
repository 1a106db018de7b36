/*
 * Checks the helpers that map internal parameter ids: the top bit that separates internal ids from
 * host ids, the first and last id of each block kind, the size of each internal id, and the
 * listener-id counter. Each test walks a table of cases. An AssertCapture in scope counts the
 * reports raised meanwhile, so the test can check exactly how many bad inputs were reported.
 */
#include "WrapperLib/src/Params/ParamIds.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

namespace Sylo
{
using namespace InternalParamIds;

TEST(ParamIds, BitThirtyOneAloneTellsInternalFromHost)
{
    struct Case
    {
        ParamId mId;
        bool mInternal;
    };
    // The cases sit on both sides of the boundary: 0x7FFFFFFF is the largest host id and
    // 0x80000000 the smallest internal one.
    const Case cases[] = {{0, false}, {289, false}, {0x7FFFFFFFu, false},
                          {0x80000000u, true}, {0x80000158u, true}, {0xFFFFFFFFu, true}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsInternal(c.mId), c.mInternal) << std::hex << c.mId;
        // IsVst must be the exact complement of IsInternal for every id.
        EXPECT_EQ(VstParamIds::IsVst(c.mId), !c.mInternal) << std::hex << c.mId;
    }
}

TEST(ParamIds, KindRanges)
{
    struct Case
    {
        int32_t mKind;
        ParamId mFirst;
        ParamId mLast;
    };
    // The kinds are not listed in id order. Sorted, they run without gaps from 0x80000000 to
    // 0x80000158.
    const Case cases[] = {
        {ParamBlockKinds::kProcessed, 0x80000093u, 0x800000CEu},
        {ParamBlockKinds::kPresetUiParam, 0x80000000u, 0x80000006u},
        {ParamBlockKinds::kStateUiParam, 0x80000007u, 0x80000009u},
        {ParamBlockKinds::kPrefsUiParam, 0x8000000Au, 0x8000008Cu},
        {ParamBlockKinds::kShared, 0x800000CFu, 0x80000157u},
        {ParamBlockKinds::kProcessedNonSaved, 0x80000158u, 0x80000158u},
        {ParamBlockKinds::kTransientUiParam, 0x8000008Du, 0x80000092u},
    };
    TestSupport::AssertCapture capture;
    uint32_t covered = 0;
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetFirstParamId(c.mKind), c.mFirst) << c.mKind;
        EXPECT_EQ(GetLastParamId(c.mKind), c.mLast) << c.mKind;
        EXPECT_TRUE(IsInternalParamKind(c.mKind, c.mFirst));
        EXPECT_TRUE(IsInternalParamKind(c.mKind, c.mLast));
        // Checks the upper edge. For kProcessedNonSaved, mLast + 1 is 0x80000159, already past the
        // list.
        EXPECT_FALSE(IsInternalParamKind(c.mKind, c.mLast + 1));
        // Worked example: kProcessed adds 0xCE - 0x93 + 1 = 60 ids. All seven kinds add 7 + 3 +
        // 131 + 6 + 60 + 137 + 1 = 345.
        covered += c.mLast - c.mFirst + 1;
    }
    EXPECT_EQ(covered, kNumInternalParams); // the internal kinds tile the whole list
    EXPECT_EQ(capture.Count(), 0);

    // kVst, 8 and -1 are not internal kinds, so both getters return 0 for each of them.
    for (int32_t bad : {int32_t(ParamBlockKinds::kVst), 8, -1})
    {
        EXPECT_EQ(GetFirstParamId(bad), 0u);
        EXPECT_EQ(GetLastParamId(bad), 0u);
        EXPECT_FALSE(IsInternalParamKind(bad, 0x80000000u));
    }
    // Six matches: one for each of the two getter calls on each of the three bad kinds.
    EXPECT_EQ(capture.CountOf("0"), 6);
}

TEST(ParamIds, SizeTable)
{
    int32_t processedSum = 0;
    // The bound is inclusive and steps through the 60 processed ids, whose sizes add up to 3288
    // bytes.
    for (ParamId id = GetFirstParamId(ParamBlockKinds::kProcessed);
         id <= GetLastParamId(ParamBlockKinds::kProcessed); ++id)
        processedSum += GetParamSize(id);
    EXPECT_EQ(processedSum, 3288);

    struct Case
    {
        ParamId mId;
        int32_t mSize;
    };
    // The cases sit at the edges of runs of equal size, for example the 512-byte run from
    // 0x800000B7 to 0x800000BC.
    const Case cases[] = {{0x80000000u, 64}, {0x80000001u, 384}, {0x80000006u, 384},
                          {0x80000007u, 64}, {0x80000008u, 64},  {0x80000009u, 4},
                          {0x800000B6u, 4},  {0x800000B7u, 512}, {0x800000BCu, 512},
                          {0x800000BDu, 4},  {0x80000158u, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(GetParamSize(c.mId), c.mSize) << std::hex << c.mId;

    TestSupport::AssertCapture capture;
    // 0x80000159 is the first id after the 345 internal ids.
    EXPECT_EQ(GetParamSize(0x80000159u), 0); // past the list: reported, nothing read
    EXPECT_EQ(GetParamSize(0xFFFFFFFFu), 0);
    EXPECT_EQ(capture.Count(), 2);
}

TEST(ChangeSources, ListenerCounterWrapsToFive)
{
    struct Case
    {
        uint32_t mCurrent;
        uint32_t mNext;
    };
    // The counter counts up normally, but after 0xFFFFFFFF it starts again at 5 instead of
    // wrapping to 0.
    const Case cases[] = {{5, 6}, {0xFFFFFFFEu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(ChangeSources::NextListenerId(c.mCurrent), c.mNext);
}
} // namespace Sylo
