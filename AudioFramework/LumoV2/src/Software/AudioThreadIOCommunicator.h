#pragma once
// The processor's four queues between its threads and the kernel:
//   mInternalParamsToAudioFifo  internal-parameter commands -> kernel (drained first each block)
//   mNotifyFifo                 kernel messages -> processor (after each block)
//   mAudioLibToProcessorFifo    kernel -> the transfer at the end of each block (audio thread)
//   mVstParamsToAudioFifo       host-parameter commands -> kernel (audio thread)
// A producer takes its message from the pool of the queue it pushes into; the consumer gives it
// back to that same pool.
#include "SharedSources/SPSCLockFreeFIFO.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Sylo
{
constexpr uint32_t kAudioThreadIOMessage_maxsize = 8704;
constexpr uint32_t kAudioThreadIOQueueCapacity = 8192;
// Below this many free messages in the internal-parameter pool the processor asks the controller
// to slow down.
constexpr uint32_t kAudioThreadIOLowWaterMark = 2000;

class AudioThreadIOCommunicator
{
public:
    struct AudioThreadIOMessage
    {
        uint8_t mPayload[kAudioThreadIOMessage_maxsize]; // layout belongs to the sender
        int32_t mSize;                                   // bytes in use; -1 in a fresh message

        // A message gets its size of -1 when it is taken from its pool, rather than at
        // construction, so that the pools do not touch every item's memory up front.
        void OnTakenFromPool() { mSize = -1; }
        uint32_t* Words() { return reinterpret_cast<uint32_t*>(mPayload); }
        const uint32_t* Words() const { return reinterpret_cast<const uint32_t*>(mPayload); }
    };
    static_assert(sizeof(AudioThreadIOMessage) == 8708, "message record is 8,708 bytes");
    static_assert(offsetof(AudioThreadIOMessage, mSize) == kAudioThreadIOMessage_maxsize);

    using Message = AudioThreadIOMessage;
    using Queue = SPSCLockFreeFIFOAndPool<AudioThreadIOMessage, kAudioThreadIOQueueCapacity>;

    // Creates the four queues (std::bad_alloc when one cannot be allocated).
    AudioThreadIOCommunicator();
    ~AudioThreadIOCommunicator();
    AudioThreadIOCommunicator(const AudioThreadIOCommunicator&) = delete;
    AudioThreadIOCommunicator& operator=(const AudioThreadIOCommunicator&) = delete;

    // A free message of the queue's pool, or nullptr (reported by assertion "test").
    static Message* AllocateMessage(Queue& queue);

    // Pushes into mInternalParamsToAudioFifo (internal) or mVstParamsToAudioFifo; false for a null
    // message or a full queue, in which case the message goes back to its pool.
    bool PushToAudioThread(Message* message, bool internal);
    // Kernel side: pushes into mAudioLibToProcessorFifo; false (message back to its pool) when full.
    bool SendFromAudioLibToProcessor(Message* message);
    // Audio thread, end of each block: moves every kernel message into mNotifyFifo. Only the bytes
    // in use are copied. A message is dropped when the notify pool is empty (counted); the popped
    // message always goes back to its pool. Returns false when a message could not be given back.
    bool TransfertAllAudioLibMessageToNotifyThread();

    // Free messages of a queue's pool.
    static uint32_t FreeMessageCount(const Queue& queue) { return queue.FreeCount(); }

    Queue& InternalParamsToAudioFifo() { return *mInternalParamsToAudioFifo; }
    Queue& NotifyFifo() { return *mNotifyFifo; }
    Queue& AudioLibToProcessorFifo() { return *mAudioLibToProcessorFifo; }
    Queue& VstParamsToAudioFifo() { return *mVstParamsToAudioFifo; }

    uint32_t DroppedNotifyMessages() const { return mDroppedNotifyMessages; }

private:
    // Construction order; destruction in the same order (see the destructor).
    std::unique_ptr<Queue> mInternalParamsToAudioFifo;
    std::unique_ptr<Queue> mNotifyFifo;
    std::unique_ptr<Queue> mAudioLibToProcessorFifo;
    std::unique_ptr<Queue> mVstParamsToAudioFifo;
    uint32_t mDroppedNotifyMessages = 0;
};

using AudioThreadIOMessage = AudioThreadIOCommunicator::AudioThreadIOMessage;
} // namespace Sylo
