#include "AudioFramework/LumoV2/src/Common/SynthModules/MiniMixer.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"

#include <cstring>

namespace Sylo
{
namespace
{
constexpr int kBlock = kKernelBlockSize;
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
    std::memset(out, 0, sizeof(float) * kBlock);
    for (int a = 0; a < active; ++a)
    {
        const int k = activeIndex[a];
        const float* in = sources[k];
        const float start = mGains[k];
        const float step = (newGains[k] - start) * (1.0f / kBlock);
        for (int i = 0; i < kBlock; ++i)
            out[i] += (start + static_cast<float>(i + 1) * step) * in[i];
    }
    std::memcpy(mGains, newGains, sizeof(mGains));
}
} // namespace Sylo
