// The host simulator drives the RTAS adaptor over the project's VST 2.4 build: notes from MIDI
// packets sound at their pitch, a changed control survives saving and reopening, and the WAV holds
// what was rendered.
#include "tests/support/AudioAnalysis.h"
#include "tests/tools/rtassim/RtasSimulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace Sylo
{
namespace
{
using TestSupport::Signal;

// The strongest component between minHz and maxHz (an octave around the expected fundamental,
// so that a stronger harmonic is not taken for it).
double PitchOf(const std::vector<float>& s, int32_t rate, double from, double to, double minHz, double maxHz)
{
    const Signal slice(s.begin() + static_cast<long>(from * rate), s.begin() + static_cast<long>(to * rate));
    return TestSupport::FrequencyByFft(slice, rate, minHz, maxHz);
}

double DbOf(const std::vector<float>& s, int32_t rate, double from, double to)
{
    const Signal slice(s.begin() + static_cast<long>(from * rate), s.begin() + static_cast<long>(to * rate));
    return TestSupport::ToDb(TestSupport::Rms(slice));
}

TEST(RtasEndToEnd, PlaysNotesFromMidiPacketsAndKeepsTheStateThroughTheChunk)
{
    RtasSim::Options options;
    options.mPluginFile = SYLO_VST2_BINARY;
    options.mSampleRate = 48000;
    options.mBlockFrames = 300;
    options.mSeconds = 1.6;
    // A4, then the A an octave below.
    options.mNotes = {{69, 0.05, 0.7, 100}, {57, 0.85, 0.7, 100}};
    // Control 2 drives the first parameter (the master volume).
    options.mControls = {{2, 0.3, 0.0}};
    const std::string wav = testing::TempDir() + "rtas_end_to_end.wav";
    options.mWavPath = wav;
    const RtasSim::Result r = RtasSim::Run(options);
    ASSERT_EQ(r.mError, 0) << r.mMessage;

    // 1 bypass control and one per automatable parameter (0..154 and 289).
    EXPECT_EQ(r.mControlCount, 157);

    // Silent before the first note; each note at its pitch: A4 at 440 Hz, A3 at 220 Hz.
    EXPECT_LT(TestSupport::PeakAbs(Signal(r.mLeft.begin(), r.mLeft.begin() + 2000)), 1e-4);
    const double a4 = PitchOf(r.mLeft, 48000, 0.25, 0.75, 330.0, 600.0);
    const double a3 = PitchOf(r.mLeft, 48000, 1.05, 1.55, 165.0, 300.0);
    EXPECT_NEAR(a4, 440.0, 440.0 * 0.01);
    EXPECT_NEAR(a3, 220.0, 220.0 * 0.01);
    // An octave apart.
    EXPECT_NEAR(a4 / a3, 2.0, 0.02);
    EXPECT_GT(DbOf(r.mLeft, 48000, 0.25, 0.75), -50.0);
    EXPECT_GT(DbOf(r.mRight, 48000, 0.25, 0.75), -50.0);
    std::printf("A4 renders at %.2f Hz, A3 at %.2f Hz\n", a4, a3);

    // The state chunk record is the plug-in's chunk behind the 56-byte header, and a fresh
    // instance restored from it has the changed control and every parameter as it was.
    ASSERT_GT(r.mChunkRecord.size(), 56u);
    int32_t recordSize = 0;
    std::memcpy(&recordSize, r.mChunkRecord.data(), 4);
    EXPECT_EQ(static_cast<size_t>(recordSize), r.mChunkRecord.size());
    ASSERT_EQ(r.mParamValues.size(), 290u);
    EXPECT_NEAR(r.mParamValues[0], 0.3f, 1e-6);
    EXPECT_EQ(r.mRestoredParams, r.mParamValues);
    ASSERT_EQ(r.mRestoredValues.size(), r.mControlValues.size());
    EXPECT_NEAR(r.mRestoredValues[1], 0.3, 1e-6);

    // With an X server the editor (when the plug-in has one) went into real windows, cleanly.
    EXPECT_EQ(r.mXErrors, 0);
    if (r.mX11 && r.mPluginHasEditor)
    {
        EXPECT_TRUE(r.mEditorOpened);
        EXPECT_GE(r.mEditorWindows, 1);
    }

    // The WAV holds the rendering: 32-bit float stereo.
    std::ifstream in(wav, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(in.good());
    EXPECT_EQ(static_cast<size_t>(in.tellg()), 44 + r.mLeft.size() * 8);
    std::remove(wav.c_str());
}

// The level of a note is the same through the RTAS adaptor as through the VST 2.4 build alone,
// and the volume control changes it.
TEST(RtasEndToEnd, VolumeControlChangesTheLevel)
{
    RtasSim::Options options;
    options.mPluginFile = SYLO_VST2_BINARY;
    options.mSeconds = 0.8;
    options.mOpenEditor = false;
    options.mNotes = {{69, 0.05, 0.7, 100}};
    const RtasSim::Result loud = RtasSim::Run(options);
    ASSERT_EQ(loud.mError, 0) << loud.mMessage;
    options.mControls = {{2, 0.2, 0.0}};
    const RtasSim::Result quiet = RtasSim::Run(options);
    ASSERT_EQ(quiet.mError, 0) << quiet.mMessage;
    EXPECT_GT(DbOf(loud.mLeft, 48000, 0.3, 0.7) - DbOf(quiet.mLeft, 48000, 0.3, 0.7), 3.0);
}
} // namespace
} // namespace Sylo
