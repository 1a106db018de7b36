#pragma once
// The messages between the processor and the edit controller, and the stream helpers of their
// state chunks.
//
// Every message has the id "WrapperLib Message" and one byte-block attribute:
//   "setInternalParam to Processor"  controller -> processor: int32 id, int32 size n, n value bytes
//   "setInternalParam to Controller" processor -> controller: int32 id, int32 4, float32 value
//   "Processor Notification"         controller -> processor: int32 code
//   "Controller Notification"        processor -> controller: int32 code
//   "Debug message for Processor"    to the processor: int32 code
// The sender allocates a message through the host and hands it to the peer's notify; the
// receiving notify releases it. Messages of other ids follow the usual rule (their sender releases
// them) and are never released by a receiver here.
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/vstcomponentbase.h"

#include "SharedSources/SyloAssert.h"

#include <cstdint>
#include <exception>

namespace Sylo
{
namespace Vst3Messages
{
inline constexpr const char* kMessageId = "WrapperLib Message";
inline constexpr const char* kInternalParamToProcessor = "setInternalParam to Processor";
inline constexpr const char* kInternalParamToController = "setInternalParam to Controller";
inline constexpr const char* kProcessorNotification = "Processor Notification";
inline constexpr const char* kControllerNotification = "Controller Notification";
inline constexpr const char* kDebugMessageForProcessor = "Debug message for Processor";

// Failure texts (the attribute id, a space and the size follow them on the line).
inline constexpr const char* kSetBinaryFailed = "Message non remplit (set binary echoue) : ";
inline constexpr const char* kProcessorSendFailed = "Message non envoyé : ";
inline constexpr const char* kControllerSendFailed = "Message non envoyé (send echoue) : ";

// Header of an internal-value payload.
constexpr uint32_t kInternalParamHeaderSize = 8;
// Largest internal value (a 512-byte array) with its header.
constexpr uint32_t kMaxInternalParamPayload = kInternalParamHeaderSize + 512;

// Allocates a message through the sender's host context, fills its attribute and hands it to the
// peer's notify, which releases it. True when a peer took it and did not answer kResultFalse.
// On failure a line is written to standard output; a message that no peer took is released here.
bool SendVst3MessageToPeer(const Steinberg::Vst::ComponentBase& sender, const char* attributeId, const void* bytes,
                           uint32_t size, const char* sendFailedText);

// Whether a message has the id "WrapperLib Message" (and so belongs to its receiver).
bool IsWrapperMessage(Steinberg::Vst::IMessage* message);

// The attribute of a "WrapperLib Message" that this message carries (one of the ids above) with
// its bytes; false for another message id or when none of the ids is present.
bool GetWrapperAttribute(Steinberg::Vst::IMessage* message, const char*& attributeId, const void*& data,
                         uint32_t& size);

// Little-endian 32-bit words inside payloads.
int32_t ReadInt32(const void* bytes);
void WriteInt32(void* bytes, int32_t value);

// The receiving side of a peer's message, shared by the processor and the controller. Our own
// messages are unpacked and handed to handle(attribute id, data, size) -> handled; any message
// then goes to the base class's notify (baseNotify()). Our own messages are released here (their
// sender hands them over); any other message stays its sender's. No exception leaves.
template <class Handler, class BaseNotify>
Steinberg::tresult ReceiveWrapperMessage(Steinberg::Vst::IMessage* message, Handler&& handle,
                                         BaseNotify&& baseNotify)
{
    if (message == nullptr)
        return Steinberg::kInvalidArgument;
    bool handled = false;
    const bool ours = IsWrapperMessage(message);
    try
    {
        const char* attributeId = nullptr;
        const void* data = nullptr;
        uint32_t size = 0;
        if (ours && GetWrapperAttribute(message, attributeId, data, size))
            handled = handle(attributeId, data, size);
    }
    catch (const std::exception& e)
    {
        ReportAssertion(e.what(), __FILE__, __LINE__);
        handled = false;
    }
    catch (...)
    {
        ReportAssertion("Unknown error in notify", __FILE__, __LINE__);
        handled = false;
    }

    const Steinberg::tresult baseResult = baseNotify();
    if (ours)
        message->release();
    if (handled)
    {
        SYLO_ASSERT(baseResult != Steinberg::kResultOk);
        return Steinberg::kResultOk;
    }
    return baseResult;
}
} // namespace Vst3Messages

namespace StateStreams
{
// Reads exactly size bytes; false when the stream delivers fewer.
bool ReadExactly(Steinberg::IBStream* stream, void* buffer, int32_t size);
bool ReadInt32(Steinberg::IBStream* stream, int32_t& value);
// Writes exactly size bytes; false when the stream takes fewer.
bool WriteExactly(Steinberg::IBStream* stream, const void* buffer, int32_t size);
bool WriteInt32(Steinberg::IBStream* stream, int32_t value);
} // namespace StateStreams
} // namespace Sylo
