#pragma once
// The kernel's block cycle: builds the stores, renders a block (or pumps one without audio),
// exchanges messages with the processor and writes the host outputs.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelBase.h"

#include <cstdint>

namespace Sylo
{
// What the processor passes for a rendered block; a null record means a pump without audio.
struct KernelBlockIo
{
    float** mOutputs = nullptr;       // host output channels, kKernelBlockSize floats each
    int32_t mChannelCount = 0;
    KernelEventList* mEvents = nullptr;
};

class SoftwareAudioKernel : public KernelBase
{
public:
    explicit SoftwareAudioKernel(AudioThreadIOCommunicator* communicator);
    ~SoftwareAudioKernel() override;

    AudioThreadIOMessage* NewMessageToProcessor(uint32_t byteSize) override;
    AudioThreadIOMessage* NewTaggedMessage(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5,
                                           uint16_t payloadSize) override;
    void FlushMessagesToProcessor() override;
    void ReceiveProcessorMessages() override;
    void PreDestruct() override;
    void PostConstruct() override;

    // One block; nullptr pumps the messages, the slot machine and the commands without audio.
    virtual void ProcessBlock(const KernelBlockIo* blockIo);
    // Only a positive rate that differs from the current one changes anything.
    void SetSampleRate(float rate);

    // The slot's left (0) or right (1) output block; silence when the slot does not play;
    // nullptr for another channel.
    virtual const float* GetProgramOutput(int channel);
    virtual void ProcessVoices();
    virtual void ProcessProgram(int pass);
    virtual void WriteOutputs(const KernelBlockIo& blockIo);
    virtual int SetProgramOption(int option, int value);
    virtual void ProcessMidiEvents(KernelEventList* eventList);
    virtual void HandleMidiMessage(const KernelEvent& event);

    // Encoded messages to the processor; false when the message could not be had.
    bool PostVoiceBoard(int programSlotNumber, int board);
    bool PostPlayedNote(int programSlotNumber, uint32_t midiWord);
    bool PostSlotStopped(uint32_t stoppedMask);
    bool PostSlotStarted();

    uint32_t MessagesSkipped() const { return mMessagesSkipped; }
    uint32_t BadProcessorMessages() const { return mBadProcessorMessages; }

protected:
    // Flush-to-zero and denormals-are-zero for the calling thread.
    static void SetDenormalMode();
    void ReportSlotStep(const SlotStepResult& step);
    void FinishConstruction();

    uint32_t mMessagesSkipped = 0;
    uint32_t mBadProcessorMessages = 0;
};
} // namespace Sylo
