#pragma once
// The product's kernel.
#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"

namespace Sylo
{
class SyloSoftwareAudioKernel : public SoftwareAudioKernel
{
public:
    // Builds the kernel and all its stores. Throws (std::bad_alloc or the failure met) when
    // anything cannot be built; nothing is left half-built.
    explicit SyloSoftwareAudioKernel(AudioThreadIOCommunicator* communicator);
    ~SyloSoftwareAudioKernel() override;

    void PostConstruct() override;
    void NoteEvent(uint32_t midiWord, int slotIndex, uint32_t press = kNoPressNumber) override;
    // Connection commands (15, 16, 83 with byte 1 = 0) wait while the slot is not playing.
    int IsCommandDeferred(uint32_t commandWord) override;
    int ExecuteConnectionCommand(const uint32_t* words, int count) override;
    // One SyloProgram for slot 0, attached to the slot.
    void CreatePrograms() override;
    // Options 0-2 switch Chorus, Distortion and Delay of the program; option 3 is the sustain.
    int SetProgramOption(int option, int value) override;
    // The program's arpeggiator takes the slot's notes while it is on and gives a block's steps.
    bool ArpeggiatorTakesNote(int slotIndex, uint32_t midiWord, uint32_t press) override;
    int ArpeggiatorHoldsPress(int slotIndex, int note, uint32_t press) override;
    int ArpeggiatorStep(int slotIndex, uint32_t* words, int capacity) override;
    // Beyond the frame's side effects: switching the arpeggiator on starts it empty; switching it
    // off ends its step and hands the keys it holds back to the keyboard (pending notes).
    void OnModuleParamsStored(int programSlotNumber, int moduleSlot, const uint8_t* fields, const uint32_t* oldValues,
                              int count, bool takeOver) override;

private:
    // Only the initial program loader sends StartProgram, at construction, before anything can
    // queue a deferred command: a StartProgram waiting behind one is reported.
    void CheckNothingStartsBehindDeferral();
    bool mDeferralReported = false;
};
} // namespace Sylo
