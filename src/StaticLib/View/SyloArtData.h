#pragma once
// The PNG images drawn by the art tool at build time, compiled into the library as one block of
// bytes. The tool writes the definitions (SyloArtData.cpp in the build tree); the registry reads them.
#include "src/StaticLib/View/SyloImageCatalogue.h"

#include <cstdint>

namespace Sylo
{
namespace SyloArtData
{
struct Entry
{
    uint32_t mOffset; // into kBlob
    uint32_t mSize;   // bytes of PNG data
};

extern const unsigned char kBlob[];
extern const Entry kEntries[kSyloImageCount];
} // namespace SyloArtData
} // namespace Sylo
