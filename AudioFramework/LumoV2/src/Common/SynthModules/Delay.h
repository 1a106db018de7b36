#pragma once
// The program's stereo delay (module kind 29, program slot 18): two lines on effect-memory blocks
// (479,968 samples of delay up to 96 kHz, five seconds above), times free or synced to the tempo, a linked mode, ping-pong,
// gliding time changes, a damping filter and a tanh limiter in the feedback path. Its lines are
// zeroed when handed out, so the first echo after initialisation is heard.
//
// Entries: ProcessChain from the program's effect chain; Process from the module graph (inputs
// 0 and 1 audio, outputs 0 and 1 audio). The kernel's FXMemoryMgr::Transfer moves the staged
// samples after every block.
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

constexpr KernelErrorPair kKernelError_DelayOutputsMissing = {26, 14};
constexpr KernelErrorPair kKernelError_DelayShapingScale = {26, 59};

struct Delay
{
    static constexpr int kInputCount = 2;
    static constexpr int kOutputCount = 2;
    static constexpr int kMemoryType = 2;             // FXMemoryMgr blocks of 480,000 floats
    static constexpr int32_t kLineLength = 480000;    // the shortest line, samples
    static constexpr float kMinTime = 65.0f;          // samples
    static constexpr float kMaxTime = 479968.0f;      // the shortest line's longest delay
    // Every rate gets at least the knob's longest time.
    static constexpr float kLongestSeconds = 5.0f;
    static constexpr float kFeedbackScale = 1.6f;

    struct Side
    {
        int32_t mDescriptor;    // FXMemoryMgr descriptor, -1 none
        float mTarget;          // samples
        double mGlideError;     // samples still to glide
        float mReadPosition;    // inside the read window; keeps its fraction across blocks
        float mFeedback;        // the previous block's feedback target
        float mLow;             // damping filter states
        float mBand;
    };

    ModuleHeader mHeader;
    Side mSides[2];             // left, right
    float mPreviousRight;       // N of the previous sample
    float mTempo1;              // two cascaded tempo smoothers, start 120
    float mTempo2;
    RateCoefficient mTempoSmoothing;
    float mDampingRate;         // the rate the damping filter's frequency was computed for, 0 none
    float mDampingFrequency;
    int32_t mLineLength;        // samples of each line, for the rate the lines were sized for

    // Takes the two delay blocks in the half named by the record's program slot number.
    void Init(KernelGlobals* globals, DelayParameters* parameters, int instance = 0);
    void Release();
    // A new sample rate: lines of the length it needs, started over in silence.
    void ResetForSampleRate();
    // Starts over with silent lines, keeping its delay blocks and times (after it made a
    // non-finite sample).
    void ResetState();
    void ProcessChain(const float* inA, const float* inB, float* outA, float* outB);
    // Graph entry: the connection amounts are not applied; without input connections both
    // outputs are cleared.
    void Process(const ModuleInputs& inputs, ModuleOutputs& outputs);

    // The length of a line at a rate (a multiple of the block): kLineLength, or five seconds
    // and a block where that is longer.
    static int32_t LineLength(float sampleRate);
    // The longest delay of a line at a rate, samples.
    static float MaxTime(float sampleRate) { return static_cast<float>(LineLength(sampleRate) - kKernelBlockSize); }
    // The time and feedback targets of a block (samples; feedback x 1.6), for a tempo.
    static void Targets(const DelayParameters& parameters, float sampleRate, float tempo, float time[2], float feedback[2]);

private:
    // ResetState without clearing the lines (a resize has just cleared them).
    void ResetStateButLines();
    // How the inputs reach the lines and how hard the lines' limiter is driven.
    struct Routing
    {
        float mCross;          // 1 with ping-pong, else 0
        float mStraight;       // 1 - mCross
        float mShapingScale;   // into the limiter
        float mDamping;        // 0..1
    };

    void FollowTargets(const DelayParameters& parameters, float feedback[2]);
    bool LinesQuiet(FXMemoryMgr& memory, const float* inA, const float* inB) const;
    void RunQuietBlock(FXMemoryMgr& memory, float* outA, float* outB);
    void RunLines(FXMemoryMgr& memory, const Routing& routing, const float feedback[2], const float* inA,
                  const float* inB, float* outA, float* outB);
};
static_assert(sizeof(Delay) <= kModulePoolRecordBytes[5], "delay fits its pool element");
} // namespace Sylo
