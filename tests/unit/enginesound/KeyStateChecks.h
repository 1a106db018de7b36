#pragma once
// What the kernel still holds once every key is up, read from the processor's kernel: for tests
// that play keys and then check that nothing can keep sounding.
#include "tests/support/AssertCapture.h"
#include "tests/unit/enginesound/EngineSoundRig.h"

#include <string>
#include <vector>

namespace Sylo
{
class SoftwareAudioKernel;
}

namespace Sylo::TestSupport
{
SoftwareAudioKernel& KernelOf(EngineSoundRig& rig);

// With every key up: a key left in the slot's list or in the arpeggiator, a voice that still
// sounds, a kernel error. Empty when none is.
std::vector<std::string> NotesStillHeld(EngineSoundRig& rig);

// Renders what follows the release of every key of the plain sound (its release and a margin
// well within the second a released note may take) and returns what keeps a note: a note that
// still rings, a report, whatever NotesStillHeld finds.
std::vector<std::string> FaultsOnceEveryKeyIsUp(EngineSoundRig& rig, const AssertCapture& reports);
} // namespace Sylo::TestSupport
