#pragma once
// A node of a RIFF chunk tree that is built in memory, written to a VST3 stream and read back.
//
// On disk (little-endian): a data chunk is id, int32 payload size, payload; a list is "RIFF" (the
// root) or "LIST", int32 size, 4-character type, then its children. A list's size counts its type
// and its children with their headers as they are before any compression. No pad byte is
// written; a pad byte after an odd payload is skipped on reading when its parent has room for it.
//
// Reading never trusts a size: a child larger than the room its parent has left is refused
// before anything is allocated, the payload bytes of one load are capped, lists nest at most
// kMaxListDepth deep, and every refusal raises ECantLoadInvalidData.
#include "pluginterfaces/base/ibstream.h"

#include <cstdint>
#include <vector>

namespace Sylo
{
class RiffChunk
{
public:
    // Lists below the root; the product's files nest two deep (root, data list, blocks).
    static constexpr int32_t kMaxListDepth = 8;
    // Bytes of payload, plus kNodeCost per node, that one load may allocate.
    static constexpr int64_t kMaxLoadBytes = 16ll * 1024 * 1024;
    static constexpr int64_t kNodeCost = 64;

    RiffChunk();
    virtual ~RiffChunk();
    RiffChunk(const RiffChunk&) = delete;
    RiffChunk& operator=(const RiffChunk&) = delete;

    // An empty child of the node's own class, so that a loaded tree is of one class throughout.
    virtual RiffChunk* CreateChunk();
    // The list's children are stored as plain chunks.
    virtual bool ParseSubChunks() const;
    // The list's children are stored through the stream factory.
    virtual bool IsCompressedList() const;

    // Appends a child; the node owns it when it owns its content.
    void AddSubChunk(RiffChunk* child);
    // Appends a data chunk that takes the buffer (allocated with new[]) without copying it.
    RiffChunk* AddDataChunk(const char* id, uint8_t* data, int32_t size);

    // Full size with the 8-byte header; children are counted uncompressed.
    int32_t GetSize() const;
    // Frees children and payload when the node owns them.
    void Clear();
    // Writes the node and everything below it; a short write raises ECantSaveData (1).
    void Save(Steinberg::IBStream* stream);
    // Reads one chunk and, by depth, its children: negative the whole tree, 0 a list's content as
    // raw bytes, n that many levels of lists.
    void Load(Steinberg::IBStream* stream, int32_t depth);

    bool IsListChunk() const { return mIsListChunk; }
    bool IsTopLevelChunk() const { return mIsTopLevelChunk; }
    bool IsList() const { return mIsListChunk || mIsTopLevelChunk; }
    bool HasId(const char* id) const;
    const char* GetId() const { return mId; }
    void SetId(const char* id);
    void SetListKind(bool topLevel, bool list);
    void SetOwnsContent(bool owns) { mOwnsContent = owns; }
    bool OwnsContent() const { return mOwnsContent; }
    const std::vector<RiffChunk*>& GetSubChunks() const { return mSubChunks; }
    int32_t GetDataSize() const { return mDataChunkSize; }
    const uint8_t* GetData() const { return mData; }

    // The first child with the id that is of the given class (as the tree's users look it up).
    template <class T>
    T* FindSubChunk(const char* id) const
    {
        for (RiffChunk* child : mSubChunks)
            if (child != nullptr && child->HasId(id))
                if (T* typed = dynamic_cast<T*>(child))
                    return typed;
        return nullptr;
    }

protected:
    struct LoadContext
    {
        int64_t mBudget = kMaxLoadBytes;
        bool mExpectRoot = false;   // the first chunk must be "RIFF" with the form type mRootForm
        const char* mRootForm = nullptr;
        // Where in the stream a compressed list's zlib data ended (nothing of its parents can follow
        // it); -1 when none was read or the stream cannot tell.
        int64_t mCompressedEnd = -1;
    };

    // Reads this node; room is what the parent has left for it (header included); overrunCode is
    // the code of a node that does not fit. Returns the bytes consumed from the stream.
    int64_t LoadNode(Steinberg::IBStream* stream, int32_t depth, LoadContext& context, int32_t level,
                     int64_t room, int32_t overrunCode);
    // Reads the children of a list from the stream until bytesLeft is used up.
    virtual void LoadCompressedList(Steinberg::IBStream* stream, int32_t depth, int64_t bytesLeft,
                                    LoadContext& context, int32_t level);
    virtual void SaveCompressedList(Steinberg::IBStream* stream);
    // Reads children one after another from the stream; returns what was left over.
    int64_t LoadChildren(Steinberg::IBStream* stream, int32_t depth, int64_t bytesLeft, LoadContext& context,
                         int32_t level, int32_t overrunCode);
    // Reads a root "RIFF" chunk of the form; returns where in the stream its bytes end as its
    // layout declares them (past a compressed list's zlib data, which ends the file), -1 when the
    // stream cannot tell.
    int64_t LoadRoot(Steinberg::IBStream* stream, int32_t depth, const char* form);
    // Skips the pad byte after an odd payload when the parent has room for one; bytes skipped.
    static int64_t SkipPad(Steinberg::IBStream* stream, int32_t size, int64_t room);

    int64_t GetSize64() const;

    bool mOwnsContent = false;
    std::vector<RiffChunk*> mSubChunks;
    int32_t mDataChunkSize = -1;
    uint8_t* mData = nullptr;
    bool mIsTopLevelChunk = false;
    bool mIsListChunk = false;
    char mId[4] = {0, 0, 0, 0};
};
} // namespace Sylo
