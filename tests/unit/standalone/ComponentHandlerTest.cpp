// The component handler's double-buffered parameter changes.
#include "StandaloneTestSupport.h"

#include "standalonevst3/src/Vst3PluginHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// One parameter queue as the processor reads it: its id, the offset and value of its first point,
// and how many points it holds.
struct Change
{
    ParamID mId;
    int32 mOffset;
    ParamValue mValue;
    int32 mPoints;
};

// What the processor sees in one list.
std::vector<Change> Read(IParameterChanges* changes)
{
    std::vector<Change> out;
    for (int32 i = 0; i < changes->getParameterCount(); ++i)
    {
        IParamValueQueue* queue = changes->getParameterData(i);
        // Offset and value start at -1 so that a failed getPoint leaves visible markers; mPoints
        // lets tests demand exactly one point.
        Change c{queue->getParameterId(), -1, -1.0, queue->getPointCount()};
        queue->getPoint(0, c.mOffset, c.mValue);
        out.push_back(c);
    }
    return out;
}

// The fixture owns one handler, and its destructor requires release to return 0. Every test must
// therefore give back each reference it took.
struct ComponentHandler : ::testing::Test
{
    Sylo::Vst3PluginHandler* mHandler = new Sylo::Vst3PluginHandler();
    ~ComponentHandler() override { EXPECT_EQ(mHandler->release(), 0u); }

    // Acts like one audio block: swap the written list to the read side, then read it. A second
    // call with no edits in between returns nothing.
    std::vector<Change> NextBlock()
    {
        mHandler->SwapParameterChanges();
        return Read(mHandler->GetReadParameterChanges());
    }
};
} // namespace

// Several edits of one id within a block collapse into a single point at offset 0 that carries the
// last value, 0.75, not 0.25.
TEST_F(ComponentHandler, LastEditOfABlockArrivesOnceAtOffsetZero)
{
    EXPECT_TRUE(NextBlock().empty());
    EXPECT_EQ(mHandler->beginEdit(7), kResultOk);
    EXPECT_EQ(mHandler->performEdit(7, 0.25), kResultOk);
    EXPECT_EQ(mHandler->performEdit(7, 0.75), kResultOk);
    EXPECT_EQ(mHandler->endEdit(7), kResultOk);

    const std::vector<Change> block = NextBlock();
    ASSERT_EQ(block.size(), 1u);
    EXPECT_EQ(block[0].mId, 7u);
    EXPECT_EQ(block[0].mPoints, 1);
    EXPECT_EQ(block[0].mOffset, 0);
    EXPECT_EQ(block[0].mValue, 0.75);
    // Handed over once: the next block has nothing.
    EXPECT_TRUE(NextBlock().empty());
}

TEST_F(ComponentHandler, ManyDistinctParametersAllArrive)
{
    // 129 needs a queue beyond the 128 of the original design; 1500 is beyond the reserve too.
    for (int32 count : {129, 1500})
    {
        // Ids run downward from count to 1, and the values i/2048 are distinct and exact in
        // binary. The map comparison therefore shows that each id arrived with its own value.
        for (int32 i = 0; i < count; ++i)
            ASSERT_EQ(mHandler->performEdit(static_cast<ParamID>(count - i), i / 2048.0), kResultOk);
        const std::vector<Change> block = NextBlock();
        ASSERT_EQ(block.size(), static_cast<size_t>(count));
        std::map<ParamID, ParamValue> seen;
        for (const Change& c : block)
        {
            EXPECT_EQ(c.mPoints, 1);
            seen[c.mId] = c.mValue;
        }
        ASSERT_EQ(seen.size(), static_cast<size_t>(count));
        for (int32 i = 0; i < count; ++i)
            EXPECT_EQ(seen[static_cast<ParamID>(count - i)], i / 2048.0);
        EXPECT_TRUE(NextBlock().empty());
    }
}

// The mock controller offers 290 parameters, one of them set to 0.125 and the rest expected at
// 0.5. Only flags equal to 4 queue every value; 32 returns ok but queues nothing.
TEST_F(ComponentHandler, RestartComponentResendsEveryValueOnlyForFlagFour)
{
    SyloMockVst3Config()->Reset();
    SyloMockVst3Config()->mNumParameters = 290;
    auto* controller = new MockVst3::MockController();
    controller->setParamNormalized(MockVst3::kFirstParamId + 5, 0.125);

    // Without a controller there is nothing to resend.
    EXPECT_EQ(mHandler->restartComponent(Sylo::Vst3PluginHandler::kParamValuesChanged), kResultFalse);
    mHandler->SetController(controller);

    EXPECT_EQ(mHandler->restartComponent(32), kResultOk);
    EXPECT_TRUE(NextBlock().empty());
    // 36 and 4|1 both contain the bit 4 yet are refused. The handler therefore compares the whole
    // flag value, not single bits.
    for (int32 flags : {36, 1, 0, 4 | 1})
    {
        EXPECT_EQ(mHandler->restartComponent(flags), kResultFalse) << flags;
        EXPECT_TRUE(NextBlock().empty()) << flags;
    }

    EXPECT_EQ(mHandler->restartComponent(4), kResultOk);
    const std::vector<Change> block = NextBlock();
    ASSERT_EQ(block.size(), 290u);
    for (const Change& c : block)
        EXPECT_EQ(c.mValue, c.mId == MockVst3::kFirstParamId + 5 ? 0.125 : 0.5) << c.mId;

    // Detach the controller before releasing it, so the handler keeps no pointer to it, and reset
    // the shared mock configuration for later tests.
    mHandler->SetController(nullptr);
    controller->release();
    SyloMockVst3Config()->Reset();
}

// While this thread holds the edit lock for writing, a swap on another thread returns false at
// once. The read list stays the same object, still holding id 1.
TEST_F(ComponentHandler, SwapWhileAWriterHoldsTheLockHandsTheSameListAgain)
{
    ASSERT_EQ(mHandler->performEdit(1, 0.5), kResultOk);
    ASSERT_EQ(NextBlock().size(), 1u);
    IParameterChanges* before = mHandler->GetReadParameterChanges();

    bool swapped = true;
    std::vector<Change> seen;
    {
        const juce::ScopedWriteLock hold(mHandler->GetEditLock());
        // The holder may edit on (the lock is re-entrant for it) ...
        ASSERT_EQ(mHandler->performEdit(2, 0.25), kResultOk);
        // ... while the audio thread only tries, fails at once and reads the previous list.
        std::thread audio([&] {
            // Runs on its own thread because the lock is re-entrant for its holder, so a swap from
            // the holding thread would not show the refusal.
            swapped = mHandler->SwapParameterChanges();
            seen = Read(mHandler->GetReadParameterChanges());
        });
        audio.join();
    }
    EXPECT_FALSE(swapped);
    EXPECT_EQ(mHandler->GetReadParameterChanges(), before);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].mId, 1u);

    // The edit made under the held lock arrives with the next successful swap.
    const std::vector<Change> block = NextBlock();
    ASSERT_EQ(block.size(), 1u);
    EXPECT_EQ(block[0].mId, 2u);
    EXPECT_EQ(block[0].mValue, 0.25);
}

TEST_F(ComponentHandler, AnswersOnlyAsAComponentHandler)
{
    IComponentHandler* face = nullptr;
    // queryInterface adds a reference, so the matching release returns 1, leaving only the
    // fixture's own reference.
    ASSERT_EQ(mHandler->queryInterface(IComponentHandler::iid, reinterpret_cast<void**>(&face)), kResultOk);
    EXPECT_EQ(face->release(), 1u);
    IComponentHandler2* groupEdits = nullptr;
    // A refused interface also sets the out pointer to null.
    EXPECT_EQ(mHandler->queryInterface(IComponentHandler2::iid, reinterpret_cast<void**>(&groupEdits)), kNoInterface);
    EXPECT_EQ(groupEdits, nullptr);
}

// Writers on two threads and the audio thread swapping as fast as it can: every parameter's
// last value reaches the processor, none appears twice in a list, nothing is torn.
TEST_F(ComponentHandler, ConcurrentWritersAndSwapsLoseNoEdit)
{
    // Each writer cycles through 50 ids with rising values k/20000. The last write to slot i is at
    // k = 20000 - 50 + i; for example, id 1000 last gets 19950/20000 = 0.9975.
    constexpr int kEditsPerWriter = 20000;
    constexpr int kIdsPerWriter = 50;
    std::atomic<bool> writing{true};
    std::map<ParamID, ParamValue> highest;
    int duplicates = 0, badPoints = 0;

    auto readBlock = [&] {
        mHandler->SwapParameterChanges();
        std::map<ParamID, int> inBlock;
        for (const Change& c : Read(mHandler->GetReadParameterChanges()))
        {
            if (++inBlock[c.mId] > 1)
                ++duplicates;
            if (c.mPoints != 1 || c.mOffset != 0)
                ++badPoints;
            // Taking the maximum across blocks works because values only rise per id, so a lost
            // final edit would show up as a smaller maximum.
            highest[c.mId] = std::max(highest[c.mId], c.mValue);
        }
    };
    std::thread audio([&] {
        while (writing.load())
            readBlock();
    });
    auto write = [&](int writer) {
        // Values rise per parameter, so the highest value seen is the last one written.
        for (int k = 0; k < kEditsPerWriter; ++k)
            mHandler->performEdit(static_cast<ParamID>(writer * 1000 + k % kIdsPerWriter),
                                  static_cast<double>(k) / kEditsPerWriter);
    };
    std::thread writer0(write, 0);
    std::thread writer1(write, 1);
    writer0.join();
    writer1.join();
    writing = false;
    audio.join();
    // One last swap, after the audio thread has stopped, collects edits made after its final pass.
    readBlock();

    EXPECT_EQ(duplicates, 0);
    EXPECT_EQ(badPoints, 0);
    // The ids are 0..49 and 1000..1049, 100 in all, so every id must have arrived at least once.
    ASSERT_EQ(highest.size(), 2u * kIdsPerWriter);
    for (int writer = 0; writer < 2; ++writer)
        for (int i = 0; i < kIdsPerWriter; ++i)
        {
            const int lastK = kEditsPerWriter - kIdsPerWriter + i;
            EXPECT_EQ(highest[static_cast<ParamID>(writer * 1000 + i)], static_cast<double>(lastK) / kEditsPerWriter);
        }
}
