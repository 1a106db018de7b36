// The program slot state machine as the initial program loader drives it, and the stops, resets
// and restarts that happen while a program plays.
#include "tests/support/AssertCapture.h"
#include "tests/unit/graph/GraphTestKernel.h"

#include <gtest/gtest.h>

using namespace Sylo;
using namespace Sylo::TestSupport;

TEST(SlotStateMachine, LoadTimelineOfTheInitialProgram)
{
    GraphRig rig;
    ASSERT_EQ(rig.SlotWord(), 0x81u);

    // Stop of every slot: one pump takes the command (state 2, countdown 4), four count down, the
    // drain queues ClearProgram (state 3), and the next step reaches state 4 with mask 1.
    rig.PushCommand({0x8021u});
    const uint32_t expectedWords[] = {0x00400002u, 0x00300002u, 0x00200002u, 0x00100002u, 0x00000006u, 0x00000023u};
    for (uint32_t expected : expectedWords)
    {
        rig.Pump();
        EXPECT_EQ(expected, rig.SlotWord());
        EXPECT_TRUE(rig.DrainMessages().empty());
    }
    rig.Pump(); // the seventh pump
    std::vector<DecodedKernelMessage> messages = rig.DrainMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(kKernelMsg_SlotStopped, messages[0].mKind);
    EXPECT_EQ(0x000801DBu, messages[0].mWords[0]);
    EXPECT_EQ(1u, messages[0].mWords[2]);
    EXPECT_EQ(uint32_t{kSlotState_Stopped} | kSlotFlag_Cleared, rig.SlotWord());
    EXPECT_TRUE(rig.Kernel().LoadInProgress());

    // Start: the first pump loads and builds the program (state 9, present, reload), the second
    // reports started.
    rig.PushCommand({0x81A3u, 0u});
    rig.Pump();
    EXPECT_TRUE(rig.DrainMessages().empty());
    EXPECT_EQ(0x00000079u, rig.SlotWord());
    EXPECT_TRUE(rig.Kernel().Program().IsSetUp());
    rig.Pump();
    messages = rig.DrainMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(kKernelMsg_SlotStarted, messages[0].mKind);
    EXPECT_EQ(0x000402DBu, messages[0].mWords[0]);
    EXPECT_EQ(0x0000017Bu, rig.SlotWord());
    EXPECT_FALSE(rig.Kernel().LoadInProgress());
    EXPECT_EQ(0, rig.ErrorCount());

    // A rendered block of the running program is silence here (no voice sounds) and reports nothing.
    rig.RenderBlock();
    for (int i = 0; i < kKernelBlockSize; ++i)
        EXPECT_EQ(0.0f, rig.Output(0)[i]);
    EXPECT_TRUE(rig.DrainMessages().empty());
}

TEST(SlotStateMachine, StopInAWrongStateKeepsStateAndFlags)
{
    GraphRig rig;
    AssertCapture capture;
    ASSERT_TRUE(LoadProgram(rig));
    // A play-mode change restarts the slot: state 12 with the present and reload flags kept.
    rig.PushCommand(SetField(0, kModuleSlot_Multi, 8, 0x04200000u));
    rig.RenderBlock();
    const uint32_t restarting = rig.SlotWord();
    ASSERT_EQ(uint32_t{kSlotState_FadeOutToRestart}, restarting & kSlotStateMask);
    ASSERT_TRUE(rig.Kernel().Program().IsFading());

    rig.Kernel().StopSlot(1, 0, 0);
    EXPECT_EQ(59, rig.ErrorPair().mFirst);
    EXPECT_EQ(60, rig.ErrorPair().mSecond);
    EXPECT_EQ(restarting, rig.SlotWord());
    EXPECT_FALSE(rig.Kernel().SlotStopPending());
    rig.Kernel().StopSlot(0, 1, 0);
    EXPECT_EQ(61, rig.ErrorPair().mSecond);
    EXPECT_EQ(restarting, rig.SlotWord());
    EXPECT_FALSE(rig.Kernel().LoadInProgress());
}

namespace
{
struct RestartCase
{
    const char* mName;
    std::vector<uint32_t> mCommand;
    uint32_t mFadeState;
};
} // namespace

TEST(SlotStateMachine, ResetAndRestartsFadeFourBlocksAndRunTheSameProgramAgain)
{
    const RestartCase cases[] = {
        {"all sounds off", {MakeCommandWord(kDspCmd_ResetSlot, 0)}, kSlotState_FadeOutToReset},
        {"mono", SetField(0, kModuleSlot_Multi, 8, 0x04200000u), kSlotState_FadeOutToRestart},
        {"arpeggiator on", SetField(1, kModuleSlot_Arpeggio, 6, 1u), kSlotState_FadeOutToRestart},
    };
    for (const RestartCase& k : cases)
    {
        GraphRig rig;
        ASSERT_TRUE(LoadProgram(rig)) << k.mName;
        const ProgramParameterBlock* live = rig.Globals().mProgramData->mLiveBlock;
        const uint32_t settledWord = rig.SlotWord();
        rig.PushCommand(k.mCommand);
        rig.RenderBlock();
        EXPECT_EQ(k.mFadeState, rig.SlotWord() & kSlotStateMask) << k.mName;
        EXPECT_EQ(0u, rig.SlotWord() & kSlotFlag_Running) << k.mName;
        for (int block = 0; block < 4; ++block)
        {
            EXPECT_TRUE(rig.Kernel().Program().IsFading()) << k.mName << " block " << block;
            rig.RenderBlock();
        }
        EXPECT_FALSE(rig.Kernel().Program().IsFading()) << k.mName;
        EXPECT_EQ(1.0f, rig.Kernel().Program().FadeGain()) << k.mName;
        rig.RenderBlock(); // the drain: no voice, so running again
        const uint32_t state = rig.SlotWord() & kSlotStateMask;
        if (k.mFadeState == kSlotState_FadeOutToRestart && std::string(k.mName) == "mono")
            EXPECT_EQ(uint32_t{kSlotState_Starting}, state) << k.mName; // prepares the mono voices first
        else
            EXPECT_EQ(uint32_t{kSlotState_Running}, state) << k.mName;
        rig.RenderBlock();
        EXPECT_EQ(settledWord, rig.SlotWord()) << k.mName; // no reload
        EXPECT_TRUE(rig.Kernel().Program().IsSetUp()) << k.mName;
        EXPECT_EQ(live, rig.Globals().mProgramData->mLiveBlock);
        EXPECT_TRUE(rig.DrainMessages().empty()) << k.mName;
    }
}

TEST(SlotStateMachine, ResetOfAStoppedSlotAndPlayModeChangeWhileIdle)
{
    GraphRig rig;
    // Idle at construction: a reset changes nothing.
    rig.PushCommand({MakeCommandWord(kDspCmd_ResetSlot, 0)});
    rig.RenderBlock();
    EXPECT_EQ(0x81u, rig.SlotWord());

    // A play-mode change while idle restarts the slot and it comes to rest as running (without a
    // program, so it does not play).
    rig.PushCommand(SetField(0, kModuleSlot_Multi, 8, 0x00200000u)); // from mode 1 to mode 0 ("POLY")
    rig.RenderBlock();
    EXPECT_EQ(uint32_t{kSlotState_FadeOutToRestart}, rig.SlotWord() & kSlotStateMask);
    rig.RenderBlocks(5);
    EXPECT_EQ(uint32_t{kSlotState_Running}, rig.SlotWord() & kSlotStateMask);
    EXPECT_FALSE(rig.Kernel().SlotIsPlaying());
}

TEST(SlotStateMachine, PackedModuleRecordWritesAreRejectedWhole)
{
    GraphRig rig;
    AssertCapture capture;
    ASSERT_TRUE(LoadProgram(rig));
    const uint32_t rejectedBefore = rig.Kernel().RejectedCommands();
    // A code-72 write of the Connections record and a code-71 write of the oscillator's record
    // (length byte 8: two further words as counted), each followed by a command that must still be
    // read as a command.
    const uint32_t oscillatorPulse = *RecordField(rig.Globals().mProgramData->mLiveBlock->Record(kModuleSlot_Oscillator1), 4);
    rig.PushCommand({MakeCommandWord(72, 1, 1, static_cast<uint32_t>(ModuleKind::kConnections)), 0x00000800u, 0xAAAAAAAAu,
                     0xBBBBBBBBu, MakeCommandWord(kDspCmd_SetKeyTrigger, 0, 1),
                     MakeCommandWord(71, 1, 0, static_cast<uint32_t>(ModuleKind::kSyloOscillator)), 0x00000800u,
                     0xCCCCCCCCu, 0xDDDDDDDDu, MakeCommandWord(kDspCmd_SetKeyTrigger, 0, 0)});
    rig.RenderBlock();
    EXPECT_EQ(rejectedBefore + 2, rig.Kernel().RejectedCommands());
    EXPECT_EQ(0u, rig.Ring().ReadableWords());
    EXPECT_EQ(oscillatorPulse, *RecordField(rig.Globals().mProgramData->mLiveBlock->Record(kModuleSlot_Oscillator1), 4));
    EXPECT_EQ(41, rig.Kernel().Graph().ConnectionCount());
}

TEST(SlotStateMachine, StartProgramQueuedBehindADeferredCommandIsReported)
{
    GraphRig rig;
    AssertCapture capture;
    // The slot does not play: a connection change waits, and a StartProgram behind it is reported.
    rig.PushCommand({MakeCommandWord(83, 0) | 0xD3u, 0x0101u, 0x0C000004u, 0u});
    rig.PushCommand({0x81A3u, 0u});
    rig.Pump();
    rig.Pump();
    EXPECT_EQ(1, capture.CountOf("CommandCode(head[0]) != kDspCmd_StartProgram"));
    EXPECT_EQ(6u, rig.Ring().ReadableWords());

    // Without a StartProgram behind it nothing is reported.
    GraphRig quiet;
    AssertCapture none;
    quiet.PushCommand({MakeCommandWord(83, 0) | 0xD3u, 0x0101u, 0x0C000004u, 0u});
    quiet.Pump();
    EXPECT_EQ(0, none.Count());
}
