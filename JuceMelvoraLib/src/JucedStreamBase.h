#pragma once
// Reference counting for our own IBStream implementations: made with a count of one, deleted by
// the release that brings the count to zero.
#include "pluginterfaces/base/ibstream.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace Sylo
{
class JucedStreamBase : public Steinberg::IBStream
{
public:
    JucedStreamBase() = default;
    virtual ~JucedStreamBase() = default;
    JucedStreamBase(const JucedStreamBase&) = delete;
    JucedStreamBase& operator=(const JucedStreamBase&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE
    {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::IBStream::iid)
            || Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid))
        {
            addRef();
            *obj = static_cast<Steinberg::IBStream*>(this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return ++mRefCount; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE
    {
        const Steinberg::uint32 left = --mRefCount;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // seek and tell of a stream that writes through a toolkit output stream (absent: refused).
    static Steinberg::tresult SeekOutput(juce::OutputStream* stream, Steinberg::int64 pos, Steinberg::int32 mode,
                                         Steinberg::int64* result);
    static Steinberg::tresult TellOutput(juce::OutputStream* stream, Steinberg::int64* pos);
    // write through a toolkit output stream; a refused or failed write sets `failed`.
    static Steinberg::tresult WriteOutput(juce::OutputStream* stream, const void* buffer, Steinberg::int32 numBytes,
                                          Steinberg::int32* numBytesWritten, bool& failed);
    // The direction a stream does not have: reported as a misuse, nothing transferred.
    static Steinberg::tresult RefuseTransfer(Steinberg::int32* numBytesTransferred);

private:
    std::atomic<Steinberg::uint32> mRefCount{1};
};
} // namespace Sylo
