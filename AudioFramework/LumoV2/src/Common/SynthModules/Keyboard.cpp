#include "AudioFramework/LumoV2/src/Common/SynthModules/Keyboard.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModuleCommon.h"

#include <cmath>

namespace Sylo
{
namespace
{
constexpr float kPerSemitone = 0.003937008f; // 1 / 254
constexpr float kPerVelocity = 0.007874f;    // 1 / 127
// The bend follows its controller at 0.15 per block at 44.1 kHz.
constexpr float kBendSmoothing = 0.15f;

enum GlideMode
{
    kGlideExponential = 0,
    kGlideLinear = 1,
    kGlideStepped = 2,
    kGlideFrozen = 3,
};

inline bool ZoneHolds(uint32_t zoneWord, float note)
{
    const float low = static_cast<float>(zoneWord & 0xFFu);
    const float high = static_cast<float>((zoneWord >> 8) & 0xFFu);
    return note >= low && note <= high;
}
} // namespace

float KeyboardZonePitch(const KeyboardParameters::Zone& zone, float note)
{
    const uint32_t word = zone.mZoneWord;
    const float low = static_cast<float>(word & 0xFFu);
    const float high = static_cast<float>((word >> 8) & 0xFFu);
    if ((word & Keyboard::kZoneSoftKneeBit) == 0)
    {
        const float reference = static_cast<float>((word >> 16) & 0xFFu);
        return (Clamp(note, low, high) - reference) * zone.mSlope;
    }
    // Soft knee: flat between the knees, the slopes outside, joined by parabolas 18 notes wide.
    const float lowerSlope = 2.0f * zone.mLowerSlope - 1.0f;
    const float upperSlope = 2.0f * zone.mSlope - 1.0f;
    float lower = 0.0f;
    if (note <= low - 9.0f)
        lower = (note - low) * lowerSlope;
    else if (note < low + 9.0f)
    {
        const float t = (note - low - 9.0f) * (1.0f / 18.0f);
        lower = -9.0f * lowerSlope * t * t;
    }
    float upper = 0.0f;
    if (note >= high + 9.0f)
        upper = (note - high) * upperSlope;
    else if (note > high - 9.0f)
    {
        const float t = (high - 9.0f - note) * (1.0f / 18.0f);
        upper = 9.0f * upperSlope * t * t;
    }
    return lower + upper;
}

void Keyboard::Init(KernelGlobals* globals, KeyboardParameters* parameters, int instance)
{
    const bool keepState = mHeader.KeepsState();
    mHeader.Init(globals, parameters, ModuleKind::kKeyboard, instance);
    mBendSmoothing = RateCoefficient();
    mGlideSmoothing = RateCoefficient();
    mVoiceWord = nullptr; // the voice that takes the module points it at its word
    if (keepState)
        return;
    mGlideNote = kFreshGlideNote;
    mOutputNote = kFreshGlideNote;
    mGlideElapsed = 0.0f;
    mBend = 0.0f;
    mGate = 0.0f;
    for (float& zoneGate : mZoneGates)
        zoneGate = 0.0f;
}

void Keyboard::TakeNote(int note, int velocity)
{
    mTargetNote = static_cast<float>(note);
    mVelocity = static_cast<float>(velocity);
    mGlideElapsed = 0.0f;
    // A voice that has not played before glides from the note the keyboard played last, on
    // whichever voice: in the polyphonic modes the first notes take fresh voices, and portamento
    // is heard from the second note on. The very first note starts at its own.
    KernelGlobals* globals = mHeader.mGlobals;
    if (mGlideNote == kFreshGlideNote)
    {
        const float from = globals != nullptr && globals->mLastKeyboardNote >= 0.0f ? globals->mLastKeyboardNote : mTargetNote;
        mGlideNote = from;
        mOutputNote = from;
    }
    if (globals != nullptr)
        globals->mLastKeyboardNote = mTargetNote;
}

void Keyboard::Gate(float value, ModuleOutputs* outputs)
{
    mGate = value;
    const auto* parameters = static_cast<const KeyboardParameters*>(mHeader.mParameters);
    for (int zone = 0; zone < kZoneCount; ++zone)
        if (ZoneHolds(parameters->mZones[zone].mZoneWord, mTargetNote))
            mZoneGates[zone] = value;
    if (outputs == nullptr)
        return;
    if (float* out = outputs->mBuffer[kGateOutput])
        out[kControlValueLane] = mGate;
    for (int zone = 0; zone < kZoneCount; ++zone)
        if (float* out = outputs->mBuffer[kFirstZoneGateOutput + zone])
            out[kControlValueLane] = mZoneGates[zone];
}

void Keyboard::Release()
{
    mGate = 0.0f;
    for (float& zoneGate : mZoneGates)
        zoneGate = 0.0f;
}

void Keyboard::Process(const ModuleInputs& inputs, ModuleOutputs& outputs)
{
    const KernelGlobals& globals = *mHeader.mGlobals;
    const KeyboardParameters& parameters = *static_cast<const KeyboardParameters*>(mHeader.mParameters);
    const ProgramHeaderParameters* header = LiveProgramHeader(globals);
    const uint32_t flags = header != nullptr ? header->mFlags : 0u;
    const float glideTime = header != nullptr ? header->mGlideTime : 0.0f;

    // The bend is smoothed per block, so that a coarse controller does not step the pitch.
    float bendTarget = 0.0f;
    if (header != nullptr)
    {
        bendTarget = header->mBendOffset;
        if (VoiceIsLegato(mVoiceWord))
            bendTarget += header->mSecondBendOffset;
    }
    mBend = DenormalGuard(SmoothTowards(mBend, bendTarget, mBendSmoothing.For(kBendSmoothing, globals.mSampleRate)));

    const float target = mTargetNote;
    const float blockSeconds = globals.mSecondsPerBlock;
    if ((flags & kGlideOnBit) == 0)
    {
        mGlideNote = target;
        mOutputNote = target;
    }
    else
    {
        switch ((flags & kGlideModeMask) >> kGlideModeShift)
        {
        case kGlideExponential:
        {
            // Coefficient 1 / (3T + 1) per block at 44.1 kHz (time 0 arrives in one block), with
            // the same time constant in seconds at other rates.
            const float denominator = 3.0f * glideTime + 1.0f;
            const float coefficient =
                denominator > 1.0f ? mGlideSmoothing.For(1.0f / denominator, globals.mSampleRate) : 1.0f;
            mGlideNote = DenormalGuard(SmoothTowards(mGlideNote, target, coefficient));
            mOutputNote = mGlideNote;
            break;
        }
        case kGlideLinear:
        {
            // T semitones per second, without passing the target.
            const float step = glideTime * blockSeconds;
            if (mGlideNote < target)
                mGlideNote = mGlideNote + step < target ? mGlideNote + step : target;
            else if (mGlideNote > target)
                mGlideNote = mGlideNote - step > target ? mGlideNote - step : target;
            mOutputNote = mGlideNote;
            break;
        }
        case kGlideStepped:
        {
            // Whole semitones, arriving after T hundredths of a second.
            const float remaining = glideTime - mGlideElapsed;
            if (remaining > 0.0f)
                mOutputNote += (target - mGlideNote) * blockSeconds * 100.0f / remaining;
            else
                mOutputNote = target;
            mGlideNote = std::ceil(mOutputNote);
            mGlideElapsed += blockSeconds * 100.0f;
            break;
        }
        default: // frozen
            break;
        }
    }

    const float note = static_cast<float>(inputs.mProgram.mTransposition) + mGlideNote;

    for (int zone = 0; zone < kZoneCount; ++zone)
    {
        float* out = outputs.mBuffer[kFirstPitchOutput + zone];
        if (out == nullptr)
            continue;
        const KeyboardParameters::Zone& record = parameters.mZones[zone];
        const float bend = (record.mZoneWord & kZoneAddBendBit) != 0 ? mBend : 0.0f;
        out[kControlValueLane] = (KeyboardZonePitch(record, note) + bend) * kPerSemitone;
    }

    // The gates are as the last Gate call left them.
    if (float* out = outputs.mBuffer[kVelocityOutput])
        out[kControlValueLane] = mVelocity * kPerVelocity - 0.5f;
    if (float* out = outputs.mBuffer[kGateOutput])
        out[kControlValueLane] = mGate;
    for (int zone = 0; zone < kZoneCount; ++zone)
        if (float* out = outputs.mBuffer[kFirstZoneGateOutput + zone])
            out[kControlValueLane] = mZoneGates[zone];
}
} // namespace Sylo
