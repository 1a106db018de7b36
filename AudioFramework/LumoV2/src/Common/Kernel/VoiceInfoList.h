#pragma once
// The list of voices in use, one record per voice, in stealing order: the held section first,
// newest first, then the released section, newest first, ending at the tail (the voice released
// longest ago). It also keeps, per program slot, the bitmap of the voices listed for it.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelConstants.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelErrors.h"

#include <cstdint>

namespace Sylo
{
class KernelGlobals;

// Voice states (voice word bits 25-28); the same values are the kinds of the list's records.
enum VoiceState : uint8_t
{
    kVoiceState_NONE = 0,
    kVoiceState_FREE = 1,
    kVoiceState_GOING_FREE = 2,
    kVoiceState_IDLE_ASSIGNED = 3,
    kVoiceState_GOING_IDLE_ASSIGNED = 4,
    kVoiceState_NOTE_ON = 5,
    kVoiceState_PLAYING = 6,
    kVoiceState_NOTE_OFF = 7,
    kVoiceState_RELEASING = 8,
    kVoiceState_PRE_START = 9,
    kVoiceState_RESTART = 10,
    kVoiceState_ALLOCATED = 11,
    kVoiceState_RECLAIMING = 12,
    kVoiceState_RECLAIMED = 13,
};

// Protection bits of a record.
constexpr uint8_t kVoiceProtect_OwnSlotOnly = 1;   // only its own slot may take the voice
constexpr uint8_t kVoiceProtect_NoIdleCost = 2;    // its cost is not counted when it goes idle
constexpr uint8_t kVoiceProtect_Prepared = kVoiceProtect_OwnSlotOnly | kVoiceProtect_NoIdleCost;

// End-of-block flags of a record whose voice is being freed (they replace its note).
constexpr uint8_t kVoiceEob_ReleaseCost = 1;
constexpr uint8_t kVoiceEob_GiveBackRequest = 2;
constexpr uint8_t kVoiceEob_LeaveKeyEvent = 4;

struct VoiceInfoRecord
{
    static constexpr uint8_t kNone = 0xFF;

    uint8_t mSlot = kNoProgramSlot;
    uint8_t mPrevious = kNone;
    uint8_t mNext = kNone;
    uint8_t mVelocity = 0;
    uint8_t mKind = kVoiceState_FREE;
    uint8_t mNoteOrFlags = 0;   // the note, or the end-of-block flags of a voice being freed
    bool mHeld = false;
    bool mFree = true;          // not in the list
    uint8_t mProtection = 0;
};

class VoiceInfoList
{
public:
    static constexpr int kCapacity = kKernelVoiceCount;

    explicit VoiceInfoList(KernelGlobals* globals);
    void Clear();

    // Lists the voice: 0, or -1 after a fatal error (index (40, 44), record not free (41, 46)).
    int Add(int voice, int slot, int kind, bool held, int velocity, uint8_t protection, int note);
    // Takes the voice out of the list: 0, or -1 after a fatal error (index (41, 45), record free
    // (41, 47), broken links (41, 48)).
    int Remove(int voice, bool clearBitmap);
    // Lists the voice again at the head of its section with kind 6 (held) or 7 (released); another
    // kind raises (61, 65).
    int Relist(int voice, int kind);

    VoiceInfoRecord& Record(int voice) { return mRecords[voice & (kCapacity - 1)]; }
    const VoiceInfoRecord& Record(int voice) const { return mRecords[voice & (kCapacity - 1)]; }
    int Head() const { return mHead == VoiceInfoRecord::kNone ? -1 : mHead; }
    int Tail() const { return mTail == VoiceInfoRecord::kNone ? -1 : mTail; }
    int FirstReleased() const { return mFirstReleased == VoiceInfoRecord::kNone ? -1 : mFirstReleased; }
    int Next(int voice) const { const uint8_t n = Record(voice).mNext; return n == VoiceInfoRecord::kNone ? -1 : n; }
    int Previous(int voice) const { const uint8_t p = Record(voice).mPrevious; return p == VoiceInfoRecord::kNone ? -1 : p; }
    int Count() const { return mCount; }
    int ReleasedCount() const { return mReleasedCount; }
    uint32_t SlotBitmap(int slot) const { return mSlotBitmap[slot]; }
    void ClearSlotBit(int slot, int voice) { mSlotBitmap[slot] &= ~(1u << voice); }
    // Listed voices of the slot that are not resting idle (the slot machine waits for none).
    int CountActive(int slot) const;

    // Links, sections, counts and free flags agree (tests and soak checks).
    bool CheckConsistency() const;

private:
    void ResetRecord(int voice);
    void Fatal(KernelErrorPair pair);

    KernelGlobals* mGlobals;
    uint8_t mHead = VoiceInfoRecord::kNone;
    uint8_t mFirstReleased = VoiceInfoRecord::kNone;
    uint8_t mTail = VoiceInfoRecord::kNone;
    uint8_t mCount = 0;
    uint8_t mReleasedCount = 0;
    uint32_t mSlotBitmap[kKernelSlotCount] = {};
    int32_t mCapacityField = kCapacity;
    VoiceInfoRecord mRecords[kCapacity];
};
} // namespace Sylo
