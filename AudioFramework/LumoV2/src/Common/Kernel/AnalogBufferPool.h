#pragma once
// Signal buffers: 200 audio buffers (32 floats) and 2,560 control buffers (four values), each pool
// with a free list. Buffers outside the pools (index -1) are used for defaults and program outputs.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelConstants.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Sylo
{
class KernelGlobals;

struct SignalBuffer
{
    static constexpr int32_t kUserMask = 0xFFFF;
    static constexpr int kKindShift = 16;
    static constexpr int32_t kKindMask = 0xF << kKindShift;
    static constexpr int32_t kKindAudio = 8;    // a block of 32 floats
    static constexpr int32_t kKindControl = 4;  // four values
    static constexpr int32_t kKindValue = 0;    // one value
    static constexpr int32_t kFreeBit = 1 << 20;
    static constexpr int32_t kPoolBit = 1 << 21;

    KernelGlobals* mGlobals;
    void* mAux;
    int16_t mNextFree;   // -1 = none
    int16_t mIndex;      // -1 for buffers outside the pools
    int32_t mFlags;
    float mOffset;       // 0.5: turns a bipolar source unipolar
    // Audio buffers hold 32 floats; control buffers only the first four (their records are 48 bytes).
    float mData[kKernelBlockSize];

    int32_t Kind() const { return (mFlags & kKindMask) >> kKindShift; }
    int32_t Users() const { return mFlags & kUserMask; }
    bool IsFree() const { return (mFlags & kFreeBit) != 0; }
    bool InPool() const { return (mFlags & kPoolBit) != 0; }

    // Sets a buffer outside the pools up: data 0, offset 0.5, the kind, index -1.
    void InitStandalone(int32_t kind, KernelGlobals* globals = nullptr);
    // Writes the value into all 32 floats, the four values or the one value, by kind; another kind
    // raises the fatal error (56, 56) when globals are known.
    void Fill(float value);
};
static_assert(sizeof(SignalBuffer) == 160, "audio buffer record is 160 bytes");
static_assert(offsetof(SignalBuffer, mData) == 28);
constexpr size_t kAudioBufferRecordBytes = 160;
constexpr size_t kControlBufferRecordBytes = 48;

class AnalogBufferPool
{
public:
    static constexpr int kAudioBufferCount = 200;
    static constexpr int kControlBufferCount = 2560;

    // Allocates both pools; throws std::bad_alloc on failure.
    AnalogBufferPool();
    ~AnalogBufferPool();
    AnalogBufferPool(const AnalogBufferPool&) = delete;
    AnalogBufferPool& operator=(const AnalogBufferPool&) = delete;

    // Links every buffer to the next, data 0, offset 0.5, kind set; all free.
    void Init(KernelGlobals* globals);

    SignalBuffer* AllocateAudio();
    SignalBuffer* AllocateControl();
    void Release(SignalBuffer* buffer);

    int AudioFreeCount() const { return mAudioFree; }
    int ControlFreeCount() const { return mControlFree; }

    SignalBuffer* AudioBuffer(int index) { return reinterpret_cast<SignalBuffer*>(mAudio.get() + static_cast<size_t>(index) * kAudioBufferRecordBytes); }
    SignalBuffer* ControlBuffer(int index) { return reinterpret_cast<SignalBuffer*>(mControl.get() + static_cast<size_t>(index) * kControlBufferRecordBytes); }

private:
    SignalBuffer* Take(int& head, int& freeCount, int count, bool audio);

    KernelGlobals* mGlobals = nullptr;
    std::unique_ptr<uint8_t[]> mAudio;
    std::unique_ptr<uint8_t[]> mControl;
    int mAudioHead = -1;
    int mControlHead = -1;
    int mAudioFree = 0;
    int mControlFree = 0;
};
} // namespace Sylo
