#pragma once
// The MIDI events that the processor hands to the kernel for one block: at most 16 three-byte
// events, whose bytes are also appended to a 2,048-byte data pool. Further events are refused.
#include <cstdint>

namespace Sylo
{
struct KernelEvent
{
    uint8_t mType;       // 18 = MIDI
    uint8_t mBytes[3];   // status, data 1, data 2
    int32_t mSize;       // 4
    uint32_t mPoolIndex; // where the three bytes start in the data pool
    uint32_t mSpare[2];
};
static_assert(sizeof(KernelEvent) == 20);

class KernelEventList
{
public:
    static constexpr int kCapacity = 16;
    static constexpr uint32_t kDataPoolBytes = 0x800;
    static constexpr uint8_t kTypeMidi = 18;

    // Index of the new item, or -1 when the list or the data pool is full.
    int AddMidiEvent(uint8_t status, uint8_t data1, uint8_t data2);
    void Clear();

    int Count() const { return mCount; }
    const KernelEvent& Item(int index) const { return mItems[index]; }
    KernelEvent& Item(int index) { return mItems[index]; }
    // The 32-bit MIDI word of an item: type, status, data 1, data 2 from the low byte up.
    uint32_t MidiWord(int index) const
    {
        const KernelEvent& e = mItems[index];
        return e.mType | (uint32_t(e.mBytes[0]) << 8) | (uint32_t(e.mBytes[1]) << 16) | (uint32_t(e.mBytes[2]) << 24);
    }

private:
    KernelEvent mItems[kCapacity] = {};
    int32_t mCount = 0;
    uint8_t mDataPool[kDataPoolBytes] = {};
    uint32_t mDataPoolIndex = 0;
};
} // namespace Sylo
