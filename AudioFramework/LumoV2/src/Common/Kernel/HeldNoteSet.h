#pragma once
// The set of held notes, kernel-wide: a ring of the held notes in pressing order (entry 128 is the
// sentinel; its "previous" is the last pressed note), a 128-bit set, the count, the highest and
// lowest held note and the note that the note priority picks.
#include <cstdint>

namespace Sylo
{
class HeldNoteSet
{
public:
    static constexpr int kSentinel = 128;
    static constexpr int kNoteCount = 128;
    // Note-priority field values (anything else: the last note).
    static constexpr int kPriorityLowest = 1;
    static constexpr int kPriorityHighest = 2;

    HeldNoteSet() { Clear(); }
    void Clear();

    // Count after adding, or -1 when 128 notes are held or the note is out of range. A note already
    // held moves to the last-pressed position.
    int Add(int note);
    // Count after removing, or -1 when the note is not held.
    int Remove(int note);
    // Last note and priority note after an add or a remove.
    void UpdatePriority(int notePriority);

    bool IsHeld(int note) const;
    int Count() const { return mCount; }
    int Highest() const { return mHighest; } // 0 when none is held
    int Lowest() const { return mLowest; }   // 127 when none is held
    int LastNote() const { return mLastNote; }
    int PriorityNote() const { return mPriorityNote; }
    // Held notes in pressing order, oldest first; returns how many were written.
    int NotesInPressOrder(uint8_t* out, int capacity) const;

private:
    void Unlink(int note);
    void LinkLast(int note);

    uint8_t mPrevious[kNoteCount + 1];
    uint8_t mNext[kNoteCount + 1];
    uint32_t mBits[4];
    int32_t mCount;
    int32_t mHighest;
    int32_t mLowest;
    int32_t mLastNote;
    int32_t mPriorityNote;
};
} // namespace Sylo
