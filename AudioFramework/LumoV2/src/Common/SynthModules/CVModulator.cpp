/*
 * Once per block, turns its inputs into a control pair of value and depth. With nothing connected,
 * the value is a constant from the offset and scale. When connected, the signal is scaled by
 * depth, bias and scale, faded in after each rising retrigger, offset, and clamped to [-1, 1]. The
 * header word's gate bit carries the retrigger's state from one block to the next.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/CVModulator.h"

#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"

namespace Sylo
{
void CVModulator::Init(KernelGlobals* globals, CVModulatorParameters* parameters, int instance)
{
    mHeader.Init(globals, parameters, ModuleKind::kCVModulator, instance);
    // With the bit clear, a retrigger that is already on in the first block counts as rising.
    mHeader.mHeaderWord &= ~ModuleHeader::kGateAnyOnBit;
    mFade = 0.0f;
}

void CVModulator::Process(const ModuleInputs& inputs, ModuleOutputs& outputs)
{
    const CVModulatorParameters& parameters = *static_cast<const CVModulatorParameters*>(mHeader.mParameters);
    const float scale = parameters.mScale;
    const float offset = parameters.mOffset;
    const float bias = parameters.mBias;
    const float rate = parameters.mFadeRate;

    float value;
    float depth;
    if (!inputs.HasAnyConnection())
    {
        // For example, offset 0.75 and scale 1 give 0.5, and offset 0.5 gives 0. This path is not
        // clamped.
        value = (offset - 0.5f) * 2.0f * scale;
        depth = 0.5f;
    }
    else
    {
        float signal = inputs.IsConnected(0) ? inputs.mValue[0] : 0.0f;
        // An unconnected depth counts as 1, so the depth lane is 0.5 x scale.
        const float depthInput = inputs.IsConnected(1) ? inputs.mValue[1] : 1.0f;
        depth = depthInput * 0.5f * scale;
        if (inputs.IsConnected(2))
        {
            // A rising retrigger restarts the fade from 0; like every gate, decided on the
            // connections' sources, not on their amount-scaled sum.
            const bool on = inputs.mGateAnyOn[2];
            const bool wasOn = (mHeader.mHeaderWord & ModuleHeader::kGateAnyOnBit) != 0;
            if (on)
                mHeader.mHeaderWord |= ModuleHeader::kGateAnyOnBit;
            else
                mHeader.mHeaderWord &= ~ModuleHeader::kGateAnyOnBit;
            // Only a rising edge restarts the fade. Otherwise SmoothTowards carries it towards 1
            // at the record's fade rate.
            if (on && !wasOn)
                mFade = 0.0f;
            else
                mFade = SmoothTowards(mFade, 1.0f, rate);
            signal *= mFade;
        }
        // For example, bias 0.5, depth 1, scale 1, signal 0.4 and offset 0.5 give (0 + 1) x 0.4 +
        // 0 = 0.4.
        value = Clamp((2.0f * bias - 1.0f + depthInput) * scale * signal + (offset - 0.5f) * 2.0f, -1.0f, 1.0f);
    }
    // Without an output buffer nothing is written, but the fade and gate state have still
    // advanced.
    if (float* out = outputs.mBuffer[0])
    {
        out[kControlValueLane] = value;
        out[kControlDepthLane] = depth;
    }
}
} // namespace Sylo
