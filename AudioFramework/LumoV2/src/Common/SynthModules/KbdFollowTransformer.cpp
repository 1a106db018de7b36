/*
 * Turns the keyboard pitch on input 0 into a note position and writes, for each enabled output,
 * its curve read at that note, once per block. Process reads the parameter record through the
 * header that Init binds, so Init must run first.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/KbdFollowTransformer.h"

#include <cmath>

namespace Sylo
{
namespace
{
constexpr int kLast = KbdFollowTransformerParameters::kCurveLength - 1;

void ClearOutputs(ModuleOutputs& outputs)
{
    // Every output of this module is a control port: its four lanes are cleared.
    for (int k = 0; k < KbdFollowTransformer::kOutputCount; ++k)
        if (float* out = outputs.mBuffer[k])
            for (int l = 0; l < kControlLaneCount; ++l)
                out[l] = 0.0f;
}
} // namespace

void KbdFollowTransformer::Init(KernelGlobals* globals, KbdFollowTransformerParameters* parameters, int instance)
{
    mHeader.Init(globals, parameters, ModuleKind::kKbdFollowTransformer, instance);
}

float KbdFollowTransformer::ReadCurve(const float* curve, float note)
{
    // Clamped on both sides: below note 0 the first point holds (no extrapolation), above 127 the
    // last one.
    if (!(note > 0.0f))
        note = 0.0f;
    if (note > static_cast<float>(kLast))
        note = static_cast<float>(kLast);
    const int i = static_cast<int>(std::floor(note));
    const int j = i + 1 < kLast ? i + 1 : kLast;
    // This is linear interpolation. Note 60.25 reads curve[60] + 0.25 × (curve[61] − curve[60]).
    // At the clamped top, i and j are both kLast, so the last point comes back exactly.
    return curve[i] + (curve[j] - curve[i]) * (note - static_cast<float>(i));
}

void KbdFollowTransformer::Process(const ModuleInputs& inputs, ModuleOutputs& outputs)
{
    const auto* p = static_cast<const KbdFollowTransformerParameters*>(mHeader.mParameters);
    // When switched off or unbound, only each output's value lane is zeroed. A disconnected pitch
    // input, below, clears every lane through ClearOutputs.
    if (p == nullptr || p->mOn == 0)
    {
        for (int k = 0; k < kOutputCount; ++k)
            if (float* out = outputs.mBuffer[k])
                out[kControlValueLane] = 0.0f;
        return;
    }
    if (!inputs.IsConnected(0))
    {
        ClearOutputs(outputs);
        return;
    }
    // Pitch value 0 gives note 69, and 12/254 gives 81, an octave higher.
    const float note = inputs.mValue[0] * kSemitonesPerUnit + kReferenceNote;
    for (int k = 0; k < kOutputCount; ++k)
    {
        float* out = outputs.mBuffer[k];
        if (out == nullptr)
            continue;
        // A disabled row writes 0 rather than keeping its last value.
        out[kControlValueLane] = p->mOutputOn[k] != 0 ? ReadCurve(p->mCurves[k], note) : 0.0f;
    }
}
} // namespace Sylo
