/*
 * Tests the per-block frame of the software audio kernel. It checks the globals, pools and live
 * top area that construction sets up, and that a rendered block writes exact zeros only to the
 * channels the host gives. It checks that Pump runs commands without advancing the block counter
 * or touching events. A subclass overrides every block step to append a letter, so the tests can
 * check the fixed step order in a rendered block and in a Pump. Further cases cover slot-step
 * results turned into status messages, message word layouts, refused or skipped messages,
 * sample-rate changes, the floating-point flush mode, internal before host command order, and
 * messages that wait while the ring is full.
 */
#include "AudioFramework/LumoV2/src/Common/Kernel/FXMemoryMgr.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelPools.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/KernelRig.h"

#include <gtest/gtest.h>

#include <string>
#include <xmmintrin.h>

using namespace Sylo;
using namespace Sylo::TestSupport;

namespace
{
// Records the order of the per-block steps.
class OrderKernel : public SyloSoftwareAudioKernel
{
public:
    using SyloSoftwareAudioKernel::SyloSoftwareAudioKernel;
    std::string mTrace;
    // Returned by the next slot-machine step and then reset, so a test's result applies to a
    // single block.
    SlotStepResult mNextStep;

    void SustainAndArpStep() override { mTrace += "S"; }
    // These overrides call the base step after tracing, so events, messages and notes are still
    // handled for real.
    void ProcessMidiEvents(KernelEventList* list) override { mTrace += "M"; SoftwareAudioKernel::ProcessMidiEvents(list); }
    void ReceiveProcessorMessages() override { mTrace += "R"; SoftwareAudioKernel::ReceiveProcessorMessages(); }
    void ProcessPendingNotes() override { mTrace += "P"; KernelBase::ProcessPendingNotes(); }
    void KeyEventsToVoices(int) override { mTrace += "K"; }
    void BeforeProgramPass() override { mTrace += "B"; }
    void ProcessProgram(int pass) override { mTrace += pass == 0 ? "0" : "1"; }
    void ProcessVoices() override { mTrace += "V"; }
    void AfterProgramPass() override { mTrace += "A"; }
    void WriteOutputs(const KernelBlockIo& io) override { mTrace += "W"; SoftwareAudioKernel::WriteOutputs(io); }
    SlotStepResult StepSlotStateMachine() override
    {
        mTrace += "T";
        SlotStepResult r = mNextStep;
        mNextStep = {};
        return r;
    }
    int ExecuteMidiWordCommand(uint32_t) override { mTrace += "I"; return 0; }
    void VoiceEndOfBlock() override { mTrace += "E"; }
    void KeyEventsEndOfBlock() override { mTrace += "F"; }
    void FlushMessagesToProcessor() override { mTrace += "X"; SoftwareAudioKernel::FlushMessagesToProcessor(); }
};
} // namespace

TEST(KernelFrame, ConstructionSetsUpGlobalsStoresAndSlot)
{
    KernelRig rig;
    KernelGlobals& g = rig.Globals();
    EXPECT_EQ(rig.SlotWord(), 0x81u);
    EXPECT_FLOAT_EQ(g.mSampleRate, 44100.0f);
    EXPECT_FLOAT_EQ(g.mInvSampleRate, 1.0f / 44100.0f);
    // A block is 32 samples.
    EXPECT_FLOAT_EQ(g.mSecondsPerBlock, 32.0f / 44100.0f);
    EXPECT_FLOAT_EQ(g.mMsPerSample, 1000.0f / 44100.0f);
    EXPECT_FLOAT_EQ(g.mTempo, 120.0f);
    EXPECT_EQ(g.mBlockCounter, 0);
    EXPECT_EQ(g.mVoiceCount, 32);
    EXPECT_EQ(g.mSlotCount, 1);
    EXPECT_EQ(g.mCommunicator, &rig.Communicator());
    EXPECT_EQ(g.mKernel, &rig.Kernel());
    EXPECT_NE(g.mProgramData, nullptr);
    EXPECT_NE(g.mBufferPool, nullptr);
    EXPECT_NE(g.mFXMemory, nullptr);
    EXPECT_NE(g.mPools, nullptr);
    EXPECT_NE(g.mPerVoiceValuesA, nullptr);
    EXPECT_EQ(g.mVoiceSlot[31], 31);
    EXPECT_TRUE(rig.Kernel().FirstProgramPending());
    const ResourceSnapshot free = rig.FreeCounts();
    EXPECT_EQ(free.AudioBuffers(), 200);
    EXPECT_EQ(free.ControlBuffers(), 2560);
    EXPECT_EQ(free.Pool(4), 96);
    // The live top area got its headers and the kernel settings defaults.
    TopArea& top = *g.mProgramData->mLiveTop;
    EXPECT_EQ(top.Header(kModuleSlot_GlobalKernelSettings)->Kind(), ModuleKind::kGlobalKernelSettings);
    EXPECT_EQ(top.Header(kModuleSlot_Multi)->mModuleSlot, 28);
    EXPECT_EQ(top.Header(kModuleSlot_Multi)->mLevel, 2);
    EXPECT_EQ(top.Header(kModuleSlot_Multi)->mGlobals, &g);
}

TEST(KernelFrame, RenderedBlockCountsAndWritesExactZerosOnEveryChannel)
{
    KernelRig rig;
    rig.AddMidiEvent(0x90, 60, 100);
    // The host gives four output channels for this block.
    rig.RenderBlock(4);
    EXPECT_EQ(rig.BlockCounter(), 1);
    // 1000 / 44100 = 0.02268 ms per sample, times 32 = 0.7256 ms, which is 725.6 µs truncated to
    // 725.
    EXPECT_EQ(rig.Globals().mBlockDurationUs, 725); // (1000 / 44100) x 32 x 1000, truncated
    // The block consumes the queued MIDI event.
    EXPECT_EQ(rig.Events().Count(), 0);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < kKernelBlockSize; ++i)
            ASSERT_EQ(rig.Output(c)[i], 0.0f) << "channel " << c;
    // Channels that the host did not give are not written.
    EXPECT_EQ(rig.Output(4)[0], KernelRig::kOutputSentinel);

    // With one channel only channel 0 is written, and its last sample is zero too.
    rig.RenderBlock(1);
    EXPECT_EQ(rig.Output(0)[31], 0.0f);
    EXPECT_EQ(rig.Output(1)[0], KernelRig::kOutputSentinel);
}

TEST(KernelFrame, PumpWithoutAudioLeavesCounterOutputsAndEventsAlone)
{
    KernelRig rig;
    rig.AddMidiEvent(0x90, 60, 100);
    rig.PushCommand({MakeCommandWord(kDspCmd_ControllerValue), 16256u});
    rig.Pump();
    // Pump renders no block, so the counter stays 0 and the MIDI event stays queued.
    EXPECT_EQ(rig.BlockCounter(), 0);
    EXPECT_EQ(rig.Events().Count(), 1);
    EXPECT_FLOAT_EQ(rig.Globals().mControllerValues[6], 0.5f); // commands do run
}

TEST(KernelFrame, BlockStepsRunInTheirFixedOrder)
{
    KernelRigT<OrderKernel> rig;
    rig.PushCommand({MakeCommandWord(kDspCmd_MidiWord, 0x90, 60, 100)});
    rig.RenderBlock();
    EXPECT_EQ(rig.Kernel().mTrace, "SMRPB0V1AWTIEFX"); // no key events while the slot is idle
    rig.Kernel().mTrace.clear();
    rig.SetPlaying();
    rig.RenderBlock();
    EXPECT_EQ(rig.Kernel().mTrace, "SMRPKB0V1AWTEFX");
    rig.Kernel().mTrace.clear();
    rig.PushCommand({MakeCommandWord(kDspCmd_MidiWord, 0x90, 60, 100)});
    rig.Pump();
    // Pump runs only the message receive, slot step, command and flush steps.
    EXPECT_EQ(rig.Kernel().mTrace, "RTIX");
}

TEST(KernelFrame, SlotStepResultsBecomeStatusMessages)
{
    KernelRigT<OrderKernel> rig;
    // The stopped mask is set on the third block and the start on the Pump after it, giving the
    // two messages below.
    rig.RenderBlocks(2);
    rig.Kernel().mNextStep.mStoppedMask = 1;
    rig.RenderBlock();
    rig.Kernel().mNextStep.mStarted = true; // slot idle: at rest
    rig.Pump();
    const auto messages = rig.DrainMessages();
    ASSERT_EQ(messages.size(), 2u);
    // mSize is in bytes: 12 for three words, 8 for two.
    EXPECT_EQ(messages[0].mSize, 12);
    EXPECT_EQ(messages[0].mWords, (std::vector<uint32_t>{0x000801DB, 3, 1}));
    EXPECT_EQ(messages[1].mSize, 8);
    EXPECT_EQ(messages[1].mWords, (std::vector<uint32_t>{0x000402DB, 3}));
    EXPECT_EQ(messages[1].mKind, kKernelMsg_SlotStarted);
}

TEST(KernelFrame, MessageEncodings)
{
    KernelRig rig;
    SoftwareAudioKernel& k = rig.Kernel();
    ASSERT_TRUE(k.PostVoiceBoard(1, 5));
    ASSERT_TRUE(k.PostPlayedNote(1, 0x64903C12));
    rig.Kernel().NoteEvent(0x00403C12, 0); // the product's kernel adds the played-note message
    // The caller fills the message's own words; word 2 is set by hand before the flush.
    AudioThreadIOMessage* tagged = k.NewTaggedMessage(1, 2, 3, 4, 5, 4);
    ASSERT_NE(tagged, nullptr);
    tagged->Words()[2] = 0xDEADBEEF;
    k.FlushMessagesToProcessor();
    const auto m = rig.DrainMessages();
    // Messages come out in the order they were posted, the note-event one included.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].mSize, 8);
    EXPECT_EQ(m[0].mWords, (std::vector<uint32_t>{0x00080000, 0x00050001}));
    EXPECT_EQ(m[1].mSize, 12);
    EXPECT_EQ(m[1].mWords, (std::vector<uint32_t>{0x000C0001, 1, 0x64903C12}));
    EXPECT_EQ(m[2].mWords, (std::vector<uint32_t>{0x000C0001, 1, 0x00403C12}));
    EXPECT_EQ(m[3].mSize, 12);
    EXPECT_EQ(m[3].mWords, (std::vector<uint32_t>{0x03020126, 0x00040504, 0xDEADBEEF}));
}

TEST(KernelFrame, OversizedMessageIsRefusedAndExhaustedPoolSkipsWithoutFailingTheBlock)
{
    AssertCapture capture;
    KernelRig rig;
    SoftwareAudioKernel& k = rig.Kernel();
    // A size above the message maximum gives null and raises the assert with that text once.
    EXPECT_EQ(k.NewMessageToProcessor(8705), nullptr);
    EXPECT_EQ(capture.CountOf("inByteSize<= kAudioThreadIOMessage_maxsize"), 1);

    auto& pool = rig.Communicator().AudioLibToProcessorFifo();
    std::vector<AudioThreadIOMessage*> held;
    // Takes every free item so that the following posts find no message.
    while (AudioThreadIOMessage* m = pool.TakeFreeItem())
        held.push_back(m);
    EXPECT_FALSE(k.PostPlayedNote(1, 0x12));
    EXPECT_EQ(capture.CountOf("test"), 1);
    // The skipped counter reads 2 after the failed post.
    EXPECT_EQ(k.MessagesSkipped(), 2u);
    // An empty pool does not stop the block from rendering.
    rig.RenderBlock();
    EXPECT_EQ(rig.BlockCounter(), 1);
    // Items go back to the pool so the rig's teardown finds it complete.
    for (auto* m : held)
        pool.GiveBackItem(m);
}

TEST(KernelFrame, SetSampleRateIgnoresTheCurrentRateAndNonPositiveRates)
{
    KernelRig rig;
    struct Case
    {
        float mRate;
        float mExpected;
    } cases[] = {{44100.0f, 44100.0f}, {0.0f, 44100.0f}, {-48000.0f, 44100.0f}, {48000.0f, 48000.0f}, {96000.0f, 96000.0f}};
    for (const Case& c : cases)
    {
        rig.Kernel().SetSampleRate(c.mRate);
        EXPECT_FLOAT_EQ(rig.Globals().mSampleRate, c.mExpected) << c.mRate;
        EXPECT_FLOAT_EQ(rig.Globals().mSecondsPerBlock, 32.0f / c.mExpected);
    }
    rig.RenderBlock();
    // 1000 / 96000 × 32 × 1000 = 333.3, truncated to 333.
    EXPECT_EQ(rig.Globals().mBlockDurationUs, 333); // 96 kHz
}

TEST(KernelFrame, ProcessBlockSetsFlushToZeroAndDenormalsAreZero)
{
    const unsigned saved = _mm_getcsr();
    // Clears the MXCSR flush-to-zero (0x8000) and denormals-are-zero (0x0040) bits so that the
    // Pump has to set them.
    _mm_setcsr(saved & ~0x8040u);
    {
        KernelRig rig;
        rig.Pump();
        EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
        volatile float tiny = 1e-39f; // denormal input reads as zero
        volatile float product = tiny * 1.0f;
        EXPECT_EQ(product, 0.0f);
    }
    // Restores the thread's previous MXCSR so that later tests run in the mode they started in.
    _mm_setcsr(saved);
}

TEST(KernelFrame, InternalCommandsAreAppliedBeforeHostCommandsOfTheSameBlock)
{
    KernelRig rig;
    rig.PushCommand({MakeCommandWord(kDspCmd_ControllerValue), 0u}, false);       // host: -0.5
    rig.PushCommand({MakeCommandWord(kDspCmd_ControllerValue), 16256u}, true);    // internal: +0.5
    rig.RenderBlock();
    // The internal command (+0.5) is applied first, and the host's 0, which gives 0 / 16256 - 0.5
    // = -0.5, overrides it.
    EXPECT_FLOAT_EQ(rig.Globals().mControllerValues[6], -0.5f);
}

TEST(KernelFrame, MessageThatDoesNotFitTheRingWaitsAtItsQueueHeadInOrder)
{
    KernelRig rig;
    // A connection command waits while the slot is stopped, and everything behind it waits too.
    std::vector<uint32_t> add(12, 0);
    add[0] = MakeCommandWord(kDspCmd_AddConnection, 1);
    rig.PushCommand(add);
    // Full-size messages of controller-value commands, each with its own value.
    const int kMessages = 125;
    for (int m = 0; m < kMessages; ++m)
    {
        std::vector<uint32_t> words;
        for (int i = 0; i < 1088; ++i)
        {
            words.push_back(MakeCommandWord(kDspCmd_ControllerValue));
            words.push_back(static_cast<uint32_t>(m));
        }
        ASSERT_TRUE(rig.PushCommand(words));
    }
    rig.RenderBlock();
    // Some messages are still waiting in the internal queue because the ring cannot take them.
    const uint32_t waiting = rig.Communicator().InternalParamsToAudioFifo().Count();
    EXPECT_GT(waiting, 0u);
    // Less than one message's 2176 words is free, so the message at the queue head cannot enter
    // the ring yet.
    EXPECT_LT(rig.Ring().FreeWords(), 2176u);
    EXPECT_FLOAT_EQ(rig.Globals().mControllerValues[6], 0.0f); // nothing ran yet

    rig.SetPlaying();
    int blocks = 0;
    float last = -1.0f;
    // Keeps rendering until both the queue and the ring are empty, with a ten-block limit so that
    // a stall cannot hang the test.
    while ((rig.Communicator().InternalParamsToAudioFifo().Count() > 0 || rig.Ring().ReadableWords() > 0) && blocks < 10)
    {
        rig.RenderBlock();
        const float value = rig.Globals().mControllerValues[6];
        EXPECT_GE(value, last); // messages arrive in order
        last = value;
        ++blocks;
    }
    EXPECT_EQ(rig.Communicator().InternalParamsToAudioFifo().Count(), 0u);
    // The last message carries 124, so the final value is 124 / 16256 - 0.5.
    EXPECT_FLOAT_EQ(rig.Globals().mControllerValues[6], (kMessages - 1) / 16256.0f - 0.5f);
    // All 8192 queue items are back free once every message has been taken in.
    EXPECT_EQ(rig.Communicator().InternalParamsToAudioFifo().FreeCount(), 8192u);
    EXPECT_EQ(rig.ErrorCount(), 0);
}
