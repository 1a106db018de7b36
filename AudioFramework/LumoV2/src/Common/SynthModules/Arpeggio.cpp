/*
 * Keeps a table of up to 32 held notes, fed by NoteOnOff, and plays them as a stepped sequence.
 * Clock counts a phase down by StepsPerBlock. On each crossing it ends the sounding note and asks
 * NextStep for the next one. NextStep moves the index and octave by the mode (Move) and skips
 * steps whose transposed note would lie above 127. The playing list mPlaying mirrors the used
 * entries in table order, so it is rebuilt after every entry is filled or emptied, and OnEmpty
 * restarts the sequence whenever the list empties. Under hold, released entries stay flagged until
 * the next chord, or until Clock sees that hold was switched off.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/Arpeggio.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelConstants.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "SharedSources/SyloAssert.h"

#include <cstring>

namespace Sylo
{
namespace
{
constexpr int kMaxMidiNote = 127;

uint32_t CodeOf(uint32_t word) { return word & 0xFFu; }
uint32_t StatusOf(uint32_t word) { return (word >> 8) & 0xFFu; }
uint32_t NoteOf(uint32_t word) { return (word >> 16) & 0xFFu; }
uint32_t VelocityOf(uint32_t word) { return (word >> 24) & 0xFFu; }
} // namespace

void Arpeggio::Init(KernelGlobals* globals, ArpeggioParameters* parameters, uint32_t randomSeed)
{
    mHeader.Init(globals, parameters, ModuleKind::kArpeggio, 0);
    mRandomState = randomSeed;
    // Reset leaves mRandomState alone, so the random mode keeps drawing from the seed's sequence
    // across resets.
    Reset();
}

void Arpeggio::Reset()
{
    std::memset(mTable, 0, sizeof(mTable));
    std::memset(mPlaying, 0, sizeof(mPlaying));
    mNoteCount = 0;
    mKeysDown = 0;
    mIndex = 0;
    mOctave = 0;
    mLastNote = kNoNote;
    mBaseNote = 0;
    // A step fires when the phase reaches -0.5. A fresh first note sets it there directly, so this
    // value only matters until then.
    mPhase = 0.5f;
    mDirectionUp = true;
    mFirstStep = true;
    mPreviousHold = false;
    mCurrentRingKind = false;
}

uint32_t Arpeggio::Flags() const
{
    const ArpeggioParameters* p = Parameters();
    // Without a parameter record every flag reads clear, so the arpeggiator counts as off.
    return p != nullptr ? p->mFlags : 0u;
}

bool Arpeggio::IsOn() const
{
    return (Flags() & kFlagOn) != 0;
}

void Arpeggio::RebuildPlayingList()
{
    int n = 0;
    for (int i = 0; i < kTableSize; ++i)
        if (mTable[i].Used())
            mPlaying[n++] = static_cast<uint8_t>(i);
    mNoteCount = n;
}

void Arpeggio::OnEmpty()
{
    // A new sequence starts with the first entry, upwards, in the first octave.
    mDirectionUp = true;
    mFirstStep = true;
    mOctave = 0;
    mIndex = 0;
}

void Arpeggio::ClearTable()
{
    std::memset(mTable, 0, sizeof(mTable));
    mKeysDown = 0;
    RebuildPlayingList();
    OnEmpty();
}

void Arpeggio::NoteOnOff(uint32_t word, uint32_t press)
{
    const uint32_t flags = Flags();
    if ((flags & kFlagOn) == 0)
        return;
    const uint32_t status = StatusOf(word);
    const uint8_t note = static_cast<uint8_t>(NoteOf(word) & 0x7Fu);
    const uint8_t velocity = static_cast<uint8_t>(VelocityOf(word));
    // A 0x9n status with velocity 0 is a note-off, like any other status: for example, 0x93 with
    // velocity 0 takes the release path below.
    const bool noteOn = (status & 0xF0u) == 0x90u && velocity > 0;

    int found = -1;
    if (noteOn)
    {
        // Under hold, the first key of a new chord replaces the held one.
        if ((flags & kFlagHold) != 0 && mKeysDown == 0 && mNoteCount > 0)
            ClearTable();
        for (int i = 0; i < kTableSize && found < 0; ++i)
            if (mTable[i].Used() && mTable[i].mNote == note)
                found = i;
        if (found >= 0)
        {
            Entry& e = mTable[found];
            // The entry keeps its first velocity. Its used set is unchanged, so the playing list
            // needs no rebuild.
            if (e.mPresses == 0)
                ++mKeysDown; // a held note pressed again is a key again
            AddPressToRange(e.mFirstPress, e.mPresses, press);
            e.mFlags &= static_cast<uint8_t>(~Entry::kReleasedHeld);
            return;
        }
        for (int i = 0; i < kTableSize && found < 0; ++i)
            if (!mTable[i].Used())
                found = i;
        if (found < 0)
            return; // 32 notes held: further notes are ignored
        Entry& e = mTable[found];
        e.mNote = note;
        e.mVelocity = velocity;
        e.mPresses = 1;
        e.mFirstPress = press;
        // Notes that came as code-18 words are marked, and Clock sends their steps with code 101.
        e.mFlags = static_cast<uint8_t>(Entry::kUsed | (CodeOf(word) == kCodeMidiWord ? Entry::kRingKind : 0));
        ++mKeysDown;
        RebuildPlayingList();
        // Only the first note into an empty table restarts the clock; later notes join the running
        // sequence.
        if (mNoteCount == 1)
            mPhase = -0.5f; // the next Clock steps at once
        return;
    }

    for (int i = 0; i < kTableSize && found < 0; ++i)
        if (mTable[i].Used() && mTable[i].mNote == note)
            found = i;
    if (found < 0)
        return;
    Entry& e = mTable[found];
    // A second note-off of a released key changes nothing, nor does one whose press has ended
    // otherwise (the arpeggiator reset, or the key pressed again after that).
    if (!e.HoldsPress(press))
        return;
    TakePressFromRange(e.mFirstPress, e.mPresses, press);
    if (e.mPresses > 0)
        return;
    if (mKeysDown > 0)
        --mKeysDown;
    // The entry stays in the playing list. The flag lets Clock drop it once hold goes off.
    if ((flags & kFlagHold) != 0)
    {
        e.mFlags |= Entry::kReleasedHeld;
        return;
    }
    // A zeroed entry has its used flag clear. The rebuild shifts later notes' playing indices, and
    // Move clamps mIndex if it now lies past the end.
    e = Entry{};
    RebuildPlayingList();
    if (mNoteCount == 0)
        OnEmpty();
}

float Arpeggio::StepsPerBlock() const
{
    const ArpeggioParameters* p = Parameters();
    const KernelGlobals* g = mHeader.mGlobals;
    if (p == nullptr || g == nullptr || !(g->mSampleRate > 0.0f))
        return 0.0f;
    // This is the block's length in minutes, so steps per minute times this gives steps per block.
    // For example, tempo 120 at synced rate 4 gives 480 steps a minute, which at 48 kHz is one
    // step every 6000 samples.
    const float blockPerMinute = static_cast<float>(kKernelBlockSize) / (60.0f * g->mSampleRate);
    if ((p->mFlags & kFlagSync) != 0)
        return g->mTempo * p->mSyncedRate * blockPerMinute;
    return p->mFreeRate * 4.0f * blockPerMinute;
}

uint32_t Arpeggio::NextRandom()
{
    // A linear congruential step; unsigned overflow wraps it modulo 2^32.
    mRandomState = mRandomState * 196314165u + 907633515u;
    return mRandomState;
}

void Arpeggio::Move(int mode, int extraOctaves)
{
    const int n = mNoteCount;
    // In the three ordered modes the first step stays on the entry and octave that OnEmpty set.
    // Random draws even on the first step.
    const bool first = mFirstStep;
    switch (mode)
    {
    case kModeUp:
        if (first)
            break; // a sequence starts on its first entry
        if (++mIndex >= n)
        {
            mIndex = 0;
            // Example with 3 notes and 1 extra octave: indices 0,1,2 in octave 0, then 0,1,2 in
            // octave 1, then back to octave 0.
            mOctave = (mOctave + 1) % (extraOctaves + 1);
        }
        break;
    case kModeDown:
        if (first)
            break;
        if (--mIndex < 0)
        {
            mIndex = n - 1;
            // Going down wraps from octave 0 to the highest octave.
            mOctave = mOctave > 0 ? mOctave - 1 : extraOctaves;
        }
        break;
    case kModeUpDown:
        if (first)
            break;
        if (mDirectionUp)
        {
            if (++mIndex < n)
                break;
            if (mOctave < extraOctaves)
            {
                ++mOctave;
                mIndex = 0;
            }
            else
            {
                // Turning at the top goes to n-2, so the end note is not repeated. With 3 notes
                // and no extra octave the order is 0,1,2,1,0,1,2. With a single note only the
                // octave moves.
                mDirectionUp = false;
                if (n > 1)
                    mIndex = n - 2;
                else
                {
                    mIndex = 0;
                    if (mOctave > 0)
                        --mOctave;
                }
            }
        }
        else
        {
            if (--mIndex >= 0)
                break;
            if (mOctave > 0)
            {
                --mOctave;
                mIndex = n - 1;
            }
            else
            {
                mDirectionUp = true;
                if (n > 1)
                    mIndex = 1;
                else
                {
                    mIndex = 0;
                    if (mOctave < extraOctaves)
                        ++mOctave;
                }
            }
        }
        break;
    case kModeRandom:
    {
        const int32_t x1 = static_cast<int32_t>(NextRandom());
        // The signed draw x maps to (x/2^31+1)/2 in [0,1), times n. For example, x = 0 with 4
        // notes gives index 2.
        mIndex = static_cast<int>(n * (static_cast<double>(x1) * (1.0 / 2147483648.0) + 1.0) / 2.0);
        const int32_t x2 = static_cast<int32_t>(NextRandom());
        mOctave = static_cast<int>((static_cast<double>(x2) * (1.0 / 2147483648.0) + 1.0) / 2.0 * (extraOctaves + 1));
        break;
    }
    default:
        SYLO_ASSERT(0 && "Arpeggio: unknown mode");
        break;
    }
    // The list may have shrunk and the octaves may have been lowered since the last step.
    if (mIndex >= n)
        mIndex = mode == kModeDown ? n - 1 : 0;
    if (mIndex < 0)
        mIndex = 0;
    if (mOctave > extraOctaves)
        mOctave = extraOctaves;
    if (mOctave < 0)
        mOctave = 0;
}

int Arpeggio::NextStep()
{
    const int n = mNoteCount;
    if (n <= 0)
        return 0;
    const uint32_t flags = Flags();
    const int mode = static_cast<int>((flags & kModeMask) >> kModeShift);
    const int extraOctaves = static_cast<int>((flags & kOctavesMask) >> kOctavesShift);

    // A step whose transposed note would lie above 127 is skipped: the sequence goes on to the
    // next one. Octave 0 always fits, so a whole cycle of the pattern finds a note.
    const int maxTries = 2 * n * (extraOctaves + 1) + 1;
    int note = 0;
    for (int attempt = 0; attempt < maxTries; ++attempt)
    {
        Move(mode, extraOctaves);
        mFirstStep = false;
        // For example, note 120 in octave 1 gives 132, which is above 127, so that step is
        // skipped.
        note = mOctave * 12 + mTable[mPlaying[mIndex]].mNote;
        if (note <= kMaxMidiNote)
            break;
    }
    if (note > kMaxMidiNote)
    {
        mOctave = 0;
        note = mTable[mPlaying[mIndex]].mNote;
    }
    const Entry& e = mTable[mPlaying[mIndex]];
    mLastNote = static_cast<uint8_t>(note);
    mBaseNote = e.mNote;
    mCurrentRingKind = (e.mFlags & Entry::kRingKind) != 0;
    mFirstStep = false;
    return e.mVelocity;
}

int Arpeggio::Clock(int programSlot, uint32_t out[2])
{
    const uint32_t flags = Flags();
    const bool hold = (flags & kFlagHold) != 0;
    // Hold is compared with its value in the previous block, so the clean-up runs once, on the
    // block where hold goes off.
    if (mPreviousHold && !hold)
    {
        // Hold switched off: the released notes that it kept go.
        bool changed = false;
        for (Entry& e : mTable)
            if (e.Used() && (e.mFlags & Entry::kReleasedHeld) != 0)
            {
                e = Entry{};
                changed = true;
            }
        if (changed)
        {
            RebuildPlayingList();
            if (mNoteCount == 0)
                OnEmpty();
        }
    }
    mPreviousHold = hold;

    // At 0.25 steps per block, a step fires every 4 blocks. While the table is empty the phase
    // keeps falling, until the next first note sets it to -0.5.
    mPhase -= StepsPerBlock();
    const uint32_t slot = static_cast<uint32_t>(programSlot) & 0x0Fu;
    const uint32_t code = mCurrentRingKind ? kCodeMidiWordNoNotes : kCodeMidiWord;
    // When the table empties, the last sounding note gets a single note-off. Clearing mLastNote
    // keeps it from being sent again.
    if (mNoteCount == 0 && mLastNote != kNoNote)
    {
        out[0] = NoteWord(code, 0x80u | slot, mLastNote, 0);
        mLastNote = kNoNote;
        return 1;
    }
    if (mPhase > -0.5f || mNoteCount == 0)
        return 0;
    mPhase += 1.0f;
    // The note-off uses the previous note's code and number, since it is built before NextStep. On
    // the first step that number is kNoNote.
    out[0] = NoteWord(code, 0x80u | slot, mLastNote, 0);
    const int velocity = NextStep();
    // Read after NextStep, so the note-on carries the new note's kind.
    const uint32_t onCode = mCurrentRingKind ? kCodeMidiWordNoNotes : kCodeMidiWord;
    out[1] = NoteWord(onCode, 0x90u | slot, mLastNote, static_cast<uint32_t>(velocity));
    return 2;
}

bool Arpeggio::HoldsPress(int note, uint32_t press) const
{
    // A note occupies at most one entry, so the first match decides.
    for (int i = 0; i < kTableSize; ++i)
        if (mTable[i].Used() && mTable[i].mNote == note)
            return mTable[i].HoldsPress(press);
    return false;
}

int Arpeggio::SwitchOffWords(int programSlot, uint32_t* out, int capacity) const
{
    int count = 0;
    ForEachSwitchOffWord(programSlot, [&](uint32_t word, uint32_t) {
        // Words past capacity are dropped; the count returned is of those written.
        if (count < capacity)
            out[count++] = word;
    });
    return count;
}
} // namespace Sylo
