#pragma once
// Single-producer single-consumer lock-free queues of fixed capacity.
//
// SPSCLockFreeFIFO<T, N>: a ring of N + 1 slots (one always stays empty), so it holds at most N
// items. Each index is written by one side only: the producer writes the slot before it publishes
// the new write index (release), the consumer reads the slot before it publishes the new read index
// (release); each side reads the other's index with acquire.
//
// LockFreePool<T>: a fixed number of preallocated items and a stack of the free ones. The item given back
// last is taken first, so a pool that is mostly idle keeps reusing the same few items (and the
// same few pages): its resident memory stays at what its busiest moment needed, however much
// traffic passes through it. The items' memory comes zeroed from the allocator and the constructor
// does not write them, so a large pool costs resident memory only for the items actually used.
//
// SPSCLockFreeFIFOAndPool<T, N>: the queue of item pointers plus a pool of N items. The producer
// takes a free item, fills it and pushes it; the consumer pops it, uses it and gives it back.
#include "SharedSources/SyloAssert.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

#if defined(__unix__)
#include <sys/mman.h>
#endif

namespace Sylo
{
template <typename T, uint32_t N>
class SPSCLockFreeFIFO
{
    static_assert(N > 0, "capacity must be positive");
    static_assert(N < 0x7FFFFFFFu, "capacity too large");

public:
    static constexpr uint32_t kCapacity = N;

    SPSCLockFreeFIFO() = default;
    virtual ~SPSCLockFreeFIFO() = default;
    SPSCLockFreeFIFO(const SPSCLockFreeFIFO&) = delete;
    SPSCLockFreeFIFO& operator=(const SPSCLockFreeFIFO&) = delete;

    // Producer: false (nothing changed) when full.
    bool Push(const T& item)
    {
        const uint32_t write = mWriteIndex.load(std::memory_order_relaxed);
        const uint32_t next = Next(write);
        if (next == mReadIndex.load(std::memory_order_acquire))
            return false;
        mSlots[write] = item;
        mWriteIndex.store(next, std::memory_order_release);
        return true;
    }

    // Consumer: false when empty (out item value-initialised, i.e. null for pointers).
    bool Pop(T& outItem)
    {
        const uint32_t read = mReadIndex.load(std::memory_order_relaxed);
        if (read == mWriteIndex.load(std::memory_order_acquire))
        {
            outItem = T();
            return false;
        }
        outItem = mSlots[read];
        mReadIndex.store(Next(read), std::memory_order_release);
        return true;
    }

    // Consumer: the oldest item without taking it; false when empty.
    bool Peek(T& outItem) const
    {
        const uint32_t read = mReadIndex.load(std::memory_order_relaxed);
        if (read == mWriteIndex.load(std::memory_order_acquire))
        {
            outItem = T();
            return false;
        }
        outItem = mSlots[read];
        return true;
    }

    bool IsFull() const
    {
        return Next(mWriteIndex.load(std::memory_order_acquire)) == mReadIndex.load(std::memory_order_acquire);
    }
    bool IsEmpty() const
    {
        return mWriteIndex.load(std::memory_order_acquire) == mReadIndex.load(std::memory_order_acquire);
    }
    // (write - read + N + 1) mod (N + 1); exact on either side's thread, a snapshot elsewhere.
    uint32_t Count() const
    {
        const uint32_t write = mWriteIndex.load(std::memory_order_acquire);
        const uint32_t read = mReadIndex.load(std::memory_order_acquire);
        return (write + kRingSize - read) % kRingSize;
    }

    uint32_t ReadIndex() const { return mReadIndex.load(std::memory_order_relaxed); }
    uint32_t WriteIndex() const { return mWriteIndex.load(std::memory_order_relaxed); }

private:
    static constexpr uint32_t kRingSize = N + 1;
    static uint32_t Next(uint32_t index) { return index + 1 == kRingSize ? 0 : index + 1; }

    // Each index on its own cache line, so the two sides do not share a line.
    alignas(64) std::atomic<uint32_t> mReadIndex{0};
    alignas(64) std::atomic<uint32_t> mWriteIndex{0};
    alignas(64) T mSlots[kRingSize] = {};
};

// Items may define `void OnTakenFromPool()`; it runs when the item is taken from the pool (the
// communicator's message gives itself its size of -1 there).
namespace Detail
{
template <typename T, typename = void>
struct HasOnTakenFromPool : std::false_type
{
};
template <typename T>
struct HasOnTakenFromPool<T, std::void_t<decltype(std::declval<T&>().OnTakenFromPool())>> : std::true_type
{
};
} // namespace Detail

// Zero-filled memory for large pools, mapped straight from the system rather than taken from the
// heap: the allocator hands out recycled heap memory for a large request once an earlier large
// block has been freed (its mapping threshold grows), and zeroes it page by page, which would make
// every page of a fresh pool resident at once. A mapping costs resident memory only for the pages
// actually written.
inline void* MapZeroedMemory(size_t bytes)
{
#if defined(__unix__)
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
#else
    return std::calloc(bytes, 1);
#endif
}

inline void UnmapZeroedMemory(void* memory, size_t bytes)
{
    if (memory == nullptr)
        return;
#if defined(__unix__)
    munmap(memory, bytes);
#else
    (void)bytes;
    std::free(memory);
#endif
}

template <typename T>
class LockFreePool
{
public:
    // Allocates `capacity` items zero-filled (std::bad_alloc when that fails) and makes them all
    // free, the first item on top.
    explicit LockFreePool(uint32_t capacity) : mCapacity(capacity)
    {
        if (capacity == 0 || capacity >= kEnd)
            throw std::bad_alloc();
        mItems = static_cast<T*>(MapZeroedMemory(size_t(capacity) * sizeof(T)));
        mNext = static_cast<std::atomic<uint32_t>*>(std::calloc(capacity, sizeof(std::atomic<uint32_t>)));
        mTaken = static_cast<std::atomic<uint8_t>*>(std::calloc(capacity, sizeof(std::atomic<uint8_t>)));
        if (mItems == nullptr || mNext == nullptr || mTaken == nullptr)
        {
            Free();
            throw std::bad_alloc();
        }
        if constexpr (!std::is_trivially_default_constructible_v<T>)
        {
            for (uint32_t i = 0; i < capacity; ++i)
                new (&mItems[i]) T();
        }
        for (uint32_t i = 0; i < capacity; ++i)
        {
            new (&mNext[i]) std::atomic<uint32_t>(i + 1 < capacity ? i + 1 : kEnd);
            new (&mTaken[i]) std::atomic<uint8_t>(0);
        }
        mHead.store(Pack(0, 0), std::memory_order_relaxed);
        mFreeCount.store(capacity, std::memory_order_release);
    }

    ~LockFreePool()
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (uint32_t i = 0; i < mCapacity; ++i)
                mItems[i].~T();
        }
        Free();
    }

    LockFreePool(const LockFreePool&) = delete;
    LockFreePool& operator=(const LockFreePool&) = delete;

    // The most recently freed item, or nullptr when none is free. Lock-free; safe from any thread.
    T* Take()
    {
        uint64_t head = mHead.load(std::memory_order_acquire);
        for (;;)
        {
            const uint32_t index = IndexOf(head);
            if (index == kEnd)
                return nullptr;
            // The head's tag changes with every push and pop, so a stale `next` read here (the item
            // taken and given back meanwhile by others) makes the exchange fail instead of
            // corrupting the stack.
            const uint32_t next = mNext[index].load(std::memory_order_relaxed);
            if (mHead.compare_exchange_weak(head, Pack(next, TagOf(head) + 1), std::memory_order_acq_rel,
                                            std::memory_order_acquire))
            {
                mTaken[index].store(1, std::memory_order_relaxed);
                mFreeCount.fetch_sub(1, std::memory_order_relaxed);
                T* item = &mItems[index];
                if constexpr (Detail::HasOnTakenFromPool<T>::value)
                    item->OnTakenFromPool();
                return item;
            }
        }
    }

    // Gives an item back; false for an item of another pool or one that is already free (both are
    // faults of the caller, and the pool stays as it was). Lock-free; safe from any thread.
    bool GiveBack(T* item)
    {
        if (!Owns(item))
            return false;
        const uint32_t index = IndexOfItem(item);
        if (mTaken[index].exchange(0, std::memory_order_relaxed) == 0)
            return false;
        mFreeCount.fetch_add(1, std::memory_order_relaxed);
        uint64_t head = mHead.load(std::memory_order_relaxed);
        for (;;)
        {
            mNext[index].store(IndexOf(head), std::memory_order_relaxed);
            if (mHead.compare_exchange_weak(head, Pack(index, TagOf(head) + 1), std::memory_order_acq_rel,
                                            std::memory_order_relaxed))
                return true;
        }
    }

    uint32_t Capacity() const { return mCapacity; }
    // Free items; exact when no other thread takes or gives back meanwhile, a snapshot otherwise.
    uint32_t FreeCount() const { return mFreeCount.load(std::memory_order_acquire); }
    bool Owns(const T* item) const { return item != nullptr && item >= mItems && item < mItems + mCapacity; }
    T* Item(uint32_t index) { return &mItems[index]; }
    uint32_t IndexOfItem(const T* item) const { return static_cast<uint32_t>(item - mItems); }

private:
    static constexpr uint32_t kEnd = 0xFFFFFFFFu;
    static uint64_t Pack(uint32_t index, uint32_t tag) { return (static_cast<uint64_t>(tag) << 32) | index; }
    static uint32_t IndexOf(uint64_t head) { return static_cast<uint32_t>(head); }
    static uint32_t TagOf(uint64_t head) { return static_cast<uint32_t>(head >> 32); }
    void Free()
    {
        UnmapZeroedMemory(mItems, size_t(mCapacity) * sizeof(T));
        std::free(mNext);
        std::free(mTaken);
    }

    const uint32_t mCapacity;
    T* mItems = nullptr;
    std::atomic<uint32_t>* mNext = nullptr;
    std::atomic<uint8_t>* mTaken = nullptr;
    alignas(64) std::atomic<uint64_t> mHead{0};
    alignas(64) std::atomic<uint32_t> mFreeCount{0};
};

template <typename T, uint32_t N>
class SPSCLockFreeFIFOAndPool : public SPSCLockFreeFIFO<T*, N>
{
public:
    // Allocates the N items zero-filled (std::bad_alloc when that fails) and makes them all free.
    SPSCLockFreeFIFOAndPool() : mPool(N) {}

    // Producer side: a free item (the one given back last), or nullptr when the pool is empty.
    T* TakeFreeItem() { return mPool.Take(); }

    // Consumer side: gives an item back. An item of another pool, or one given back twice, is a
    // fault: reported, and the pool stays as it was.
    bool GiveBackItem(T* inItem)
    {
        if (!SYLO_ASSERT(OwnsItem(inItem)))
            return false;
        return SYLO_ASSERT(mPool.GiveBack(inItem));
    }

    uint32_t FreeCount() const { return mPool.FreeCount(); }
    bool OwnsItem(const T* item) const { return mPool.Owns(item); }
    T* PoolItem(uint32_t index) { return mPool.Item(index); }

private:
    LockFreePool<T> mPool;
};
} // namespace Sylo
