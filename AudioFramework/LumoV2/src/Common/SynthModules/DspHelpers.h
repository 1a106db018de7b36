#pragma once
// Small pieces shared by the DSP modules: constants, clamping, the silent input, the denormal
// guard, the noise generator and the noise seed, one-pole smoothing.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelConstants.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleIo.h"

#include <cmath>
#include <cstdint>

namespace Sylo
{
class KernelGlobals;

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 6.28318530717958647692f;

// The value limited to lo..hi (a NaN passes through unchanged).
inline float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// One block of silence, read in place of an audio input that has nothing connected.
inline constexpr float kSilentBlock[kKernelBlockSize] = {};

// The block arriving at an audio-rate input, or silence when nothing is connected to it.
inline const float* AudioInputOrSilence(const ModuleInputs& inputs, int input)
{
    return inputs.IsConnected(input) && inputs.mAudio[input] != nullptr ? inputs.mAudio[input] : kSilentBlock;
}

// A recursive state written as value + 1e-25 - 1e-25: tiny values become exactly 0 instead of
// decaying through the slow denormal range. Needs IEEE single-precision arithmetic: without
// -ffast-math the compiler may not fold the two steps away.
inline float DenormalGuard(float value)
{
    return (value + 1e-25f) - 1e-25f;
}

// A state that a block's recursion left under 1e-30 (some 600 dB down) becomes +0. With
// flush-to-zero a recursion of the form x += (target - x) * k stops moving once its step falls
// under the smallest normal number, and would hold a value of about 1e-36 for good: the stage
// would never be at rest again. Larger values are left exactly as they are.
inline float SettleToZero(float value)
{
    return std::fabs(value) < 1e-30f ? 0.0f : value;
}

// The kernel renders every block with flush-to-zero and denormals-are-zero on (the SSE control
// register, set at the start of each block), so a decaying recursion drops to 0 by itself there.
#if defined(__SSE__) || defined(__x86_64__)
#define SYLO_KERNEL_FLUSHES_DENORMALS 1
#else
#define SYLO_KERNEL_FLUSHES_DENORMALS 0
#endif

// Turns the kernel's floating-point mode on for the calling thread (where it exists), for code
// that runs modules outside the kernel's blocks and should hear them as the kernel does.
void SetKernelFloatingPointMode();

// The state that a per-sample recursion carries to its next sample. Modules run only inside the
// kernel's blocks; where those flush denormals, the state needs nothing (a guard there would only
// lengthen the recursion's chain of dependent operations), elsewhere it goes through DenormalGuard.
// Per-block recursions keep DenormalGuard itself: it costs nothing there and holds without the
// kernel's mode.
inline float RecursionState(float value)
{
#if SYLO_KERNEL_FLUSHES_DENORMALS
    return value;
#else
    return DenormalGuard(value);
#endif
}

// The engine's 32-bit linear congruential noise generator.
struct LcgNoise
{
    uint32_t mState;

    static constexpr uint32_t kMultiplier = 196314165u;
    static constexpr uint32_t kIncrement = 907633515u;

    uint32_t Next()
    {
        mState = mState * kMultiplier + kIncrement;
        return mState;
    }
    // Moves on by `steps` values at once: the same state as `steps` calls of Next.
    template <uint32_t steps>
    void Skip()
    {
        constexpr Jump jump = JumpOf(steps);
        mState = mState * jump.mMultiplier + jump.mIncrement;
    }
    // The state read as a signed 32-bit integer x 2^-31: -1..1.
    float Signed() const { return static_cast<float>(static_cast<int32_t>(mState)) * (1.0f / 2147483648.0f); }
    // The state read as an unsigned 32-bit integer x 2^-31: 0..2.
    float Unsigned() const { return static_cast<float>(mState) * (1.0f / 2147483648.0f); }

private:
    // n steps of x -> a x + c, composed: x -> A x + C (modulo 2^32).
    struct Jump
    {
        uint32_t mMultiplier;
        uint32_t mIncrement;
    };
    static constexpr Jump JumpOf(uint32_t steps)
    {
        Jump jump{1u, 0u};
        for (uint32_t i = 0; i < steps; ++i)
            jump = {jump.mMultiplier * kMultiplier, jump.mIncrement * kMultiplier + kIncrement};
        return jump;
    }
};

// A fresh noise seed: the low 32 bits of the monotonic clock minus the kernel's start count.
uint32_t NoiseSeedFromClock(const KernelGlobals& globals);

// For checks that compare renders bit for bit: while fixed, every fresh noise seed counts up from
// `first` instead of reading the clock. Off in the product; a test turns it off when it is done.
void FixNoiseSeeds(bool fixed, uint32_t first = 1u);

// The rate at which the engine's per-block laws were set: 32-sample blocks at 44.1 kHz.
constexpr float kReferenceSampleRate = 44100.0f;

// A one-pole coefficient applied once per block (or per sample) that was set for 44.1 kHz, for
// another rate, so that the law keeps its time constant in seconds: 1 - (1 - c)^(44100 / rate).
// Exactly c at 44.1 kHz; 1 stays 1.
float RateIndependentCoefficient(float coefficient, float sampleRate);

// RateIndependentCoefficient remembered for the coefficient and rate it was last asked for: the
// power is computed again only when either changes (a per-block law at a rate other than
// 44.1 kHz would otherwise pay for it every block).
class RateCoefficient
{
public:
    float For(float coefficient, float sampleRate)
    {
        if (coefficient != mCoefficient || sampleRate != mRate)
        {
            mValue = RateIndependentCoefficient(coefficient, sampleRate);
            mCoefficient = coefficient;
            mRate = sampleRate;
        }
        return mValue;
    }

private:
    float mCoefficient = -1.0f;
    float mRate = 0.0f;
    float mValue = 0.0f;
};

// The same bit pattern: +0 and -0 differ, a NaN equals its own copy. For caches of values
// worked out from a float that must give back exactly what working it out again would.
inline bool SameBits(float a, float b)
{
    uint32_t wordA;
    uint32_t wordB;
    __builtin_memcpy(&wordA, &a, sizeof(wordA));
    __builtin_memcpy(&wordB, &b, sizeof(wordB));
    return wordA == wordB;
}

// True when every value is finite (no NaN, no infinity): no value has every exponent bit set.
// Bits rather than arithmetic, so that the values are looked at side by side instead of through
// a chain of dependent additions.
inline bool AllFinite(const float* values, int count)
{
    constexpr uint32_t kExponent = 0x7F800000u;
    uint32_t nonFinite = 0;
    for (int i = 0; i < count; ++i)
    {
        uint32_t word;
        __builtin_memcpy(&word, &values[i], sizeof(word));
        nonFinite |= (word & kExponent) == kExponent ? 1u : 0u;
    }
    return nonFinite == 0;
}

// Replaces every non-finite value by 0; the number replaced.
inline int ScrubNonFinite(float* values, int count)
{
    int replaced = 0;
    for (int i = 0; i < count; ++i)
        if (!(values[i] * 0.0f == 0.0f))
        {
            values[i] = 0.0f;
            ++replaced;
        }
    return replaced;
}

// True when every value is 0 (of either sign).
inline bool AllZero(const float* values, int count)
{
    bool zero = true;
    for (int i = 0; i < count; ++i)
        zero &= values[i] == 0.0f;
    return zero;
}

// True when every value is +0 (no bit set): silence that leaves no sign of zero behind in what
// is computed from it.
inline bool AllPositiveZero(const float* values, int count)
{
    uint32_t bits = 0;
    for (int i = 0; i < count; ++i)
    {
        uint32_t word;
        __builtin_memcpy(&word, &values[i], sizeof(word));
        bits |= word;
    }
    return bits == 0;
}
inline bool IsPositiveZero(float value)
{
    return AllPositiveZero(&value, 1);
}

// The effects and the output stage take a shortcut through a block in which they are at rest
// (silent state, silent input): they skip the sample loops whose every result is known to be 0
// and keep the rest of their state moving exactly as the loops would. Tests turn the shortcut
// off to compare both ways sample for sample; it is on in the product.
void AllowQuietShortcuts(bool allowed);
bool QuietShortcutsAllowed();

// One-pole smoothing step: state moves by coefficient x (target - state).
inline float SmoothTowards(float state, float target, float coefficient)
{
    return state + (target - state) * coefficient;
}
} // namespace Sylo

namespace Sylo
{
// sin(2 pi x) for any finite x, to within about 1e-7: an odd polynomial after folding the phase
// into a quarter period. Cheap enough for per-sample use.
inline float SinTwoPi(float phase)
{
    float y = phase - static_cast<float>(static_cast<int>(phase)); // -1..1
    y = y < 0.0f ? y + 1.0f : y;                                   // 0..1
    y -= 0.5f;                                                      // sin(2 pi x) = -sin(2 pi y)
    y = y > 0.25f ? 0.5f - y : (y < -0.25f ? -0.5f - y : y);        // -0.25..0.25, same sine
    const float z = y * 6.28318530718f;
    const float z2 = z * z;
    const float s = z * (1.0f + z2 * (-1.6666667e-1f + z2 * (8.3333333e-3f + z2 * (-1.9841270e-4f
                      + z2 * (2.7557319e-6f + z2 * (-2.5052108e-8f))))));
    return -s;
}
} // namespace Sylo
