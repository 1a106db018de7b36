// Voices and voice allocation. TODO(engine): not built yet; these bodies keep the frame running.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelBase.h"

namespace Sylo
{
void KernelBase::CreateVoices()
{
    // TODO(engine): the 32 voices
}

void KernelBase::DeleteVoices()
{
    // TODO(engine)
}

void KernelBase::KeyEventsToVoices(int slotIndex)
{
    // TODO(engine): new key events of the slot become voice commands
}

void KernelBase::VoiceEndOfBlock()
{
    // TODO(engine)
}

void KernelBase::KeyEventsEndOfBlock()
{
    // TODO(engine)
}

int KernelBase::ExecuteVoiceCommand(const uint32_t* words, int count)
{
    return 0; // TODO(engine): codes 26, 27, 49, 51, 76, 78, 80, 82, 99, 100
}

void KernelBase::UpdateVoiceCost(int slotIndex, uint32_t costWord)
{
    // TODO(engine): the slot's voice-cost record and the kernel's total cost
}
} // namespace Sylo

#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"

namespace Sylo
{
void SoftwareAudioKernel::ProcessVoices()
{
    // TODO(engine): render the sounding voices of the slot into its voice-mix pair
}
} // namespace Sylo
