#pragma once
// The kernel's command ring: 0x40000 32-bit words with the publish rule (appended words count
// against the free words at once and become readable when published; front writes are readable at
// once).
#include "AudioFramework/LumoV2/src/Common/Kernel/DspCommands.h"

#include <cstdint>

namespace Sylo
{
class DspCommandFifo
{
public:
    static constexpr uint32_t BUFFER_SIZE = 0x40000;
    static constexpr uint32_t kMask = BUFFER_SIZE - 1;

    DspCommandFifo() { Reset(); }
    void Reset();

    // Appends count words (unpublished): 0, or -1 when fewer than count words are free.
    int Write(const uint32_t* words, uint32_t count);
    // Places count words right before the read position (readable at once): 0 or -1.
    int WriteFront(const uint32_t* words, uint32_t count);
    void Publish();
    // Copies count readable words from the read position and consumes them; false (nothing read)
    // when fewer are readable.
    bool Read(uint32_t* destination, uint32_t count);
    // Copies count readable words from offset words after the read position without consuming.
    bool Peek(uint32_t offset, uint32_t* destination, uint32_t count) const;
    // Replaces the readable word offset words after the read position (a command withdrawn
    // before it runs); false when there is no such word.
    bool Overwrite(uint32_t offset, uint32_t word);
    // Consumes up to count readable words without copying them; returns how many were dropped.
    uint32_t Skip(uint32_t count);
    // Calls visit(offset, head, words) for each whole readable command from the read position, in
    // order, with up to its first three words in head; stops where visit answers false or where the
    // words make no whole command.
    template <typename Visit>
    void ForEachCommand(Visit visit) const
    {
        const uint32_t readable = mReadableWords;
        uint32_t offset = 0;
        while (offset < readable)
        {
            uint32_t head[3] = {0, 0, 0};
            const uint32_t available = readable - offset < 3 ? readable - offset : 3;
            Peek(offset, head, available);
            const int words = CommandWordCount(head, static_cast<int>(available));
            if (words <= 0 || static_cast<uint32_t>(words) > readable - offset || !visit(offset, head, words))
                return;
            offset += static_cast<uint32_t>(words);
        }
    }

    uint32_t FreeWords() const { return mFreeWords; }
    uint32_t ReadableWords() const { return mReadableWords; }
    uint32_t UnpublishedWords() const { return mUnpublishedWords; }
    uint32_t WritePosition() const { return mWriteIndex; }
    uint32_t ReadPosition() const { return mRdIndex; }

    // Places the empty ring's positions (tests start a command close to the end of the ring).
    void SetPositionsForTesting(uint32_t position);

private:
    // Counters, in this order.
    uint32_t mFreeWords;
    uint32_t mReadableWords;
    uint32_t mWriteIndex;
    uint32_t mUnpublishedWords;
    uint32_t mPublishedWriteIndex;
    uint32_t mRdIndex;
    uint32_t mBuffer[BUFFER_SIZE];
};
} // namespace Sylo
