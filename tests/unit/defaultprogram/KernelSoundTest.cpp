// The default program in a real kernel: the graph the kernel took, and what comes out when notes
// are played. The raw program (before any parameter is mapped) also carries envelope- and
// LFO-to-pitch amounts, so neither its pitch nor its level is that of a finished sound; what is
// measured here is that it sounds, in both channels, without gaps or kernel errors, on every voice.
#include "AudioFramework/LumoV2/src/Common/Kernel/SyloVoice.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Envelope.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Keyboard.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloLumoPresetGenerator.h"
#include "WrapperLib/src/Preset/PresetLoader.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/KernelRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace Sylo
{
namespace
{
using TestSupport::Signal;

constexpr int kOscillatorPool = 4;
constexpr int kOscillatorPoolSize = 96;

class DefaultProgramKernel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mRig = std::make_unique<TestSupport::KernelRig>();
        PresetLoader loader(std::make_unique<SyloLumoPresetGenerator>());
        ASSERT_TRUE(loader.LoadProgram(mRig->Communicator(), mRig->Kernel()))
            << PresetLoader::StatusText(loader.LastReport().mStatus);
        ASSERT_TRUE(mRig->Kernel().SlotIsPlaying());
    }

    // Renders blocks and appends both channels.
    void Render(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            mRig->RenderBlock(2);
            mLeft.insert(mLeft.end(), mRig->Output(0), mRig->Output(0) + kKernelBlockSize);
            mRight.insert(mRight.end(), mRig->Output(1), mRig->Output(1) + kKernelBlockSize);
            mRig->DiscardMessages();
        }
    }
    void Note(uint8_t status, uint8_t key, uint8_t velocity) { ASSERT_GE(mRig->AddMidiEvent(status, key, velocity), 0); }

    static bool AllFinite(const Signal& s)
    {
        return std::all_of(s.begin(), s.end(), [](float v) { return std::isfinite(v); });
    }

    std::unique_ptr<TestSupport::KernelRig> mRig;
    Signal mLeft;
    Signal mRight;
};

using Row = std::array<uint32_t, ConnectionsParameters::kConnectionWords>;

std::vector<Row> Rows(const ConnectionsParameters& record, int count)
{
    std::vector<Row> rows(count);
    for (int i = 0; i < count; ++i)
        std::memcpy(rows[i].data(), record.mConnections[i], sizeof(Row));
    return rows;
}

uint64_t Key(const Row& r)
{
    const uint64_t destinationSlot = r[1] & 0xFF;
    const uint64_t destinationInput = (r[1] >> 8) & 0xFF;
    const uint64_t subIndex = (r[0] >> 6) & 0xF;
    const uint64_t source = ((r[0] >> 10) & 0xFF) * 16 + ((r[0] >> 18) & 0xFF);
    return (destinationSlot << 40) | (destinationInput << 32) | (subIndex << 24) | source;
}

// The program that plays is the generated one: oscillators at 440 Hz base frequency, and the
// graph built from the 41 generated connections, which the kernel sorts by key in the live block.
TEST_F(DefaultProgramKernel, PlaysTheGeneratedProgramWithItsRouting)
{
    GlobalProgramData& store = *mRig->Globals().mProgramData;
    for (int slot : {kModuleSlot_Oscillator1, kModuleSlot_Oscillator2, kModuleSlot_Oscillator3})
    {
        const auto* osc = static_cast<const SyloOscillatorParameters*>(store.mLiveBlock->Record(slot));
        EXPECT_EQ(osc->mBaseFrequency, 440.0f) << "slot " << slot;
        EXPECT_EQ(osc->mFineRatio, 1.0f);
        EXPECT_EQ(osc->mOctaveSemitones, 0.0f);
    }

    const auto& generated =
        *static_cast<const ConnectionsParameters*>(store.Active().mBlock->Record(kModuleSlot_Connections));
    const auto& live = *static_cast<const ConnectionsParameters*>(store.mLiveBlock->Record(kModuleSlot_Connections));
    std::vector<Row> expected = Rows(generated, kDefaultProgramConnectionCount);
    std::vector<Row> actual = Rows(live, kDefaultProgramConnectionCount);
    for (size_t i = 1; i < actual.size(); ++i)
        EXPECT_LT(Key(actual[i - 1]), Key(actual[i])) << "live connections not sorted at " << i;
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected) << "the live graph is not the generated one";
    for (int i = kDefaultProgramConnectionCount; i < ConnectionsParameters::kMaxConnections; ++i)
        EXPECT_EQ(Row{}, Rows(live, i + 1)[i]) << "connection " << i;
}

// Silence before the note; sound in both channels for as long as it is held, without a single
// block of digital silence; near silence soon after its release; no kernel error and no
// assertion on the way.
TEST_F(DefaultProgramKernel, NoteIsAudibleWhileHeldAndEndsWithItsRelease)
{
    TestSupport::AssertCapture capture;
    Render(10);
    EXPECT_EQ(TestSupport::PeakAbs(mLeft), 0.0);
    EXPECT_EQ(TestSupport::PeakAbs(mRight), 0.0);

    Note(0x90, 69, 100);
    const size_t noteStart = mLeft.size();
    Render(300); // about 0.2 s
    const size_t noteEnd = mLeft.size();

    ASSERT_TRUE(AllFinite(mLeft) && AllFinite(mRight));
    const size_t steady = noteStart + 4 * kKernelBlockSize;
    const double leftDb = TestSupport::ToDb(TestSupport::Rms(TestSupport::Slice(mLeft, steady, noteEnd)));
    const double rightDb = TestSupport::ToDb(TestSupport::Rms(TestSupport::Slice(mRight, steady, noteEnd)));
    EXPECT_GT(leftDb, -60.0);
    EXPECT_GT(rightDb, -60.0);
    int silentBlocks = 0;
    for (size_t b = steady; b + kKernelBlockSize <= noteEnd; b += kKernelBlockSize)
        if (TestSupport::PeakAbs(TestSupport::Slice(mLeft, b, b + kKernelBlockSize)) == 0.0)
            ++silentBlocks;
    EXPECT_EQ(silentBlocks, 0) << "blocks of digital silence while the note is held";

    // Released (ENV1 closes the VCA): 40 ms after the note-off nothing is left to hear.
    Note(0x80, 69, 0);
    Render(60);
    const Signal tail = TestSupport::Slice(mLeft, mLeft.size() - 20 * kKernelBlockSize, mLeft.size());
    EXPECT_LT(TestSupport::PeakAbs(tail), 1e-3);
    EXPECT_LT(TestSupport::PeakAbs(tail), TestSupport::PeakAbs(TestSupport::Slice(mLeft, steady, noteEnd)) / 100.0);

    EXPECT_EQ(mRig->ErrorCount(), 0);
    EXPECT_EQ(capture.Count(), 0);
}

// 32 held notes: every voice takes its three oscillators (the whole oscillator pool) and renders
// without raising a kernel error.
TEST_F(DefaultProgramKernel, ThirtyTwoHeldNotesUseEveryVoiceWithoutKernelError)
{
    TestSupport::AssertCapture capture;
    const ResourceSnapshot idle = mRig->FreeCounts();
    ASSERT_EQ(idle.Pool(kOscillatorPool), kOscillatorPoolSize);

    // At most 16 events go into one block.
    for (int n = 0; n < 32; ++n)
    {
        Note(0x90, static_cast<uint8_t>(36 + n), 100);
        if (n % 16 == 15)
            Render(1);
    }
    Render(100);
    EXPECT_EQ(mRig->FreeCounts().Pool(kOscillatorPool), 0) << "not every voice got its oscillators";
    ASSERT_TRUE(AllFinite(mLeft) && AllFinite(mRight));
    const double heldDb = TestSupport::ToDb(TestSupport::Rms(TestSupport::Slice(mLeft, mLeft.size() - 3200, mLeft.size())));
    EXPECT_GT(heldDb, -60.0);

    EXPECT_EQ(mRig->ErrorCount(), 0);
    EXPECT_EQ(capture.Count(), 0);
}
} // namespace
} // namespace Sylo

namespace Sylo
{
namespace
{
// The keyboard and the envelopes read their voice's word (the keyboard its legato flag for the
// second bend, the envelopes its releasing state); a voice points them at it whenever it
// initialises its modules, fresh or for a new note on the same modules.
TEST_F(DefaultProgramKernel, KeyboardAndEnvelopesReadTheirVoicesWord)
{
    for (int round = 0; round < 2; ++round)
    {
        Note(0x90, 60, 100);
        Render(4);
        int checked = 0;
        for (int v = 0; v < kKernelVoiceCount; ++v)
        {
            SyloVoice* voice = mRig->Kernel().VoiceAt(v);
            if (voice == nullptr || !voice->HasModules())
                continue;
            const auto* keyboard = static_cast<const Keyboard*>(voice->ModuleForSlot(kModuleSlot_Keyboard));
            const auto* envelope = static_cast<const Envelope*>(voice->ModuleForSlot(kModuleSlot_Envelope1));
            ASSERT_NE(keyboard, nullptr);
            ASSERT_NE(envelope, nullptr);
            EXPECT_EQ(*keyboard->mVoiceWord, voice->VoiceWord()) << "voice " << v;
            EXPECT_EQ(*envelope->mVoiceWord, voice->VoiceWord()) << "voice " << v;
            ++checked;
        }
        EXPECT_GE(checked, 1);
        Note(0x80, 60, 0);
        Render(200);
    }
}
} // namespace
} // namespace Sylo
