/*
 * Tests the kernel's command interpreter through a rig that feeds the ring and renders blocks. A
 * spy subclass counts and orders the calls the interpreter makes to the slot-stop, program-load,
 * slot-reset, connection and voice-cost hooks. The cases cover a StopSlot retried each block until
 * the slot is ready, and a connection command that waits while the slot is stopped and holds back
 * everything behind it. They also cover SetModuleParams writing fields into live parameter records
 * along with their side effects, program starts swapping the double-buffered program copies, and
 * LoadModuleState rebuilding a record header. Out-of-range commands must raise one error, leave
 * the program data byte for byte as it was, and let the next command run.
 */
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/KernelRig.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Sylo;
using namespace Sylo::TestSupport;

namespace
{
// Counts what the command interpreter hands to the pieces built on the frame.
class SpyKernel : public SyloSoftwareAudioKernel
{
public:
    using SyloSoftwareAudioKernel::SyloSoftwareAudioKernel;
    int mStopSlotCalls = 0;
    int mStopSlotNumber = -1;
    int mLoadCalls = 0;
    int mLoadSlot = -1;
    int mLoadArgument = -1;
    int mResetSlotCalls = 0;
    int mConnectionCalls = 0;
    int mVoiceCostCalls = 0;
    uint32_t mVoiceCost = 0;
    // Letters appended per hook call (L load, Z reset, C connection) so a test can check the order
    // of calls across commands.
    std::string mOrder;

    void StopSlot(int slotNumber, int, int) override { ++mStopSlotCalls; mStopSlotNumber = slotNumber; }
    int LoadProgramIntoSlot(int slotNumber, int argument) override
    {
        ++mLoadCalls;
        mLoadSlot = slotNumber;
        mLoadArgument = argument;
        mOrder += "L";
        return 0;
    }
    void ResetSlot(int) override { ++mResetSlotCalls; mOrder += "Z"; }
    int ExecuteConnectionWordCommand(const uint32_t*, int) override { ++mConnectionCalls; mOrder += "C"; return 0; }
    void UpdateVoiceCost(int, uint32_t cost) override { ++mVoiceCostCalls; mVoiceCost = cost; }
};

using SpyRig = KernelRigT<SpyKernel>;

// Gives the bit pattern of a float so it can be sent as a command word; memcpy avoids reading the
// float through an integer pointer.
uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Points at one field of the live parameter record that FindParameterRecord returns for the given
// program slot and module slot.
uint32_t* LiveField(SpyRig& rig, int programSlotNumber, int moduleSlot, int field)
{
    return RecordField(rig.Globals().mProgramData->FindParameterRecord(programSlotNumber, moduleSlot), field);
}
} // namespace

TEST(KernelCommands, StopSlotIsRetriedEachBlockAndReportsTheSixteenthRetryOnce)
{
    AssertCapture capture;
    SpyRig rig;
    rig.SetSlotWord(kSlotState_FadeOutToRestart); // neither unloaded nor playing: not ready
    rig.PushCommand({0x8021u});
    // Each rendered block retries the stop once, so the retry count equals the block number. The
    // error appears at the 16th retry and stays at one through block 20, so it is reported only
    // once.
    for (int block = 1; block <= 20; ++block)
    {
        rig.RenderBlock();
        EXPECT_EQ(rig.Kernel().StopSlotRetries(), block);
        EXPECT_EQ(rig.ErrorCount(), block >= 16 ? 1 : 0) << block;
    }
    EXPECT_EQ(rig.ErrorPair().mFirst, 59);
    EXPECT_EQ(rig.ErrorPair().mSecond, 3);
    // The hook itself is never called while the slot is not ready.
    EXPECT_EQ(rig.Kernel().mStopSlotCalls, 0);

    rig.SetPlaying();
    rig.RenderBlock();
    // Once the slot plays, the next block stops slot 0 and clears the retry count.
    EXPECT_EQ(rig.Kernel().mStopSlotCalls, 1);
    EXPECT_EQ(rig.Kernel().mStopSlotNumber, 0);
    EXPECT_EQ(rig.Kernel().StopSlotRetries(), 0);
    rig.RenderBlock();
    EXPECT_EQ(rig.Kernel().mStopSlotCalls, 1);
    // The command is fully used up, with no word left either published or unpublished.
    EXPECT_EQ(rig.Ring().ReadableWords() + rig.Ring().UnpublishedWords(), 0u);
}

TEST(KernelCommands, StopSlotFromIdleRunsAtOnce)
{
    SpyRig rig;
    rig.PushCommand({0x8021u});
    // The rig starts in a state where the stop runs at once, so even a Pump with no audio block
    // carries it out.
    rig.Pump();
    EXPECT_EQ(rig.Kernel().mStopSlotCalls, 1);
}

TEST(KernelCommands, ConnectionCommandWaitsWhileStoppedAndHoldsBackWhatFollows)
{
    SpyRig rig;
    std::vector<uint32_t> words(12, 0);
    words[0] = MakeCommandWord(kDspCmd_AddConnection, 1);
    words.push_back(MakeCommandWord(kDspCmd_StartProgram, 1) | 0x80);
    words.push_back(0);
    // A 12-word connection command followed by a 2-word program start: 14 words in all.
    rig.PushCommand(words);
    for (int i = 0; i < 3; ++i)
        rig.RenderBlock();
    EXPECT_EQ(rig.Kernel().mConnectionCalls, 0);
    EXPECT_EQ(rig.Kernel().mLoadCalls, 0);
    // After three stopped blocks all 14 words are still in the ring: the waiting command blocks
    // the program start behind it.
    EXPECT_EQ(rig.Ring().ReadableWords(), 14u);
    // Calling the interpreter directly at this point returns -2.
    EXPECT_EQ(rig.Kernel().InterpretCommands(), -2);

    rig.SetPlaying();
    rig.RenderBlock();
    // Once playing, the connection runs before the load, so the original command order holds.
    EXPECT_EQ(rig.Kernel().mOrder, "CL");
    EXPECT_EQ(rig.Ring().ReadableWords(), 0u);
}

TEST(KernelCommands, SetModuleParamsStoresFieldsAndAppliesKernelSettings)
{
    SpyRig rig;
    // Program slot 1, voice LFO (slot 4): two fields.
    rig.PushCommand({MakeCommandWord(kDspCmd_SetModuleParams, 1, 4, 2) | 0x80, 0x0605u, 111u, 222u, 0u});
    // Top level, GlobalKernelSettings (slot 31): tempo field 4.
    rig.PushCommand({MakeCommandWord(kDspCmd_SetModuleParams, 0, 31, 1), 0x04u, FloatBits(90.0f), 0u});
    rig.RenderBlock();
    EXPECT_EQ(*LiveField(rig, 1, 4, 5), 111u);
    EXPECT_EQ(*LiveField(rig, 1, 4, 6), 222u);
    EXPECT_FLOAT_EQ(rig.Globals().mTempo, 90.0f);
    EXPECT_EQ(rig.Kernel().mVoiceCostCalls, 1); // the program slot's final word only
    EXPECT_EQ(rig.ErrorCount(), 0);

    // Count 0 stores nothing but still passes on the voice cost.
    rig.PushCommand({MakeCommandWord(kDspCmd_SetModuleParams, 1, 4, 0), 0x05u, 0x1234u});
    rig.RenderBlock();
    EXPECT_EQ(*LiveField(rig, 1, 4, 5), 111u);
    EXPECT_EQ(rig.Kernel().mVoiceCostCalls, 2);
    EXPECT_EQ(rig.Kernel().mVoiceCost, 0x1234u);
}

TEST(KernelCommands, StoredFieldsCarryTheirKernelSideEffects)
{
    SpyRig rig;
    // Input mode word with bend mode 2 and touch mode 2: the touch mode is forced to 1.
    const uint32_t mode = (2u << 19) | 0x2u;
    rig.PushCommand({MakeCommandWord(kDspCmd_SetModuleParams, 1, kModuleSlot_ProgInputs, 1), 0x04u, mode, 0u});
    // Another bend mode is stored as it is.
    rig.PushCommand({MakeCommandWord(kDspCmd_SetModuleParams, 1, kModuleSlot_ProgInputs, 1), 0x04u, (2u << 19) | 1u, 0u});
    rig.RenderBlock();
    EXPECT_EQ(*LiveField(rig, 1, kModuleSlot_ProgInputs, 4), (2u << 19) | 1u);
    rig.PushCommand({MakeCommandWord(kDspCmd_SetModuleParams, 1, kModuleSlot_ProgInputs, 1), 0x04u, mode, 0u});
    rig.RenderBlock();
    // With low bits 2 and 2 in the field at bit 19, the stored word has that field set to 1: (2 <<
    // 19) | 2 becomes (1 << 19) | 2. With low bits 1 the word was stored unchanged.
    EXPECT_EQ(*LiveField(rig, 1, kModuleSlot_ProgInputs, 4), (1u << 19) | 0x2u);

    // Following the host tempo: on keeps the host's tempo as the own one, off brings the own back.
    rig.PushCommand({MakeCommandWord(kDspCmd_SetModuleParams, 0, kModuleSlot_GlobalKernelSettings, 1), 0x04u,
                     FloatBits(100.0f), 0u});
    rig.RenderBlock();
    rig.Globals().mTempo = 133.0f; // the host's
    // Field 8 = 1 turns following on; the tempo stays at the host's 133.
    rig.PushCommand({MakeCommandWord(kDspCmd_SetModuleParams, 0, kModuleSlot_GlobalKernelSettings, 1), 0x08u, 1u, 0u});
    rig.RenderBlock();
    EXPECT_FLOAT_EQ(rig.Globals().mTempo, 133.0f);
    // Turning following off takes the host's 133 as the own tempo rather than going back to 100.
    rig.PushCommand({MakeCommandWord(kDspCmd_SetModuleParams, 0, kModuleSlot_GlobalKernelSettings, 1), 0x08u, 0u, 0u});
    rig.RenderBlock();
    EXPECT_FLOAT_EQ(rig.Globals().mTempo, 133.0f); // the own tempo took the host's
    rig.Globals().mTempo = 90.0f;
    rig.PushCommand({MakeCommandWord(kDspCmd_SetModuleParams, 0, kModuleSlot_GlobalKernelSettings, 1), 0x08u, 0u, 0u});
    rig.RenderBlock();
    // Another "off" while already off still restores the own tempo, so the 90 written by hand is
    // replaced by 133.
    EXPECT_FLOAT_EQ(rig.Globals().mTempo, 133.0f);
    EXPECT_EQ(rig.ErrorCount(), 0);
}

TEST(KernelCommands, StartProgramOfSlotZeroSwapsTheWholeCopy)
{
    // Outside a load, slot number 0 flips the active copy and takes its top area and block live;
    // it is a valid target and reports nothing.
    AssertCapture capture;
    SpyRig rig;
    GlobalProgramData& data = *rig.Globals().mProgramData;
    const int before = data.mActiveCopy;
    *RecordField(data.Inactive().mTop->Record(kModuleSlot_Multi), 4) = 0x00120034u;
    *RecordField(data.Inactive().mBlock->Record(4), 5) = 0xBEEFu;
    rig.PushCommand({MakeCommandWord(kDspCmd_StartProgram, 0x80), 0u});
    rig.RenderBlock();
    EXPECT_EQ(data.mActiveCopy, before ^ 1);
    EXPECT_EQ(*RecordField(data.mLiveTop->Record(kModuleSlot_Multi), 4), 0x00120034u);
    EXPECT_EQ(*RecordField(data.mLiveBlock->Record(4), 5), 0xBEEFu);
    // The load hook still runs, with slot 0 taken from byte 1 = 0x80.
    EXPECT_EQ(rig.Kernel().mLoadSlot, 0);
    EXPECT_EQ(capture.Count(), 0);
}

TEST(KernelCommands, CommandThatWritesInFrontOfTheRingKeepsItsOwnWords)
{
    SpyRig rig;
    // ZonesConfig field 4 writes a ResetSlot in front of the ring; the values after it must
    // still be the command's own, and the command behind it still runs afterwards.
    rig.PushCommand({MakeCommandWord(kDspCmd_SetModuleParams, 0, 27, 2), 0x0504u, 7u, 9u, 0u,
                     MakeCommandWord(kDspCmd_ControllerValue), 16256u});
    rig.RenderBlock();
    EXPECT_EQ(*LiveField(rig, 0, 27, 4), 7u);
    EXPECT_EQ(*LiveField(rig, 0, 27, 5), 9u);
    EXPECT_EQ(rig.Kernel().mResetSlotCalls, 1);
    // A controller value v becomes v / 16256 - 0.5, so 16256 gives 1.0 - 0.5 = 0.5.
    EXPECT_FLOAT_EQ(rig.Globals().mControllerValues[6], 0.5f);
    EXPECT_EQ(rig.ErrorCount(), 0);
}

TEST(KernelCommands, OutOfRangeCommandsRaiseTheErrorAreSkippedAndWriteNothing)
{
    struct Case
    {
        const char* mName;
        std::vector<uint32_t> mWords;
        int mFirst;
        int mSecond;
    };
    const Case cases[] = {
        {"module slot beyond 31", {MakeCommandWord(84, 1, 40, 1), 4u, 1u, 0u}, 0, 0},
        {"top module at program slot", {MakeCommandWord(84, 1, 28, 1), 4u, 1u, 0u}, 0, 0},
        {"program slot 2", {MakeCommandWord(84, 2, 4, 1), 4u, 1u, 0u}, 0, 0},
        {"field past the record", {MakeCommandWord(84, 1, 9, 1), 4u, 1u, 0u}, 80, 1},       // 16-byte record
        {"field in the header", {MakeCommandWord(84, 1, 4, 1), 0u, 1u, 0u}, 80, 1},
        {"more than four values", {MakeCommandWord(84, 1, 4, 5), 0x04040404u, 1u, 1u, 1u, 1u, 1u, 0u}, 80, 1},
        {"state bigger than the record", {MakeCommandWord(25, 0, 1), 4u, 64u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 80, 1},
        {"state for a top slot at program level", {MakeCommandWord(25, 0, 1), 28u, 0u}, 80, 1},
        {"field 10 of a 16-byte record", {MakeCommandWord(86, 1, 9, 5)}, 80, 1},
        {"voice 40", {MakeCommandWord(76, 1, 40)}, 80, 1},
        {"connection 200", {MakeCommandWord(13, 1, 0, 200), 5u}, 80, 1},
        {"slot 5 running flag", {MakeCommandWord(21, 5)}, 80, 1},
        {"controller pair 3", {MakeCommandWord(36, 1, 3), 0u}, 80, 1},
        {"record write past the record", {MakeCommandWord(71, 1, 1, 62), 0x030B0000u | (20u << 8), 0, 0, 0, 0, 0, 0, 0, 0}, 80, 1},
    };
    for (const Case& c : cases)
    {
        // A fresh capture and rig for each case, so error counts and program data do not carry
        // over between cases.
        AssertCapture capture;
        SpyRig rig;
        GlobalProgramData& data = *rig.Globals().mProgramData;
        // Byte snapshot of the whole program data, compared after the block to prove the bad
        // command wrote nothing.
        std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(&data), reinterpret_cast<uint8_t*>(&data) + sizeof(data));
        std::vector<uint32_t> words = c.mWords;
        // A valid controller-value command after the bad one shows that the interpreter skips
        // exactly the bad command's words and carries on.
        words.push_back(MakeCommandWord(kDspCmd_ControllerValue));
        words.push_back(16256u);
        rig.PushCommand(words);
        rig.RenderBlock();
        EXPECT_EQ(rig.ErrorCount(), 1) << c.mName;
        EXPECT_EQ(rig.ErrorPair().mFirst, c.mFirst) << c.mName;
        EXPECT_EQ(rig.ErrorPair().mSecond, c.mSecond) << c.mName;
        EXPECT_EQ(std::memcmp(before.data(), &data, sizeof(data)), 0) << c.mName;
        EXPECT_EQ(rig.Kernel().mConnectionCalls, 0) << c.mName;
        // The command behind the bad one still runs.
        EXPECT_FLOAT_EQ(rig.Globals().mControllerValues[6], 0.5f) << c.mName;
    }
}

TEST(KernelCommands, IncompleteCommandIsDroppedWithTheError)
{
    AssertCapture capture;
    SpyRig rig;
    // Count 2 needs 3 + 2 = 5 words, but only 3 are pushed.
    rig.PushCommand({MakeCommandWord(kDspCmd_SetModuleParams, 1, 4, 2), 0x0605u, 1u}); // 2 words short
    rig.RenderBlock();
    EXPECT_EQ(rig.ErrorPair().mFirst, 80);
    EXPECT_EQ(rig.ErrorPair().mSecond, 2);
    // The partial command is dropped from the ring rather than left waiting for more words, and
    // nothing is stored.
    EXPECT_EQ(rig.Ring().ReadableWords(), 0u);
    EXPECT_EQ(*LiveField(rig, 1, 4, 5), 0u);
}

TEST(KernelCommands, LoadModuleStateOverwritesTheRecordAndRebuildsItsHeader)
{
    SpyRig rig;
    ParameterRecordHeader* header = static_cast<ParameterRecordHeader*>(rig.Globals().mProgramData->FindParameterRecord(1, 13));
    // Preset instance 1 in the header so the test can check that the rebuild keeps it.
    header->mHeaderWord = 1u << ParameterRecordHeader::kInstanceShift;
    // Module slot 13 with 48 bytes, which is 12 words covering the whole record.
    std::vector<uint32_t> words = {MakeCommandWord(kDspCmd_LoadModuleState, 1, 1), 13u, 48u};
    for (uint32_t i = 0; i < 12; ++i)
        words.push_back(0xEE000000u + i); // a sender's header of junk, then fields 4-11
    rig.PushCommand(words);
    rig.RenderBlock();
    // The header is rebuilt from the kernel's own globals, kind, instance, module slot and level;
    // the sender's four header words are ignored.
    EXPECT_EQ(header->mGlobals, &rig.Globals());
    EXPECT_EQ(header->Kind(), ModuleKind::kSyloOscillator);
    EXPECT_EQ(header->Instance(), 1);
    EXPECT_EQ(header->mModuleSlot, 13);
    EXPECT_EQ(header->mLevel, 0);
    EXPECT_EQ(*LiveField(rig, 1, 13, 4), 0xEE000004u);
    EXPECT_EQ(*LiveField(rig, 1, 13, 11), 0xEE00000Bu);
    // 48 bytes fill record 13 exactly, so the following record keeps its zero.
    EXPECT_EQ(*LiveField(rig, 1, 14, 0), 0u); // the next record is untouched
}

TEST(KernelCommands, StartProgramSwapsTheWrittenCopyIntoTheLiveBlock)
{
    SpyRig rig;
    GlobalProgramData& data = *rig.Globals().mProgramData;
    // The inactive copy's block is the one being written; the start must make it active.
    ProgramParameterBlock* written = data.Inactive().mBlock;
    *RecordField(written->Record(4), 5) = 0xCAFE;
    // Byte 1 = 0x81 targets program slot 1.
    rig.PushCommand({MakeCommandWord(kDspCmd_StartProgram, 0x81), 0x00010203u});
    rig.RenderBlock();
    EXPECT_EQ(data.Active().mBlock, written);
    EXPECT_EQ(*RecordField(data.mLiveBlock->Record(4), 5), 0xCAFEu);
    EXPECT_EQ(rig.Kernel().mLoadCalls, 1);
    EXPECT_EQ(rig.Kernel().mLoadSlot, 1);
    // The load hook receives slot 1 and argument 1.
    EXPECT_EQ(rig.Kernel().mLoadArgument, 1);
}

TEST(KernelCommands, FirstProgramStartFlipsTheCopiesDuringALoad)
{
    // A StopSlot of every slot marks a load in progress (the slot machine does that); the first
    // start then flips the active copy and copies the top area too.
    class LoadingKernel : public SpyKernel
    {
    public:
        using SpyKernel::SpyKernel;
        // Marks the load as in progress instead of counting calls.
        void StopSlot(int, int, int) override { mLoadInProgress = true; }
    };
    KernelRigT<LoadingKernel> rig;
    GlobalProgramData& data = *rig.Globals().mProgramData;
    const int before = data.mActiveCopy;
    *RecordField(data.Inactive().mTop->Record(kModuleSlot_Multi), 4) = 0x01200104u;
    // Stop and start arrive together, so the start sees the load in progress.
    rig.PushCommand({0x8021u, MakeCommandWord(kDspCmd_StartProgram, 0x81), 0u});
    rig.Pump();
    EXPECT_EQ(data.mActiveCopy, before ^ 1);
    EXPECT_EQ(*RecordField(data.mLiveTop->Record(kModuleSlot_Multi), 4), 0x01200104u);
    EXPECT_EQ(data.mLiveTop->Header(kModuleSlot_Multi)->mGlobals, &rig.Globals()); // headers rewritten
    // The first start clears the pending-first-program flag.
    EXPECT_FALSE(rig.Kernel().FirstProgramPending());
}

TEST(KernelCommands, ControllerValuesAndPendingVoiceMask)
{
    SpyRig rig;
    // Pair 2 sets controller values 4 and 5 from the low and high halves: 8128 / 16256 - 0.5 = 0.0
    // for index 4 and 16256 / 16256 - 0.5 = 0.5 for index 5.
    rig.PushCommand({MakeCommandWord(kDspCmd_ControllerPair, 1, 2), (16256u << 16) | 8128u});
    rig.PushCommand({MakeCommandWord(kDspCmd_PendingVoiceMask, 0), 0x0000F00Fu});
    rig.PushCommand({MakeCommandWord(kDspCmd_SetRunning, 1)});
    rig.RenderBlock();
    EXPECT_FLOAT_EQ(rig.Globals().mControllerValues[4], 0.0f);
    EXPECT_FLOAT_EQ(rig.Globals().mControllerValues[5], 0.5f);
    EXPECT_EQ((rig.SlotWord() >> 16) & 0xF, 8u);
    EXPECT_NE(rig.SlotWord() & kSlotFlag_PendingMaskGiven, 0u);
    EXPECT_NE(rig.SlotWord() & kSlotFlag_Running, 0u);
}
