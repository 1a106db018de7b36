/*
 * Implements one ring of BUFFER_SIZE words whose positions wrap with kMask, the size being a power
 * of two. Every call keeps free + readable + unpublished words equal to BUFFER_SIZE. Write moves
 * words from free to unpublished and Publish makes them readable. WriteFront moves words straight
 * from free to readable ahead of the read position, and Skip, which Read also uses, returns
 * readable words to free.
 */
#include "AudioFramework/LumoV2/src/Common/Kernel/DspCommandFifo.h"

#include "SharedSources/SyloAssert.h"

#include <cstring>

namespace Sylo
{
void DspCommandFifo::Reset()
{
    mFreeWords = BUFFER_SIZE;
    mReadableWords = 0;
    mWriteIndex = 0;
    mUnpublishedWords = 0;
    mPublishedWriteIndex = 0;
    mRdIndex = 0;
}

void DspCommandFifo::SetPositionsForTesting(uint32_t position)
{
    // Positions may move only while the ring holds no word, readable or unpublished.
    if (!SYLO_ASSERT(mFreeWords == BUFFER_SIZE))
        return;
    position &= kMask;
    mWriteIndex = mPublishedWriteIndex = mRdIndex = position;
}

int DspCommandFifo::Write(const uint32_t* words, uint32_t count)
{
    if (count == 0)
        return 0;
    if (!SYLO_ASSERT((uint32_t)count < (uint32_t)BUFFER_SIZE))
        return -1;
    if (count > mFreeWords)
        return -1;
    // Words that do not fit before the end wrap to the start: at write index 0x3FFFE a five-word
    // write puts two at the end and three from 0, leaving the index at 3.
    const uint32_t first = BUFFER_SIZE - mWriteIndex;
    if (count <= first)
        std::memcpy(mBuffer + mWriteIndex, words, count * sizeof(uint32_t));
    else
    {
        std::memcpy(mBuffer + mWriteIndex, words, first * sizeof(uint32_t));
        std::memcpy(mBuffer, words + first, (count - first) * sizeof(uint32_t));
    }
    mWriteIndex = (mWriteIndex + count) & kMask;
    mFreeWords -= count;
    mUnpublishedWords += count;
    return 0;
}

int DspCommandFifo::WriteFront(const uint32_t* words, uint32_t count)
{
    if (count == 0)
        return 0;
    if (!SYLO_ASSERT((uint32_t)count < (uint32_t)BUFFER_SIZE))
        return -1;
    if (count > mFreeWords)
        return -1;
    // The read position moves back by count with wrapping (read index 1 and three words start at
    // 0x3FFFE), so these words are read before all earlier readable ones.
    const uint32_t start = (mRdIndex - count) & kMask;
    for (uint32_t i = 0; i < count; ++i)
        mBuffer[(start + i) & kMask] = words[i];
    mRdIndex = start;
    mFreeWords -= count;
    mReadableWords += count;
    return 0;
}

void DspCommandFifo::Publish()
{
    mReadableWords += mUnpublishedWords;
    mUnpublishedWords = 0;
    mPublishedWriteIndex = mWriteIndex;
}

bool DspCommandFifo::Peek(uint32_t offset, uint32_t* destination, uint32_t count) const
{
    // Comparing count with readable - offset, after checking offset, keeps a large offset + count
    // from wrapping.
    if (offset > mReadableWords || count > mReadableWords - offset)
        return false;
    uint32_t position = (mRdIndex + offset) & kMask;
    const uint32_t first = BUFFER_SIZE - position;
    if (count <= first)
        std::memcpy(destination, mBuffer + position, count * sizeof(uint32_t));
    else
    {
        std::memcpy(destination, mBuffer + position, first * sizeof(uint32_t));
        std::memcpy(destination + first, mBuffer, (count - first) * sizeof(uint32_t));
    }
    return true;
}

bool DspCommandFifo::Overwrite(uint32_t offset, uint32_t word)
{
    if (offset >= mReadableWords)
        return false;
    mBuffer[(mRdIndex + offset) & kMask] = word;
    return true;
}

bool DspCommandFifo::Read(uint32_t* destination, uint32_t count)
{
    if (!Peek(0, destination, count))
        return false;
    Skip(count);
    return true;
}

uint32_t DspCommandFifo::Skip(uint32_t count)
{
    // Clamped to the readable words, so a large count empties the readable part without touching
    // unpublished words.
    if (count > mReadableWords)
        count = mReadableWords;
    mRdIndex = (mRdIndex + count) & kMask;
    mReadableWords -= count;
    mFreeWords += count;
    SYLO_ASSERT(mFreeWords <= BUFFER_SIZE);
    SYLO_ASSERT(mRdIndex < BUFFER_SIZE);
    return count;
}
} // namespace Sylo
