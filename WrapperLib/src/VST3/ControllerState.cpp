// The controller's state: the processor's chunk (shown by the parameter objects) and the
// controller's own chunk:
//   int32 7, int32 2368, preset type text and the six keyboard-follow curve records (0x80000000..06)
//            int32 132,  last loaded preset name, bank and modified flag (0x80000007..09)
#include "WrapperLib/src/VST3/BaseController.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/ParamListVersions.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/VST3/Vst3Messages.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

using namespace Steinberg;

namespace Sylo
{
namespace
{
// A block's size and bytes, read whole; false for a size outside 0..kConversionBufferSize or a
// stream that ends before the announced size.
bool ReadBlockBytes(IBStream* stream, int32_t bytesize, std::vector<uint8_t>& bytes)
{
    if (bytesize < 0 || static_cast<uint32_t>(bytesize) > kConversionBufferSize)
        return false;
    bytes.assign(static_cast<size_t>(bytesize), 0);
    return StateStreams::ReadExactly(stream, bytes.data(), bytesize);
}

bool ReadBlock(IBStream* stream, int32_t& version, std::vector<uint8_t>& bytes)
{
    int32_t bytesize = 0;
    return StateStreams::ReadInt32(stream, version) && StateStreams::ReadInt32(stream, bytesize)
           && ReadBlockBytes(stream, bytesize, bytes);
}

// The normalised floats of an internal value (kFloat, kFloatArray128) clamped to 0..1; one that is
// not a number takes the parameter's current value (0 when that is not a number either).
void SanitizeNormalizedFloats(ParamId id, uint8_t* bytes, int32_t size, BaseParameter& current)
{
    const ParamDescriptor& descriptor = ParameterDescriptors::GetDescriptor(id);
    if (descriptor.mDataType != kFloat && descriptor.mDataType != kFloatArray128)
        return;
    std::vector<uint8_t> now(static_cast<size_t>(size), 0);
    current.GetValue().CopyRawDataTo(now.data(), static_cast<uint32_t>(size));
    for (int32_t offset = 0; offset + 4 <= size; offset += 4)
    {
        float value;
        float previous;
        std::memcpy(&value, bytes + offset, 4);
        std::memcpy(&previous, now.data() + offset, 4);
        if (std::isnan(value))
            value = std::isnan(previous) ? 0.0f : previous;
        value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
        std::memcpy(bytes + offset, &value, 4);
    }
}

// The value of an internal parameter from its serialised bytes, by its descriptor's data type.
ParamValue ValueFromBytes(ParamId id, const uint8_t* bytes)
{
    const ParamDescriptor& descriptor = ParameterDescriptors::GetDescriptor(id);
    const uint32_t size = static_cast<uint32_t>(InternalParamIds::GetParamSize(id));
    ParamValue value;
    value.SetFromRawData(bytes, descriptor.mDataType, size);
    return value;
}
} // namespace

tresult PLUGIN_API BaseController::setComponentState(IBStream* state)
{
    try
    {
        if (state == nullptr)
            return kResultFalse;
        // An empty stream: nothing to show.
        int32_t version = 0;
        int32 read_size = 0;
        if (state->read(&version, 4, &read_size) != kResultOk || read_size == 0)
            return kResultOk;

        // The whole chunk is read, checked and upgraded before any of it is shown: a refused chunk
        // changes nothing.
        int32_t bytesize = 0;
        std::vector<uint8_t> bytes;
        if (read_size != 4 || !StateStreams::ReadInt32(state, bytesize) || !ReadBlockBytes(state, bytesize, bytes))
            return kResultFalse;
        if (version < 1 || version > VstParamIds::kCurrentVersion)
            return kResultFalse;
        float values[VstParamIds::kNumParams];
        if (!ParamBlocks::ReadVstBlock(bytes.data(), static_cast<uint32_t>(bytes.size()), version, values))
            return kResultFalse;

        if (!ReadBlock(state, version, bytes) || version < 1 || version > InternalParamIds::kCurrentVersion)
            return kResultFalse;
        std::vector<uint8_t> processed(
            InternalParamIds::GetBlockSizeOfVersion(InternalParamIds::kCurrentVersion, ParamBlockKinds::kProcessed));
        ConversionHandOver handOver;
        if (!ParamBlocks::ReadInternalBlock(bytes.data(), static_cast<uint32_t>(bytes.size()), version,
                                            ParamBlockKinds::kProcessed, processed.data(), handOver))
            return kResultFalse;

        for (ParamId id = 0; id < VstParamIds::kNumParams; ++id)
        {
            const ParamDescriptor& descriptor = ParameterDescriptors::GetDescriptor(id);
            VstParam* param = GetVstParam(id);
            if (param == nullptr)
                continue;
            // As the processor takes it: clamped to 0..1, the shown value kept for a value that is
            // not a number.
            float value = values[id];
            if (std::isnan(value))
                value = static_cast<float>(param->getNormalized());
            value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
            param->SetValue(ParamValue(descriptor.mResetOnLoad ? descriptor.mResetValue : value),
                            ChangeSources::kStateRestore);
        }
        uint8_t* at = processed.data();
        for (ParamId id = InternalParamIds::GetFirstParamId(ParamBlockKinds::kProcessed);
             id <= InternalParamIds::GetLastParamId(ParamBlockKinds::kProcessed); ++id)
        {
            const int32_t size = InternalParamIds::GetParamSize(id);
            if (InternalParam* param = GetInternalParam(id))
            {
                SanitizeNormalizedFloats(id, at, size, *param);
                param->SetValue(ValueFromBytes(id, at), ChangeSources::kStateRestore);
            }
            at += size;
        }
        // Some hosts hand the processor's chunk over and go on showing what they showed before
        // (the declared defaults, for a new instance): they are told to read the values again.
        TellHostValuesChanged();
        return kResultOk;
    }
    catch (const std::exception& e)
    {
        ReportAssertion(e.what(), __FILE__, __LINE__);
        return kInternalError;
    }
}

tresult PLUGIN_API BaseController::setState(IBStream* state)
{
    try
    {
        if (state == nullptr)
            return kResultFalse;
        // Both blocks are read, checked and upgraded before any value is set: a refused chunk
        // changes nothing.
        int32_t version = 0;
        std::vector<uint8_t> bytes;
        if (!ReadBlock(state, version, bytes) || version < 1 || version > InternalParamIds::kCurrentVersion)
            return kResultFalse;
        // Name, bank and flag travel from the preset-UI block to the state-UI block of this chunk.
        ConversionHandOver handOver;
        std::vector<uint8_t> preset(
            InternalParamIds::GetBlockSizeOfVersion(InternalParamIds::kCurrentVersion, ParamBlockKinds::kPresetUiParam));
        if (!ParamBlocks::ReadInternalBlock(bytes.data(), static_cast<uint32_t>(bytes.size()), version,
                                            ParamBlockKinds::kPresetUiParam, preset.data(), handOver))
            return kResultFalse;

        // The state-UI block; a chunk that ends right after the first block has an empty one (older
        // chunks); one that ends inside the size field or the block is damaged.
        int32_t bytesize = 0;
        int32 sizeRead = 0;
        bytes.clear();
        if (state->read(&bytesize, 4, &sizeRead) != kResultOk)
            sizeRead = 0;
        if (sizeRead != 0 && (sizeRead != 4 || !ReadBlockBytes(state, bytesize, bytes)))
            return kResultFalse;
        std::vector<uint8_t> stateUi(
            InternalParamIds::GetBlockSizeOfVersion(InternalParamIds::kCurrentVersion, ParamBlockKinds::kStateUiParam));
        if (version == InternalParamIds::kCurrentVersion && bytes.empty())
            bytes.assign(stateUi.size(), 0); // all values zero
        if (!ParamBlocks::ReadInternalBlock(bytes.data(), static_cast<uint32_t>(bytes.size()), version,
                                            ParamBlockKinds::kStateUiParam, stateUi.data(), handOver))
            return kResultFalse;

        const uint8_t* at = preset.data();
        for (ParamId id = InternalParamIds::GetFirstParamId(ParamBlockKinds::kPresetUiParam);
             id <= InternalParamIds::GetLastParamId(ParamBlockKinds::kPresetUiParam); ++id)
        {
            SetParamValue(ChangeSources::kStateRestore, id, ValueFromBytes(id, at));
            at += InternalParamIds::GetParamSize(id);
        }
        at = stateUi.data();
        for (ParamId id = InternalParamIds::GetFirstParamId(ParamBlockKinds::kStateUiParam);
             id <= InternalParamIds::GetLastParamId(ParamBlockKinds::kStateUiParam); ++id)
        {
            SetParamValue(ChangeSources::kStateRestore, id, ValueFromBytes(id, at));
            at += InternalParamIds::GetParamSize(id);
        }
        return kResultOk;
    }
    catch (const std::exception& e)
    {
        ReportAssertion(e.what(), __FILE__, __LINE__);
        return kInternalError;
    }
}

tresult PLUGIN_API BaseController::getState(IBStream* state)
{
    try
    {
        if (state == nullptr)
            return kResultFalse;
        auto block = [this](int32_t kind) {
            std::vector<uint8_t> bytes(
                InternalParamIds::GetBlockSizeOfVersion(InternalParamIds::kCurrentVersion, kind));
            uint8_t* at = bytes.data();
            for (ParamId id = InternalParamIds::GetFirstParamId(kind); id <= InternalParamIds::GetLastParamId(kind);
                 ++id)
            {
                const uint32_t size = static_cast<uint32_t>(InternalParamIds::GetParamSize(id));
                if (InternalParam* param = GetInternalParam(id))
                    param->GetValue().CopyRawDataTo(at, size);
                at += size;
            }
            return bytes;
        };
        const std::vector<uint8_t> preset = block(ParamBlockKinds::kPresetUiParam);
        const std::vector<uint8_t> stateUi = block(ParamBlockKinds::kStateUiParam);
        const bool written = StateStreams::WriteInt32(state, InternalParamIds::kCurrentVersion)
                             && StateStreams::WriteInt32(state, static_cast<int32_t>(preset.size()))
                             && StateStreams::WriteExactly(state, preset.data(), static_cast<int32_t>(preset.size()))
                             && StateStreams::WriteInt32(state, static_cast<int32_t>(stateUi.size()))
                             && StateStreams::WriteExactly(state, stateUi.data(), static_cast<int32_t>(stateUi.size()));
        return written ? kResultOk : kResultFalse;
    }
    catch (const std::exception& e)
    {
        ReportAssertion(e.what(), __FILE__, __LINE__);
        return kInternalError;
    }
}
} // namespace Sylo
