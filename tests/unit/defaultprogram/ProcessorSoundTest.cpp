// A note played through the real processor, with every parameter at its default through the
// mappers: silence until the note, then a clearly audible note in both channels.
#include "PlatformLayers/vst3/HostSupport.h"
#include "src/StaticLib/SyloProcessor.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Sylo
{
namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;
using TestSupport::Signal;

// Renders kBlocks host blocks of kFrames frames with one note-on in host block noteBlock.
void RenderNote(int noteBlock, int32 frames, int blocks, Signal& left, Signal& right)
{
    SyloProcessor* processor = new SyloProcessor();
    ASSERT_EQ(processor->initialize(nullptr), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 4096, 48000.0};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);

    HostProcessData host(frames);
    host.mContext.sampleRate = 48000.0;
    for (int b = 0; b < blocks; ++b)
    {
        host.mInputChanges.Clear();
        host.mInputEvents.Clear();
        if (b == noteBlock)
            host.mInputEvents.AddNoteOn(0, 0, 69, 0.8f);
        ProcessData& data = host.Prepare(frames);
        ASSERT_EQ(processor->process(data), kResultOk);
        left.insert(left.end(), host.Channel(0), host.Channel(0) + frames);
        right.insert(right.end(), host.Channel(1), host.Channel(1) + frames);
    }
    processor->release();
}

// Host blocks of 100 frames (not a multiple of the kernel block): silence until the note, then a
// clearly audible note in both channels for as long as it is held.
TEST(DefaultProgramProcessor, NotePlayedThroughProcessIsAudible)
{
    constexpr int32 kFrames = 100;
    constexpr int kNoteBlock = 10;   // the note starts in the 11th host block
    constexpr int kBlocks = 150;     // 0.3 s
    Signal left;
    Signal right;
    RenderNote(kNoteBlock, kFrames, kBlocks, left, right);
    ASSERT_EQ(left.size(), size_t(kFrames * kBlocks));

    const size_t noteStart = kNoteBlock * kFrames;
    EXPECT_LT(TestSupport::PeakAbs(TestSupport::Slice(left, 0, noteStart)), 1e-4) << "sound before the note";
    const size_t steady = noteStart + 4800; // 0.1 s into the note
    const double leftDb = TestSupport::ToDb(TestSupport::Rms(TestSupport::Slice(left, steady, left.size())));
    const double rightDb = TestSupport::ToDb(TestSupport::Rms(TestSupport::Slice(right, steady, right.size())));
    EXPECT_GT(leftDb, -40.0);
    EXPECT_GT(rightDb, -40.0);
    EXPECT_LT(TestSupport::PeakAbs(TestSupport::Slice(left, steady, left.size())), 4.0) << "level out of all proportion";
    for (float v : left)
        ASSERT_TRUE(std::isfinite(v));
}

// A note in the very first block, while the parameters applied at initialisation restart the
// program slot, still sounds (shortly after the restart's fade) instead of leaving the slot
// waiting for a voice that has no modules yet.
TEST(DefaultProgramProcessor, NoteInTheFirstBlockSounds)
{
    constexpr int32 kFrames = 256;
    constexpr int kBlocks = 94; // 0.5 s
    Signal left;
    Signal right;
    RenderNote(0, kFrames, kBlocks, left, right);
    ASSERT_EQ(left.size(), size_t(kFrames * kBlocks));
    const double db = TestSupport::ToDb(TestSupport::Rms(TestSupport::Slice(left, 4800, left.size())));
    EXPECT_GT(db, -40.0) << "the first note never sounded";
}
} // namespace
} // namespace Sylo
