// The routing tables of the modulation matrix and of the voice-programmer and keyboard-follow
// rows: which pairs are allowed, the connections one matrix slot expands to, the row descriptors,
// and indices outside the tables.
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/ConnectionDescriptors.h"
#include "SharedSources/SyloReportTexts.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace Sylo
{
namespace
{
using TestSupport::AssertCapture;
namespace Matrix = MatrixConnectionsInfos;

using Target = std::pair<int, int>; // destination slot, input

// Destinations 1..26 of "Modulation %d Destination" and the inputs each one drives.
const std::vector<std::vector<Target>> kDestinationTargets = {
    {},
    {{12, 0}, {13, 0}, {14, 0}}, {{12, 2}, {13, 2}}, {{12, 0}, {14, 0}}, {{12, 2}}, {{13, 0}}, {{13, 2}}, {{14, 2}},
    {{6, 1}}, {{6, 2}}, {{6, 4}}, {{12, 3}}, {{13, 3}}, {{14, 3}}, {{1, 1}}, {{1, 2}, {1, 3}}, {{1, 4}},
    {{2, 1}}, {{2, 2}, {2, 3}}, {{2, 4}}, {{4, 2}}, {{4, 1}}, {{16, 2}}, {{10, 1}}, {{3, 2}}, {{3, 3}}, {{11, 1}},
};

// What each matrix source should expand to: its source slot and output port, its polarity, and
// whether it is program-level, the only kind allowed to reach destination 22. Entry 0 stands for
// "Off", and the loop never reads it.
struct SourceInfo
{
    int mSlot;
    int mOutput;
    int mPolarity;
    bool mProgramLevel;
};
// Sources 1..8 of "Modulation %d Source".
const SourceInfo kSources[] = {
    {-1, 0, 0, false}, {22, 2, 0, true}, {22, 1, 0, true}, {0, 5, 1, false}, {22, 0, 1, true},
    {1, 0, 0, false},  {2, 0, 0, false}, {4, 0, 1, false}, {16, 0, 1, true},
};
// The one destination that refuses sources without mProgramLevel.
constexpr int kLfo2FmDestination = 22;

// Walks all 8 × 26 source and destination pairs and checks each descriptor field against the
// tables above.
TEST(MatrixTableTest, EverySlotExpandsToItsDestinationsInputsFromItsSource)
{
    // No report may be raised for any index in range; the count is checked at the end.
    AssertCapture capture;
    for (int source = 1; source <= 8; ++source)
    {
        for (int destination = 1; destination <= 26; ++destination)
        {
            const SourceInfo& s = kSources[source];
            // Source 3, which is not program-level, is refused for destination 22 and expands to
            // nothing; source 1 is allowed there and expands to the one target {16, 2}.
            const bool allowed = s.mProgramLevel || destination != kLfo2FmDestination;
            EXPECT_EQ(Matrix::IsSourceAllowedForDest(source, destination), allowed) << source << " -> " << destination;
            // The slot changes with the pair, so tags are checked across all eight: source 3 with
            // destination 5 gives slot 0 and tag 1.
            const int slot = (source + destination) % 8;
            // Room for the most a slot can expand to; destination 1 needs three.
            ConnectionDescriptor d[Matrix::kMaxSlotConnections] = {};
            const int count = Matrix::ExpandMatrixSlot(source, destination, slot, d);
            const std::vector<Target>& targets = kDestinationTargets[static_cast<size_t>(destination)];
            ASSERT_EQ(count, allowed ? static_cast<int>(targets.size()) : 0) << source << " -> " << destination;
            // "LFO 2" reaches voice-level destinations through its voice image, slot 10.
            const int sourceSlot = source == 8 && destination != kLfo2FmDestination ? 10 : s.mSlot;
            for (int i = 0; i < count; ++i)
            {
                SCOPED_TRACE(::testing::Message() << source << " -> " << destination << " #" << i);
                EXPECT_EQ(static_cast<int>(d[i].SourceSlot()), sourceSlot);
                EXPECT_EQ(static_cast<int>(d[i].SourcePort()), s.mOutput);
                EXPECT_EQ(static_cast<int>(d[i].Polarity()), s.mPolarity);
                EXPECT_EQ(static_cast<int>(d[i].Tag()), slot + 1);
                EXPECT_EQ(d[i].mDestinationSlot, targets[static_cast<size_t>(i)].first);
                EXPECT_EQ(d[i].mDestinationInput, targets[static_cast<size_t>(i)].second);
                EXPECT_EQ(d[i].mAmountA, 0) << "the caller sets the amount";
            }
        }
    }
    EXPECT_EQ(capture.Count(), 0);
}

TEST(MatrixTableTest, IndicesOutsideTheTablesAreRefusedWithAReport)
{
    ConnectionDescriptor d[Matrix::kMaxSlotConnections] = {};
    struct Case
    {
        int mSource;
        int mDestination;
    };
    // One past the last source ("LFO 2" is 8) and one past the last destination (26).
    for (const Case& c : {Case{9, 1}, Case{1, 27}, Case{9, 27}, Case{-1, 3}, Case{3, -1}})
    {
        // A fresh capture for each case, so each refused pair must raise its own report.
        AssertCapture capture;
        EXPECT_FALSE(Matrix::IsSourceAllowedForDest(c.mSource, c.mDestination)) << c.mSource << ", " << c.mDestination;
        EXPECT_EQ(Matrix::ExpandMatrixSlot(c.mSource, c.mDestination, 0, d), 0);
        EXPECT_GE(capture.Count(), 1);
    }
    // "Off" or no destination is allowed with anything and connects nothing.
    EXPECT_TRUE(Matrix::IsSourceAllowedForDest(0, kLfo2FmDestination));
    EXPECT_TRUE(Matrix::IsSourceAllowedForDest(5, 0));
    EXPECT_EQ(Matrix::ExpandMatrixSlot(0, 8, 0, d), 0);
    EXPECT_EQ(Matrix::ExpandMatrixSlot(7, 0, 0, d), 0);
    EXPECT_EQ(Matrix::ExpandMatrixSlot(7, 8, 8, d), 0) << "slot 8 does not exist";
}

// A row descriptor connects from slot 7 for keyboard follow or slot 8 for the voice programmer, on
// the port given as the row (4 here). Its tag is 0, which the matrix tags 1 to 8 never use;
// destination, amount and polarity come from the index.
TEST(RowDescriptorTest, RowsConnectTheirOutputToTheDestinationWithItsAmount)
{
    const auto& table = MultiTimbralConnectionDescriptors::GetInstance();
    struct Case
    {
        int mIndex;
        Target mTarget;
        int mAmount;
        int mPolarity;
    };
    const Case cases[] = {
        {0, {12, 0}, 16256, 1}, {2, {12, 0}, 677, 1},  {5, {13, 0}, 677, 1},  {7, {6, 1}, 16256, 1},
        {14, {1, 2}, 16256, 1}, {19, {4, 2}, 16256, 1}, {20, {4, 1}, 16256, 0}, {21, {10, 1}, 16256, 0},
        {23, {3, 3}, 16256, 1},
    };
    for (const Case& c : cases)
    {
        for (bool kbdFollow : {false, true})
        {
            SCOPED_TRACE(::testing::Message() << "destination " << c.mIndex << (kbdFollow ? " keyboard follow" : ""));
            // The same index and row are used in both modes, so only the source slot may differ.
            const ConnectionDescriptor d = table.GetMain(c.mIndex, 4, kbdFollow, ReportTexts::kConnectionUnknown);
            EXPECT_EQ(d.SourceSlot(), kbdFollow ? 7u : 8u);
            EXPECT_EQ(d.SourcePort(), 4u) << "the row";
            EXPECT_EQ(d.Tag(), 0u);
            EXPECT_EQ(static_cast<int>(d.Polarity()), c.mPolarity);
            EXPECT_EQ(d.mDestinationSlot, c.mTarget.first);
            EXPECT_EQ(d.mDestinationInput, c.mTarget.second);
            EXPECT_EQ(d.mAmountA, c.mAmount);
        }
    }
}

// ExtrasOf lists, in order, the extra rows a destination adds and the index to look each one up
// with; destination 7 has none.
TEST(RowDescriptorTest, DestinationsWithSecondInputsUseTheExtraRows)
{
    const auto& table = MultiTimbralConnectionDescriptors::GetInstance();
    struct Case
    {
        int mDestination;
        std::vector<Target> mExtraTargets; // in the order they are added
        std::vector<int> mExtraRows;
    };
    const Case cases[] = {
        {0, {{14, 4}, {13, 4}}, {10, 9}}, // "VCO1+2 coarse": sub-oscillator, VCO2
        {1, {{14, 4}}, {7}},
        {2, {{14, 4}}, {6}},
        {14, {{1, 3}}, {8}},              // "Env1 decay": the release as well
        {17, {{2, 3}}, {11}},
        {7, {}, {}},
    };
    for (const Case& c : cases)
    {
        // Two entries, because destination 0 has the most extras, two.
        MultiTimbralConnectionDescriptors::Extra extras[2];
        const int n = MultiTimbralConnectionDescriptors::ExtrasOf(c.mDestination, extras);
        ASSERT_EQ(n, static_cast<int>(c.mExtraTargets.size())) << c.mDestination;
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ(extras[i].mOutput, c.mExtraRows[static_cast<size_t>(i)]);
            // Looked up for keyboard follow, so the source slot must be 7.
            const ConnectionDescriptor d = table.GetDescriptor(extras[i].mIndex, extras[i].mOutput, true);
            EXPECT_EQ(d.SourceSlot(), 7u);
            EXPECT_EQ(static_cast<int>(d.SourcePort()), c.mExtraRows[static_cast<size_t>(i)]);
            EXPECT_EQ(d.mDestinationSlot, c.mExtraTargets[static_cast<size_t>(i)].first);
            EXPECT_EQ(d.mDestinationInput, c.mExtraTargets[static_cast<size_t>(i)].second);
        }
    }
    // The coarse extras scale the sub-oscillator's wide input to the same 24 semitones.
    EXPECT_EQ(table.GetDescriptor(1, 7, false).mAmountA, 3072);
    EXPECT_EQ(table.GetDescriptor(0, 6, false).mAmountA, 128);
}

TEST(RowDescriptorTest, IndicesOutsideTheTablesRaiseOutOfRange)
{
    const auto& table = MultiTimbralConnectionDescriptors::GetInstance();
    // Main indices run from 0 to 23, so 24 and -1 throw.
    EXPECT_THROW(table.GetMain(24, 0, false, ReportTexts::kConnectionUnknown), std::out_of_range);
    EXPECT_THROW(table.GetMain(-1, 0, true, ReportTexts::kKbdFollowConnectionUnknown), std::out_of_range);
    // Created after the GetMain calls, so only the two GetDescriptor throws are counted, and each
    // of them raises one report.
    AssertCapture capture;
    EXPECT_THROW(table.GetDescriptor(6, 6, false), std::out_of_range) << "six extras: 0..5";
    EXPECT_THROW(table.GetDescriptor(-1, 6, false), std::out_of_range);
    EXPECT_EQ(capture.Count(), 2);
}
} // namespace
} // namespace Sylo
