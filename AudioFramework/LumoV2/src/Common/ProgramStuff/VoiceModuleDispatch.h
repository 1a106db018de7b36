#pragma once
// What the voices need from the program's graph and from the module dispatch: the layout of a
// voice (its modules in render order, its buffer needs) and the module code a voice calls.
#include "AudioFramework/LumoV2/src/Common/Kernel/SyloVoice.h"

namespace Sylo
{
class ConnectionManager;

// The voice modules of the graph in render order, with the audio- and control-rate outputs that
// one voice needs.
VoiceLayout VoiceLayoutFromGraph(const ConnectionManager& graph);

// The module code of the voices: initialisation, release, buffers and inputs from the slot's
// program graph, processing by kind (the VCAs write the voice-mix pair).
const VoiceModuleOps& ProgramVoiceModuleOps();
} // namespace Sylo
