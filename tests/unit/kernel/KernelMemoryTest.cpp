/*
 * Unit tests for kernel memory: how module slots are mapped, the layout and record lookup of the
 * global program data, the fixed-size module pools, the pool of analog signal buffers, and the
 * manager of FX delay memory. Each test builds its objects fresh, so no state carries from one
 * test to the next. Where refusals or faults are expected, an AssertCapture records the
 * assertions, and the tests count them instead of stopping. The FX tests use a fixture that calls
 * Init on a new FXMemoryMgr with its own KernelGlobals, and read errors back from that globals'
 * mKernelError.
 */
#include "AudioFramework/LumoV2/src/Common/Kernel/AnalogBufferPool.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/FXMemoryMgr.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelPools.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleSlots.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Sylo;

TEST(ModuleSlots, ModuleSlotForByLevelKindAndInstance)
{
    // Each row is a level, a kind and an instance with the slot it should map to, where -1 means
    // there is no slot. For example, voice envelope 0 maps to 1 and voice envelope 1 maps to 2. An
    // envelope at program level, an instance past the last one and a negative instance all map to
    // -1.
    struct Case
    {
        ModuleLevel mLevel;
        ModuleKind mKind;
        int mInstance;
        int mSlot;
    };
    const Case cases[] = {
        {ModuleLevel::kVoice, ModuleKind::kEnvelope, 1, 2},
        {ModuleLevel::kVoice, ModuleKind::kEnvelope, 0, 1},
        {ModuleLevel::kProgram, ModuleKind::kEnvelope, 0, -1},
        {ModuleLevel::kVoice, ModuleKind::kSyloOscillator, 2, 14},
        {ModuleLevel::kVoice, ModuleKind::kSyloOscillator, 3, -1}, // slot 15 holds KeyTrigg
        {ModuleLevel::kProgram, ModuleKind::kLfo, 0, 16},
        {ModuleLevel::kVoice, ModuleKind::kLfo, 0, 4},
        {ModuleLevel::kTop, ModuleKind::kFakeDestination, 0, 30},
        {ModuleLevel::kTop, ModuleKind::kGlobalKernelSettings, 1, -1},
        {ModuleLevel::kTop, ModuleKind::kGlobalKernelSettings, 0, 31},
        {ModuleLevel::kVoice, ModuleKind::kCVModulator, -1, -1},
    };
    // The message names the kind and instance, so a failing row can be found in the table.
    for (const Case& c : cases)
        EXPECT_EQ(ModuleSlotFor(c.mLevel, c.mKind, c.mInstance), c.mSlot)
            << ModuleKindName(c.mKind) << " " << c.mInstance;
    EXPECT_STREQ(ModuleKindShortName(ModuleKind::kSyloOscillator), "QormOSC");
    // kTuning has no module pool, so its pool index is -1.
    EXPECT_EQ(ModulePoolForKind(ModuleKind::kTuning), -1);
}

// A freshly built GlobalProgramData has copy 0 active, copy i pointing at block i, and block 2
// used as the live block.
TEST(GlobalProgramData, LayoutDefaultsAndRecordLookup)
{
    auto data = std::make_unique<GlobalProgramData>();
    EXPECT_EQ(data->mActiveCopy, 0);
    EXPECT_EQ(data->mCopies[1].mBlock, &data->mBlocks[1]);
    EXPECT_EQ(data->mLiveBlock, &data->mBlocks[2]);
    // All three top areas and all three blocks must carry the same default records and record
    // offsets.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(*RecordField(data->mTopAreas[i].Record(kModuleSlot_Multi), 8), 0x01200100u);
        EXPECT_EQ(*RecordField(data->mTopAreas[i].Record(kModuleSlot_Multi), 9), 0x05000000u);
        float level;
        // memcpy reads the stored 32-bit field as a float without breaking type-aliasing rules.
        std::memcpy(&level, RecordField(data->mTopAreas[i].Record(kModuleSlot_GlobalKernelLevels), 6), 4);
        EXPECT_EQ(level, 1.0f);
        EXPECT_EQ(data->mBlocks[i].mRecordOffsets[7], 656u);
        EXPECT_EQ(data->mBlocks[i].mRecordOffsets[26], 12312u);
    }
    uint8_t* live = reinterpret_cast<uint8_t*>(data->mLiveBlock);
    // The first argument picks where the record is searched: 0 resolves inside the live top area,
    // 1 inside the live block, and 2 resolves to nothing. Slots that have no record in that area
    // (27 in the block, 26 in the top area) also give nullptr.
    EXPECT_EQ(data->FindParameterRecord(1, 23), live + 10320);
    EXPECT_EQ(data->FindParameterRecord(0, 29), reinterpret_cast<uint8_t*>(data->mLiveTop) + 96);
    EXPECT_EQ(data->FindParameterRecord(1, 27), nullptr);
    EXPECT_EQ(data->FindParameterRecord(0, 26), nullptr);
    EXPECT_EQ(data->FindParameterRecord(2, 0), nullptr);

    // The records are poisoned with 0x5A first, so the later checks show that ClearProgramBlock
    // rewrote both the offsets and the record contents.
    std::memset(data->mLiveBlock->mRecords, 0x5A, sizeof(data->mLiveBlock->mRecords));
    ClearProgramBlock(*data->mLiveBlock);
    EXPECT_EQ(data->mLiveBlock->mRecordOffsets[0], 256u);
    EXPECT_EQ(*RecordField(data->FindParameterRecord(1, 26), 67), 0u);
}

// Pool 4 serves oscillators. The test drains all 96 records, then releases one record twice and
// checks that it is counted only once. No step may raise an assertion.
TEST(KernelPools, AllOscillatorsThenNoneAndDoubleReleaseChangesNothing)
{
    TestSupport::AssertCapture capture;
    KernelPools pools;
    std::vector<void*> oscillators;
    for (int i = 0; i < 96; ++i)
    {
        void* m = pools.AllocateForKind(ModuleKind::kSyloOscillator);
        ASSERT_NE(m, nullptr);
        // Every record handed out must be 8-byte aligned.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(m) % 8, 0u);
        oscillators.push_back(m);
    }
    EXPECT_EQ(pools.AllocateForKind(ModuleKind::kSyloOscillator), nullptr);
    EXPECT_EQ(pools.FreeCount(4), 0);
    // A free head of -1 marks an empty free list.
    EXPECT_EQ(pools.Pool(4).mFreeHead, -1);

    // The record is filled with 0x77 so the byte check after reallocation shows that Allocate
    // zeroes the record.
    std::memset(oscillators[5], 0x77, kModulePoolRecordBytes[4]);
    pools.Release(oscillators[5]);
    // A second release of the same pointer must not push it onto the free list again, so the free
    // count stays at 1.
    pools.Release(oscillators[5]);
    EXPECT_EQ(pools.FreeCount(4), 1);
    void* again = pools.Allocate(4);
    EXPECT_EQ(again, oscillators[5]);
    EXPECT_EQ(static_cast<uint8_t*>(again)[kModulePoolRecordBytes[4] - 1], 0); // zeroed
    // Only one record was freed, so a second allocation finds the pool empty again.
    EXPECT_EQ(pools.Allocate(4), nullptr);
    EXPECT_EQ(pools.AllocateForKind(ModuleKind::kTuning), nullptr);
    EXPECT_EQ(capture.Count(), 0);
}

// The audio buffers are drained until the pool returns null (200 of them). Each buffer must come
// out as audio with offset 0.5. Releasing all buffers, plus one duplicate release, restores the
// counts of 200 audio and 2560 control buffers.
TEST(AnalogBufferPool, AllocatesClearedBuffersAndTakesThemBack)
{
    KernelGlobals globals;
    AnalogBufferPool pool;
    pool.Init(&globals);
    std::vector<SignalBuffer*> audio;
    while (SignalBuffer* b = pool.AllocateAudio())
    {
        EXPECT_EQ(b->Kind(), SignalBuffer::kKindAudio);
        EXPECT_FLOAT_EQ(b->mOffset, 0.5f);
        b->Fill(0.25f);
        audio.push_back(b);
    }
    EXPECT_EQ(audio.size(), 200u);
    SignalBuffer* control = pool.AllocateControl();
    control->Fill(3.0f);
    EXPECT_EQ(control->mData[3], 3.0f);
    // Fill writes only the control record that was allocated.
    EXPECT_EQ(pool.ControlBuffer(1)->mData[0], 0.0f); // the next record is untouched
    for (SignalBuffer* b : audio)
        pool.Release(b);
    // A duplicate release is ignored, as the unchanged count of 200 below shows.
    pool.Release(audio[0]); // already free
    pool.Release(control);
    EXPECT_EQ(pool.AudioFreeCount(), 200);
    EXPECT_EQ(pool.ControlFreeCount(), 2560);
    SignalBuffer* reused = pool.AllocateAudio();
    // Every buffer was filled with 0.25 before release, so a zero here shows that AllocateAudio
    // clears a buffer again.
    EXPECT_EQ(reused->mData[31], 0.0f);
}

class FXMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override { mFx.Init(&mGlobals); }
    KernelGlobals mGlobals;
    FXMemoryMgr mFx;
};

// Two blocks of type 3, half 0, 16384 floats each, are laid out back to back. Allocating the
// second block clears only the second one. Release drops the in-use count and marks the descriptor
// with kFreeTag.
TEST_F(FXMemoryTest, HandingOutABlockClearsOnlyThatBlock)
{
    const int a = mFx.Allocate(3, 0, 16384);
    ASSERT_GE(a, 0);
    float* blockA = mFx.GetDescriptor(a).mBlock;
    for (int i = 0; i < 16384; ++i)
        blockA[i] = 1.0f;
    const int b = mFx.Allocate(3, 0, 16384);
    ASSERT_GE(b, 0);
    EXPECT_EQ(mFx.GetDescriptor(b).mBlock, blockA + 16384);
    EXPECT_EQ(blockA[0], 1.0f);
    EXPECT_EQ(blockA[16383], 1.0f);
    // The tag combines the type, bit 0x10000 and the descriptor index in the top byte. With b = 1,
    // that is 0x01010003.
    EXPECT_EQ(mFx.GetDescriptor(b).mTag, 3u | 0x10000u | (static_cast<uint32_t>(b) << 24));
    EXPECT_EQ(mFx.BlocksInUse(0, 3), 2);
    mFx.Release(a);
    EXPECT_EQ(mFx.BlocksInUse(0, 3), 1);
    EXPECT_EQ(mFx.GetDescriptor(a).mTag, FXMemoryMgr::kFreeTag);
}

// Each transfer moves 32 samples: 32 written into a 512-sample block, with 64 read back from 300
// samples behind.
TEST_F(FXMemoryTest, FirstPassReadsSilenceThenTheWrittenSignal)
{
    // A released block leaves stale samples behind; the next owner must not hear them.
    const int old = mFx.Allocate(4, 1, 512);
    for (int i = 0; i < 512; ++i)
        mFx.GetDescriptor(old).mBlock[i] = 0.9f;
    mFx.Release(old);
    const int d = mFx.Allocate(4, 1, 512);
    FXMemoryMgr::Descriptor& desc = mFx.GetDescriptor(d);
    desc.mReadDistance = 300;
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < 32; ++i)
            mFx.OutputStaging(d)[i] = static_cast<float>(block * 32 + i + 1);
        // The write position moves one 32-sample block forward before each Transfer, wrapping at
        // 512.
        desc.mWritePos = (desc.mWritePos + 32) % 512;
        mFx.Transfer();
        // The first 15 transfers cover 480 samples, less than one pass through the block, so every
        // read still lands on samples the new owner never wrote.
        if (block < 15)
        {
            for (int i = 0; i < 64; ++i)
                ASSERT_NE(mFx.InputStaging(d)[i], 0.9f) << block;
        }
    }
    EXPECT_EQ(mFx.GetDescriptor(d).mTag & FXMemoryMgr::kFreshFlag, 0u);
    // After the first pass: reading starts at write - distance - 2, across the block's end.
    const int32_t start = ((desc.mWritePos - 300 - 2) % 512 + 512) % 512;
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(mFx.InputStaging(d)[i], desc.mBlock[(start + i) % 512]) << i;
}

TEST_F(FXMemoryTest, StagingIsWrittenAtThePreviousWritePositionAcrossTheEnd)
{
    // The output staging lands at the write position the block had at the previous transfer;
    // near the end of the block it goes on at its start.
    struct Case
    {
        int32_t mPrevious;
        std::vector<int32_t> mExpectedPositions;
    };
    // Builds the indices that count samples should land on, from `from` onward, wrapping at 512.
    auto run = [](int32_t from, int32_t count) {
        std::vector<int32_t> positions;
        for (int32_t k = 0; k < count; ++k)
            positions.push_back((from + k) % 512);
        return positions;
    };
    // The cases cover the block's start, an exact fit at its end, wraps at 500 and 511, and
    // previous positions outside the range. A previous position of 519 is reduced to 7, and -12 is
    // raised to 500.
    const Case cases[] = {{0, run(0, 32)}, {480, run(480, 32)}, {500, run(500, 32)}, {511, run(511, 32)},
                          {512 + 7, run(7, 32)}, {-12, run(500, 32)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mPrevious);
        const int d = mFx.Allocate(4, 0, 512);
        ASSERT_GE(d, 0);
        FXMemoryMgr::Descriptor& desc = mFx.GetDescriptor(d);
        float* block = desc.mBlock;
        // Filling with -1 makes any sample written outside the 32 expected positions show up as a
        // mismatch.
        for (int i = 0; i < 512; ++i)
            block[i] = -1.0f;
        for (int i = 0; i < 32; ++i)
            mFx.OutputStaging(d)[i] = static_cast<float>(i + 1);
        // mWritePos is set to 0 so the test shows that the staging goes to the previous position,
        // not the current one.
        desc.mPrevWritePos = c.mPrevious;
        desc.mWritePos = 0;
        mFx.Transfer();
        std::vector<float> expected(512, -1.0f);
        for (int i = 0; i < 32; ++i)
            expected[static_cast<size_t>(c.mExpectedPositions[static_cast<size_t>(i)])] = static_cast<float>(i + 1);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(block[i], expected[static_cast<size_t>(i)]) << i;
        mFx.Release(d);
    }
}

// Given a fourth argument, Allocate sets the descriptor length to that value. Without it, the
// length is the third argument.
TEST_F(FXMemoryTest, ABlockTakesTheLengthItsOwnerAsksForUpToItsCapacity)
{
    // A delay line at 384 kHz holds five seconds; at 44.1 kHz the same block serves 480,000
    // samples. The transfer wraps at the length in use, a resize starts the block over.
    const int d = mFx.Allocate(2, 0, 480000, 1920032);
    ASSERT_GE(d, 0);
    FXMemoryMgr::Descriptor& desc = mFx.GetDescriptor(d);
    EXPECT_EQ(desc.mLength, 1920032u);
    EXPECT_EQ(mFx.GetDescriptor(mFx.Allocate(2, 0, 480000)).mLength, 480000u) << "the default length";
    for (int i = 0; i < 32; ++i)
        mFx.OutputStaging(d)[i] = static_cast<float>(i + 1);
    // Starting 16 samples before the end, samples 1..16 fill the last 16 positions and samples
    // 17..32 continue from index 0.
    desc.mPrevWritePos = 1920032 - 16;
    desc.mWritePos = 16;
    mFx.Transfer();
    EXPECT_EQ(desc.mBlock[1920032 - 16], 1.0f);
    EXPECT_EQ(desc.mBlock[1920032 - 1], 16.0f);
    EXPECT_EQ(desc.mBlock[0], 17.0f) << "wraps at the length in use";

    // A successful Resize sets the new length, puts the write position back to 0, clears the block
    // and sets the fresh flag again.
    EXPECT_TRUE(mFx.Resize(d, 480000));
    EXPECT_EQ(desc.mLength, 480000u);
    EXPECT_EQ(desc.mWritePos, 0);
    EXPECT_EQ(desc.mBlock[0], 0.0f) << "starts over in silence";
    EXPECT_NE(desc.mTag & FXMemoryMgr::kFreshFlag, 0u);
    EXPECT_FALSE(mFx.Resize(d, FXMemoryMgr::kBlockFloats[1] + 32)) << "beyond the capacity";
    // 480000 is 15000 blocks of 32 samples; 480001 is not a whole number of blocks. A failed
    // Resize leaves the length as it was.
    EXPECT_FALSE(mFx.Resize(d, 480001)) << "not a whole number of blocks";
    EXPECT_EQ(desc.mLength, 480000u);
    mFx.Release(d);
    EXPECT_FALSE(mFx.Resize(d, 480000)) << "a free descriptor";
}

#if defined(__linux__)
// Linux only. After a child process has existed, writing one float every 1024 floats (4 KiB apart)
// across the whole line must cause fewer than 20 minor page faults.
TEST_F(FXMemoryTest, AForkedChildLeavesTheBlocksWritableWithoutFaults)
{
    // After a fork every page the parent shares with the child takes a fault at its next write.
    // A line is written a block at a time, so the audio thread would take those faults for a
    // whole line's length; the delay memory is kept out of children instead.
    const int d = mFx.Allocate(2, 0, 480000);
    ASSERT_GE(d, 0);
    float* block = mFx.GetDescriptor(d).mBlock;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child at once, without running exit handlers or the test framework's
    // teardown.
    if (child == 0)
        _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    auto minorFaults = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    };
    const long before = minorFaults();
    for (uint32_t i = 0; i < mFx.GetDescriptor(d).mLength; i += 1024)
        block[i] = 1.0f;
    const long faults = minorFaults() - before;
    // A 1.9 MB line spans about 470 pages; a few faults may come from elsewhere in the process.
    EXPECT_LT(faults, 20);
}
#endif

// An Allocate with half 2 fails with error pair 35/36. After 17 blocks have been taken across the
// types and halves, the next allocation fails with 28 as the second error code.
TEST_F(FXMemoryTest, FaultsRaiseTheirErrorPairs)
{
    TestSupport::AssertCapture capture;
    EXPECT_EQ(mFx.Allocate(1, 2, 0), -1);
    EXPECT_EQ(mGlobals.mKernelError.mFirst, 35);
    EXPECT_EQ(mGlobals.mKernelError.mSecond, 36);
    int taken = 0;
    // Each half of each type gives up to kBlocksPerHalf[type - 1] blocks, and the loop stops once
    // 17 blocks are taken in total.
    for (int type = 1; type <= 4; ++type)
        for (int half = 0; half < 2; ++half)
            for (int k = 0; k < FXMemoryMgr::kBlocksPerHalf[type - 1] && taken < 17; ++k, ++taken)
                ASSERT_GE(mFx.Allocate(type, half, 0), 0);
    EXPECT_EQ(mFx.Allocate(4, 1, 0), -1);
    EXPECT_EQ(mGlobals.mKernelError.mSecond, 28);
}
