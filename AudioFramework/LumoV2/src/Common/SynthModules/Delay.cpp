#include "AudioFramework/LumoV2/src/Common/SynthModules/Delay.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/FXMemoryMgr.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelConstants.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/FastTanh.h"
#include "SharedSources/SyloAssert.h"

#include <cmath>
#include <cstring>

namespace Sylo
{
namespace
{
constexpr int kBlock = kKernelBlockSize;
// Glide speed: the read head moves 32/63 to 63/32 samples per sample.
constexpr double kGlideRate = 0.005;
constexpr double kGlideStepMin = -31.0 / 63.0;
constexpr double kGlideStepMax = 31.0 / 32.0;
// The tempo smoothers move 0.001 per block at 44.1 kHz (the same time constant at every rate).
constexpr float kTempoSmoothing = 0.001f;
// The scale into the lines' limiter: ping-pong feeds both inputs into one line, so it drives the
// limiter less.
constexpr float kPingPongShapingScale = 0.0375f;
constexpr float kStereoShapingScale = 0.25f;
// Corner of the damping filter in the feedback path.
constexpr float kDampingCornerHz = 300.0f;
// Highest window index a read may start from (the next sample is read as well).
constexpr int kLastReadIndex = FXMemoryMgr::kInputStagingFloats - 2;

inline float LimitTime(float samples, float maxTime)
{
    if (!(samples >= Delay::kMinTime)) // also a NaN
        return Delay::kMinTime;
    return samples > maxTime ? maxTime : samples;
}

// The largest small-signal gain of a line's path back to itself, per unit of feedback target:
// the lines take 2 x what reaches their shaping (tanh(t x) x 2 / t), 0.6 x 0.5 of the fed-back
// sample without ping-pong (0.6), 0.6 x 0.6 of it across the two lines in ping-pong (0.72 per
// line), and the damping path lifts its band by up to 1.5 x 0.9 (1 + 0.35 v at damping v).
// Each feedback target is held where that gain stays below 1, so that every setting dies away:
// the knob's top range rings as long as the highest stable setting instead of building up to
// the lines' limit.
constexpr float kLoopGainStereo = 0.6f;
constexpr float kLoopGainPingPong = 0.72f;
constexpr float kLoopGainMargin = 0.995f;

inline float FeedbackCeiling(bool pingPong, float damping)
{
    return kLoopGainMargin / ((pingPong ? kLoopGainPingPong : kLoopGainStereo) * (1.0f + 0.35f * damping));
}

inline float LimitFeedback(float target, float ceiling)
{
    if (!(target > 0.0f)) // also a NaN
        return 0.0f;
    return target < ceiling ? target : ceiling;
}

inline float LimitDamping(float damping)
{
    return !(damping > 0.0f) ? 0.0f : (damping < 1.0f ? damping : 1.0f);
}

// One sample of a read head: it moves on by 1 plus the glide step, which works off the error.
inline void AdvanceReadHead(float& position, double& error)
{
    double step = kGlideRate * error;
    step = step < kGlideStepMin ? kGlideStepMin : (step > kGlideStepMax ? kGlideStepMax : step);
    position += 1.0f + static_cast<float>(step);
    error -= step;
}

// A read head with nothing to glide whose fraction is positive and lies on the grid of 2^-18: each
// of a block's steps of exactly 1 is exact, so the head ends the block with the fraction it
// started with.
inline bool ReadHeadSteady(const Delay::Side& side)
{
    constexpr float kGrid = 262144.0f; // 2^18: the spacing of floats just below 64
    const double error = side.mGlideError;
    uint64_t errorBits;
    std::memcpy(&errorBits, &error, sizeof(errorBits));
    const float scaled = side.mReadPosition * kGrid;
    return errorBits == 0 && !std::signbit(side.mReadPosition) && scaled == std::floor(scaled);
}

inline float ReadWindow(const float* window, float position)
{
    int n = static_cast<int>(position);
    n = n > kLastReadIndex ? kLastReadIndex : n;
    const float f = position - static_cast<float>(n);
    return window[n] + f * (window[n + 1] - window[n]);
}
} // namespace

void Delay::Targets(const DelayParameters& parameters, float sampleRate, float tempo, float time[2], float feedback[2])
{
    if (parameters.mTempoSync != 0)
    {
        time[0] = sampleRate / (tempo * parameters.mSyncFactor[0] / 60.0f);
        time[1] = sampleRate / (tempo * parameters.mSyncFactor[1] / 60.0f);
    }
    else
    {
        time[0] = parameters.mTime[0];
        time[1] = parameters.mTime[1];
    }
    feedback[0] = kFeedbackScale * parameters.mFeedback[0];
    feedback[1] = kFeedbackScale * parameters.mFeedback[1];
    if (parameters.mLink != 0)
    {
        time[1] = time[0];
        feedback[1] = feedback[0];
    }
    const float maxTime = MaxTime(sampleRate);
    time[0] = LimitTime(time[0], maxTime);
    time[1] = LimitTime(time[1], maxTime);
    const float ceiling = FeedbackCeiling(parameters.mPingPong != 0, LimitDamping(parameters.mDamping));
    feedback[0] = LimitFeedback(feedback[0], ceiling);
    feedback[1] = LimitFeedback(feedback[1], ceiling);
}

int32_t Delay::LineLength(float sampleRate)
{
    constexpr uint32_t kCapacity = FXMemoryMgr::kBlockFloats[kMemoryType - 1];
    if (!(sampleRate > 0.0f))
        return kLineLength;
    const double longest = std::ceil(static_cast<double>(kLongestSeconds) * static_cast<double>(sampleRate));
    const double blocks = std::ceil(longest / kBlock) + 1.0;
    if (blocks * kBlock <= static_cast<double>(kLineLength))
        return kLineLength;
    if (blocks * kBlock >= static_cast<double>(kCapacity))
        return static_cast<int32_t>(kCapacity / kBlock * kBlock);
    return static_cast<int32_t>(blocks) * kBlock;
}

void Delay::Init(KernelGlobals* globals, DelayParameters* parameters, int instance)
{
    mHeader.Init(globals, parameters, ModuleKind::kDelay, instance);
    mTempoSmoothing = RateCoefficient();
    mDampingRate = 0.0f;
    FXMemoryMgr* memory = globals != nullptr ? globals->mFXMemory : nullptr;
    const int half = parameters != nullptr ? parameters->mHeader.mProgramSlotNumber : 0;
    mTempo1 = mTempo2 = kDefaultTempo;
    // Start at the record's times, so that the first block has nothing to glide.
    float time[2] = {kMinTime, kMinTime};
    float feedback[2] = {0.0f, 0.0f};
    if (parameters != nullptr && globals != nullptr)
        Targets(*parameters, globals->mSampleRate, mTempo2, time, feedback);
    mLineLength = LineLength(globals != nullptr ? globals->mSampleRate : kReferenceSampleRate);
    for (int s = 0; s < 2; ++s)
    {
        Side& side = mSides[s];
        side.mDescriptor = SYLO_ASSERT(memory != nullptr)
                               ? memory->Allocate(kMemoryType, half, kLineLength, static_cast<uint32_t>(mLineLength))
                               : -1;
        side.mTarget = time[s];
        side.mGlideError = 0.0;
        side.mReadPosition = 0.0f;
        side.mFeedback = 0.0f;
        side.mLow = 0.0f;
        side.mBand = 0.0f;
        if (side.mDescriptor >= 0)
            memory->GetDescriptor(side.mDescriptor).mReadDistance = static_cast<int32_t>(side.mTarget);
    }
    mPreviousRight = 0.0f;
}

void Delay::ResetState()
{
    FXMemoryMgr* memory = mHeader.mGlobals != nullptr ? mHeader.mGlobals->mFXMemory : nullptr;
    for (const Side& side : mSides)
        if (memory != nullptr && side.mDescriptor >= 0)
            memory->Clear(side.mDescriptor);
    ResetStateButLines();
}

void Delay::ResetStateButLines()
{
    for (Side& side : mSides)
    {
        side.mGlideError = 0.0;
        side.mReadPosition = 0.0f;
        side.mFeedback = 0.0f;
        side.mLow = 0.0f;
        side.mBand = 0.0f;
        if (!std::isfinite(side.mTarget))
            side.mTarget = kMinTime;
    }
    mPreviousRight = 0.0f;
    mTempo1 = mTempo2 = kDefaultTempo;
}

void Delay::ResetForSampleRate()
{
    FXMemoryMgr* memory = mHeader.mGlobals != nullptr ? mHeader.mGlobals->mFXMemory : nullptr;
    const int32_t length = LineLength(mHeader.mGlobals != nullptr ? mHeader.mGlobals->mSampleRate : kReferenceSampleRate);
    if (memory == nullptr || length == mLineLength)
        return;
    // Samples written at another rate mean nothing at this one: the lines start over.
    for (Side& side : mSides)
        if (side.mDescriptor >= 0 && !memory->Resize(side.mDescriptor, static_cast<uint32_t>(length)))
            return;
    mLineLength = length;
    ResetStateButLines(); // the resize has cleared the lines
    for (Side& side : mSides)
        if (side.mDescriptor >= 0)
            memory->GetDescriptor(side.mDescriptor).mReadDistance = static_cast<int32_t>(side.mTarget);
}

void Delay::Release()
{
    FXMemoryMgr* memory = mHeader.mGlobals != nullptr ? mHeader.mGlobals->mFXMemory : nullptr;
    for (Side& side : mSides)
    {
        if (memory != nullptr && side.mDescriptor >= 0)
            memory->Release(side.mDescriptor);
        side.mDescriptor = -1;
    }
}

void Delay::Process(const ModuleInputs& inputs, ModuleOutputs& outputs)
{
    float* outA = outputs.mBuffer[0];
    float* outB = outputs.mBuffer[1];
    if (outA == nullptr || outB == nullptr)
    {
        mHeader.mGlobals->RaiseKernelError(kKernelError_DelayOutputsMissing);
        return;
    }
    if (!inputs.HasAnyConnection())
    {
        std::memset(outA, 0, kBlock * sizeof(float));
        std::memset(outB, 0, kBlock * sizeof(float));
        return;
    }
    const float* inA = AudioInputOrSilence(inputs, 0);
    const float* inB = AudioInputOrSilence(inputs, 1);
    ProcessChain(inA, inB, outA, outB);
}

void Delay::ProcessChain(const float* inA, const float* inB, float* outA, float* outB)
{
    if (outA == nullptr || outB == nullptr)
    {
        mHeader.mGlobals->RaiseKernelError(kKernelError_DelayOutputsMissing);
        return;
    }
    FXMemoryMgr* memory = mHeader.mGlobals->mFXMemory;
    // Without its delay blocks (the effect memory was exhausted) the delay is silent.
    if (memory == nullptr || mSides[0].mDescriptor < 0 || mSides[1].mDescriptor < 0)
    {
        std::memset(outA, 0, kBlock * sizeof(float));
        std::memset(outB, 0, kBlock * sizeof(float));
        return;
    }
    const DelayParameters& parameters = *static_cast<const DelayParameters*>(mHeader.mParameters);
    float feedback[2];
    FollowTargets(parameters, feedback);

    // Routing: ping-pong sends both inputs into the left line and crosses the lines over.
    Routing routing;
    routing.mCross = parameters.mPingPong != 0 ? 1.0f : 0.0f;
    routing.mStraight = 1.0f - routing.mCross;
    routing.mShapingScale = kPingPongShapingScale * routing.mCross + kStereoShapingScale * routing.mStraight;
    if (routing.mShapingScale == 0.0f)
    {
        mHeader.mGlobals->RaiseKernelError(kKernelError_DelayShapingScale);
        return;
    }
    routing.mDamping = LimitDamping(parameters.mDamping);
    if (QuietShortcutsAllowed() && LinesQuiet(*memory, inA, inB))
        RunQuietBlock(*memory, outA, outB);
    else
        RunLines(*memory, routing, feedback, inA, inB, outA, outB);

    // The transfer writes the staging at the old write position.
    for (int s = 0; s < 2; ++s)
    {
        Side& side = mSides[s];
        FXMemoryMgr::Descriptor& descriptor = memory->GetDescriptor(side.mDescriptor);
        descriptor.mReadDistance = static_cast<int32_t>(side.mGlideError + static_cast<double>(side.mTarget));
        int32_t write = descriptor.mWritePos + kBlock;
        if (write > mLineLength - 1)
            write -= mLineLength;
        descriptor.mWritePos = write;
        side.mFeedback = feedback[s];
    }
}

// The block's time and feedback targets at the smoothed tempo; a time change becomes glide error,
// which the read heads work off sample by sample.
void Delay::FollowTargets(const DelayParameters& parameters, float feedback[2])
{
    const KernelGlobals& globals = *mHeader.mGlobals;
    const float sampleRate = globals.mSampleRate;
    // The tempo is smoothed twice, so that a synced time glides instead of jumping.
    const float tempoSmoothing = mTempoSmoothing.For(kTempoSmoothing, sampleRate);
    mTempo1 = DenormalGuard(SmoothTowards(mTempo1, globals.mTempo, tempoSmoothing));
    mTempo2 = DenormalGuard(SmoothTowards(mTempo2, mTempo1, tempoSmoothing));

    float time[2];
    Targets(parameters, sampleRate, mTempo2, time, feedback);
    // Never longer than the lines are (they follow the rate when it changes).
    const float lineTime = static_cast<float>(mLineLength - kBlock);
    for (int s = 0; s < 2; ++s)
    {
        if (time[s] > lineTime)
            time[s] = lineTime;
        mSides[s].mGlideError += static_cast<double>(mSides[s].mTarget) - static_cast<double>(time[s]);
        mSides[s].mTarget = time[s];
        if (!std::isfinite(mSides[s].mGlideError))
            mSides[s].mGlideError = 0.0;
    }
}

// Reads both lines (linear interpolation, the read heads gliding), mixes the feedback, damps it
// with a state-variable band-pass and stages the lines' input through their limiter.
void Delay::RunLines(FXMemoryMgr& memory, const Routing& routing, const float feedback[2], const float* inA,
                     const float* inB, float* outA, float* outB)
{
    const float c = routing.mCross;
    const float e = routing.mStraight;
    const float t = routing.mShapingScale;
    const float ceiling = 2.0f / t;
    const float sampleRate = mHeader.mGlobals->mSampleRate;
    if (sampleRate != mDampingRate)
    {
        mDampingFrequency = 2.0f * std::sin(kDampingCornerHz * kPi / sampleRate);
        mDampingRate = sampleRate;
    }
    const float fd = mDampingFrequency;
    const float damped = 0.9f * routing.mDamping;
    const float undamped = 1.0f - routing.mDamping;

    Side& left = mSides[0];
    Side& right = mSides[1];
    const float* windowL = memory.InputStaging(left.mDescriptor);
    const float* windowR = memory.InputStaging(right.mDescriptor);
    float* lineL = memory.OutputStaging(left.mDescriptor);
    float* lineR = memory.OutputStaging(right.mDescriptor);
    const float feedbackStepL = (feedback[0] - left.mFeedback) / static_cast<float>(kBlock);
    const float feedbackStepR = (feedback[1] - right.mFeedback) / static_cast<float>(kBlock);
    float positionL = left.mReadPosition, positionR = right.mReadPosition;
    double errorL = left.mGlideError, errorR = right.mGlideError;
    float lowL = left.mLow, bandL = left.mBand, lowR = right.mLow, bandR = right.mBand;
    float previousRight = mPreviousRight;
    // The lines' limiter runs after the loop, over the whole block at once.
    float shapedL[kBlock], shapedR[kBlock];
    for (int i = 0; i < kBlock; ++i)
    {
        const float xA = inA[i];
        const float xB = inB[i];
        const float feedbackL = left.mFeedback + feedbackStepL * static_cast<float>(i);
        const float feedbackR = right.mFeedback + feedbackStepR * static_cast<float>(i);
        // The lines are zeroed when handed out, so a part not yet written reads as silence.
        const float kL = ReadWindow(windowL, positionL);
        const float kR = ReadWindow(windowR, positionR);

        const float m = 0.6f * (kL * feedbackL + (xA + xB) * c + xA * e);
        const float n = 0.6f * (kR * feedbackR + xB * e);
        const float oL = 0.6f * c * previousRight + 0.5f * e * m;
        const float oR = 0.6f * c * m + 0.5f * e * n;
        previousRight = n;

        lowL = RecursionState(lowL + fd * bandL);
        const float highL = oL - bandL - lowL;
        bandL = RecursionState(bandL + fd * highL);
        lowR = RecursionState(lowR + fd * bandR);
        const float highR = oR - bandR - lowR;
        bandR = RecursionState(bandR + fd * highR);

        shapedL[i] = t * (damped * (0.5f * oL + bandL) + undamped * oL);
        shapedR[i] = t * (damped * (0.5f * oR + bandR) + undamped * oR);

        outA[i] = kL;
        outB[i] = kR;

        AdvanceReadHead(positionL, errorL);
        AdvanceReadHead(positionR, errorR);
    }
    for (int i = 0; i < kBlock; ++i)
    {
        lineL[i] = FastTanh(shapedL[i]) * ceiling;
        lineR[i] = FastTanh(shapedR[i]) * ceiling;
    }
    mPreviousRight = DenormalGuard(previousRight);
    // The damping filter does not decay to 0 by itself under flush-to-zero.
    left.mLow = SettleToZero(lowL);
    left.mBand = SettleToZero(bandL);
    right.mLow = SettleToZero(lowR);
    right.mBand = SettleToZero(bandR);
    left.mGlideError = errorL;
    right.mGlideError = errorR;
    left.mReadPosition = positionL - static_cast<float>(static_cast<int32_t>(positionL));
    right.mReadPosition = positionR - static_cast<float>(static_cast<int32_t>(positionR));
}

// Whether this block's inputs are silent and the lines' windows and the feedback path's states
// hold only +0: then every read, every staged sample and every state of the block is +0.
bool Delay::LinesQuiet(FXMemoryMgr& memory, const float* inA, const float* inB) const
{
    const Side& left = mSides[0];
    const Side& right = mSides[1];
    return AllZero(inA, kBlock) && AllZero(inB, kBlock) && IsPositiveZero(left.mLow) && IsPositiveZero(left.mBand) &&
           IsPositiveZero(right.mLow) && IsPositiveZero(right.mBand) && IsPositiveZero(mPreviousRight) &&
           AllPositiveZero(memory.InputStaging(left.mDescriptor), FXMemoryMgr::kInputStagingFloats) &&
           AllPositiveZero(memory.InputStaging(right.mDescriptor), FXMemoryMgr::kInputStagingFloats);
}

// A quiet block: silence out and into the lines; only the read heads move (and glide).
void Delay::RunQuietBlock(FXMemoryMgr& memory, float* outA, float* outB)
{
    Side& left = mSides[0];
    Side& right = mSides[1];
    std::memset(outA, 0, kBlock * sizeof(float));
    std::memset(outB, 0, kBlock * sizeof(float));
    std::memset(memory.OutputStaging(left.mDescriptor), 0, kBlock * sizeof(float));
    std::memset(memory.OutputStaging(right.mDescriptor), 0, kBlock * sizeof(float));
    if (ReadHeadSteady(left) && ReadHeadSteady(right))
        return;
    float positionL = left.mReadPosition, positionR = right.mReadPosition;
    double errorL = left.mGlideError, errorR = right.mGlideError;
    for (int i = 0; i < kBlock; ++i)
    {
        AdvanceReadHead(positionL, errorL);
        AdvanceReadHead(positionR, errorR);
    }
    left.mGlideError = errorL;
    right.mGlideError = errorR;
    left.mReadPosition = positionL - static_cast<float>(static_cast<int32_t>(positionL));
    right.mReadPosition = positionR - static_cast<float>(static_cast<int32_t>(positionR));
}
} // namespace Sylo
