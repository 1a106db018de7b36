/*
 * Runs one audio block for the kernel and carries messages both ways between the audio thread and
 * the processor. PostConstruct builds the buffer pool, the voices, the pools, the FX memory and
 * the per-voice value arrays, and publishes each in the shared KernelGlobals before the base class
 * step; PreDestruct nulls those global pointers before freeing what they point to. ProcessBlock
 * moves processor messages into the command FIFO, then runs the program's first pass, the voices
 * into cleared per-slot mix buffers and the second pass. It then copies the result to the host,
 * steps the slot state machine, runs the commands and flushes queued messages. Outgoing messages
 * are allocated and queued in one step and then filled by the Post methods.
 */
#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/FXMemoryMgr.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelMessages.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelPools.h"
#include "SharedSources/SyloAssert.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
// Defined only where the SSE control register exists; elsewhere SetDenormalMode compiles to
// nothing.
#define SYLO_HAS_MXCSR 1
#endif

namespace Sylo
{
SoftwareAudioKernel::SoftwareAudioKernel(AudioThreadIOCommunicator* communicator)
    : KernelBase(communicator)
{
}

SoftwareAudioKernel::~SoftwareAudioKernel()
{
    // A second run after an explicit PreDestruct resets pointers that are already empty and writes
    // null to the globals again.
    PreDestruct();
}

void SoftwareAudioKernel::PostConstruct()
{
    try
    {
        // Each store built below is owned by a member of this kernel and only lent to the globals
        // as a raw pointer; PreDestruct nulls those pointers before the members release them.
        KernelGlobals& globals = *mGlobals;
        globals.mCommunicator = mCommunicator;
        mBufferPool.reset(new AnalogBufferPool());
        mBufferPool->Init(&globals);
        globals.mBufferPool = mBufferPool.get();
        // The voices are created before globals.mPools is set below; SyloVoice::Pools falls back
        // to the globals when it is used, by which time the pointer is filled in.
        CreateVoices();
        mPools.reset(new KernelPools());
        globals.mPools = mPools.get();
        globals.mSlotCount = kKernelSlotCount;
        // Stays zero until the first rendered block computes it.
        globals.mBlockDurationUs = 0;
        globals.mVoiceCount = kKernelVoiceCount;
        globals.mTempo = kDefaultTempo;
        mFXMemory.reset(new FXMemoryMgr());
        mFXMemory->Init(&globals);
        globals.mFXMemory = mFXMemory.get();
        // The trailing () value-initialises both arrays to 0.0f.
        mPerVoiceValuesA.reset(new float[kKernelVoiceCount]());
        mPerVoiceValuesB.reset(new float[kKernelVoiceCount]());
        globals.mPerVoiceValuesA = mPerVoiceValuesA.get();
        globals.mPerVoiceValuesB = mPerVoiceValuesB.get();
        KernelBase::PostConstruct();
        // Read only after the base class step, so the globals see whatever mProgram holds at that
        // point.
        globals.mProgramArray = mProgram;
        // SetSampleRate returns early when the globals already hold this rate, so modules are
        // reset only on a real change.
        SetSampleRate(kDefaultSampleRate);
    }
    catch (const std::bad_alloc&)
    {
        std::printf("Bad alloc in SoftwareAudioKernel PostConstruct\n");
        SYLO_ASSERT(0);
        // Each handler logs, asserts and rethrows the same exception, so the caller still sees the
        // failure.
        throw;
    }
    catch (const std::out_of_range&)
    {
        std::printf("out of range in SoftwareAudioKernel PostConstruct\n");
        SYLO_ASSERT(0);
        throw;
    }
    catch (...)
    {
        std::printf("Unknown error in SoftwareAudioKernel PostConstruct\n");
        SYLO_ASSERT(0);
        throw;
    }
}

void SoftwareAudioKernel::PreDestruct()
{
    // The globals are nulled first, so nothing reading them meets a pointer to a store freed just
    // below.
    if (mGlobals)
    {
        mGlobals->mCommunicator = nullptr;
        mGlobals->mBufferPool = nullptr;
        mGlobals->mPools = nullptr;
        mGlobals->mFXMemory = nullptr;
        mGlobals->mPerVoiceValuesA = nullptr;
        mGlobals->mPerVoiceValuesB = nullptr;
    }
    mBufferPool.reset();
    DeleteVoices();
    mPools.reset();
    mFXMemory.reset();
    mPerVoiceValuesA.reset();
    mPerVoiceValuesB.reset();
    if (mGlobals)
        mGlobals->SetRateFields(kDefaultSampleRate);
}

void SoftwareAudioKernel::SetDenormalMode()
{
#if defined(SYLO_HAS_MXCSR)
    // Sets the flush-to-zero (0x8000) and denormals-are-zero (0x0040) bits and keeps every other
    // MXCSR bit. The register is per thread, so this runs at each block on whichever thread
    // renders it.
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
}

void SoftwareAudioKernel::SetSampleRate(float rate)
{
    // The negated comparison also rejects NaN, since NaN > 0 is false; 0, -44100 and NaN all
    // return here.
    if (!(rate > 0.0f) || rate == mGlobals->mSampleRate)
        return;
    mGlobals->SetRateFields(rate);
    ResetModulesForSampleRate();
}

void SoftwareAudioKernel::ReportSlotStep(const SlotStepResult& step)
{
    // Only a non-empty mask is reported; one message carries every slot that stopped in this step.
    if (step.mStoppedMask != 0)
        PostSlotStopped(step.mStoppedMask);
}

void SoftwareAudioKernel::ProcessBlock(const KernelBlockIo* blockIo)
{
    SetDenormalMode();
    // True when no slot's state bits hold anything other than Running or Idle; with mSlotCount 0
    // it is true.
    auto allSlotsAtRest = [this] {
        for (int s = 0; s < mSlotCount; ++s)
        {
            const uint32_t state = mSlotWord[s] & kSlotStateMask;
            if (state != kSlotState_Running && state != kSlotState_Idle)
                return false;
        }
        return true;
    };

    if (blockIo == nullptr)
    {
        // Pump without audio: messages, slot machine, commands.
        ReceiveProcessorMessages();
        const SlotStepResult step = StepSlotStateMachine();
        ReportSlotStep(step);
        // Both checks read the same slot words. When every slot is at rest, the start is posted,
        // mLoadInProgress is cleared and the first-program flag is raised if it was not already
        // set; when some slot is still busy, neither happens.
        if (step.mStarted)
        {
            if (allSlotsAtRest())
            {
                mLoadInProgress = false;
                PostSlotStarted();
            }
            if (!mLoadInProgress && !mFirstProgramPending && allSlotsAtRest())
                mFirstProgramPending = true;
        }
        InterpretCommands();
        FlushMessagesToProcessor();
        return;
    }

    // The order fixes what a block sees: held and arpeggiated notes step first, then this block's
    // MIDI, then the processor messages.
    SustainAndArpStep();
    ProcessMidiEvents(blockIo->mEvents);
    ReceiveProcessorMessages();

    KernelGlobals& globals = *mGlobals;
    // Block length in microseconds is mMsPerSample × block size × 1000; for example, 0.02 with a
    // 64-sample block gives 1280.
    globals.mBlockDurationUs = static_cast<int64_t>(globals.mMsPerSample * static_cast<float>(kKernelBlockSize) * 1000.0f);
    ++globals.mBlockCounter;

    ProcessPendingNotes();
    // Key events reach the voices only while slot 0 plays.
    if (SlotIsPlaying(0))
        KeyEventsToVoices(0);

    BeforeProgramPass();
    ProcessProgram(0);
    // Both mix channels of each slot are zeroed before ProcessVoices writes into them, so nothing
    // from the previous block remains.
    for (int s = 0; s < mSlotCount; ++s)
    {
        std::memset(mVoiceMixData[s][0], 0, kKernelBlockSize * sizeof(float));
        std::memset(mVoiceMixData[s][1], 0, kKernelBlockSize * sizeof(float));
    }
    ProcessVoices();
    if (mFXMemory)
        mFXMemory->PrefetchTransfer();
    // The second program pass runs after the voices and the FX memory prefetch, so it comes after
    // the voice mix for this block.
    ProcessProgram(1);
    AfterProgramPass();

    WriteOutputs(*blockIo);

    const SlotStepResult step = StepSlotStateMachine();
    ReportSlotStep(step);
    // Unlike the pump path, this path leaves mFirstProgramPending as it is.
    if (step.mStarted && allSlotsAtRest())
    {
        mLoadInProgress = false;
        PostSlotStarted();
    }

    // A -1 from InterpretCommands is only asserted on; the block still finishes.
    const int result = InterpretCommands();
    SYLO_ASSERT(result != -1);

    VoiceEndOfBlock();
    KeyEventsEndOfBlock();
    if (mFXMemory)
        mFXMemory->Transfer();
    FlushMessagesToProcessor();
}

void SoftwareAudioKernel::WriteOutputs(const KernelBlockIo& blockIo)
{
    // A block with no output array still rendered above; only the copy is skipped.
    if (blockIo.mOutputs == nullptr)
        return;
    // Only channels that exist are written.
    for (int c = 0; c < blockIo.mChannelCount; ++c)
        if (blockIo.mOutputs[c] != nullptr)
            std::memset(blockIo.mOutputs[c], 0, kKernelBlockSize * sizeof(float));
    // Only channels 0 and 1 carry program output; with four channels, 2 and 3 stay at the silence
    // written above.
    for (int c = 0; c < 2 && c < blockIo.mChannelCount; ++c)
    {
        float* out = blockIo.mOutputs[c];
        const float* source = GetProgramOutput(c);
        if (out != nullptr && source != nullptr)
            std::memcpy(out, source, kKernelBlockSize * sizeof(float));
    }
}

void SoftwareAudioKernel::ProcessMidiEvents(KernelEventList* eventList)
{
    if (eventList == nullptr)
        return;
    for (int i = 0; i < eventList->Count(); ++i)
    {
        const KernelEvent& event = eventList->Item(i);
        // A non-MIDI event trips the assert and is skipped. The list is still cleared below, so
        // each event is consumed once whatever its type.
        if (!SYLO_ASSERT(event.mType == KernelEventList::kTypeMidi))
            continue;
        HandleMidiMessage(event);
    }
    eventList->Clear();
}

AudioThreadIOMessage* SoftwareAudioKernel::NewMessageToProcessor(uint32_t inByteSize)
{
    // Every failure counts in mMessagesSkipped and returns nullptr: an oversize request, no
    // communicator, no free message, or a refused send.
    if (!SYLO_ASSERT(inByteSize<= kAudioThreadIOMessage_maxsize) || mCommunicator == nullptr)
    {
        ++mMessagesSkipped;
        return nullptr;
    }
    AudioThreadIOMessage* msg = AudioThreadIOCommunicator::AllocateMessage(mCommunicator->AudioLibToProcessorFifo(), inByteSize);
    if (msg == nullptr)
    {
        ++mMessagesSkipped;
        return nullptr;
    }
    // The size is set before the send, so the queued message already carries it; the caller writes
    // the words after the message is queued.
    msg->mSize = static_cast<int32_t>(inByteSize);
    // A message that cannot be queued goes back to its pool inside the send.
    if (!SYLO_ASSERT(mCommunicator->SendFromAudioLibToProcessor(msg)))
    {
        ++mMessagesSkipped;
        return nullptr;
    }
    return msg;
}

AudioThreadIOMessage* SoftwareAudioKernel::NewTaggedMessage(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5,
                                                            uint16_t payloadSize)
{
    // Header layout: byte 0 is the tag, bytes 1 to 5 are b1 to b5, and bytes 6 and 7 hold
    // payloadSize in native byte order, followed by the payload. A payloadSize of 10 asks for
    // kKernelMsgTaggedHeaderBytes + 10 bytes.
    AudioThreadIOMessage* msg = NewMessageToProcessor(kKernelMsgTaggedHeaderBytes + payloadSize);
    if (msg == nullptr)
        return nullptr;
    uint8_t* p = msg->mPayload;
    p[0] = kKernelMsg_TaggedByte;
    p[1] = b1;
    p[2] = b2;
    p[3] = b3;
    p[4] = b4;
    p[5] = b5;
    // memcpy writes the 16-bit size at offset 6 without needing an aligned store.
    std::memcpy(p + 6, &payloadSize, sizeof(payloadSize));
    return msg;
}

void SoftwareAudioKernel::FlushMessagesToProcessor()
{
    if (mCommunicator == nullptr)
        return;
    SYLO_ASSERT(mCommunicator->TransfertAllAudioLibMessageToNotifyThread());
}

void SoftwareAudioKernel::ReceiveProcessorMessages()
{
    if (mCommunicator == nullptr)
        return;
    AudioThreadIOCommunicator::Queue& internalQueue = mCommunicator->InternalParamsToAudioFifo();
    AudioThreadIOCommunicator::Queue& vstQueue = mCommunicator->VstParamsToAudioFifo();
    DspCommandFifo& fifo = *mCommandFifo;
    // Each turn looks at the internal queue first, so every pending internal message is moved
    // before any VST one.
    for (;;)
    {
        AudioThreadIOCommunicator::Queue* queue = &internalQueue;
        AudioThreadIOMessage* msg = nullptr;
        if (!queue->Peek(msg))
        {
            queue = &vstQueue;
            if (!queue->Peek(msg))
                break;
        }
        const int32_t size = msg->mSize;
        // A size below zero or beyond the message's capacity is counted and the message is dropped
        // without touching the FIFO.
        if (!SYLO_ASSERT(size >= 0 && static_cast<uint32_t>(size) <= msg->mCapacity))
        {
            ++mBadProcessorMessages;
        }
        else
        {
            // The byte size is rounded up to whole words; 5 bytes take (5 + 3) / 4 = 2.
            const uint32_t words = (static_cast<uint32_t>(size) + 3) / 4;
            // A message that does not fit stays at the head of its queue for a later block.
            if (words > fifo.FreeWords())
                break;
            fifo.Write(msg->Words(), words);
            // Published per message, so the commands become visible one message at a time.
            fifo.Publish();
        }
        // Both the moved and the rejected message are popped and returned to their queue's pool;
        // only the FIFO-full break leaves a message in place.
        queue->Pop(msg);
        queue->GiveBackItem(msg);
    }
}

bool SoftwareAudioKernel::PostVoiceBoard(int programSlotNumber, int board)
{
    AudioThreadIOMessage* msg = NewMessageToProcessor(kKernelMsgBytes_VoiceBoard);
    if (msg == nullptr)
        return false;
    uint32_t* w = msg->Words();
    w[0] = kKernelMsgFirstWord_VoiceBoard;
    // The slot number goes in the low 16 bits and the board in the high 16; slot 3 and board 2
    // give 0x00020003.
    w[1] = (static_cast<uint32_t>(programSlotNumber) & 0xFFFF) | (static_cast<uint32_t>(board) << 16);
    return true;
}

bool SoftwareAudioKernel::PostPlayedNote(int programSlotNumber, uint32_t midiWord)
{
    AudioThreadIOMessage* msg = NewMessageToProcessor(kKernelMsgBytes_PlayedNote);
    if (msg == nullptr)
        return false;
    uint32_t* w = msg->Words();
    w[0] = kKernelMsgFirstWord_PlayedNote;
    w[1] = static_cast<uint32_t>(programSlotNumber);
    w[2] = midiWord;
    return true;
}

bool SoftwareAudioKernel::PostSlotStopped(uint32_t stoppedMask)
{
    AudioThreadIOMessage* msg = NewMessageToProcessor(kKernelMsgBytes_SlotStopped);
    if (msg == nullptr)
        return false;
    uint32_t* w = msg->Words();
    w[0] = kKernelMsgFirstWord_SlotStopped;
    // The block counter is cut to its low 32 bits.
    w[1] = static_cast<uint32_t>(mGlobals->mBlockCounter);
    w[2] = stoppedMask;
    return true;
}

bool SoftwareAudioKernel::PostSlotStarted()
{
    AudioThreadIOMessage* msg = NewMessageToProcessor(kKernelMsgBytes_SlotStarted);
    if (msg == nullptr)
        return false;
    uint32_t* w = msg->Words();
    w[0] = kKernelMsgFirstWord_SlotStarted;
    w[1] = static_cast<uint32_t>(mGlobals->mBlockCounter);
    return true;
}
} // namespace Sylo
