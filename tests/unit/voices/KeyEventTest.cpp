// Key events by play mode, and the held-note set with its note priority.
#include "AudioFramework/LumoV2/src/Common/Kernel/HeldNoteSet.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KeyboardEventList.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace Sylo;
using namespace Sylo::TestSupport;

namespace
{
// "60:1n" = note 60, kind 1, marked new ("r": released before it started, it is released after
// its first block); events from the oldest (or lowest) on.
std::string Describe(const KeyboardEventList& list)
{
    std::ostringstream out;
    for (int i = list.First(); i >= 0; i = list.Next(i))
    {
        const KeyEvent& e = list.Item(i);
        if (out.tellp() > 0)
            out << ' ';
        out << int(e.mNote) << ':' << int(e.mKind) << (e.mNew ? "n" : "") << (e.mReleaseAfterStart ? "r" : "");
    }
    return out.str();
}

// Steps: "+60" note on, "-60" note off, "|" a block boundary where the voice pass handles every
// new event (clears the new and unhandled marks).
void Play(KeyboardEventList& list, const std::string& steps, int mode, int voiceCount)
{
    std::istringstream in(steps);
    std::string step;
    while (in >> step)
    {
        if (step == "|")
        {
            for (int i = list.First(); i >= 0; i = list.Next(i))
            {
                list.ClearNew(i);
                list.Item(i).mUnhandled = false;
            }
            continue;
        }
        KeyNote note{step[0] == '+', static_cast<uint8_t>(std::stoi(step.substr(1))), 100, false};
        list.RecordNote(note, mode, voiceCount);
    }
}

struct KeyCase
{
    int mMode;
    int mVoiceCount;
    const char* mSteps;
    const char* mExpected;
};

class KeyEventsByMode : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(KeyEventsByMode, NoteSequenceGivesKeyEvents)
{
    const KeyCase& c = GetParam();
    KeyboardEventList list;
    Play(list, c.mSteps, c.mMode, c.mVoiceCount);
    EXPECT_EQ(Describe(list), c.mExpected) << "mode " << c.mMode << ": " << c.mSteps;
    EXPECT_TRUE(list.CheckConsistency());
}

INSTANTIATE_TEST_SUITE_P(
    Poly, KeyEventsByMode,
    ::testing::Values(
        // Mode 0: one event per key.
        KeyCase{0, 16, "+60 +64", "60:1n 64:1n"},
        // Pressed and released within one block: the note still starts, then is released; a
        // second press of the key is a note of its own, or in mode 1 takes the first one over.
        KeyCase{0, 16, "+60 -60", "60:1nr"},
        KeyCase{0, 16, "+60 -60 +60 -60", "60:1nr 60:1nr"},
        KeyCase{0, 16, "+60 -60 +60", "60:1nr 60:1n"},
        KeyCase{1, 16, "+60 -60 +60", "60:1n"},
        KeyCase{0, 16, "+60 | -60", "60:4n"},
        // At the voice count the first released event is taken over as a re-trigger...
        KeyCase{0, 2, "+60 +62 | -60 | +64", "62:1 64:2n"},
        // ...or else the oldest event.
        KeyCase{0, 2, "+60 +62 | +64", "62:1 64:2n"},
        // Mode 1: the same key again takes its own event over; a released one is reused first.
        KeyCase{1, 16, "+60 | +60", "60:2n"},
        KeyCase{1, 16, "+60 | -60 | +67", "67:2n"},
        // Twice pressed before handling: still a note on, and one release does not end it.
        KeyCase{1, 16, "+60 +60 -60", "60:1n"},
        KeyCase{1, 16, "+60 | +60 | -60", "60:2"},
        KeyCase{1, 16, "+60 | +60 | -60 -60", "60:4n"}));

INSTANTIATE_TEST_SUITE_P(
    MonoLowestAndHighest, KeyEventsByMode,
    ::testing::Values(
        // Mode 3 (highest sounds): a higher key takes over, a lower one waits.
        KeyCase{3, 1, "+60 | +64", "60:1 64:1n"},
        KeyCase{3, 1, "+64 | +60", "60:1 64:1"},
        // Holding C and E, releasing E gives a note change back to C.
        KeyCase{3, 1, "+60 +64 | -64", "60:5n"},
        // Releasing C while E is held changes nothing audible.
        KeyCase{3, 1, "+60 +64 | -60", "64:1"},
        KeyCase{3, 1, "+60 | -60", "60:4n"},
        KeyCase{3, 1, "+60 -60", "60:1nr"},
        KeyCase{3, 1, "+60 -60 -60", "60:1nr"},
        KeyCase{3, 1, "+60 | -60 | +62", "62:1n"},
        // Mode 2 (lowest sounds) mirrors it.
        KeyCase{2, 1, "+64 | +60", "60:1n 64:1"},
        KeyCase{2, 1, "+60 +64 | -60", "64:5n"},
        KeyCase{2, 1, "+60 +64 | -64", "60:1"}));

INSTANTIATE_TEST_SUITE_P(
    MonoLastAndRetrigger, KeyEventsByMode,
    ::testing::Values(
        // Mode 4 (last key sounds): the newest is the only new one.
        KeyCase{4, 1, "+60 +64", "60:1 64:1n"},
        KeyCase{4, 1, "+60 | +64 | -64", "60:5n"},
        KeyCase{4, 1, "+60 | +64 | -60", "64:1"},
        KeyCase{4, 1, "+60 | -60", "60:4n"},
        KeyCase{4, 1, "+60 | -60 | +67", "67:1n"},
        // A key pressed after a short one within the block takes its place.
        KeyCase{4, 1, "+60 -60", "60:1nr"},
        KeyCase{4, 1, "+60 -60 +64", "64:1n"},
        // Mode 5: every note re-triggers the one event; note-offs are ignored.
        KeyCase{5, 1, "+60 | +64", "64:1n"},
        KeyCase{5, 1, "+60 | -60", "60:1"},
        // Mode 6 takes keys over like mode 1.
        KeyCase{6, 8, "+60 +64 | -60 | +67", "64:1 67:2n"},
        // Mode 6, whose keys share the voices, lets a key pressed and released within one block
        // go unheard.
        KeyCase{6, 8, "+60 -60", ""}));

TEST(KeyEvents, ThirtyThirdMonoKeyDropsByMode)
{
    std::string steps;
    for (int n = 40; n < 72; ++n)
        steps += "+" + std::to_string(n) + " ";
    steps += "| ";
    // Mode 3 ignores a key below the lowest, else drops the lowest.
    KeyboardEventList list;
    Play(list, steps + "+39", 3, 1);
    EXPECT_EQ(list.InUse(), 32);
    EXPECT_EQ(list.Item(list.First()).mNote, 40);
    Play(list, "+80", 3, 1);
    EXPECT_EQ(list.Item(list.First()).mNote, 41);
    EXPECT_EQ(list.Item(list.Last()).mNote, 80);
    // Mode 4 drops the oldest.
    KeyboardEventList last;
    Play(last, steps + "+90", 4, 1);
    EXPECT_EQ(last.InUse(), 32);
    EXPECT_EQ(last.Item(last.First()).mNote, 41);
    EXPECT_TRUE(last.CheckConsistency());
}

// A keyboard whose presses are numbered as the kernel numbers them: the n-th release of a key
// belongs to its n-th press. Steps as in Play; "R" resets the list (the slot reset or restarted)
// and "*N" presses N keys from 70 on, one each, without releasing them.
struct NumberedKeyboard
{
    uint32_t mPresses[128] = {};
    uint32_t mReleases[128] = {};

    void Play(KeyboardEventList& list, const std::string& steps, int mode, int voiceCount)
    {
        std::istringstream in(steps);
        std::string step;
        while (in >> step)
        {
            if (step == "|")
                ::Play(list, "|", mode, voiceCount);
            else if (step == "R")
                list.Reset();
            else if (step[0] == '*')
                for (int k = 0; k < std::stoi(step.substr(1)); ++k)
                    Record(list, true, 70 + k, mode, voiceCount);
            else
                Record(list, step[0] == '+', std::stoi(step.substr(1)), mode, voiceCount);
        }
    }
    void Record(KeyboardEventList& list, bool on, int key, int mode, int voiceCount)
    {
        const uint32_t press = on ? mPresses[key]++ : mReleases[key]++;
        list.RecordNote(KeyNote{on, static_cast<uint8_t>(key), 100, false, press}, mode, voiceCount);
    }
};

// Whether an event of the list holds the key (not released).
bool HoldsKey(const KeyboardEventList& list, int key)
{
    for (int i = list.First(); i >= 0; i = list.Next(i))
        if (list.Item(i).mNote == key && list.Item(i).Held())
            return true;
    return false;
}

// A key pressed, its press ended otherwise (its event taken over at the voice count, dropped from
// a full mono list, or the list reset), the key pressed again and held, then the first press's
// note-off: it belongs to the press that ended and ends nothing; the second note-off ends the
// held press. Before, the first note-off found the key's new event by its note and released it.
TEST(KeyEvents, ANoteOffEndsOnlyThePressItBelongsTo)
{
    struct Case
    {
        int mMode;
        int mVoiceCount;
        const char* mBetween; // what ends the first press of key 60
    };
    const Case cases[] = {
        {0, 2, "+62 |"},       // the new press takes over the oldest event: 60's own
        {1, 2, "+62 | +64 |"}, // 64 takes over 60's event; 60 again takes 62's
        {6, 2, "+62 | +64 |"},
        {0, 16, "R"},
        {1, 16, "R"},
        {6, 16, "R"},
        {2, 1, "R"},
        {3, 1, "R"},
        {4, 1, "R"},
        {4, 1, "*31 |"},       // a full list drops its oldest event: 60's
        {3, 1, "*31 |"},       // 60 is the lowest: a higher key drops it
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mMode << ", voices " << c.mVoiceCount << ", " << c.mBetween);
        KeyboardEventList list;
        NumberedKeyboard keys;
        keys.Play(list, std::string("+60 | ") + c.mBetween + " +60 | -60 |", c.mMode, c.mVoiceCount);
        EXPECT_TRUE(HoldsKey(list, 60)) << "the first press's note-off let key 60 go: " << Describe(list);
        keys.Play(list, "-60 |", c.mMode, c.mVoiceCount);
        EXPECT_FALSE(HoldsKey(list, 60)) << "the second press's note-off did not end it: " << Describe(list);
        EXPECT_TRUE(list.CheckConsistency());
    }
}

TEST(KeyEvents, KeysDownAndTriggerRequests)
{
    KeyboardEventList list;
    Play(list, "+60", 0, 16);
    EXPECT_EQ(list.TriggerRequest(), kKeyTrigger_On);
    list.ClearTriggerRequest();
    Play(list, "+62 -60", 0, 16);
    EXPECT_EQ(list.TriggerRequest(), kKeyTrigger_None);
    Play(list, "-62", 0, 16);
    EXPECT_EQ(list.TriggerRequest(), kKeyTrigger_Off);
    EXPECT_EQ(list.KeysDown(), 0);
    // A stray note-off never counts below zero; play modes above 6 only count keys.
    Play(list, "-70", 0, 16);
    EXPECT_EQ(list.KeysDown(), 0);
    KeyboardEventList other;
    Play(other, "+60", 7, 16);
    EXPECT_EQ(other.KeysDown(), 1);
    EXPECT_EQ(other.InUse(), 0);
}

TEST(KeyEvents, IndexOutOfRangeIsAssertedAndRefused)
{
    AssertCapture capture;
    KeyboardEventList list;
    Play(list, "+60", 0, 16);
    KeyEvent& spare = list.Item(32);
    spare.mNote = 99;
    list.Remove(40);
    EXPECT_EQ(capture.Count(), 2);
    EXPECT_EQ(Describe(list), "60:1n");
    EXPECT_TRUE(list.CheckConsistency());
}

struct PriorityCase
{
    int mPriority;
    std::vector<int> mAdd;
    std::vector<int> mRemove;
    int mExpected;
};

TEST(HeldNotes, PriorityPicksLowestHighestOrLast)
{
    const PriorityCase cases[] = {
        {1, {64, 60, 67}, {}, 60},
        {2, {64, 60, 67}, {}, 67},
        {0, {64, 60, 67}, {}, 67},
        {0, {64, 60, 67, 60}, {}, 60},   // a held note pressed again is the last one
        {0, {64, 60, 67}, {67}, 60},     // the last note is the last pressed of those held
        {1, {64, 60, 67}, {60}, 64},
        {2, {64, 60, 67}, {67}, 64},
    };
    for (const PriorityCase& c : cases)
    {
        HeldNoteSet set;
        for (int n : c.mAdd)
        {
            set.Add(n);
            set.UpdatePriority(c.mPriority);
        }
        for (int n : c.mRemove)
        {
            set.Remove(n);
            set.UpdatePriority(c.mPriority);
        }
        EXPECT_EQ(set.PriorityNote(), c.mExpected) << "priority " << c.mPriority;
    }
}

TEST(HeldNotes, CountsRangesAndRefusals)
{
    HeldNoteSet set;
    EXPECT_EQ(set.Highest(), 0);
    EXPECT_EQ(set.Lowest(), 127);
    EXPECT_EQ(set.Remove(60), -1);
    EXPECT_EQ(set.Add(60), 1);
    EXPECT_EQ(set.Add(60), 1);
    EXPECT_EQ(set.Add(72), 2);
    EXPECT_EQ(set.Remove(72), 1);
    EXPECT_EQ(set.Highest(), 60);
    EXPECT_EQ(set.Lowest(), 60);
    EXPECT_EQ(set.Add(128), -1);
    for (int n = 0; n < 128; ++n)
        set.Add(n);
    EXPECT_EQ(set.Count(), 128);
    uint8_t order[128];
    ASSERT_EQ(set.NotesInPressOrder(order, 128), 128);
    EXPECT_EQ(order[0], 0); // 60, pressed again, moved to its new place
    EXPECT_EQ(order[127], 127);
    for (int n = 0; n < 128; ++n)
        set.Remove(n);
    EXPECT_EQ(set.Count(), 0);
    EXPECT_EQ(set.Highest(), 0);
    EXPECT_EQ(set.Lowest(), 127);
}
} // namespace
