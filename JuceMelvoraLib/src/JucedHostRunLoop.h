#pragma once
// The one handler of the process that lets hosts' run loops drive the GUI toolkit on Linux. The
// first editor attached to a frame with a run loop makes the host's thread the toolkit's message
// thread (the plug-in's own message thread stops); the toolkit's file descriptors are registered
// with that loop and dispatched when they are readable. When the last such editor is removed the
// own thread takes over again. Host GUI thread only.
#include "pluginterfaces/gui/iplugview.h"

namespace Sylo
{
namespace JucedHostRunLoop
{
// The run loop of a host frame with a reference for the caller, or none (a frame without run loop
// keeps the own thread).
Steinberg::Linux::IRunLoop* GetRunLoop(Steinberg::IPlugFrame* frame);

// An attached editor starts and stops using a run loop (calls balanced per loop).
void Attach(Steinberg::Linux::IRunLoop* loop);
void Detach(Steinberg::Linux::IRunLoop* loop);

// Number of run loops currently attached in the process.
int AttachedCount();
} // namespace JucedHostRunLoop
} // namespace Sylo
