/*
 * Helpers for IBStream implementations that write through a toolkit output stream: seek, tell and
 * write turn the stream's calls into calls on the juce::OutputStream, and RefuseTransfer answers
 * the direction such a stream does not have. Each helper returns kResultFalse for a null stream or
 * out-pointer instead of touching it.
 */
#include "JuceMelvoraLib/src/JucedStreamBase.h"

#include "SharedSources/SyloAssert.h"

namespace Sylo
{
using namespace Steinberg;

tresult JucedStreamBase::SeekOutput(juce::OutputStream* stream, int64 pos, int32 mode, int64* result)
{
    if (result == nullptr || stream == nullptr)
        return kResultFalse;
    int64 target = 0;
    // Only kIBSeekSet and kIBSeekCur are handled; kIBSeekEnd asserts and fails. At position 100,
    // kIBSeekCur with pos -20 gives target 80.
    switch (mode)
    {
    case kIBSeekSet: target = pos; break;
    case kIBSeekCur: target = stream->getPosition() + pos; break;
    default: SYLO_ASSERT(0); return kResultFalse;
    }
    if (!stream->setPosition(target))
        return kResultFalse;
    *result = target;
    return kResultOk;
}

tresult JucedStreamBase::TellOutput(juce::OutputStream* stream, int64* pos)
{
    if (pos == nullptr || stream == nullptr)
        return kResultFalse;
    *pos = stream->getPosition();
    return kResultOk;
}

tresult JucedStreamBase::WriteOutput(juce::OutputStream* stream, const void* buffer, int32 numBytes,
                                     int32* numBytesWritten, bool& failed)
{
    // The requested count is reported before any check, so it is set even when the write then
    // fails.
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    if (stream == nullptr || numBytes < 0 || (buffer == nullptr && numBytes > 0))
    {
        failed = true;
        return kResultFalse;
    }
    // A zero-byte write succeeds without touching the stream, even with a null buffer.
    if (numBytes == 0)
        return kResultOk;
    // `failed` is only ever set here, never cleared, so it stays true after any failed write.
    if (!stream->write(buffer, size_t(numBytes)))
    {
        failed = true;
        return kResultFalse;
    }
    return kResultOk;
}

tresult JucedStreamBase::RefuseTransfer(int32* numBytesTransferred)
{
    SYLO_ASSERT(0);
    if (numBytesTransferred != nullptr)
        *numBytesTransferred = 0;
    return kResultFalse;
}
} // namespace Sylo
