/*
 * Each module pool is carved from one zeroed, 16-byte-aligned block, and its elements are threaded
 * onto a free list kept in their wrapper words. Allocate pops the head, zeroes the element and
 * hands out the address just past the 8-byte wrapper. Release steps back 8 bytes to that wrapper,
 * checks the pool id and bounds, and pushes the element back onto the head, so reuse is last-in
 * first-out.
 */
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelPools.h"

#include "SharedSources/SyloAssert.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Sylo
{
void KernelPools::FreeDeleter::operator()(uint8_t* p) const
{
    std::free(p);
}

KernelPools::KernelPools()
{
    for (int p = 0; p < kModulePoolCount; ++p)
    {
        const int count = static_cast<int>(kModulePoolElementCounts[p]);
        const int size = ElementSize(p);
        // ElementSize rounds each element up to a multiple of 16, so the total is a multiple of
        // the alignment, as aligned_alloc requires; a 20-byte record gives (8 + 20 + 15) & ~15 =
        // 32.
        void* memory = std::aligned_alloc(16, static_cast<size_t>(count) * size);
        if (memory == nullptr)
            throw std::bad_alloc();
        mStorage[p].reset(static_cast<uint8_t*>(memory));
        std::memset(memory, 0, static_cast<size_t>(count) * size);

        ModulePool& pool = mPools[p];
        pool.mPoolId = p;
        pool.mBuffer = mStorage[p].get();
        pool.mTop = pool.mBuffer + static_cast<size_t>(count) * size;
        pool.mElementCount = count;
        pool.mElementSize = size;
        for (int i = 0; i < count; ++i)
        {
            const uint32_t next = i + 1 < count ? static_cast<uint32_t>(i + 1) : ModulePoolWrapper::kNone;
            // Element 0 of pool 3 starts as 1 | 0 << 12 | 3 << 24 | free bit, which means free
            // with element 1 next; the last element's next is 0xFFF.
            pool.Element(i)->mWord = next | (static_cast<uint32_t>(i) << ModulePoolWrapper::kIndexShift)
                                   | (static_cast<uint32_t>(p) << ModulePoolWrapper::kPoolShift) | ModulePoolWrapper::kFreeBit;
        }
        pool.mFreeCount = count;
        pool.mFreeHead = 0;
    }
}

KernelPools::~KernelPools() = default;

void* KernelPools::Allocate(int poolIndex)
{
    if (poolIndex < 0 || poolIndex >= kModulePoolCount)
        return nullptr;
    ModulePool& pool = mPools[poolIndex];
    if (pool.mFreeHead < 0)
        return nullptr;
    ModulePoolWrapper* wrapper = pool.Element(pool.mFreeHead);
    const uint32_t word = wrapper->mWord;
    const int next = static_cast<int>(word & ModulePoolWrapper::kNextMask);
    std::memset(static_cast<void*>(wrapper), 0, static_cast<size_t>(pool.mElementSize));
    // The memset wiped the word, so it is rebuilt from the saved copy, keeping index and pool id,
    // clearing the free bit and setting next to none.
    wrapper->mWord = (word & ~(ModulePoolWrapper::kFreeBit | ModulePoolWrapper::kNextMask)) | ModulePoolWrapper::kNone;
    pool.mFreeHead = next == static_cast<int>(ModulePoolWrapper::kNone) ? -1 : next;
    --pool.mFreeCount;
    return wrapper + 1;
}

void* KernelPools::AllocateForKind(ModuleKind kind)
{
    return Allocate(ModulePoolForKind(kind));
}

void KernelPools::Release(void* module)
{
    if (module == nullptr)
        return;
    ModulePoolWrapper* wrapper = static_cast<ModulePoolWrapper*>(module) - 1;
    const int poolId = wrapper->PoolId();
    if (!SYLO_ASSERT((unsigned)poolId < (unsigned)9))
        return;
    ModulePool& pool = mPools[poolId];
    const uint8_t* inModuleWrapper = reinterpret_cast<const uint8_t*>(wrapper);
    const uint8_t* mPoolBuffer = pool.mBuffer;
    const uint8_t* mPoolTop = pool.mTop;
    if (!SYLO_ASSERT((inModuleWrapper >= mPoolBuffer) && (inModuleWrapper < mPoolTop)))
        return;
    // A second release of the same element returns without touching the list, so an element is
    // never linked twice.
    if (wrapper->IsFree())
        return;
    const uint32_t head = pool.mFreeHead < 0 ? ModulePoolWrapper::kNone : static_cast<uint32_t>(pool.mFreeHead);
    wrapper->mWord = (wrapper->mWord & ~ModulePoolWrapper::kNextMask) | head | ModulePoolWrapper::kFreeBit;
    pool.mFreeHead = wrapper->Index();
    ++pool.mFreeCount;
}

int KernelPools::FreeCount(int pool) const
{
    if (pool < 0 || pool >= kModulePoolCount)
        return 0;
    return mPools[pool].mFreeCount;
}
} // namespace Sylo
