/*
 * Messages made through TestHostApplication or MakeMessage are CountingMessage objects, whose
 * destructor bumps one process-wide counter, so a test can compare that counter before and after a
 * call to see how many messages were released. RecordingPeer stands in for the connected
 * component: it copies each message's wrapper attribute under its mutex and then releases the
 * message. Chunk wraps one memory stream for getState and setState, and the Float/Int helpers and
 * offset constants read or patch a chunk's bytes in place before it is restored.
 */
#pragma once
// Helpers of the state and message tests: a host context that makes the SDK's host messages, a
// connection peer that records what it receives (and releases it, as a receiver does), memory
// chunks and a processor whose mapper records where its calls come from.
#include "PlatformLayers/vst3/HostSupport.h"
#include "src/StaticLib/SyloProcessor.h"
#include "WrapperLib/src/VST3/Vst3Messages.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Sylo::TestSupport
{
// A message of the SDK's host classes that counts its releases.
class CountingMessage : public Steinberg::Vst::HostMessage
{
public:
    // Counts destructions across all instances and threads and is never reset here, so tests
    // compare differences.
    static std::atomic<int> sDestroyed;
    ~CountingMessage() override { ++sDestroyed; }
};
inline std::atomic<int> CountingMessage::sDestroyed{0};

// The host application of the SDK, handing out counting messages.
class TestHostApplication : public Steinberg::Vst::HostApplication
{
public:
    // Only a request whose class id and interface id are both IMessage gets a CountingMessage;
    // anything else goes to the SDK's own host application.
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(cid, Steinberg::Vst::IMessage::iid)
            && Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Vst::IMessage::iid))
        {
            *obj = static_cast<Steinberg::Vst::IMessage*>(new CountingMessage);
            return Steinberg::kResultTrue;
        }
        return HostApplication::createInstance(cid, iid, obj);
    }
};

struct ReceivedMessage
{
    std::string mAttribute;
    std::vector<uint8_t> mBytes;
    // Reads the first four bytes in host byte order; a payload shorter than four bytes gives 0.
    int32_t Code() const
    {
        int32_t v = 0;
        if (mBytes.size() >= 4)
            std::memcpy(&v, mBytes.data(), 4);
        return v;
    }
};

// The other side of a connection: keeps the attribute of each message and releases it.
class RecordingPeer : public Steinberg::Vst::IConnectionPoint
{
public:
    Steinberg::tresult PLUGIN_API connect(IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API disconnect(IConnectionPoint*) override { return Steinberg::kResultOk; }
    // Records under the mutex, then releases outside it. A message without the wrapper attribute
    // is released but not recorded. The return value is mAnswer, so a test can make the peer
    // answer with a failure code.
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override
    {
        const char* id = nullptr;
        const void* data = nullptr;
        uint32_t size = 0;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (Vst3Messages::GetWrapperAttribute(message, id, data, size))
            {
                const auto* b = static_cast<const uint8_t*>(data);
                mReceived.push_back({id, std::vector<uint8_t>(b, b + size)});
            }
        }
        message->release();
        return mAnswer;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // The peer lives on the test's stack, so reference counting does nothing and queryInterface
    // offers no interface.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // Returns a copy taken under the lock, so the caller can inspect it while other threads keep
    // notifying.
    std::vector<ReceivedMessage> Received()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mReceived;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReceived.clear();
    }

    Steinberg::tresult mAnswer = Steinberg::kResultOk;

private:
    std::mutex mMutex;
    std::vector<ReceivedMessage> mReceived;
};

// A message as the host makes it, with one binary attribute.
inline Steinberg::Vst::IMessage* MakeMessage(const char* attribute, const void* bytes, uint32_t size,
                                             const char* messageId = Vst3Messages::kMessageId)
{
    auto* message = new CountingMessage;
    message->setMessageID(messageId);
    message->getAttributes()->setBinary(attribute, bytes, size);
    return message;
}

// Lays out a 4-byte id, a 4-byte size field and then the value bytes; with size 4 the payload is
// 12 bytes. An announced value goes into the size field while size bytes are still appended, so
// the header can disagree with the body; INT32_MIN means no override.
inline std::vector<uint8_t> InternalPayload(ParamId id, const void* value, int32_t size,
                                            int32_t announced = INT32_MIN)
{
    std::vector<uint8_t> payload(8 + static_cast<size_t>(size));
    const int32_t sizeField = announced != INT32_MIN ? announced : size;
    std::memcpy(payload.data(), &id, 4);
    std::memcpy(payload.data() + 4, &sizeField, 4);
    std::memcpy(payload.data() + 8, value, static_cast<size_t>(size));
    return payload;
}

// A chunk in memory that a state call reads or writes.
class Chunk
{
public:
    Chunk() : mStream(new Steinberg::MemoryStream) {}
    // Writes the bytes and rewinds, so a setState given Stream() reads from the first byte; an
    // empty vector leaves an empty stream.
    explicit Chunk(const std::vector<uint8_t>& bytes) : Chunk()
    {
        Steinberg::int32 written = 0;
        if (!bytes.empty())
            mStream->write(const_cast<uint8_t*>(bytes.data()), static_cast<Steinberg::int32>(bytes.size()), &written);
        Rewind();
    }
    ~Chunk() { mStream->release(); }
    // The destructor releases the stream, so a copy would release it twice.
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;

    Steinberg::IBStream* Stream() { return mStream; }
    void Rewind() { mStream->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr); }
    // Copies the whole buffer up to its size, whatever the current seek position.
    std::vector<uint8_t> Bytes() const
    {
        const auto* data = reinterpret_cast<const uint8_t*>(mStream->getData());
        return std::vector<uint8_t>(data, data + mStream->getSize());
    }

private:
    Steinberg::MemoryStream* mStream;
};

inline float FloatAt(const std::vector<uint8_t>& b, size_t offset)
{
    float f;
    std::memcpy(&f, &b[offset], 4);
    return f;
}
inline int32_t IntAt(const std::vector<uint8_t>& b, size_t offset)
{
    int32_t v;
    std::memcpy(&v, &b[offset], 4);
    return v;
}
// Both writers overwrite four bytes of a vector that must already reach offset + 4; they never
// grow it.
inline void PutFloat(std::vector<uint8_t>& b, size_t offset, float f) { std::memcpy(&b[offset], &f, 4); }
inline void PutInt(std::vector<uint8_t>& b, size_t offset, int32_t v) { std::memcpy(&b[offset], &v, 4); }

// Offsets in the processor chunk.
constexpr size_t kVstValuesAt = 8;
constexpr size_t kProcessedHeaderAt = 8 + 1160;
constexpr size_t kProcessedValuesAt = kProcessedHeaderAt + 8;
// Adds the size of each internal parameter from 0x80000093u up to, but not including, id. An id at
// or below that first one gives kProcessedValuesAt, which is 8 + 1160 + 8 = 1176.
inline size_t ProcessedOffset(ParamId id)
{
    size_t offset = kProcessedValuesAt;
    for (ParamId i = 0x80000093u; i < id; ++i)
        offset += static_cast<size_t>(InternalParamIds::GetParamSize(i));
    return offset;
}
} // namespace Sylo::TestSupport
