#pragma once
// What a module's process step sees of its connections: per input the summed modulation value
// (one value per block), the number of arriving connections and, for audio-rate inputs, the
// source buffer with its connection gain; per output the buffer to write (nullptr when nothing is
// connected to the port). The voice modules also get the program-wide settings they follow, so
// that they never reach into the kernel's program store themselves.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelConstants.h"

#include <cstdint>

namespace Sylo
{
// Program-wide settings that shape every voice alike, taken from the live program records by
// whoever runs the module. The defaults are the neutral values (no spread, A = 440 Hz, no
// transposition), which a module run on its own gets.
struct ProgramWideInputs
{
    float mOscillatorSpread = 0.0f;  // per-voice detune depth of the oscillators
    float mVcaSpread = 0.0f;         // per-voice level spread of the VCAs
    float mTuningRatio = 1.0f;       // master tune / 440 Hz
    int32_t mTransposition = 0;      // semitones added to every played note
};

struct ModuleInputs
{
    static constexpr int kMaxInputs = 8;

    float mValue[kMaxInputs] = {};               // summed modulation of the input
    int32_t mConnections[kMaxInputs] = {};       // connections arriving at the input
    const float* mAudio[kMaxInputs] = {};        // 32-sample source of an audio-rate input, or nullptr
    float mAudioGain[kMaxInputs] = {};           // that connection's amount as a gain (1.0 for 16256)
    // Gate state of an input, decided on the arriving connections' source values themselves (not
    // on their amount-scaled sum: a gate connection of amount 0 still opens the gate): some
    // source above 0, every source above 0.
    bool mGateAnyOn[kMaxInputs] = {};
    bool mGateAllOn[kMaxInputs] = {};
    ProgramWideInputs mProgram;

    bool IsConnected(int input) const { return mConnections[input] > 0; }
    bool HasAnyConnection() const
    {
        for (int i = 0; i < kMaxInputs; ++i)
            if (mConnections[i] > 0)
                return true;
        return false;
    }
};

struct ModuleOutputs
{
    static constexpr int kMaxOutputs = 16;
    // Audio ports: 32 floats; control ports: four floats (value, depth and two spare lanes).
    float* mBuffer[kMaxOutputs] = {};
};

// Lanes of a control output buffer.
constexpr int kControlValueLane = 0;
constexpr int kControlDepthLane = 1;
constexpr int kControlLaneCount = 4;
} // namespace Sylo
