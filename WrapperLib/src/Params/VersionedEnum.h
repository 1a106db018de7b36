#pragma once
// Upgrades a stored block of parameter values from an older version of its parameter list to the
// current one, one version step after another. A list instantiates the template with its current
// version and a context type; step k of the list turns a block of version k into one of k + 1,
// reading one work buffer and writing the other.
//
// The work buffers belong to the call (two of kConversionBufferSize bytes each, allocated here:
// conversions run on the threads that read state, presets and preferences, never on the audio
// thread), so concurrent conversions of different instances never share them.
#include "SharedSources/SyloAssert.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Sylo
{
// The bytes that every conversion writes to its destination, and the largest stored block.
constexpr uint32_t kConversionBufferSize = 100000;

template <int32_t V, typename Context>
class VersionedEnum
{
public:
    static_assert(V >= 1, "a list starts at version 1");
    static constexpr int32_t kCurrentVersion = V;

    // Step from version k to k + 1 is steps[k - 1]. It reads the older block and writes the newer
    // one (both kConversionBufferSize bytes); false ends the conversion.
    using Step = bool (*)(const uint8_t* older, uint8_t* newer, Context& context);
    // Prepares the first work buffer before the source bytes go in (e.g. marks values that the
    // source is too short to hold); may be none.
    using Prepare = void (*)(uint8_t* buffer, uint32_t sourceSize, int32_t sourceVersion, Context& context);

    // Writes exactly kConversionBufferSize bytes to the destination: the upgraded block at its
    // start, zeros after it. A version outside 1..V, a source larger than the work buffer or a
    // failing step give false (the destination then holds zeros or the partial result).
    static bool Convert(const Step (&steps)[V > 1 ? V - 1 : 1], Prepare prepare, const void* source, void* destination,
                        uint32_t sourceSize, int32_t sourceVersion, Context& context)
    {
        auto* out = static_cast<uint8_t*>(destination);
        if (out == nullptr)
            return false;
        std::memset(out, 0, kConversionBufferSize);
        if (!SYLO_ASSERT(sourceVersion <= V))
            return false;
        if (sourceVersion <= 0)
        {
            SYLO_ASSERT(0);
            return false;
        }
        if (sourceSize > kConversionBufferSize || (sourceSize > 0 && source == nullptr))
            return false;

        std::vector<uint8_t> a(kConversionBufferSize, 0);
        std::vector<uint8_t> b(kConversionBufferSize, 0);
        if (prepare != nullptr)
            prepare(a.data(), sourceSize, sourceVersion, context);
        else if (sourceSize > 0)
            std::memcpy(a.data(), source, sourceSize);
        if (prepare != nullptr && sourceSize > 0)
            CopySource(a.data(), source, sourceSize, sourceVersion, context);

        uint8_t* older = a.data();
        uint8_t* newer = b.data();
        for (int32_t version = sourceVersion; version < V; ++version)
        {
            std::memset(newer, 0, kConversionBufferSize);
            if (!steps[version - 1](older, newer, context))
            {
                std::memcpy(out, newer, kConversionBufferSize);
                return false;
            }
            uint8_t* t = older;
            older = newer;
            newer = t;
        }
        std::memcpy(out, older, kConversionBufferSize);
        return true;
    }

private:
    // With a preparation, the context decides which source bytes go in (whole entries only).
    static void CopySource(uint8_t* buffer, const void* source, uint32_t sourceSize, int32_t sourceVersion,
                           Context& context)
    {
        const uint32_t usable = context.UsableSourceBytes(sourceSize, sourceVersion);
        std::memcpy(buffer, source, usable);
    }
};
} // namespace Sylo
