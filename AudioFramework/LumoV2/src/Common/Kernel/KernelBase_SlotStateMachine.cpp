// The program slot state machine. TODO(engine): the slot machine is not built yet; these bodies
// keep the frame running (the slot stays where the commands put it).
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelBase.h"

namespace Sylo
{
SlotStepResult KernelBase::StepSlotStateMachine()
{
    return {}; // TODO(engine): advance the slot word once per block
}

void KernelBase::StopSlot(int slotNumber, int flag, int argument)
{
    // TODO(engine): fade out, drain, clear; sets mLoadInProgress / mSlotStopPending
}

void KernelBase::ResetSlot(int slotNumber)
{
    // TODO(engine): fade out and restart a playing slot
}

int KernelBase::LoadProgramIntoSlot(int slotNumber, int argument)
{
    // TODO(engine): reserve resources, write the load step (code 94) in front of the ring
    mResourceChanged = true;
    return 0;
}

void KernelBase::LoadProgramStep(int slotIndex)
{
    // TODO(engine): initialise the program, voice-mix buffers, program present
}

void KernelBase::ClearProgram(int slotNumber)
{
    // TODO(engine): release the program's modules and clear the live block
}

void KernelBase::UnloadSlot(int slotNumber)
{
    // TODO(engine): unload flag, clear the live block
}
} // namespace Sylo
