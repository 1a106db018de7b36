// The processor's side of the messages with the controller.
#include "WrapperLib/src/VST3/BaseProcessor.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "SharedSources/SyloAssert.h"
#include "SharedSources/SyloReportTexts.h"
#include "WrapperLib/src/Preset/IPresetFileAccess.h"
#include "WrapperLib/src/VST3/Vst3Messages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
tresult PLUGIN_API BaseProcessor::notify(IMessage* message)
{
    return Vst3Messages::ReceiveWrapperMessage(
        message,
        [this](const char* attributeId, const void* data, uint32_t size) {
            if (std::strcmp(attributeId, Vst3Messages::kInternalParamToProcessor) == 0)
                return HandleInternalParamMessage(data, size);
            if (std::strcmp(attributeId, Vst3Messages::kProcessorNotification) == 0)
                return SYLO_ASSERT(size >= 4) && ReceiveNotification(Vst3Messages::ReadInt32(data));
            return HandleProductMessage(attributeId, data, size);
        },
        [this, message] { return AudioEffect::notify(message); });
}

bool BaseProcessor::HandleInternalParamMessage(const void* data, uint32_t size)
{
    if (!SYLO_ASSERT(size >= Vst3Messages::kInternalParamHeaderSize))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const ParamId id = static_cast<ParamId>(Vst3Messages::ReadInt32(bytes));
    const int32_t valueSize = Vst3Messages::ReadInt32(bytes + 4);
    if (!SYLO_ASSERT(valueSize >= 0 && static_cast<uint32_t>(valueSize) + 8 <= size))
        throw std::overflow_error(ReportTexts::kMessageDataTooLarge);
    // Only a known internal parameter with its own size is taken.
    if (!SYLO_ASSERT(InternalParamIds::IsInternal(id) && InternalParamIds::IndexOf(id) < InternalParamIds::kNumInternalParams))
        return false;
    if (!SYLO_ASSERT(valueSize == InternalParamIds::GetParamSize(id)))
        return false;

    // The value as the plug-in takes it (normalised floats clamped, not-a-number refused).
    uint8_t value[Vst3Messages::kMaxInternalParamPayload];
    if (!SYLO_ASSERT(static_cast<uint32_t>(valueSize) <= sizeof(value)))
        return false;
    std::memcpy(value, bytes + 8, static_cast<size_t>(valueSize));

    bool poolLow = false;
    {
        const std::lock_guard<std::mutex> producer(mInternalProducerMutex);
        SanitizeInternalValue(id, value, valueSize);
        if (!SetInternalValue(id, valueSize, value))
            return false;
        poolLow = AudioThreadIOCommunicator::FreeMessageCount(mCommunicator.InternalParamsToAudioFifo())
                  < kAudioThreadIOLowWaterMark;
        if (mParamMapper != nullptr)
        {
            try
            {
                mParamMapper->SetInternalParam(id, valueSize, value);
            }
            catch (const std::exception& e)
            {
                ReportAssertion(e.what(), __FILE__, __LINE__);
            }
        }
    }
    // Outside the lock: a directly connected controller answers on this thread.
    if (poolLow)
        SendNotification(kMessagePoolLow);
    return true;
}

Steinberg::tresult PLUGIN_API BaseProcessor::queryInterface(const Steinberg::TUID iid, void** obj)
{
    if (IPresetFileAccess::IsIid(iid) && getPeer() != nullptr)
        return getPeer()->queryInterface(iid, obj);
    return AudioEffect::queryInterface(iid, obj);
}

bool BaseProcessor::ReceiveNotification(int32_t code)
{
    switch (code)
    {
    case kPresetApplied:
        SendNotification(kAcknowledged);
        return true;
    case kFollowUp:
        return true;
    default:
        ReportAssertion(ReportTexts::kUnknownNotification, __FILE__, __LINE__);
        return false;
    }
}

bool BaseProcessor::SendNotification(int32_t code)
{
    auto SendVst3MessageToPeer = [this](const char* id, const void* buffer, uint32_t bytesize) {
        return Vst3Messages::SendVst3MessageToPeer(*this, id, buffer, bytesize, Vst3Messages::kProcessorSendFailed);
    };
    uint8_t buffer[4];
    Vst3Messages::WriteInt32(buffer, code);
    const char* id = Vst3Messages::kControllerNotification;
    const uint32_t bytesize = sizeof(buffer);
    return SYLO_ASSERT(SendVst3MessageToPeer(id,buffer,bytesize));
}

bool BaseProcessor::SendInternalParamToController(float value, ParamId inId)
{
    const int32_t inDataByteSize = static_cast<int32_t>(sizeof(value));
    if (!SYLO_ASSERT(inDataByteSize == InternalParamIds::GetParamSize(inId)))
        return false;
    // Without a connected controller nobody listens: nothing is allocated or reported.
    if (getPeer() == nullptr)
        return false;
    uint8_t payload[12];
    Vst3Messages::WriteInt32(payload, static_cast<int32_t>(inId));
    Vst3Messages::WriteInt32(payload + 4, inDataByteSize);
    std::memcpy(payload + 8, &value, 4);
    if (Vst3Messages::SendVst3MessageToPeer(*this, Vst3Messages::kInternalParamToController, payload, sizeof(payload),
                                            Vst3Messages::kProcessorSendFailed))
        return true;
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    std::printf("Feedback non envoyé : param id %x data %d\n", static_cast<unsigned>(inId), bits);
    std::fflush(stdout);
    return false;
}

bool BaseProcessor::PostInternalParamToController(float value, ParamId id)
{
    if (mOutbox.Push(ControllerValue{id, value}))
        return true;
    // The sender is far behind (or not running): this value is lost, the next ones follow.
    mDroppedControllerValues.fetch_add(1, std::memory_order_relaxed);
    return false;
}

int BaseProcessor::SendQueuedMessages()
{
    // One consumer of the outbox at a time, and a peer that stays while it is used.
    const std::lock_guard<std::recursive_mutex> peer(mPeerMutex);
    int sent = 0;
    ControllerValue value{};
    while (mOutbox.Pop(value))
    {
        SendInternalParamToController(value.mValue, value.mId);
        ++sent;
    }
    return sent;
}

void BaseProcessor::StartMessageSender()
{
    if (mSender.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(mSenderMutex);
        mSenderStop = false;
    }
    mSender = std::thread([this] { SenderLoop(); });
}

void BaseProcessor::StopMessageSender()
{
    if (!mSender.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(mSenderMutex);
        mSenderStop = true;
    }
    mSenderWake.notify_all();
    mSender.join();
    // What the audio thread left last still goes out, in order.
    SendQueuedMessages();
    FlushDeferredReports();
    ReportNonFiniteResets();
}

uint32_t BaseProcessor::GetNonFiniteResets() const
{
    if (mKernel == nullptr)
        return 0;
    // The kernel adds to it on the audio thread with relaxed atomics; read it the same way.
    const KernelGlobals* globals = const_cast<SoftwareAudioKernel&>(*mKernel).Globals();
    return globals != nullptr ? __atomic_load_n(&globals->mNonFiniteResets, __ATOMIC_RELAXED) : 0u;
}

void BaseProcessor::ReportNonFiniteResets()
{
    const uint32_t count = GetNonFiniteResets();
    const uint32_t reported = mReportedNonFiniteResets.load(std::memory_order_relaxed);
    if (count == reported)
        return;
    mReportedNonFiniteResets.store(count, std::memory_order_relaxed);
    std::printf("Engine: %u voice(s), module(s) or effect(s) reset after a sample that is not a finite number "
                "(%u in all)\n",
                count - reported, count);
    std::fflush(stdout);
}

void BaseProcessor::SenderLoop()
{
    // Every few milliseconds: the reports that audio threads queued, then the values for the
    // controller. The audio thread never signals this thread (that would take a lock); it polls,
    // every 5 ms while values come, and after a pass without any the pause doubles up to 40 ms,
    // so that an instrument that plays nothing does not wake its host two hundred times a second.
    constexpr auto kPeriod = std::chrono::milliseconds(5);
    constexpr auto kIdlePeriod = std::chrono::milliseconds(40);
    auto period = kPeriod;
    std::unique_lock<std::mutex> lock(mSenderMutex);
    while (!mSenderStop)
    {
        mSenderWake.wait_for(lock, period, [this] { return mSenderStop; });
        lock.unlock();
        FlushDeferredReports();
        ReportNonFiniteResets();
        period = SendQueuedMessages() > 0 ? kPeriod : std::min(period * 2, kIdlePeriod);
        lock.lock();
    }
}

tresult PLUGIN_API BaseProcessor::connect(IConnectionPoint* other)
{
    const std::lock_guard<std::recursive_mutex> peer(mPeerMutex);
    return AudioEffect::connect(other);
}

tresult PLUGIN_API BaseProcessor::disconnect(IConnectionPoint* other)
{
    const std::lock_guard<std::recursive_mutex> peer(mPeerMutex);
    return AudioEffect::disconnect(other);
}

bool BaseProcessor::HandleProductMessage(const char*, const void*, uint32_t)
{
    return false;
}
} // namespace Sylo
