// Every note is heard and every note ends, heard through the processor: keys held by the sustain
// pedal and the arpeggiator and let go in one block, notes shorter than a kernel block at every
// offset inside it, and a minute of random automation of every parameter with keys and the pedal,
// without a single report from the engine.
#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"
#include "src/StaticLib/SyloParamIds.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/enginesound/EngineSoundRig.h"
#include "WrapperLib/src/Params/ParamIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace Sylo
{
namespace
{
using namespace SyloParamIds;
using TestSupport::EngineSoundRig;
using TestSupport::Peak;
using TestSupport::Finite;
using TestSupport::PeakAbs;
using TestSupport::Samples;
using TestSupport::Slice;
using TestSupport::Stereo;
using TestSupport::Timeline;

TEST(NoteLife, ArpeggiatorAndPedalLetGoInOneBlockLeaveNoNoteRinging)
{
    // Short notes 20 ms apart, 50 ms long; the pedal goes down at 0.1 s, the arpeggiator on at
    // 0.2 s, so that the later keys go to the arpeggiator and every note-off to the pedal. At 3 s
    // both are let go in the same block: the arpeggiator hands its keys back and the pedal its
    // note-offs, more than a block's pending notes ever held before. Every note ends.
    for (int keys : {8, 16, 24, 40})
    {
        SCOPED_TRACE(testing::Message() << keys << " keys");
        TestSupport::AssertCapture reports;
        EngineSoundRig rig(44100.0);
        rig.PlainSound();
        const double start = static_cast<double>(rig.Position()) / rig.Rate();
        Timeline timeline(rig);
        for (int k = 0; k < keys; ++k)
        {
            const int key = 40 + k;
            timeline.At(start + 0.02 * k, [&rig, key](int32_t offset) { rig.NoteOn(key, 0.8f, offset); });
            timeline.At(start + 0.02 * k + 0.05, [&rig, key](int32_t offset) { rig.NoteOff(key, offset); });
        }
        timeline.At(start + 0.1, [&rig](int32_t) { rig.SetIndex(kSustain, 1); });
        timeline.At(start + 0.2, [&rig](int32_t) { rig.SetIndex(kArpeggiator, 1); });
        timeline.At(start + 3.0, [&rig](int32_t) {
            rig.SetIndex(kArpeggiator, 0);
            rig.SetIndex(kSustain, 0);
        });
        const Stereo held = timeline.RenderUntil(start + 2.9);
        if (keys > 10) // keys pressed after 0.2 s
        {
            EXPECT_GT(PeakAbs(Slice(held.mLeft, Samples(2.0, rig.Rate()), held.mLeft.size())), 0.05) << "the arpeggiator plays";
        }
        timeline.RenderUntil(start + 4.0);
        const Stereo after = rig.Render(1.0);
        EXPECT_LT(Peak(after), 1e-4) << "a note still rings a second after the keys were let go";
        EXPECT_EQ(reports.Count(), 0) << (reports.Count() > 0 ? reports.Reports()[0].mExpression : "");
        auto* kernel = static_cast<SoftwareAudioKernel*>(rig.Processor().GetKernel());
        ASSERT_NE(kernel, nullptr);
        EXPECT_EQ(kernel->Globals()->mKernelErrorCount, 0);
    }
}

TEST(NoteLife, ArpeggiatorKeysHeldByThePedalBeyondItsRingAreLetGo)
{
    // The arpeggiator on, the pedal down, 40 keys tapped: the pedal holds 31 note-offs and lets
    // the oldest go as more come. Those go to the arpeggiator as the pedal's release would send
    // them, so that once the pedal is up too the arpeggiator has no key left to play.
    TestSupport::AssertCapture reports;
    EngineSoundRig rig(44100.0);
    rig.PlainSound();
    rig.SetIndex(kArpeggiator, 1);
    rig.SetIndex(kSustain, 1);
    rig.Render(0.1);
    for (int key = 40; key < 80; ++key)
    {
        rig.NoteOn(key);
        rig.Render(0.01);
        rig.NoteOff(key);
        rig.Render(0.01);
    }
    EXPECT_GT(Peak(rig.Render(0.5)), 0.05) << "the arpeggiator plays the held keys";
    rig.SetIndex(kSustain, 0);
    rig.Render(1.0);
    EXPECT_LT(Peak(rig.Render(0.5)), 1e-4) << "the arpeggiator still plays";
    EXPECT_EQ(reports.Count(), 0);
}

TEST(NoteLife, PlayModeChangeWithKeysHeldLeavesNoKeyBehind)
{
    // Keys held in MONO, the play mode changed to POLY (and back), the keys let go: every note
    // ends. The slot's keys start over with the new play mode.
    for (bool fromMono : {true, false})
    {
        SCOPED_TRACE(fromMono ? "MONO to POLY" : "POLY to MONO");
        EngineSoundRig rig(44100.0);
        rig.PlainSound();
        rig.SetInternal(InternalParamIds::kMonoPoly, fromMono ? 0.25f : 0.75f);
        rig.Render(0.1);
        for (int key : {60, 64, 67})
        {
            rig.NoteOn(key);
            rig.Render(0.02);
        }
        rig.NoteOff(67); // in MONO: 64 sounds again, as a note change
        rig.Render(0.1);
        rig.SetInternal(InternalParamIds::kMonoPoly, fromMono ? 0.75f : 0.25f);
        rig.Render(0.1);
        rig.NoteOn(62);
        rig.Render(0.1);
        for (int key : {60, 64, 62})
            rig.NoteOff(key);
        rig.Render(0.3);
        EXPECT_LT(Peak(rig.Render(0.3)), 1e-4) << "a note still rings";
        EXPECT_EQ(static_cast<SoftwareAudioKernel*>(rig.Processor().GetKernel())->KeyEvents(0).First(), -1)
            << "a key is left in the slot's list";
    }
}

TEST(NoteLife, NoteShorterThanAKernelBlockIsHeardAtEveryOffset)
{
    // A note whose on and off fall inside one 32-sample kernel block: at every offset inside the
    // block, one sample to the rest of the block long, in POLY and MONO. It starts (its attack is
    // heard) and it is released (silence once the 20 ms release is over). A kernel block takes
    // the events after the previous block's start up to its own first sample.
    for (bool mono : {false, true})
    {
        SCOPED_TRACE(mono ? "MONO" : "POLY");
        TestSupport::AssertCapture reports;
        EngineSoundRig rig(44100.0);
        rig.PlainSound();
        rig.SetInternal(InternalParamIds::kMonoPoly, mono ? 0.25f : 0.75f);
        rig.Render(0.2);
        // The rig's host blocks start on kernel blocks; these events go to the one that starts
        // 96 samples in.
        constexpr int32_t kBlockStart = 64 + 1;
        for (int32_t offset = 0; offset < 32; ++offset)
        {
            for (int32_t length : {1, 6, 31 - offset})
            {
                if (length < 1 || offset + length > 31)
                    continue;
                SCOPED_TRACE(testing::Message() << "offset " << offset << ", " << length << " samples");
                rig.NoteOn(60, 0.8f, kBlockStart + offset);
                rig.NoteOff(60, kBlockStart + offset + length);
                const Stereo note = rig.Render(0.03);
                const Stereo tail = rig.Render(0.2);
                EXPECT_GT(Peak(note), 0.05) << "not heard";
                EXPECT_LT(PeakAbs(Slice(tail.mLeft, Samples(0.1, rig.Rate()), tail.mLeft.size())), 1e-4) << "not released";
            }
        }
        EXPECT_EQ(reports.Count(), 0);
    }
}

TEST(NoteLife, RandomAutomationOfEveryParameterWithKeysAndThePedalReportsNothing)
{
    // A minute of audio: every 20 ms a few host parameters jump to random values (all of them,
    // the arpeggiator, the pedal and the play mode included), keys are pressed and released at
    // random sample offsets, sometimes twice or inside one kernel block. Nothing is reported, the
    // output stays finite, and once every key, the pedal and the arpeggiator are let go and the
    // sound is made short again, nothing rings.
    TestSupport::AssertCapture reports;
    EngineSoundRig rig(48000.0);
    std::mt19937 random(20261214u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> anyParam(0, static_cast<int>(kSustain));
    std::uniform_int_distribution<int> anyKey(36, 84);
    std::uniform_int_distribution<int> anyOffset(0, EngineSoundRig::kFrames - 1);
    std::vector<int> presses(128, 0);
    bool finite = true;
    const int blocks = static_cast<int>(60.0 * rig.Rate() / EngineSoundRig::kFrames);
    for (int b = 0; b < blocks; ++b)
    {
        if (b % 4 == 0)
        {
            for (int n = 0; n < 3; ++n)
            {
                const ParamId id = static_cast<ParamId>(anyParam(random));
                const float v = unit(random);
                if (id != kBypass) // bypass drops note-ons, which would leave little to hear
                    rig.Set(id, v);
            }
            if (unit(random) < 0.05f)
                rig.SetInternal(InternalParamIds::kMonoPoly, unit(random) < 0.5f ? 0.25f : 0.75f);
        }
        // A few key events at increasing offsets, as a host sends them.
        std::vector<int32_t> offsets(static_cast<size_t>(unit(random) * 4.0f));
        for (int32_t& offset : offsets)
            offset = anyOffset(random);
        std::sort(offsets.begin(), offsets.end());
        for (int32_t offset : offsets)
        {
            const int key = anyKey(random);
            if (presses[key] == 0 || unit(random) < 0.1f)
            {
                rig.NoteOn(key, 0.2f + 0.8f * unit(random), offset);
                ++presses[key];
            }
            else
            {
                rig.NoteOff(key, offset);
                --presses[key];
            }
        }
        const Stereo s = rig.Render(1.0 / rig.Rate());
        finite = finite && Finite(s);
    }
    EXPECT_TRUE(finite);
    EXPECT_EQ(reports.Count(), 0) << (reports.Count() > 0 ? reports.Reports()[0].mExpression : "");
    auto* kernel = static_cast<SoftwareAudioKernel*>(rig.Processor().GetKernel());
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(kernel->Globals()->mKernelErrorCount, 0);

    // Every key up (as often as it was pressed; a host block at a time, since a kernel block
    // takes 16 events), the pedal and the arpeggiator off, the plain short sound: silence.
    for (int key = 0; key < 128; ++key)
        for (int p = 0; p < presses[key]; ++p)
        {
            rig.NoteOff(key);
            rig.Render(1.0 / rig.Rate());
        }
    rig.Render(0.05);
    rig.SetIndex(kArpeggiator, 0);
    rig.SetIndex(kSustain, 0);
    rig.Set(kMasterVolume, 0.8f);
    rig.PlainSound();
    rig.Set(kPortamentoOnOff, 0.0f);
    rig.Render(1.0);
    EXPECT_LT(Peak(rig.Render(0.5)), 1e-4) << "a note still rings";
    EXPECT_EQ(reports.Count(), 0);
}
} // namespace
} // namespace Sylo
