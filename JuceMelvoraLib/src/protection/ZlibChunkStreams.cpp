/*
 * Adapts VST3 streams to the toolkit's stream classes and back, and builds the chunk compression
 * streams on top of them. ZlibChunkInputStream pulls compressed blocks through an
 * IBInputStreamWrapper into zlib's inflate and hands out the decompressed bytes as a forward-only
 * VST3 stream. ZlibChunkOutputStream pushes written bytes through the toolkit's compressor into an
 * IBOutputStreamWrapper that records short writes. SyloGzipStreamFactory creates and releases both
 * kinds; releasing an output stream ends its zlib stream and reports whether every byte reached
 * the target.
 */
#include "JuceMelvoraLib/src/protection/ZlibChunkStreams.h"

#include "SharedSources/SyloAssert.h"

#include <zlib.h>

using Steinberg::IBStream;
using Steinberg::int32;
using Steinberg::int64;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::tresult;

namespace Sylo
{
bool IBInputStreamWrapper::isExhausted()
{
    // IBStream offers only read, write, seek and tell, so the end is found by reading one byte and
    // stepping back. A failed tell counts as exhausted.
    int64 before = 0;
    if (!SYLO_ASSERT(mSource->tell(&before) == Steinberg::kResultOk))
        return true;
    char probe = 0;
    int32 got = 0;
    const bool ok = mSource->read(&probe, 1, &got) == kResultOk;
    // Getting no byte means the end. Getting a byte means the position must be restored before
    // answering.
    if (got != 1)
        return true;
    int64 test = 0;
    // Steps back over the probed byte so later reads still get it. The assert checks that the
    // position came back to where it was.
    mSource->seek(-1, IBStream::kIBSeekCur, &test);
    SYLO_ASSERT(test == before);
    return !ok;
}

int IBInputStreamWrapper::read(void* destBuffer, int maxBytesToRead)
{
    // A zero or negative request reads nothing and leaves the source untouched.
    if (maxBytesToRead <= 0)
        return 0;
    int32 got = 0;
    if (mSource->read(destBuffer, maxBytesToRead, &got) != kResultOk)
        return 0;
    // Clamps the count the source reports into 0..maxBytesToRead, so callers never see a negative
    // count or more than they asked for.
    return std::max(0, std::min(got, int32(maxBytesToRead)));
}

juce::int64 IBInputStreamWrapper::getPosition()
{
    int64 position = 0;
    // A failed tell asserts and reports position 0.
    SYLO_ASSERT(mSource->tell(&position) == Steinberg::kResultOk);
    return position;
}

bool IBInputStreamWrapper::setPosition(juce::int64 newPosition)
{
    int64 result = 0;
    return mSource->seek(newPosition, IBStream::kIBSeekSet, &result) == kResultOk;
}

bool IBOutputStreamWrapper::setPosition(juce::int64 newPosition)
{
    int64 result = 0;
    return mTarget->seek(newPosition, IBStream::kIBSeekSet, &result) == kResultOk;
}

juce::int64 IBOutputStreamWrapper::getPosition()
{
    int64 position = 0;
    // A failed tell reports position 0.
    return mTarget->tell(&position) == kResultOk ? position : 0;
}

bool IBOutputStreamWrapper::write(const void* data, size_t numBytes)
{
    size_t done = 0;
    while (done < numBytes)
    {
        // Writes in pieces of at most 2^30 bytes so that each count fits the int32 the VST3 stream
        // takes. For example, 3 GiB goes out as three 1 GiB writes.
        const int32 piece = int32(std::min<size_t>(numBytes - done, 1u << 30));
        int32 written = 0;
        if (mTarget->write(const_cast<char*>(static_cast<const char*>(data)) + done, piece, &written) != kResultOk
            || written != piece)
        {
            mFailed = true;
            return false;
        }
        done += size_t(piece);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
struct ZlibChunkInputStream::State
{
    // Between calls, next_in and avail_in still point into mInput, so input that was read ahead
    // but not yet consumed carries over to the next Inflate.
    z_stream mStream{};
    // mValid means inflateInit2 succeeded, so inflate may run and inflateEnd must run. mFinished
    // records Z_STREAM_END. mError records any other failing result. Either of the last two stops
    // further inflation.
    bool mValid = false;
    bool mFinished = false;
    bool mError = false;
    uint8_t mInput[kInputBufferSize];
};

ZlibChunkInputStream::ZlibChunkInputStream(IBStream* source) : mSource(source), mState(std::make_unique<State>())
{
    // Window bits 15 selects zlib's header-and-checksum format with a 32 KiB window.
    mState->mValid = inflateInit2(&mState->mStream, 15) == Z_OK;
}

ZlibChunkInputStream::~ZlibChunkInputStream()
{
    // inflateEnd is called only after a successful init.
    if (mState->mValid)
        inflateEnd(&mState->mStream);
}

int32_t ZlibChunkInputStream::Inflate(uint8_t* out, int32_t count)
{
    State& s = *mState;
    int32_t done = 0;
    // Each pass refills the input once zlib has used all of it, then inflates into the unfilled
    // rest of the caller's buffer.
    while (done < count && s.mValid && !s.mFinished && !s.mError)
    {
        if (s.mStream.avail_in == 0)
        {
            const int got = mSource.read(s.mInput, kInputBufferSize);
            if (got <= 0)
                break; // the source ended before the zlib stream did
            s.mStream.next_in = s.mInput;
            s.mStream.avail_in = uInt(got);
        }
        s.mStream.next_out = out + done;
        s.mStream.avail_out = uInt(count - done);
        const int result = inflate(&s.mStream, Z_NO_FLUSH);
        // next_out and avail_out were set to the unfilled tail, so the avail_out left over gives
        // the total filled. Asking for 100 with 40 left over means 60 bytes.
        done = count - int32_t(s.mStream.avail_out);
        // Z_BUF_ERROR only means no progress on this call, not damage; the loop refills the input
        // or stops.
        if (result == Z_STREAM_END)
            s.mFinished = true;
        else if (result != Z_OK && result != Z_BUF_ERROR)
            s.mError = true;
    }
    // mPosition counts the decompressed bytes handed out; tell and seek rely on it.
    mPosition += done;
    return done;
}

bool ZlibChunkInputStream::IsComplete()
{
    uint8_t probe = 0;
    // A byte still coming out means the data was not all read. Zero bytes leaves the flags to tell
    // a clean end from damage or a source that ran dry.
    if (Inflate(&probe, 1) != 0)
        return false;
    return mState->mFinished && !mState->mError;
}

int64_t ZlibChunkInputStream::SourceBytesUsed() const
{
    // The source is read ahead in blocks, but inflate takes nothing past the stream's end.
    return mState->mFinished && !mState->mError ? int64_t(mState->mStream.total_in) : -1;
}

tresult PLUGIN_API ZlibChunkInputStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    int32 count = 0;
    // A null buffer or a non-positive count reads nothing. The call still succeeds with 0 read,
    // just as it does at the end of the data.
    if (buffer != nullptr && numBytes > 0)
        count = Inflate(static_cast<uint8_t*>(buffer), numBytes);
    if (numBytesRead != nullptr)
        *numBytesRead = count;
    return kResultOk;
}

tresult PLUGIN_API ZlibChunkInputStream::write(void*, int32, int32* numBytesWritten)
{
    return RefuseTransfer(numBytesWritten);
}

tresult PLUGIN_API ZlibChunkInputStream::seek(int64 pos, int32 mode, int64* result)
{
    if (result == nullptr)
        return kResultFalse;
    int64 target = 0;
    switch (mode)
    {
    case kIBSeekSet: target = pos; break;
    case kIBSeekCur: target = mPosition + pos; break;
    case kIBSeekEnd: return kResultFalse; // the decompressed length is not known ahead
    default: SYLO_ASSERT(0); return kResultFalse;
    }
    // Backward seeks fail, because inflated bytes cannot be taken back.
    if (target < mPosition)
        return kResultFalse;
    uint8_t scratch[512];
    // Forward seeks inflate and drop at most 512 bytes at a time; going from 100 to 1300 takes
    // 512, 512 and 176. Running out of data before the target fails the seek.
    while (mPosition < target)
        if (Inflate(scratch, int32_t(std::min<int64>(sizeof(scratch), target - mPosition))) == 0)
            return kResultFalse;
    *result = target;
    return kResultOk;
}

tresult PLUGIN_API ZlibChunkInputStream::tell(int64* pos)
{
    if (pos == nullptr)
        return kResultFalse;
    *pos = mPosition;
    return kResultOk;
}

// ---------------------------------------------------------------------------------------------
ZlibChunkOutputStream::ZlibChunkOutputStream(IBStream* target)
    : mWrapper(std::make_unique<IBOutputStreamWrapper>(target)),
      mCompressor(std::make_unique<juce::GZIPCompressorOutputStream>(*mWrapper, kCompressionLevel, kWindowBits))
{
}

ZlibChunkOutputStream::~ZlibChunkOutputStream()
{
    Finish();
}

bool ZlibChunkOutputStream::Finish()
{
    // Flushing and deleting the compressor ends the zlib stream. A second call, including the
    // destructor's, finds the compressor gone and only reports the flags.
    if (mCompressor != nullptr)
    {
        mCompressor->flush();
        mCompressor.reset();
    }
    // Fails when either this stream's flag, which each write hands to WriteOutput, or the
    // wrapper's short-write flag is set.
    return !mFailed && !mWrapper->HasFailed();
}

tresult PLUGIN_API ZlibChunkOutputStream::read(void*, int32, int32* numBytesRead)
{
    return RefuseTransfer(numBytesRead);
}

tresult PLUGIN_API ZlibChunkOutputStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    // The compressor is null once Finish has run.
    return WriteOutput(mCompressor.get(), buffer, numBytes, numBytesWritten, mFailed);
}

tresult PLUGIN_API ZlibChunkOutputStream::seek(int64 pos, int32 mode, int64* result)
{
    return SeekOutput(mCompressor.get(), pos, mode, result);
}

tresult PLUGIN_API ZlibChunkOutputStream::tell(int64* pos)
{
    return TellOutput(mCompressor.get(), pos);
}

// ---------------------------------------------------------------------------------------------
IBStream* SyloGzipStreamFactory::CreateInputStream(IBStream* source)
{
    // The caller hands the stream back through ReleaseInputStream.
    return new ZlibChunkInputStream(source);
}

void SyloGzipStreamFactory::ReleaseInputStream(IBStream* stream)
{
    // Only streams this factory made are accepted; anything else asserts and is left alone.
    auto* input = dynamic_cast<ZlibChunkInputStream*>(stream);
    if (!SYLO_ASSERT(input != 0))
        return;
    input->release();
}

IBStream* SyloGzipStreamFactory::CreateOutputStream(IBStream* target)
{
    return new ZlibChunkOutputStream(target);
}

bool SyloGzipStreamFactory::ReleaseOutputStream(IBStream* stream)
{
    auto* output = dynamic_cast<ZlibChunkOutputStream*>(stream);
    if (!SYLO_ASSERT(output != 0))
        return false;
    // Ends the zlib stream before dropping the reference, so the caller learns whether every byte
    // reached the target.
    const bool ok = output->Finish();
    output->release();
    return ok;
}

bool SyloGzipStreamFactory::IsInputStreamComplete(IBStream* stream)
{
    auto* input = dynamic_cast<ZlibChunkInputStream*>(stream);
    // A foreign stream asserts and counts as incomplete.
    return SYLO_ASSERT(input != 0) && input->IsComplete();
}

int64_t SyloGzipStreamFactory::GetInputStreamSourceUsed(IBStream* stream)
{
    auto* input = dynamic_cast<ZlibChunkInputStream*>(stream);
    // A foreign stream gives -1, the same as a stream that has not ended.
    return SYLO_ASSERT(input != 0) ? input->SourceBytesUsed() : -1;
}

void SyloGzipStreamFactory::Acquire()
{
    // The maker lambda is passed on every call; it builds the instance only when the first user
    // arrives.
    GzipStreamFactory::AddUser([]() -> GzipStreamFactory* { return new SyloGzipStreamFactory(); });
}

void SyloGzipStreamFactory::Release()
{
    // Each Release must pair with an earlier Acquire.
    GzipStreamFactory::RemoveUser();
}
} // namespace Sylo
