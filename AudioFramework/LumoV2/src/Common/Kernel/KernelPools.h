#pragma once
// The nine module pools: contiguous arrays of elements allocated once. Each element is an 8-byte
// wrapper slot (a 32-bit wrapper word and padding) followed by the module record, so records stay
// 8-byte aligned.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleKinds.h"
#include "AudioFramework/generated/SyloModulePoolTable.h"

#include <cstdint>
#include <memory>

namespace Sylo
{
// Wrapper word: bits 0-11 next free element (0xFFF none), 12-23 own index, 24-29 pool id, bit 30 free.
struct ModulePoolWrapper
{
    static constexpr uint32_t kNextMask = 0xFFFu;
    static constexpr uint32_t kNone = 0xFFFu;
    static constexpr int kIndexShift = 12;
    static constexpr int kPoolShift = 24;
    static constexpr uint32_t kPoolMask = 0x3Fu << kPoolShift;
    static constexpr uint32_t kFreeBit = 1u << 30;

    uint32_t mWord;
    uint32_t mSpare;

    int Next() const { return static_cast<int>(mWord & kNextMask); }
    int Index() const { return static_cast<int>((mWord >> kIndexShift) & 0xFFFu); }
    int PoolId() const { return static_cast<int>((mWord & kPoolMask) >> kPoolShift); }
    bool IsFree() const { return (mWord & kFreeBit) != 0; }
};
static_assert(sizeof(ModulePoolWrapper) == 8);

struct ModulePool
{
    int32_t mPoolId = 0;
    int32_t mFreeHead = -1;     // -1 = empty
    uint8_t* mBuffer = nullptr; // first element
    uint8_t* mTop = nullptr;    // just past the last element
    int32_t mElementCount = 0;
    int32_t mElementSize = 0;
    int32_t mFreeCount = 0;

    ModulePoolWrapper* Element(int index) { return reinterpret_cast<ModulePoolWrapper*>(mBuffer + static_cast<size_t>(index) * mElementSize); }
};

class KernelPools
{
public:
    // Allocates the nine arrays; throws std::bad_alloc on failure.
    KernelPools();
    ~KernelPools();
    KernelPools(const KernelPools&) = delete;
    KernelPools& operator=(const KernelPools&) = delete;

    // A zeroed module record from the pool, its wrapper marked in use; nullptr when the pool is
    // empty or the pool number is out of range. The caller sets up the module's ports.
    void* Allocate(int pool);
    // Module record of the pool that holds the kind; nullptr when the kind is not pooled.
    void* AllocateForKind(ModuleKind kind);
    // Gives a module record back to its pool; an element already free is left alone.
    void Release(void* module);

    int FreeCount(int pool) const;
    const ModulePool& Pool(int pool) const { return mPools[pool]; }
    static constexpr int ElementSize(int pool) { return static_cast<int>(((8 + kModulePoolRecordBytes[pool]) + 15) & ~15u); }

private:
    ModulePool mPools[kModulePoolCount];
    struct FreeDeleter { void operator()(uint8_t* p) const; };
    std::unique_ptr<uint8_t, FreeDeleter> mStorage[kModulePoolCount];
};
} // namespace Sylo
