#pragma once
// The image registry: hands out the embedded PNG data of each role as (data, size), the form the
// toolkit's image cache takes (its key is the data's address, so every user of a role shares one
// decoded image). A test can put its own image in a role and restore the default afterwards.
// GUI thread only.
#include "src/StaticLib/View/SyloImageCatalogue.h"

#include <cstddef>
#include <cstdint>

namespace juce
{
class Image;
}

namespace Sylo
{
struct SyloImageData
{
    const void* mData = nullptr;
    size_t mSize = 0;
};

namespace SyloImages
{
SyloImageData Get(SyloImageId role);
// The on-screen keyboard's two tables of 37 images, indexed by note - 48.
const SyloImageData* KeyTable(bool pressed);
SyloImageData GetKey(int32_t keyIndex, bool pressed);

// Decoded through the toolkit's image cache; an invalid image when the data does not decode.
juce::Image Load(SyloImageId role);

// The embedded image of a role, whatever is substituted.
SyloImageData GetDefault(SyloImageId role);
// Puts caller-owned data (which must outlive its use) in a role until restored.
void Substitute(SyloImageId role, const void* data, size_t size);
void RestoreDefault(SyloImageId role);
void RestoreAllDefaults();
} // namespace SyloImages
} // namespace Sylo
