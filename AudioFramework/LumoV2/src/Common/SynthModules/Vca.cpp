#include "AudioFramework/LumoV2/src/Common/SynthModules/Vca.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModuleCommon.h"

#include <array>
#include <atomic>
#include <cmath>

namespace Sylo
{
namespace
{
constexpr int kBlock = kKernelBlockSize;

// A generator shared by every VCA of the process: a tiny noise that keeps the DC blocker's state
// out of the denormal range. Only its statistics matter, so two kernels rendering on two threads
// may lose each other's steps; the atomic keeps that free of undefined behaviour.
std::atomic<uint32_t> sSharedNoise{0x2545F491u};

// The start ramp: r_i = (sin(i pi / 32 - pi / 2) + 1) / 2, from 0 to nearly 1.
const std::array<float, kBlock>& StartRamp()
{
    static const std::array<float, kBlock> ramp = [] {
        std::array<float, kBlock> r{};
        for (int i = 0; i < kBlock; ++i)
            r[i] = static_cast<float>((std::sin(i * 3.14159265358979 / kBlock - 3.14159265358979 / 2.0) + 1.0) * 0.5);
        return r;
    }();
    return ramp;
}

} // namespace

void Vca::Init(KernelGlobals* globals, VcaParameters* parameters, int instance, uint32_t noiseSeed)
{
    const bool keepState = mHeader.KeepsState();
    mHeader.Init(globals, parameters, ModuleKind::kVca, instance);
    StartRamp(); // built here, never on the first processed block
    mNoise.mState = noiseSeed;
    mNoise.Next();
    mSpread = mNoise.Unsigned();
    mPreviousTarget = 0.0f;
    // The coefficient depends on the rate only; a keep-state start after a rate change gets the
    // new one as well.
    mHighPassCoefficient = static_cast<float>(std::pow(4.0, -64.0 / globals->mSampleRate));
    mHighPassComplement = 1.0f - mHighPassCoefficient;
    if (keepState)
        return;
    mHighPass = 0.0f;
    mLeftGain = 0.75f;
    mRightGain = 0.75f;
    mGain = 1.0f;
}

void Vca::Process(const ModuleInputs& inputs, ModuleOutputs& outputs)
{
    const VcaParameters& parameters = *static_cast<const VcaParameters*>(mHeader.mParameters);
    if (parameters.mOn == 0)
        return;
    const float* in = inputs.IsConnected(kInputAudio) ? inputs.mAudio[kInputAudio] : nullptr;
    const float inputGain = inputs.mAudioGain[kInputAudio];
    if (in == nullptr || inputGain == 0.0f)
        return;
    const bool firstBlock = mHeader.IsFirstBlock();

    // The target gain ramps across the block.
    const float amplitude = inputs.IsConnected(kInputAmplitude) ? inputs.mValue[kInputAmplitude] : 1.0f;
    const float levelModulation = inputs.IsConnected(kInputLevel) ? inputs.mValue[kInputLevel] : 0.0f;
    float target = (levelModulation + 1.0f) * amplitude * parameters.mLevel;
    if (!(target > 0.0f))
        target = 0.0f;
    if (firstBlock)
        mPreviousTarget = target;
    const float previousTarget = mPreviousTarget;
    const float targetStep = (target - previousTarget) * (1.0f / kBlock);

    // The spread gives each voice its own level, as the VCAs of separate voice cards would.
    const float spreadAmount = inputs.mProgram.mVcaSpread;
    const float spread = spreadAmount * mSpread * 0.3f * 0.5f + 0.5f;

    // DC blocker, a faint noise floor on the input and gain smoothing; a far smaller noise in the
    // blocker's state keeps it from decaying into the slow denormal range.
    float mono[kBlock];
    const float c = mHighPassCoefficient;
    const float oneMinusC = mHighPassComplement;
    float h = mHighPass;
    float gain = mGain;
    LcgNoise shared{sSharedNoise.load(std::memory_order_relaxed)};
    for (int i = 0; i < kBlock; ++i)
    {
        mNoise.Next();
        const float u = inputGain * in[i] + (mNoise.Unsigned() - 0.5f) * 1.5e-4f;
        shared.Next();
        h = RecursionState(u * oneMinusC + h * c + (shared.Unsigned() - 0.5f) * 1e-20f);
        gain = RecursionState(SmoothTowards(gain, previousTarget + static_cast<float>(i + 1) * targetStep, 0.25f));
        mono[i] = RecursionState((u - h) * spread * gain);
    }
    sSharedNoise.store(shared.mState, std::memory_order_relaxed);
    mHighPass = h;
    mGain = gain;
    mPreviousTarget = target;

    // Start and stop ramps, so that a voice taken or stolen does not click.
    const uint32_t rampByte = mHeader.mHeaderWord & ModuleHeader::kRampMask;
    if (rampByte == kRampStart)
    {
        const auto& ramp = StartRamp();
        for (int i = 0; i < kBlock; ++i)
            mono[i] *= ramp[i];
        mHeader.mHeaderWord &= ~ModuleHeader::kRampMask;
    }
    else if (rampByte == kRampStop)
    {
        const auto& ramp = StartRamp();
        for (int i = 0; i < kBlock; ++i)
            mono[i] *= 1.0f - ramp[i];
    }

    // Pan into the voice mix, each side ramped from the previous block's gain.
    const float panModulation = inputs.IsConnected(kInputPan) ? inputs.mValue[kInputPan] : 0.0f;
    const float pan = Clamp(parameters.mPan + 2.0f * panModulation, -0.5f, 0.5f);
    const float left = VcaLeftGain(pan);
    const float right = VcaRightGain(pan);
    if (firstBlock)
    {
        mLeftGain = left;
        mRightGain = right;
    }
    const float leftStep = (left - mLeftGain) * (1.0f / kBlock);
    const float rightStep = (right - mRightGain) * (1.0f / kBlock);
    if (float* out = outputs.mBuffer[0])
        for (int i = 0; i < kBlock; ++i)
            out[i] += mono[i] * (mLeftGain + static_cast<float>(i + 1) * leftStep);
    if (float* out = outputs.mBuffer[1])
        for (int i = 0; i < kBlock; ++i)
            out[i] += mono[i] * (mRightGain + static_cast<float>(i + 1) * rightStep);
    mLeftGain = left;
    mRightGain = right;
}
} // namespace Sylo
