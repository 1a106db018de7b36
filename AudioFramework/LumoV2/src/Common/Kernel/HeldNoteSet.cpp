/*
 * Keeps the set of held notes in two forms that Add and Remove change together: a doubly linked
 * ring in the arrays mPrevious and mNext, indexed by note number, with entry 128 as the sentinel,
 * and a 128-bit set in four words. The ring holds pressing order and the bits answer membership.
 * UpdatePriority reads both after an add or a remove.
 */
#include "AudioFramework/LumoV2/src/Common/Kernel/HeldNoteSet.h"

namespace Sylo
{
void HeldNoteSet::Clear()
{
    // Each of the 129 entries, sentinel included, points to itself, which is the empty ring.
    for (int i = 0; i <= kSentinel; ++i)
        mPrevious[i] = mNext[i] = static_cast<uint8_t>(i);
    for (uint32_t& b : mBits)
        b = 0;
    mCount = 0;
    mHighest = 0;
    mLowest = 127;
    mLastNote = 0;
    mPriorityNote = 0;
}

bool HeldNoteSet::IsHeld(int note) const
{
    if (note < 0 || note >= kNoteCount)
        return false;
    // The word is note >> 5 and the bit is note & 31; for example, note 70 is word 2, bit 6.
    return (mBits[note >> 5] >> (note & 31)) & 1u;
}

void HeldNoteSet::Unlink(int note)
{
    const int prev = mPrevious[note];
    const int next = mNext[note];
    mNext[prev] = static_cast<uint8_t>(next);
    mPrevious[next] = static_cast<uint8_t>(prev);
    // A note off the ring points to itself again, as after Clear.
    mPrevious[note] = mNext[note] = static_cast<uint8_t>(note);
}

void HeldNoteSet::LinkLast(int note)
{
    // The sentinel's previous is the last pressed note, so the new note goes between it and the
    // sentinel.
    const int last = mPrevious[kSentinel];
    mNext[last] = static_cast<uint8_t>(note);
    mPrevious[note] = static_cast<uint8_t>(last);
    mNext[note] = kSentinel;
    mPrevious[kSentinel] = static_cast<uint8_t>(note);
}

int HeldNoteSet::Add(int note)
{
    if (note < 0 || note >= kNoteCount || mCount >= kNoteCount)
        return -1;
    if (IsHeld(note))
    {
        // A note already held keeps its bit and the count and only moves to the end of the ring.
        Unlink(note);
    }
    else
    {
        ++mCount;
        mBits[note >> 5] |= 1u << (note & 31);
    }
    LinkLast(note);
    if (note > mHighest)
        mHighest = note;
    if (note < mLowest)
        mLowest = note;
    return mCount;
}

int HeldNoteSet::Remove(int note)
{
    if (!IsHeld(note))
        return -1;
    Unlink(note);
    mBits[note >> 5] &= ~(1u << (note & 31));
    --mCount;
    // The removed note may have been the highest or the lowest, so both are found again by
    // scanning all 128 bits. With nothing held they go back to 0 and 127.
    mHighest = 0;
    mLowest = 127;
    for (int n = 0; n < kNoteCount; ++n)
        if (IsHeld(n))
        {
            mLowest = n;
            break;
        }
    for (int n = kNoteCount - 1; n >= 0; --n)
        if (IsHeld(n))
        {
            mHighest = n;
            break;
        }
    return mCount;
}

void HeldNoteSet::UpdatePriority(int notePriority)
{
    // With nothing held the last note stays the one pressed last.
    if (mCount > 0)
        mLastNote = mPrevious[kSentinel];
    // For example, with 60 pressed and then 64, the lowest picks 60 and both the highest and the
    // last note pick 64.
    if (notePriority == kPriorityLowest)
        mPriorityNote = mLowest;
    else if (notePriority == kPriorityHighest)
        mPriorityNote = mHighest;
    else
        mPriorityNote = mLastNote;
}

int HeldNoteSet::NotesInPressOrder(uint8_t* out, int capacity) const
{
    int n = 0;
    // Oldest first: the walk starts at the sentinel's next and stops back at the sentinel or at
    // capacity.
    for (int note = mNext[kSentinel]; note != kSentinel && n < capacity; note = mNext[note])
        out[n++] = static_cast<uint8_t>(note);
    return n;
}
} // namespace Sylo
