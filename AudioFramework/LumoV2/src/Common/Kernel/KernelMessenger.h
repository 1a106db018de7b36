#pragma once
// Root interface of the kernel: the messages between the kernel and its processor.
#include "AudioFramework/LumoV2/src/Software/AudioThreadIOCommunicator.h"

#include <cstdint>

namespace Sylo
{
class KernelMessenger
{
public:
    virtual ~KernelMessenger() = default;
    // A message of byteSize bytes, already queued, for the caller to fill in place on the audio
    // thread before the end of the block; nullptr when it cannot be had (the caller skips it).
    virtual AudioThreadIOMessage* NewMessageToProcessor(uint32_t byteSize) = 0;
    // A tagged message (byte 38, five argument bytes, u16 payload size) with room for the payload
    // after its 8 header bytes; nullptr when it cannot be had.
    virtual AudioThreadIOMessage* NewTaggedMessage(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5,
                                                   uint16_t payloadSize) = 0;
    virtual void FlushMessagesToProcessor() = 0;
    virtual void ReceiveProcessorMessages() = 0;
};
} // namespace Sylo
