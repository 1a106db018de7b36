#pragma once
// The product-independent audio processor: the VST3 component and audio processor that owns the
// engine kernel and everything that feeds it (the four audio-thread queues, the MIDI event list of
// the next kernel block, the values of the host and internal parameters, the parameter mapper).
//
// On the audio thread it cuts every host block into kernel blocks of exactly 32 samples. The last
// kernel block of a host block is rendered into a held-back buffer; the frames of it that the host
// block does not take are delivered at the start of the next call, so host frame t always carries
// kernel sample t. Parameter changes and note events are applied before the kernel block whose
// window holds their sample offset. After each kernel block the kernel's messages are dispatched.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelEventList.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"
#include "AudioFramework/LumoV2/src/Software/AudioThreadIOCommunicator.h"
#include "PlatformLayers/vst3/AudioEffect.h"
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/VST3/IControllerProcessorNotifier.h"

#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace Sylo
{
// The processor's view of the product's parameter mapper, which turns parameter values into
// engine commands on the communicator's queues (host parameters on the audio thread into the
// host-parameter queue, internal parameters on the delivering thread into the internal queue).
class IProcessorParamMapper
{
public:
    virtual ~IProcessorParamMapper() = default;

    // False until the mapper is attached to its mappers manager; the processor then only stores.
    virtual bool IsAttached() const = 0;
    // Pushes every internal and host value through the mappers (initialisation).
    virtual void InitAllParams() = 0;
    // A host parameter's new normalised value: converted to its plain value and mapped
    // (SetVstParamNormalized, then MapVstParam). May throw a standard exception.
    virtual void ApplyVstParam(ParamId id, float normalized) = 0;
    // An internal parameter's new value (its serialised bytes); the number of engine records
    // sent, -1 when the engine does not use the parameter.
    virtual int SetInternalParam(ParamId id, int32_t byteSize, const void* bytes) = 0;
};

class BaseProcessor : public AudioEffect, public IControllerProcessorNotifier
{
public:
    static constexpr int32_t kKernelBlockSize = 32;
    // Output channels that the kernel renders; further channels are written with silence.
    static constexpr int32_t kMaxOutputChannels = 20;
    static constexpr int32_t kNumVstParams = static_cast<int32_t>(VstParamIds::kNumParams);
    static constexpr int32_t kNumInternalParams = static_cast<int32_t>(InternalParamIds::kNumInternalParams);
    // A channel whose every sample is within this level is flagged silent.
    static constexpr double kSilenceThreshold = 0.000132184039;
    static constexpr float kDefaultTempo = 120.0f;

    using KernelMaker = std::function<std::unique_ptr<SoftwareAudioKernel>(AudioThreadIOCommunicator*)>;

    ~BaseProcessor() override;

    // --- IPluginBase
    // Stores the host context (kResultFalse when one is already stored), gives every internal and
    // host parameter its default and lets the mapper push them all into the kernel's queues.
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;

    // --- FUnknown: a query for the controller's preset-file access goes on to the connected
    // controller (our own hosts reach the preset manager through the processor).
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;

    // --- IComponent
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                                 Steinberg::Vst::RoutingInfo& outInfo) SMTG_OVERRIDE;
    // The state chunk: the host values (list version 10) and the processed internal values (list
    // version 7). setState (ProcessorState.cpp) checks every version and size, upgrades older
    // blocks, stores the values at once and hands them to the engine without touching the audio
    // thread's queue: the host values are mapped by the audio thread at the start of its next
    // block, the internal values are queued under the lock that the message thread's pushes take.
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;

    // --- IConnectionPoint (ProcessorMessages.cpp): "WrapperLib Message" from the controller
    // (internal values, notifications), which is released here; other messages stay their sender's.
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE;

    // --- IAudioProcessor
    // The first input and the first output arrangement, when given, must have exactly two
    // channels. Nothing is stored.
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE { return 0; }
    // 32-bit samples only; passes the sample rate to the kernel.
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE;
    // DoProcessing, then UpdateSilenceFlags. Every output sample is written, also when the block
    // fails (kInternalError, with silence where nothing was rendered).
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;

    // --- Processing steps (audio thread)
    // Renders one host block; kResultOk, or kInternalError when a kernel block failed.
    virtual Steinberg::tresult DoProcessing(Steinberg::Vst::ProcessData& data);
    // Flags the output channels of active buses whose every sample is silent.
    virtual void UpdateSilenceFlags(Steinberg::Vst::ProcessData& data);
    // Handles one message that the kernel sent; false when its kind is not one the processor
    // knows (the caller reports it after giving the message back to its pool).
    virtual bool HandleAudioThreadMessage(const AudioThreadIOMessage& message) = 0;

    // --- IControllerProcessorNotifier: code 0 is answered with code 1, code 2 needs nothing; other
    // codes are reported and ignored (false). SendNotification sends "Controller Notification".
    bool ReceiveNotification(int32_t code) override;
    bool SendNotification(int32_t code) override;

    // --- Values and state, for the product and its tests.
    // A host parameter's normalised value; 0 for an id outside 0..289.
    float GetVstValue(ParamId id) const;
    // An internal parameter's stored bytes (size through outSize), or none for an unknown id.
    const uint8_t* GetInternalValue(ParamId id, int32_t& outSize) const;
    // Stores an internal value; the id must be internal and the size its size.
    bool SetInternalValue(ParamId id, int32_t byteSize, const void* bytes);

    float GetCpuLoad() const { return mCpuLoad; }
    double GetClockRate() const { return mClockRate; }
    int32_t GetHeldBackCount() const { return mHeldBackCount; }
    uint32_t GetSamplesSinceReport() const { return mSamplesSinceReport; }
    SoftwareAudioKernel* GetKernel() { return mKernel.get(); }
    AudioThreadIOCommunicator& GetCommunicator() { return mCommunicator; }
    KernelEventList& GetEventList() { return mEventList; }
    IProcessorParamMapper* GetParamMapper() { return mParamMapper.get(); }

    // Counts of what the audio thread refused or could not do.
    uint32_t GetIgnoredParamChanges() const { return mIgnoredParamChanges; }
    uint32_t GetDroppedEvents() const { return mDroppedEvents; }
    uint32_t GetUnknownKernelMessages() const { return mUnknownKernelMessages; }
    uint32_t GetFailedBlocks() const { return mFailedBlocks; }

    // Processors alive in this process.
    static int32_t GetLiveProcessorCount();

protected:
    // Builds the queues, the event list and the parameter values, and measures the clock (every
    // construction pauses; see ProcessorInfo.h). Throws when something cannot be built.
    BaseProcessor();

    // Builds the kernel on the communicator (once, in the product's constructor).
    void CreateKernel(const KernelMaker& maker);
    void SetParamMapper(std::unique_ptr<IProcessorParamMapper> mapper);

    // Sends a feedback value (an internal parameter of 4 bytes) to the controller as
    // "setInternalParam to Controller"; false (the value is dropped) when it could not be sent.
    virtual bool SendInternalParamToController(float value, ParamId id);

    // A "WrapperLib Message" attribute that the base does not know; true when handled.
    virtual bool HandleProductMessage(const char* attributeId, const void* data, uint32_t size);

    // Pushes raw kernel command words into the internal-parameter queue (as its one producer at a
    // time); false when no message is free or the queue is full.
    bool QueueInternalCommandWords(const uint32_t* words, uint32_t count);

    // Audio thread, start of a block: maps the host values that a state restore stored.
    void ApplyRestoredVstValues();

    // Hands every message of the notify queue to HandleAudioThreadMessage and gives it back.
    void DispatchAudioThreadMessages();

private:
    void ApplyParameterChanges(Steinberg::Vst::ProcessData& data, int32_t from, int32_t to);
    void ApplyEvents(Steinberg::Vst::ProcessData& data, int32_t from, int32_t to);
    void RenderKernelBlocks(Steinberg::Vst::ProcessData& data, float** outputs, int32_t channelCount);
    void MeasureLoad(uint64_t startCounter, int32_t numSamples);
    void AssignDefaultValues();
    bool HandleInternalParamMessage(const void* data, uint32_t size);
    // Host values are read and written by the audio thread and by state restores: relaxed atomics.
    float LoadVstValue(int32_t id) const
    {
        float v;
        __atomic_load(&mVstValues[id], &v, __ATOMIC_RELAXED);
        return v;
    }
    void StoreVstValue(int32_t id, float v) { __atomic_store(&mVstValues[id], &v, __ATOMIC_RELAXED); }

    int32_t mVstParamCount = 0;
    float mCpuLoad = 0.0f;
    uint32_t mSamplesSinceReport = 0;
    double mClockRate = 1.0;
    std::unique_ptr<SoftwareAudioKernel> mKernel;
    AudioThreadIOCommunicator mCommunicator;
    int32_t mHeldBackCount = 0;
    float mHeldBack[kMaxOutputChannels][kKernelBlockSize] = {};
    KernelEventList mEventList;
    std::unique_ptr<IProcessorParamMapper> mParamMapper;
    std::unique_ptr<float[]> mVstValues;

    struct InternalValue
    {
        std::unique_ptr<uint8_t[]> mBytes;
        int32_t mSize = -1;
    };
    InternalValue mInternalValues[kNumInternalParams];
    bool mInternalValuesInitialised = false;

    // Makes the thread that delivers the controller's messages and a state restore one producer of
    // the internal-parameter queue (and guards the internal values); never taken on the audio thread.
    std::mutex mInternalProducerMutex;
    // Set by a state restore after it stored the host values; the audio thread maps them.
    std::atomic<bool> mRestoredVstValuesPending{false};

    // Scratch of one host block (no allocation on the audio thread).
    float* mHostChannels[kMaxOutputChannels] = {};
    float* mKernelChannels[kMaxOutputChannels] = {};

    uint32_t mIgnoredParamChanges = 0;
    uint32_t mDroppedEvents = 0;
    uint32_t mUnknownKernelMessages = 0;
    uint32_t mFailedBlocks = 0;
    bool mTooManyChannelsReported = false;
};
} // namespace Sylo
