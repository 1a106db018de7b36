/*
 * Checks the kernel's word ring and the command-word helpers. The ring counts appended words
 * against free space at once, but readers see them only after Publish. Read takes published words
 * only, WriteFront puts words ahead of the read position, and a write that does not fit is refused
 * without any change. The second half checks how CommandWordCount gets a command's full length
 * from its head word, and for some codes from later words, returning -1 while a needed word is
 * absent. It also checks which codes below 128 IsConnectionCommandCode classes as connection
 * commands.
 */
#include "AudioFramework/LumoV2/src/Common/Kernel/DspCommandFifo.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/DspCommands.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

using namespace Sylo;

namespace
{
// Each test gets a fresh ring with its read and write positions at zero.
std::unique_ptr<DspCommandFifo> MakeRing()
{
    return std::make_unique<DspCommandFifo>();
}
} // namespace

TEST(DspCommandFifo, AppendedWordsCountAtOnceButAreReadableOnlyWhenPublished)
{
    auto ring = MakeRing();
    const uint32_t words[3] = {1, 2, 3};
    ASSERT_EQ(ring->Write(words, 3), 0);
    // Free space drops by the three words even though none of them is published yet.
    EXPECT_EQ(ring->FreeWords(), DspCommandFifo::BUFFER_SIZE - 3);
    EXPECT_EQ(ring->ReadableWords(), 0u);
    uint32_t out[3] = {};
    // A read asking for more than the published words fails, here even a single word.
    EXPECT_FALSE(ring->Read(out, 1));
    ring->Publish();
    EXPECT_EQ(ring->ReadableWords(), 3u);
    ASSERT_TRUE(ring->Read(out, 3));
    EXPECT_EQ(out[2], 3u);
    // After everything is read the whole BUFFER_SIZE is free again, so the ring's capacity is the
    // full buffer with no spare word.
    EXPECT_EQ(ring->FreeWords(), DspCommandFifo::BUFFER_SIZE);
}

TEST(DspCommandFifo, CommandAcrossTheEndReadsBackExactly)
{
    auto ring = MakeRing();
    // Both positions start five words before the end, so a 12-word command puts 5 words at the end
    // and 7 at the start.
    ring->SetPositionsForTesting(DspCommandFifo::BUFFER_SIZE - 5);
    std::vector<uint32_t> command(12);
    for (uint32_t i = 0; i < command.size(); ++i)
        command[i] = 0xA5000000u + i;
    ASSERT_EQ(ring->Write(command.data(), 12), 0);
    // The write position wraps to (BUFFER_SIZE - 5 + 12) mod BUFFER_SIZE = 7.
    EXPECT_EQ(ring->WritePosition(), 7u);
    ring->Publish();
    std::vector<uint32_t> back(12);
    ASSERT_TRUE(ring->Read(back.data(), 12));
    EXPECT_EQ(back, command);
    EXPECT_EQ(ring->ReadPosition(), 7u);
}

TEST(DspCommandFifo, FrontWritesComeFirstAndTwoInARowReadInReverseOrder)
{
    auto ring = MakeRing(); // read position 0: the front writes wrap below 0
    const uint32_t queued = 100;
    ring->Write(&queued, 1);
    ring->Publish();
    const uint32_t a[2] = {10, 11};
    const uint32_t b[2] = {20, 21};
    ASSERT_EQ(ring->WriteFront(a, 2), 0);
    ASSERT_EQ(ring->WriteFront(b, 2), 0);
    // 1 published word plus 2 + 2 front words makes 5, with no second Publish, so front writes are
    // readable as soon as they are made.
    EXPECT_EQ(ring->ReadableWords(), 5u);
    uint32_t out[5] = {};
    ASSERT_TRUE(ring->Read(out, 5));
    // The later front write lands ahead of the earlier one, while each keeps its own words in
    // order, and the queued word comes last.
    EXPECT_EQ(std::vector<uint32_t>(out, out + 5), (std::vector<uint32_t>{20, 21, 10, 11, 100}));
}

TEST(DspCommandFifo, RefusesWritesThatDoNotFitAndChangesNothing)
{
    auto ring = MakeRing();
    // This leaves exactly one free word.
    std::vector<uint32_t> big(DspCommandFifo::BUFFER_SIZE - 1, 7);
    ASSERT_EQ(ring->Write(big.data(), static_cast<uint32_t>(big.size())), 0);
    const uint32_t two[2] = {1, 2};
    // A refused write returns -1; the unchanged free count below shows that neither refused call
    // took any space.
    EXPECT_EQ(ring->Write(two, 2), -1);
    EXPECT_EQ(ring->WriteFront(two, 2), -1);
    EXPECT_EQ(ring->FreeWords(), 1u);
    // A zero-length write succeeds and takes nothing, and one word exactly fills the last free
    // slot.
    EXPECT_EQ(ring->Write(two, 0), 0);
    EXPECT_EQ(ring->Write(two, 1), 0);
    EXPECT_EQ(ring->FreeWords(), 0u);
}

TEST(DspCommandWords, FieldsAndWordCounts)
{
    // Setting 0x80 leaves CommandCode at 84, so that bit is outside the code field.
    const uint32_t word = MakeCommandWord(kDspCmd_SetModuleParams, 1, 12, 3) | 0x80;
    EXPECT_EQ(CommandCode(word), 84u);
    EXPECT_EQ(CommandByte1(word), 1u);
    EXPECT_EQ(CommandByte2(word), 12u);
    EXPECT_EQ(CommandByte3(word), 3u);

    struct Case
    {
        std::vector<uint32_t> mHead;
        int mCount;
    };
    // Examples: code 84 needs 3 + byte 3 words (count 0 gives 3, count 4 gives 7). Code 25 reads a
    // byte count from its third word, so 8280 bytes gives 3 + 8280 / 4 = 2073. Code 71 reads a
    // length from its second word. Code 7 depends on byte 1: 1 gives 3, 0 gives 4, 9 gives 1.
    const Case cases[] = {
        {{MakeCommandWord(18, 0x90, 60, 100)}, 1},
        {{MakeCommandWord(33)}, 1},
        {{MakeCommandWord(35, 1)}, 2},
        {{MakeCommandWord(26, 0x20)}, 2},
        {{MakeCommandWord(15)}, 12},
        {{MakeCommandWord(16)}, 8},
        {{MakeCommandWord(95)}, 4},
        {{MakeCommandWord(84, 1, 12, 0)}, 3},
        {{MakeCommandWord(84, 1, 12, 4)}, 7},
        {{MakeCommandWord(25, 0, 1), 7, 8280}, 3 + 2070},
        {{MakeCommandWord(25, 0, 1), 7}, -1},            // byte count not there yet
        {{MakeCommandWord(71, 1, 1, 8), 0x0000C00}, 2 + 4}, // length 12: (12 - 4 + 1) / 2
        {{MakeCommandWord(71, 1, 1, 8), 0x0000200}, 2},     // length below 4: no data words
        {{MakeCommandWord(7, 1)}, 3},                       // program option
        {{MakeCommandWord(7, 0)}, 4},                       // connection change
        {{MakeCommandWord(7, 9)}, 1},
    };
    // Only the head words a case lists are passed, so a count that needs a later word must come
    // back as -1 rather than read past them.
    for (const Case& c : cases)
        EXPECT_EQ(CommandWordCount(c.mHead.data(), static_cast<int>(c.mHead.size())), c.mCount)
            << "code " << CommandCode(c.mHead[0]);
    EXPECT_TRUE(IsConnectionCommandCode(7));
    EXPECT_TRUE(IsConnectionCommandCode(83));
    EXPECT_FALSE(IsConnectionCommandCode(84));
}

TEST(CommandRing, EveryCodeHasItsWireLength)
{
    // The wire lengths of the codes the interpreter handles itself, as the command table gives
    // them (first word included); every other code below 128 goes to the connection command path.
    const std::map<uint32_t, int> ownCodes = {
        {12, 2}, {13, 2}, {14, 2}, {18, 1}, {20, 1}, {21, 1}, {26, 2}, {27, 2}, {33, 1}, {34, 2}, {35, 2},
        {36, 2}, {44, 2}, {45, 1}, {49, 1}, {51, 2}, {59, 1}, {66, 1}, {67, 1}, {68, 1}, {69, 2}, {74, 1},
        {75, 1}, {76, 1}, {77, 1}, {78, 2}, {80, 1}, {81, 1}, {82, 2}, {85, 1}, {86, 1}, {90, 1}, {94, 1},
        {96, 1}, {97, 1}, {98, 2}, {99, 2}, {100, 1}, {101, 1}, {15, 12}, {16, 8}, {95, 4}};
    // These codes take their length from a later word, so their count is not checked here; they
    // must still not be classed as connection codes.
    const std::set<uint32_t> lengthInLaterWord = {25, 71, 72, 84};
    for (uint32_t code = 0; code < 128; ++code)
    {
        // Byte 1 = 2 is neither a program option nor a connection change: one word there.
        const uint32_t head[3] = {MakeCommandWord(code, 2, 0, 0), 0, 0};
        if (lengthInLaterWord.count(code) != 0)
        {
            EXPECT_FALSE(IsConnectionCommandCode(code)) << "code " << code;
            continue;
        }
        const auto own = ownCodes.find(code);
        // A code is a connection code exactly when it is missing from the table of codes the
        // interpreter handles itself.
        EXPECT_EQ(IsConnectionCommandCode(code), own == ownCodes.end()) << "code " << code;
        // With byte 1 = 2 and zero later words, every connection code, code 7 included, counts as
        // one word.
        EXPECT_EQ(CommandWordCount(head, 3), own == ownCodes.end() ? 1 : own->second) << "code " << code;
    }
}
