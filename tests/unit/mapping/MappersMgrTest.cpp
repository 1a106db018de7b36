// The mappers manager's failures: an empty pool, a full queue, unknown kinds, selectors, actions
// and module kinds; and which queue each producer uses.
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/ConnectionDescriptors.h"
#include "SharedSources/SyloReportTexts.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/mapping/MappingRig.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace Sylo
{
namespace
{
using namespace TestSupport;

// Runs f and returns the what() text of the E it throws, or "(nothing thrown)" when it returns
// normally; an exception of any other type passes straight out, so the test fails instead of
// comparing texts.
template <typename E, typename F>
std::string WhatOf(F&& f)
{
    try
    {
        f();
    }
    catch (const E& e)
    {
        return e.what();
    }
    return "(nothing thrown)";
}

// gtest builds a new fixture for each test, so each test starts with a fresh rig whose queues and
// pools hold no earlier test's messages.
class MappersMgrTest : public ::testing::Test
{
protected:
    MappingRig mRig;
    LumoParamMappersMgr& Mgr() { return *mRig.mManager; }
};

TEST_F(MappersMgrTest, AnEmptyPoolRaisesItsTextAndQueuesNothing)
{
    AudioThreadIOCommunicator::Queue& queue = mRig.mCommunicator.VstParamsToAudioFifo();
    std::vector<AudioThreadIOMessage*> taken;
    // Taking every free item empties the pool of the VST queue, so any mapper call needing a
    // message from it finds none.
    while (AudioThreadIOMessage* m = queue.TakeFreeItem())
        taken.push_back(m);

    AssertCapture capture;
    // The float parameter fails with the reservation text and the two integer ones with the
    // allocation text; either way nothing reaches the queue, as the IsEmpty check below confirms.
    EXPECT_EQ(WhatOf<std::runtime_error>([&] { mRig.mMapper->MapVstParam(4, PlainF(0.5f)); }),
              ReportTexts::kCouldNotReserveMessage);
    EXPECT_EQ(WhatOf<std::runtime_error>([&] { mRig.mMapper->MapVstParam(48, PlainI(1)); }), ReportTexts::kCouldNotAllocateMessage);
    EXPECT_EQ(WhatOf<std::runtime_error>([&] { mRig.mMapper->MapVstParam(287, PlainI(1)); }), ReportTexts::kCouldNotAllocateMessage);
    EXPECT_TRUE(queue.IsEmpty());
    // The internal queue has its own pool.
    const float off = 0.0f;
    // Internal parameters use InternalParamsToAudioFifo, whose pool was left full, so this call
    // still returns 1.
    EXPECT_EQ(mRig.mMapper->SetInternalParam(InternalParamIds::kFirstNoteStatus, 4, &off), 1);

    // The taken messages go back to their pool before the rig is destroyed.
    for (AudioThreadIOMessage* m : taken)
        queue.GiveBackItem(m);
}

TEST_F(MappersMgrTest, AFullQueueRaisesAndGivesTheMessageBack)
{
    AudioThreadIOCommunicator::Queue& queue = mRig.mCommunicator.InternalParamsToAudioFifo();
    // Fill the queue with foreign entries, so that its pool still has messages.
    static AudioThreadIOMessage sForeign;
    // Pushing one static message until Push fails fills the queue without taking anything from its
    // pool, so the failure that follows comes from the full queue and not from an empty pool.
    while (queue.Push(&sForeign))
    {
    }
    const uint32_t freeBefore = queue.FreeCount();
    const float velocity = 1.0f;
    EXPECT_EQ(WhatOf<std::runtime_error>([&] {
                  mRig.mMapper->SetInternalParam(InternalParamIds::kFirstNoteStatus + 1, 4, &velocity);
              }),
              ReportTexts::kSetParameterFailed);
    // An unchanged free count shows that the mapper gave back the message it took when its push
    // failed.
    EXPECT_EQ(queue.FreeCount(), freeBefore);
    AudioThreadIOMessage* m = nullptr;
    // The foreign entries are only popped and not given back, since they never came from the pool.
    while (queue.Pop(m))
    {
    }
}

TEST_F(MappersMgrTest, UnknownKindsSelectorsActionsAndModulesAreRefused)
{
    LumoParam p{};
    // An unknown kind value is refused with runtime_error, while the unknown selector, action and
    // module cases below throw out_of_range.
    p.mKind = static_cast<LumoParamKind>(5);
    EXPECT_EQ(WhatOf<std::runtime_error>([&] { Mgr().SetParameter(p, false); }), ReportTexts::kSetParameterFailed);

    LumoParam selector{};
    selector.SetTargetWord(MakeConnectionKey(1, 0, 12, 0, 0));
    selector.mSelector = MakeConnectionSelector(3, 1);
    selector.mKind = LumoParamKind::kConnectionParam;
    EXPECT_EQ(WhatOf<std::out_of_range>([&] { Mgr().SetParameter(selector, false); }), ReportTexts::kUnknownConnectionSelector);

    // Selector 0 changes the second value (operation 2).
    selector.mSelector = MakeConnectionSelector(kConnectionSelectorSecondValue, 1);
    selector.mValue.f32 = 1.0f;
    Mgr().SetParameter(selector, false);
    // 16256 is the upper half of the bits of 1.0f (0x3F800000 shifted right by 16), the value set
    // just above.
    EXPECT_EQ(mRig.DrainVst(), (std::vector<Words>{{0x001000D3u, 0x201u, 0x000C0001u, 16256u << 8}}));

    const ConnectionDescriptor d = ConnectionDescriptor::Make(8, 0, 12, 0, 16256, 1, 0);
    LumoParam edit{};
    edit.mTarget.mConnection = &d;
    edit.mAction = 2;
    edit.mProgramSlotNumber = 1;
    edit.mKind = LumoParamKind::kConnectionEdit;
    EXPECT_EQ(WhatOf<std::out_of_range>([&] { Mgr().SetParameter(edit, true); }),
              ReportTexts::kUnknownConnectionAction);

    LumoParam module = LumoParam::ModuleParam(0x01000003u, 3, 0.5f); // no mapper for kind 3
    EXPECT_EQ(WhatOf<std::out_of_range>([&] { Mgr().SetParameter(module, false); }),
              ReportTexts::kNoMapperForKind);
    // The module kind has a mapper here, but id 99 is refused by the oscillator's mapper.
    LumoParam unknownId = LumoParam::ModuleParam(MakeModuleAddress(ModuleKind::kSyloOscillator, ModuleLevel::kVoice, 0, 1), 99, 0.5f);
    EXPECT_EQ(WhatOf<std::out_of_range>([&] { Mgr().SetParameter(unknownId, false); }),
              ReportTexts::kOscillatorIdUnknown);
    // None of the refused calls left a message on either queue.
    EXPECT_TRUE(mRig.DrainVst().empty());
    EXPECT_TRUE(mRig.DrainInternal().empty());
}

TEST(MatrixConnections, ExpansionFollowsTheSourceAndDestinationTables)
{
    ConnectionDescriptor d[4];
    // ExpandMatrixSlot fills d and returns how many connections the pair expands to; 0 stands for
    // a pair not allowed, as the matching IsSourceAllowedForDest result shows, and here also for
    // the other refused pairs and for slot 8.
    EXPECT_EQ(MatrixConnectionsInfos::ExpandMatrixSlot(5, 22, 0, d), 0); // "Env 1" to "LFO 2 FM"
    EXPECT_FALSE(MatrixConnectionsInfos::IsSourceAllowedForDest(5, 22));
    EXPECT_TRUE(MatrixConnectionsInfos::IsSourceAllowedForDest(1, 22));
    EXPECT_EQ(MatrixConnectionsInfos::ExpandMatrixSlot(0, 3, 0, d), 0);
    EXPECT_EQ(MatrixConnectionsInfos::ExpandMatrixSlot(3, 0, 0, d), 0);
    EXPECT_EQ(MatrixConnectionsInfos::ExpandMatrixSlot(7, 1, 8, d), 0);

    // One matrix entry expands to three connections with destination slots 12, 13 and 14, each on
    // input 0 from source slot 4.
    ASSERT_EQ(MatrixConnectionsInfos::ExpandMatrixSlot(7, 1, 3, d), 3); // "LFO 1" to "VCO 1+2 FM", slot 3
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(d[i].Tag(), 4u);
        EXPECT_EQ(d[i].SourceSlot(), 4u);
        EXPECT_EQ(d[i].mDestinationSlot, 12 + i);
        EXPECT_EQ(d[i].mDestinationInput, 0);
    }
    // The same source gives source slot 10 here but 16 below, so the source slot depends on the
    // destination.
    ASSERT_EQ(MatrixConnectionsInfos::ExpandMatrixSlot(8, 8, 0, d), 1); // "LFO 2" to "VCF Frequency"
    EXPECT_EQ(d[0].SourceSlot(), 10u);
    ASSERT_EQ(MatrixConnectionsInfos::ExpandMatrixSlot(8, 22, 0, d), 1); // "LFO 2" to "LFO 2 FM"
    EXPECT_EQ(d[0].SourceSlot(), 16u);
}
} // namespace
} // namespace Sylo
