#pragma once
// What the kernel keeps for MIDI input, key events and voices: the held-note set, the key-event
// list of each slot, the voice list and voice objects, the voice layout and per-voice request of
// each slot, voice costs, the prepared mono voices, the performance controllers and the blocks
// counted between MIDI clocks.
#include "AudioFramework/LumoV2/src/Common/Kernel/HeldNoteSet.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelConstants.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelState.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KeyboardEventList.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/SyloVoice.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/VoiceInfoList.h"

#include <cstdint>
#include <memory>

namespace Sylo
{
// Multi voice word (top module Multi, field 8).
constexpr uint32_t kMultiVoiceCountOverride = 1u << 16;
constexpr int kMultiVoiceCountShift = 17;
constexpr uint32_t kMultiVoiceCountMask = 0x7Fu << kMultiVoiceCountShift;
constexpr int kMultiPlayModeShift = 24;
constexpr uint32_t kMultiPlayModeMask = 0xFu << kMultiPlayModeShift;

// Performance controllers of a slot, as the program's inputs read them (bipolar -0.5..+0.5).
struct PerformanceState
{
    uint8_t mModulationMsb = 0;
    uint8_t mModulationLsb = 0;
    uint8_t mFootMsb = 0;
    uint8_t mFootLsb = 0;
    uint8_t mAssignable[2] = {0, 0};   // controllers 16 and 48
    uint8_t mAssignableArrived = 0;    // bit 0: 16 arrived, bit 1: 48 arrived
    float mModulation = -0.5f;
    float mFootController = -0.5f;
    float mPitchBend = 0.0f;
    float mPressure = -0.5f;
    float mAssignableValue = -0.5f;
    float mInputValue = 0.0f;          // controller 49
    float mNotePressure[128] = {};     // poly pressure by note
};

// Keys pressed again once their slot plays: keys that were pressed in the block that restarted
// the slot, before their voices could start, and the key events met while it restarts (note
// words in order, each with the number of its press).
struct KeysToPressAgain
{
    static constexpr int kCapacity = 64;
    uint32_t mWords[kCapacity] = {};
    uint32_t mPresses[kCapacity] = {};
    int mCount = 0;

    // A word put before the one at index (at mCount: after the last); nothing when full.
    void Insert(int index, uint32_t word, uint32_t press)
    {
        if (mCount >= kCapacity || index < 0 || index > mCount)
            return;
        for (int k = mCount; k > index; --k)
        {
            mWords[k] = mWords[k - 1];
            mPresses[k] = mPresses[k - 1];
        }
        mWords[index] = word;
        mPresses[index] = press;
        ++mCount;
    }
    void Erase(int index)
    {
        if (index < 0 || index >= mCount)
            return;
        for (int k = index + 1; k < mCount; ++k)
        {
            mWords[k - 1] = mWords[k];
            mPresses[k - 1] = mPresses[k];
        }
        --mCount;
    }
};

// Presses and releases of each key of the program's channel on one keyboard, counted as they
// reach the kernel: the n-th release of a key belongs to its n-th press (KeyPressNumbers.h).
// Never reset: a key held through a reset or a new program still releases its own press, not a
// later one.
struct KeyPressCounts
{
    uint32_t mPresses[128] = {};
    uint32_t mReleases[128] = {};
};

struct KernelVoiceState
{
    HeldNoteSet mHeldNotes;
    KeyboardEventList mKeyEvents[kKernelSlotCount];
    bool mKeyListChanged[kKernelSlotCount] = {};
    KeysToPressAgain mKeysToPressAgain[kKernelSlotCount];
    KeyPressCounts mPressCounts[2]; // by KeySource
    std::unique_ptr<VoiceInfoList> mVoiceList;
    std::unique_ptr<SyloVoice> mVoiceObjects[kKernelVoiceCount];
    VoiceModuleOps mOps;
    VoiceLayout mLayout[kKernelSlotCount];
    ResourceSnapshot mVoiceRequest[kKernelSlotCount] = {};
    uint32_t mPreparedVoiceMask[kKernelSlotCount] = {};
    int32_t mSlotVoiceCost[kKernelSlotCount] = {};
    int32_t mCostLimit[2] = {};
    int32_t mCostUsed[2] = {};
    PerformanceState mPerformance[kKernelSlotCount];
    // Rendered blocks since the last MIDI clock.
    float mClockRunningBlocks = 0.0f;
    // Clocks that came in the same block as the one before and were left out of the tempo.
    uint32_t mIgnoredClockIntervals = 0;
};
} // namespace Sylo
