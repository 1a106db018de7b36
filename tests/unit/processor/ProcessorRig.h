#pragma once
// A processor on a kernel that shows what it was given: the left channel carries the kernel's
// running sample index, the right channel controller value 6 (set by command 69), further channels
// index + 100000 x channel. Every rendered block logs its MIDI events. A recording mapper turns
// each host change into command 69 on the host-parameter queue and notes which kernel block was
// next when the change arrived.
#include "AudioFramework/LumoV2/src/Common/Kernel/DspCommands.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelMessages.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloSoftwareAudioKernel.h"
#include "PlatformLayers/vst3/HostSupport.h"
#include "src/StaticLib/SyloProcessor.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace Sylo::TestSupport
{
class IndexKernel : public SyloSoftwareAudioKernel
{
public:
    using SyloSoftwareAudioKernel::SyloSoftwareAudioKernel;

    void ProcessBlock(const KernelBlockIo* io) override
    {
        if (io != nullptr)
        {
            if (mRendered == mThrowAtBlock)
                throw std::runtime_error("kernel failure");
            std::vector<uint32_t> words;
            if (io->mEvents != nullptr)
                for (int i = 0; i < io->mEvents->Count(); ++i)
                    words.push_back(io->mEvents->MidiWord(i));
            mBlockEvents.push_back(words);
            mTempoSeen.push_back(Globals()->mTempo);
        }
        SyloSoftwareAudioKernel::ProcessBlock(io);
    }

    void WriteOutputs(const KernelBlockIo& io) override
    {
        for (int c = 0; c < io.mChannelCount; ++c)
        {
            float* out = io.mOutputs[c];
            if (out == nullptr)
                continue;
            for (int i = 0; i < kKernelBlockSize; ++i)
            {
                const float index = static_cast<float>(mNextSample + i);
                if (c == 0)
                    out[i] = index;
                else if (c == 1)
                    out[i] = Globals()->mControllerValues[6];
                else
                    out[i] = index + 100000.0f * static_cast<float>(c);
            }
        }
        mNextSample += kKernelBlockSize;
        ++mRendered;
    }

    int64_t mNextSample = 0;
    int mRendered = 0;
    int mThrowAtBlock = -1;
    std::vector<std::vector<uint32_t>> mBlockEvents; // per rendered block
    std::vector<float> mTempoSeen;
};

class RigProcessor;

struct MapperCall
{
    ParamId mId;
    float mValue;
    int mNextBlock; // kernel blocks rendered when the change arrived
};

class RecordingMapper : public IProcessorParamMapper
{
public:
    explicit RecordingMapper(IndexKernel& kernel, AudioThreadIOCommunicator& communicator)
        : mKernel(kernel), mCommunicator(communicator)
    {
    }
    bool IsAttached() const override { return mAttached; }
    void InitAllParams() override { ++mInitCalls; }
    void ApplyVstParam(ParamId id, float normalized) override
    {
        mCalls.push_back({id, normalized, mKernel.mRendered});
        if (mThrow)
            throw std::out_of_range("mapper failure");
        AudioThreadIOMessage* message = mCommunicator.VstParamsToAudioFifo().TakeFreeItem();
        if (message == nullptr)
            return;
        message->Words()[0] = MakeCommandWord(kDspCmd_ControllerValue);
        message->Words()[1] = static_cast<uint32_t>(normalized * 1000.0f) + 1;
        message->mSize = 8;
        mCommunicator.PushToAudioThread(message, false);
    }
    int SetInternalParam(ParamId, int32_t, const void*) override { return 0; }

    IndexKernel& mKernel;
    AudioThreadIOCommunicator& mCommunicator;
    bool mAttached = true;
    bool mThrow = false;
    int mInitCalls = 0;
    std::vector<MapperCall> mCalls;
};

class RigProcessor : public SyloProcessor
{
public:
    RigProcessor()
        : SyloProcessor([](AudioThreadIOCommunicator* c) { return std::make_unique<IndexKernel>(c); })
    {
        auto mapper = std::make_unique<RecordingMapper>(Kernel(), GetCommunicator());
        mMapper = mapper.get();
        SetParamMapper(std::move(mapper));
        // The tests send what the audio thread left with SendQueuedMessages themselves.
        SetMessageSenderEnabled(false);
    }

    IndexKernel& Kernel() { return static_cast<IndexKernel&>(*GetKernel()); }
    RecordingMapper& Mapper() { return *mMapper; }
    using BaseProcessor::DispatchAudioThreadMessages;
    // Maps the host values of the state restored by initialize (what the first block does).
    using BaseProcessor::ApplyRestoredVstValues;

    // What the audio thread left for the controller, as the sender would send it.
    const std::vector<std::pair<ParamId, float>>& Sent()
    {
        SendQueuedMessages();
        return mSent;
    }

    bool SendInternalParamToController(float value, ParamId id) override
    {
        mSent.push_back({id, value});
        return true;
    }

    // Queues a kernel message for the processor as the kernel's transfer would.
    bool InjectKernelMessage(const std::vector<uint32_t>& words)
    {
        auto& queue = GetCommunicator().NotifyFifo();
        AudioThreadIOMessage* message = queue.TakeFreeItem(static_cast<uint32_t>(words.size() * sizeof(uint32_t)));
        if (message == nullptr)
            return false;
        std::memcpy(message->mPayload, words.data(), words.size() * sizeof(uint32_t));
        message->mSize = static_cast<int32_t>(words.size() * sizeof(uint32_t));
        return queue.Push(message);
    }

    std::vector<std::pair<ParamId, float>> mSent;

private:
    RecordingMapper* mMapper = nullptr;
};

// Owns a processor through its reference count.
template <typename P>
class Owned
{
public:
    Owned() : mObject(new P()) {}
    ~Owned() { mObject->release(); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    P* operator->() { return mObject; }
    P& operator*() { return *mObject; }

private:
    P* mObject;
};
} // namespace Sylo::TestSupport
