/*
 * Reads and writes a RIFF chunk tree over a VST3 IBStream. Saving walks the tree depth-first, each
 * node writing its header with the size from GetSize64 and then its payload or children. Loading
 * starts at Load or LoadRoot, which create one LoadContext shared by the whole descent. LoadNode
 * checks each header against the room its parent has left and the context's byte budget, then
 * recurses through LoadChildren, hands a compressed list to the virtual LoadCompressedList, or
 * reads the payload as raw bytes. Each node owns what it loaded, so a failed load leaves a partial
 * tree its owner deletes.
 */
#include "WrapperLib/src/Preset/RiffChunk.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Preset/FileExceptions.h"

#include <algorithm>
#include <cstring>
#include <limits>

using Steinberg::IBStream;
using Steinberg::int32;
using Steinberg::kResultOk;

namespace Sylo
{
namespace
{
// Room for the root, which has no parent to bound it.
constexpr int64_t kUnlimitedRoom = std::numeric_limits<int64_t>::max();
constexpr int64_t kReadPiece = 64 * 1024;

bool ReadAll(IBStream* stream, void* buffer, int32 count)
{
    int32 read = 0;
    // A short read counts as a failure, not as a partial success.
    return stream->read(buffer, count, &read) == kResultOk && read == count;
}

void WriteAll(IBStream* stream, const void* buffer, int32 count)
{
    int32 written = 0;
    if (stream->write(const_cast<void*>(buffer), count, &written) != kResultOk || written != count)
        throw ECantSaveData(ECantSaveData::kShortWrite);
}

int32_t ReadLittleInt32(const uint8_t* bytes)
{
    // Little-endian: bytes 10 00 00 00 give 16; the value is built unsigned and then cast, so ff
    // ff ff ff gives -1.
    return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16
                                | uint32_t(bytes[3]) << 24);
}

void WriteInt32(IBStream* stream, int32_t value)
{
    const uint32_t u = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    WriteAll(stream, bytes, 4);
}

// Reads count bytes in pieces, so that a size that the data does not back costs no memory.
// Returns the number of bytes read.
int64_t ReadPayload(IBStream* stream, int64_t count, std::vector<uint8_t>& out)
{
    out.clear();
    while (int64_t(out.size()) < count)
    {
        // Each piece is at most 64 KiB: a chunk that claims 16 MiB over a 100-byte stream grows
        // the buffer by only one piece before the short read stops the loop.
        const int64_t piece = std::min<int64_t>(kReadPiece, count - int64_t(out.size()));
        const size_t start = out.size();
        out.resize(start + size_t(piece));
        int32 read = 0;
        if (stream->read(out.data() + start, int32(piece), &read) != kResultOk)
            read = 0;
        // The count the stream reports is clamped to 0..piece, so a bogus value can't size the
        // buffer past what was read.
        read = std::max<int32>(0, std::min<int32>(read, int32(piece)));
        out.resize(start + size_t(read));
        if (read < piece)
            break;
    }
    return int64_t(out.size());
}
} // namespace

RiffChunk::RiffChunk() = default;

RiffChunk::~RiffChunk()
{
    // Frees children and payload only when this node owns them.
    Clear();
}

RiffChunk* RiffChunk::CreateChunk()
{
    return new RiffChunk();
}

bool RiffChunk::ParseSubChunks() const
{
    return true;
}

bool RiffChunk::IsCompressedList() const
{
    return false;
}

bool RiffChunk::HasId(const char* id) const
{
    return id != nullptr && std::memcmp(mId, id, 4) == 0;
}

void RiffChunk::SetId(const char* id)
{
    std::memcpy(mId, id, 4);
}

void RiffChunk::SetListKind(bool topLevel, bool list)
{
    SYLO_ASSERT(!(topLevel && list));
    mIsTopLevelChunk = topLevel;
    // The root kind wins: topLevel together with list gives a root, not a LIST.
    mIsListChunk = list && !topLevel;
}

void RiffChunk::AddSubChunk(RiffChunk* child)
{
    mSubChunks.push_back(child);
}

RiffChunk* RiffChunk::AddDataChunk(const char* id, uint8_t* data, int32_t size)
{
    RiffChunk* child = CreateChunk();
    child->SetId(id);
    SYLO_ASSERT(! child->mIsTopLevelChunk);
    child->Clear();
    child->mData = data;
    child->mDataChunkSize = size;
    child->mOwnsContent = true;
    AddSubChunk(child);
    return child;
}

int64_t RiffChunk::GetSize64() const
{
    // Children are counted with their own headers, uncompressed and without pad bytes. Example: a
    // LIST holding one 5-byte data chunk is 12 + 13 = 25.
    if (!mSubChunks.empty())
    {
        int64_t total = 12;
        for (const RiffChunk* child : mSubChunks)
            total += child->GetSize64();
        return total;
    }
    // A node without children: a data chunk is 8 plus its payload, a list read as raw bytes 12
    // plus them; a size of -1 counts as 0.
    const int64_t payload = std::max<int32_t>(0, mDataChunkSize);
    return payload + (IsList() ? 12 : 8);
}

int32_t RiffChunk::GetSize() const
{
    const int64_t size = GetSize64();
    // Clamped, so a tree past 2 GiB reports INT32_MAX; Save refuses such a tree.
    return size > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(size);
}

void RiffChunk::Clear()
{
    // A non-owning node leaves its children and buffer to whoever holds them.
    if (!mOwnsContent)
        return;
    for (RiffChunk* child : mSubChunks)
        delete child;
    mSubChunks.clear();
    delete[] mData;
    mData = nullptr;
    mDataChunkSize = -1;
    mOwnsContent = false;
}

void RiffChunk::Save(IBStream* stream)
{
    if (stream == nullptr)
        throw ECantSaveData(ECantSaveData::kShortWrite);
    // The header's size leaves out the 8-byte id and size fields, so a list's size still counts
    // its type.
    const int64_t size = GetSize64() - 8;
    if (size > std::numeric_limits<int32_t>::max())
        throw ECantSaveData(ECantSaveData::kShortWrite);
    if (IsList())
    {
        WriteAll(stream, mIsTopLevelChunk ? "RIFF" : "LIST", 4);
        WriteInt32(stream, int32_t(size));
        WriteAll(stream, mId, 4);
    }
    else
    {
        WriteAll(stream, mId, 4);
        WriteInt32(stream, int32_t(size));
    }
    if (!mSubChunks.empty())
    {
        if (IsCompressedList())
        {
            SaveCompressedList(stream);
            return;
        }
        for (RiffChunk* child : mSubChunks)
            child->Save(stream);
        return;
    }
    // Reached by data chunks and by lists without children, which write the raw bytes they were
    // loaded with at depth 0.
    if (mDataChunkSize > 0)
    {
        if (mData == nullptr)
            throw ECantSaveData(ECantSaveData::kShortWrite);
        WriteAll(stream, mData, mDataChunkSize);
    }
}

void RiffChunk::Load(IBStream* stream, int32_t depth)
{
    if (stream == nullptr)
        throw ECantLoadInvalidData(1);
    LoadContext context;
    LoadNode(stream, depth, context, 0, kUnlimitedRoom, 2);
}

int64_t RiffChunk::LoadRoot(IBStream* stream, int32_t depth, const char* form)
{
    if (stream == nullptr)
        throw ECantLoadInvalidData(1);
    LoadContext context;
    context.mExpectRoot = true;
    context.mRootForm = form;
    Steinberg::int64 start = -1;
    const bool told = stream->tell(&start) == Steinberg::kResultOk && start >= 0;
    // A compressed list's end takes precedence because its zlib data is shorter than the declared
    // size; when the stream can't tell its position, the end is unknown.
    const int64_t read = LoadNode(stream, depth, context, 0, kUnlimitedRoom, 2);
    if (context.mCompressedEnd >= 0)
        return context.mCompressedEnd;
    return told ? int64_t(start) + read : -1;
}

int64_t RiffChunk::LoadNode(IBStream* stream, int32_t depth, LoadContext& context, int32_t level, int64_t room,
                            int32_t overrunCode)
{
    uint8_t header[8];
    if (!ReadAll(stream, header, 8))
        throw ECantLoadInvalidData(2);
    std::memcpy(mId, header, 4);
    const int32_t size = ReadLittleInt32(header + 4);
    // Zero or negative sizes are refused; a list needs at least 4 more bytes for its type.
    if (size < 1)
        throw ECantLoadInvalidData(5);
    // The node must fit what its parent has left, before anything is read or allocated for it.
    if (int64_t(size) + 8 > room)
        throw ECantLoadInvalidData(overrunCode);

    mIsTopLevelChunk = HasId("RIFF");
    mIsListChunk = HasId("LIST");
    if (context.mExpectRoot)
    {
        context.mExpectRoot = false;
        if (!mIsTopLevelChunk)
            throw ECantLoadInvalidData(2);
    }
    // Every node costs 64 bytes of the 16 MiB budget even with no payload, which bounds the number
    // of tiny nodes.
    context.mBudget -= kNodeCost;
    if (context.mBudget < 0)
        throw ECantLoadInvalidData(5);

    int64_t payloadSize = size;
    const bool list = mIsTopLevelChunk || mIsListChunk;
    if (list)
    {
        if (size < 4)
            throw ECantLoadInvalidData(5);
        // The type overwrites "RIFF" or "LIST" in mId; the kind flags keep which of the two it
        // was.
        if (!ReadAll(stream, mId, 4))
            throw ECantLoadInvalidData(2);
        if (context.mRootForm != nullptr && level == 0 && mIsTopLevelChunk && !HasId(context.mRootForm))
            throw ECantLoadInvalidData(4);
        const int64_t bytesLeft = int64_t(size) - 4;
        // Depth 0, or a list that is neither parsed nor compressed, falls through to the raw read
        // below.
        if (depth != 0 && (ParseSubChunks() || IsCompressedList()))
        {
            SYLO_ASSERT((!ParseSubChunks()) || (!IsCompressedList()));
            if (level >= kMaxListDepth)
                throw ECantLoadInvalidData(2);
            Clear();
            // Owned from the first child on: a load that fails leaves a tree its caller deletes.
            mOwnsContent = true;
            mDataChunkSize = -1;
            mData = nullptr;
            if (ParseSubChunks())
            {
                if (LoadChildren(stream, depth, bytesLeft, context, level, 2) != 0)
                    throw ECantLoadInvalidData(2);
            }
            else
            {
                LoadCompressedList(stream, depth, bytesLeft, context, level);
            }
            // size counts the type and the children, so together with the 8-byte header this is
            // everything the list took.
            return int64_t(size) + 8 + SkipPad(stream, size, room);
        }
        payloadSize = bytesLeft;
    }

    // A data chunk, or a list read as raw bytes.
    context.mBudget -= payloadSize;
    if (context.mBudget < 0)
        throw ECantLoadInvalidData(5);
    Clear();
    std::vector<uint8_t> bytes;
    const int64_t got = ReadPayload(stream, payloadSize, bytes);
    // A compressed list read raw holds fewer bytes than its declared uncompressed size, so a short
    // read is accepted for it alone.
    const bool rawCompressed = list && IsCompressedList();
    if (got < payloadSize && !rawCompressed)
        throw ECantLoadInvalidData(6);
    // At least one byte is allocated, so mData is not null even for a loaded 0-byte payload.
    mData = new uint8_t[size_t(std::max<int64_t>(got, 1))];
    if (got > 0)
        std::memcpy(mData, bytes.data(), size_t(got));
    mDataChunkSize = int32_t(got);
    mOwnsContent = true;
    if (got < payloadSize)
        return int64_t(size) + 8; // compressed bytes read raw: the list counts as declared
    return int64_t(size) + 8 + SkipPad(stream, size, room);
}

int64_t RiffChunk::SkipPad(IBStream* stream, int32_t size, int64_t room)
{
    // A pad byte follows an odd payload only where the parent has room for it: a last child
    // written without one still reads.
    if ((size & 1) == 0 || int64_t(size) + 8 >= room)
        return 0;
    // Example: a 5-byte child with room 14 takes 13 bytes, so the pad is read and 14 are consumed;
    // with room 13 it is the last child and no pad is read.
    uint8_t pad = 0;
    if (!ReadAll(stream, &pad, 1))
        throw ECantLoadInvalidData(0);
    return 1;
}

int64_t RiffChunk::LoadChildren(IBStream* stream, int32_t depth, int64_t bytesLeft, LoadContext& context,
                                int32_t level, int32_t overrunCode)
{
    // A negative depth stays -1 for the whole tree; a depth of n lets the children go n-1 levels
    // further.
    const int32_t childDepth = depth < 0 ? -1 : depth - 1;
    // Fewer than 8 bytes can't hold a header; they are returned as leftover, and both callers
    // refuse a nonzero leftover.
    while (bytesLeft >= 8)
    {
        RiffChunk* child = CreateChunk();
        // Added before it loads, so a child that fails is still owned and deleted with the tree.
        AddSubChunk(child);
        bytesLeft -= child->LoadNode(stream, childDepth, context, level + 1, bytesLeft, overrunCode);
        // The decompressor reads ahead: nothing of this list can follow a compressed child.
        if (child->IsList() && child->IsCompressedList() && childDepth != 0 && bytesLeft != 0)
            throw ECantLoadInvalidData(2);
    }
    return bytesLeft;
}

void RiffChunk::LoadCompressedList(IBStream*, int32_t, int64_t, LoadContext&, int32_t)
{
    // The base IsCompressedList is false, so Load and Save never reach this for a plain RiffChunk.
    SYLO_ASSERT(0);
}

void RiffChunk::SaveCompressedList(IBStream*)
{
    SYLO_ASSERT(0);
}
} // namespace Sylo
