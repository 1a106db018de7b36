#pragma once
// The product-independent audio processor: the VST3 component and audio processor that owns the
// engine kernel and everything that feeds it (the four audio-thread queues, the MIDI event list of
// the next kernel block, the values of the host and internal parameters, the parameter mapper).
//
// On the audio thread it cuts every host block into kernel blocks of exactly 32 samples. The last
// kernel block of a host block is rendered into a held-back buffer; the frames of it that the host
// block does not take are delivered at the start of the next call, so host frame t always carries
// kernel sample t.
//
// What the host sends goes to the first kernel block that starts at or after its sample offset:
// a kernel block starting at host frame S gets the note events with offsets up to S and, for each
// parameter, the last value with an offset up to S. This rule depends only on the frames, never on
// where the host cut its blocks, and it needs no look-ahead: the block that starts at S is rendered
// in the call that holds frame S. What falls after the last block of a call waits for the first
// block of the next call.
//
// Note events wait in a fixed FIFO; each kernel block takes at most the 16 the kernel's list holds
// and the rest follow in the next blocks, in order, so no note is ever lost and a note-off never
// overtakes its note-on. While the kernel's program slot loads or restarts (it would drop notes)
// they all wait. Host parameter values are coalesced: each parameter has one pending
// value, and at most one value per parameter per kernel block reaches the mapper. A value is sent
// only while the host-parameter queue has room for everything one change can produce and the
// kernel keeps up with its commands; otherwise it stays pending (newer values replace it) and goes
// with a later block. No value is dropped and the mapper never meets a full queue.
//
// A call with no samples (a flush) only takes the parameter changes (and any events): the values
// are stored and mapped exactly as before a kernel block; nothing is rendered and no output buffer
// is touched.
//
// The audio thread never allocates, locks, prints or throws after setActive: values for the
// controller (processor load, played notes, triggered boards) are written into a fixed outbox and
// sent as host messages by the processor's message sender thread; assertion reports made inside
// process are queued lock-free and printed by that thread.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelEventList.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"
#include "AudioFramework/LumoV2/src/Software/AudioThreadIOCommunicator.h"
#include "PlatformLayers/vst3/AudioEffect.h"
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/VST3/IControllerProcessorNotifier.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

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
    // Audio thread, after the kernel took a sample rate: resends the values that the mapper
    // converted with the previous rate. The number of engine records sent; nothing by default.
    virtual int RefreshSampleRateDependentParams() { return 0; }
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
    // Sample rates the engine runs at (its effect memory and its tests cover this range).
    static constexpr double kMinSampleRate = 8000.0;
    static constexpr double kMaxSampleRate = 384000.0;
    static bool IsSupportedSampleRate(double rate);

    using KernelMaker = std::function<std::unique_ptr<SoftwareAudioKernel>(AudioThreadIOCommunicator*)>;

    ~BaseProcessor() override;

    // --- IPluginBase
    // Stores the host context (kResultFalse when one is already stored), gives every internal and
    // host parameter its default and lets the mapper push them all into the kernel's queues.
    // Starts the message sender thread.
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    // Stops the message sender thread after it sent what was waiting.
    Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE;

    // --- IConnectionPoint: the peer does not change while the sender thread uses it.
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) SMTG_OVERRIDE;

    // --- FUnknown: a query for the controller's preset-file access goes on to the connected
    // controller (our own hosts reach the preset manager through the processor).
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;

    // --- IComponent
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                                 Steinberg::Vst::RoutingInfo& outInfo) SMTG_OVERRIDE;
    // The state chunk: the host values (list version 10) and the processed internal values (list
    // version 7). setState (ProcessorState.cpp) reads the whole chunk, checks every version and
    // size and upgrades older blocks before it applies anything (a refused chunk changes nothing);
    // values are clamped to 0..1 (a NaN keeps the current value). It stores the values at once and
    // hands them to the engine without touching the audio thread's queue: the host values become
    // pending and are mapped by the audio thread with its next blocks, the internal values are
    // queued under the lock that the message thread's pushes take.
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
    // 32-bit samples only (kResultFalse otherwise); a sample rate outside 8 kHz..384 kHz (or not a
    // number) is kInvalidArgument; either way the previous setup stays. Passes the rate to the
    // kernel. After a refused rate the processor renders silence until a rate is accepted: a host
    // that plays on anyway would otherwise hear the engine at the old rate, out of tune.
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE;
    // A call with samples: DoProcessing, then UpdateSilenceFlags. Every output sample is written,
    // also when the block fails (kInternalError, with silence where nothing was rendered). A call
    // without samples is a flush (FlushParameters). A negative count is kInvalidArgument.
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;

    // --- Processing steps (audio thread)
    // Renders one host block; kResultOk, or kInternalError when a kernel block failed.
    virtual Steinberg::tresult DoProcessing(Steinberg::Vst::ProcessData& data);
    // Stores and maps the block's parameter changes without rendering; events are kept for the
    // next kernel block. No output buffer is touched.
    void FlushParameters(Steinberg::Vst::ProcessData& data);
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

    // A normalised value as the plug-in takes it: clamped to 0..1, and `current` instead of a value
    // that is not a number.
    static float SanitizeNormalized(float value, float current);
    // The same for the normalised floats of an internal value (kFloat and kFloatArray128 values;
    // others are left as they are), with the stored value as the current one.
    void SanitizeInternalValue(ParamId id, uint8_t* bytes, int32_t size) const;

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
    uint32_t GetRefusedParamValues() const { return mRefusedParamValues; }
    uint32_t GetFailedMapperCalls() const { return mFailedMapperCalls; }
    uint32_t GetDroppedControllerValues() const { return mDroppedControllerValues; }
    // Voices, program modules and effects that the engine reset at the end of a block because they
    // produced a sample that is not a finite number (counted by the kernel on the audio thread).
    uint32_t GetNonFiniteResets() const;
    // The count that the sender thread last reported (one printed line each time it grows).
    uint32_t GetReportedNonFiniteResets() const { return mReportedNonFiniteResets.load(std::memory_order_relaxed); }
    // Host parameters whose latest value has not reached the mapper yet; events waiting for a
    // kernel block.
    int32_t GetPendingVstValueCount() const { return mVstPendingCount; }
    int32_t GetPendingEventCount() const { return mPendingEventCount; }

    // Sends the values that the audio thread left for the controller, in order (any thread but the
    // audio thread; the sender thread calls it every few milliseconds). Returns how many were taken.
    int SendQueuedMessages();
    bool IsMessageSenderRunning() const { return mSender.joinable(); }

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
    // Runs off the audio thread (the sender).
    virtual bool SendInternalParamToController(float value, ParamId id);
    // Audio thread: leaves a feedback value for the sender; false (counted) when the outbox is full.
    bool PostInternalParamToController(float value, ParamId id);

    // Whether the sender thread runs (from initialize to terminate). Test rigs switch it off before
    // initialize and send with SendQueuedMessages themselves.
    void SetMessageSenderEnabled(bool enabled) { mMessageSenderEnabled = enabled; }
    void StartMessageSender();
    void StopMessageSender();

    // Audio thread: whether one more host parameter change can be mapped now (room in the
    // host-parameter queue for the most messages one change produces, and a kernel that keeps up).
    bool CanMapHostValue() const;

    // A "WrapperLib Message" attribute that the base does not know; true when handled.
    virtual bool HandleProductMessage(const char* attributeId, const void* data, uint32_t size);

    // Pushes raw kernel command words into the internal-parameter queue (as its one producer at a
    // time); false when no message is free or the queue is full.
    bool QueueInternalCommandWords(const uint32_t* words, uint32_t count);

    // Audio thread: makes the host values that a state restore stored pending and sends what can
    // be sent now.
    void ApplyRestoredVstValues();

    // Hands every message of the notify queue to HandleAudioThreadMessage and gives it back.
    void DispatchAudioThreadMessages();

private:
    // The most engine messages that one host parameter change produces (a modulation source sends
    // twelve, the matrix switch one per connection of the matrix), with room to spare.
    static constexpr uint32_t kMessagesPerHostChange = 128;
    // Words in the kernel's command ring beyond which host values wait in any case (a quarter of
    // the ring).
    static constexpr uint32_t kKernelBacklogWords = 0x10000;
    static constexpr int32_t kPendingEventCapacity = 4096;
    static constexpr int32_t kMaxParamQueues = 1024;
    static constexpr int32_t kTakeAll = 0x7FFFFFFF;
    static constexpr uint32_t kOutboxCapacity = 4096;

    struct PendingEvent
    {
        uint8_t mStatus;
        uint8_t mData1;
        uint8_t mData2;
    };
    struct ControllerValue
    {
        ParamId mId;
        float mValue;
    };

    // Resets the read positions in the host's changes and events at the start of a call.
    void StartTakingHostInput(Steinberg::Vst::ProcessData& data);
    // Takes the parameter points and events with sample offsets up to `last` that were not taken
    // yet: each parameter's last value becomes its pending value, the events join the FIFO.
    void TakeParameterChanges(Steinberg::Vst::ProcessData& data, int32_t last);
    void TakeEvents(Steinberg::Vst::ProcessData& data, int32_t last);
    void SetPendingVstValue(Steinberg::Vst::ParamID id, double value);
    void MarkRestoredVstValuesPending();
    // Maps the pending host values that can be mapped now (see CanMapHostValue).
    void SendPendingVstValues();
    // Moves waiting events into the kernel's list, up to its capacity, when the kernel takes notes.
    void FillKernelEventList();
    bool KernelTakesNotes() const;
    bool PushPendingEvent(uint8_t status, uint8_t data1, uint8_t data2);
    void SenderLoop();
    // Sender thread (and StopMessageSender): prints one line when the kernel's count of non-finite
    // resets grew since the last report.
    void ReportNonFiniteResets();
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
    // The host's last setup named a rate the engine cannot run: blocks are rendered silent.
    std::atomic<bool> mSampleRateRefused{false};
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

    // Host input of the current call (audio thread).
    int32_t mQueueCursors[kMaxParamQueues] = {};
    int32_t mQueueCursorCount = 0;
    int32_t mEventCursor = 0;
    // Coalesced host values: a flag per parameter, the value itself is the stored VST value.
    bool mVstPending[kNumVstParams] = {};
    int32_t mVstPendingCount = 0;
    // Events waiting for a kernel block, oldest first.
    PendingEvent mPendingEvents[kPendingEventCapacity] = {};
    int32_t mPendingEventHead = 0;
    int32_t mPendingEventCount = 0;

    // Values for the controller: the audio thread produces, the sender consumes (under mPeerMutex).
    SPSCLockFreeFIFO<ControllerValue, kOutboxCapacity> mOutbox;
    // Held while a message goes to the peer and while the peer changes.
    std::recursive_mutex mPeerMutex;
    std::thread mSender;
    std::mutex mSenderMutex;
    std::condition_variable mSenderWake;
    bool mSenderStop = false;
    bool mMessageSenderEnabled = true;

    uint32_t mIgnoredParamChanges = 0;
    uint32_t mDroppedEvents = 0;
    uint32_t mUnknownKernelMessages = 0;
    uint32_t mFailedBlocks = 0;
    uint32_t mRefusedParamValues = 0;
    uint32_t mFailedMapperCalls = 0;
    std::atomic<uint32_t> mDroppedControllerValues{0};
    std::atomic<uint32_t> mReportedNonFiniteResets{0};
    bool mTooManyChannelsReported = false;
    bool mEventOverflowReported = false;
};
} // namespace Sylo
