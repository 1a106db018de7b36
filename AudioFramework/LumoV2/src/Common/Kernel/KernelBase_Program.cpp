// Programs and module dispatch. TODO(engine): not built yet; these bodies keep the frame running.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelBase.h"

namespace Sylo
{
void KernelBase::CreatePrograms()
{
    // TODO(engine): one program for slot 0
}

void KernelBase::DeletePrograms()
{
    // TODO(engine)
}

int KernelBase::ExecuteKeyTriggerCommand(uint32_t word)
{
    return 0; // TODO(engine): code 66
}

void KernelBase::OnModuleParamsStored(int programSlotNumber, int moduleSlot, const uint8_t* fields,
                                      const uint32_t* oldValues, int count, bool takeOver)
{
    // TODO(engine): ZonesConfig zone value, Multi note priority and restart, Arpeggio on/off
}

void KernelBase::ResetModulesForSampleRate()
{
    // TODO(engine): sample-rate reset of every module of the slot's program
}
} // namespace Sylo

#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"

namespace Sylo
{
const float* SoftwareAudioKernel::GetProgramOutput(int channel)
{
    if (channel != 0 && channel != 1)
        return nullptr;
    // TODO(engine): the program's left/right output block while the slot plays
    return mSilence;
}

void SoftwareAudioKernel::ProcessProgram(int pass)
{
    // TODO(engine): the program's pass 0 (before the voices) and pass 1 (effect chain)
}

int SoftwareAudioKernel::SetProgramOption(int option, int value)
{
    // TODO(engine): options 0-2 the effect switches, 3 the sustain of slot 0
    return option >= 0 && option <= 3 ? 0 : -1;
}
} // namespace Sylo
