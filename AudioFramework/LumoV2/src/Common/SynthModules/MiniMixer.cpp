#include "AudioFramework/LumoV2/src/Common/SynthModules/MiniMixer.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"

#include <cstring>
#include <xmmintrin.h>

namespace Sylo
{
namespace
{
constexpr int kBlock = kKernelBlockSize;
static_assert(kBlock % 4 == 0, "the sum runs four samples at a time");
} // namespace

void MiniMixer::Init(KernelGlobals* globals, MiniMixerParameters* parameters, int instance)
{
    const bool keepState = mHeader.KeepsState();
    mHeader.Init(globals, parameters, ModuleKind::kMiniMixer, instance);
    if (!keepState)
        std::memset(mGains, 0, sizeof(mGains));
}

void MiniMixer::Process(const ModuleInputs& inputs, ModuleOutputs& outputs)
{
    KernelGlobals& globals = *mHeader.mGlobals;
    const MiniMixerParameters& parameters = *static_cast<const MiniMixerParameters*>(mHeader.mParameters);
    float* out = outputs.mBuffer[0];

    // A mixer without an output buffer is a broken voice.
    if (out == nullptr)
    {
        globals.RaiseKernelError(kKernelError_MixerOutputMissing);
        return;
    }
    if (!inputs.HasAnyConnection())
    {
        std::memset(out, 0, sizeof(float) * kBlock);
        return;
    }

    float levelFactor = inputs.IsConnected(kLevelInput) ? inputs.mValue[kLevelInput] * 4.0f + 1.0f : 1.0f;
    if (!(levelFactor > 0.0f))
        levelFactor = 0.0f;

    const float* sources[kAudioInputCount];
    float newGains[kAudioInputCount];
    int active = 0;
    int activeIndex[kAudioInputCount];
    for (int k = 0; k < kAudioInputCount; ++k)
    {
        const bool connected = inputs.IsConnected(k) && inputs.mAudio[k] != nullptr;
        sources[k] = connected ? inputs.mAudio[k] : nullptr;
        newGains[k] = connected ? parameters.mLevels[k] * inputs.mAudioGain[k] * levelFactor : 0.0f;
        if (mHeader.IsFirstBlock())
            mGains[k] = newGains[k];
        // An input that is silent (no source) adds nothing; one whose gain stays 0 neither.
        if (connected && (newGains[k] != 0.0f || mGains[k] != 0.0f))
            activeIndex[active++] = k;
    }

    // Gains ramp linearly and reach the new gain on the last sample, so a level change never clicks.
    // Each sample is the sum from 0 of the active inputs in input order; four samples at a time,
    // so that the sum stays in a register instead of going through the output once per input.
    __m128 start[kAudioInputCount];
    __m128 step[kAudioInputCount];
    for (int a = 0; a < active; ++a)
    {
        const int k = activeIndex[a];
        start[a] = _mm_set1_ps(mGains[k]);
        step[a] = _mm_set1_ps((newGains[k] - mGains[k]) * (1.0f / kBlock));
    }
    const __m128 four = _mm_set1_ps(4.0f);
    __m128 position = _mm_setr_ps(1.0f, 2.0f, 3.0f, 4.0f); // i + 1, exact
    for (int i = 0; i < kBlock; i += 4)
    {
        __m128 sum = _mm_setzero_ps();
        for (int a = 0; a < active; ++a)
        {
            const __m128 gain = _mm_add_ps(start[a], _mm_mul_ps(position, step[a]));
            sum = _mm_add_ps(sum, _mm_mul_ps(gain, _mm_loadu_ps(sources[activeIndex[a]] + i)));
        }
        _mm_storeu_ps(out + i, sum);
        position = _mm_add_ps(position, four);
    }
    std::memcpy(mGains, newGains, sizeof(mGains));
}
} // namespace Sylo
