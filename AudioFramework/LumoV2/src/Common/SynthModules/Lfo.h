#pragma once
// The LFO core (module kind 8; voice slot 4 = LFO1, program slot 16 = LFO2): saw, square, sine,
// triangle, random and offset-ramp waves, free-running or synced to the tempo, with retrigger and
// fade-in. One control value per block.
//
// Inputs: 0 gate (retrigger), 1 amplitude (1 when unconnected), 2 rate modulation, 3 read but
// not used. Output 0: control (w x fade x a, depth 0.5 a).
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyncTables.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleIo.h"
#include "AudioFramework/generated/SyloModulePoolTable.h"

#include <cstdint>

namespace Sylo
{
struct Lfo
{
    // Ports as connections name them.
    enum Input : int
    {
        kInputGate = 0,
        kInputAmplitude = 1,
        kInputRate = 2,
    };
    enum Output : int
    {
        kOutputControl = 0,
    };
    static constexpr int kInputCount = 4;
    static constexpr int kOutputCount = 1;
    // Header-word bit asking for a phase derived from the noise seed at a fresh start.
    static constexpr uint32_t kRandomPhaseBit = 1u << 28;
    static constexpr float kMinRate = 0.001f;   // Hz

    enum Waveform : int32_t
    {
        kSaw = 0,
        kSquare = 1,
        kSine = 2,
        kTriangle = 3,
        kRandom = 4,
        kOffsetRamp = 12,
    };

    ModuleHeader mHeader;
    float mPhase;                  // 0..1
    int32_t mLastBlock;            // block counter of the instance's last run
    int32_t mSamplesToAdvance;     // the samples elapsed since then, prepared at a fresh start
    float mFadeSeconds;            // time since the last retrigger
    float mFade;                   // fade-in value 0..1
    int32_t mHeld;                 // the gate is held
    float mOutput;                 // the last output value
    LcgNoise mNoise;
    // The last rate modulation and fade coefficient with what they were worked out from: each
    // takes an exponential, and their inputs seldom change from block to block.
    float mRateInput;
    float mRateModulation;
    float mFadeSecondsPerBlock;
    float mFadeTimeKept;
    float mFadeCoefficient;

    // Called when a voice (or, for LFO2, the program) takes the module. A fresh start (keep-state
    // flag clear) restarts phase and fade; a keep-state start leaves everything as it was.
    void Init(KernelGlobals* globals, LfoParameters* parameters, int instance, uint32_t noiseSeed);
    void Process(const ModuleInputs& inputs, ModuleOutputs& outputs);
};
static_assert(sizeof(Lfo) <= kModulePoolRecordBytes[2], "LFO fits its pool element");

// The LFO's rate in Hz for a record at a tempo, before rate modulation.
float LfoRate(const LfoParameters& parameters, float tempo);
} // namespace Sylo
