#pragma once
// Drives an engine kernel the way the processor does: command words onto either inbound queue,
// MIDI events into the block's event list, rendered blocks or pumps without audio, and the
// kernel's messages drained and decoded. Header-only; tests only (allocates freely outside the
// kernel's own calls).
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelMessages.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"
#include "AudioFramework/LumoV2/src/Software/AudioThreadIOCommunicator.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloSoftwareAudioKernel.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace Sylo::TestSupport
{
struct DecodedKernelMessage
{
    uint16_t mKind = 0;
    uint16_t mLength = 0;
    int32_t mSize = 0;
    std::vector<uint32_t> mWords; // the used bytes, as words (first word included)
};

template <typename KernelT = SyloSoftwareAudioKernel>
class KernelRigT
{
public:
    static constexpr int kMaxChannels = 8;
    static constexpr float kOutputSentinel = 12345.0f;

    KernelRigT()
        : mCommunicator(new AudioThreadIOCommunicator())
        , mKernel(new KernelT(mCommunicator.get()))
    {
        for (int c = 0; c < kMaxChannels; ++c)
            mChannelPointers[c] = mOutputs[c];
    }

    KernelT& Kernel() { return *mKernel; }
    AudioThreadIOCommunicator& Communicator() { return *mCommunicator; }
    KernelGlobals& Globals() { return *mKernel->Globals(); }
    KernelEventList& Events() { return mEvents; }

    // One message holding the words, on the internal-parameter queue (or the host-parameter one).
    bool PushCommand(const uint32_t* words, size_t count, bool internal = true)
    {
        return PushBytes(words, count * sizeof(uint32_t), internal);
    }
    bool PushCommand(std::initializer_list<uint32_t> words, bool internal = true)
    {
        return PushCommand(words.begin(), words.size(), internal);
    }
    bool PushCommand(const std::vector<uint32_t>& words, bool internal = true)
    {
        return PushCommand(words.data(), words.size(), internal);
    }
    bool PushBytes(const void* bytes, size_t size, bool internal = true)
    {
        auto& queue = internal ? mCommunicator->InternalParamsToAudioFifo() : mCommunicator->VstParamsToAudioFifo();
        if (size > kAudioThreadIOMessage_maxsize)
            return false;
        AudioThreadIOMessage* message = queue.TakeFreeItem(static_cast<uint32_t>(size));
        if (message == nullptr)
            return false;
        std::memcpy(message->mPayload, bytes, size);
        message->mSize = static_cast<int32_t>(size);
        return mCommunicator->PushToAudioThread(message, internal);
    }

    int AddMidiEvent(uint8_t status, uint8_t data1, uint8_t data2) { return mEvents.AddMidiEvent(status, data1, data2); }

    // Renders one block into channelCount outputs that start filled with a sentinel value.
    void RenderBlock(int channelCount = 2)
    {
        for (int c = 0; c < kMaxChannels; ++c)
            for (float& f : mOutputs[c])
                f = kOutputSentinel;
        KernelBlockIo io;
        io.mOutputs = mChannelPointers;
        io.mChannelCount = channelCount;
        io.mEvents = &mEvents;
        mKernel->ProcessBlock(&io);
    }
    void RenderBlocks(int count, int channelCount = 2)
    {
        for (int i = 0; i < count; ++i)
            RenderBlock(channelCount);
    }
    void Pump() { mKernel->ProcessBlock(nullptr); }

    const float* Output(int channel) const { return mOutputs[channel]; }

    // Takes every message of the notify queue, decodes it and gives it back to its pool.
    std::vector<DecodedKernelMessage> DrainMessages()
    {
        std::vector<DecodedKernelMessage> result;
        auto& queue = mCommunicator->NotifyFifo();
        AudioThreadIOMessage* message = nullptr;
        while (queue.Pop(message))
        {
            DecodedKernelMessage decoded;
            decoded.mSize = message->mSize;
            const uint32_t first = message->Words()[0];
            decoded.mKind = KernelMessageKindOf(first);
            decoded.mLength = KernelMessageLengthOf(first);
            const int32_t words = message->mSize > 0 ? (message->mSize + 3) / 4 : 0;
            decoded.mWords.assign(message->Words(), message->Words() + words);
            result.push_back(std::move(decoded));
            queue.GiveBackItem(message);
        }
        return result;
    }
    // Drains without decoding (no allocation); returns the number of messages.
    int DiscardMessages()
    {
        int n = 0;
        auto& queue = mCommunicator->NotifyFifo();
        AudioThreadIOMessage* message = nullptr;
        while (queue.Pop(message))
        {
            queue.GiveBackItem(message);
            ++n;
        }
        return n;
    }

    uint32_t SlotWord() const { return mKernel->SlotWord(0); }
    void SetSlotWord(uint32_t word) { mKernel->SetSlotWord(0, word); }
    void SetPlaying() { SetSlotWord(kSlotState_Running | kSlotFlag_ProgramPresent | kSlotFlag_Running); }
    ResourceSnapshot FreeCounts() const { return mKernel->TakeResourceSnapshot(); }
    KernelError ErrorPair() { return Globals().mKernelError; }
    int ErrorCount() { return Globals().mKernelErrorCount; }
    int32_t BlockCounter() { return Globals().mBlockCounter; }
    DspCommandFifo& Ring() { return mKernel->CommandFifo(); }

private:
    std::unique_ptr<AudioThreadIOCommunicator> mCommunicator;
    std::unique_ptr<KernelT> mKernel;
    KernelEventList mEvents;
    float mOutputs[kMaxChannels][kKernelBlockSize] = {};
    float* mChannelPointers[kMaxChannels] = {};
};

using KernelRig = KernelRigT<>;
} // namespace Sylo::TestSupport
