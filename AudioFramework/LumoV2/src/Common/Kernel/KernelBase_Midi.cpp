// MIDI input, sustain, pending notes. TODO(engine): not built yet; these bodies keep the frame
// running.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelBase.h"

namespace Sylo
{
void KernelBase::SustainAndArpStep()
{
    // TODO(engine): sustain ring and arpeggiator step of the pending notes
}

void KernelBase::NoteEvent(uint32_t midiWord, int slotIndex)
{
    // TODO(engine): key events of the slot
}

void KernelBase::ProcessPendingNotes()
{
    // TODO(engine): move the pending-note ring into the command ring
    mCommandFifo->Publish();
}

int KernelBase::ExecuteMidiWordCommand(uint32_t word)
{
    return 0; // TODO(engine): codes 18, 96, 97, 101
}

int KernelBase::ExecuteSustainCommand(uint32_t word)
{
    return 0; // TODO(engine): code 85
}
} // namespace Sylo

#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"

namespace Sylo
{
void SoftwareAudioKernel::HandleMidiMessage(const KernelEvent& event)
{
    // TODO(engine): host MIDI events by status byte
}
} // namespace Sylo
