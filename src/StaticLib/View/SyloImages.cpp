/*
 * Keeps the image data currently in use for each role, so drawing code asks by role while a test
 * can swap a role's bytes and put them back. Defaults come from the embedded art blob through its
 * entry table, which is indexed by role. The registry copies the defaults in on first use.
 * Substitute, RestoreDefault and RestoreAllDefaults then change one slot or all of them.
 */
#include "src/StaticLib/View/SyloImages.h"

#include "SharedSources/SyloAssert.h"
#include "src/StaticLib/View/SyloArtData.h"

#include <juce_graphics/juce_graphics.h>

namespace Sylo
{
namespace
{
bool IsRole(SyloImageId role)
{
    const auto index = static_cast<int32_t>(role);
    return index >= 0 && index < kSyloImageCount;
}

// The images in use, one per role; the keys' two tables are the contiguous runs of key roles.
struct Registry
{
    // One (pointer, size) pair per role; the registry does not own the bytes.
    SyloImageData mCurrent[kSyloImageCount];
    Registry() { RestoreAll(); }
    void RestoreAll()
    {
        for (int32_t i = 0; i < kSyloImageCount; ++i)
            mCurrent[i] = SyloImages::GetDefault(static_cast<SyloImageId>(i));
    }
};

Registry& GetRegistry()
{
    static Registry sRegistry;
    return sRegistry;
}
} // namespace

SyloImageData SyloImages::GetDefault(SyloImageId role)
{
    if (!SYLO_ASSERT(IsRole(role)))
        return {};
    // The entry gives an offset into the shared blob and a byte count, so the default is a view
    // into the embedded data.
    const SyloArtData::Entry& entry = SyloArtData::kEntries[static_cast<int32_t>(role)];
    return {SyloArtData::kBlob + entry.mOffset, entry.mSize};
}

SyloImageData SyloImages::Get(SyloImageId role)
{
    if (!SYLO_ASSERT(IsRole(role)))
        return {};
    return GetRegistry().mCurrent[static_cast<int32_t>(role)];
}

const SyloImageData* SyloImages::KeyTable(bool pressed)
{
    // Relies on the 37 key roles of each state being consecutive in the enum, so the returned
    // pointer indexes keys 0..36 directly.
    return GetRegistry().mCurrent + static_cast<int32_t>(SyloImageCatalogue::KeyImage(0, pressed));
}

SyloImageData SyloImages::GetKey(int32_t keyIndex, bool pressed)
{
    if (!SYLO_ASSERT(keyIndex >= 0 && keyIndex < kSyloKeyboardKeyCount))
        return {};
    return KeyTable(pressed)[keyIndex];
}

juce::Image SyloImages::Load(SyloImageId role)
{
    const SyloImageData data = Get(role);
    // Null or empty data gives an invalid image without a cache lookup.
    if (data.mData == nullptr || data.mSize == 0)
        return {};
    return juce::ImageCache::getFromMemory(data.mData, static_cast<int>(data.mSize));
}

void SyloImages::Substitute(SyloImageId role, const void* data, size_t size)
{
    if (!SYLO_ASSERT(IsRole(role)))
        return;
    // Only the pointer is stored, so the caller's buffer must stay alive while the role is in use.
    GetRegistry().mCurrent[static_cast<int32_t>(role)] = {data, size};
}

void SyloImages::RestoreDefault(SyloImageId role)
{
    if (!SYLO_ASSERT(IsRole(role)))
        return;
    GetRegistry().mCurrent[static_cast<int32_t>(role)] = GetDefault(role);
}

void SyloImages::RestoreAllDefaults()
{
    GetRegistry().RestoreAll();
}
} // namespace Sylo
