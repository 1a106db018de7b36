/*
 * Specializes the chunk tree for preset files: CreateChunk makes every loaded node a
 * PresetRiffChunk, so the id-based overrides decide for each list whether its children are parsed
 * in place or routed through the process-wide GzipStreamFactory. RiffChunk::Save and LoadNode call
 * SaveCompressedList and LoadCompressedList after the list header, so only the children pass
 * through the zlib stream while the header keeps the uncompressed size. Loading records where the
 * compressed data ended, so LoadRoot can report the file's real end.
 */
#include "WrapperLib/src/Preset/PresetRiffChunk.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Preset/FileExceptions.h"
#include "WrapperLib/src/Preset/GzipStreamFactory.h"

using Steinberg::IBStream;

namespace Sylo
{
// Read with load() on every save and load; until a factory is stored here, both raise an
// exception.
std::atomic<GzipStreamFactory*> GzipStreamFactory::sInstance{nullptr};

RiffChunk* PresetRiffChunk::CreateChunk()
{
    return new PresetRiffChunk();
}

bool PresetRiffChunk::ParseSubChunks() const
{
    // Compressed lists are not parsed in place; LoadNode hands them to LoadCompressedList instead.
    return !IsCompressedList();
}

bool PresetRiffChunk::IsCompressedList() const
{
    return HasId("ZIPP") || HasId("CRYP") || HasId("ZIYP");
}

int64_t PresetRiffChunk::LoadTopLevel(IBStream* stream, int32_t depth)
{
    return LoadRoot(stream, depth, kFormType);
}

PresetRiffChunk* PresetRiffChunk::AddCompressedList(RiffChunk* parent)
{
    auto* list = new PresetRiffChunk();
    // A LIST, not a root; with data size -1 and no children, GetSize64 counts 12 bytes until
    // children are added.
    list->SetListKind(false, true);
    list->SetId(kCompressedListType);
    SYLO_ASSERT(list->mDataChunkSize == -1);
    SYLO_ASSERT(list->mData == 0);
    // Owning, so Clear and the destructor delete the children added later.
    list->SetOwnsContent(true);
    if (parent != nullptr)
        parent->AddSubChunk(list);
    return list;
}

PresetRiffChunk* PresetRiffChunk::GetDataList() const
{
    // Type priority is the outer loop: a PLAI list wins even when a CRYP list comes earlier among
    // the children.
    for (const char* type : {"PLAI", "CRYP", "ZIPP", "ZIYP"})
    {
        for (RiffChunk* child : mSubChunks)
        {
            auto* chunk = dynamic_cast<PresetRiffChunk*>(child);
            if (chunk != nullptr && chunk->HasId(type) && chunk->IsList())
            {
                SYLO_ASSERT(chunk->IsListChunk());
                return chunk;
            }
        }
    }
    return nullptr;
}

void PresetRiffChunk::SaveCompressedList(IBStream* stream)
{
    GzipStreamFactory* factory = GzipStreamFactory::sInstance.load();
    if (!SYLO_ASSERT(factory != 0))
        throw ECantSaveData(ECantSaveData::kShortWrite);
    IBStream* out = factory->CreateOutputStream(stream);
    try
    {
        for (RiffChunk* child : mSubChunks)
            child->Save(out);
    }
    catch (...)
    {
        // The output stream is released on any exception as well, and the exception then goes on.
        factory->ReleaseOutputStream(out);
        throw;
    }
    // A release that reports failure is treated as a short write.
    if (!factory->ReleaseOutputStream(out))
        throw ECantSaveData(ECantSaveData::kShortWrite);
}

void PresetRiffChunk::LoadCompressedList(IBStream* stream, int32_t depth, int64_t bytesLeft, LoadContext& context,
                                         int32_t level)
{
    GzipStreamFactory* factory = GzipStreamFactory::sInstance.load();
    if (!SYLO_ASSERT(factory != 0))
        throw ECantLoadInvalidData(1);
    // The position is taken before the decompressor is made: it is where the zlib data starts,
    // just past the list header.
    Steinberg::int64 start = -1;
    const bool told = stream->tell(&start) == Steinberg::kResultOk && start >= 0;
    IBStream* in = factory->CreateInputStream(stream);
    try
    {
        // Children that do not fill the declared size exactly: code 6 (a child too large for it
        // as well).
        const int64_t left = LoadChildren(in, depth, bytesLeft, context, level, 6);
        if (left != 0)
            throw ECantLoadInvalidData(6);
        // The children are read; the zlib data must end here with its checksum, else the file was
        // cut short or damaged.
        if (!factory->IsInputStreamComplete(in))
            throw ECantLoadInvalidData(6);
        // Example: zlib data starting at 20 that used 300 source bytes ends at 320, which LoadRoot
        // returns in place of the declared end.
        const int64_t used = factory->GetInputStreamSourceUsed(in);
        if (told && used >= 0)
            context.mCompressedEnd = int64_t(start) + used;
    }
    catch (...)
    {
        factory->ReleaseInputStream(in);
        throw;
    }
    factory->ReleaseInputStream(in);
}
} // namespace Sylo
