/*
 * Checks, through the rig's processor kernel, what is left once every key is up. KernelOf casts
 * the processor's kernel to the software kernel. NotesStillHeld reads that kernel's error count,
 * slot 0's key list and arpeggiator, and every voice. FaultsOnceEveryKeyIsUp first renders the
 * release tail, then adds its own faults to NotesStillHeld's. An empty list means no fault.
 */
#include "tests/unit/enginesound/KeyStateChecks.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/SyloVoice.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloProgram.h"

namespace Sylo::TestSupport
{
SoftwareAudioKernel& KernelOf(EngineSoundRig& rig)
{
    return *static_cast<SoftwareAudioKernel*>(rig.Processor().GetKernel());
}

std::vector<std::string> NotesStillHeld(EngineSoundRig& rig)
{
    std::vector<std::string> faults;
    SoftwareAudioKernel& kernel = KernelOf(rig);
    if (kernel.Globals()->mKernelErrorCount != 0)
        faults.push_back("kernel errors");
    // A First() of -1 means slot 0's key list is empty.
    if (kernel.KeyEvents(0).First() != -1)
        faults.push_back("a key is left in the slot's list");
    if (Program* program = kernel.ProgramAt(0))
        if (static_cast<SyloProgram*>(program)->GetArpeggio().NoteCount() != 0)
            faults.push_back("a key is left in the arpeggiator");
    int sounding = 0;
    for (int v = 0; v < kKernelVoiceCount; ++v)
    {
        const int state = kernel.VoiceAt(v)->State();
        // A voice counts as sounding only with modules and a state from NOTE_ON through RESTART,
        // which relies on the enum's order.
        if (kernel.VoiceAt(v)->HasModules() && state >= kVoiceState_NOTE_ON && state <= kVoiceState_RESTART)
            ++sounding;
    }
    if (sounding != 0)
        faults.push_back("voices still sound with every key up");
    return faults;
}

std::vector<std::string> FaultsOnceEveryKeyIsUp(EngineSoundRig& rig, const AssertCapture& reports)
{
    constexpr double kSilence = 1e-4;
    // The release plus a 0.25 s margin lets a released note decay before the 0.1 s window measured
    // next.
    rig.Render(EngineSoundRig::kPlainSoundRelease + 0.25);
    std::vector<std::string> faults;
    if (Peak(rig.Render(0.1)) >= kSilence)
        faults.push_back("a note rings on after its release");
    if (reports.Count() > 0)
        faults.push_back("reported: " + reports.Reports()[0].mExpression);
    const std::vector<std::string> held = NotesStillHeld(rig);
    faults.insert(faults.end(), held.begin(), held.end());
    return faults;
}
} // namespace Sylo::TestSupport
