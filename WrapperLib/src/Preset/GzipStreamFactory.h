#pragma once
// The process-wide maker of the compression streams behind compressed chunk lists. The first edit
// controller installs the product's factory and the last one removes it; the preset worker reads
// the pointer while it loads or saves.
#include "pluginterfaces/base/ibstream.h"

#include <atomic>

namespace Sylo
{
class GzipStreamFactory
{
public:
    static std::atomic<GzipStreamFactory*> sInstance;

    virtual ~GzipStreamFactory() = default;
    // A stream that reads the decompressed bytes of a zlib stream read from source.
    virtual Steinberg::IBStream* CreateInputStream(Steinberg::IBStream* source) = 0;
    virtual void ReleaseInputStream(Steinberg::IBStream* stream) = 0;
    // True when the input stream's zlib data ended with its checksum and is used up.
    virtual bool IsInputStreamComplete(Steinberg::IBStream* stream) = 0;
    // A stream that compresses what is written to it into target.
    virtual Steinberg::IBStream* CreateOutputStream(Steinberg::IBStream* target) = 0;
    // Ends the zlib stream and deletes the stream; false when any byte did not reach the target.
    virtual bool ReleaseOutputStream(Steinberg::IBStream* stream) = 0;
};
} // namespace Sylo
