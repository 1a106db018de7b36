#pragma once
// The kernel-wide record shared by the kernel and every module: sample rate and derived values,
// tempo, block counter, error state and the fatal error pair, and the kernel's stores.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelConstants.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelErrors.h"

#include <cstdint>
#include <memory>

namespace Sylo
{
class AudioThreadIOCommunicator;
struct GlobalProgramData;
class AnalogBufferPool;
class FXMemoryMgr;
class KernelPools;
class VoiceInfoList;
class KernelMessenger;
class KernelBase;
class Program;

// A fatal kernel error: the second code is stored first.
struct KernelError
{
    int16_t mSecond;
    int16_t mFirst;
};
static_assert(sizeof(KernelError) == 4);

class KernelGlobals
{
public:
    // Creates the program store (GlobalProgramData); throws std::bad_alloc when that fails.
    KernelGlobals();
    virtual ~KernelGlobals();
    KernelGlobals(const KernelGlobals&) = delete;
    KernelGlobals& operator=(const KernelGlobals&) = delete;

    // Addresses of the three 32-bit accessor fields at the end of the record (unused here).
    virtual int32_t* AccessorField0() { return &mAccessorFields[0]; }
    virtual int32_t* AccessorField1() { return &mAccessorFields[1]; }
    virtual int32_t* AccessorField2() { return &mAccessorFields[2]; }

    // Records a fatal kernel inconsistency: writes the pair, reports an assertion and returns; the
    // caller abandons its operation unless its own description says it goes on.
    void RaiseKernelError(KernelErrorPair pair);

    // Stores the rate and its derived values (no checks; the kernel's SetSampleRate filters).
    void SetRateFields(float rate);

    AudioThreadIOCommunicator* mCommunicator = nullptr;
    GlobalProgramData* mProgramData = nullptr;
    int32_t mErrorState = 0;            // nonzero stops the interpreter and the voice
    KernelError mKernelError = {0, 0};
    float mSampleRate = kDefaultSampleRate;
    float mInvSampleRate = 1.0f / kDefaultSampleRate;    // seconds per sample
    float mMsPerSample = 1000.0f / kDefaultSampleRate;   // milliseconds per sample
    float mSecondsPerBlock = kKernelBlockSize / kDefaultSampleRate;
    float mTempo = kDefaultTempo;       // beats per minute
    int32_t mBlockCounter = 0;          // rendered blocks
    int64_t mTimerStart = 0;            // high-resolution counter at construction (ns)
    int64_t mTimerFrequency = 0;        // counts per second
    KernelMessenger* mKernelMessenger = nullptr;
    KernelBase* mKernel = nullptr;
    AnalogBufferPool* mBufferPool = nullptr;
    Program** mProgramArray = nullptr;
    FXMemoryMgr* mFXMemory = nullptr;
    KernelPools* mPools = nullptr;
    int32_t mVoiceCount = kKernelVoiceCount;
    int32_t mTopModuleCopies[2] = {0, 0};   // copied from the top modules by module commands
    int32_t mSlotCount = kKernelSlotCount;
    float mControllerValues[8] = {};        // bipolar -0.5..+0.5 (commands 36 and 69)
    int64_t mBlockDurationUs = 0;           // microseconds per block, each rendered block
    VoiceInfoList* mVoiceList = nullptr;
    int32_t mVoiceSlot[kKernelVoiceCount];  // program slot index of each voice, 31 = none
    float* mPerVoiceValuesB = nullptr;      // 32 floats
    float* mPerVoiceValuesA = nullptr;      // 32 floats; pressure, -0.5 at note start
    int32_t mZoneValue = 0;                 // refreshed from ZonesConfig
    int32_t mNotePriority = 0;              // the Multi's note-priority byte
    // The note the keyboard played last, on any voice (-1 none yet): a voice's first glide
    // starts there.
    float mLastKeyboardNote = -1.0f;

    // Kept per kernel (two instances may render on two threads at once).
    bool mKernelErrorOccurred = false;
    int32_t mKernelErrorCount = 0;
    // Voices and modules reset because they made a NaN or an infinity (audio thread writes; the
    // processor may read it on any thread).
    uint32_t mNonFiniteResets = 0;

    int32_t mAccessorFields[3] = {0, 0, 0};

private:
    std::unique_ptr<GlobalProgramData> mOwnedProgramData;
};

// The product's globals; changes nothing.
class SyloKernelGlobals : public KernelGlobals
{
};
} // namespace Sylo
