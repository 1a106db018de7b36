// The voice programmer on the module bench: which board each playing mode picks over a sequence
// of notes (read from the "voice board triggered" messages and from the outputs), the board counts
// shared by the voices, and what reaches the outputs.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelMessages.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelMessenger.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModulator.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/ModuleBench.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace Sylo
{
namespace
{
using TestSupport::AssertCapture;
using TestSupport::ModuleBench;
using TestSupport::ModulePorts;

// Keeps every message the kernel side asks for; can play an exhausted pool.
class RecordingMessenger : public KernelMessenger
{
public:
    // Hands out a fresh message whose payload points at its own byte buffer, or null while
    // mPoolEmpty is set, so a test can play an exhausted pool. Every message is stored in
    // mMessages so Boards() can read it after the module has filled it; the unique_ptr keeps each
    // message at a fixed address when the vector grows.
    AudioThreadIOMessage* NewMessageToProcessor(uint32_t) override
    {
        if (mPoolEmpty)
            return nullptr;
        mMessages.push_back(std::make_unique<OwnedMessage>());
        OwnedMessage& owned = *mMessages.back();
        owned.mMessage.mPayload = owned.mBytes;
        owned.mMessage.mCapacity = sizeof(owned.mBytes);
        owned.mMessage.mSize = -1;
        return &owned.mMessage;
    }
    // Tagged messages are never handed out here: any caller of this form always gets null.
    AudioThreadIOMessage* NewTaggedMessage(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint16_t) override { return nullptr; }
    void FlushMessagesToProcessor() override {}
    void ReceiveProcessorMessages() override {}

    // The boards of the "voice board triggered" messages, in order.
    std::vector<int> Boards() const
    {
        // Message kinds other than "voice board triggered" are skipped, so only board messages
        // shape the result and their order follows the order of the requests.
        std::vector<int> boards;
        for (const auto& m : mMessages)
        {
            const uint32_t* w = m->mMessage.Words();
            if (KernelMessageKindOf(w[0]) != kKernelMsg_VoiceBoard)
                continue;
            EXPECT_EQ(w[0], kKernelMsgFirstWord_VoiceBoard);
            // The second word packs the program slot number in its low 16 bits and the board in
            // its high 16 bits; for example 0x00050001 reads as slot 1, board 5.
            EXPECT_EQ(w[1] & 0xFFFFu, 1u) << "program slot number";
            boards.push_back(static_cast<int>(w[1] >> 16));
        }
        return boards;
    }

    // A message with its own payload, as a pool hands it out.
    struct OwnedMessage
    {
        AudioThreadIOMessage mMessage{};
        // alignas(4) lets Words() read the payload as uint32_t values.
        alignas(4) uint8_t mBytes[kAudioThreadIOSmallMessageBytes] = {};
    };
    bool mPoolEmpty = false;
    std::vector<std::unique_ptr<OwnedMessage>> mMessages;
};

// The shared record and one module per voice, as the voices of a program have them.
class VoiceModulatorRig
{
public:
    // mParams is bound to the bench's live record for the modulator slot, so every voice and every
    // test reads and edits the same shared record.
    VoiceModulatorRig()
        : mParams(mBench.LiveRecord<VoiceModulatorParameters>(kModuleSlot_VoiceModulator))
    {
        // The messenger is installed in the globals before any voice is initialised below.
        mBench.Globals().mKernelMessenger = &mMessenger;
        // As the default program leaves it.
        mParams.mCursorWord = 0x80000000u;
        for (int32_t& b : mParams.mVoiceBoard)
            b = -1;
        for (int32_t& c : mParams.mBoardUseCount)
            c = 0;
        mParams.mOn = 1;
        // Each cell gets 0.01*(board+1) + 0.001*row, so every board and row has a distinct value;
        // board 2, row 11 gives 0.03 + 0.011 = 0.041. The output tests rely on this to tell which
        // board reached an output.
        for (int b = 0; b < 8; ++b)
            for (int r = 0; r < 16; ++r)
                mParams.mValues[b][r] = 0.01f * static_cast<float>(b + 1) + 0.001f * static_cast<float>(r);
        for (int r = 0; r < 16; ++r)
            mParams.mRowOn[r] = 1;
        for (int v = 0; v < 32; ++v)
        {
            // All 32 voices share mParams, so the voice-board table and the use counts are common
            // to them, while each voice keeps its own mBoard and ports.
            mVoices[v].Init(&mBench.Globals(), &mParams, v);
            for (int r = 0; r < 16; ++r)
                mPorts[v].ConnectOutput(r);
        }
    }

    // Clears every board first, so only the listed boards stay enabled and an empty list leaves
    // none.
    void EnableBoards(std::initializer_list<int> boards)
    {
        for (int32_t& on : mParams.mBoardOn)
            on = 0;
        for (int b : boards)
            mParams.mBoardOn[b] = 1;
    }

    // One block of a voice in a state (5 note start, 6 playing, 7 note end, 8 releasing).
    void Block(int voice, int state)
    {
        mVoices[voice].SetVoiceState(state);
        ModuleBench::Process(mVoices[voice], mPorts[voice]);
    }
    // Start runs the note-start block and then one playing block; End runs the note-end block and
    // then one releasing block.
    void Start(int voice) { Block(voice, 5); Block(voice, 6); }
    void End(int voice) { Block(voice, 7); Block(voice, 8); }
    // A whole note: start, end; the board it played (-1 when it played none).
    int Note(int voice = 0)
    {
        Start(voice);
        // Read between Start and End, so it is the board the note played, before the note end
        // gives it back.
        const int board = mVoices[voice].mBoard;
        End(voice);
        return board;
    }
    // Only the control value lane of the row's output is compared.
    float Output(int voice, int row) const { return mPorts[voice].Output(row)[kControlValueLane]; }

    ModuleBench mBench{48000.0f};
    RecordingMessenger mMessenger;
    VoiceModulatorParameters& mParams;
    VoiceModulator mVoices[32] = {};
    ModulePorts mPorts[32];
};

struct ModeCase
{
    const char* mName;
    int mMode;
    std::vector<int> mEnabled;
    std::vector<int> mExpected;
};

class VoiceModulatorModeTest : public ::testing::TestWithParam<ModeCase>
{
};

// Notes are played on voices 0 to 4 in turn, each ended before the next starts, so no two notes
// overlap. Checking every use count afterwards shows that each note end returned its board.
TEST_P(VoiceModulatorModeTest, SuccessiveNotesPickBoardsInTheModesOrder)
{
    const ModeCase& c = GetParam();
    VoiceModulatorRig rig;
    rig.mParams.mPlayingMode = c.mMode;
    for (int32_t& on : rig.mParams.mBoardOn)
        on = 0;
    for (int b : c.mEnabled)
        rig.mParams.mBoardOn[b] = 1;

    std::vector<int> played;
    for (size_t i = 0; i < c.mExpected.size(); ++i)
        played.push_back(rig.Note(static_cast<int>(i % 5)));
    EXPECT_EQ(played, c.mExpected);
    EXPECT_EQ(rig.mMessenger.Boards(), c.mExpected) << "one \"voice board triggered\" per note";
    for (int b = 0; b < 8; ++b)
        EXPECT_EQ(rig.mParams.mBoardUseCount[b], 0) << "every note gave its board back, board " << b;
}

// The name lambda turns each case's mName into the test name, so the names must stay unique and
// valid as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Modes, VoiceModulatorModeTest,
    ::testing::Values(
        ModeCase{"Fwd", 0, {0, 2, 5}, {0, 2, 5, 0, 2, 5}},
        ModeCase{"FwdAllBoards", 0, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1}},
        ModeCase{"Bwd", 1, {0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0, 7, 6}},
        ModeCase{"BwdSkipsDisabled", 1, {1, 6}, {6, 1, 6, 1}},
        ModeCase{"FwdBwd", 2, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2}},
        // A disabled end turns the cursor back at the last board played, which plays again.
        ModeCase{"FwdBwdDisabledTopEnd", 2, {0, 1, 2, 3}, {0, 1, 2, 3, 3, 2, 1, 0, 1, 2, 3, 3}},
        // Without overlapping notes every board is free: the first enabled one each time.
        ModeCase{"ReassignOneAtATime", 3, {2, 3, 6}, {2, 2, 2}},
        // Every note ends before the next: all counts are 0, so each starts again.
        ModeCase{"FwdRetrigRestartsAfterRelease", 4, {1, 3, 4}, {1, 1, 1}}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return info.param.mName; });

// Traced use counts: voices 0 to 3 take boards 0, 1, 2 and 3. Voice 1's end drops board 1 to 0, so
// voice 4 takes it. Then all four boards are at 1, and the tie goes to board 0, whose count
// becomes 2.
TEST(VoiceModulatorTest, ReassignGivesHeldNotesTheLeastUsedBoards)
{
    VoiceModulatorRig rig;
    rig.mParams.mPlayingMode = VoiceModulator::kModeReassign;
    rig.EnableBoards({0, 1, 2, 3});
    rig.Start(0);
    rig.Start(1);
    rig.Start(2);
    EXPECT_EQ(rig.mMessenger.Boards(), (std::vector<int>{0, 1, 2}));
    rig.Start(3);
    EXPECT_EQ(rig.mVoices[3].mBoard, 3) << "a fourth note gets board 3";
    rig.End(1);
    rig.Start(4);
    EXPECT_EQ(rig.mVoices[4].mBoard, 1) << "the board that voice 1 gave back";
    rig.Start(5);
    EXPECT_EQ(rig.mVoices[5].mBoard, 0) << "all used once: the lowest index";
    EXPECT_EQ(rig.mParams.mBoardUseCount[0], 2);
    EXPECT_EQ(rig.mParams.mVoiceBoard[5], 0);
}

// While notes overlap the cursor keeps moving (1, 3, 4, then 1 again). Once all four have ended,
// every count is 0 and the next note starts from the first enabled board.
TEST(VoiceModulatorTest, FwdRetrigRunsOnWhileNotesOverlapAndRestartsWhenAllAreReleased)
{
    VoiceModulatorRig rig;
    rig.mParams.mPlayingMode = VoiceModulator::kModeForwardRetrig;
    rig.EnableBoards({1, 3, 4});
    rig.Start(0);
    rig.Start(1);
    rig.Start(2);
    rig.Start(3);
    EXPECT_EQ(rig.mMessenger.Boards(), (std::vector<int>{1, 3, 4, 1}));
    for (int v = 0; v < 4; ++v)
        rig.End(v);
    rig.Start(4);
    EXPECT_EQ(rig.mVoices[4].mBoard, 1) << "all released: from the first enabled board again";
}

TEST(VoiceModulatorTest, RandomPicksOnlyEnabledBoardsAndReachesEachOfThem)
{
    VoiceModulatorRig rig;
    rig.mParams.mPlayingMode = VoiceModulator::kModeRandom;
    rig.EnableBoards({1, 4, 6});
    // A fixed seed makes the 300 notes repeatable, so this test always gives the same result.
    VoiceModulator::SeedRandom(12345);
    std::set<int> seen;
    for (int i = 0; i < 300; ++i)
    {
        // Voices 0 to 7 take turns, and every note ends before the next starts.
        const int board = rig.Note(i % 8);
        ASSERT_TRUE(board == 1 || board == 4 || board == 6) << board;
        seen.insert(board);
    }
    EXPECT_EQ(seen, (std::set<int>{1, 4, 6}));

    // With every board disabled, a note plays no board and Note returns -1.
    rig.EnableBoards({});
    EXPECT_EQ(rig.Note(), -1) << "no enabled board: none";
}

TEST(VoiceModulatorTest, OutputsCarryTheChosenBoardsSwitchedRowsForTheWholeNote)
{
    VoiceModulatorRig rig;
    rig.mParams.mPlayingMode = VoiceModulator::kModeForward;
    rig.EnableBoards({2});
    // Row 3 is switched off while boards and other rows stay on, so only that output must read 0.
    rig.mParams.mRowOn[3] = 0;
    rig.Start(7);
    EXPECT_FLOAT_EQ(rig.Output(7, 0), rig.mParams.mValues[2][0]);
    EXPECT_FLOAT_EQ(rig.Output(7, 11), rig.mParams.mValues[2][11]);
    EXPECT_EQ(rig.Output(7, 3), 0.0f) << "row switched off";
    rig.End(7);
    // After the note end the shared table entry is cleared and the count returned, but the voice
    // still outputs board 2 during the release.
    EXPECT_FLOAT_EQ(rig.Output(7, 0), rig.mParams.mValues[2][0]) << "the release keeps the note's board";
    EXPECT_EQ(rig.mParams.mVoiceBoard[7], -1);
    EXPECT_EQ(rig.mParams.mBoardUseCount[2], 0);

    rig.mParams.mValues[2][0] = -0.5f;
    // An extra releasing block shows that the outputs are read from mValues on each block, not
    // latched at note start.
    rig.Block(7, 8);
    EXPECT_EQ(rig.Output(7, 0), -0.5f) << "a value edited while the note sounds is followed";
}

TEST(VoiceModulatorTest, SwitchedOffGivesZeroOutputsAndNoBoardMessage)
{
    VoiceModulatorRig rig;
    // With the programmer off, a note start picks no board, sends no message and leaves all 16
    // outputs at 0.
    rig.mParams.mOn = 0;
    rig.EnableBoards({0, 1});
    rig.Start(0);
    for (int r = 0; r < 16; ++r)
        EXPECT_EQ(rig.Output(0, r), 0.0f);
    EXPECT_TRUE(rig.mMessenger.Boards().empty());
    EXPECT_EQ(rig.mParams.mVoiceBoard[0], -1);
}

TEST(VoiceModulatorTest, NoteEndOfAVoiceWithoutBoardLeavesOtherVoicesEntriesAlone)
{
    VoiceModulatorRig rig;
    rig.mParams.mPlayingMode = VoiceModulator::kModeForward;
    rig.EnableBoards({5});
    rig.Start(31);
    ASSERT_EQ(rig.mParams.mVoiceBoard[31], 5);

    // Voice 0 then starts with no board enabled. Its note end must not clear voice 31's table
    // entry or take back board 5's count.
    rig.EnableBoards({});
    rig.Start(0);
    ASSERT_EQ(rig.mParams.mVoiceBoard[0], -1) << "no enabled board";
    rig.End(0);
    EXPECT_EQ(rig.mParams.mVoiceBoard[31], 5) << "voice 31's board survives voice 0's note end";
    EXPECT_EQ(rig.mParams.mBoardUseCount[5], 1);
    for (int b = 0; b < 8; ++b)
    {
        if (b != 5)
        {
            EXPECT_EQ(rig.mParams.mBoardUseCount[b], 0) << b;
        }
    }
}

TEST(VoiceModulatorTest, StolenVoiceGivesItsPreviousBoardBackAtTheNextStart)
{
    VoiceModulatorRig rig;
    rig.mParams.mPlayingMode = VoiceModulator::kModeForward;
    rig.EnableBoards({0, 1});
    rig.Start(4);
    // Re-initialising voice 4 without an end stands for a voice taken for a new note. The next
    // Start must first give back board 0, then move on to board 1.
    rig.mVoices[4].Init(&rig.mBench.Globals(), &rig.mParams, 4); // taken for a new note, no note end
    rig.Start(4);
    EXPECT_EQ(rig.mParams.mBoardUseCount[0], 0);
    EXPECT_EQ(rig.mParams.mBoardUseCount[1], 1);
    EXPECT_EQ(rig.mParams.mVoiceBoard[4], 1);
}

TEST(VoiceModulatorTest, BoardsGoBackEvenWhenTheProgrammerIsSwitchedOffDuringTheNote)
{
    VoiceModulatorRig rig;
    rig.mParams.mPlayingMode = VoiceModulator::kModeForwardRetrig;
    rig.EnableBoards({2, 5});
    rig.Start(0);
    // The programmer is switched off between start and end. The end must still return board 2, or
    // FWD RETRIG would not start again at board 2.
    rig.mParams.mOn = 0;
    rig.End(0);
    rig.mParams.mOn = 1;
    EXPECT_EQ(rig.mParams.mBoardUseCount[2], 0);
    EXPECT_EQ(rig.Note(1), 2) << "nothing in use: FWD RETRIG starts at the first board again";
}

TEST(VoiceModulatorTest, AnExhaustedMessagePoolLosesOnlyTheMessage)
{
    VoiceModulatorRig rig;
    rig.mParams.mPlayingMode = VoiceModulator::kModeForward;
    rig.EnableBoards({3});
    // With no messages available, the choice, the use count, the outputs and the cursor still
    // change; only the message is lost.
    rig.mMessenger.mPoolEmpty = true;
    EXPECT_NO_THROW(rig.Start(0));
    EXPECT_EQ(rig.mVoices[0].mBoard, 3);
    EXPECT_EQ(rig.mParams.mBoardUseCount[3], 1);
    EXPECT_FLOAT_EQ(rig.Output(0, 1), rig.mParams.mValues[3][1]);
    EXPECT_TRUE(rig.mMessenger.Boards().empty());
    // The test reads the last chosen board from bits 16 to 30 of mCursorWord.
    EXPECT_EQ((rig.mParams.mCursorWord >> 16) & 0x7FFFu, 3u) << "the last chosen board is kept";
}

TEST(VoiceModulatorTest, AnInvalidModeIsAKernelErrorAndChoosesNothing)
{
    VoiceModulatorRig rig;
    // 6 is not one of the playing modes used above. The AssertCapture is created before Start and
    // stays alive while the module reports the error.
    rig.mParams.mPlayingMode = 6;
    rig.EnableBoards({0});
    AssertCapture capture;
    rig.Start(0);
    EXPECT_EQ(rig.mVoices[0].mBoard, -1);
    // The error is recorded in the globals with mFirst 0, and no board is chosen or reported.
    EXPECT_EQ(rig.mBench.Globals().mKernelError.mFirst, 0);
    EXPECT_TRUE(rig.mBench.Globals().mKernelErrorOccurred);
    EXPECT_TRUE(rig.mMessenger.Boards().empty());
}

TEST(VoiceModulatorTest, WithoutACursorTheNextChoiceIsStillAnEnabledBoard)
{
    VoiceModulatorRig rig;
    rig.mParams.mPlayingMode = VoiceModulator::kModeReassign;
    rig.EnableBoards({});
    EXPECT_EQ(rig.Note(0), -1);
    // All ones in the low 16 bits of mCursorWord mean no cursor. The forward choice that follows
    // then behaves as if it came after board 7 and wraps to the first enabled board.
    EXPECT_EQ(rig.mParams.mCursorWord & 0xFFFFu, 0xFFFFu) << "REASSIGN without a board leaves no cursor";
    rig.mParams.mPlayingMode = VoiceModulator::kModeForward;
    rig.EnableBoards({2, 4});
    EXPECT_EQ(rig.Note(0), 2) << "from board 7 onwards, the first enabled one";
    EXPECT_EQ(rig.Note(0), 4);
}
} // namespace
} // namespace Sylo
