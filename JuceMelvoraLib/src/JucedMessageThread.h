#pragma once
// The GUI toolkit's message loop inside a plug-in on Linux. A host has no loop of its own that
// the toolkit could use until it hands an editor its run loop, yet posted GUI messages (and preset
// jobs) must complete with no editor open. So the plug-in runs the loop on a thread of its own,
// which is the toolkit's message thread while it runs; an editor that gets the host's run loop
// suspends it and dispatches from the host's thread instead.
namespace Sylo
{
namespace JucedMessageThread
{
// Brings the toolkit up on the calling thread and starts the plug-in's message thread. Balanced
// by ShutdownToolkit; only the first call of a pair does anything.
void InitialiseToolkit();
// Stops the message thread and shuts the toolkit down on the calling thread.
void ShutdownToolkit();

bool IsToolkitInitialised();
// The plug-in's own message thread is running (and is the toolkit's message thread).
bool IsRunning();

// Host run loop: the calling thread becomes the message thread and the own thread stops (one
// call per attached loop, balanced by ResumeOwnThread).
void SuspendForHostRunLoop();
void ResumeOwnThread();
// Called from the host's run loop: dispatches every pending toolkit message.
void DispatchPendingMessages();
} // namespace JucedMessageThread
} // namespace Sylo
