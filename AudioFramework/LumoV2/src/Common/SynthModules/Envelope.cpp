#include "AudioFramework/LumoV2/src/Common/SynthModules/Envelope.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"

#include <cmath>

namespace Sylo
{
namespace
{
constexpr int32_t kTwoLevelMode = 2;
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
    const KernelGlobals& globals = *mHeader.mGlobals;
    const EnvelopeParameters& parameters = *static_cast<const EnvelopeParameters*>(mHeader.mParameters);
    float* out = outputs.mBuffer[0];
    float* gateOut = outputs.mBuffer[1];

    // 1. Without a gate the envelope is at rest.
    if (!inputs.IsConnected(kInputGate))
    {
        if (out != nullptr)
            out[kControlValueLane] = -0.5f;
        return;
    }

    // 2. Gate edges; a new note on a releasing voice does not restart it.
    GateEvent gate = ReadGateEvent(mHeader, inputs, kInputGate);
    if (gate == GateEvent::kOn && VoiceIsReleasing(mVoiceWord))
        gate = GateEvent::kNone;

    // 3. Amplitude.
    float amplitude = 1.0f;
    if (inputs.IsConnected(kInputAmplitude))
        amplitude = inputs.mValue[kInputAmplitude] > 0.0f ? inputs.mValue[kInputAmplitude] : 0.0f;

    // Every parameter word is read once.
    const int32_t mode = parameters.mMode;
    const float attackCurve = parameters.mAttackCurve;
    const float decayCurve = parameters.mDecayCurve;
    const float releaseCurve = parameters.mReleaseCurve;
    const float breakWord = parameters.mBreakLevel;
    const float breakTimeWord = parameters.mBreakTime;
    const float delayMs = parameters.mDelay;
    const bool noSustain = parameters.mNoSustain != 0;
    const bool inverted = parameters.mInverted != 0;

    // 4. Times in ms.
    const float blockMs = globals.mMsPerSample * static_cast<float>(kKernelBlockSize);
    const float attackMs = StageTime(parameters.mAttack, inputs, kInputAttackTime, kAttackModulationMs);
    const float decayMs = StageTime(parameters.mDecay, inputs, kInputDecayTime, kDecayModulationMs);
    const float releaseMs = StageTime(parameters.mRelease, inputs, kInputReleaseTime, kReleaseModulationMs);

    // 5. Levels.
    float peak = 1.0f;
    float floor = 0.0f;
    float sustain;
    float breakLevel;
    float breakMs;
    if (mode == kTwoLevelMode)
    {
        peak = (breakWord + 1.0f) * 0.5f;
        breakLevel = peak;
        floor = (breakTimeWord + 1.0f) * 0.5f;
        sustain = 0.5f;
        breakMs = 0.0f;
    }
    else
    {
        const float sustainTarget =
            parameters.mSustain + (inputs.IsConnected(kInputSustain) ? inputs.mValue[kInputSustain] : 0.0f);
        if (mHeader.IsFirstBlock())
            mSustain = sustainTarget;
        else
            mSustain = DenormalGuard(SmoothTowards(mSustain, sustainTarget, RateIndependentCoefficient(0.1f, globals.mSampleRate)));
        mSustain = Clamp(mSustain, 0.0f, 1.0f);
        sustain = mSustain;
        breakLevel = (1.0f - sustain) * Clamp(breakWord, 0.01f, 1.0f) + sustain;
        breakMs = breakTimeWord > 0.5f ? breakTimeWord : 0.5f;
    }

    const auto startAttack = [&] {
        mSegment.Set(floor, peak, SegmentLengthBlocks(attackMs, blockMs, attackCurve), attackCurve);
        mStage = kStageAttack;
    };
    const auto startDecay = [&](float from) {
        mSegment.Set(from, sustain, SegmentLengthBlocks(decayMs, blockMs, decayCurve), decayCurve);
        mStage = kStageDecay;
    };
    const auto startRelease = [&](float from) {
        mSegment.Set(from, floor, SegmentLengthBlocks(releaseMs, blockMs, releaseCurve), releaseCurve);
        mStage = kStageRelease;
    };

    // 6. Gate on; with the single-trigger flag a running envelope goes on undisturbed.
    if (gate == GateEvent::kOn)
    {
        const bool singleTrigger = (ProgramFlags(globals) & kProgramFlagSingleTrigger) != 0;
        if (!(singleTrigger && IsRunning(mStage)))
        {
            mDelayMs = 0.0f;
            if (delayMs > 0.0f)
            {
                mLevel = 0.0f;
                mStage = kStageDelay;
            }
            else
                startAttack();
        }
    }
    // 7. Gate off, unless the envelope runs through without a sustain.
    else if (gate == GateEvent::kOff && !noSustain)
    {
        if (IsRunning(mStage))
            startRelease(mLevel);
        else if (mStage == kStageDelay)
            mStage = kStageReleaseFinished;
    }

    // 8. Stage step.
    mEndOutput = 0.0f;
    switch (mStage)
    {
    case kStageDelay:
        mLevel = 0.0f;
        mDelayMs += blockMs;
        if (mDelayMs >= delayMs)
            startAttack();
        break;
    case kStageAttack:
        mSegment.Refresh(SegmentLengthBlocks(attackMs, blockMs, attackCurve), attackCurve);
        mLevel = mSegment.Step();
        if (mSegment.Finished())
        {
            if (breakLevel != peak)
            {
                mSegment.Set(peak, breakLevel, SegmentLengthBlocks(breakMs, blockMs, decayCurve), decayCurve);
                mStage = kStageBreak;
            }
            else
                startDecay(breakLevel);
        }
        break;
    case kStageBreak:
        mSegment.mTarget = breakLevel;
        mLevel = mSegment.Step();
        if (mSegment.Finished())
            startDecay(breakLevel);
        break;
    case kStageDecay:
        mSegment.mTarget = sustain;
        mSegment.Refresh(SegmentLengthBlocks(decayMs, blockMs, decayCurve), decayCurve);
        mLevel = mSegment.Step();
        if (mSegment.Finished())
        {
            if (noSustain)
                startRelease(sustain);
            else
                mStage = kStageSustain;
        }
        break;
    case kStageSustain:
        // Sustain changes are followed at the decay's pace.
        mSegment.Set(mLevel, sustain, SegmentLengthBlocks(decayMs, blockMs, decayCurve), decayCurve);
        mLevel = Clamp(mSegment.Step(), 0.0f, 1.0f);
        break;
    case kStageRelease:
        mSegment.Refresh(SegmentLengthBlocks(releaseMs, blockMs, releaseCurve), releaseCurve);
        mLevel = mSegment.Step();
        if (mSegment.Finished())
        {
            mLevel = floor;
            mEndOutput = 1.0f;
            mStage = kStageReleaseFinished;
        }
        break;
    case kStageReleaseFinished:
        mStage = kStageIdle;
        mLevel = floor;
        break;
    default:
        break;
    }

    // 9. Output.
    if (out != nullptr)
    {
        out[kControlValueLane] = amplitude * (inverted ? 0.5f - mLevel : mLevel - 0.5f);
        out[kControlDepthLane] = 0.5f * amplitude;
    }
    if (gateOut != nullptr)
        gateOut[kControlValueLane] = mEndOutput;
}
} // namespace Sylo
