#pragma once
// Delay memory of the effects: two halves, each cut into blocks of four types, 17 block
// descriptors, and the per-block transfer between blocks and staging areas. A block's capacity
// covers the highest sample rate the engine runs at; its owner uses as much of it as its rate
// needs (the length), and only that part is ever written, so the memory a lower rate uses does
// not grow with the capacity.
#include <cstdint>
#include <memory>

namespace Sylo
{
class KernelGlobals;

class FXMemoryMgr
{
public:
    static constexpr int kDescriptorCount = 17;
    static constexpr int kTypeCount = 4;                  // types 1-4

    static constexpr int kOutputStagingFloats = 32;       // 128 bytes
    static constexpr int kInputStagingFloats = 64;        // 256 bytes
    static constexpr uint32_t kFreeTag = 255;
    static constexpr uint32_t kFreshFlag = 0x10000;

    // Per type (index = type - 1): block capacity in floats, the length a block gets when its
    // owner names none, blocks per half, first byte in a half.
    static constexpr uint32_t kBlockFloats[kTypeCount] = {32768, 1920032, 16384, 512};
    static constexpr uint32_t kDefaultBlockFloats[kTypeCount] = {8192, 480000, 16384, 512};
    static constexpr int kBlocksPerHalf[kTypeCount] = {4, 2, 8, 5};
    static constexpr uint32_t kFirstByte[kTypeCount] = {15884544, 0, 15360256, 16408832};
    static constexpr uint32_t kHalfBytes = 16419072;
    static constexpr uint32_t kTotalBytes = 2 * kHalfBytes;

    struct Descriptor
    {
        uint32_t mLength = 0;         // floats; 0 = free
        uint32_t mTag = kFreeTag;     // type | 0x10000 (fresh) | half << 8 | index << 24
        int32_t mWritePos = 0;        // advanced by the owning module
        int32_t mPrevWritePos = 0;
        int32_t mReadDistance = 0;    // maintained by the owning module
        int32_t mUsedLength = 0;      // the allocation's argument
        float* mBlock = nullptr;
    };

    FXMemoryMgr();
    ~FXMemoryMgr();
    FXMemoryMgr(const FXMemoryMgr&) = delete;
    FXMemoryMgr& operator=(const FXMemoryMgr&) = delete;

    // Allocates the memory (pages are touched only when a block is handed out); throws
    // std::bad_alloc on failure.
    void Init(KernelGlobals* globals);

    // Hands out the first untaken block of the type (1-4) in the half (0-1) and returns its
    // descriptor index, or -1 (fatal (35, 36) half out of range, (35, 28) no free descriptor).
    // The block's length is `length` floats (0: the type's default, at most its capacity); only
    // that part of the block is zeroed.
    int Allocate(int type, int half, int usedLength, uint32_t length = 0);
    // Gives a block in use another length (at most its type's capacity, a multiple of 32 floats)
    // and starts it over: zeroed, its positions at 0, its staging areas cleared, fresh again.
    // False (nothing changes) for a free descriptor or a length out of range.
    bool Resize(int index, uint32_t length);
    void Release(int index);
    // Zeroes a block in use and its staging areas (the owner starts over; no position changes).
    void Clear(int index);
    // One transfer step: each descriptor's output staging into its block, then 64 floats from the
    // block into its input staging. The fresh flag is cleared once the owner has written its used
    // length; a fresh block reads its zeros.
    void Transfer();
    // Asks for the parts of the blocks that the next transfer will write and read.
    void PrefetchTransfer() const;

    void SetSuspended(bool suspended) { mSuspended = suspended; }
    Descriptor& GetDescriptor(int index) { return mDescriptors[index]; }
    float* OutputStaging(int index) { return mOutputStaging[index]; }
    float* InputStaging(int index) { return mInputStaging[index]; }
    int BlocksInUse(int half, int type) const { return mBlocksInUse[half][type - 1]; }
    bool IsInitialised() const { return mMemory != nullptr; }

private:
    static void Prefetch(const Descriptor& d, int32_t from, int32_t count);

    KernelGlobals* mGlobals = nullptr;
    struct FreeDeleter { void operator()(uint8_t* p) const; };
    std::unique_ptr<uint8_t, FreeDeleter> mMemory;
    Descriptor mDescriptors[kDescriptorCount];
    int mBlocksInUse[2][kTypeCount] = {};
    float mOutputStaging[kDescriptorCount][kOutputStagingFloats] = {};
    float mInputStaging[kDescriptorCount][kInputStagingFloats] = {};
    bool mSuspended = false;
};
} // namespace Sylo
