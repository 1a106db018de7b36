#pragma once
// The compression streams behind compressed chunk lists (zlib format, level 6, window bits 15),
// and the adapters between VST3 streams and the toolkit's streams that they sit on.
#include "JuceMelvoraLib/src/JucedStreamBase.h"
#include "WrapperLib/src/Preset/GzipStreamFactory.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace Sylo
{
// A toolkit input stream that reads a VST3 stream.
class IBInputStreamWrapper : public juce::InputStream
{
public:
    explicit IBInputStreamWrapper(Steinberg::IBStream* source) : mSource(source) {}

    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override;
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition(juce::int64 newPosition) override;

private:
    Steinberg::IBStream* mSource;
};

// A toolkit output stream that writes a VST3 stream; remembers whether any write fell short.
class IBOutputStreamWrapper : public juce::OutputStream
{
public:
    explicit IBOutputStreamWrapper(Steinberg::IBStream* target) : mTarget(target) {}

    void flush() override {}
    bool setPosition(juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write(const void* data, size_t numBytes) override;
    bool HasFailed() const { return mFailed; }

private:
    Steinberg::IBStream* mTarget;
    bool mFailed = false;
};

// Reads the decompressed bytes of a zlib stream. Inflates itself (rather than through the
// toolkit's decompressor) so that it can tell a stream that ended with its checksum from one that
// was cut short or damaged.
class ZlibChunkInputStream : public JucedStreamBase
{
public:
    static constexpr int kInputBufferSize = 32768;

    explicit ZlibChunkInputStream(Steinberg::IBStream* source);
    ~ZlibChunkInputStream() override;

    // True when the zlib stream ended with a valid checksum and nothing of it is left unread.
    bool IsComplete();
    // The bytes of the source that the zlib stream took up to its end (checksum included); -1
    // while it has not ended.
    int64_t SourceBytesUsed() const;

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) SMTG_OVERRIDE;
    // Forward only (set, current or end relative to the decompressed position); the bytes in
    // between are read and dropped.
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode,
                                       Steinberg::int64* result) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) SMTG_OVERRIDE;

private:
    int32_t Inflate(uint8_t* out, int32_t count);

    IBInputStreamWrapper mSource;
    struct State;
    std::unique_ptr<State> mState;
    Steinberg::int64 mPosition = 0;
};

// Compresses what is written to it; deleting it ends the zlib stream.
class ZlibChunkOutputStream : public JucedStreamBase
{
public:
    static constexpr int kCompressionLevel = 6;
    static constexpr int kWindowBits = 15;

    explicit ZlibChunkOutputStream(Steinberg::IBStream* target);
    ~ZlibChunkOutputStream() override;

    // Ends the zlib stream; false when any byte did not reach the target.
    bool Finish();

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode,
                                       Steinberg::int64* result) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) SMTG_OVERRIDE;

private:
    std::unique_ptr<IBOutputStreamWrapper> mWrapper;
    std::unique_ptr<juce::GZIPCompressorOutputStream> mCompressor;
    bool mFailed = false;
};

class SyloGzipStreamFactory : public GzipStreamFactory
{
public:
    Steinberg::IBStream* CreateInputStream(Steinberg::IBStream* source) override;
    void ReleaseInputStream(Steinberg::IBStream* stream) override;
    Steinberg::IBStream* CreateOutputStream(Steinberg::IBStream* target) override;
    bool ReleaseOutputStream(Steinberg::IBStream* stream) override;
    bool IsInputStreamComplete(Steinberg::IBStream* stream) override;
    int64_t GetInputStreamSourceUsed(Steinberg::IBStream* stream) override;

    // A controller's use of the process-wide instance: made by the first Acquire, deleted when its
    // last user (a controller or a preset job) lets go.
    static void Acquire();
    static void Release();
};
} // namespace Sylo
