#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloSoftwareAudioKernel.h"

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

void SyloSoftwareAudioKernel::NoteEvent(uint32_t midiWord, int slotIndex)
{
    SoftwareAudioKernel::NoteEvent(midiWord, slotIndex);
    PostPlayedNote(slotIndex + 1, midiWord);
}

int SyloSoftwareAudioKernel::IsCommandDeferred(uint32_t commandWord)
{
    if (SlotIsPlaying(0))
        return 0;
    const uint32_t code = CommandCode(commandWord);
    if (code == kDspCmd_AddConnection || code == kDspCmd_RemoveConnection)
        return -1;
    if (code == 83 && CommandByte1(commandWord) == 0)
        return -1;
    return 0;
}

int SyloSoftwareAudioKernel::ExecuteConnectionCommand(const uint32_t* words, int count)
{
    const uint32_t byte1 = CommandByte1(words[0]);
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
} // namespace Sylo
