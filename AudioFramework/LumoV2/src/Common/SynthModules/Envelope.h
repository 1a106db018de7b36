#pragma once
// The voice's envelopes (module kind 6, voice slots 1 and 2: ENV1 and ENV2): delay, attack, an
// optional break segment, decay, sustain and release on exponential segments, one control value
// per block.
//
// Inputs: 0 gate (edges start and release the envelope; unconnected: the output holds -0.5),
// 1 attack-time, 2 decay-time, 3 release-time modulation, 4 sustain modulation, 5 amplitude
// (max(value, 0), 1 when unconnected).
// Outputs: 0 control (a x (level - 0.5), depth 0.5 a); 1 gate, 1 in the block in which the
// release ends.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleIo.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SegmentGenerator.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModuleCommon.h"
#include "AudioFramework/generated/SyloModulePoolTable.h"

#include <cstdint>

namespace Sylo
{
struct Envelope
{
    // Ports as connections name them.
    enum Input : int
    {
        kInputGate = 0,
        kInputAttackTime = 1,
        kInputDecayTime = 2,
        kInputReleaseTime = 3,
        kInputSustain = 4,
        kInputAmplitude = 5,
    };
    enum Output : int
    {
        kOutputControl = 0,
        kOutputEnd = 1,
    };
    static constexpr int kInputCount = 6;
    static constexpr int kOutputCount = 2;
    static constexpr float kMinTimeMs = 0.5f;

    enum Stage : int32_t
    {
        kStageIdle = 1,
        kStageDelay = 2,
        kStageAttack = 4,
        kStageBreak = 8,
        kStageDecay = 16,
        kStageSustain = 32,
        kStageRelease = 64,
        kStageReleaseFinished = 128,
    };

    ModuleHeader mHeader;
    const uint32_t* mVoiceWord;   // the voice's word (gate-on is ignored while the voice releases); may be null
    int32_t mStage;
    float mLevel;                 // 0..1
    float mSustain;               // smoothed sustain level
    float mDelayMs;               // time spent in the delay stage
    float mEndOutput;             // output 1: 1 in the block in which the release ended
    SegmentGenerator mSegment;
    RateCoefficient mSustainSmoothing;

    // Called when a voice takes the module. A fresh start (keep-state flag clear) starts idle; a
    // keep-state start keeps stage and level and, with the program's single-trigger flag set and
    // the envelope running, marks its gate as already on so that the held gate does not restart it.
    void Init(KernelGlobals* globals, EnvelopeParameters* parameters, int instance);
    void Process(const ModuleInputs& inputs, ModuleOutputs& outputs);
    // Whether the release ended in the last processed block (the voice goes idle on it).
    bool ReleaseEnded() const { return mEndOutput == 1.0f; }
    // Whether the envelope rests: its release is over, or it never started (a gate opened and
    // closed again before the envelope ran, a gate that closed in the delay stage).
    bool Idle() const { return mStage == kStageIdle; }

private:
    // A block's stage times and levels, from the parameter words and the modulation inputs.
    struct Segments
    {
        const EnvelopeParameters* mParameters;
        const ModuleInputs* mInputs;
        float mBlockMs;
        float mDelayMs;
        float mAttackCurve;
        float mDecayCurve;
        float mReleaseCurve;
        float mPeak;
        float mFloor;
        float mSustain;
        float mBreakLevel;
        float mBreakMs;
        bool mNoSustain;

        // The stage times with their modulation (ms), worked out only where a stage needs one:
        // a modulated time costs an exponential, and most blocks use one time or none.
        float AttackMs() const;
        float DecayMs() const;
        float ReleaseMs() const;
    };

    Segments ReadSegments(const ModuleInputs& inputs);
    // Starts or releases the envelope on a gate edge.
    void FollowGate(GateEvent gate, const Segments& segments);
    // One block of the current stage, moving on to the next where it ends.
    void StepStage(const Segments& segments);
    void StartAttack(const Segments& segments);
    void StartDecay(const Segments& segments, float from);
    void StartRelease(const Segments& segments, float from);
};
static_assert(sizeof(Envelope) <= kModulePoolRecordBytes[1], "envelope fits its pool element");

// The time modulation law M(x, r) = min(sign(x) (e^(5|x|) - 1) / (e^5 - 1) x r, r), in ms.
float EnvelopeTimeModulation(float x, float rangeMs);
} // namespace Sylo
