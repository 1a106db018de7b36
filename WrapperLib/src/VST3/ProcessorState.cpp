// The processor's state chunk:
//   int32 10, int32 1160, 290 float32 host values (normalised, by id)
//   int32 7,  int32 3288, the processed internal values 0x80000093..0x800000CE
// Older blocks are upgraded; blocks shorter than their layout get defaults for what they lack.
#include "WrapperLib/src/VST3/BaseProcessor.h"

#include "SharedSources/SyloAssert.h"
#include "SharedSources/SyloReportTexts.h"
#include "WrapperLib/src/Params/ParamListVersions.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/VST3/Vst3Messages.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
namespace
{
constexpr ParamId kFirstProcessed = 0x80000093u;
constexpr ParamId kLastProcessed = 0x800000CEu;

// One block of a chunk: its version and its bytes, read whole. False for a size that is negative
// or larger than any stored block, or a stream that ends before the announced size.
bool ReadBlock(IBStream* stream, int32_t& version, std::vector<uint8_t>& bytes)
{
    int32_t bytesize = 0;
    if (!StateStreams::ReadInt32(stream, version) || !StateStreams::ReadInt32(stream, bytesize))
        return false;
    if (bytesize < 0 || static_cast<uint32_t>(bytesize) > kConversionBufferSize)
        return false;
    bytes.assign(static_cast<size_t>(bytesize), 0);
    return StateStreams::ReadExactly(stream, bytes.data(), bytesize);
}
} // namespace

tresult PLUGIN_API BaseProcessor::setState(IBStream* state)
{
    try
    {
        if (state == nullptr || !mVstValues)
            return kResultFalse;

        // The whole chunk is read, checked and upgraded before any of it is applied: a chunk that
        // is refused leaves the instance exactly as it was.
        int32_t version = 0;
        std::vector<uint8_t> bytes;
        if (!ReadBlock(state, version, bytes) || version < 1 || version > VstParamIds::kCurrentVersion)
            return kResultFalse;
        float values[VstParamIds::kNumParams];
        if (!ParamBlocks::ReadVstBlock(bytes.data(), static_cast<uint32_t>(bytes.size()), version, values))
            return kResultFalse;

        if (!ReadBlock(state, version, bytes) || version < 1 || version > InternalParamIds::kCurrentVersion)
            return kResultFalse;
        const uint32_t blockSize =
            InternalParamIds::GetBlockSizeOfVersion(InternalParamIds::kCurrentVersion, ParamBlockKinds::kProcessed);
        std::vector<uint8_t> processed(blockSize);
        ConversionHandOver handOver;
        if (!ParamBlocks::ReadInternalBlock(bytes.data(), static_cast<uint32_t>(bytes.size()), version,
                                            ParamBlockKinds::kProcessed, processed.data(), handOver))
            return kResultFalse;

        // Host values: a normalised value is 0..1 (a stored 2.0 or -1e-7 is clamped); one that is not
        // a number keeps the current value.
        for (int32_t id = 0; id < mVstParamCount; ++id)
        {
            const ParamDescriptor& descriptor = ParameterDescriptors::GetDescriptor(static_cast<ParamId>(id));
            const float value = descriptor.mResetOnLoad ? descriptor.mResetValue
                                                        : SanitizeNormalized(values[id], LoadVstValue(id));
            StoreVstValue(id, value);
        }
        // The audio thread maps them at the start of its next block (it is the only producer of
        // the host-parameter queue).
        mRestoredVstValuesPending.store(true, std::memory_order_release);

        // Processed internal values.
        const std::lock_guard<std::mutex> producer(mInternalProducerMutex);
        ParamId applyLast[kLastProcessed - kFirstProcessed + 1];
        uint32_t applyLastCount = 0;
        uint8_t* at = processed.data();
        auto apply = [this](ParamId id, int32_t size, const uint8_t* value) {
            if (mParamMapper == nullptr)
                return;
            try
            {
                mParamMapper->SetInternalParam(id, size, value);
            }
            catch (const std::exception&)
            {
                // Queue full: this value reaches the engine with its next change.
            }
        };
        for (ParamId id = kFirstProcessed; id <= kLastProcessed; ++id)
        {
            const int32_t size = InternalParamIds::GetParamSize(id);
            SanitizeInternalValue(id, at, size);
            SetInternalValue(id, size, at);
            if (ParameterDescriptors::GetDescriptor(id).mApplyLast)
                applyLast[applyLastCount++] = id;
            else
                apply(id, size, at);
            at += size;
        }
        // "Mono/Poly", then "Polyphony Limit".
        for (uint32_t k = 0; k < applyLastCount; ++k)
        {
            int32_t size = 0;
            const uint8_t* value = GetInternalValue(applyLast[k], size);
            apply(applyLast[k], size, value);
        }
        return kResultOk;
    }
    catch (...)
    {
        ReportAssertion(ReportTexts::kSetStateFailed, __FILE__, __LINE__);
        return kInternalError;
    }
}

float BaseProcessor::SanitizeNormalized(float value, float current)
{
    if (std::isnan(value))
        return current;
    return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

void BaseProcessor::SanitizeInternalValue(ParamId id, uint8_t* bytes, int32_t size) const
{
    int32_t currentSize = 0;
    const uint8_t* current = GetInternalValue(id, currentSize);
    if (current == nullptr || currentSize != size || bytes == nullptr)
        return;
    const ParamDescriptor& descriptor = ParameterDescriptors::GetDescriptor(id);
    if (descriptor.mDataType != kFloat && descriptor.mDataType != kFloatArray128)
        return;
    // Normalised floats, one or 128 of them: clamped to 0..1; one that is not a number keeps the
    // current value.
    for (int32_t offset = 0; offset + 4 <= size; offset += 4)
    {
        float value;
        float previous;
        std::memcpy(&value, bytes + offset, 4);
        std::memcpy(&previous, current + offset, 4);
        value = SanitizeNormalized(value, SanitizeNormalized(previous, 0.0f));
        std::memcpy(bytes + offset, &value, 4);
    }
}

tresult PLUGIN_API BaseProcessor::getState(IBStream* state)
{
    try
    {
        if (state == nullptr || !mVstValues)
            return kResultFalse;
        float values[VstParamIds::kNumParams];
        for (int32_t id = 0; id < static_cast<int32_t>(VstParamIds::kNumParams); ++id)
            values[id] = LoadVstValue(id);

        const uint32_t blockSize =
            InternalParamIds::GetBlockSizeOfVersion(InternalParamIds::kCurrentVersion, ParamBlockKinds::kProcessed);
        std::vector<uint8_t> processed(blockSize);
        {
            const std::lock_guard<std::mutex> producer(mInternalProducerMutex);
            uint8_t* at = processed.data();
            for (ParamId id = kFirstProcessed; id <= kLastProcessed; ++id)
            {
                int32_t size = 0;
                const uint8_t* value = GetInternalValue(id, size);
                if (!SYLO_ASSERT(value != nullptr && size == InternalParamIds::GetParamSize(id)))
                    return kResultFalse;
                std::memcpy(at, value, static_cast<size_t>(size));
                at += size;
            }
        }

        const bool written = StateStreams::WriteInt32(state, VstParamIds::kCurrentVersion)
                             && StateStreams::WriteInt32(state, 4 * VstParamIds::kNumParams)
                             && StateStreams::WriteExactly(state, values, 4 * VstParamIds::kNumParams)
                             && StateStreams::WriteInt32(state, InternalParamIds::kCurrentVersion)
                             && StateStreams::WriteInt32(state, static_cast<int32_t>(blockSize))
                             && StateStreams::WriteExactly(state, processed.data(), static_cast<int32_t>(blockSize));
        return written ? kResultOk : kResultFalse;
    }
    catch (...)
    {
        ReportAssertion(ReportTexts::kGetStateFailed, __FILE__, __LINE__);
        return kInternalError;
    }
}

void BaseProcessor::ApplyRestoredVstValues()
{
    MarkRestoredVstValuesPending();
    SendPendingVstValues();
}

bool BaseProcessor::QueueInternalCommandWords(const uint32_t* words, uint32_t count)
{
    if (words == nullptr || count == 0 || 4 * count > kAudioThreadIOMessage_maxsize)
        return false;
    const std::lock_guard<std::mutex> producer(mInternalProducerMutex);
    AudioThreadIOCommunicator::Queue& queue = mCommunicator.InternalParamsToAudioFifo();
    AudioThreadIOMessage* message = AudioThreadIOCommunicator::AllocateMessage(queue, 4 * count);
    if (message == nullptr)
        return false;
    std::memcpy(message->mPayload, words, 4 * count);
    message->mSize = static_cast<int32_t>(4 * count);
    return mCommunicator.PushToAudioThread(message, true);
}
} // namespace Sylo
