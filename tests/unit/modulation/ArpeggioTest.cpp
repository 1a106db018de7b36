// The arpeggiator on the module bench: the order of its steps in every mode and across octaves,
// the timing of its steps at synced and free rates, hold, and the hand-off when it is switched off.
#include "AudioFramework/LumoV2/src/Common/SynthModules/Arpeggio.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyncTables.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/ModuleBench.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace Sylo
{
namespace
{
using TestSupport::ModuleBench;

constexpr float kRate = 48000.0f;
// Each Run(1) call is one such block, so N seconds of stepping is N times this many blocks.
constexpr int kBlocksPerSecond = 1500; // 48000 / 32

// One word produced by Clock, split into the fields the tests compare; mWord keeps the whole word
// for exact checks.
struct NoteEvent
{
    int mBlock;
    bool mOn;
    int mNote;
    int mVelocity;
    uint32_t mWord;
};

// Drives one Arpeggio block by block against a module bench and records what it plays. mArp gets
// the addresses of the bench globals and of mParams at Init, and the tests rely on later writes to
// mParams and to the globals' tempo reaching the running arpeggiator without another Init.
class ArpRig
{
public:
    // mParams binds to the bench's live record for the arpeggio slot, so the rates and flags are
    // written before Init runs.
    ArpRig() : mParams(mBench.LiveRecord<ArpeggioParameters>(kModuleSlot_Arpeggio))
    {
        mParams.mSyncedRate = kArpeggioSyncRates[19]; // "1/256": quick steps for the order tests
        mParams.mFreeRate = 15.0f;
        // Up, no extra octave, no hold, synced: the state every test starts from unless it calls
        // Set again.
        Set(Arpeggio::kModeUp, 0, false);
        mArp.Init(&mBench.Globals(), &mParams);
    }

    // The flag word is rebuilt whole on each call, so any flag left out is cleared, and kFlagOn is
    // always set; tests that need it off clear the bit by hand. For mode 2, one extra octave and
    // hold the word is kFlagOn | kFlagSync | 2 << kModeShift | 1 << kOctavesShift | kFlagHold.
    void Set(int mode, int extraOctaves, bool hold, bool sync = true)
    {
        mParams.mFlags = Arpeggio::kFlagOn | (sync ? Arpeggio::kFlagSync : 0u)
                       | (static_cast<uint32_t>(mode) << Arpeggio::kModeShift)
                       | (static_cast<uint32_t>(extraOctaves) << Arpeggio::kOctavesShift) | (hold ? Arpeggio::kFlagHold : 0u);
    }
    // Presses and releases go to NoteOnOff at once, outside Clock, so they are in the table before
    // the next Run block.
    void Press(int note, int velocity = 100) { mArp.NoteOnOff(Arpeggio::NoteWord(18, 0x90, note, velocity)); }
    // Note-off status 0x80 with velocity 0.
    void Release(int note) { mArp.NoteOnOff(Arpeggio::NoteWord(18, 0x80, note, 0)); }

    // Runs blocks as the kernel does, keeping the words it would play (note 255 is skipped).
    void Run(int blocks)
    {
        // mBlock is never reset between calls, so every event carries the rig's running block
        // count, and the first block run is block 0.
        for (int b = 0; b < blocks; ++b, ++mBlock)
        {
            uint32_t words[2] = {};
            // Clock fills at most the two words given and returns how many it wrote; one block can
            // hold the old step's note-off and the next step's note-on.
            const int n = mArp.Clock(0, words);
            for (int i = 0; i < n; ++i)
            {
                const int note = static_cast<int>((words[i] >> 16) & 0xFF);
                // 255 in the note field marks an empty word; Clock returns one as the first word
                // when no step sounded before.
                if (note == 255)
                    continue;
                // Only a status whose high nibble is 0x9 counts as a note-on; any other status is
                // recorded as a note-off.
                const bool on = ((words[i] >> 8) & 0xF0) == 0x90;
                mEvents.push_back({mBlock, on, note, static_cast<int>(words[i] >> 24), words[i]});
            }
        }
    }
    std::vector<int> OnNotes() const
    {
        std::vector<int> notes;
        for (const NoteEvent& e : mEvents)
            if (e.mOn)
                notes.push_back(e.mNote);
        return notes;
    }
    std::vector<int> OnBlocks() const
    {
        std::vector<int> blocks;
        for (const NoteEvent& e : mEvents)
            if (e.mOn)
                blocks.push_back(e.mBlock);
        return blocks;
    }
    std::set<int> NoteSet() const
    {
        const std::vector<int> notes = OnNotes();
        return std::set<int>(notes.begin(), notes.end());
    }
    // Runs until `count` note-ons have been played.
    std::vector<int> Play(size_t count)
    {
        // The guard stops after 100000 blocks if the arpeggiator never plays enough notes.
        for (int guard = 0; OnNotes().size() < count && guard < 100000; ++guard)
            Run(1);
        std::vector<int> notes = OnNotes();
        // Trims the list to count; if too few notes came, the padding zeros make the comparison
        // fail.
        notes.resize(count);
        return notes;
    }
    // Every note-on is preceded by the note-off of the note before it: at most one note sounds.
    void ExpectOneNoteAtATime() const
    {
        // -1 stands for silence, so a note-off that arrives with nothing sounding is compared
        // against -1 and fails.
        int sounding = -1;
        for (const NoteEvent& e : mEvents)
        {
            if (e.mOn)
            {
                EXPECT_EQ(sounding, -1) << "note " << e.mNote << " at block " << e.mBlock << " over " << sounding;
                sounding = e.mNote;
            }
            else
            {
                EXPECT_EQ(e.mNote, sounding) << "note-off at block " << e.mBlock;
                sounding = -1;
            }
        }
    }

    // Declared before mParams because members are built in declaration order and mParams's
    // initializer reads mBench.
    ModuleBench mBench{kRate};
    ArpeggioParameters& mParams;
    Arpeggio mArp{};
    std::vector<NoteEvent> mEvents;
    int mBlock = 0;
};

// One order case: the mode as the raw value Set shifts in, the octaves added above the pressed
// notes, the notes in pressing order, and the first note-ons expected.
struct OrderCase
{
    const char* mName;
    int mMode;
    int mExtraOctaves;
    std::vector<int> mPressed;
    std::vector<int> mExpected;
};

class ArpeggioOrderTest : public ::testing::TestWithParam<OrderCase>
{
};

// Each case gets a fresh rig at the quick synced rate, so Play reaches the expected count in few
// blocks and the sequence starts from its first table entry.
TEST_P(ArpeggioOrderTest, StepsFollowTheModeFromTheFirstTableEntry)
{
    const OrderCase& c = GetParam();
    ArpRig rig;
    rig.Set(c.mMode, c.mExtraOctaves, false);
    for (int note : c.mPressed)
        rig.Press(note);
    EXPECT_EQ(rig.Play(c.mExpected.size()), c.mExpected);
    rig.ExpectOneNoteAtATime();
}

// Trace of "UpSkipsNotesAbove127": one extra octave turns 100 and 120 into 112 and 132, and 132 is
// dropped, so each pass plays 100, 120, 112. "DownStartsOnTheFirstEntry" plays entry 60 first,
// then walks the table backwards from its end: 67, 64, 60.
INSTANTIATE_TEST_SUITE_P(
    Modes, ArpeggioOrderTest,
    ::testing::Values(
        // Table order (the order of pressing), not pitch order.
        OrderCase{"UpInPressingOrder", 0, 0, {64, 60, 67}, {64, 60, 67, 64, 60, 67}},
        OrderCase{"UpTwoOctaves", 0, 1, {60, 64}, {60, 64, 72, 76, 60, 64}},
        OrderCase{"UpFourOctaves", 0, 3, {60}, {60, 72, 84, 96, 60}},
        OrderCase{"DownStartsOnTheFirstEntry", 1, 0, {60, 64, 67}, {60, 67, 64, 60, 67}},
        OrderCase{"DownTwoOctaves", 1, 1, {60, 64}, {60, 76, 72, 64, 60, 76}},
        OrderCase{"UpDownEndsOnce", 2, 0, {60, 64, 67}, {60, 64, 67, 64, 60, 64, 67, 64}},
        OrderCase{"UpDownTwoOctaves", 2, 1, {60, 64}, {60, 64, 72, 76, 72, 64, 60, 64}},
        OrderCase{"UpDownOneNoteTwoOctaves", 2, 1, {48}, {48, 60, 48, 60}},
        // Note 0 is a note like any other.
        OrderCase{"NoteZeroIsPlayed", 0, 0, {0, 12}, {0, 12, 0, 12}},
        // Transposed notes above 127 are skipped, never sent.
        OrderCase{"UpSkipsNotesAbove127", 0, 1, {100, 120}, {100, 120, 112, 100, 120, 112}},
        // The top step (134) is skipped: the turn lands on 122 again.
        OrderCase{"UpDownSkipsNotesAbove127", 2, 2, {110}, {110, 122, 122, 110, 122, 122, 110}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.mName; });

// One extra octave gives six candidate notes. Over 400 steps, comparing the whole set checks both
// that nothing else is played and that every candidate comes up.
TEST(ArpeggioTest, RandomStaysWithinTheHeldNotesAndOctavesAndReachesThemAll)
{
    ArpRig rig;
    rig.Set(Arpeggio::kModeRandom, 1, false);
    for (int note : {60, 63, 67})
        rig.Press(note);
    const std::vector<int> notes = rig.Play(400);
    const std::set<int> seen(notes.begin(), notes.end());
    EXPECT_EQ(seen, (std::set<int>{60, 63, 67, 72, 75, 79}));
}

TEST(ArpeggioTest, SyncedSixteenthsAt120BpmPlayEightNotesPerSecond)
{
    ArpRig rig;
    rig.mParams.mSyncedRate = kArpeggioSyncRates[11]; // "1/16": 4 steps per beat
    rig.Set(Arpeggio::kModeUp, 0, false);
    rig.Press(60);
    rig.Press(64);
    // Ten seconds is 15000 blocks, with the step rate changed after construction.
    rig.Run(10 * kBlocksPerSecond);
    const std::vector<int> blocks = rig.OnBlocks();
    // Steps at block 0 and every 187.5 blocks after it give 80 within 15000 blocks; one more is
    // allowed for rounding at the end.
    ASSERT_GE(blocks.size(), 80u);
    EXPECT_LE(blocks.size(), 81u);
    EXPECT_EQ(blocks.front(), 0) << "the first note sounds at the next block";
    // 0.125 s = 187.5 blocks between steps.
    const double mean = static_cast<double>(blocks.back() - blocks.front()) / static_cast<double>(blocks.size() - 1);
    EXPECT_NEAR(mean, 187.5, 0.5);
    for (size_t i = 1; i < blocks.size(); ++i)
    {
        const int gap = blocks[i] - blocks[i - 1];
        // 187.5 blocks cannot fall on whole blocks, so gaps alternate between 187 and 188; any
        // other gap is jitter or a lost step.
        EXPECT_TRUE(gap == 187 || gap == 188) << gap;
    }
}

// Worked rates: 1/8 at 90 bpm is 1.5 beats a second times 2, and a quarter triplet at 120 bpm is 2
// beats times 1.5, both 3 steps; free 75 divided by 15 is 5.
TEST(ArpeggioTest, TempoAndFreeRateSetTheStepRate)
{
    struct Case
    {
        const char* mName;
        bool mSync;
        float mTempo;
        float mSyncedRate;
        float mFreeRate; // 15 x steps per second
        double mStepsPerSecond;
    };
    const Case cases[] = {
        {"1/8 at 90 bpm", true, 90.0f, kArpeggioSyncRates[9], 0.0f, 3.0},
        {"1/4T at 120 bpm", true, 120.0f, kArpeggioSyncRates[8], 0.0f, 3.0},
        {"free 5 Hz", false, 120.0f, 0.0f, 75.0f, 5.0},
        {"free 5 Hz ignores the tempo", false, 60.0f, 0.0f, 75.0f, 5.0},
    };
    for (const Case& c : cases)
    {
        ArpRig rig;
        // The tempo lives in the bench globals handed to Init, not in the arpeggio parameters.
        rig.mBench.Globals().mTempo = c.mTempo;
        rig.mParams.mSyncedRate = c.mSyncedRate;
        rig.mParams.mFreeRate = c.mFreeRate;
        rig.Set(Arpeggio::kModeUp, 0, false, c.mSync);
        rig.Press(60);
        rig.Run(20 * kBlocksPerSecond);
        // Over 20 seconds one step more or less moves the rate by 0.05, which is inside the 0.06
        // allowed.
        EXPECT_NEAR(static_cast<double>(rig.OnBlocks().size()) / 20.0, c.mStepsPerSecond, 0.06) << c.mName;
    }
}

TEST(ArpeggioTest, ReleasingTheLastKeyEndsTheNoteAtTheNextBlock)
{
    ArpRig rig;
    rig.mParams.mSyncedRate = kArpeggioSyncRates[4]; // "1": one step per beat, 750 blocks
    rig.Press(60);
    // The first step sounds at block 0 and the next is 750 blocks away, so only one note-on is
    // expected.
    rig.Run(10);
    ASSERT_EQ(rig.OnNotes(), (std::vector<int>{60}));
    rig.Release(60);
    // The release shows in the very next block: block 10, since Run(10) covered blocks 0 to 9.
    rig.Run(1);
    ASSERT_EQ(rig.mEvents.size(), 2u);
    EXPECT_FALSE(rig.mEvents.back().mOn);
    EXPECT_EQ(rig.mEvents.back().mNote, 60);
    EXPECT_EQ(rig.mEvents.back().mBlock, 10);
    // 2000 blocks span more than two step lengths, so any step still running would have shown up.
    rig.Run(2000);
    EXPECT_EQ(rig.mEvents.size(), 2u) << "nothing more without notes";

    // The new note does not wait for the old step grid.
    rig.Press(67);
    rig.Run(1);
    EXPECT_EQ(rig.OnNotes().back(), 67) << "a new first note sounds at once";
}

TEST(ArpeggioTest, HoldKeepsReleasedNotesPlayingUntilANewChordOrHoldOff)
{
    ArpRig rig;
    rig.Set(Arpeggio::kModeUp, 0, true);
    rig.Press(60);
    rig.Press(64);
    // One block lets the first step sound while both keys are down.
    rig.Run(1);
    rig.Release(60);
    rig.Release(64);
    rig.mEvents.clear();
    rig.Run(300);
    EXPECT_EQ(rig.OnNotes().size(), 25u) << "still stepping after the keys are released";
    EXPECT_EQ(rig.NoteSet(), (std::set<int>{60, 64}));

    // A key pressed with no key down starts a new chord.
    rig.Press(67);
    // 71 is pressed while 67 is still down, so it joins the new chord rather than replacing it.
    rig.Press(71);
    rig.mEvents.clear();
    rig.Run(300);
    EXPECT_EQ(rig.NoteSet(), (std::set<int>{67, 71}));

    // Hold off: the released notes go, a pressed one stays.
    rig.Release(71);
    // 71 was released while hold was on and stayed in the table; clearing hold drops it but keeps
    // 67, whose key is still down.
    rig.Set(Arpeggio::kModeUp, 0, false);
    rig.mEvents.clear();
    rig.Run(300);
    EXPECT_EQ(rig.NoteSet(), (std::set<int>{67}));
    rig.Release(67);
    rig.mEvents.clear();
    rig.Run(300);
    EXPECT_TRUE(rig.OnNotes().empty());
    // A NoteCount of 0 shows the table itself emptied, not just that the steps fell silent.
    EXPECT_EQ(rig.mArp.NoteCount(), 0);
}

TEST(ArpeggioTest, KeyCountsSurviveRepeatedAndStrayNoteOffs)
{
    ArpRig rig;
    rig.Press(60);
    rig.Press(60); // the same key twice (two sources): two presses
    rig.Release(60);
    EXPECT_EQ(rig.mArp.NoteCount(), 1) << "one press left";
    rig.Release(60);
    rig.Release(60); // a second note-off of a released key
    rig.Release(62); // a note-off of a note never held
    EXPECT_EQ(rig.mArp.NoteCount(), 0);
    // The stray note-offs must not push the count of keys down below zero.
    EXPECT_EQ(rig.mArp.KeysDown(), 0);

    // With hold, 60 stays in the table after its release; 64 then replaces it only if no key still
    // counts as down.
    rig.Set(Arpeggio::kModeUp, 0, true);
    rig.Press(60);
    rig.Release(60);
    rig.Release(60);
    rig.Press(64);
    EXPECT_EQ(rig.mArp.NoteCount(), 1) << "hold: the repeated note-off did not leave a key down";
}

TEST(ArpeggioTest, ANewSequenceStartsOnTheFirstEntryAgain)
{
    ArpRig rig;
    for (int note : {60, 64, 67})
        rig.Press(note);
    // Five steps over 60, 64, 67 end on 64, so a resumed sequence would continue at 67.
    rig.Play(5); // stops inside the sequence
    for (int note : {60, 64, 67})
        rig.Release(note);
    // Two blocks let the last step's note-off come before the events are cleared.
    rig.Run(2);
    rig.mEvents.clear();
    for (int note : {50, 53, 57})
        rig.Press(note);
    EXPECT_EQ(rig.Play(3), (std::vector<int>{50, 53, 57}));
}

TEST(ArpeggioTest, SwitchedOffItIgnoresNotesAndTheTableHoldsAtMost32)
{
    ArpRig rig;
    // Set would put kFlagOn back, so the bit is cleared by hand.
    rig.mParams.mFlags &= ~Arpeggio::kFlagOn;
    rig.Press(60);
    EXPECT_EQ(rig.mArp.NoteCount(), 0);

    rig.mParams.mFlags |= Arpeggio::kFlagOn;
    // Forty presses, notes 20 to 59: only the first 32, notes 20 to 51, find an entry.
    for (int note = 20; note < 60; ++note)
        rig.Press(note);
    EXPECT_EQ(rig.mArp.NoteCount(), 32);
    rig.Release(20);
    // 59 was refused while the table was full and now takes the entry that 20 left.
    rig.Press(59);
    EXPECT_EQ(rig.mArp.NoteCount(), 32) << "a freed entry takes the next note";
}

TEST(ArpeggioTest, TheKernelHandOffTakesNotesAndStepsOnlyWhileOn)
{
    ArpRig rig;
    uint32_t words[2] = {};
    // With the flag on, the arpeggiator claims the note, and Step with room for two words returns
    // 2.
    EXPECT_TRUE(rig.mArp.TakesNote(Arpeggio::NoteWord(18, 0x90, 60, 100)));
    EXPECT_EQ(rig.mArp.Step(0, words, 2), 2);
    rig.mParams.mFlags &= ~Arpeggio::kFlagOn;
    EXPECT_FALSE(rig.mArp.TakesNote(Arpeggio::NoteWord(18, 0x80, 60, 0))) << "off: the keyboard plays it";
    // Clearing kFlagOn stops Step but leaves the table alone: the note-off was not taken, so 60 is
    // still counted.
    EXPECT_EQ(rig.mArp.Step(0, words, 2), 0);
    EXPECT_EQ(rig.mArp.NoteCount(), 1);
}

TEST(ArpeggioTest, SwitchOffHandsTheHeldKeysBack)
{
    ArpRig rig;
    rig.Press(60, 90);
    rig.Press(64, 70);
    // 64 is pressed twice with the same velocity, so two identical words are expected back.
    rig.Press(64, 70);
    // One block, so that a step (60) is sounding at the switch-off.
    rig.Run(1);
    ASSERT_EQ(rig.OnNotes(), (std::vector<int>{60}));
    uint32_t words[8] = {};
    // Room for 8 words, more than the four needed, so the count shows how many were produced.
    const int n = rig.mArp.SwitchOffWords(0, words, 8);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(words[0], Arpeggio::NoteWord(101, 0x80, 60, 0)) << "the sounding step ends";
    EXPECT_EQ(words[1], Arpeggio::NoteWord(18, 0x90, 60, 90));
    EXPECT_EQ(words[2], Arpeggio::NoteWord(18, 0x90, 64, 70)) << "a key pressed twice comes back twice";
    EXPECT_EQ(words[3], Arpeggio::NoteWord(18, 0x90, 64, 70));
    // A second call with room for two still fills both, so the first call did not empty the held
    // keys.
    EXPECT_EQ(rig.mArp.SwitchOffWords(0, words, 2), 2) << "never more than the room given";
}

TEST(ArpeggioTest, StepWordsAreNoteWordsOfTheProgramSlot)
{
    ArpRig rig;
    rig.Press(60, 77);
    rig.Run(1);
    ASSERT_EQ(rig.mEvents.size(), 1u);
    // A ring note (code 18) is played back as code 101.
    EXPECT_EQ(rig.mEvents[0].mWord, Arpeggio::NoteWord(101, 0x90, 60, 77));

    // A second rig checks the other direction: a note given with code 101 is played with code 18.
    ArpRig other;
    other.mArp.NoteOnOff(Arpeggio::NoteWord(101, 0x90, 62, 50));
    uint32_t words[2] = {};
    // Two words come back: an empty first word, since no step sounded before, then the first
    // step's note-on.
    ASSERT_EQ(other.mArp.Clock(0, words), 2);
    EXPECT_EQ((words[0] >> 16) & 0xFFu, 255u) << "no note before the first step";
    EXPECT_EQ(words[1], Arpeggio::NoteWord(18, 0x90, 62, 50));
}
} // namespace
} // namespace Sylo
