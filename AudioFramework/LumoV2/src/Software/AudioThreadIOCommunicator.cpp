/*
 * Implements the two-pool message queues and the communicator's push and transfer paths. A
 * producer takes a message sized for its payload from the queue it will push into, and a failed
 * push gives the message straight back to that queue's pool. At the end of a block the kernel
 * queue is drained into the notify queue by copying payloads, and each original returns to its
 * pool. Payload memory is mapped zero-filled up front, and a message gets its payload pointer only
 * when it is taken.
 */
#include "AudioFramework/LumoV2/src/Software/AudioThreadIOCommunicator.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Sylo
{
namespace
{
// A mapping failure becomes std::bad_alloc, so the MessageQueue constructor can unwind.
uint8_t* AllocateZeroed(size_t count, size_t size)
{
    void* memory = MapZeroedMemory(count * size);
    if (memory == nullptr)
        throw std::bad_alloc();
    return static_cast<uint8_t*>(memory);
}
} // namespace

AudioThreadIOCommunicator::MessageQueue::MessageQueue(uint32_t largeMessageCount)
    : mSmall(kAudioThreadIOQueueCapacity)
    , mLarge(largeMessageCount)
    , mSmallPayloads(AllocateZeroed(kAudioThreadIOQueueCapacity, kAudioThreadIOSmallMessageBytes))
{
    // The small payloads are already mapped by now, and a destructor does not run for a half-built
    // object, so a failed large mapping must unmap them here before rethrowing.
    try
    {
        mLargePayloads = AllocateZeroed(largeMessageCount, kAudioThreadIOMessage_maxsize);
    }
    catch (...)
    {
        UnmapZeroedMemory(mSmallPayloads, SmallPayloadBytes());
        throw;
    }
}

AudioThreadIOCommunicator::MessageQueue::~MessageQueue()
{
    UnmapZeroedMemory(mSmallPayloads, SmallPayloadBytes());
    UnmapZeroedMemory(mLargePayloads, LargePayloadBytes());
}

AudioThreadIOMessage* AudioThreadIOCommunicator::MessageQueue::TakeFreeItem(uint32_t byteSize)
{
    if (byteSize > kAudioThreadIOMessage_maxsize)
        return nullptr;
    const bool small = byteSize <= kAudioThreadIOSmallMessageBytes;
    AudioThreadIOMessage* message = small ? mSmall.Take() : mLarge.Take();
    if (message == nullptr)
        return nullptr;
    // The header is written here rather than at construction, so that an unused message costs no
    // resident memory.
    if (small)
    {
        // The payload follows from the pool index: small message 3 starts 3 * 256 = 768 bytes into
        // mSmallPayloads.
        message->mPayload = mSmallPayloads + size_t(mSmall.IndexOfItem(message)) * kAudioThreadIOSmallMessageBytes;
        message->mCapacity = kAudioThreadIOSmallMessageBytes;
    }
    else
    {
        message->mPayload = mLargePayloads + size_t(mLarge.IndexOfItem(message)) * kAudioThreadIOMessage_maxsize;
        message->mCapacity = kAudioThreadIOMessage_maxsize;
    }
    // The -1 size marks an unwritten message; the transfer to the notify queue clamps it to 0
    // bytes.
    message->mSize = -1;
    return message;
}

bool AudioThreadIOCommunicator::MessageQueue::GiveBackItem(AudioThreadIOMessage* message)
{
    if (!SYLO_ASSERT(OwnsItem(message)))
        return false;
    // A message owned by neither pool was rejected above, so one not in mSmall belongs to mLarge.
    const bool givenBack = mSmall.Owns(message) ? mSmall.GiveBack(message) : mLarge.GiveBack(message);
    return SYLO_ASSERT(givenBack);
}

uint32_t AudioThreadIOCommunicator::MessageQueue::FreeCount() const
{
    const uint32_t small = mSmall.FreeCount();
    // Large free messages are scaled to the small pool's capacity: in the internal queue, 100 of
    // 1024 free count as 100 * 8192 / 1024 = 800, under the 2000 low-water mark however many small
    // ones are free.
    const uint64_t large = uint64_t(mLarge.FreeCount()) * kAudioThreadIOQueueCapacity / mLarge.Capacity();
    return large < small ? static_cast<uint32_t>(large) : small;
}

AudioThreadIOCommunicator::AudioThreadIOCommunicator()
    : mInternalParamsToAudioFifo(new Queue(kAudioThreadIOInternalLargeMessageCount))
    , mNotifyFifo(new Queue())
    , mAudioLibToProcessorFifo(new Queue())
    , mVstParamsToAudioFifo(new Queue())
{
}

AudioThreadIOCommunicator::~AudioThreadIOCommunicator()
{
    // The queues are reset explicitly in declaration order, which is the reverse of the implicit
    // member destruction order.
    mInternalParamsToAudioFifo.reset();
    mNotifyFifo.reset();
    mAudioLibToProcessorFifo.reset();
    mVstParamsToAudioFifo.reset();
}

AudioThreadIOCommunicator::Message* AudioThreadIOCommunicator::AllocateMessage(Queue& queue, uint32_t byteSize)
{
    Message* message = queue.TakeFreeItem(byteSize);
    const bool test = message != nullptr;
    SYLO_ASSERT(test);
    return message;
}

bool AudioThreadIOCommunicator::PushToAudioThread(Message* message, bool internal)
{
    if (message == nullptr)
        return false;
    Queue& queue = internal ? *mInternalParamsToAudioFifo : *mVstParamsToAudioFifo;
    if (queue.Push(message))
        return true;
    // The message is already back in its pool, so after a false return the caller must not touch
    // it.
    queue.GiveBackItem(message);
    return false;
}

bool AudioThreadIOCommunicator::SendFromAudioLibToProcessor(Message* message)
{
    if (message == nullptr)
        return false;
    if (mAudioLibToProcessorFifo->Push(message))
        return true;
    mAudioLibToProcessorFifo->GiveBackItem(message);
    return false;
}

bool AudioThreadIOCommunicator::TransfertAllAudioLibMessageToNotifyThread()
{
    bool ok = true;
    Message* message = nullptr;
    while (mAudioLibToProcessorFifo->Pop(message))
    {
        // The size is clamped to 0..mCapacity so that memcpy never reads past the payload; the
        // copy still keeps the original mSize, even -1.
        int32_t size = message->mSize;
        if (size < 0)
            size = 0;
        if (size > static_cast<int32_t>(message->mCapacity))
            size = static_cast<int32_t>(message->mCapacity);
        // The copy is taken at the clamped size, so a large source with a short payload gets a
        // small notify message.
        if (Message* copy = mNotifyFifo->TakeFreeItem(static_cast<uint32_t>(size)))
        {
            copy->mSize = message->mSize;
            std::memcpy(copy->mPayload, message->mPayload, static_cast<size_t>(size));
            if (!mNotifyFifo->Push(copy))
            {
                mNotifyFifo->GiveBackItem(copy);
                ++mDroppedNotifyMessages;
            }
        }
        else
        {
            ++mDroppedNotifyMessages;
        }
        // Every popped message goes back whether it was copied or not; a failed give-back clears
        // ok but does not stop the drain.
        ok = mAudioLibToProcessorFifo->GiveBackItem(message) && ok;
    }
    return ok;
}
} // namespace Sylo
