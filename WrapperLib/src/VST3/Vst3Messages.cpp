/*
 * Sends and receives the byte-block messages between processor and controller, and reads and
 * writes fixed-size values in state streams. SendVst3MessageToPeer builds a message with
 * kMessageId and one binary attribute. It releases the message itself on every failure before the
 * peer's notify, and leaves it to the receiver after that. GetWrapperAttribute checks the id, then
 * tries the five known attribute ids in a fixed order. The StateStreams helpers count a short read
 * or write as a failure.
 */
#include "WrapperLib/src/VST3/Vst3Messages.h"

#include "SharedSources/SyloAssert.h"

#include <cstdio>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
namespace
{
void PrintFailure(const char* text, const char* attributeId, uint32_t size)
{
    // Flushed at once, so the line is not left sitting in the stdout buffer.
    std::printf("%s%s %u\n", text, attributeId, static_cast<unsigned>(size));
    std::fflush(stdout);
}
} // namespace

bool Vst3Messages::SendVst3MessageToPeer(const ComponentBase& sender, const char* attributeId, const void* bytes,
                                         uint32_t size, const char* sendFailedText)
{
    IMessage* msg = sender.allocateMessage();
    // The assert's result is used as the condition, so the failure path runs whether or not the
    // assert reports.
    if (!SYLO_ASSERT(msg != 0))
    {
        PrintFailure(sendFailedText, attributeId, size);
        return false;
    }
    msg->setMessageID(kMessageId);
    IAttributeList* attributeslist = msg->getAttributes();
    if (!SYLO_ASSERT(attributeslist!=0))
    {
        msg->release();
        PrintFailure(sendFailedText, attributeId, size);
        return false;
    }
    if (attributeslist->setBinary(attributeId, bytes, size) != kResultOk)
    {
        msg->release();
        // Uses kSetBinaryFailed instead of the caller's text, so the output tells a fill failure
        // apart from a send failure.
        PrintFailure(kSetBinaryFailed, attributeId, size);
        return false;
    }
    IConnectionPoint* peer = sender.getPeer();
    if (peer == nullptr)
    {
        // Nobody will release it.
        msg->release();
        PrintFailure(sendFailedText, attributeId, size);
        return false;
    }
    // From here the message belongs to the receiver, whose notify releases it.
    if (peer->notify(msg) == kResultFalse)
    {
        PrintFailure(sendFailedText, attributeId, size);
        return false;
    }
    return true;
}

bool Vst3Messages::IsWrapperMessage(IMessage* message)
{
    return message != nullptr && message->getMessageID() != nullptr
           && std::strcmp(message->getMessageID(), kMessageId) == 0;
}

bool Vst3Messages::GetWrapperAttribute(IMessage* message, const char*& attributeId, const void*& data, uint32_t& size)
{
    if (!IsWrapperMessage(message))
        return false;
    IAttributeList* attributes = message->getAttributes();
    if (attributes == nullptr)
        return false;
    // The first id found wins, so a message carrying several of these attributes is read as the
    // earliest one in this list.
    for (const char* id : {kInternalParamToProcessor, kInternalParamToController, kProcessorNotification,
                           kControllerNotification, kDebugMessageForProcessor})
    {
        const void* bytes = nullptr;
        uint32 byteSize = 0;
        if (attributes->getBinary(id, bytes, byteSize) == kResultOk)
        {
            attributeId = id;
            data = bytes;
            size = byteSize;
            // The outputs are already set; the result is false only for a present attribute with
            // null bytes and a nonzero size.
            return bytes != nullptr || byteSize == 0;
        }
    }
    return false;
}

int32_t Vst3Messages::ReadInt32(const void* bytes)
{
    int32_t v;
    // memcpy puts no alignment requirement on bytes, but the caller must supply at least 4
    // readable bytes.
    std::memcpy(&v, bytes, 4);
    return v;
}

void Vst3Messages::WriteInt32(void* bytes, int32_t value)
{
    std::memcpy(bytes, &value, 4);
}

bool StateStreams::ReadExactly(IBStream* stream, void* buffer, int32_t size)
{
    // A zero size succeeds even with a null stream or buffer.
    if (size == 0)
        return true;
    if (stream == nullptr || size < 0)
        return false;
    int32 read_size = 0;
    // Both the result code and the count must agree; for example, 3 bytes read of 4 requested
    // fails.
    if (stream->read(buffer, size, &read_size) != kResultOk)
        return false;
    return read_size == size;
}

bool StateStreams::ReadInt32(IBStream* stream, int32_t& value)
{
    return ReadExactly(stream, &value, 4);
}

bool StateStreams::WriteExactly(IBStream* stream, const void* buffer, int32_t size)
{
    if (stream == nullptr || size < 0)
        return false;
    int32 written_size = 0;
    // IBStream::write takes a non-const pointer, hence the cast. Unlike ReadExactly, a zero size
    // still calls write.
    if (stream->write(const_cast<void*>(buffer), size, &written_size) != kResultOk)
        return false;
    const int32 bytesize = size;
    // A short write returns false and is also reported through the assert.
    return SYLO_ASSERT(bytesize == written_size);
}

bool StateStreams::WriteInt32(IBStream* stream, int32_t value)
{
    return WriteExactly(stream, &value, 4);
}
} // namespace Sylo
