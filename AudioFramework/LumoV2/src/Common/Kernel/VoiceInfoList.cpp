/*
 * Keeps the list of voices in use as a doubly linked list threaded through a fixed array of
 * records by byte indices, with the held section ahead of the released one. Add links a free
 * record in by section, Remove unlinks and resets it, and Relist is Remove then Add, which moves a
 * voice to the head of its section. Each Add also sets the voice's bit in its slot's bitmap.
 * CheckConsistency walks the links and checks them against the counts, sections and bitmaps.
 */
#include "AudioFramework/LumoV2/src/Common/Kernel/VoiceInfoList.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "SharedSources/SyloAssert.h"

namespace Sylo
{
VoiceInfoList::VoiceInfoList(KernelGlobals* globals)
    : mGlobals(globals)
{
    Clear();
}

void VoiceInfoList::Clear()
{
    mHead = mFirstReleased = mTail = VoiceInfoRecord::kNone;
    mCount = mReleasedCount = 0;
    for (uint32_t& b : mSlotBitmap)
        b = 0;
    for (int v = 0; v < kCapacity; ++v)
        ResetRecord(v);
}

void VoiceInfoList::ResetRecord(int voice)
{
    // A default record is free, unlinked, of kind free and of slot kNoProgramSlot.
    mRecords[voice] = VoiceInfoRecord();
}

void VoiceInfoList::Fatal(KernelErrorPair pair)
{
    // Without globals there is no kernel to stop, so only the assertion fires.
    if (mGlobals != nullptr)
        mGlobals->RaiseKernelError(pair);
    else
        SYLO_ASSERT(0);
}

int VoiceInfoList::Add(int voice, int slot, int kind, bool held, int velocity, uint8_t protection, int note)
{
    if (voice < 0 || voice >= kCapacity)
    {
        Fatal(kKernelError_VoiceListAddIndex);
        return -1;
    }
    VoiceInfoRecord& r = mRecords[voice];
    if (!r.mFree)
    {
        Fatal(kKernelError_VoiceListAddTaken);
        return -1;
    }
    r.mSlot = static_cast<uint8_t>(slot);
    r.mKind = static_cast<uint8_t>(kind);
    r.mHeld = held;
    r.mVelocity = static_cast<uint8_t>(velocity);
    r.mProtection = protection;
    r.mNoteOrFlags = static_cast<uint8_t>(note);
    r.mFree = false;
    // A slot outside the range, such as kNoProgramSlot, lists the voice without setting any bitmap
    // bit.
    if (slot >= 0 && slot < kKernelSlotCount)
        mSlotBitmap[slot] |= 1u << voice;

    const uint8_t self = static_cast<uint8_t>(voice);
    if (mCount == 0)
    {
        // The only record is head and tail; when released it also starts the released section.
        r.mPrevious = r.mNext = VoiceInfoRecord::kNone;
        mHead = mTail = self;
        if (!held)
            mFirstReleased = self;
    }
    else if (held)
    {
        // A held record always becomes the new head, so held records run newest first.
        r.mPrevious = VoiceInfoRecord::kNone;
        r.mNext = mHead;
        mRecords[mHead].mPrevious = self;
        mHead = self;
    }
    else if (mFirstReleased != VoiceInfoRecord::kNone)
    {
        // The record goes just before the current first released one and takes its place; with no
        // held records ahead it also becomes the head.
        VoiceInfoRecord& before = mRecords[mFirstReleased];
        r.mNext = mFirstReleased;
        r.mPrevious = before.mPrevious;
        if (before.mPrevious != VoiceInfoRecord::kNone)
            mRecords[before.mPrevious].mNext = self;
        else
            mHead = self;
        before.mPrevious = self;
        mFirstReleased = self;
    }
    else
    {
        // With no released record yet, it is appended after the last held one and starts the
        // released section at the tail.
        r.mNext = VoiceInfoRecord::kNone;
        r.mPrevious = mTail;
        mRecords[mTail].mNext = self;
        mTail = self;
        mFirstReleased = self;
    }
    ++mCount;
    if (!held)
        ++mReleasedCount;
    return 0;
}

int VoiceInfoList::Remove(int voice, bool clearBitmap)
{
    if (voice < 0 || voice >= kCapacity)
    {
        Fatal(kKernelError_VoiceListRemoveIndex);
        return -1;
    }
    VoiceInfoRecord& r = mRecords[voice];
    if (r.mFree)
    {
        Fatal(kKernelError_VoiceListRemoveFree);
        return -1;
    }
    // Relist passes false so the voice keeps its slot bit while it is unlinked and linked again.
    if (clearBitmap && r.mSlot < kKernelSlotCount)
        mSlotBitmap[r.mSlot] &= ~(1u << voice);

    const int to_remove_prev = r.mPrevious == VoiceInfoRecord::kNone ? -1 : r.mPrevious;
    const int to_remove_next = r.mNext == VoiceInfoRecord::kNone ? -1 : r.mNext;
    if (mCount == 1)
    {
        // A sole record must have no links.
        if (!SYLO_ASSERT((to_remove_prev==-1) && (to_remove_next==-1)))
        {
            Fatal(kKernelError_VoiceListSoleLinked);
            return -1;
        }
        mHead = mTail = mFirstReleased = VoiceInfoRecord::kNone;
    }
    else
    {
        // The released section runs to the tail, so the next record is released too, or kNone when
        // it was the last.
        if (mFirstReleased == voice)
            mFirstReleased = r.mNext;
        if (to_remove_prev >= 0)
            mRecords[to_remove_prev].mNext = r.mNext;
        else
            mHead = r.mNext;
        if (to_remove_next >= 0)
            mRecords[to_remove_next].mPrevious = r.mPrevious;
        else
            mTail = r.mPrevious;
    }
    --mCount;
    // Held records are not counted in mReleasedCount, and the guard keeps that count from going
    // below zero.
    if (!r.mHeld && mReleasedCount > 0)
        --mReleasedCount;
    ResetRecord(voice);
    return 0;
}

int VoiceInfoList::Relist(int voice, int kind)
{
    if (kind != kVoiceState_PLAYING && kind != kVoiceState_NOTE_OFF)
    {
        Fatal(kKernelError_VoiceListRelistKind);
        return -1;
    }
    // Copied, because Remove resets the record before Add needs its fields.
    const VoiceInfoRecord old = Record(voice);
    // A voice not listed is simply added, taking the default record's slot, velocity, protection
    // and note.
    if (!old.mFree && Remove(voice, false) != 0)
        return -1;
    return Add(voice, old.mSlot, kind, kind == kVoiceState_PLAYING, old.mVelocity, old.mProtection, old.mNoteOrFlags);
}

int VoiceInfoList::CountActive(int slot) const
{
    int n = 0;
    for (int v = 0; v < kCapacity; ++v)
    {
        const VoiceInfoRecord& r = mRecords[v];
        // Voices resting idle assigned are not counted.
        if (!r.mFree && r.mSlot == slot && r.mKind != kVoiceState_IDLE_ASSIGNED)
            ++n;
    }
    return n;
}

bool VoiceInfoList::CheckConsistency() const
{
    int count = 0;
    int released = 0;
    bool inReleased = false;
    int prev = -1;
    bool seen[kCapacity] = {};
    for (int v = Head(); v >= 0; v = Next(v))
    {
        const VoiceInfoRecord& r = mRecords[v];
        // The seen array stops a cycle, and the previous-link check catches a link broken in one
        // direction.
        if (seen[v] || r.mFree || Previous(v) != prev)
            return false;
        seen[v] = true;
        if (v == mFirstReleased)
            inReleased = true;
        // Held records never follow the first released one.
        if (inReleased == r.mHeld)
            return false;
        if (!r.mHeld)
            ++released;
        if (r.mSlot < kKernelSlotCount && (mSlotBitmap[r.mSlot] & (1u << v)) == 0 && r.mKind != kVoiceState_RECLAIMING
            && r.mKind != kVoiceState_RECLAIMED && r.mKind != kVoiceState_GOING_FREE)
            return false;
        prev = v;
        ++count;
    }
    if (prev != Tail() || count != mCount || released != mReleasedCount)
        return false;
    if (released == 0 && mFirstReleased != VoiceInfoRecord::kNone)
        return false;
    // Every record not marked free must have been reached by the walk.
    for (int v = 0; v < kCapacity; ++v)
        if (!seen[v] && !mRecords[v].mFree)
            return false;
    return true;
}
} // namespace Sylo
