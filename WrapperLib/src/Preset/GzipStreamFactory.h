#pragma once
// The process-wide maker of the compression streams behind compressed chunk lists. Its users share
// it: every edit controller, and every preset job while it runs. The first user that brings a
// maker installs the product's factory and the last user to let go deletes it, so a load that the
// shutdown left behind in a stalled read still finds it after the last controller has gone.
#include "pluginterfaces/base/ibstream.h"

#include <atomic>

namespace Sylo
{
class GzipStreamFactory
{
public:
    static std::atomic<GzipStreamFactory*> sInstance;

    // One more user of sInstance; with a maker, makes the instance when there is none.
    static void AddUser(GzipStreamFactory* (*make)() = nullptr);
    // One user fewer; the last one deletes the instance.
    static void RemoveUser();
    // One use for as long as it lives: a job's member, declared before everything that may read
    // through the factory, so that it is let go last.
    struct Use
    {
        Use() { AddUser(); }
        ~Use() { RemoveUser(); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
    };

    virtual ~GzipStreamFactory() = default;
    // A stream that reads the decompressed bytes of a zlib stream read from source.
    virtual Steinberg::IBStream* CreateInputStream(Steinberg::IBStream* source) = 0;
    virtual void ReleaseInputStream(Steinberg::IBStream* stream) = 0;
    // True when the input stream's zlib data ended with its checksum and is used up.
    virtual bool IsInputStreamComplete(Steinberg::IBStream* stream) = 0;
    // How many bytes of its source the input stream's zlib data took, checksum included, once it
    // has ended; -1 before.
    virtual int64_t GetInputStreamSourceUsed(Steinberg::IBStream* stream) = 0;
    // A stream that compresses what is written to it into target.
    virtual Steinberg::IBStream* CreateOutputStream(Steinberg::IBStream* target) = 0;
    // Ends the zlib stream and deletes the stream; false when any byte did not reach the target.
    virtual bool ReleaseOutputStream(Steinberg::IBStream* stream) = 0;
};
} // namespace Sylo
