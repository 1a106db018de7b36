/*
 * Runs the program's two-channel distortion one block at a time. ProcessChain reads the parameter
 * record, glides the output gain once per block and dispatches on the mode word to one of four
 * shaper paths, each keeping its own per-channel filter state between calls. Process is the graph
 * entry: it substitutes silence for unconnected inputs and then hands over to ProcessChain. An
 * unknown mode passes the input through and asserts once per entry into that mode. Paths not in
 * use keep their state as last left until ResetState zeroes all of it.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/Distortion.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "SharedSources/SyloAssert.h"

#include <cmath>
#include <cstring>

namespace Sylo
{
namespace
{
// Every loop and buffer here is sized by this block length; the oversampled buffer holds twice as
// many samples.
constexpr int kBlock = kKernelBlockSize;
// The output gain follows its word at 0.25 per block at 44.1 kHz.
constexpr float kOutputGainSmoothing = 0.25f;

// The half-band low-pass of the 2x up- and down-sampling: y = x + 2x1 + x2 - a1 y1 - a2 y2; its
// gain at 0 Hz is 1 / kResampleGain.
constexpr float kResampleA1 = 0.064064056f;
constexpr float kResampleA2 = 0.3139685f;
// The filter's gain at 0 Hz is 4 / (1 + a1 + a2) ≈ 2.903, and 1 / 2.903 ≈ 0.3445, so scaling by
// this before each pass brings a steady level back to 1.
constexpr float kResampleGain = 0.34450814f;

// Fixed biquads after the mode-2 shaper (designed at 44.1 kHz, run at the doubled rate).
constexpr float kHighPassB0 = 0.99924386f, kHighPassB1 = -1.9984877f, kHighPassB2 = 0.99924386f;
// The numerator sums to 0, so this high-pass removes any constant offset that the asymmetric
// shaper leaves.
constexpr float kHighPassA1 = -1.9984854f, kHighPassA2 = 0.99848998f;
// Numerator and denominator both sum to about 0.9038, so a steady level passes this low-pass at
// gain 1.
constexpr float kLowPassB0 = 0.22593878f, kLowPassB1 = 0.45187756f, kLowPassB2 = 0.22593878f;
constexpr float kLowPassA1 = -0.49101844f, kLowPassA2 = 0.39477357f;

// One step of the half-band filter with its four-value history in h; the new output goes through
// RecursionState before it becomes history.
inline float Resample(Distortion::History& h, float x)
{
    const float y = RecursionState(x + 2.0f * h.mX1 + h.mX2 - kResampleA1 * h.mY1 - kResampleA2 * h.mY2);
    h.mX2 = h.mX1;
    h.mX1 = x;
    h.mY2 = h.mY1;
    h.mY1 = y;
    return y;
}

inline float Biquad(Distortion::History& h, float x, float b0, float b1, float b2, float a1, float a2)
{
    const float y = RecursionState(b0 * x + b1 * h.mX1 + b2 * h.mX2 - a1 * h.mY1 - a2 * h.mY2);
    h.mX2 = h.mX1;
    h.mX1 = x;
    h.mY2 = h.mY1;
    h.mY1 = y;
    return y;
}

// Soft above zero, linear below: the asymmetric curve of modes 2 and 3.
inline float AsymmetricShape(float x)
{
    // x = 1 gives 10 tanh(1) ≈ 7.62 while x = -1 gives -10: positive swings saturate at 10 and
    // negative ones grow without limit.
    return 10.0f * (x >= 0.0f ? std::tanh(x) : x);
}

// Signed square root.
inline float SignedRoot(float x)
{
    // Keeps the sign and compresses large values: 0.25 becomes 0.5 and -4 becomes -2.
    return x > 0.0f ? std::sqrt(x) : -std::sqrt(-x);
}
} // namespace

void Distortion::Init(KernelGlobals* globals, DistortionParameters* parameters, int instance)
{
    mHeader.Init(globals, parameters, ModuleKind::kDistortion, instance);
    // A fresh cache, so the first block computes the gain-smoothing coefficient for the current
    // rate.
    mGainSmoothing = RateCoefficient();
    // The output gain starts at 1, so the first block glides from 1 towards the parameter word.
    ResetState();
    // The fixed filters keep their 44.1 kHz coefficients at other rates.
    if (globals != nullptr && globals->mSampleRate != kDesignRate)
        SYLO_ASSERT(0);
}

void Distortion::ResetState()
{
    mOutputGain = 1.0f;
    mBias = 0.0f;
    std::memset(mPreFilter, 0, sizeof(mPreFilter));
    std::memset(mPreFilterPrevious, 0, sizeof(mPreFilterPrevious));
    std::memset(mUpSampler, 0, sizeof(mUpSampler));
    std::memset(mHighPass, 0, sizeof(mHighPass));
    std::memset(mLowPass, 0, sizeof(mLowPass));
    std::memset(mDownSampler, 0, sizeof(mDownSampler));
    std::memset(mShaped, 0, sizeof(mShaped));
    std::memset(mSmoothed, 0, sizeof(mSmoothed));
    mStateA = mStateB = 0.0f;
    mInputLevel = mOutputLevel = 0.0f;
    mReportedMode = -1;
}

void Distortion::Process(const ModuleInputs& inputs, ModuleOutputs& outputs)
{
    float* outA = outputs.mBuffer[0];
    float* outB = outputs.mBuffer[1];
    // A missing output raises the kernel error and the call writes nothing.
    if (outA == nullptr || outB == nullptr)
    {
        mHeader.mGlobals->RaiseKernelError(kKernelError_DistortionOutputsMissing);
        return;
    }
    // No shaper state is touched here, so the shapers' states do not advance during an unconnected
    // block.
    if (!inputs.HasAnyConnection())
    {
        std::memset(outA, 0, kBlock * sizeof(float));
        std::memset(outB, 0, kBlock * sizeof(float));
        return;
    }
    // The connection amounts are not applied: the graph feeds the shaper at full level.
    const float* inA = AudioInputOrSilence(inputs, 0);
    const float* inB = AudioInputOrSilence(inputs, 1);
    ProcessChain(inA, inB, outA, outB);
}

void Distortion::ProcessChain(const float* inA, const float* inB, float* outA, float* outB)
{
    // Checked again because the effect chain calls this entry directly, not through Process.
    if (outA == nullptr || outB == nullptr)
    {
        mHeader.mGlobals->RaiseKernelError(kKernelError_DistortionOutputsMissing);
        return;
    }
    const DistortionParameters& parameters = *static_cast<const DistortionParameters*>(mHeader.mParameters);
    const float drive = parameters.mDrive;
    const float damping = parameters.mDamping;
    const int32_t mode = parameters.mMode;

    // Per-block glide covering 0.25 of the remaining distance at 44.1 kHz, converted for other
    // rates by the cached coefficient; from 1 towards a word of 0.5, the first block gives 0.875.
    mOutputGain = DenormalGuard(mOutputGain + (parameters.mOutputGain - mOutputGain)
                                               * mGainSmoothing.For(kOutputGainSmoothing, mHeader.mGlobals->mSampleRate));

    const float* in[2] = {inA, inB};
    float* out[2] = {outA, outB};
    // The mode is read every block, so a change takes effect on the next block, and the new path
    // starts from the state it was last left in.
    switch (mode)
    {
    case 0:
    case 1:
        ProcessPreFiltered(mode, in, out, drive);
        break;
    case 2:
        ProcessOversampled(in, out, drive);
        break;
    case 3:
        ProcessAsymmetric(in, out, drive);
        break;
    case kProductMode:
        // At rest (silent states) a silent block leaves every state at +0 and gives +0.
        if (QuietShortcutsAllowed() && AllZero(inA, kBlock) && AllZero(inB, kBlock) && IsPositiveZero(mStateA) &&
            IsPositiveZero(mStateB) && IsPositiveZero(mInputLevel) && IsPositiveZero(mOutputLevel))
        {
            std::memset(outA, 0, kBlock * sizeof(float));
            std::memset(outB, 0, kBlock * sizeof(float));
            break;
        }
        ProcessNormalised(inA, inB, outA, outB, drive, damping);
        break;
    default:
        // No shaper of that number: reported once when the mode is entered, the signal passes.
        if (mReportedMode != mode)
        {
            // Remembering the mode makes the assertion fire once while the mode stays unsupported.
            mReportedMode = mode;
            if (mode == kModeCount)
                SYLO_ASSERT(mode != kModeCount);
            else
                SYLO_ASSERT(mode >= 0 && mode < kModeCount);
        }
        // Each sample reads both inputs before writing, so in-place blocks come through unchanged.
        for (int i = 0; i < kBlock; ++i)
        {
            const float a = inA[i], b = inB[i];
            outA[i] = a;
            outB[i] = b;
        }
        // Returns past the reset below, so the reported mode stays remembered.
        return;
    }
    // Any supported block clears the memory, so entering an unsupported mode again reports it
    // again.
    mReportedMode = -1;
}

void Distortion::ProcessPreFiltered(int mode, const float* in[2], float* out[2], float drive)
{
    const float sampleRate = mHeader.mGlobals->mSampleRate;
    float k, gain, bias;
    if (mode == 0)
    {
        // At 44.1 kHz k ≈ 0.11, so the pre-filter state moves about 89% of the way to each new
        // sample.
        k = std::pow(900.0f, -14400.0f / sampleRate);
        // drive 0.5 gives 0.095.
        gain = 0.15f * drive + 0.02f;
        bias = 0.0f;
    }
    else
    {
        // At 44.1 kHz k ≈ 5e-12, so the state follows the input almost exactly and the high band
        // is almost 0.
        k = std::pow(8000.0f, -128000.0f / sampleRate);
        const float d4 = 4.0f * drive;
        // drive 0.5: d4 = 2, gain = 0.3 x 16 + 0.015 = 4.815; the fourth power makes the top of
        // the drive range steep.
        gain = 0.3f * (d4 * d4) * (d4 * d4) + 0.015f;
        bias = 0.1f;
    }
    // The bias glides 0.03 of the way per block with no rate conversion, so switching between
    // modes 0 and 1 does not step the offset.
    mBias = DenormalGuard(SmoothTowards(mBias, bias, 0.03f));
    const float b = mBias;
    for (int c = 0; c < 2; ++c)
    {
        float s = mPreFilter[c];
        float sPrevious = mPreFilterPrevious[c];
        const float* x = in[c];
        float* y = out[c];
        for (int i = 0; i < kBlock; ++i)
        {
            const float v = x[i] * 0.1f;
            s = RecursionState(k * s + (1.0f - k) * v);
            const float hi = v - s;
            // p extrapolates the low band half a sample ahead from its last two values; hi is what
            // the low-pass removed, and it is mixed back in unshaped.
            const float p = 1.5f * s - 0.5f * sPrevious;
            sPrevious = s;
            // Mode 0 soft-clips the scaled low band around the bias; b is subtracted after the 0.1
            // output scale.
            if (mode == 0)
                y[i] = ((std::tanh(3000.0f * gain * p + b) + 1.1f * hi) * 0.1f - b) * 0.95f;
            else
            {
                // One-sided limit, no rounding.
                const float shaped = std::fmin(6000.0f * gain * p + 10.0f * drive, 0.7f);
                // The 10 x drive term shifts the curve upwards, so with more drive the 0.7 cap is
                // reached sooner.
                y[i] = ((shaped + 0.4f * hi) * 0.1f - b) * 0.95f;
            }
        }
        // The states are written back per channel, so the next block continues both the recursion
        // and the extrapolation without a jump.
        mPreFilter[c] = s;
        mPreFilterPrevious[c] = sPrevious;
    }
}

void Distortion::ProcessOversampled(const float* in[2], float* out[2], float drive)
{
    // The 100^drive factor spans 40 dB (0.1 to 10 before the resample scale); dividing the output
    // by 9^drive takes part of that back.
    const float inputScale = kResampleGain * 0.1f * std::pow(100.0f, drive);
    const float outputScale = kResampleGain * mOutputGain / std::pow(9.0f, drive);
    // Holds one channel at the doubled rate and is reused for the second channel.
    float oversampled[2 * kBlock];
    for (int c = 0; c < 2; ++c)
    {
        const float* x = in[c];
        for (int i = 0; i < kBlock; ++i)
        {
            // Sample and hold into the doubled rate.
            const float v = x[i] * inputScale;
            oversampled[2 * i] = Resample(mUpSampler[c], v);
            oversampled[2 * i + 1] = Resample(mUpSampler[c], v);
        }
        // Shaping, both fixed filters and the final tanh run at the doubled rate; the tanh bounds
        // each value to -1..1 before the output scale.
        for (float& u : oversampled)
        {
            float z = AsymmetricShape(u);
            z = Biquad(mHighPass[c], z, kHighPassB0, kHighPassB1, kHighPassB2, kHighPassA1, kHighPassA2);
            z = Biquad(mLowPass[c], z, kLowPassB0, kLowPassB1, kLowPassB2, kLowPassA1, kLowPassA2);
            u = std::tanh(z);
        }
        float* y = out[c];
        for (int i = 0; i < kBlock; ++i)
        {
            y[i] = Resample(mDownSampler[c], oversampled[2 * i] * outputScale);
            // The odd sample still passes through the filter to keep its history running, but only
            // the even outputs are kept: 2:1 decimation.
            Resample(mDownSampler[c], oversampled[2 * i + 1] * outputScale);
        }
    }
}

void Distortion::ProcessAsymmetric(const float* in[2], float* out[2], float drive)
{
    const float sampleRate = mHeader.mGlobals->mSampleRate;
    // alpha sets the cutoff of a bilinear one-pole low-pass and grows as the rate falls.
    const float alpha = std::tan(59690.26f / sampleRate);
    // Guards the divisions below; on failure this block's outputs are left unwritten.
    if (!SYLO_ASSERT(alpha + 1.0f != 0.0f))
        return;
    // With these, l = feed (z + zPrevious) - back l has gain 2 feed / (1 + back) = 1 at 0 Hz.
    const float feed = alpha / (alpha + 1.0f);
    const float back = (alpha - 1.0f) / (alpha + 1.0f);
    const double driveD = drive;
    // At drive 0 the gain is V / 0.85; at drive 0.5, 9^0.5 = 3 and 0.85 - 0.35 = 0.5 give V x 2/3,
    // with the sine term near 0.
    const float gain = static_cast<float>((1.0 + 0.2 * std::sin(-2.0 * M_PI * driveD)) *
                                          (static_cast<double>(mOutputGain) / std::pow(9.0, driveD)) /
                                          (0.85 - 0.7 * driveD));
    // A constant added after the tanh: -0.055 at drive 0, -0.125 at drive 0.5.
    const float offset = -(0.14f * drive + 0.055f);
    const float inputScale = 0.1f * std::pow(100.0f, drive);
    for (int c = 0; c < 2; ++c)
    {
        float zPrevious = mShaped[c];
        float l = mSmoothed[c];
        const float* x = in[c];
        float* y = out[c];
        for (int i = 0; i < kBlock; ++i)
        {
            const float z = AsymmetricShape(x[i] * inputScale);
            l = RecursionState((z + zPrevious) * feed - l * back);
            zPrevious = z;
            y[i] = gain * std::tanh(l) + offset;
        }
        // Both the previous shaped sample and the filter output persist, because the bilinear step
        // needs both.
        mShaped[c] = zPrevious;
        mSmoothed[c] = l;
    }
}

void Distortion::ProcessNormalised(const float* inA, const float* inB, float* outA, float* outB, float drive,
                                   float damping)
{
    // damping 0 gives g = 1, so the state jumps to its target each sample; damping near 1 makes
    // the state a slow one-pole low-pass.
    const float g = 1.0f - damping;
    float sA = mStateA, sB = mStateB;
    float inLevel = mInputLevel, outLevel = mOutputLevel;
    for (int i = 0; i < kBlock; ++i)
    {
        const float a = inA[i];
        const float b = inB[i];
        // Both level followers track |a| + |b| at 0.01 per sample, with no rate conversion.
        inLevel = RecursionState(inLevel + (std::fabs(a) + std::fabs(b) - inLevel) * 0.01f);
        // The target blends the input and its signed root by drive: drive 0 passes a, drive 1
        // gives the root; a = 0.25 at drive 0.5 gives 0.375.
        sA = RecursionState(sA + ((SignedRoot(a) - a) * drive + a - sA) * g);
        sB = RecursionState(sB + ((SignedRoot(b) - b) * drive + b - sB) * g);
        outLevel = RecursionState(outLevel + (std::fabs(sA) + std::fabs(sB) - outLevel) * 0.01f);
        // The output follows the input's level, whatever the shaper did to it.
        const float r = outLevel != 0.0f ? inLevel / outLevel : 1.0f;
        // r is 1 whenever the output follower is exactly 0.
        outA[i] = sA * r;
        outB[i] = sB * r;
    }
    // These recursions do not decay to 0 by themselves under flush-to-zero.
    mStateA = SettleToZero(sA);
    mStateB = SettleToZero(sB);
    mInputLevel = SettleToZero(inLevel);
    mOutputLevel = SettleToZero(outLevel);
}
} // namespace Sylo
