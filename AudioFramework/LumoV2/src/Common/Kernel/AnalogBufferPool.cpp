/*
 * Keeps two fixed pools of SignalBuffer records carved from byte arrays, audio records of 160
 * bytes and control records of 48, each linked into a free list through mNextFree indices. Init
 * must run before any allocation; it links record i to i + 1 and the last to -1. Allocation pops
 * the list head and Release pushes back onto it, so the most recently released buffer is handed
 * out next. The flags word carries the kind, the pool and free bits and a 16-bit user count that
 * callers manage.
 */
#include "AudioFramework/LumoV2/src/Common/Kernel/AnalogBufferPool.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelErrors.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "SharedSources/SyloAssert.h"

#include <cstring>

namespace Sylo
{
namespace
{
void SetUp(SignalBuffer* buffer, int32_t kind, KernelGlobals* globals, int16_t index, int16_t next, bool inPool)
{
    buffer->mGlobals = globals;
    buffer->mAux = nullptr;
    buffer->mNextFree = next;
    buffer->mIndex = index;
    buffer->mFlags = (kind << SignalBuffer::kKindShift) | (inPool ? (SignalBuffer::kPoolBit | SignalBuffer::kFreeBit) : 0);
    buffer->mOffset = 0.5f;
    // Control records hold only four floats: data starts at byte 28, and 28 + 4 × 4 = 44 fits the
    // 48-byte record, while 32 floats would run into the next record.
    const int floats = kind == SignalBuffer::kKindAudio ? kKernelBlockSize : 4;
    for (int i = 0; i < floats; ++i)
        buffer->mData[i] = 0.0f;
}
} // namespace

void SignalBuffer::InitStandalone(int32_t kind, KernelGlobals* globals)
{
    SetUp(this, kind, globals, -1, -1, false);
}

void SignalBuffer::Fill(float value)
{
    switch (Kind())
    {
    case kKindAudio:
        for (float& f : mData)
            f = value;
        break;
    case kKindControl:
        for (int i = 0; i < 4; ++i)
            mData[i] = value;
        break;
    case kKindValue:
        mData[0] = value;
        break;
    default:
        if (mGlobals != nullptr)
            mGlobals->RaiseKernelError(kKernelError_BufferFillKind);
        else
            SYLO_ASSERT(0);
        break;
    }
}

AnalogBufferPool::AnalogBufferPool()
    // Control records are 48 bytes; the last one gets the tail of a full record so that the whole
    // SignalBuffer type stays inside the allocation.
    : mAudio(new uint8_t[kAudioBufferCount * kAudioBufferRecordBytes]())
    , mControl(new uint8_t[kControlBufferCount * kControlBufferRecordBytes + (kAudioBufferRecordBytes - kControlBufferRecordBytes)]())
{
}

AnalogBufferPool::~AnalogBufferPool() = default;

void AnalogBufferPool::Init(KernelGlobals* globals)
{
    mGlobals = globals;
    for (int i = 0; i < kAudioBufferCount; ++i)
        SetUp(AudioBuffer(i), SignalBuffer::kKindAudio, globals, static_cast<int16_t>(i),
              static_cast<int16_t>(i + 1 < kAudioBufferCount ? i + 1 : -1), true);
    for (int i = 0; i < kControlBufferCount; ++i)
        SetUp(ControlBuffer(i), SignalBuffer::kKindControl, globals, static_cast<int16_t>(i),
              static_cast<int16_t>(i + 1 < kControlBufferCount ? i + 1 : -1), true);
    mAudioHead = 0;
    mControlHead = 0;
    mAudioFree = kAudioBufferCount;
    mControlFree = kControlBufferCount;
}

SignalBuffer* AnalogBufferPool::Take(int& head, int& freeCount, int count, bool audio)
{
    // A head of -1 means the pool is empty: nullptr with no error.
    if (head < 0)
        return nullptr;
    // A head beyond the pool can only come from a damaged free list; it raises an error instead of
    // indexing outside the array.
    if (head >= count)
    {
        if (mGlobals != nullptr)
            mGlobals->RaiseKernelError(kKernelError_BufferFreeListCorrupt);
        return nullptr;
    }
    SignalBuffer* buffer = audio ? AudioBuffer(head) : ControlBuffer(head);
    head = buffer->mNextFree;
    --freeCount;
    // The user count is cleared; the caller sets it, as PortBuffer does with 1.
    buffer->mFlags &= ~(SignalBuffer::kFreeBit | SignalBuffer::kUserMask);
    buffer->mFlags |= SignalBuffer::kPoolBit;
    // The offset is reset because a user may have changed it (PortBuffer sets 0 for gate ports).
    buffer->mOffset = 0.5f;
    buffer->mNextFree = -1;
    const int floats = audio ? kKernelBlockSize : 4;
    for (int i = 0; i < floats; ++i)
        buffer->mData[i] = 0.0f;
    return buffer;
}

SignalBuffer* AnalogBufferPool::AllocateAudio()
{
    return Take(mAudioHead, mAudioFree, kAudioBufferCount, true);
}

SignalBuffer* AnalogBufferPool::AllocateControl()
{
    return Take(mControlHead, mControlFree, kControlBufferCount, false);
}

void AnalogBufferPool::Release(SignalBuffer* buffer)
{
    // Buffers outside the pools and buffers already free are ignored, so releasing the same buffer
    // twice leaves the free list unchanged.
    if (buffer == nullptr || !buffer->InPool() || buffer->IsFree())
        return;
    const int index = buffer->mIndex;
    if (buffer->Kind() == SignalBuffer::kKindAudio)
    {
        // The index must lie within the pool and the address must match the record at that index,
        // so a buffer cannot be pushed onto the other pool's list.
        if (!SYLO_ASSERT((unsigned)index < 200) || !SYLO_ASSERT(buffer == AudioBuffer(index)))
            return;
        buffer->mNextFree = static_cast<int16_t>(mAudioHead);
        mAudioHead = index;
        ++mAudioFree;
    }
    else
    {
        if (!SYLO_ASSERT((unsigned)index < 2560) || !SYLO_ASSERT(buffer == ControlBuffer(index)))
            return;
        buffer->mNextFree = static_cast<int16_t>(mControlHead);
        mControlHead = index;
        ++mControlFree;
    }
    buffer->mFlags |= SignalBuffer::kFreeBit;
}
} // namespace Sylo
