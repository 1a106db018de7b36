#pragma once
// The program's chorus (module kind 25, program slot 17): four modulated delay voices (sine or
// filtered-noise modulation, optional tempo sync), Catmull-Rom reads and per-voice feedback, on
// four delay blocks of the effect memory. Voices 0 and 2 take channel A, 1 and 3 channel B.
//
// Entries: ProcessChain from the program's effect chain (two input blocks with their gains, two
// output blocks); Process from the module graph (inputs 0 and 1 audio with their connection
// amounts, outputs 0 and 1 audio). The kernel's FXMemoryMgr::Transfer moves the staged samples
// after every block.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelErrors.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleIo.h"
#include "AudioFramework/generated/SyloModulePoolTable.h"

#include <cstdint>

namespace Sylo
{
class FXMemoryMgr;

constexpr KernelErrorPair kKernelError_ChorusOutputsMissing = {25, 14};

struct Chorus
{
    static constexpr int kInputCount = 2;
    static constexpr int kOutputCount = 2;
    static constexpr int kVoiceCount = 4;
    static constexpr int kMemoryType = 1;          // FXMemoryMgr blocks of up to 32,768 floats
    static constexpr int kLineLength = 8192;       // the shortest line (a power of two)
    // The record's longest base delay and the modulation's largest swing on top of it, in
    // samples at 44.1 kHz: a line holds them at every rate.
    static constexpr float kLongestBaseDelay = 2500.0f;
    static constexpr float kLongestSwing = 1.1f * 140.0f;
    static constexpr int kUsedLength = 3172;
    // Sample counts at 44.1 kHz (the record's base delay too); converted at other rates.
    static constexpr float kSineMinimumDelay = 40.0f;
    static constexpr float kNoiseMinimumDelay = 30.0f;
    static constexpr float kModulationDepth = 140.0f;  // samples at depth 1
    static constexpr int kReadWindow = 64;             // the samples a block's reads come from

    struct Voice
    {
        int32_t mDescriptor;       // FXMemoryMgr descriptor, -1 none
        float mPhase1;             // sine phases, radians
        float mPhase2;
        float mPreviousDelay;      // samples, at the end of the last block
        LcgNoise mNoise;
        float mNoiseX1, mNoiseX2;  // noise filter history
        float mNoiseY1, mNoiseY2;
    };

    ModuleHeader mHeader;
    Voice mVoices[kVoiceCount];
    int32_t mWriteIndex;           // 0..line length - 1, shared by the four lines
    int32_t mLineMask;             // line length - 1, for the rate the lines were sized for
    float mBaseDelay;              // smoothed base delay D (samples at 44.1 kHz), starts 0
    RateCoefficient mBaseDelaySmoothing;

    // Takes the four delay blocks in the half named by the record's program slot number.
    void Init(KernelGlobals* globals, ChorusParameters* parameters, int instance = 0);
    // Gives the delay blocks back.
    void Release();
    // A new sample rate: lines of the length it needs, started over in silence.
    void ResetForSampleRate();
    // The length of the lines at a rate: the shortest power of two from kLineLength up that holds
    // the longest delay with the read window.
    static int32_t LineLength(float sampleRate);
    // Starts over with silent lines and fresh modulation, keeping its delay blocks (after it made a
    // non-finite sample).
    void ResetState();
    // Effect-chain entry (the chain passes gains 1 and 1).
    void ProcessChain(const float* inA, const float* inB, float gainA, float gainB, float* outA, float* outB);
    // Graph entry: the gains are the connection amounts; without input connections both outputs
    // are cleared.
    void Process(const ModuleInputs& inputs, ModuleOutputs& outputs);

    // The modulation rate in Hz for the record and a tempo.
    static float RateHz(const ChorusParameters& parameters, float tempo);

private:
    // ResetState without clearing the lines (a resize has just cleared them).
    void ResetStateButLines();
    void ModulatedDelays(const ChorusParameters& parameters, float delay[kVoiceCount]);
    // The longest delay the lines can give: the read window (64 samples from 2 before the read
    // distance) must stay clear of the samples being written.
    float MaxDelay() const { return static_cast<float>(mLineMask + 1 - 2 * kReadWindow); }
    bool LinesQuiet(FXMemoryMgr& memory, const float* inA, const float* inB) const;
    void RunLines(FXMemoryMgr& memory, const ChorusParameters& parameters, const float delay[kVoiceCount],
                  const float* inA, const float* inB, float gainA, float gainB, float* outA, float* outB);
};
static_assert(sizeof(Chorus) <= kModulePoolRecordBytes[5], "chorus fits its pool element");
} // namespace Sylo
