// The controller's side of the messages with the processor.
#include "WrapperLib/src/VST3/BaseController.h"

#include "SharedSources/SyloAssert.h"
#include "SharedSources/SyloReportTexts.h"
#include "WrapperLib/src/VST3/Vst3Messages.h"

#include <cstring>
#include <exception>
#include <stdexcept>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
// Packs the value as int32 id, int32 byte count and the raw bytes from offset 8, then sends it to
// the processor as one message. Returns false without sending when the id is not a forwarded
// internal one, the parameter is null or the value has no data.
bool BaseController::SendInternalParamToProcessor(BaseParameter* param, ParamId id)
{
    if (!SYLO_ASSERT(IsForwardedInternal(id)) || !SYLO_ASSERT(param != 0))
        return false;
    uint32_t size = 0;
    const void* raw = param->GetValue().GetRawData(size);
    // Bounds the value plus its header by the payload size, so the memcpy below stays inside the
    // stack buffer.
    if (!SYLO_ASSERT(raw != nullptr && size + Vst3Messages::kInternalParamHeaderSize <= Vst3Messages::kMaxInternalParamPayload))
        return false;
    uint8_t payload[Vst3Messages::kMaxInternalParamPayload];
    Vst3Messages::WriteInt32(payload, static_cast<int32_t>(id));
    Vst3Messages::WriteInt32(payload + 4, static_cast<int32_t>(size));
    std::memcpy(payload + 8, raw, size);
    return Vst3Messages::SendVst3MessageToPeer(*this, Vst3Messages::kInternalParamToProcessor, payload,
                                               size + Vst3Messages::kInternalParamHeaderSize,
                                               Vst3Messages::kControllerSendFailed);
}

// Sends the code as four bytes under the processor-notification id; a failed send is reported
// through the assertion and returns false.
bool BaseController::SendNotification(int32_t code)
{
    auto SendVst3MessageToPeer = [this](const char* id, const void* buffer, uint32_t bytesize) {
        return Vst3Messages::SendVst3MessageToPeer(*this, id, buffer, bytesize, Vst3Messages::kControllerSendFailed);
    };
    uint8_t buffer[4];
    Vst3Messages::WriteInt32(buffer, code);
    const char* id = Vst3Messages::kProcessorNotification;
    const uint32_t bytesize = sizeof(buffer);
    return SYLO_ASSERT(SendVst3MessageToPeer(id,buffer,bytesize));
}

bool BaseController::HandleFeedbackMessage(const void* data, uint32_t size)
{
    // Anything shorter than the header cannot hold the id and the size.
    if (!SYLO_ASSERT(size >= Vst3Messages::kInternalParamHeaderSize))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const ParamId id = static_cast<ParamId>(Vst3Messages::ReadInt32(bytes));
    const int32_t valueSize = Vst3Messages::ReadInt32(bytes + 4);
    // A negative size, or one that runs past the received bytes, throws instead of returning
    // false. Example: size 12 with valueSize 8 needs 16 bytes, so it throws.
    if (!SYLO_ASSERT(valueSize >= 0 && static_cast<uint32_t>(valueSize) + 8 <= size))
        throw std::overflow_error(ReportTexts::kMessageDataTooLarge);
    // Only a known internal parameter with its own size is taken.
    if (InternalParamIds::IsInternal(id)
        && !SYLO_ASSERT(InternalParamIds::IndexOf(id) < InternalParamIds::kNumInternalParams
                        && valueSize == InternalParamIds::GetParamSize(id)))
        return false;
    // An id that is not internal skips the index and size check above and is passed on as it is.
    SetInternalParamFromProcessor(bytes + 8, static_cast<uint32_t>(valueSize), id);
    return true;
}

tresult PLUGIN_API BaseController::notify(IMessage* message)
{
    // Routes the wrapper message's attributes to handlers that return true when handled; other
    // attributes return false. The last callback hands the message to EditControllerEx1::notify.
    return Vst3Messages::ReceiveWrapperMessage(
        message,
        [this](const char* attributeId, const void* data, uint32_t size) {
            if (std::strcmp(attributeId, Vst3Messages::kInternalParamToController) == 0)
                return HandleFeedbackMessage(data, size);
            if (std::strcmp(attributeId, Vst3Messages::kControllerNotification) == 0)
                return SYLO_ASSERT(size >= 4) && ReceiveNotification(Vst3Messages::ReadInt32(data));
            return false;
        },
        [this, message] { return EditControllerEx1::notify(message); });
}
} // namespace Sylo
