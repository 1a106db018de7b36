// The default program as written into a program copy: every word of every record, against a
// golden table, and the 41 connections of the module graph.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleDispatch.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloLumoPresetGenerator.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

namespace Sylo
{
namespace
{
// Fills every record word before generation, so any word that the expected table maps to this
// value is one the generator must not touch, and any other value in such a word is a stray write.
constexpr uint32_t kSentinel = 0xA5A5A5A5u;
// A mask with all 32 bits set: the golden bits replace the whole word and none of the sentinel
// survives.
constexpr uint32_t kAll = 0xFFFFFFFFu;

// A range of words of one record, written with the bits under the mask; the other bits keep
// what they held.
struct GoldenWords
{
    // Module slot whose record holds the words, looked up in the block or the top area by
    // RecordWords.
    int mSlot;
    // First word index of the range, counted in 32-bit words from the start of the record; the
    // range runs from mFirst to mLast, both included.
    int mFirst;
    int mLast;
    // Bits the generator writes; ExpectedWords keeps the sentinel in the other bits, so the test
    // also checks that those bits stay untouched.
    uint32_t mMask;
    uint32_t mBits;
};

// Float bit patterns.
constexpr uint32_t k0 = 0x00000000u;
// IEEE 754 single-precision patterns for 1.0, 0.5 and -1.0, compared bit for bit rather than as
// floats.
constexpr uint32_t k1 = 0x3F800000u;
constexpr uint32_t kHalf = 0x3F000000u;
constexpr uint32_t kMinus1 = 0xBF800000u;

// Any word of a record not covered here is expected to keep the sentinel, for example Delay words
// 10 and 11 and MiniMixer word 4. A word listed twice makes ExpectedWords fail.
const GoldenWords kGoldenRecords[] = {
    // Top records.
    {kModuleSlot_ZonesConfig, 10, 10, kAll, 0x7F7F0001u},
    {kModuleSlot_ZonesConfig, 11, 11, kAll, 0},
    {kModuleSlot_Multi, 8, 8, kAll, 0x01400100u},
    {kModuleSlot_Multi, 9, 9, kAll, 0x05000000u},
    {kModuleSlot_Multi, 10, 10, kAll, k1},
    {kModuleSlot_GlobalKernelLevels, 4, 4, kAll, k0},
    {kModuleSlot_GlobalKernelLevels, 5, 6, kAll, k1},
    {kModuleSlot_GlobalKernelSettings, 4, 4, kAll, 0x42F00000u}, // 120 BPM
    {kModuleSlot_GlobalKernelSettings, 5, 5, kAll, k1},
    {kModuleSlot_GlobalKernelSettings, 6, 11, kAll, 0},
    // Program records.
    {kModuleSlot_ProgramHeader, 4, 4, 0x0FFFFFFFu, 0x01EB1480u},
    {kModuleSlot_ProgramHeader, 5, 9, kAll, 0},
    {kModuleSlot_ProgInputs, 4, 4, kAll, 0x80000000u},
    {kModuleSlot_ProgInputs, 5, 5, kAll, k0},
    {kModuleSlot_ProgInputs, 6, 6, kAll, kHalf},
    {kModuleSlot_ProgInputs, 7, 8, kAll, k0},
    {kModuleSlot_SynthOutput, 4, 4, kAll, k1},
    {kModuleSlot_SynthOutput, 5, 5, 0xFu, 0},
    {kModuleSlot_Keyboard, 4, 6, kAll, 0},
    {kModuleSlot_Keyboard, 7, 7, 0x03FFFFFFu, 0x01457F00u},
    {kModuleSlot_Keyboard, 8, 8, kAll, k1},
    {kModuleSlot_Keyboard, 9, 9, kAll, 0x3B727BB3u},
    {kModuleSlot_Keyboard, 10, 10, 0x03FFFFFFu, 0x01457F00u},
    {kModuleSlot_Keyboard, 11, 11, kAll, k1},
    {kModuleSlot_Keyboard, 12, 12, kAll, 0x3B727BB3u},
    {kModuleSlot_Keyboard, 13, 13, 0x03FFFFFFu, 0x01457F00u},
    {kModuleSlot_Keyboard, 14, 14, kAll, k1},
    {kModuleSlot_Keyboard, 15, 15, kAll, 0x3B727BB3u},
    {kModuleSlot_Keyboard, 16, 16, 0x03FFFFFFu, 0x01457F00u},
    {kModuleSlot_Keyboard, 17, 17, kAll, k1},
    {kModuleSlot_Keyboard, 18, 18, kAll, 0x3B727BB3u},
    {kModuleSlot_Arpeggio, 4, 5, kAll, k0},
    {kModuleSlot_Arpeggio, 6, 6, 0xFFFu, 0x040u},
    {kModuleSlot_Envelope1, 4, 5, kAll, 0},
    {kModuleSlot_Envelope1, 6, 6, kAll, 0x3DCCCCCDu},  // decay 0.1
    {kModuleSlot_Envelope1, 7, 7, kAll, 0x3E4CCCCDu},  // release 0.2
    {kModuleSlot_Envelope1, 8, 8, kAll, 0x3F333333u},  // sustain 0.7
    {kModuleSlot_Envelope1, 9, 9, kAll, 0x3FD78D50u},
    {kModuleSlot_Envelope1, 10, 10, kAll, k1},
    {kModuleSlot_Envelope1, 11, 12, kAll, 0},
    {kModuleSlot_Envelope1, 13, 13, kAll, 0x404E630Bu},
    {kModuleSlot_Envelope1, 14, 15, kAll, 0},
    {kModuleSlot_Envelope1, 16, 16, kAll, 0x40410625u},
    {kModuleSlot_Envelope2, 4, 5, kAll, 0},
    {kModuleSlot_Envelope2, 6, 6, kAll, 0x3DCCCCCDu},
    {kModuleSlot_Envelope2, 7, 7, kAll, 0x3E4CCCCDu},
    {kModuleSlot_Envelope2, 8, 8, kAll, 0x3F333333u},
    {kModuleSlot_Envelope2, 9, 9, kAll, 0x3FD78D50u},
    {kModuleSlot_Envelope2, 10, 10, kAll, k1},
    {kModuleSlot_Envelope2, 11, 12, kAll, 0},
    {kModuleSlot_Envelope2, 13, 13, kAll, 0x404E630Bu},
    {kModuleSlot_Envelope2, 14, 15, kAll, 0},
    {kModuleSlot_Envelope2, 16, 16, kAll, 0x40410625u},
    {kModuleSlot_Vca, 4, 4, kAll, k1},
    {kModuleSlot_Vca, 5, 9, kAll, 0},
    {kModuleSlot_Vca, 10, 10, kAll, 1},
    {kModuleSlot_MiniMixer, 5, 7, kAll, k1},
    {kModuleSlot_MiniMixer, 8, 9, kAll, 0},
    {kModuleSlot_MultiModeFilter, 4, 4, kAll, 0x466A6000u}, // 15000 Hz
    {kModuleSlot_MultiModeFilter, 5, 7, kAll, 0},
    {kModuleSlot_KbdFollowTransformer, 4, 2068, kAll, 0},
    {kModuleSlot_VoiceModulator, 4, 157, kAll, 0},
    {kModuleSlot_VoiceModulator, 158, 158, kAll, 0x80000000u},
    {kModuleSlot_VoiceModulator, 159, 190, kAll, 0xFFFFFFFFu},
    {kModuleSlot_VoiceModulator, 191, 198, kAll, 0},
    {kModuleSlot_CVModulator1, 4, 4, kAll, k1},
    {kModuleSlot_CVModulator1, 5, 6, kAll, kHalf},
    {kModuleSlot_CVModulator1, 7, 7, kAll, k0},
    {kModuleSlot_CVModulator2, 4, 4, kAll, k1},
    {kModuleSlot_CVModulator2, 5, 6, kAll, kHalf},
    {kModuleSlot_CVModulator2, 7, 7, kAll, k0},
    {kModuleSlot_Oscillator1, 4, 4, kAll, kHalf},
    {kModuleSlot_Oscillator1, 5, 5, kAll, k0},
    {kModuleSlot_Oscillator1, 6, 6, kAll, k1},
    {kModuleSlot_Oscillator1, 7, 7, kAll, k0},
    {kModuleSlot_Oscillator1, 8, 8, kAll, kMinus1},
    {kModuleSlot_Oscillator1, 9, 10, kAll, 0},
    {kModuleSlot_Oscillator1, 11, 11, kAll, 0x43DC0000u}, // 440 Hz
    {kModuleSlot_Oscillator2, 4, 4, kAll, kHalf},
    {kModuleSlot_Oscillator2, 5, 5, kAll, k0},
    {kModuleSlot_Oscillator2, 6, 6, kAll, k1},
    {kModuleSlot_Oscillator2, 7, 7, kAll, k0},
    {kModuleSlot_Oscillator2, 8, 8, kAll, kMinus1},
    {kModuleSlot_Oscillator2, 9, 10, kAll, 0},
    {kModuleSlot_Oscillator2, 11, 11, kAll, 0x43DC0000u},
    {kModuleSlot_Oscillator3, 4, 4, kAll, kHalf},
    {kModuleSlot_Oscillator3, 5, 5, kAll, k0},
    {kModuleSlot_Oscillator3, 6, 6, kAll, k1},
    {kModuleSlot_Oscillator3, 7, 7, kAll, k0},
    {kModuleSlot_Oscillator3, 8, 8, kAll, kMinus1},
    {kModuleSlot_Oscillator3, 9, 10, kAll, 0},
    {kModuleSlot_Oscillator3, 11, 11, kAll, 0x43DC0000u},
    {kModuleSlot_VoiceLfo, 4, 4, kAll, 0xFFFFFFFFu},
    {kModuleSlot_VoiceLfo, 5, 5, kAll, 2},
    {kModuleSlot_VoiceLfo, 6, 7, kAll, 0},
    {kModuleSlot_VoiceLfo, 8, 8, kAll, 0x41200000u}, // 10 Hz
    {kModuleSlot_VoiceLfo, 9, 9, kAll, k0},
    {kModuleSlot_VoiceLfo, 10, 10, kAll, kHalf},
    {kModuleSlot_VoiceLfo, 11, 12, kAll, k0},
    {kModuleSlot_VoiceLfo, 13, 13, 0xFFFFu, 0},
    {kModuleSlot_ProgramLfo, 4, 4, kAll, 0xFFFFFFFFu},
    {kModuleSlot_ProgramLfo, 5, 5, kAll, 2},
    {kModuleSlot_ProgramLfo, 6, 6, kAll, 0},
    {kModuleSlot_ProgramLfo, 7, 7, kAll, 1}, // free run
    {kModuleSlot_ProgramLfo, 8, 8, kAll, 0x41200000u},
    {kModuleSlot_ProgramLfo, 9, 9, kAll, k0},
    {kModuleSlot_ProgramLfo, 10, 10, kAll, kHalf},
    {kModuleSlot_ProgramLfo, 11, 12, kAll, k0},
    {kModuleSlot_ProgramLfo, 13, 13, 0xFFFFu, 0},
    {kModuleSlot_Chorus, 4, 4, kAll, 0},
    {kModuleSlot_Chorus, 5, 5, kAll, k1},
    {kModuleSlot_Chorus, 6, 12, kAll, 0},
    {kModuleSlot_Chorus, 13, 13, kAll, k1},
    {kModuleSlot_Chorus, 14, 15, kAll, 0},
    {kModuleSlot_Delay, 4, 9, kAll, 0},
    {kModuleSlot_Delay, 12, 15, kAll, 0},
    {kModuleSlot_Delay, 16, 16, kAll, k1},
    {kModuleSlot_Distortion, 4, 4, kAll, k0},
    {kModuleSlot_Distortion, 5, 5, kAll, k1},
    {kModuleSlot_Distortion, 6, 6, kAll, 4},
    {kModuleSlot_Distortion, 7, 8, kAll, k1},
};

// The 41 connections: connection word (bits 0-25), destination slot and input, amount A.
struct GoldenConnection
{
    // Only bits 0-25 count: ExpectedWords keeps the sentinel's top six bits above this value.
    uint32_t mWord;
    uint8_t mDestinationSlot;
    uint8_t mDestinationInput;
    // Written as the low 16 bits of the connection's fifth word, with the upper half zero.
    int16_t mAmount;
};

// The array size is the generator's connection count, so a table with too many entries will not
// compile, and missing trailing entries become all-zero connections that the test then expects.
const GoldenConnection kGoldenConnections[kDefaultProgramConnectionCount] = {
    {0x00003C13u, 16, 0,     0}, //  0: KeyTrigg gate -> LFO2 gate, B
    {0x00000003u,  1, 0, 16256}, //  1: Keyboard gate -> ENV1 gate, U
    {0x00000003u,  2, 0, 16256}, //  2: Keyboard gate -> ENV2 gate, U
    {0x00040010u, 12, 4, 16256}, //  3: Keyboard zone pitch -> OSC1 keyboard pitch, B
    {0x00040010u, 13, 4, 16256}, //  4
    {0x00040010u, 14, 4, 16256}, //  5
    {0x00040010u,  7, 0, 16256}, //  6: -> keyboard follow
    {0x00000404u,  3, 1, 16256}, //  7: ENV1 -> VCA amplitude, U
    {0x00000404u, 12, 2, 16256}, //  8: ENV1 -> OSC1 pulse width
    {0x00000404u, 12, 0,  4741}, //  9: ENV1 -> OSC1 pitch
    {0x00000404u, 14, 2, 16256}, // 10
    {0x00000404u, 14, 0,  4741}, // 11
    {0x00000804u, 13, 2, 16256}, // 12: ENV2 -> OSC2 pulse width
    {0x00000804u, 13, 0,  4741}, // 13
    {0x00000804u,  6, 1, 16256}, // 14: ENV2 -> cutoff
    {0x00003011u,  5, 0, 16256}, // 15: OSC1 audio -> mixer 0, B
    {0x00003411u,  5, 1, 16256}, // 16
    {0x00003811u,  5, 2, 16256}, // 17
    {0x00001811u,  3, 0, 16256}, // 18: filter -> VCA audio
    {0x00001010u, 12, 2, 16256}, // 19: LFO1 -> OSC1 pulse width
    {0x00001010u, 12, 0,  1354}, // 20
    {0x00001010u, 13, 2, 16256}, // 21
    {0x00001010u, 13, 0,  1354}, // 22
    {0x00001010u,  6, 1,  4064}, // 23: LFO1 -> cutoff
    {0x00004010u, 10, 0, 16256}, // 24: LFO2 -> CV modulator 1
    {0x00002810u, 12, 2, 16256}, // 25
    {0x00002810u, 12, 0,  1354}, // 26
    {0x00002810u, 13, 2, 16256}, // 27
    {0x00002810u, 13, 0,  1354}, // 28
    {0x00002810u,  6, 1, 16256}, // 29
    {0x00001010u, 14, 2, 16256}, // 30
    {0x00001010u, 14, 0,  1354}, // 31
    {0x00002810u, 14, 2, 16256}, // 32
    {0x00002810u, 14, 0,  1354}, // 33
    {0x00001010u, 11, 0, 16256}, // 34: LFO1 -> CV modulator 2
    {0x00002C10u, 12, 0, 16256}, // 35: CV modulator 2 -> OSC1 pitch
    {0x00002C10u, 13, 0, 16256}, // 36
    {0x00002C10u, 14, 0, 16256}, // 37
    {0x00001411u,  6, 0, 16256}, // 38: mixer -> filter audio
    {0x00043015u, 13, 5, 16256}, // 39: OSC1 sync out -> OSC2 sync in
    {0x00045810u, 11, 1,     0}, // 40: ProgInputs aftertouch -> CV modulator 2 depth
};

// A program store whose two copies hold the sentinel in every record byte (the block offset
// tables stay intact), so that every word the generator leaves alone is visible.
struct SentinelStore
{
    // One store holds both program copies. The generation tests write Copy(1); the refusal test
    // damages Copy(0).
    std::unique_ptr<GlobalProgramData> mData = std::make_unique<GlobalProgramData>();

    SentinelStore()
    {
        for (int copy = 0; copy < 2; ++copy)
        {
            ProgramCopy& c = mData->mCopies[copy];
            // The top area is filled as raw bytes, but the block gets only its record bytes, so
            // Record(slot) still finds each record through the unchanged offsets.
            FillWords(c.mTop->mBytes, sizeof(c.mTop->mBytes));
            FillWords(c.mBlock->mRecords, sizeof(c.mBlock->mRecords));
        }
    }
    static void FillWords(uint8_t* bytes, size_t size)
    {
        // Writes whole words only. A trailing remainder of fewer than four bytes keeps whatever
        // the constructor left in it.
        for (size_t i = 0; i + 4 <= size; i += 4)
            std::memcpy(bytes + i, &kSentinel, 4);
    }
    ProgramCopy& Copy(int i) { return mData->mCopies[i]; }
};

// Returns the record of a slot as words, from the copy's block or top area. The test reads it in
// place, with no copying.
uint32_t* RecordWords(ProgramCopy& copy, int slot)
{
    // Slots below kFirstTopModuleSlot live in the program block; the rest live in the top area.
    void* record = slot < kFirstTopModuleSlot ? copy.mBlock->Record(slot) : copy.mTop->Record(slot);
    return static_cast<uint32_t*>(record);
}

// What every word of a record should hold after generation: the golden bits, and the sentinel
// where nothing is written.
std::map<std::pair<int, int>, uint32_t> ExpectedWords()
{
    std::map<std::pair<int, int>, uint32_t> expected;
    for (const GoldenWords& g : kGoldenRecords)
        for (int w = g.mFirst; w <= g.mLast; ++w)
        {
            // The key is (slot, word index), the same pair the word-by-word check in the first
            // test looks up.
            auto key = std::make_pair(g.mSlot, w);
            // A word listed twice is a fault in the table itself; the later entry would otherwise
            // silently win.
            EXPECT_EQ(expected.count(key), 0u) << "golden table lists slot " << g.mSlot << " word " << w << " twice";
            // Combines sentinel bits outside the mask with golden bits inside it. Example:
            // ProgramHeader word 4 has mask 0x0FFFFFFF and bits 0x01EB1480, so the expected word
            // is 0xA0000000 | 0x01EB1480 = 0xA1EB1480.
            expected[key] = (kSentinel & ~g.mMask) | (g.mBits & g.mMask);
        }
    // Each connection takes six words after this header. Only words 0, 1 and 4 of each are set
    // here; words 2, 3 and 5 stay expected as the sentinel.
    const int connectionsFirstWord = 6; // 24 bytes in
    for (int i = 0; i < kDefaultProgramConnectionCount; ++i)
    {
        const GoldenConnection& c = kGoldenConnections[i];
        // Connection i starts at word 6 + 6 i, so connection 40 occupies words 246 to 251.
        const int w = connectionsFirstWord + 6 * i;
        // Example: connection 0 gives (0xA5A5A5A5 & 0xFC000000) | 0x00003C13 = 0xA4003C13.
        expected[{kModuleSlot_Connections, w}] = (kSentinel & 0xFC000000u) | c.mWord;
        // The destination slot goes in the low byte and the destination input in the next byte;
        // the upper half keeps the sentinel. For connection 0 this gives 0xA5A50010.
        expected[{kModuleSlot_Connections, w + 1}] =
            (kSentinel & 0xFFFF0000u) | (static_cast<uint32_t>(c.mDestinationInput) << 8) | c.mDestinationSlot;
        // Casting to uint16_t before widening zero-fills the upper half even for a negative
        // amount. Example: 16256 becomes 0x00003F80.
        expected[{kModuleSlot_Connections, w + 4}] = static_cast<uint16_t>(c.mAmount); // amount B = 0
    }
    return expected;
}

TEST(DefaultProgramGenerator, EveryWordOfEveryRecordMatchesTheGoldenTable)
{
    SentinelStore store;
    SyloLumoPresetGenerator generator;
    ASSERT_TRUE(generator.GenerateProgram(store.Copy(1)));

    // Built after generation. Failures from duplicate golden entries are reported here, before any
    // word is compared.
    const auto expected = ExpectedWords();
    int mismatches = 0;
    for (int slot = 0; slot < kModuleSlotCount; ++slot)
    {
        const uint32_t* words = RecordWords(store.Copy(1), slot);
        // Record sizes come from ParameterRecordSize, so every word of every slot is checked, not
        // only those the table names.
        const int count = static_cast<int>(ParameterRecordSize(slot) / 4);
        for (int w = 0; w < count; ++w)
        {
            auto it = expected.find({slot, w});
            const uint32_t want = it == expected.end() ? kSentinel : it->second;
            // Counts every mismatch but reports only the first 20, to keep a broken generator from
            // flooding the output.
            if (words[w] != want && ++mismatches <= 20)
                ADD_FAILURE() << "slot " << slot << " word " << w << ": 0x" << std::hex << words[w] << ", expected 0x"
                              << want;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(DefaultProgramGenerator, WritesOnlyTheCopyItIsGiven)
{
    SentinelStore store;
    auto before = std::make_unique<GlobalProgramData>();
    // Snapshots the whole store byte for byte before generation. The comparisons below then pick
    // out the regions that must not change.
    std::memcpy(static_cast<void*>(before.get()), store.mData.get(), sizeof(GlobalProgramData));

    SyloLumoPresetGenerator generator;
    ASSERT_TRUE(generator.GenerateProgram(store.Copy(1)));

    GlobalProgramData& after = *store.mData;
    // Index 0 holds copy 0's areas, which the generator was not given.
    EXPECT_EQ(std::memcmp(&after.mTopAreas[0], &before->mTopAreas[0], sizeof(TopArea)), 0);
    EXPECT_EQ(std::memcmp(&after.mBlocks[0], &before->mBlocks[0], sizeof(ProgramParameterBlock)), 0);
    EXPECT_EQ(std::memcmp(&after.mTopAreas[2], &before->mTopAreas[2], sizeof(TopArea)), 0) << "live top area";
    EXPECT_EQ(std::memcmp(&after.mBlocks[2], &before->mBlocks[2], sizeof(ProgramParameterBlock)), 0) << "live block";
    // The generator writes records through the block's offset table but must not change the table
    // itself.
    EXPECT_EQ(std::memcmp(after.mBlocks[1].mRecordOffsets, before->mBlocks[1].mRecordOffsets,
                          sizeof(after.mBlocks[1].mRecordOffsets)),
              0)
        << "the block's record table";
}

// The graph as the kernel reads it: 41 connections, each with its own key (destination slot,
// destination input, sub-index, source slot x 16 + source port), between modules that exist,
// from output ports that the source kind has.
TEST(DefaultProgramGenerator, ConnectionsFormAGraphOfFortyOneDistinctConnections)
{
    // A fresh store without sentinels. Here the test checks the graph's structure rather than the
    // values of individual words.
    auto data = std::make_unique<GlobalProgramData>();
    SyloLumoPresetGenerator generator;
    ASSERT_TRUE(generator.GenerateProgram(data->mCopies[1]));
    const auto& record = *static_cast<const ConnectionsParameters*>(data->mCopies[1].mBlock->Record(kModuleSlot_Connections));

    std::set<std::tuple<int, int, int, int>> keys;
    for (int i = 0; i < ConnectionsParameters::kMaxConnections; ++i)
    {
        const uint32_t* c = record.mConnections[i];
        // Connections past the generated count must hold only zero words, for every word of the
        // connection.
        if (i >= kDefaultProgramConnectionCount)
        {
            for (int w = 0; w < ConnectionsParameters::kConnectionWords; ++w)
                EXPECT_EQ(c[w], 0u) << "connection " << i << " must stay empty";
            continue;
        }
        // Fields of connection word 0: source slot in bits 10-17, source port in bits 18-25,
        // sub-index in bits 6-9. Example: 0x00043015 decodes to slot 12, port 1, sub-index 0.
        const int sourceSlot = static_cast<int>((c[0] >> 10) & 0xFF);
        const int sourcePort = static_cast<int>((c[0] >> 18) & 0xFF);
        const int subIndex = static_cast<int>((c[0] >> 6) & 0xF);
        const int destinationSlot = static_cast<int>(c[1] & 0xFF);
        const int destinationInput = static_cast<int>((c[1] >> 8) & 0xFF);
        SCOPED_TRACE("connection " + std::to_string(i));
        EXPECT_LT(sourceSlot, kModuleSlotCount);
        EXPECT_LT(destinationSlot, kProgramBlockRecordCount) << "destinations are voice or program modules";
        // The port must be one of the outputs that the source slot's module kind has.
        EXPECT_LT(sourcePort, ModuleOutputCount(kModuleSlotTable[sourceSlot].mKind));
        EXPECT_EQ(c[0] & 0x8u, 0u) << "flag bit";
        // Bits 0-2 hold the port type and must match ModuleOutputPortType. For 0x00003C13 the type
        // is 3 and flag bit 3 is clear.
        EXPECT_EQ(c[0] & 0x7u, static_cast<uint32_t>(ModuleOutputPortType(kModuleSlotTable[sourceSlot].mKind, sourcePort)))
            << "the port type of the kernel's table";
        EXPECT_NE(kModuleSlotTable[destinationSlot].mKind, ModuleKind::kFakeDestination);
        // insert returns false when an earlier connection already has the same four-part key.
        EXPECT_TRUE(keys.insert({destinationSlot, destinationInput, subIndex, sourceSlot * 16 + sourcePort}).second)
            << "shares its key with an earlier connection";
    }
    // Also catches the case where fewer than the generated count of connections were decoded as
    // distinct.
    EXPECT_EQ(keys.size(), static_cast<size_t>(kDefaultProgramConnectionCount));
}

TEST(DefaultProgramGenerator, RefusesACopyItCannotWriteSafely)
{
    // Each case breaks one thing: a missing top area, a missing block, or one record offset. A
    // damaged slot of -1 leaves the offsets alone.
    struct Case
    {
        const char* mName;
        bool mNoTop;
        bool mNoBlock;
        int mDamagedSlot;
        uint64_t mDamagedOffset;
    };
    const Case cases[] = {
        {"no top area", true, false, -1, 0},
        {"no program block", false, true, -1, 0},
        {"record inside the block header", false, false, kModuleSlot_Envelope1, 8},
        {"record running past the block's end", false, false, kModuleSlot_KbdFollowTransformer,
         kProgramParameterBlockBytes - 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        SentinelStore store;
        ProgramCopy& copy = store.Copy(0);
        if (c.mDamagedSlot >= 0)
            copy.mBlock->mRecordOffsets[c.mDamagedSlot] = c.mDamagedOffset;
        auto before = std::make_unique<GlobalProgramData>();
        // Snapshot taken after the damage, so the final comparison checks only what the generator
        // writes.
        std::memcpy(static_cast<void*>(before.get()), store.mData.get(), sizeof(GlobalProgramData));
        // Builds the target from copy 0's own pointers, with one replaced by null when the case
        // asks for it.
        ProgramCopy target = {c.mNoTop ? nullptr : copy.mTop, c.mNoBlock ? nullptr : copy.mBlock};

        TestSupport::AssertCapture capture;
        SyloLumoPresetGenerator generator;
        EXPECT_FALSE(generator.GenerateProgram(target));
        // Exactly one assertion is raised for each refused copy.
        EXPECT_EQ(capture.Count(), 1);
        // Refusal must come before any write: the whole store, both copies included, must match
        // the snapshot.
        EXPECT_EQ(std::memcmp(static_cast<const void*>(store.mData.get()), before.get(), sizeof(GlobalProgramData)), 0)
            << "nothing may be written";
    }
}
} // namespace
} // namespace Sylo
