#include "AudioFramework/LumoV2/src/Common/SynthModules/Envelope.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"

#include <cmath>

namespace Sylo
{
namespace
{
constexpr int32_t kTwoLevelMode = 2;
// What output 0 holds without a gate connection: level 0 around the control midpoint.
constexpr float kRestOutput = -0.5f;
// The sustain follows its word and modulation at 0.1 per block at 44.1 kHz.
constexpr float kSustainSmoothing = 0.1f;
// The break level keeps at least this share of the way from the sustain to the peak.
constexpr float kMinBreakLevel = 0.01f;
constexpr float kAttackModulationMs = 14000.0f;
constexpr float kDecayModulationMs = 20000.0f;
constexpr float kReleaseModulationMs = 22000.0f;

// A stage time from its word and its modulation input, never below 0.5 ms (NaN included).
inline float StageTime(float word, const ModuleInputs& inputs, int input, float rangeMs)
{
    float ms = word;
    if (inputs.IsConnected(input))
        ms += EnvelopeTimeModulation(inputs.mValue[input], rangeMs);
    return ms >= Envelope::kMinTimeMs ? ms : Envelope::kMinTimeMs;
}

inline bool IsRunning(int32_t stage)
{
    return stage >= Envelope::kStageAttack && stage <= Envelope::kStageSustain;
}

// The same finite value, bit for bit, and not -0 (a segment from -0 to -0 ends on +0); Clamp to
// 0..1 leaves it as it is.
inline bool IsSettledOn(float level, float sustain)
{
    return SameBits(level, sustain) && !SameBits(sustain, -0.0f) && sustain >= 0.0f && sustain <= 1.0f;
}
} // namespace

float EnvelopeTimeModulation(float x, float rangeMs)
{
    static const float kNormaliser = 1.0f / (std::exp(5.0f) - 1.0f);
    const float magnitude = (std::exp(5.0f * std::fabs(x)) - 1.0f) * kNormaliser * rangeMs;
    const float value = x < 0.0f ? -magnitude : magnitude;
    return value < rangeMs ? value : rangeMs;
}

void Envelope::Init(KernelGlobals* globals, EnvelopeParameters* parameters, int instance)
{
    const bool keepState = mHeader.KeepsState();
    mHeader.Init(globals, parameters, ModuleKind::kEnvelope, instance);
    mSustainSmoothing = RateCoefficient();
    // Both gate states count as on, so that the held gate of a legato note gives no new edge.
    constexpr uint32_t kHeldBits = ModuleHeader::kGateAnyOnBit | ModuleHeader::kGateAllOnBit | ModuleHeader::kGateHeldBit;
    mHeader.mHeaderWord &= ~kHeldBits;
    mVoiceWord = nullptr; // the voice that takes the module points it at its word
    if (keepState)
    {
        // A legato note on a running envelope: the held gate counts as already on.
        const bool singleTrigger = (ProgramFlags(*globals) & kProgramFlagSingleTrigger) != 0;
        if (singleTrigger && mStage != kStageIdle && mStage != kStageRelease && mStage != kStageReleaseFinished)
            mHeader.mHeaderWord |= kHeldBits;
        return;
    }
    mStage = kStageIdle;
    mLevel = 0.0f;
    mSustain = 0.0f;
    mDelayMs = 0.0f;
    mEndOutput = 0.0f;
    mSegment.Reset();
}

void Envelope::Process(const ModuleInputs& inputs, ModuleOutputs& outputs)
{
    float* out = outputs.mBuffer[0];
    float* gateOut = outputs.mBuffer[1];

    if (!inputs.IsConnected(kInputGate))
    {
        // Without a gate the envelope is at rest.
        if (out != nullptr)
            out[kControlValueLane] = kRestOutput;
        return;
    }

    // A new note on a releasing voice does not restart it.
    GateEvent gate = ReadGateEvent(mHeader, inputs, kInputGate);
    if (gate == GateEvent::kOn && VoiceIsReleasing(mVoiceWord))
        gate = GateEvent::kNone;

    float amplitude = 1.0f;
    if (inputs.IsConnected(kInputAmplitude))
        amplitude = inputs.mValue[kInputAmplitude] > 0.0f ? inputs.mValue[kInputAmplitude] : 0.0f;

    const Segments segments = ReadSegments(inputs);
    FollowGate(gate, segments);
    StepStage(segments);

    if (out != nullptr)
    {
        const bool inverted = static_cast<const EnvelopeParameters*>(mHeader.mParameters)->mInverted != 0;
        out[kControlValueLane] = amplitude * (inverted ? 0.5f - mLevel : mLevel - 0.5f);
        out[kControlDepthLane] = 0.5f * amplitude;
    }
    if (gateOut != nullptr)
        gateOut[kControlValueLane] = mEndOutput;
}

// The block's stage times (ms, with their modulation) and levels. The two-level mode reuses the
// break words as its peak and floor and has no break; otherwise the sustain follows its word and
// modulation smoothly and the break level lies between the peak and the sustain.
Envelope::Segments Envelope::ReadSegments(const ModuleInputs& inputs)
{
    const KernelGlobals& globals = *mHeader.mGlobals;
    const EnvelopeParameters& parameters = *static_cast<const EnvelopeParameters*>(mHeader.mParameters);
    const int32_t mode = parameters.mMode;
    const float breakWord = parameters.mBreakLevel;
    const float breakTimeWord = parameters.mBreakTime;

    Segments segments;
    segments.mParameters = &parameters;
    segments.mInputs = &inputs;
    segments.mAttackCurve = parameters.mAttackCurve;
    segments.mDecayCurve = parameters.mDecayCurve;
    segments.mReleaseCurve = parameters.mReleaseCurve;
    segments.mDelayMs = parameters.mDelay;
    segments.mNoSustain = parameters.mNoSustain != 0;
    segments.mBlockMs = globals.mMsPerSample * static_cast<float>(kKernelBlockSize);

    segments.mPeak = 1.0f;
    segments.mFloor = 0.0f;
    if (mode == kTwoLevelMode)
    {
        segments.mPeak = (breakWord + 1.0f) * 0.5f;
        segments.mBreakLevel = segments.mPeak;
        segments.mFloor = (breakTimeWord + 1.0f) * 0.5f;
        segments.mSustain = 0.5f;
        segments.mBreakMs = 0.0f;
        return segments;
    }
    const float sustainTarget =
        parameters.mSustain + (inputs.IsConnected(kInputSustain) ? inputs.mValue[kInputSustain] : 0.0f);
    if (mHeader.IsFirstBlock())
        mSustain = sustainTarget;
    else
        mSustain = DenormalGuard(SmoothTowards(mSustain, sustainTarget, mSustainSmoothing.For(kSustainSmoothing, globals.mSampleRate)));
    mSustain = Clamp(mSustain, 0.0f, 1.0f);
    segments.mSustain = mSustain;
    segments.mBreakLevel = (1.0f - mSustain) * Clamp(breakWord, kMinBreakLevel, 1.0f) + mSustain;
    segments.mBreakMs = breakTimeWord > kMinTimeMs ? breakTimeWord : kMinTimeMs;
    return segments;
}

float Envelope::Segments::AttackMs() const
{
    return StageTime(mParameters->mAttack, *mInputs, kInputAttackTime, kAttackModulationMs);
}

float Envelope::Segments::DecayMs() const
{
    return StageTime(mParameters->mDecay, *mInputs, kInputDecayTime, kDecayModulationMs);
}

float Envelope::Segments::ReleaseMs() const
{
    return StageTime(mParameters->mRelease, *mInputs, kInputReleaseTime, kReleaseModulationMs);
}

void Envelope::FollowGate(GateEvent gate, const Segments& segments)
{
    if (gate == GateEvent::kOn)
    {
        // With the single-trigger flag a running envelope goes on undisturbed.
        const bool singleTrigger = (ProgramFlags(*mHeader.mGlobals) & kProgramFlagSingleTrigger) != 0;
        if (singleTrigger && IsRunning(mStage))
            return;
        mDelayMs = 0.0f;
        if (segments.mDelayMs > 0.0f)
        {
            mLevel = 0.0f;
            mStage = kStageDelay;
        }
        else
            StartAttack(segments);
    }
    else if (gate == GateEvent::kOff && !segments.mNoSustain)
    {
        // Without a sustain the envelope runs through and ignores the gate's end.
        if (IsRunning(mStage))
            StartRelease(segments, mLevel);
        else if (mStage == kStageDelay)
            mStage = kStageReleaseFinished;
    }
}

void Envelope::StepStage(const Segments& segments)
{
    const float blockMs = segments.mBlockMs;
    mEndOutput = 0.0f;
    switch (mStage)
    {
    case kStageDelay:
        mLevel = 0.0f;
        mDelayMs += blockMs;
        if (mDelayMs >= segments.mDelayMs)
            StartAttack(segments);
        break;
    case kStageAttack:
        mSegment.Refresh(SegmentLengthBlocks(segments.AttackMs(), blockMs, segments.mAttackCurve), segments.mAttackCurve);
        mLevel = mSegment.Step();
        if (mSegment.Finished())
        {
            if (segments.mBreakLevel != segments.mPeak)
            {
                mSegment.Set(segments.mPeak, segments.mBreakLevel,
                             SegmentLengthBlocks(segments.mBreakMs, blockMs, segments.mDecayCurve), segments.mDecayCurve);
                mStage = kStageBreak;
            }
            else
                StartDecay(segments, segments.mBreakLevel);
        }
        break;
    case kStageBreak:
        mSegment.mTarget = segments.mBreakLevel;
        mLevel = mSegment.Step();
        if (mSegment.Finished())
            StartDecay(segments, segments.mBreakLevel);
        break;
    case kStageDecay:
        mSegment.mTarget = segments.mSustain;
        mSegment.Refresh(SegmentLengthBlocks(segments.DecayMs(), blockMs, segments.mDecayCurve), segments.mDecayCurve);
        mLevel = mSegment.Step();
        if (mSegment.Finished())
        {
            if (segments.mNoSustain)
                StartRelease(segments, segments.mSustain);
            else
                mStage = kStageSustain;
        }
        break;
    case kStageSustain:
        // Sustain changes are followed at the decay's pace. A level that sits on the sustain
        // stays there, whatever the pace: the segment from a level to itself gives back its
        // target (for any finite level but -0) and the segment is set afresh before any other
        // stage reads it.
        if (IsSettledOn(mLevel, segments.mSustain))
            break;
        mSegment.Set(mLevel, segments.mSustain, SegmentLengthBlocks(segments.DecayMs(), blockMs, segments.mDecayCurve),
                     segments.mDecayCurve);
        mLevel = Clamp(mSegment.Step(), 0.0f, 1.0f);
        break;
    case kStageRelease:
        mSegment.Refresh(SegmentLengthBlocks(segments.ReleaseMs(), blockMs, segments.mReleaseCurve), segments.mReleaseCurve);
        mLevel = mSegment.Step();
        if (mSegment.Finished())
        {
            mLevel = segments.mFloor;
            mEndOutput = 1.0f;
            mStage = kStageReleaseFinished;
        }
        break;
    case kStageReleaseFinished:
        mStage = kStageIdle;
        mLevel = segments.mFloor;
        break;
    default:
        break;
    }
}

void Envelope::StartAttack(const Segments& segments)
{
    mSegment.Set(segments.mFloor, segments.mPeak, SegmentLengthBlocks(segments.AttackMs(), segments.mBlockMs, segments.mAttackCurve),
                 segments.mAttackCurve);
    mStage = kStageAttack;
}

void Envelope::StartDecay(const Segments& segments, float from)
{
    mSegment.Set(from, segments.mSustain, SegmentLengthBlocks(segments.DecayMs(), segments.mBlockMs, segments.mDecayCurve),
                 segments.mDecayCurve);
    mStage = kStageDecay;
}

void Envelope::StartRelease(const Segments& segments, float from)
{
    mSegment.Set(from, segments.mFloor, SegmentLengthBlocks(segments.ReleaseMs(), segments.mBlockMs, segments.mReleaseCurve),
                 segments.mReleaseCurve);
    mStage = kStageRelease;
}
} // namespace Sylo
