#pragma once
// Fixed sizes of the engine kernel.

namespace Sylo
{
constexpr int kKernelBlockSize = 32;     // samples per kernel block
constexpr int kKernelVoiceCount = 32;    // voices of the kernel
constexpr int kKernelSlotCount = 1;      // program slots
constexpr int kNoProgramSlot = 31;       // voice slot index meaning "no slot"
constexpr float kDefaultSampleRate = 44100.0f;
constexpr float kDefaultTempo = 120.0f;
constexpr unsigned kProgramChannel = 0;  // the MIDI channel the slot's program listens on
} // namespace Sylo
