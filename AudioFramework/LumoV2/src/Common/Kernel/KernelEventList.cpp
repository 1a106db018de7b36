/*
 * Each event goes both into the fixed item array and into the shared byte pool, and Clear empties
 * both at once, so an item's mPoolIndex keeps pointing at its own three pool bytes.
 */
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelEventList.h"

#include "SharedSources/SyloAssert.h"

namespace Sylo
{
int KernelEventList::AddMidiEvent(uint8_t status, uint8_t data1, uint8_t data2)
{
    if (mCount >= kCapacity)
        return -1;
    // The count is capped at 16 and each event adds 3 bytes, so the pool index stays at or below
    // 48 here.
    if (!SYLO_ASSERT(mDataPoolIndex <= kDataPoolBytes - 3))
        return -1;
    uint8_t* bytes = mDataPool + mDataPoolIndex;
    bytes[0] = status;
    bytes[1] = data1;
    bytes[2] = data2;
    KernelEvent& item = mItems[mCount];
    item = {};
    item.mType = kTypeMidi;
    item.mBytes[0] = status;
    item.mBytes[1] = data1;
    item.mBytes[2] = data2;
    item.mSize = 4;
    item.mPoolIndex = mDataPoolIndex;
    mDataPoolIndex += 3;
    return mCount++;
}

void KernelEventList::Clear()
{
    for (int i = 0; i < mCount; ++i)
        mItems[i] = {};
    mCount = 0;
    mDataPoolIndex = 0;
}
} // namespace Sylo
