#pragma once
// A voice's module graph compiled for rendering: for each module of the layout its process
// function, its record, its output buffers, and the connections that feed its inputs with their
// source buffers, in input order. Compiled when the voice's modules, slot or program graph change
// (never allocating: the arrays are fixed), so that a block only sums the connections' values and
// calls the modules. Amounts and polarities are read from the connections each block, so a knob
// that changes them does not make the plan stale.
#include "AudioFramework/LumoV2/src/Common/Kernel/AnalogBufferPool.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleIo.h"

#include <cstdint>

namespace Sylo
{
struct Connection;
struct ParameterRecordHeader;

using PlannedProcessFn = void (*)(void* module, const ModuleInputs& inputs, ModuleOutputs& outputs);
// The first part of a module's block when the kernel runs that kind for several voices together:
// it takes the inputs and leaves what the rest of the block needs in the plan's group scratch.
// False when the block ends there (nothing waits for the group).
using PlannedBeginFn = bool (*)(void* module, const ModuleInputs& inputs, void* scratch);

// How a connection's source value is read besides its buffer.
enum PlannedSourceRole : uint8_t
{
    kPlannedSource_Plain = 0,
    kPlannedSource_VoicePressure = 1, // the program's pressure output: the voice's own pressure when it has one
    kPlannedSource_Optional = 2,      // an input that adds nothing while its source reads as absent
};

struct PlannedSource
{
    const Connection* mConnection = nullptr;
    const SignalBuffer* mSource = nullptr;
    uint8_t mRole = kPlannedSource_Plain;
    // The source is an audio block: a buffer keeps its kind for as long as it is connected.
    bool mAudio = false;
};

struct PlannedModule
{
    static constexpr int kMaxInputs = ModuleInputs::kMaxInputs;

    PlannedProcessFn mProcess = nullptr;
    PlannedBeginFn mBeginGrouped = nullptr; // set for the kinds that run grouped
    // The module's record: a module whose record shows no leaving connection renders nothing.
    const ParameterRecordHeader* mRecord = nullptr;
    bool mWritesVoiceMix = false;      // a VCA: its outputs are the slot's voice-mix pair
    uint8_t mInputSpan = 0;            // inputs summed (highest connected input + 1, at most kMaxInputs)
    uint8_t mFirstSource = 0;          // index of its first source in the plan's sources
    uint8_t mCounts[kMaxInputs] = {};  // connections arriving at each input
    // Audio inputs whose summed value and gate states the module never reads (one bit per
    // input): they only get their first audio source, without the block means.
    uint8_t mAudioOnlyInputs = 0;
    // For each audio-only input, its first audio source as an index past mFirstSource (-1: none).
    int8_t mFirstAudioSource[kMaxInputs] = {-1, -1, -1, -1, -1, -1, -1, -1};
    ModuleOutputs mOutputs;
};

struct VoicePlan
{
    static constexpr int kMaxModules = 20;
    static constexpr int kMaxSources = 80;
    static constexpr int kGroupScratchBytes = 64;

    bool mValid = false;
    const void* mGraph = nullptr;      // the graph compiled from, and its generation then
    uint32_t mGeneration = 0;
    PlannedModule mModules[kMaxModules]; // by layout position
    PlannedSource mSources[kMaxSources];
    // The module whose block waits for its group (-1: none) and what it left for it.
    int8_t mPendingPosition = -1;
    // The waiting module's sample loop runs with its group into the group block; ready: it has
    // run (a kind whose block is finished in the voice's own turn keeps its result there until then).
    bool mGroupBlockReady = false;
    alignas(16) unsigned char mGroupScratch[kGroupScratchBytes] = {};
    alignas(16) float mGroupBlock[kKernelBlockSize] = {};
};
} // namespace Sylo
