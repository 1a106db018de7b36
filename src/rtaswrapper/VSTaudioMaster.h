#pragma once
// The host side of the VST 2.4 interface: the callback that the hosted plug-ins call, and the
// process-wide list of live linkers through which it finds the instance that calls.
#include "PlatformLayers/vst2/VstInterface.h"

#include <cstdint>

namespace Sylo
{
class CVST2HostLinker;

Vst2::VstIntPtr VstAudioMasterCallback(Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstInt32 index,
                                       Vst2::VstIntPtr value, void* ptr, float opt);

// Copies every parameter value of the instance into its control.
void UpdateDisplayControls(CVST2HostLinker* linker);

// The process-wide list of linkers, in order of construction. Changed on the main thread;
// searched from any thread (the render thread included) without a lock: each entry pairs the
// instance's AEffect with its linker, so a search never touches another linker.
namespace LinkerList
{
constexpr int kCapacity = 256;
// False when the list is full (the instance then gets no answers from the host).
bool Add(CVST2HostLinker* linker, Vst2::AEffect* effect);
// False when the linker is not in the list.
bool Remove(CVST2HostLinker* linker);
CVST2HostLinker* Find(const Vst2::AEffect* effect);
int Count();
} // namespace LinkerList
} // namespace Sylo
