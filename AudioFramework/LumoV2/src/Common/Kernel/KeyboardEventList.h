#pragma once
// The key-event list of a program slot: up to 32 key events in a doubly linked list, oldest first,
// with a free list through the same links. Note words are recorded on an event chosen by the play
// mode; the voice pass (KeyEventsToVoices) turns the events marked new into voice commands.
// An event holds the presses of its key by number (KeyPressNumbers.h): a note-off is recorded on
// the event that holds its own press, and ends nothing once that press has ended otherwise (its
// event taken over by a newer press, removed with its voice, or the list reset).
#include "AudioFramework/LumoV2/src/Common/Kernel/KeyPressNumbers.h"

#include <cstdint>

namespace Sylo
{
constexpr int MAX_KBEVENT_MEMORY = 32;

enum KeyEventKind : uint8_t
{
    kKeyEvent_None = 0,
    kKeyEvent_NoteOn = 1,
    kKeyEvent_Retrigger = 2,   // a key event that takes over voices
    kKeyEvent_Released = 4,
    kKeyEvent_NoteChange = 5,
};

enum KeyTriggerRequest : uint8_t
{
    kKeyTrigger_None = 0,
    kKeyTrigger_On = 1,   // first key down
    kKeyTrigger_Off = 2,  // last key up
};

// Play modes (bits 24-27 of the Multi's voice word).
enum PlayMode : int
{
    kPlayMode_Poly = 0,
    kPlayMode_PolyRetrigger = 1,
    kPlayMode_MonoLowest = 2,
    kPlayMode_MonoHighest = 3,
    kPlayMode_MonoLast = 4,
    kPlayMode_MonoRetrigger = 5,
    kPlayMode_Shared = 6,
};

inline constexpr bool IsMonoPlayMode(int mode) { return mode >= kPlayMode_MonoLowest && mode <= kPlayMode_MonoRetrigger; }

struct KeyEvent
{
    static constexpr uint8_t kNone = 127;

    uint8_t mKind = kKeyEvent_None;
    bool mNew = false;        // not yet turned into voice commands
    bool mUnhandled = false;  // pressed and not yet turned into voice commands
    bool mLegato = false;     // the note came as a code-101 word
    bool mInUse = false;
    // Released before it was turned into voice commands: it still starts, sounds for a block and
    // is then released (a note shorter than a block is heard).
    bool mReleaseAfterStart = false;
    // A note on was recorded on the event in this kernel block: a slot emptied in the same block
    // presses the key again rather than lose it (KernelBase::ResetKeyEvents).
    bool mPressedInBlock = false;
    uint8_t mNext = kNone;
    uint8_t mPrevious = kNone;
    uint8_t mNote = 0;
    uint8_t mVelocity = 0;
    uint8_t mPressCount = 0;  // note-ons absorbed
    uint8_t mVoiceCount = 0;  // voices assigned (play mode 6)
    uint32_t mVoiceMask = 0;
    // The number of the oldest press the event holds; it holds mPressCount presses from there on.
    // kNoPressNumber: notes that no key pressed.
    uint32_t mFirstPress = kNoPressNumber;

    bool Numbered() const { return mFirstPress != kNoPressNumber; }
    // Still sounding for its key: not released, not released before it started.
    bool Held() const { return mKind != kKeyEvent_Released && mKind != kKeyEvent_None && !mReleaseAfterStart; }
    bool HoldsPress(uint32_t press) const
    {
        return Held() && Numbered() && press != kNoPressNumber && RangeHoldsPress(mFirstPress, mPressCount, press);
    }
};

// A note word as the list sees it.
struct KeyNote
{
    bool mOn;
    uint8_t mNote;
    uint8_t mVelocity;
    bool mLegato;
    uint32_t mPress = kNoPressNumber;  // the press the note-on makes or the note-off ends
};

class KeyboardEventList
{
public:
    KeyboardEventList() { Reset(); }
    // Every item free, linked 0 -> 1 -> ... -> 31; no events, no keys down, no request.
    void Reset();

    // Records a note on the event that the play mode chooses (keys down and key-trigger request
    // first). voiceCount is the Multi's voice count (polyphonic modes). Play modes above 6 only
    // count keys.
    void RecordNote(const KeyNote& note, int playMode, int voiceCount);

    int First() const { return mFirst == KeyEvent::kNone ? -1 : mFirst; }
    int Last() const { return mLast == KeyEvent::kNone ? -1 : mLast; }
    int Next(int index) const;
    int Previous(int index) const;
    // Items by index; an index of 32 or more is asserted and gives a spare item.
    KeyEvent& Item(int index);
    const KeyEvent& Item(int index) const;

    int InUse() const { return mInUse; }
    int KeysDown() const { return mKeysDown; }
    int NewCount() const { return mNewCount; }
    uint8_t TriggerRequest() const { return mTriggerRequest; }
    void ClearTriggerRequest() { mTriggerRequest = kKeyTrigger_None; }
    uint32_t VoiceMask() const { return mVoiceMask; }
    void SetVoiceMask(uint32_t mask) { mVoiceMask = mask; }
    int SlotIndex() const { return mSlotIndex; }
    void SetSlotIndex(int slot) { mSlotIndex = static_cast<uint8_t>(slot); }

    void MarkNew(int index);
    void ClearNew(int index);
    // Takes an event out of the list (its new mark uncounted) and frees its item.
    void Remove(int index);
    // First event (from the oldest) of the note and kind; kind 0 matches any kind but released.
    // Only events numbered as `press` is (a key's press, or a note no key pressed) match.
    int FindNote(int note, int kind, uint32_t press = kNoPressNumber) const;
    // The held event a note-off ends: the one that holds its press; for a note no key pressed, the
    // oldest such held event of the note (of the kind, when a kind is given). -1: none, the press
    // has ended otherwise.
    int FindHeldPress(int note, uint32_t press, int kind = kKeyEvent_None) const;
    // Whether an event of the list still holds the press.
    bool HoldsPress(int note, uint32_t press) const;
    // The block's end: no event counts as pressed in the next block.
    void ClearPressedInBlock();
    // Keys pressed in this block whose events a newer press took over (at the voice count, or
    // dropped from a full mono list) before they could sound, as their events were then, with
    // the releases they met since: a restart in this block presses them again with the other keys
    // of its block (KernelBase::ResetKeyEvents). Forgotten at the block's end.
    int TakenOverCount() const { return mTakenOverCount; }
    const KeyEvent& TakenOver(int index) const { return mTakenOver[index]; }
    // Consistency of the links, the counts and the free list (tests and soak checks).
    bool CheckConsistency() const;

private:
    int Allocate();                    // a free item, unlinked; -1 when none
    void LinkNewest(int index);        // append as the newest
    void LinkBefore(int index, int before);
    void Unlink(int index);
    void MoveToNewest(int index);
    int FirstReleased() const;
    // Mono modes: every recorded note on resets the event's voices and press count.
    void SetMonoNote(int index, const KeyNote& note);
    // The kind of a mono key that sounds again as the newer key is let go.
    uint8_t ComeBackKind() const;
    // Takes a key out of a mono list, which keeps waiting for its voices to start when the key
    // was the first into it.
    void RemoveMonoKey(int index);
    // An event about to be taken over or dropped: kept when its key was pressed in this block.
    void KeepTakenOver(const KeyEvent& e);
    // A note-off whose press no event holds: it may be of a key taken over in this block.
    void ReleaseTakenOver(const KeyNote& note);

    static uint8_t TakeOverKind(const KeyEvent& e);
    void RecordPoly(const KeyNote& note, int playMode, int voiceCount);
    void RecordMonoSorted(const KeyNote& note, int playMode);
    void RecordMonoLast(const KeyNote& note);
    // A mono list's note-off of its only key.
    void ReleaseOnlyMonoEvent(int index);
    void RecordMonoRetrigger(const KeyNote& note);

    KeyEvent mItems[MAX_KBEVENT_MEMORY];
    KeyEvent mSpare;                   // answered for an index out of range
    KeyEvent mTakenOver[MAX_KBEVENT_MEMORY];
    uint8_t mTakenOverCount = 0;
    uint8_t mFreeHead = 0;
    uint8_t mFirst = KeyEvent::kNone;  // oldest
    uint8_t mLast = KeyEvent::kNone;   // newest
    uint8_t mInUse = 0;
    uint8_t mKeysDown = 0;
    uint8_t mTriggerRequest = kKeyTrigger_None;
    uint8_t mSlotIndex = 0;
    uint8_t mNewCount = 0;
    uint32_t mVoiceMask = 0;
};
} // namespace Sylo
