// The engine keeps itself safe, heard through the processor: feedback loops stay bounded and die
// away, a NaN in one voice is gone a block later while the others play on, every note-on is
// matched by its note-off whatever the timing, and a valid state with the arpeggiator on and
// matrix slots set to "Off" sounds.
#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/SyloVoice.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/MultiModeFilter.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModulator.h"
#include "public.sdk/source/common/memorystream.h"
#include "src/StaticLib/SyloParamIds.h"
#include "tests/unit/enginesound/EngineSoundRig.h"
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/Params/ValueConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <cmath>
#include <limits>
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
using TestSupport::Stereo;

TEST(EngineSafety, ChorusAtFullFeedbackStaysBoundedAndDiesAway)
{
    // "Chorus feedback" 100 %, clip off: the chorus rings, but neither builds up nor rings for
    // ever (the lines' feedback stays just below 1, the fed-back part is bent softly above 2).
    for (double rate : {44100.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        EngineSoundRig rig(rate);
        rig.PlainSound();
        rig.Set(kChorusOnOff, 1.0f);
        rig.Set(kChorusFeedback, 1.0f);
        rig.Set(kChorusDryWet, 1.0f);
        rig.Set(kClipOnOff, 0.0f);
        rig.Render(0.2);
        rig.NoteOn(60);
        rig.NoteOn(67);
        const Stereo held = rig.Render(2.0);
        rig.NoteOff(60);
        rig.NoteOff(67);
        double peak = Peak(held);
        double last = 0.0;
        for (int second = 0; second < 58; ++second)
        {
            const Stereo s = rig.Render(1.0);
            ASSERT_TRUE(Finite(s)) << second;
            peak = std::max(peak, Peak(s));
            last = Peak(s);
        }
        EXPECT_LT(peak, 4.0);
        EXPECT_LT(last, 1e-3 * peak) << "still ringing a minute after the notes";
    }
}

TEST(EngineSafety, EveryParameterAtItsMaximumStaysBoundedAndDiesAway)
{
    // Every host parameter at 1.0 (the arpeggiator and the sustain pedal off, so that the notes
    // end; clip off): the longest envelopes (7 s attack, 14 s release), the loudest master volume,
    // resonance, overdrive, chorus and ping-pong delay at full feedback and damping. The output
    // stays finite and bounded, and after the notes it dies away instead of growing.
    // Fixed noise seeds: the chorus and the oscillators' noise then take the same course on every
    // run, so that the fall measured below does not depend on the clock.
    FixNoiseSeeds(true, 4242u);
    VoiceModulator::SeedRandom(4243u);
    struct FreeSeeds
    {
        ~FreeSeeds() { FixNoiseSeeds(false); }
    } freeSeeds;
    EngineSoundRig rig(96000.0);
    for (ParamId id = 0; id <= kSustain; ++id)
        rig.Set(id, 1.0f);
    rig.Set(kArpeggiator, 0.0f);
    rig.Set(kSustain, 0.0f);
    rig.Set(kClipOnOff, 0.0f);
    rig.Set(kPitchBend, 0.5f);
    rig.Render(0.1);
    for (int key : {48, 60, 64, 67})
        rig.NoteOn(key);
    std::vector<double> peaks;
    for (int second = 0; second < 40; ++second)
    {
        if (second == 5)
            for (int key : {48, 60, 64, 67})
                rig.NoteOff(key);
        const Stereo s = rig.Render(1.0);
        ASSERT_TRUE(Finite(s)) << second;
        peaks.push_back(Peak(s));
    }
    const double loudest = *std::max_element(peaks.begin(), peaks.end());
    EXPECT_LT(loudest, 100.0);
    // The delay at the top of its feedback range, with 2 s between echoes, rings long (its loop
    // gain is held just below 1): it falls, slowly, and never grows again.
    EXPECT_LT(peaks.back(), 0.5 * loudest) << "still as loud 35 s after the notes";
    EXPECT_LT(peaks.back(), 0.9 * peaks[25]) << "not falling";
    EXPECT_LT(peaks[25], 0.9 * peaks[12]) << "not falling";
}

TEST(EngineSafety, NonFiniteStateInOneVoiceIsGoneABlockLaterAndTheOthersPlayOn)
{
    // A test hook: a NaN written into one sounding voice's filter state. Its voice starts over
    // (going idle), the block's mix keeps only the finite samples, and the other voice sounds on.
    for (double rate : {44100.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        EngineSoundRig rig(rate);
        rig.PlainSound();
        rig.NoteOn(60);
        rig.NoteOn(67);
        const Stereo before = rig.Render(0.3);
        auto* kernel = static_cast<SoftwareAudioKernel*>(rig.Processor().GetKernel());
        ASSERT_NE(kernel, nullptr);
        const uint32_t resetsBefore = kernel->Globals()->mNonFiniteResets;
        int poisoned = 0;
        for (int v = 0; v < kKernelVoiceCount && poisoned == 0; ++v)
        {
            SyloVoice* voice = kernel->VoiceAt(v);
            if (voice == nullptr || !voice->HasModules() || voice->State() != kVoiceState_PLAYING)
                continue;
            auto* filter = static_cast<MultiModeFilter*>(voice->ModuleForSlot(kModuleSlot_MultiModeFilter));
            ASSERT_NE(filter, nullptr);
            filter->mBand = std::numeric_limits<float>::quiet_NaN();
            filter->mLow = std::numeric_limits<float>::infinity();
            ++poisoned;
        }
        ASSERT_EQ(poisoned, 1);
        const Stereo after = rig.Render(0.5);
        EXPECT_TRUE(Finite(after));
        EXPECT_GT(kernel->Globals()->mNonFiniteResets, resetsBefore) << "counted";
        // The other voice plays on: about half the level of the two.
        const double both = TestSupport::Rms(TestSupport::Slice(before.mLeft, before.mLeft.size() / 2, before.mLeft.size()));
        const double one = TestSupport::Rms(TestSupport::Slice(after.mLeft, after.mLeft.size() / 2, after.mLeft.size()));
        EXPECT_GT(one, 0.3 * both);
        EXPECT_LT(one, 0.9 * both);
        // And the next notes sound normally on every voice.
        rig.NoteOff(60);
        rig.NoteOff(67);
        rig.Render(0.3);
        rig.NoteOn(60);
        rig.NoteOn(67);
        const Stereo again = rig.Render(0.3);
        EXPECT_TRUE(Finite(again));
        const double restored = TestSupport::Rms(TestSupport::Slice(again.mLeft, again.mLeft.size() / 2, again.mLeft.size()));
        EXPECT_NEAR(restored, both, 0.2 * both);
    }
}

TEST(EngineSafety, NonFiniteResetsAreReportedOffTheAudioThread)
{
    // The processor's sender thread prints one line when the engine's count of non-finite resets
    // grows, and nothing while it stays.
    EngineSoundRig rig(44100.0);
    ASSERT_TRUE(rig.Processor().IsMessageSenderRunning());
    rig.PlainSound();
    rig.NoteOn(60);
    rig.NoteOn(67);
    rig.Render(0.3);
    auto* kernel = static_cast<SoftwareAudioKernel*>(rig.Processor().GetKernel());
    ASSERT_NE(kernel, nullptr);
    const uint32_t before = rig.Processor().GetNonFiniteResets();
    EXPECT_EQ(rig.Processor().GetReportedNonFiniteResets(), before);

    auto waitForReport = [&rig](uint32_t count) {
        for (int i = 0; i < 200 && rig.Processor().GetReportedNonFiniteResets() != count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return rig.Processor().GetReportedNonFiniteResets();
    };

    testing::internal::CaptureStdout();
    bool poisoned = false;
    for (int v = 0; v < kKernelVoiceCount && !poisoned; ++v)
    {
        SyloVoice* voice = kernel->VoiceAt(v);
        if (voice == nullptr || !voice->HasModules() || voice->State() != kVoiceState_PLAYING)
            continue;
        auto* filter = static_cast<MultiModeFilter*>(voice->ModuleForSlot(kModuleSlot_MultiModeFilter));
        if (filter == nullptr)
            continue;
        filter->mBand = std::numeric_limits<float>::quiet_NaN();
        poisoned = true;
    }
    rig.Render(0.1);
    const uint32_t after = rig.Processor().GetNonFiniteResets();
    const uint32_t reported = waitForReport(after);
    // Nothing more while the count stays.
    rig.Render(0.1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(poisoned);
    EXPECT_GT(after, before);
    EXPECT_EQ(reported, after);
    const std::string line = std::to_string(after - before) +
                             " voice(s), module(s) or effect(s) reset after a sample that is not a finite number (" +
                             std::to_string(after) + " in all)";
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(out.find("not a finite number"), out.rfind("not a finite number")) << "reported once: " << out;
}

TEST(EngineSafety, NotePairsInAnyTimingEndInSilence)
{
    // Every note-on is matched by its note-off: same key twice inside one 32-sample window, on and
    // off at the same sample, keys pressed twice before their release, with and without the
    // sustain pedal around them, in POLY and MONO. Silence within the release time after the last
    // note-off.
    struct Event
    {
        bool mOn;
        int mKey;
        int mOffset;
    };
    const std::vector<std::vector<Event>> cases = {
        {{true, 60, 0}, {true, 60, 1}, {false, 60, 2}, {false, 60, 3}},
        {{true, 60, 5}, {false, 60, 5}},
        {{true, 60, 0}, {false, 60, 0}, {true, 60, 0}, {false, 60, 0}},
        {{true, 60, 0}, {true, 60, 40}, {false, 60, 80}, {false, 60, 120}},
        {{true, 60, 0}, {true, 62, 0}, {true, 60, 0}, {false, 62, 0}, {false, 60, 0}, {false, 60, 0}},
        {{true, 60, 0}, {true, 61, 0}, {true, 62, 0}, {true, 63, 0}, {true, 64, 0}, {true, 65, 0}, {true, 66, 0},
         {true, 67, 0}, {false, 60, 0}, {false, 61, 0}, {false, 62, 0}, {false, 63, 0}, {false, 64, 0},
         {false, 65, 0}, {false, 66, 0}, {false, 67, 0}},
    };
    for (bool mono : {false, true})
    {
        for (bool pedal : {false, true})
        {
            EngineSoundRig rig(44100.0);
            rig.PlainSound();
            rig.SetInternal(InternalParamIds::kMonoPoly, mono ? 0.25f : 0.75f);
            rig.Render(0.2);
            for (size_t c = 0; c < cases.size(); ++c)
            {
                SCOPED_TRACE(testing::Message() << (mono ? "MONO" : "POLY") << (pedal ? ", pedal" : "") << ", case " << c);
                if (pedal)
                    rig.SetIndex(kSustain, 1);
                for (const Event& e : cases[c])
                {
                    if (e.mOn)
                        rig.NoteOn(e.mKey, 0.8f, e.mOffset);
                    else
                        rig.NoteOff(e.mKey, e.mOffset);
                }
                rig.Render(0.1);
                if (pedal)
                    rig.SetIndex(kSustain, 0);
                rig.Render(0.2); // the release is 20 ms
                const Stereo tail = rig.Render(0.1);
                EXPECT_LT(Peak(tail), 1e-4) << "a note still sounds";
            }
        }
    }
}

TEST(EngineSafety, StateWithTheArpeggiatorOnAndMatrixSlotsOffSounds)
{
    // A complete state: arpeggiator on, matrix slots 1, 3 and 4 with a source and the destination
    // "Off", slot 2 in use. Restored into a new instance, a held chord is heard.
    Steinberg::MemoryStream stream;
    {
        EngineSoundRig source(44100.0);
        source.PlainSound();
        source.SetIndex(kArpeggiator, 1);
        for (int slot : {0, 1, 2, 3})
        {
            const float from = IndexToNormalized(1, 9);                    // "Mod Wheel"
            const float to = IndexToNormalized(slot == 1 ? 3 : 0, 27);     // "VCO 1 FM" or "Off"
            source.Processor().SetInternalValue(InternalParamIds::kMatrixSource + slot, 4, &from);
            source.Processor().SetInternalValue(InternalParamIds::kMatrixDestination + slot, 4, &to);
        }
        source.Render(0.1);
        ASSERT_EQ(source.Processor().getState(&stream), Steinberg::kResultOk);
    }
    EngineSoundRig rig(44100.0);
    stream.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(rig.Processor().setState(&stream), Steinberg::kResultOk);
    rig.Render(0.3);
    rig.NoteOn(60);
    rig.NoteOn(64);
    const Stereo s = rig.Render(1.0);
    EXPECT_TRUE(Finite(s));
    EXPECT_GT(TestSupport::Rms(s.mLeft), 0.01) << "silence";
}
} // namespace
} // namespace Sylo
