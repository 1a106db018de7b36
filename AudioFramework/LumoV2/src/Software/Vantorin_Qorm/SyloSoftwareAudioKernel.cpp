/*
 * Drives the product's audio kernel around its one program in slot 0. It allocates the kernel
 * globals and creates the SyloProgram. Program options 0-2 go to the program's effect switches,
 * and other options go to the base kernel. Connection edits are held back while slot 0 is not
 * playing, and a StartProgram queued behind such a held command is reported once. Note queries and
 * stored Arpeggio parameters are passed to each slot's program arpeggiator.
 */
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloSoftwareAudioKernel.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelPools.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/VoiceModuleDispatch.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloProgram.h"
#include "SharedSources/SyloAssert.h"

#include <cstdio>
#include <new>

namespace Sylo
{
SyloSoftwareAudioKernel::SyloSoftwareAudioKernel(AudioThreadIOCommunicator* communicator)
    : SoftwareAudioKernel(communicator)
{
    mFirstProgramPending = true;
    mCommunicator = communicator;
    // Any failure leaves through the exception: the caller gets no half-built kernel, and what
    // was built so far is released by the members' owners.
    try
    {
        // The globals exist before PostConstruct runs; a failure is printed and asserted, then
        // rethrown unchanged.
        mGlobals.reset(new SyloKernelGlobals());
    }
    catch (const std::bad_alloc&)
    {
        std::printf("Bad alloc in SyloSoftwareKernel CTOR\n");
        SYLO_ASSERT(0);
        throw;
    }
    catch (...)
    {
        std::printf("Unknown error in SyloSoftwareKernel CTOR\n");
        SYLO_ASSERT(0);
        throw;
    }
    PostConstruct();
}

SyloSoftwareAudioKernel::~SyloSoftwareAudioKernel()
{
    DeletePrograms();
}

void SyloSoftwareAudioKernel::PostConstruct()
{
    SoftwareAudioKernel::PostConstruct();
}

void SyloSoftwareAudioKernel::NoteEvent(uint32_t midiWord, int slotIndex, uint32_t press)
{
    SoftwareAudioKernel::NoteEvent(midiWord, slotIndex, press);
    // The base handling goes first; the played note is then posted with the 1-based slot number,
    // so slot index 0 is posted as 1.
    PostPlayedNote(slotIndex + 1, midiWord);
}

int SyloSoftwareAudioKernel::IsCommandDeferred(uint32_t commandWord)
{
    // While slot 0 plays, nothing is deferred and the once-only report is re-armed.
    if (SlotIsPlaying(0))
    {
        mDeferralReported = false;
        return 0;
    }
    const uint32_t code = CommandCode(commandWord);
    // A byte 1 of 0 marks the connection-word form of the change command, the same form
    // ExecuteConnectionCommand handles; the program-option form, byte 1 of 1, is never deferred. A
    // return of -1 holds the command back.
    if (code == kDspCmd_AddConnection || code == kDspCmd_RemoveConnection || (code == kDspCmd_OptionOrConnectionChange && CommandByte1(commandWord) == 0))
    {
        CheckNothingStartsBehindDeferral();
        return -1;
    }
    // Any command that goes through also re-arms the report.
    mDeferralReported = false;
    return 0;
}

void SyloSoftwareAudioKernel::CheckNothingStartsBehindDeferral()
{
    // There is one report per run of deferred commands: the flag stays set until a command goes
    // through undeferred.
    if (mDeferralReported)
        return;
    CommandFifo().ForEachCommand([this](uint32_t offset, const uint32_t* head, int) {
        // The command at offset 0 is skipped. A later StartProgram sets the flag, fires the
        // assertion and ends the scan by returning false.
        if (offset > 0 && CommandCode(head[0]) == kDspCmd_StartProgram)
        {
            mDeferralReported = true;
            SYLO_ASSERT(CommandCode(head[0]) != kDspCmd_StartProgram);
            return false;
        }
        return true;
    });
}

void SyloSoftwareAudioKernel::CreatePrograms()
{
    SyloProgram* program = new SyloProgram();
    mProgram[0] = program;
    // The program is attached to slot 0's module tables and to the kernel's voices, globals and
    // pools.
    program->Attach(0, mVoices, mProgramModuleTable[0], mProgramTopModules[0], mTopModules, mGlobals.get(), mPools.get(),
                    mBufferPool.get());
    SetVoiceModuleOps(ProgramVoiceModuleOps());
}

int SyloSoftwareAudioKernel::SetProgramOption(int option, int value)
{
    // Options 0-2 return 0 even when slot 0 has no program; in that case no switch is set.
    if (option >= 0 && option <= 2)
    {
        if (SyloProgram* program = static_cast<SyloProgram*>(mProgram[0]))
            program->SetEffectOption(option, value);
        return 0;
    }
    return SoftwareAudioKernel::SetProgramOption(option, value);
}

int SyloSoftwareAudioKernel::ExecuteConnectionCommand(const uint32_t* words, int count)
{
    const uint32_t byte1 = CommandByte1(words[0]);
    // A byte 1 of 1 needs the option and its value in words 1 and 2, and SetProgramOption's result
    // is dropped. A byte 1 of 0 needs four words. Any other byte 1 is accepted and ignored.
    if (byte1 == 1)
    {
        if (!SYLO_ASSERT(count >= 3))
            return -1;
        SetProgramOption(static_cast<int>(words[1]), static_cast<int>(words[2]));
        return 0;
    }
    if (byte1 == 0)
    {
        if (!SYLO_ASSERT(count >= 4))
            return -1;
        ExecuteConnectionWordCommand(words, count);
        return 0;
    }
    return 0;
}

namespace
{
Arpeggio* ArpeggioOf(Program* program)
{
    // A null program gives null, so the callers below only need to check the result.
    return program != nullptr ? &static_cast<SyloProgram*>(program)->GetArpeggio() : nullptr;
}
} // namespace

bool SyloSoftwareAudioKernel::ArpeggiatorTakesNote(int slotIndex, uint32_t midiWord, uint32_t press)
{
    if (slotIndex < 0 || slotIndex >= mSlotCount)
        return false;
    Arpeggio* arpeggio = ArpeggioOf(mProgram[slotIndex]);
    return arpeggio != nullptr && arpeggio->TakesNote(midiWord, press);
}

int SyloSoftwareAudioKernel::ArpeggiatorHoldsPress(int slotIndex, int note, uint32_t press)
{
    // A return of -1 means no answer: slot out of range, no program, or arpeggiator off. Otherwise
    // the result is 1 if the arpeggiator holds the press, else 0.
    if (slotIndex < 0 || slotIndex >= mSlotCount)
        return -1;
    const Arpeggio* arpeggio = ArpeggioOf(mProgram[slotIndex]);
    if (arpeggio == nullptr || !arpeggio->IsOn())
        return -1;
    return arpeggio->HoldsPress(note, press) ? 1 : 0;
}

int SyloSoftwareAudioKernel::ArpeggiatorStep(int slotIndex, uint32_t* words, int capacity)
{
    // Out of range or without a program, the step writes no words and returns 0.
    if (slotIndex < 0 || slotIndex >= mSlotCount)
        return 0;
    Arpeggio* arpeggio = ArpeggioOf(mProgram[slotIndex]);
    return arpeggio != nullptr ? arpeggio->Step(slotIndex, words, capacity) : 0;
}

void SyloSoftwareAudioKernel::OnModuleParamsStored(int programSlotNumber, int moduleSlot, const uint8_t* fields,
                                                   const uint32_t* oldValues, int count, bool takeOver)
{
    // The base handling runs first, so IsOn already sees the stored value while oldValues gives
    // the one before it.
    SoftwareAudioKernel::OnModuleParamsStored(programSlotNumber, moduleSlot, fields, oldValues, count, takeOver);
    constexpr int kArpeggioFlagsField = 6;
    // Only the Arpeggio record of program slot number 1, slot index 0, is watched.
    if (moduleSlot != kModuleSlot_Arpeggio || programSlotNumber != 1 || fields == nullptr || oldValues == nullptr)
        return;
    Arpeggio* arpeggio = ArpeggioOf(mProgram[0]);
    if (arpeggio == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        if (fields[i] != kArpeggioFlagsField)
            continue;
        // Each stored flags entry compares its old on bit with the current state. Clear to set
        // resets the arpeggiator. Set to clear hands the held keys back first, then resets. An
        // unchanged bit does nothing.
        const bool wasOn = (oldValues[i] & Arpeggio::kFlagOn) != 0;
        const bool isOn = arpeggio->IsOn();
        if (!wasOn && isOn)
        {
            arpeggio->Reset();
        }
        else if (wasOn && !isOn)
        {
            // Every held key goes back to the keyboard now, so that its note-off, in the next
            // block or held by the pedal, finds it.
            arpeggio->ForEachSwitchOffWord(0,
                                           [this](uint32_t word, uint32_t press) { HandNoteToKeyboard(word, press); });
            arpeggio->Reset();
        }
    }
}
} // namespace Sylo
