#pragma once
// The processor's four queues between its threads and the kernel:
//   mInternalParamsToAudioFifo  internal-parameter commands -> kernel (drained first each block)
//   mNotifyFifo                 kernel messages -> processor (after each block)
//   mAudioLibToProcessorFifo    kernel -> the transfer at the end of each block (audio thread)
//   mVstParamsToAudioFifo       host-parameter commands -> kernel (audio thread)
// A producer takes its message from the pools of the queue it pushes into; the consumer gives it
// back to that same queue.
//
// Almost every message is a few words long; only a whole module record (the keyboard-follow
// curves, 8 KB, about 40 of them in a state restore) is large, and only the internal-parameter
// queue carries those. Each queue therefore has two pools: 8,192 small messages and its share of
// large ones, and a producer asks for the size it will write. Both pools hand out the message
// given back last first, so a queue keeps reusing the same few messages and its resident memory
// does not grow with the traffic it carries.
#include "SharedSources/SPSCLockFreeFIFO.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Sylo
{
// The largest message, in bytes.
constexpr uint32_t kAudioThreadIOMessage_maxsize = 8704;
// The payload of a small message, in bytes.
constexpr uint32_t kAudioThreadIOSmallMessageBytes = 256;
constexpr uint32_t kAudioThreadIOQueueCapacity = 8192;
// Large messages of the internal-parameter queue: as many state restores fit before it runs dry as
// fit into its small pool. The other queues carry none in practice and keep a few.
constexpr uint32_t kAudioThreadIOInternalLargeMessageCount = 1024;
constexpr uint32_t kAudioThreadIOLargeMessageCount = 32;
// Below this many free messages in the internal-parameter pool the processor asks the controller
// to slow down.
constexpr uint32_t kAudioThreadIOLowWaterMark = 2000;

class AudioThreadIOCommunicator
{
public:
    struct AudioThreadIOMessage
    {
        uint8_t* mPayload;  // layout belongs to the sender; mCapacity bytes, owned by the pool
        int32_t mSize;      // bytes in use; -1 in a fresh message
        uint32_t mCapacity; // bytes the payload can hold

        uint32_t* Words() { return reinterpret_cast<uint32_t*>(mPayload); }
        const uint32_t* Words() const { return reinterpret_cast<const uint32_t*>(mPayload); }
    };

    // A queue of messages with its two pools.
    class MessageQueue : public SPSCLockFreeFIFO<AudioThreadIOMessage*, kAudioThreadIOQueueCapacity>
    {
    public:
        // Allocates both pools' headers and payloads zero-filled (std::bad_alloc when that fails).
        // Nothing is written to them here: the pages of a message are touched when it is first used.
        explicit MessageQueue(uint32_t largeMessageCount = kAudioThreadIOLargeMessageCount);
        ~MessageQueue() override;

        // Producer side: a free message that can hold `byteSize` bytes (small when it fits, else
        // large), with a size of -1; nullptr when its pool is empty or the size exceeds
        // kAudioThreadIOMessage_maxsize.
        AudioThreadIOMessage* TakeFreeItem(uint32_t byteSize = kAudioThreadIOSmallMessageBytes);
        // Consumer side: gives a message back to the pool it came from. A message of another
        // queue, or one given back twice, is a fault: reported, and the pools stay as they were.
        bool GiveBackItem(AudioThreadIOMessage* message);

        // The free small messages, or fewer when the large pool runs low: its free messages are
        // counted in proportion to its size, so that a low count slows the producer down in
        // either case.
        uint32_t FreeCount() const;
        uint32_t FreeSmallCount() const { return mSmall.FreeCount(); }
        uint32_t FreeLargeCount() const { return mLarge.FreeCount(); }
        bool OwnsItem(const AudioThreadIOMessage* message) const
        {
            return mSmall.Owns(message) || mLarge.Owns(message);
        }

    private:
        size_t SmallPayloadBytes() const { return size_t(mSmall.Capacity()) * kAudioThreadIOSmallMessageBytes; }
        size_t LargePayloadBytes() const { return size_t(mLarge.Capacity()) * kAudioThreadIOMessage_maxsize; }

        LockFreePool<AudioThreadIOMessage> mSmall;
        LockFreePool<AudioThreadIOMessage> mLarge;
        uint8_t* mSmallPayloads = nullptr;
        uint8_t* mLargePayloads = nullptr;
    };

    using Message = AudioThreadIOMessage;
    using Queue = MessageQueue;

    // Creates the four queues (std::bad_alloc when one cannot be allocated).
    AudioThreadIOCommunicator();
    ~AudioThreadIOCommunicator();
    AudioThreadIOCommunicator(const AudioThreadIOCommunicator&) = delete;
    AudioThreadIOCommunicator& operator=(const AudioThreadIOCommunicator&) = delete;

    // A free message of the queue's pools for `byteSize` bytes, or nullptr (reported by assertion
    // "test").
    static Message* AllocateMessage(Queue& queue, uint32_t byteSize);

    // Pushes into mInternalParamsToAudioFifo (internal) or mVstParamsToAudioFifo; false for a null
    // message or a full queue, in which case the message goes back to its pool.
    bool PushToAudioThread(Message* message, bool internal);
    // Kernel side: pushes into mAudioLibToProcessorFifo; false (message back to its pool) when full.
    bool SendFromAudioLibToProcessor(Message* message);
    // Audio thread, end of each block: moves every kernel message into mNotifyFifo. Only the bytes
    // in use are copied. A message is dropped when the notify pool is empty (counted); the popped
    // message always goes back to its pool. Returns false when a message could not be given back.
    bool TransfertAllAudioLibMessageToNotifyThread();

    // Free messages of a queue's pools (see MessageQueue::FreeCount).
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
