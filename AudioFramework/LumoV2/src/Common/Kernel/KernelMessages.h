#pragma once
// Messages from the kernel to the processor. The first 32-bit word holds a 16-bit kind (low half)
// and a 16-bit length (high half); the first words below are the exact encodings.
#include <cstdint>

namespace Sylo
{
enum KernelMessageKind : uint16_t
{
    kKernelMsg_VoiceBoard = 0,       // u16 program slot number (1-based), u16 board 0..7
    kKernelMsg_PlayedNote = 1,       // int32 program slot number, the 32-bit MIDI word
    kKernelMsg_SlotStopped = 0x01DB, // int32 block counter, int32 stopped-slot mask
    kKernelMsg_SlotStarted = 0x02DB, // int32 block counter
};

constexpr uint32_t kKernelMsgFirstWord_VoiceBoard = 0x00080000;
constexpr uint32_t kKernelMsgFirstWord_PlayedNote = 0x000C0001;
constexpr uint32_t kKernelMsgFirstWord_SlotStopped = 0x000801DB;
constexpr uint32_t kKernelMsgFirstWord_SlotStarted = 0x000402DB;

constexpr uint32_t kKernelMsgBytes_VoiceBoard = 8;
constexpr uint32_t kKernelMsgBytes_PlayedNote = 12;
constexpr uint32_t kKernelMsgBytes_SlotStopped = 12;
constexpr uint32_t kKernelMsgBytes_SlotStarted = 8;

// Tagged message: byte 0 = 38, bytes 1-5 the five argument bytes, bytes 6-7 the u16 payload size,
// then the payload (8 + payload bytes in all).
constexpr uint8_t kKernelMsg_TaggedByte = 38;
constexpr uint32_t kKernelMsgTaggedHeaderBytes = 8;

constexpr uint16_t KernelMessageKindOf(uint32_t firstWord) { return static_cast<uint16_t>(firstWord & 0xFFFFu); }
constexpr uint16_t KernelMessageLengthOf(uint32_t firstWord) { return static_cast<uint16_t>(firstWord >> 16); }
} // namespace Sylo
