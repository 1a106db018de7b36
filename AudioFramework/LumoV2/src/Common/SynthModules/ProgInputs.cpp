/*
 * Smooths the performance controllers and a touch-driven event value, and turns them into the bend
 * offsets that the program's keyboards read. Init clears the raw and smoothed values unless the
 * keep-state flag is set. SetRawValue, and the record's values when its mode says so, feed the raw
 * controls, which Process smooths once per block. Event drives a state machine of released,
 * waiting-for-offset, active and returning states, and Process then smooths the event value it
 * leaves. Process writes the bend offsets into the live program header according to the mode
 * word's bend mode, and writes the smoothed controls to their control outputs.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/ProgInputs.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModuleCommon.h"

#include <cmath>

namespace Sylo
{
namespace
{
// The controllers follow their values at 0.1 per block at 44.1 kHz.
constexpr float kControlSmoothing = 0.1f;
// Event divides the return time by this curvature to get the curve's length in blocks, and passes
// the same curvature to the curve.
constexpr float kReturnCurvature = 3.0f;
constexpr float kReturnSecondsFast = 0.18f;
constexpr float kReturnSecondsSlow = 0.5f;
// A touch value this small (or 0) counts as a release.
constexpr float kZeroTouch = 1e-6f;

inline bool IsZero(float v)
{
    // Negative touches and NaN fail this test, so they count as a touch; -0.0 passes and counts as
    // a release.
    return v >= 0.0f && v <= kZeroTouch;
}
} // namespace

void ProgInputs::Init(KernelGlobals* globals, ProgInputsParameters* parameters, int instance)
{
    const bool keepState = mHeader.KeepsState();
    mHeader.Init(globals, parameters, ModuleKind::kProgInputs, instance);
    // The smoothing coefficient is replaced on every start, a keep-state start included.
    mSmoothing = RateCoefficient();
    if (keepState)
        return;
    // The smoothed bend and the captured offset keep their values.
    mRaw[kBend] = 0.0f;
    for (int control = kAftertouch; control < kControlCount; ++control)
    {
        mRaw[control] = -0.5f;
        mSmoothed[control] = -0.5f;
    }
    mEventValue = 0.0f;
    mSmoothedEvent = 0.0f;
    mEventState = kReleased;
    mNoteByte = 0;
    mFlagByte = 0;
    mBendModeOutput = -0.5f;
    mReturn.Reset();
}

void ProgInputs::SetRawValue(Control control, float value)
{
    // Controls outside 0..kControlCount-1 are ignored.
    if (control >= 0 && control < kControlCount)
        mRaw[control] = value;
}

void ProgInputs::Process(const ModuleInputs& inputs, ModuleOutputs& outputs)
{
    const KernelGlobals& globals = *mHeader.mGlobals;
    const ProgInputsParameters& parameters = *static_cast<const ProgInputsParameters*>(mHeader.mParameters);
    const uint32_t mode = parameters.mModeWord;

    // The record's values, when it says so.
    if ((mode & kTakeRecordValuesBit) != 0)
    {
        // While the bit is set, these overwrite whatever SetRawValue stored, every block.
        mRaw[kBend] = parameters.mPitchBend;
        mRaw[kAftertouch] = parameters.mAftertouch;
        mRaw[kModWheel] = parameters.mModWheel;
        mRaw[kSpare] = parameters.mSpareControl;
    }

    // Smoothing at 0.1 per block at 44.1 kHz, the same time constant at every rate, so that the
    // controllers' coarse steps do not zipper.
    const float smoothing = mSmoothing.For(kControlSmoothing, globals.mSampleRate);
    for (int control = 0; control < kControlCount; ++control)
        mSmoothed[control] = DenormalGuard(SmoothTowards(mSmoothed[control], mRaw[control], smoothing));
    mSmoothedEvent = DenormalGuard(SmoothTowards(mSmoothedEvent, mEventValue, smoothing));

    // The slot's own bend, in semitones.
    float slotBend = 0.0f;
    // The slot bend uses the raw, unsmoothed bend. With the on bit set and a range of 2 in the
    // word, a raw bend of 0.5 gives 0.5 * 2 * 2 = 2 semitones. With no live multi record it stays
    // 0.
    if (const MultiParameters* multi = LiveMulti(globals))
    {
        const uint32_t bendWord = multi->mBendWord;
        if ((bendWord & kSlotBendOnBit) != 0)
            slotBend = mRaw[kBend] * 2.0f * static_cast<float>(bendWord >> kSlotBendRangeShift);
    }

    // The bend offsets that the program's keyboards read, by bend mode.
    const float range = static_cast<float>((mode >> kBendRangeShift) & 0x7Fu);
    ProgramHeaderParameters* header = LiveProgramHeader(globals);
    // With no live program header nothing is written, and the bend-mode output keeps its last
    // value.
    if (header != nullptr)
    {
        switch (mode & kBendModeMask)
        {
        case 0:
        {
            // Example: a range of 12 and a smoothed event of 0.3 give 7.2 semitones, which round
            // to 7 when the round bit is set.
            float bend = range * mSmoothedEvent * 2.0f;
            if ((mode & kRoundBendBit) != 0)
                bend = std::floor(bend + 0.5f);
            mBendModeOutput = kNoValue;
            header->mSecondBendOffset = 0.0f;
            header->mBendOffset = bend + slotBend;
            break;
        }
        case 1:
            // Mode 1 sends the event to output 4 instead of bending with it.
            mBendModeOutput = mSmoothedEvent;
            header->mSecondBendOffset = 0.0f;
            header->mBendOffset = slotBend;
            break;
        case 2:
        {
            const float doubleRange = 2.0f * range;
            // The note is twice the range times the smoothed aftertouch, rounded, plus the mode
            // word's bits from 11 up. The note byte keeps only its low 8 bits.
            const long note = std::lround(doubleRange * mSmoothed[kAftertouch]) + static_cast<long>(mode >> 11);
            mNoteByte = static_cast<uint8_t>(note);
            mBendModeOutput = kNoValue;
            header->mSecondBendOffset = mSmoothedEvent * doubleRange;
            header->mBendOffset = slotBend;
            break;
        }
        case 3:
            mBendModeOutput = kNoValue;
            header->mSecondBendOffset = 0.0f;
            header->mBendOffset = slotBend;
            break;
        default:
            break;
        }
    }

    // Only the value lane of each control output is written.
    for (int control = 0; control < kControlCount; ++control)
        if (float* out = outputs.mBuffer[control])
            out[kControlValueLane] = mSmoothed[control];
    if (float* out = outputs.mBuffer[4])
        out[kControlValueLane] = mBendModeOutput;
}

void ProgInputs::Event(int type, float value)
{
    const uint32_t mode = static_cast<const ProgInputsParameters*>(mHeader.mParameters)->mModeWord;
    const uint32_t touchMode = (mode >> kTouchModeShift) & 3u;
    const uint32_t releaseMode = (mode >> kReleaseModeShift) & 3u;
    const bool bendModeTwo = (mode & kBendModeMask) == 2;
    // Scaled so that full scale arrives slightly early: 0.45 gives 0.468, while 0.5 gives 0.52,
    // which clamps to 0.5.
    const float captured = Clamp(1.04f * value, -0.5f, 0.5f);

    switch (mEventState)
    {
    case kActive:
        if (type == kEventTouch && IsZero(value))
        {
            if (releaseMode == 1 || releaseMode == 2)
            {
                // Back to 0 over 180 or 500 ms.
                const float seconds = releaseMode == 1 ? kReturnSecondsFast : kReturnSecondsSlow;
                // With mSecondsPerBlock at 32/44100, the fast return takes 0.18 / (3 * 0.000726),
                // about 83 blocks.
                const float blocks = seconds / (kReturnCurvature * mHeader.mGlobals->mSecondsPerBlock);
                mReturn.Set(mEventValue, 0.0f, blocks, kReturnCurvature);
                mEventState = kReturning;
            }
            else
            {
                // Release mode 0 drops the value at once; mode 3 holds it at its last reading.
                if (releaseMode == 0)
                    mEventValue = 0.0f;
                mEventState = kReleased;
            }
            mFlagByte = 2;
        }
        else if (type == kEventValue)
            mEventValue = captured - mOffset;
        break;
    case kReturning:
        // A new touch during the return resumes from the curve's current value, not from 0.
        if (type == kEventTouch && !IsZero(value))
            mEventState = touchMode == 1 ? kWaitingForOffset : kActive;
        else if (type == kEventStep)
        {
            // Only step events advance the return curve, one step per event.
            mEventValue = mReturn.Step();
            if (mReturn.Finished())
                mEventState = kReleased;
        }
        break;
    case kWaitingForOffset:
        if (type == kEventValue)
        {
            // The first value after a touch becomes the offset, so the event value starts from 0
            // wherever the touch landed. If the touch mode has left 1 meanwhile, the touch is
            // dropped instead.
            mEventValue = 0.0f;
            if (touchMode == 1)
            {
                mOffset = captured;
                mEventState = kActive;
                if (bendModeTwo)
                    mFlagByte = 1;
            }
            else
            {
                mOffset = 0.0f;
                mEventState = kReleased;
            }
        }
        else if (type == kEventTouch)
        {
            // A further touch of any value before a value arrives cancels the wait.
            mOffset = 0.0f;
            mEventValue = 0.0f;
            mEventState = kReleased;
        }
        break;
    case kReleased:
        // Any event except a step clears the flag byte that a release or an offset capture set.
        if (type != kEventStep)
            mFlagByte = 0;
        if (type == kEventTouch && !IsZero(value))
        {
            if (touchMode == 1)
                mEventState = kWaitingForOffset;
            else
            {
                mOffset = 0.0f;
                mEventState = kActive;
            }
        }
        break;
    default:
        break;
    }
}
} // namespace Sylo
