#pragma once
// The keyboard-follow transformer (module kind 38, voice slot 7): sixteen 128-point curves indexed
// by the played note, each on one control output, read once per block. Input 0: the keyboard's
// pitch (0 at note 69, 1/254 per semitone). Outputs 0-15: control values (rows 0-5 assignable,
// 6-11 the second connections of some destinations).
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleIo.h"
#include "AudioFramework/generated/SyloModulePoolTable.h"

namespace Sylo
{
struct KbdFollowTransformer
{
    static constexpr int kInputCount = 1;
    static constexpr int kOutputCount = KbdFollowTransformerParameters::kOutputCount;
    static constexpr float kReferenceNote = 69.0f;
    static constexpr float kSemitonesPerUnit = 254.0f;

    ModuleHeader mHeader;

    void Init(KernelGlobals* globals, KbdFollowTransformerParameters* parameters, int instance);
    void Process(const ModuleInputs& inputs, ModuleOutputs& outputs);

    // A curve read at a note position, linear between its points; positions outside 0..127 (and
    // a position that is not a number) read the nearest end.
    static float ReadCurve(const float* curve, float note);
};
static_assert(sizeof(KbdFollowTransformer) <= kModulePoolRecordBytes[8], "keyboard follow fits its pool element");
} // namespace Sylo
