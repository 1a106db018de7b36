#pragma once
// Single-producer single-consumer lock-free queues of fixed capacity.
//
// SPSCLockFreeFIFO<T, N>: a ring of N + 1 slots (one always stays empty), so it holds at most N
// items. Each index is written by one side only: the producer writes the slot before it publishes
// the new write index (release), the consumer reads the slot before it publishes the new read index
// (release); each side reads the other's index with acquire.
//
// SPSCLockFreeFIFOAndPool<T, N>: the queue of item pointers plus a pool of N items and a second
// queue of the free items. The producer takes a free item, fills it and pushes it; the consumer
// pops it, uses it and gives it back. The pool's memory comes zeroed from the allocator and the
// constructor does not write the items, so a large pool costs resident memory only for the items
// actually used.
#include "SharedSources/SyloAssert.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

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

template <typename T, uint32_t N>
class SPSCLockFreeFIFOAndPool : public SPSCLockFreeFIFO<T*, N>
{
public:
    // Allocates the N items zero-filled (std::bad_alloc when that fails) and makes them all free.
    SPSCLockFreeFIFOAndPool()
    {
        void* memory = std::calloc(N, sizeof(T));
        if (memory == nullptr)
            throw std::bad_alloc();
        mPool = static_cast<T*>(memory);
        if constexpr (!std::is_trivially_default_constructible_v<T>)
        {
            for (uint32_t i = 0; i < N; ++i)
                new (&mPool[i]) T();
        }
        for (uint32_t i = 0; i < N; ++i)
            mPoolFIFO.Push(&mPool[i]);
    }

    ~SPSCLockFreeFIFOAndPool() override
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (uint32_t i = 0; i < N; ++i)
                mPool[i].~T();
        }
        std::free(mPool);
    }

    // Producer side: a free item, or nullptr when the pool is empty.
    T* TakeFreeItem()
    {
        T* item = nullptr;
        if (!mPoolFIFO.Pop(item))
            return nullptr;
        if constexpr (Detail::HasOnTakenFromPool<T>::value)
            item->OnTakenFromPool();
        return item;
    }

    // Consumer side: gives an item back. A full free queue is a fault (the item is not taken back).
    bool GiveBackItem(T* inItem)
    {
        if (!SYLO_ASSERT(OwnsItem(inItem)))
            return false;
        return SYLO_ASSERT(mPoolFIFO.Push(inItem));
    }

    uint32_t FreeCount() const { return mPoolFIFO.Count(); }
    bool OwnsItem(const T* item) const
    {
        return item != nullptr && item >= mPool && item < mPool + N;
    }
    T* PoolItem(uint32_t index) { return &mPool[index]; }

private:
    T* mPool = nullptr;
    SPSCLockFreeFIFO<T*, N> mPoolFIFO;
};
} // namespace Sylo
