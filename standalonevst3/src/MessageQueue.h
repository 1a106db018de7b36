#pragma once
// A bounded lock-free queue of pointers for any number of producers and one consumer.
//
// A connection proxy is fed from several threads at once: the processor sends from the audio
// thread after each block and also from the delivery thread when it answers inside its own
// notify; the controller sends from its GUI thread, from preset worker threads and from the
// audio thread (MIDI controllers). A producer claims a slot with one compare-and-swap on the
// write position and publishes it through the slot's sequence number, so no producer ever waits
// for another and none can overwrite another's slot. The consumer only takes slots whose
// sequence says they are published; a slot claimed but not yet filled simply ends its pass.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Sylo
{
template <typename T, uint32_t N>
class MPSCPointerQueue
{
    static_assert(N >= 2 && (N & (N - 1)) == 0, "capacity must be a power of two");

public:
    static constexpr uint32_t kCapacity = N;

    MPSCPointerQueue()
    {
        for (uint32_t i = 0; i < N; ++i)
            mCells[i].mSequence.store(i, std::memory_order_relaxed);
    }
    MPSCPointerQueue(const MPSCPointerQueue&) = delete;
    MPSCPointerQueue& operator=(const MPSCPointerQueue&) = delete;

    // Any thread; false (nothing stored) when N items wait already.
    bool Push(T* item)
    {
        size_t position = mWritePosition.load(std::memory_order_relaxed);
        Cell* cell = nullptr;
        for (;;)
        {
            cell = &mCells[position & kMask];
            const size_t sequence = cell->mSequence.load(std::memory_order_acquire);
            const intptr_t difference = static_cast<intptr_t>(sequence) - static_cast<intptr_t>(position);
            if (difference == 0)
            {
                if (mWritePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                    break;
            }
            else if (difference < 0)
                return false;
            else
                position = mWritePosition.load(std::memory_order_relaxed);
        }
        cell->mItem = item;
        cell->mSequence.store(position + 1, std::memory_order_release);
        return true;
    }

    // The one consumer thread; false when nothing published waits.
    bool Pop(T*& outItem)
    {
        const size_t position = mReadPosition.load(std::memory_order_relaxed);
        Cell& cell = mCells[position & kMask];
        const size_t sequence = cell.mSequence.load(std::memory_order_acquire);
        if (static_cast<intptr_t>(sequence) - static_cast<intptr_t>(position + 1) < 0)
        {
            outItem = nullptr;
            return false;
        }
        outItem = cell.mItem;
        cell.mSequence.store(position + N, std::memory_order_release);
        mReadPosition.store(position + 1, std::memory_order_relaxed);
        return true;
    }

private:
    static constexpr size_t kMask = N - 1;
    struct Cell
    {
        std::atomic<size_t> mSequence{0};
        T* mItem = nullptr;
    };

    alignas(64) std::atomic<size_t> mWritePosition{0};
    alignas(64) std::atomic<size_t> mReadPosition{0};
    alignas(64) Cell mCells[N];
};
} // namespace Sylo
