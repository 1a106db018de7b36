#include "AudioFramework/LumoV2/src/Common/Kernel/KeyboardEventList.h"

#include "SharedSources/SyloAssert.h"

namespace Sylo
{
void KeyboardEventList::Reset()
{
    for (int i = 0; i < MAX_KBEVENT_MEMORY; ++i)
    {
        KeyEvent& e = mItems[i];
        e = KeyEvent();
        e.mNext = i + 1 < MAX_KBEVENT_MEMORY ? static_cast<uint8_t>(i + 1) : KeyEvent::kNone;
        e.mPrevious = i > 0 ? static_cast<uint8_t>(i - 1) : KeyEvent::kNone;
    }
    mSpare = KeyEvent();
    mFreeHead = 0;
    mFirst = mLast = KeyEvent::kNone;
    mInUse = 0;
    mKeysDown = 0;
    mTriggerRequest = kKeyTrigger_None;
    mNewCount = 0;
    mVoiceMask = 0;
    mTakenOverCount = 0;
}

KeyEvent& KeyboardEventList::Item(int index)
{
    if (!SYLO_ASSERT(static_cast<unsigned>(index) < MAX_KBEVENT_MEMORY))
    {
        mSpare = KeyEvent();
        return mSpare;
    }
    return mItems[index];
}

const KeyEvent& KeyboardEventList::Item(int index) const
{
    if (!SYLO_ASSERT(static_cast<unsigned>(index) < MAX_KBEVENT_MEMORY))
        return mSpare;
    return mItems[index];
}

int KeyboardEventList::Next(int index) const
{
    const int next = Item(index).mNext;
    return next == KeyEvent::kNone ? -1 : next;
}

int KeyboardEventList::Previous(int index) const
{
    const int prev = Item(index).mPrevious;
    return prev == KeyEvent::kNone ? -1 : prev;
}

int KeyboardEventList::Allocate()
{
    if (mFreeHead == KeyEvent::kNone)
        return -1;
    const int index = mFreeHead;
    KeyEvent& e = mItems[index];
    mFreeHead = e.mNext;
    if (mFreeHead != KeyEvent::kNone)
        mItems[mFreeHead].mPrevious = KeyEvent::kNone;
    e = KeyEvent();
    e.mInUse = true;
    ++mInUse;
    return index;
}

void KeyboardEventList::LinkNewest(int index)
{
    KeyEvent& e = mItems[index];
    e.mNext = KeyEvent::kNone;
    e.mPrevious = mLast;
    if (mLast != KeyEvent::kNone)
        mItems[mLast].mNext = static_cast<uint8_t>(index);
    else
        mFirst = static_cast<uint8_t>(index);
    mLast = static_cast<uint8_t>(index);
}

void KeyboardEventList::LinkBefore(int index, int before)
{
    KeyEvent& e = mItems[index];
    KeyEvent& b = mItems[before];
    e.mNext = static_cast<uint8_t>(before);
    e.mPrevious = b.mPrevious;
    if (b.mPrevious != KeyEvent::kNone)
        mItems[b.mPrevious].mNext = static_cast<uint8_t>(index);
    else
        mFirst = static_cast<uint8_t>(index);
    b.mPrevious = static_cast<uint8_t>(index);
}

void KeyboardEventList::Unlink(int index)
{
    KeyEvent& e = mItems[index];
    if (e.mPrevious != KeyEvent::kNone)
        mItems[e.mPrevious].mNext = e.mNext;
    else
        mFirst = e.mNext;
    if (e.mNext != KeyEvent::kNone)
        mItems[e.mNext].mPrevious = e.mPrevious;
    else
        mLast = e.mPrevious;
    e.mNext = e.mPrevious = KeyEvent::kNone;
}

void KeyboardEventList::MoveToNewest(int index)
{
    if (mLast == index)
        return;
    Unlink(index);
    LinkNewest(index);
}

void KeyboardEventList::MarkNew(int index)
{
    KeyEvent& e = Item(index);
    if (!e.mNew && e.mInUse)
    {
        e.mNew = true;
        ++mNewCount;
    }
}

void KeyboardEventList::ClearNew(int index)
{
    KeyEvent& e = Item(index);
    if (e.mNew)
    {
        e.mNew = false;
        if (mNewCount > 0)
            --mNewCount;
    }
}

void KeyboardEventList::Remove(int index)
{
    if (!SYLO_ASSERT(static_cast<unsigned>(index) < MAX_KBEVENT_MEMORY))
        return;
    KeyEvent& e = mItems[index];
    if (!e.mInUse)
        return;
    ClearNew(index);
    Unlink(index);
    e = KeyEvent();
    e.mNext = mFreeHead;
    if (mFreeHead != KeyEvent::kNone)
        mItems[mFreeHead].mPrevious = static_cast<uint8_t>(index);
    mFreeHead = static_cast<uint8_t>(index);
    --mInUse;
}

int KeyboardEventList::FindNote(int note, int kind, uint32_t press) const
{
    const bool numbered = press != kNoPressNumber;
    for (int i = First(); i >= 0; i = Next(i))
    {
        const KeyEvent& e = mItems[i];
        if (e.mNote != note || e.Numbered() != numbered)
            continue;
        if (kind == kKeyEvent_None ? e.mKind != kKeyEvent_Released : e.mKind == kind)
            return i;
    }
    return -1;
}

int KeyboardEventList::FindHeldPress(int note, uint32_t press, int kind) const
{
    // An event that holds the press by its number first; one that holds its presses by their count
    // alone only when none does.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = First(); i >= 0; i = Next(i))
        {
            const KeyEvent& e = mItems[i];
            if (e.mNote != note || !e.Held() || (kind != kKeyEvent_None && e.mKind != kind)
                || (e.mFirstPress == kAnyPress) != (pass == 1))
                continue;
            if (press == kNoPressNumber ? !e.Numbered() : e.HoldsPress(press))
                return i;
        }
    return -1;
}

bool KeyboardEventList::HoldsPress(int note, uint32_t press) const
{
    return press != kNoPressNumber && FindHeldPress(note, press) >= 0;
}

void KeyboardEventList::ClearPressedInBlock()
{
    for (KeyEvent& e : mItems)
        e.mPressedInBlock = false;
    mTakenOverCount = 0;
}

void KeyboardEventList::KeepTakenOver(const KeyEvent& e)
{
    if (e.mPressedInBlock && e.mKind != kKeyEvent_Released && mTakenOverCount < MAX_KBEVENT_MEMORY)
        mTakenOver[mTakenOverCount++] = e;
}

void KeyboardEventList::ReleaseTakenOver(const KeyNote& note)
{
    for (int i = 0; i < mTakenOverCount; ++i)
    {
        KeyEvent& e = mTakenOver[i];
        if (e.mNote != note.mNote || !e.Held() || e.Numbered() != (note.mPress != kNoPressNumber)
            || (e.Numbered() && !e.HoldsPress(note.mPress)))
            continue;
        TakePressFromRange(e.mFirstPress, e.mPressCount, note.mPress);
        if (e.mPressCount == 0)
            e.mKind = kKeyEvent_Released;
        return;
    }
}

int KeyboardEventList::FirstReleased() const
{
    for (int i = First(); i >= 0; i = Next(i))
        if (mItems[i].mKind == kKeyEvent_Released)
            return i;
    return -1;
}

uint8_t KeyboardEventList::ComeBackKind() const
{
    // A key that sounds again when the newer key is let go changes the sounding note. While the
    // list's keys have not been turned into voices yet (all pressed in this block, the newer let
    // go in it too) there is no note to change: the key starts, or it would never be heard.
    for (int i = First(); i >= 0; i = Next(i))
        if (mItems[i].mUnhandled)
            return kKeyEvent_NoteOn;
    return kKeyEvent_NoteChange;
}

void KeyboardEventList::RemoveMonoKey(int index)
{
    // The first key into an empty list carries the list's wait for its voices to start; let go
    // before the voice pass, it hands that wait on to the keys left.
    const bool waits = mItems[index].mUnhandled;
    Remove(index);
    if (waits)
        for (int i = First(); i >= 0; i = Next(i))
            mItems[i].mUnhandled = true;
}

void KeyboardEventList::SetMonoNote(int index, const KeyNote& note)
{
    KeyEvent& e = mItems[index];
    e.mKind = kKeyEvent_NoteOn;
    e.mNote = note.mNote;
    e.mVelocity = note.mVelocity;
    e.mLegato = note.mLegato;
    e.mVoiceMask = 0;
    e.mPressCount = 1;
    e.mFirstPress = note.mPress;
    e.mReleaseAfterStart = false;
    e.mPressedInBlock = true;
}

void KeyboardEventList::RecordNote(const KeyNote& note, int playMode, int voiceCount)
{
    if (note.mOn)
    {
        if (mKeysDown == 0)
            mTriggerRequest = kKeyTrigger_On;
        if (mKeysDown < 255)
            ++mKeysDown;
    }
    else if (mKeysDown > 0)
    {
        if (mKeysDown == 1)
            mTriggerRequest = kKeyTrigger_Off;
        --mKeysDown;
    }

    switch (playMode)
    {
    case kPlayMode_Poly:
    case kPlayMode_PolyRetrigger:
    case kPlayMode_Shared:
        RecordPoly(note, playMode, voiceCount);
        break;
    case kPlayMode_MonoLowest:
    case kPlayMode_MonoHighest:
        RecordMonoSorted(note, playMode);
        break;
    case kPlayMode_MonoLast:
        RecordMonoLast(note);
        break;
    case kPlayMode_MonoRetrigger:
        RecordMonoRetrigger(note);
        break;
    default:
        break;
    }
}

uint8_t KeyboardEventList::TakeOverKind(const KeyEvent& e)
{
    // An event never turned into voices has none to take over: it stays a note on. One that holds
    // voices re-triggers them, even when it was taken over before in this block (a note on would
    // start another voice and leave those sounding without a key).
    return (e.mUnhandled && e.mVoiceMask == 0) ? kKeyEvent_NoteOn : kKeyEvent_Retrigger;
}

void KeyboardEventList::RecordPoly(const KeyNote& note, int playMode, int voiceCount)
{
    if (note.mOn)
    {
        if (playMode != kPlayMode_Poly)
        {
            int index = FindNote(note.mNote, kKeyEvent_None, note.mPress);
            if (index < 0)
                index = FirstReleased();
            if (index >= 0)
            {
                KeyEvent& e = mItems[index];
                AddPressToRange(e.mFirstPress, e.mPressCount, note.mPress);
                MoveToNewest(index);
                e.mKind = TakeOverKind(e);
                e.mNote = note.mNote;
                e.mVelocity = note.mVelocity;
                e.mLegato = note.mLegato;
                e.mReleaseAfterStart = false;
                e.mPressedInBlock = true;
                MarkNew(index);
                return;
            }
        }
        const int limit = voiceCount < MAX_KBEVENT_MEMORY ? voiceCount : MAX_KBEVENT_MEMORY;
        int index = -1;
        if (mInUse < limit || mFirst == KeyEvent::kNone)
        {
            index = Allocate();
            if (index < 0)
                return;
            LinkNewest(index);
            mItems[index].mKind = kKeyEvent_NoteOn;
        }
        else
        {
            index = FirstReleased();
            if (index < 0)
                index = mFirst;
            MoveToNewest(index);
            KeyEvent& e = mItems[index];
            KeepTakenOver(e);
            e.mKind = TakeOverKind(e);
        }
        KeyEvent& e = mItems[index];
        e.mNote = note.mNote;
        e.mVelocity = note.mVelocity;
        e.mLegato = note.mLegato;
        // A new event, or one taken over at the voice count: the presses it held have ended,
        // and their note-offs, still to come or held by the pedal, end nothing.
        e.mPressCount = 1;
        e.mFirstPress = note.mPress;
        e.mReleaseAfterStart = false;
        e.mPressedInBlock = true;
        MarkNew(index);
        e.mUnhandled = true;
        return;
    }

    // The held event of the press (for notes no key pressed, a note on before a re-trigger); one
    // already released before it started has had its note-off. A press that no event holds any
    // more has ended otherwise, and its note-off ends nothing.
    const bool numbered = note.mPress != kNoPressNumber;
    int index = FindHeldPress(note.mNote, note.mPress, numbered ? kKeyEvent_None : kKeyEvent_NoteOn);
    if (index < 0 && !numbered)
        index = FindHeldPress(note.mNote, note.mPress, kKeyEvent_Retrigger);
    if (index < 0)
    {
        ReleaseTakenOver(note);
        return;
    }
    KeyEvent& e = mItems[index];
    if (e.mKind == kKeyEvent_NoteOn)
    {
        if (e.mNew && e.mPressCount == 1)
        {
            // Pressed and released within one block. In the polyphonic modes the note still
            // starts and sounds for a block before its release; the shared mode, whose keys
            // divide the voices among them, lets it go unheard. The event keeps its press's number
            // so that a restart in this block presses the key again as the short note it was.
            if (playMode == kPlayMode_Shared)
            {
                Remove(index);
                return;
            }
            e.mPressCount = 0;
            e.mReleaseAfterStart = true;
            return;
        }
        TakePressFromRange(e.mFirstPress, e.mPressCount, note.mPress);
        MarkNew(index);
        if (e.mPressCount == 0)
            e.mKind = kKeyEvent_Released;
        return;
    }
    TakePressFromRange(e.mFirstPress, e.mPressCount, note.mPress);
    if (e.mPressCount == 0)
    {
        MarkNew(index);
        e.mKind = kKeyEvent_Released;
    }
}

void KeyboardEventList::RecordMonoSorted(const KeyNote& note, int playMode)
{
    const bool lowestSounds = playMode == kPlayMode_MonoLowest;
    auto sounding = [&] { return lowestSounds ? First() : Last(); };
    if (note.mOn)
    {
        if (mInUse >= MAX_KBEVENT_MEMORY)
        {
            if (lowestSounds)
            {
                if (note.mNote > mItems[mLast].mNote)
                    return;
                KeepTakenOver(mItems[mLast]);
                RemoveMonoKey(mLast);
            }
            else
            {
                if (note.mNote < mItems[mFirst].mNote)
                    return;
                KeepTakenOver(mItems[mFirst]);
                RemoveMonoKey(mFirst);
            }
        }
        if (mInUse == 1 && (mItems[mFirst].mKind == kKeyEvent_Released || mItems[mFirst].mReleaseAfterStart))
        {
            KeepTakenOver(mItems[mFirst]);
            SetMonoNote(mFirst, note);
            MarkNew(mFirst);
            return;
        }
        const bool wasEmpty = mInUse == 0;
        const int index = Allocate();
        if (index < 0)
            return;
        int before = First();
        while (before >= 0 && mItems[before].mNote <= note.mNote)
            before = Next(before);
        if (before >= 0)
            LinkBefore(index, before);
        else
            LinkNewest(index);
        SetMonoNote(index, note);
        if (wasEmpty)
        {
            MarkNew(index);
            mItems[index].mUnhandled = true;
        }
        else if (sounding() == index)
        {
            MarkNew(index);
        }
        return;
    }

    const int index = FindHeldPress(note.mNote, note.mPress);
    if (index < 0)
    {
        ReleaseTakenOver(note);
        return;
    }
    if (mInUse == 1)
    {
        ReleaseOnlyMonoEvent(index);
        return;
    }
    const bool wasSounding = sounding() == index;
    RemoveMonoKey(index);
    if (wasSounding)
    {
        const int now = sounding();
        if (now >= 0)
        {
            mItems[now].mKind = ComeBackKind();
            MarkNew(now);
        }
    }
}

void KeyboardEventList::RecordMonoLast(const KeyNote& note)
{
    if (note.mOn)
    {
        if (mInUse >= MAX_KBEVENT_MEMORY)
        {
            KeepTakenOver(mItems[mFirst]);
            RemoveMonoKey(mFirst);
        }
        if (mInUse == 1 && (mItems[mFirst].mKind == kKeyEvent_Released || mItems[mFirst].mReleaseAfterStart))
        {
            KeepTakenOver(mItems[mFirst]);
            SetMonoNote(mFirst, note);
            MarkNew(mFirst);
            return;
        }
        const bool wasEmpty = mInUse == 0;
        if (mLast != KeyEvent::kNone)
            ClearNew(mLast);
        const int index = Allocate();
        if (index < 0)
            return;
        LinkNewest(index);
        SetMonoNote(index, note);
        MarkNew(index);
        if (wasEmpty)
            mItems[index].mUnhandled = true;
        return;
    }

    const int index = FindHeldPress(note.mNote, note.mPress);
    if (index < 0)
    {
        ReleaseTakenOver(note);
        return;
    }
    if (mInUse == 1)
    {
        ReleaseOnlyMonoEvent(index);
        return;
    }
    const bool wasNewest = mLast == index;
    RemoveMonoKey(index);
    if (wasNewest && mLast != KeyEvent::kNone)
    {
        mItems[mLast].mKind = ComeBackKind();
        MarkNew(mLast);
    }
}

void KeyboardEventList::ReleaseOnlyMonoEvent(int index)
{
    KeyEvent& e = mItems[index];
    if (e.mUnhandled)
    {
        // Released in the block it was pressed in: the voices still start with it and sound
        // for a block before they are released.
        e.mReleaseAfterStart = true;
        return;
    }
    e.mKind = kKeyEvent_Released;
    MarkNew(index);
}

void KeyboardEventList::RecordMonoRetrigger(const KeyNote& note)
{
    if (!note.mOn)
        return;
    int index = First();
    if (index < 0)
    {
        index = Allocate();
        if (index < 0)
            return;
        LinkNewest(index);
        mItems[index].mUnhandled = true;
    }
    SetMonoNote(index, note);
    MarkNew(index);
}

bool KeyboardEventList::CheckConsistency() const
{
    int count = 0;
    int news = 0;
    int prev = KeyEvent::kNone;
    bool seen[MAX_KBEVENT_MEMORY] = {};
    for (int i = mFirst; i != KeyEvent::kNone; i = mItems[i].mNext)
    {
        if (i >= MAX_KBEVENT_MEMORY || seen[i] || !mItems[i].mInUse || mItems[i].mPrevious != prev)
            return false;
        seen[i] = true;
        if (mItems[i].mNew)
            ++news;
        prev = i;
        ++count;
    }
    if (prev != mLast || count != mInUse || news != mNewCount)
        return false;
    int freeCount = 0;
    for (int i = mFreeHead; i != KeyEvent::kNone; i = mItems[i].mNext)
    {
        if (i >= MAX_KBEVENT_MEMORY || seen[i] || mItems[i].mInUse)
            return false;
        seen[i] = true;
        ++freeCount;
    }
    return freeCount + count == MAX_KBEVENT_MEMORY;
}
} // namespace Sylo
