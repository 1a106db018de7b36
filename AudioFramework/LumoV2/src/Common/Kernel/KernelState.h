#pragma once
// Per-kernel state records that the kernel frame holds for the pieces built on it: slot words,
// resource snapshots, sustain and the pending-note ring, the MIDI clock.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelConstants.h"

#include <cstdint>

namespace Sylo
{
// Slot word bits.
enum SlotWordBits : uint32_t
{
    kSlotStateMask = 0xFu,
    kSlotFlag_ProgramPresent = 0x10u,
    kSlotFlag_Cleared = 0x20u,
    kSlotFlag_Reload = 0x40u,
    kSlotFlag_Unload = 0x80u,
    kSlotFlag_Running = 0x100u,
    kSlotPendingVoiceShift = 16,
    kSlotPendingVoiceMask = 0xFu << 16,
    kSlotCountdownShift = 20,
    kSlotCountdownMask = 0xFu << 20,
    kSlotFlag_PendingMaskGiven = 1u << 24,
};

enum SlotState : uint32_t
{
    kSlotState_Idle = 1,
    kSlotState_FadeOutToStop = 2,
    kSlotState_WaitStopped = 3,
    kSlotState_Stopped = 4,
    kSlotState_DrainToStop = 6,
    kSlotState_DrainToRestart = 7,
    kSlotState_DrainAfterReset = 8,
    kSlotState_Loaded = 9,
    kSlotState_Starting = 10,
    kSlotState_Running = 11,
    kSlotState_FadeOutToRestart = 12,
    kSlotState_FadeOutToReset = 14,
};

constexpr uint32_t kSlotWordAtConstruction = kSlotState_Idle | kSlotFlag_Unload;

inline constexpr bool SlotIsPlaying(uint32_t slotWord)
{
    return (slotWord & (kSlotFlag_ProgramPresent | kSlotFlag_Running)) == (kSlotFlag_ProgramPresent | kSlotFlag_Running);
}

// Twelve 16-bit counts in six words: audio and control buffer free counts, pools 0-8, one spare.
struct ResourceSnapshot
{
    uint16_t mCounts[12];
    uint16_t AudioBuffers() const { return mCounts[0]; }
    uint16_t ControlBuffers() const { return mCounts[1]; }
    uint16_t Pool(int pool) const { return mCounts[2 + pool]; }
};
static_assert(sizeof(ResourceSnapshot) == 24);

// Six 32-bit words of voice resources (costs and counts, filled by the voice allocator).
struct ResourceRecord
{
    int32_t mWords[6];
};

// Result of one step of the slot state machine.
struct SlotStepResult
{
    bool mChanged = false;
    uint32_t mStoppedMask = 0;
    bool mStarted = false;
};

// Sustain of a slot: pedal state, changed flag and the ring of held note-offs, each with the
// number of the press it releases.
struct SustainState
{
    int32_t mState = 0;
    int32_t mChanged = 0;
    uint32_t mRing[32] = {};
    uint32_t mPresses[32] = {};
    uint16_t mCount = 0;
    uint16_t mRead = 0;
    uint16_t mWrite = 0;
};

// Ring of pending note or command words with the publish rule of the command ring. One block may
// bring everything that waits at once: the arpeggiator switched off hands back a note-off and a
// note-on for each of its 32 keys, and the pedal released in the same block replays up to 31
// held note-offs. The ring holds all of that with room to spare; should presses pile up beyond
// it, the kernel plays what waits before it takes more (KernelBase::PushPendingNote), so that no
// note-off is ever lost.
struct PendingNoteRing
{
    static constexpr uint32_t kSize = 128; // a power of two
    static constexpr uint32_t kMask = kSize - 1;
    uint32_t mWords[kSize] = {};
    uint32_t mPresses[kSize] = {}; // a note word's press number (KeyPressNumbers.h)
    uint32_t mFree = kSize;
    uint32_t mReadable = 0;
    uint32_t mWrite = 0;
    uint32_t mUnpublished = 0;
    uint32_t mPublishedWrite = 0;
    uint32_t mRead = 0;
};

// MIDI clock state.
struct MidiClockState
{
    bool mMidiTransportRunning = false;
    float mClockIntervals[5] = {60.0f, 60.0f, 60.0f, 60.0f, 60.0f};
    float mEstimatedTempo[2] = {120.0f, 120.0f};
    int32_t mMidiClockCount = 0;
    float mInternal = 0.5f;
    float mTempoFields[2] = {120.0f, 5.0f};
};
} // namespace Sylo
