#include "WrapperLib/src/VST3/BaseProcessor.h"

#include "SharedSources/SyloAssert.h"
#include "SharedSources/SyloReportTexts.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/VST3/ProcessorInfo.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/vst/vstbus.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define SYLO_PROCESSOR_HAS_MXCSR 1
#endif

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
namespace
{
std::atomic<int32_t> sLiveProcessors{0};

constexpr uint32_t kAudioCallbackId = InternalParamIds::kAudioCallback;
constexpr uint16_t kUserReservedEventFlags = 0xC000;

void Report(const char* what, int line) noexcept
{
    ReportAssertion(what, __FILE__, line);
}

// Data byte of a MIDI message from a normalised 0..1 value (x 127, truncated).
uint8_t ToDataByte(float normalized)
{
    if (!(normalized > 0.0f))
        return 0;
    if (normalized >= 1.0f)
        return 127;
    return static_cast<uint8_t>(normalized * 127.0f);
}

// The velocity byte of a note on: a note struck at any velocity above 0 is played, however
// softly. Truncated to 0 it would read as a note off (the MIDI convention the kernel follows),
// and the key would never sound. A velocity of exactly 0 keeps that meaning.
uint8_t NoteOnVelocityByte(float velocity)
{
    const uint8_t byte = ToDataByte(velocity);
    return byte == 0 && velocity > 0.0f ? 1 : byte;
}

// The kernel switches the thread to flush-to-zero and denormals-are-zero for its blocks; the host's
// thread gets its own floating-point mode back when process returns.
class FloatingPointModeGuard
{
public:
#if defined(SYLO_PROCESSOR_HAS_MXCSR)
    FloatingPointModeGuard() : mSaved(_mm_getcsr()) {}
    ~FloatingPointModeGuard() { _mm_setcsr(mSaved); }

private:
    unsigned int mSaved;
#endif
};

void ClearFrames(float* channel, int32_t from, int32_t to)
{
    if (channel != nullptr && to > from)
        std::memset(channel + from, 0, sizeof(float) * static_cast<size_t>(to - from));
}
} // namespace

BaseProcessor::BaseProcessor()
{
    ++sLiveProcessors;
    try
    {
        CpuInfo::GetOrCreate();
        const double rate = CpuInfo::GetOrCreate().MeasureClockRate(ProcessorClock::ConstructionPauseMs());
        if (rate > 0.0)
            mClockRate = rate;

        if (!mInternalValuesInitialised)
        {
            ParameterDescriptors::FillDescriptors();
            for (int32_t i = 0; i < kNumInternalParams; ++i)
            {
                const ParamId id = InternalParamIds::kFirstInternalParamId | static_cast<uint32_t>(i);
                const int32_t size = InternalParamIds::GetParamSize(id);
                InternalValue& value = mInternalValues[i];
                value.mBytes.reset(new uint8_t[static_cast<size_t>(size > 0 ? size : 1)]());
                value.mSize = size;
            }
            mInternalValuesInitialised = true;
        }
        if (!mVstValues)
        {
            mVstParamCount = kNumVstParams;
            // Cleared, so that a block processed before initialize reads defined values.
            mVstValues.reset(new float[static_cast<size_t>(kNumVstParams)]());
        }
    }
    catch (...)
    {
        --sLiveProcessors;
        throw;
    }
}

BaseProcessor::~BaseProcessor()
{
    StopMessageSender();
    mParamMapper.reset();
    mKernel.reset();
    mVstValues.reset();
    --sLiveProcessors;
    for (InternalValue& value : mInternalValues)
    {
        value.mBytes.reset();
        value.mSize = -1;
    }
    mInternalValuesInitialised = false;
    // The event list and the queues go with the members.
}

bool BaseProcessor::IsSupportedSampleRate(double rate)
{
    return rate >= kMinSampleRate && rate <= kMaxSampleRate; // false for NaN
}

int32_t BaseProcessor::GetLiveProcessorCount()
{
    return sLiveProcessors.load();
}

void BaseProcessor::CreateKernel(const KernelMaker& maker)
{
    std::unique_ptr<SoftwareAudioKernel> kernel = maker(&mCommunicator);
    if (!kernel)
        throw std::bad_alloc();
    mKernel = std::move(kernel);
}

void BaseProcessor::SetParamMapper(std::unique_ptr<IProcessorParamMapper> mapper)
{
    mParamMapper = std::move(mapper);
}

// --- Parameter values --------------------------------------------------------------------------

float BaseProcessor::GetVstValue(ParamId id) const
{
    if (id >= static_cast<ParamId>(mVstParamCount) || !mVstValues)
        return 0.0f;
    return LoadVstValue(static_cast<int32_t>(id));
}

const uint8_t* BaseProcessor::GetInternalValue(ParamId id, int32_t& outSize) const
{
    outSize = -1;
    if (!InternalParamIds::IsInternal(id) || InternalParamIds::IndexOf(id) >= InternalParamIds::kNumInternalParams)
        return nullptr;
    const InternalValue& value = mInternalValues[InternalParamIds::IndexOf(id)];
    outSize = value.mSize;
    return value.mBytes.get();
}

bool BaseProcessor::SetInternalValue(ParamId id, int32_t byteSize, const void* bytes)
{
    if (!SYLO_ASSERT(InternalParamIds::IsInternal(id)))
        return false;
    if (!SYLO_ASSERT(InternalParamIds::IndexOf(id) < InternalParamIds::kNumInternalParams))
        return false;
    InternalValue& value = mInternalValues[InternalParamIds::IndexOf(id)];
    if (!SYLO_ASSERT(value.mSize == byteSize) || !SYLO_ASSERT(bytes != nullptr) || !value.mBytes)
        return false;
    std::memcpy(value.mBytes.get(), bytes, static_cast<size_t>(byteSize));
    return true;
}

void BaseProcessor::AssignDefaultValues()
{
    for (int32_t i = 0; i < kNumInternalParams; ++i)
    {
        const ParamId id = InternalParamIds::kFirstInternalParamId | static_cast<uint32_t>(i);
        const ParamDescriptor& descriptor = ParameterDescriptors::GetDescriptor(id);
        InternalValue& value = mInternalValues[i];
        if (!value.mBytes || value.mSize <= 0)
            continue;
        uint8_t* bytes = value.mBytes.get();
        const size_t size = static_cast<size_t>(value.mSize);
        std::memset(bytes, 0, size);
        switch (descriptor.mDataType)
        {
        case kFloat:
            if (SYLO_ASSERT(size >= sizeof(float)))
                std::memcpy(bytes, &descriptor.mDefault, sizeof(float));
            break;
        case kFloatArray128:
        case kData:
            if (SYLO_ASSERT(descriptor.mDefaultData != nullptr))
                std::memcpy(bytes, descriptor.mDefaultData.get(),
                            descriptor.mDefaultDataSize < size ? descriptor.mDefaultDataSize : size);
            break;
        case kUInt:
        {
            const uint32_t v = descriptor.GetDefaultUInt();
            if (SYLO_ASSERT(size >= sizeof(v)))
                std::memcpy(bytes, &v, sizeof(v));
            break;
        }
        default:
            break;
        }
    }
    for (int32_t i = 0; i < mVstParamCount; ++i)
        StoreVstValue(i, ParameterDescriptors::GetDescriptor(static_cast<ParamId>(i)).mDefault);
}

// --- IPluginBase / IComponent ------------------------------------------------------------------

tresult PLUGIN_API BaseProcessor::initialize(FUnknown* context)
{
    try
    {
        const tresult result = AudioEffect::initialize(context);
        if (result != kResultOk)
            return result;
        AssignDefaultValues();
        if (mParamMapper)
            mParamMapper->InitAllParams();
        if (mMessageSenderEnabled)
            StartMessageSender();
        return kResultOk;
    }
    catch (...)
    {
        Report(ReportTexts::kProcessorInitializeFailed, __LINE__);
        return kInternalError;
    }
}

tresult PLUGIN_API BaseProcessor::terminate()
{
    StopMessageSender();
    return AudioEffect::terminate();
}

tresult PLUGIN_API BaseProcessor::setActive(TBool)
{
    return kResultOk;
}

tresult PLUGIN_API BaseProcessor::setIoMode(IoMode)
{
    return kNotImplemented;
}

tresult PLUGIN_API BaseProcessor::getRoutingInfo(RoutingInfo&, RoutingInfo&)
{
    return kNotImplemented;
}

// setState, getState: ProcessorState.cpp. notify and the notifications: ProcessorMessages.cpp.

// --- IAudioProcessor ---------------------------------------------------------------------------

tresult PLUGIN_API BaseProcessor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                      SpeakerArrangement* outputs, int32 numOuts)
{
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
        return kInvalidArgument;
    if (numIns != 0 && SpeakerArr::getChannelCount(inputs[0]) != 2)
        return kResultFalse;
    if (numOuts != 0 && SpeakerArr::getChannelCount(outputs[0]) != 2)
        return kResultFalse;
    return kResultOk;
}

tresult PLUGIN_API BaseProcessor::setProcessing(TBool)
{
    return kNotImplemented;
}

tresult PLUGIN_API BaseProcessor::setupProcessing(ProcessSetup& setup)
{
    try
    {
        if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
            return kResultFalse;
        // A rate the engine cannot run (0, negative, not a number, absurd) is refused and the
        // previous setup stays; until a rate is accepted the blocks are silent.
        if (!IsSupportedSampleRate(setup.sampleRate))
        {
            mSampleRateRefused.store(true, std::memory_order_relaxed);
            return kInvalidArgument;
        }
        mSampleRateRefused.store(false, std::memory_order_relaxed);
        mProcessSetup = setup;
        if (mKernel)
            mKernel->SetSampleRate(static_cast<float>(setup.sampleRate));
        return kResultOk;
    }
    catch (...)
    {
        Report(ReportTexts::kSetupProcessingFailed, __LINE__);
        return kInternalError;
    }
}

tresult PLUGIN_API BaseProcessor::process(ProcessData& data)
{
    // Reports made below are queued, not printed, while this thread is inside process.
    const RealtimeThreadScope realtime;
    const FloatingPointModeGuard floatingPointMode;
    if (data.numSamples < 0)
        return kInvalidArgument;
    if (data.numSamples == 0)
    {
        FlushParameters(data);
        return kResultOk;
    }
    try
    {
        const tresult result = DoProcessing(data);
        UpdateSilenceFlags(data);
        return result;
    }
    catch (...)
    {
        // Not expected: nothing below throws by design. The host gets silence rather than
        // whatever its buffers held.
        Report(ReportTexts::kProcessFailed, __LINE__);
        if (data.outputs != nullptr && data.symbolicSampleSize == kSample32)
        {
            for (int32 b = 0; b < data.numOutputs; ++b)
            {
                AudioBusBuffers& bus = data.outputs[b];
                if (bus.channelBuffers32 == nullptr)
                    continue;
                for (int32 c = 0; c < bus.numChannels; ++c)
                    ClearFrames(bus.channelBuffers32[c], 0, data.numSamples);
                bus.silenceFlags = 0;
            }
        }
        return kInternalError;
    }
}

void BaseProcessor::FlushParameters(ProcessData& data)
{
    StartTakingHostInput(data);
    MarkRestoredVstValuesPending();
    TakeParameterChanges(data, kTakeAll);
    TakeEvents(data, kTakeAll);
    if (mKernel != nullptr)
        SendPendingVstValues();
}

// --- The host block ----------------------------------------------------------------------------

tresult BaseProcessor::DoProcessing(ProcessData& data)
{
    const uint64_t startCounter = ProcessorClock::ReadTimeStampCounter();
    const int32_t numSamples = data.numSamples;
    StartTakingHostInput(data);

    // Only 32-bit buffers can be written; anything else is left alone (what the host sent is
    // kept for the next block).
    if (data.symbolicSampleSize != kSample32)
    {
        TakeParameterChanges(data, kTakeAll);
        TakeEvents(data, kTakeAll);
        return kInvalidArgument;
    }

    // The host's output channels, numbered across the buses in order. Channels past the ones the
    // kernel renders get silence.
    int32_t channelCount = 0;
    if (data.outputs != nullptr)
    {
        for (int32 b = 0; b < data.numOutputs; ++b)
        {
            AudioBusBuffers& bus = data.outputs[b];
            for (int32 c = 0; c < bus.numChannels; ++c)
            {
                float* channel = bus.channelBuffers32 != nullptr ? bus.channelBuffers32[c] : nullptr;
                if (channelCount < kMaxOutputChannels)
                {
                    mHostChannels[channelCount++] = channel;
                    continue;
                }
                if (!mTooManyChannelsReported)
                {
                    mTooManyChannelsReported = true;
                    Report(ReportTexts::kTooManyOutputChannels, __LINE__);
                }
                ClearFrames(channel, 0, numSamples);
            }
        }
    }

    if (mKernel == nullptr)
    {
        for (int32_t c = 0; c < channelCount; ++c)
            ClearFrames(mHostChannels[c], 0, numSamples);
        TakeParameterChanges(data, kTakeAll);
        TakeEvents(data, kTakeAll);
        return kNotInitialized;
    }

    MarkRestoredVstValuesPending();

    KernelGlobals* globals = mKernel->Globals();
    bool silent = mSampleRateRefused.load(std::memory_order_relaxed);
    if (ProcessContext* context = data.processContext)
    {
        globals->mTempo = (context->state & ProcessContext::kTempoValid) != 0 ? static_cast<float>(context->tempo)
                                                                             : kDefaultTempo;
        // The context's rate only when the engine can run it (setupProcessing refused the others).
        // A context without a rate (0 or not a number) leaves the rate alone; a real rate the
        // engine cannot run makes the block silent.
        if (IsSupportedSampleRate(context->sampleRate))
            mKernel->SetSampleRate(static_cast<float>(context->sampleRate));
        else if (context->sampleRate > 0.0)
            silent = true;
    }

    tresult result = kResultOk;
    const int32_t held = mHeldBackCount;
    if (held > 0)
    {
        const int32_t take = numSamples < held ? numSamples : held;
        for (int32_t c = 0; c < channelCount; ++c)
            if (float* out = mHostChannels[c])
                std::memcpy(out, &mHeldBack[c][kKernelBlockSize - held], sizeof(float) * static_cast<size_t>(take));
        if (numSamples <= held)
        {
            // No kernel block starts in this call: everything waits for the next one.
            if (silent)
                for (int32_t c = 0; c < channelCount; ++c)
                    ClearFrames(mHostChannels[c], 0, numSamples);
            TakeParameterChanges(data, kTakeAll);
            TakeEvents(data, kTakeAll);
            mHeldBackCount = held - numSamples;
            MeasureLoad(startCounter, numSamples);
            return kResultOk;
        }
    }

    // Kernel blocks start at host frames held, held + 32, ... below numSamples.
    const int32_t remaining = numSamples - held;
    const int32_t blockCount = (remaining + kKernelBlockSize - 1) / kKernelBlockSize;
    int32_t next = held;
    try
    {
        KernelBlockIo io;
        io.mOutputs = mKernelChannels;
        io.mChannelCount = channelCount;
        io.mEvents = &mEventList;
        for (int32_t block = 0; block < blockCount; ++block)
        {
            const bool last = block == blockCount - 1;
            for (int32_t c = 0; c < channelCount; ++c)
            {
                if (last)
                    mKernelChannels[c] = mHeldBack[c];
                else
                    mKernelChannels[c] = mHostChannels[c] != nullptr ? mHostChannels[c] + next : nullptr;
            }
            TakeParameterChanges(data, next);
            TakeEvents(data, next);
            SendPendingVstValues();
            FillKernelEventList();
            mKernel->ProcessBlock(&io);
            DispatchAudioThreadMessages();
            if (!last)
                next += kKernelBlockSize;
        }
        mHeldBackCount = blockCount * kKernelBlockSize - remaining;
        const int32_t deliver = kKernelBlockSize - mHeldBackCount;
        for (int32_t c = 0; c < channelCount; ++c)
            if (float* out = mHostChannels[c])
                std::memcpy(out + next, mHeldBack[c], sizeof(float) * static_cast<size_t>(deliver));
    }
    catch (...)
    {
        // Not expected (the kernel reports its faults through its error state). The rest of this
        // host block is silence, and so are the frames that would have been held back: the delay
        // between host frames and kernel samples stays the same.
        Report(ReportTexts::kDoProcessingFailed, __LINE__);
        ++mFailedBlocks;
        for (int32_t c = 0; c < channelCount; ++c)
        {
            ClearFrames(mHostChannels[c], next, numSamples);
            std::memset(mHeldBack[c], 0, sizeof(mHeldBack[c]));
        }
        mHeldBackCount = blockCount * kKernelBlockSize - remaining;
        mEventList.Clear();
        result = kInternalError;
    }
    if (silent)
    {
        // The engine ran at the rate it had, so that notes and parameters stay in step with the
        // host; what it made would sound at the wrong pitch and speed, so the host gets silence.
        for (int32_t c = 0; c < channelCount; ++c)
        {
            ClearFrames(mHostChannels[c], 0, numSamples);
            std::memset(mHeldBack[c], 0, sizeof(mHeldBack[c]));
        }
    }
    // What comes after the last block start waits for the next call's first block.
    TakeParameterChanges(data, kTakeAll);
    TakeEvents(data, kTakeAll);

    MeasureLoad(startCounter, numSamples);
    return result;
}

void BaseProcessor::MeasureLoad(uint64_t startCounter, int32_t numSamples)
{
    const uint64_t cycles = ProcessorClock::ReadTimeStampCounter() - startCounter;
    const float sampleRate = mKernel ? mKernel->Globals()->mSampleRate : 44100.0f;
    // Time spent over the duration of the host block.
    const double load = static_cast<double>(cycles) * static_cast<double>(1e-6f) * static_cast<double>(sampleRate)
                        / (static_cast<double>(numSamples) * mClockRate);
    mCpuLoad = static_cast<float>(load) * 0.1f + mCpuLoad * 0.9f;

    mSamplesSinceReport += static_cast<uint32_t>(numSamples);
    const uint32_t reportInterval = static_cast<uint32_t>(sampleRate * 0.5f);
    if (mSamplesSinceReport >= reportInterval)
    {
        mSamplesSinceReport = 0;
        PostInternalParamToController(mCpuLoad, kAudioCallbackId);
    }
}

// --- Host input: parameter changes and events ---------------------------------------------------

void BaseProcessor::StartTakingHostInput(ProcessData& data)
{
    mEventCursor = 0;
    int32_t queues = data.inputParameterChanges != nullptr ? data.inputParameterChanges->getParameterCount() : 0;
    if (queues < 0)
        queues = 0;
    if (queues > kMaxParamQueues)
        queues = kMaxParamQueues;
    for (int32_t q = 0; q < queues; ++q)
        mQueueCursors[q] = 0;
    mQueueCursorCount = queues;
}

void BaseProcessor::TakeParameterChanges(ProcessData& data, int32_t last)
{
    IParameterChanges* changes = data.inputParameterChanges;
    if (changes == nullptr)
        return;
    // Queues past the ones the cursors cover are ignored (a host sends one per parameter).
    for (int32_t q = 0; q < mQueueCursorCount; ++q)
    {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (queue == nullptr)
            continue;
        const int32 pointCount = queue->getPointCount();
        int32_t& cursor = mQueueCursors[q];
        if (cursor >= pointCount)
            continue;
        bool found = false;
        Vst::ParamValue latest = 0.0;
        while (cursor < pointCount)
        {
            int32 offset = 0;
            Vst::ParamValue value = 0.0;
            const tresult res = queue->getPoint(cursor, offset, value);
            if (!SYLO_ASSERT(Steinberg::kResultOk == res))
            {
                ++cursor;
                continue;
            }
            if (offset > last)
                break;
            latest = value;
            found = true;
            ++cursor;
        }
        if (found)
            SetPendingVstValue(queue->getParameterId(), latest);
    }
}

void BaseProcessor::SetPendingVstValue(ParamID id, double value)
{
    // Only the host parameters 0..289 exist; anything else is ignored.
    if (id >= static_cast<ParamID>(mVstParamCount))
    {
        ++mIgnoredParamChanges;
        return;
    }
    // A normalised value is 0..1; a value that is not a number is refused.
    if (std::isnan(value))
    {
        ++mRefusedParamValues;
        return;
    }
    const float normalized = value < 0.0 ? 0.0f : value > 1.0 ? 1.0f : static_cast<float>(value);
    StoreVstValue(static_cast<int32_t>(id), normalized);
    if (!mVstPending[id])
    {
        mVstPending[id] = true;
        ++mVstPendingCount;
    }
}

void BaseProcessor::MarkRestoredVstValuesPending()
{
    if (!mRestoredVstValuesPending.load(std::memory_order_relaxed))
        return;
    if (!mRestoredVstValuesPending.exchange(false, std::memory_order_acquire))
        return;
    for (int32_t id = 0; id < mVstParamCount; ++id)
    {
        if (!mVstPending[id])
        {
            mVstPending[id] = true;
            ++mVstPendingCount;
        }
    }
}

bool BaseProcessor::CanMapHostValue() const
{
    if (mKernel == nullptr)
        return false;
    // Words left in the kernel's command ring after its last block are commands it holds back
    // while its program restarts (they run once it plays again). Sending more then would only pile
    // stale values up behind them; the values wait here, where a newer one replaces an older one.
    auto& kernel = const_cast<SoftwareAudioKernel&>(*mKernel);
    const uint32_t backlog = kernel.CommandFifo().ReadableWords();
    if (backlog > kKernelBacklogWords || (backlog > 0 && !kernel.SlotIsPlaying(0)))
        return false;
    return AudioThreadIOCommunicator::FreeMessageCount(
               const_cast<AudioThreadIOCommunicator&>(mCommunicator).VstParamsToAudioFifo())
           >= kMessagesPerHostChange;
}

void BaseProcessor::SendPendingVstValues()
{
    if (mVstPendingCount == 0)
        return;
    if (mParamMapper == nullptr || !mParamMapper->IsAttached())
    {
        // Nothing to map into: the values are stored, which is all there is to do.
        for (bool& pending : mVstPending)
            pending = false;
        mVstPendingCount = 0;
        return;
    }
    for (int32_t id = 0; id < mVstParamCount && mVstPendingCount > 0; ++id)
    {
        if (!mVstPending[id])
            continue;
        if (!CanMapHostValue())
            return; // the rest waits for a later block
        mVstPending[id] = false;
        --mVstPendingCount;
        try
        {
            mParamMapper->ApplyVstParam(static_cast<ParamId>(id), LoadVstValue(id));
        }
        catch (...)
        {
            // Not expected: the value is in range and the queue has room. Counted, and reported
            // through the real-time report buffer.
            ++mFailedMapperCalls;
            Report(ReportTexts::kMapperFailedOnHostValue, __LINE__);
        }
    }
}

void BaseProcessor::TakeEvents(ProcessData& data, int32_t last)
{
    IEventList* events = data.inputEvents;
    if (events == nullptr)
        return;
    const int32 count = events->getEventCount();
    while (mEventCursor < count)
    {
        Event e{};
        if (events->getEvent(mEventCursor, e) != kResultOk)
        {
            ++mEventCursor;
            continue;
        }
        if (e.sampleOffset > last)
            break;
        ++mEventCursor;
        const bool emptyData = e.type == Event::kDataEvent && e.data.size == 0;
        if (!emptyData && (e.flags & kUserReservedEventFlags) != 0)
        {
            SYLO_ASSERT(0);
            continue;
        }
        uint8_t status = 0;
        int16 pitch = 0;
        float value = 0.0f;
        switch (e.type)
        {
        case Event::kNoteOnEvent:
            // While bypassed no note starts; note-offs still pass so that sounding notes end.
            if (LoadVstValue(VstParamIds::kBypass) != 0.0f)
                continue;
            status = static_cast<uint8_t>(0x90 | (e.noteOn.channel & 0x0F));
            pitch = e.noteOn.pitch;
            value = e.noteOn.velocity;
            break;
        case Event::kNoteOffEvent:
            status = static_cast<uint8_t>(0x80 | (e.noteOff.channel & 0x0F));
            pitch = e.noteOff.pitch;
            value = e.noteOff.velocity;
            break;
        case Event::kPolyPressureEvent:
            status = static_cast<uint8_t>(0xA0 | (e.polyPressure.channel & 0x0F));
            pitch = e.polyPressure.pitch;
            value = e.polyPressure.pressure;
            break;
        default:
            continue;
        }
        // A key outside the MIDI range cannot be sent as a data byte.
        if (pitch < 0 || pitch > 127)
        {
            ++mDroppedEvents;
            continue;
        }
        const uint8_t data2 = e.type == Event::kNoteOnEvent ? NoteOnVelocityByte(value) : ToDataByte(value);
        PushPendingEvent(status, static_cast<uint8_t>(pitch), data2);
    }
}

bool BaseProcessor::PushPendingEvent(uint8_t status, uint8_t data1, uint8_t data2)
{
    if (mPendingEventCount >= kPendingEventCapacity)
    {
        // Thousands of events behind: the host sends far more than can be played.
        ++mDroppedEvents;
        if (!mEventOverflowReported)
        {
            mEventOverflowReported = true;
            Report(ReportTexts::kPendingNoteEventsFull, __LINE__);
        }
        return false;
    }
    PendingEvent& e = mPendingEvents[(mPendingEventHead + mPendingEventCount) % kPendingEventCapacity];
    e.mStatus = status;
    e.mData1 = data1;
    e.mData2 = data2;
    ++mPendingEventCount;
    return true;
}

bool BaseProcessor::KernelTakesNotes() const
{
    // While its program slot loads or restarts (the first blocks of a new instance, after an
    // arpeggiator switch-on or a change of the voice settings) the kernel drops the notes it gets.
    const SoftwareAudioKernel* kernel = mKernel.get();
    return kernel != nullptr && kernel->SlotIsPlaying(0) && !kernel->LoadInProgress() && !kernel->SlotStopPending();
}

void BaseProcessor::FillKernelEventList()
{
    // Notes wait (in order) until the kernel plays them.
    if (!KernelTakesNotes())
        return;
    while (mPendingEventCount > 0 && mEventList.Count() < KernelEventList::kCapacity)
    {
        const PendingEvent& e = mPendingEvents[mPendingEventHead];
        if (mEventList.AddMidiEvent(e.mStatus, e.mData1, e.mData2) < 0)
            break;
        mPendingEventHead = (mPendingEventHead + 1) % kPendingEventCapacity;
        --mPendingEventCount;
    }
    if (mPendingEventCount == 0)
        mEventOverflowReported = false;
}

// --- Kernel feedback ----------------------------------------------------------------------------

void BaseProcessor::DispatchAudioThreadMessages()
{
    AudioThreadIOCommunicator::Queue& queue = mCommunicator.NotifyFifo();
    AudioThreadIOMessage* message = nullptr;
    while (queue.Pop(message) && message != nullptr)
    {
        bool handled = false;
        try
        {
            handled = HandleAudioThreadMessage(*message);
        }
        catch (...)
        {
            handled = false;
        }
        // The message goes back to its pool before anything is reported.
        queue.GiveBackItem(message);
        if (!handled)
        {
            ++mUnknownKernelMessages;
            Report(ReportTexts::kUnknownKernelMessage, __LINE__);
        }
    }
}

void BaseProcessor::UpdateSilenceFlags(ProcessData& data)
{
    if (data.outputs == nullptr || data.symbolicSampleSize != kSample32)
        return;
    const int32 numSamples = data.numSamples;
    for (int32 b = 0; b < data.numOutputs; ++b)
    {
        AudioBusBuffers& bus = data.outputs[b];
        bus.silenceFlags = 0;
        if (b >= static_cast<int32>(audioOutputs.size()) || bus.channelBuffers32 == nullptr)
            continue;
        Vst::Bus* own = audioOutputs.at(static_cast<size_t>(b));
        if (own == nullptr || !own->isActive())
            continue;
        const int32 channels = bus.numChannels < 64 ? bus.numChannels : 64;
        for (int32 c = 0; c < channels; ++c)
        {
            const float* samples = bus.channelBuffers32[c];
            if (samples == nullptr)
                continue;
            bool silent = true;
            for (int32 i = 0; i < numSamples && silent; ++i)
                silent = std::fabs(static_cast<double>(samples[i])) <= kSilenceThreshold;
            if (silent)
                bus.silenceFlags |= uint64(1) << c;
        }
    }
}
} // namespace Sylo
