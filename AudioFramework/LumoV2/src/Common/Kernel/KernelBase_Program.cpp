// The kernel's side of the program: its output, its two passes, the program options, the key
// trigger, the module-parameter side effects that restart the slot, the sample-rate reset.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelBase.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelRecordFields.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/Program.h"

namespace Sylo
{
namespace
{
// Bits of the Multi's voice word whose change restarts the slot: the voice-count override flag
// (16), the voice count (17-23) and the play mode (24-27).
constexpr uint32_t kRestartVoiceWordMask = 0x0FFF0000u;

// The program renders while the slot plays, and on through a fade-out.
bool ProgramRenders(uint32_t slotWord, const Program* program)
{
    if (program == nullptr || !program->IsSetUp())
        return false;
    return SlotIsPlaying(slotWord) || program->IsFading();
}
} // namespace

void KernelBase::CreatePrograms()
{
}

void KernelBase::DeletePrograms()
{
    for (Program*& program : mProgram)
    {
        delete program;
        program = nullptr;
    }
}

int KernelBase::ExecuteKeyTriggerCommand(uint32_t word)
{
    const int slot = static_cast<int>(CommandByte1(word) & 0x0F);
    if (slot >= mSlotCount || (mSlotWord[slot] & kSlotStateMask) != kSlotState_Running || mProgram[slot] == nullptr)
        return 0;
    mProgram[slot]->SetKeyTrigger(static_cast<int>(CommandByte2(word)));
    return 0;
}

void KernelBase::OnModuleParamsStored(int programSlotNumber, int moduleSlot, const uint8_t* fields,
                                      const uint32_t* oldValues, int count, bool)
{
    if (fields == nullptr || oldValues == nullptr)
        return;
    void* record = mGlobals->mProgramData->FindParameterRecord(programSlotNumber, moduleSlot);
    if (record == nullptr)
        return;
    bool restart = false;
    bool arpeggiatorSwitchedOn = false;
    for (int i = 0; i < count; ++i)
    {
        const uint32_t now = *RecordField(record, fields[i]);
        if (moduleSlot == kModuleSlot_Multi && programSlotNumber == 0 && fields[i] == kMultiVoiceWordField)
            restart = restart || ((now ^ oldValues[i]) & kRestartVoiceWordMask) != 0;
        else if (moduleSlot == kModuleSlot_Arpeggio && programSlotNumber == 1 && fields[i] == kArpeggioFlagsField)
            arpeggiatorSwitchedOn = arpeggiatorSwitchedOn || ((now & ~oldValues[i]) & kArpeggioOnBit) != 0;
    }
    if (!restart && !arpeggiatorSwitchedOn)
        return;
    // Keys pressed with the restart are pressed again once the slot plays, unless they are the
    // notes of an arpeggiator that stays on: it keeps its own keys, and would take its notes for
    // keys pressed that nothing ever releases.
    void* arpeggio = mGlobals->mProgramData->FindParameterRecord(1, kModuleSlot_Arpeggio);
    const bool arpeggiatorPlays = arpeggio != nullptr && (*RecordField(arpeggio, kArpeggioFlagsField) & kArpeggioOnBit);
    RestartSlot(0, arpeggiatorSwitchedOn || !arpeggiatorPlays);
}

void KernelBase::ResetModulesForSampleRate()
{
    for (Program* program : mProgram)
    {
        if (program == nullptr)
            continue;
        for (int slot = 0; slot < kModuleSlotCount; ++slot)
            ResetForSampleRate(program->GetModule(slot));
    }
}

const float* SoftwareAudioKernel::GetProgramOutput(int channel)
{
    if (channel != 0 && channel != 1)
        return nullptr;
    Program* program = mProgram[0];
    if (!ProgramRenders(mSlotWord[0], program))
        return mSilence;
    float* left = nullptr;
    float* right = nullptr;
    program->GetOutputData(&left, &right);
    const float* out = channel == 0 ? left : right;
    return out != nullptr ? out : mSilence;
}

void SoftwareAudioKernel::ProcessProgram(int pass)
{
    for (int s = 0; s < mSlotCount; ++s)
    {
        Program* program = mProgram[s];
        if (!ProgramRenders(mSlotWord[s], program))
            continue;
        VoiceMixPair mix;
        mix.mBuffers[0] = mVoiceMixBuffers[s][0];
        mix.mBuffers[1] = mVoiceMixBuffers[s][1];
        mix.mData[0] = mVoiceMixData[s][0];
        mix.mData[1] = mVoiceMixData[s][1];
        program->ProcessModules(pass, mSlotConnectionSources[s], mix);
    }
}

int SoftwareAudioKernel::SetProgramOption(int option, int value)
{
    switch (option)
    {
    case 0:
    case 1:
    case 2:
        return 0; // the effect switches belong to the product's program
    case 3:
    {
        SustainState& sustain = mSustain[0];
        const int32_t state = value != 0 ? 1 : 0;
        if (state != sustain.mState)
            sustain.mChanged = 1;
        sustain.mState = state;
        return 0;
    }
    default:
        return -1;
    }
}
} // namespace Sylo
