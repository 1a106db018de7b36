// Host blocks of any size against 32-sample kernel blocks: which kernel sample each host frame
// carries, how many frames wait for the next call, and before which kernel block a parameter
// change or note event is applied.
#include "ProcessorRig.h"

#include "SharedSources/SyloReportTexts.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <random>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
namespace
{
using TestSupport::Owned;
using TestSupport::RigProcessor;

constexpr float kSentinel = 1234.5f;

class ProcessorBlocks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(mProcessor->initialize(nullptr), kResultOk);
        // The initial state's host values would reach the mapper with the first block; these tests
        // see only their own changes.
        mProcessor->Mapper().mAttached = false;
        mProcessor->ApplyRestoredVstValues();
        mProcessor->Mapper().mAttached = true;
        ProcessSetup setup{kRealtime, kSample32, 4096, 44100.0};
        ASSERT_EQ(mProcessor->setupProcessing(setup), kResultOk);
    }

    // Processes one host block of n frames whose outputs start with a sentinel; returns the result.
    tresult Run(int32 n)
    {
        ProcessData& data = mHost.Prepare(n);
        for (int32 c = 0; c < mHost.NumChannels(); ++c)
            std::fill(mHost.Channel(c), mHost.Channel(c) + n, kSentinel);
        const tresult result = mProcessor->process(data);
        mHost.mInputChanges.Clear();
        mHost.mInputEvents.Clear();
        return result;
    }

    // Expected held-back count after `total` frames: the rest of the last rendered kernel block.
    static int32 HeldAfter(int64_t total) { return static_cast<int32>((32 - total % 32) % 32); }

    Owned<RigProcessor> mProcessor;
    HostProcessData mHost{4096};
};

// Host frame t carries kernel sample t for every block size, with no gap, repeat or offset.
TEST_F(ProcessorBlocks, HostFrameCarriesKernelSampleForEveryBlockSize)
{
    for (int32 size : {1, 7, 31, 32, 100, 513})
    {
        Owned<RigProcessor> processor;
        ASSERT_EQ(processor->initialize(nullptr), kResultOk);
        HostProcessData host(size);
        int64_t total = 0;
        for (int call = 0; call < 3000 / size + 3; ++call)
        {
            ProcessData& data = host.Prepare(size);
            std::fill(host.Channel(0), host.Channel(0) + size, kSentinel);
            ASSERT_EQ(processor->process(data), kResultOk);
            for (int32 i = 0; i < size; ++i)
                ASSERT_EQ(host.Channel(0)[i], static_cast<float>(total + i))
                    << "block size " << size << ", call " << call << ", frame " << i;
            total += size;
            ASSERT_EQ(processor->GetHeldBackCount(), HeldAfter(total)) << "block size " << size;
            ASSERT_EQ(processor->Kernel().mRendered, (total + 31) / 32) << "block size " << size;
        }
    }
}

TEST_F(ProcessorBlocks, HostFrameCarriesKernelSampleForRandomSizes)
{
    std::mt19937 random(1234);
    std::uniform_int_distribution<int32> size(1, 700);
    int64_t total = 0;
    for (int call = 0; call < 400; ++call)
    {
        const int32 n = call % 5 == 0 ? 1 + call % 33 : size(random);
        ASSERT_EQ(Run(n), kResultOk);
        for (int32 i = 0; i < n; ++i)
            ASSERT_EQ(mHost.Channel(0)[i], static_cast<float>(total + i)) << "call " << call << " of " << n;
        total += n;
        ASSERT_EQ(mProcessor->GetHeldBackCount(), HeldAfter(total));
    }
}

TEST_F(ProcessorBlocks, HeldBackFramesFollowTheBlockSequence)
{
    struct Step
    {
        int32 mFrames;
        int32 mHeld;
        int mRendered;
    };
    // 100 frames: four kernel blocks, 96 + 4 frames delivered, 28 wait; 20 frames: nothing
    // rendered, 8 wait; 8 frames: the last 8 delivered; 64 frames: two blocks, nothing waits.
    const Step steps[] = {{100, 28, 4}, {20, 8, 4}, {8, 0, 4}, {64, 0, 6}, {33, 31, 8}, {31, 0, 8}};
    int64_t total = 0;
    for (const Step& step : steps)
    {
        ASSERT_EQ(Run(step.mFrames), kResultOk);
        for (int32 i = 0; i < step.mFrames; ++i)
            ASSERT_EQ(mHost.Channel(0)[i], static_cast<float>(total + i));
        total += step.mFrames;
        EXPECT_EQ(mProcessor->GetHeldBackCount(), step.mHeld) << "after " << step.mFrames;
        EXPECT_EQ(mProcessor->Kernel().mRendered, step.mRendered) << "after " << step.mFrames;
    }
}

// A note event or a parameter change at global frame g goes to the first kernel block that starts
// at or after g, kernel block ceil(g / 32), whatever the host's block sizes.
TEST_F(ProcessorBlocks, ChangesAndEventsGoToTheFirstBlockStartingAtOrAfterThem)
{
    std::mt19937 random(99);
    std::uniform_int_distribution<int32> size(1, 300);
    struct Expected
    {
        int mBlock;
        int16 mPitch;
    };
    std::vector<Expected> expectedEvents;
    // Changes that meet in one kernel block (the last of one call and the first of the next) reach
    // the mapper as one: the later value.
    std::vector<std::pair<int, float>> expectedChanges;
    int64_t total = 0;
    int16 pitch = 0;
    for (int call = 0; call < 300; ++call)
    {
        const int32 n = size(random);
        // One event and one change per 40 frames keeps every kernel block under 16 events.
        for (int32 offset = static_cast<int32>(random() % 40); offset < n; offset += 40)
        {
            const int64_t g = total + offset;
            const int block = static_cast<int>((g + 31) / 32);
            pitch = static_cast<int16>((pitch + 1) % 128);
            ASSERT_TRUE(mHost.mInputEvents.AddNoteOff(offset, 0, pitch));
            expectedEvents.push_back({block, pitch});
            ASSERT_TRUE(mHost.mInputChanges.AddChange(VstParamIds::kMasterTune, offset, pitch / 127.0));
            if (!expectedChanges.empty() && expectedChanges.back().first == block)
                expectedChanges.back().second = static_cast<float>(pitch / 127.0);
            else
                expectedChanges.push_back({block, static_cast<float>(pitch / 127.0)});
        }
        ASSERT_EQ(Run(n), kResultOk);
        total += n;
    }
    // Flush whatever waits for a block.
    ASSERT_EQ(Run(64), kResultOk);

    const auto& blocks = mProcessor->Kernel().mBlockEvents;
    std::vector<Expected> seen;
    for (size_t b = 0; b < blocks.size(); ++b)
        for (uint32_t word : blocks[b])
            seen.push_back({static_cast<int>(b), static_cast<int16>((word >> 16) & 0xFF)});
    ASSERT_EQ(seen.size(), expectedEvents.size());
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ(seen[i].mBlock, expectedEvents[i].mBlock) << "event " << i;
        EXPECT_EQ(seen[i].mPitch, expectedEvents[i].mPitch) << "event " << i;
    }
    const auto& calls = mProcessor->Mapper().mCalls;
    ASSERT_EQ(calls.size(), expectedChanges.size());
    for (size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ(calls[i].mNextBlock, expectedChanges[i].first) << "change " << i;
        EXPECT_EQ(calls[i].mValue, expectedChanges[i].second) << "change " << i;
    }
}

// A change at offset 32 of a 64-frame block reaches the mapper just before the second kernel block;
// the kernel copies the command at the start of that block and carries it out after rendering it,
// so the change shows from the third block on. A change at offset 40 waits for the block that
// starts at frame 64, the first of the next call.
TEST_F(ProcessorBlocks, ParameterChangeIsAudibleFromTheBlockAfterTheOneThatTookIt)
{
    ASSERT_TRUE(mHost.mInputChanges.AddChange(VstParamIds::kMasterVolume, 32, 0.25));
    ASSERT_EQ(Run(64), kResultOk);
    ASSERT_EQ(mProcessor->Mapper().mCalls.size(), 1u);
    EXPECT_EQ(mProcessor->Mapper().mCalls[0].mNextBlock, 1);
    EXPECT_FLOAT_EQ(mProcessor->GetVstValue(VstParamIds::kMasterVolume), 0.25f);
    const float before = mHost.Channel(1)[0];
    for (int32 i = 0; i < 64; ++i)
        ASSERT_EQ(mHost.Channel(1)[i], before) << "frame " << i;

    ASSERT_TRUE(mHost.mInputChanges.AddChange(VstParamIds::kMasterVolume, 40, 0.5));
    ASSERT_EQ(Run(64), kResultOk);
    for (int32 i = 0; i < 64; ++i)
        ASSERT_NE(mHost.Channel(1)[i], before) << "frame " << 64 + i;
    ASSERT_EQ(mProcessor->Mapper().mCalls.size(), 1u);
    EXPECT_EQ(mProcessor->GetPendingVstValueCount(), 1);
    ASSERT_EQ(Run(32), kResultOk);
    ASSERT_EQ(mProcessor->Mapper().mCalls.size(), 2u);
    EXPECT_EQ(mProcessor->Mapper().mCalls[1].mNextBlock, 4);
}

TEST_F(ProcessorBlocks, ParameterIdsOutsideTheHostRangeAreIgnored)
{
    const float tune = mProcessor->GetVstValue(VstParamIds::kMasterTune);
    for (ParamID id : {ParamID(290), ParamID(0x800000D7), ParamID(0xFFFFFFFF), ParamID(100000)})
        ASSERT_TRUE(mHost.mInputChanges.AddChange(id, 0, 0.75));
    ASSERT_TRUE(mHost.mInputChanges.AddChange(VstParamIds::kMasterVolume, 0, 0.5));
    ASSERT_EQ(Run(32), kResultOk);
    EXPECT_EQ(mProcessor->GetIgnoredParamChanges(), 4u);
    ASSERT_EQ(mProcessor->Mapper().mCalls.size(), 1u);
    EXPECT_EQ(mProcessor->Mapper().mCalls[0].mId, ParamId(VstParamIds::kMasterVolume));
    EXPECT_EQ(mProcessor->GetVstValue(VstParamIds::kMasterTune), tune);
    EXPECT_EQ(mProcessor->GetVstValue(290), 0.0f);
}

TEST_F(ProcessorBlocks, MapperFailureLosesOnlyThatChange)
{
    mProcessor->Mapper().mThrow = true;
    ASSERT_TRUE(mHost.mInputChanges.AddChange(VstParamIds::kMasterVolume, 0, 0.5));
    ASSERT_TRUE(mHost.mInputChanges.AddChange(VstParamIds::kMasterTune, 0, 0.125));
    EXPECT_EQ(Run(32), kResultOk);
    EXPECT_EQ(mProcessor->Mapper().mCalls.size(), 2u);
    EXPECT_FLOAT_EQ(mProcessor->GetVstValue(VstParamIds::kMasterTune), 0.125f);
}

TEST_F(ProcessorBlocks, DetachedMapperOnlyStoresTheValue)
{
    mProcessor->Mapper().mAttached = false;
    ASSERT_TRUE(mHost.mInputChanges.AddChange(VstParamIds::kMasterVolume, 0, 0.5));
    EXPECT_EQ(Run(32), kResultOk);
    EXPECT_TRUE(mProcessor->Mapper().mCalls.empty());
    EXPECT_FLOAT_EQ(mProcessor->GetVstValue(VstParamIds::kMasterVolume), 0.5f);
}

TEST_F(ProcessorBlocks, TempoComesFromTheContextOnlyWhenValid)
{
    mHost.mContext.tempo = 93.5;
    mHost.mContext.state = ProcessContext::kTempoValid;
    ASSERT_EQ(Run(32), kResultOk);
    mHost.mContext.state = 0;
    ASSERT_EQ(Run(32), kResultOk);
    mHost.mContext.state = ProcessContext::kTempoValid;
    mHost.mContext.sampleRate = 48000.0;
    ASSERT_EQ(Run(32), kResultOk);
    const auto& tempo = mProcessor->Kernel().mTempoSeen;
    ASSERT_EQ(tempo.size(), 3u);
    EXPECT_EQ(tempo[0], 93.5f);
    EXPECT_EQ(tempo[1], 120.0f);
    EXPECT_EQ(tempo[2], 93.5f);
    EXPECT_EQ(mProcessor->Kernel().Globals()->mSampleRate, 48000.0f);
}

// More output channels than the held-back buffer has rows: the first 20 are rendered and stay
// aligned, the others get silence, and nothing is written out of bounds.
TEST_F(ProcessorBlocks, MoreThanTwentyOutputChannelsAreClampedNotOverrun)
{
    TestSupport::AssertCapture asserts;
    Owned<RigProcessor> processor;
    ASSERT_EQ(processor->initialize(nullptr), kResultOk);
    HostProcessData host(256, 24);
    int64_t total = 0;
    for (int32 n : {100, 20, 8, 77})
    {
        ProcessData& data = host.Prepare(n);
        for (int32 c = 0; c < 24; ++c)
            std::fill(host.Channel(c), host.Channel(c) + n, kSentinel);
        ASSERT_EQ(processor->process(data), kResultOk);
        for (int32 c = 2; c < 24; ++c)
            for (int32 i = 0; i < n; ++i)
            {
                const float expected = c < 20 ? static_cast<float>(total + i) + 100000.0f * c : 0.0f;
                ASSERT_EQ(host.Channel(c)[i], expected) << "channel " << c << " frame " << total + i;
            }
        total += n;
    }
    EXPECT_EQ(asserts.CountOf(ReportTexts::kTooManyOutputChannels), 1);
}

TEST_F(ProcessorBlocks, EmptyBlockDoesNothing)
{
    ASSERT_EQ(Run(100), kResultOk);
    ProcessData& data = mHost.Prepare(0);
    EXPECT_EQ(mProcessor->process(data), kResultOk);
    EXPECT_EQ(mProcessor->GetHeldBackCount(), 28);
    EXPECT_EQ(mProcessor->Kernel().mRendered, 4);
}
} // namespace
} // namespace Sylo
