// The delay heard through the processor at 44.1, 48 and 96 kHz: ping-pong, link, tempo sync and
// the first echo after loading. A short note is played dry and wet; the echoes are found by their
// onsets in each channel.
#include "src/StaticLib/SyloParamIds.h"
#include "tests/unit/enginesound/EngineSoundRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Sylo
{
namespace
{
using namespace SyloParamIds;
using TestSupport::EngineSoundRig;
using TestSupport::Onset;
using TestSupport::PeakAbs;
using TestSupport::Samples;
using TestSupport::Slice;
using TestSupport::Stereo;

constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

// A short note (about 40 ms) through the delay, dry and wet, no feedback unless asked.
struct DelayScene
{
    explicit DelayScene(double rate) : mRig(rate)
    {
        mRig.PlainSound();
        mRig.Set(kDelayOnOff, 1.0f);
        mRig.Set(kDelayDryWet, 0.5f);
        mRig.Set(kDelayDamping, 0.0f);
        mRig.Set(kDelayFeedbackLeft, 0.0f);
        mRig.Set(kDelayFeedbackRight, 0.0f);
        mRig.SetIndex(kDelayPingPong, 0);
        mRig.SetIndex(kDelayLink, 0);
        mRig.SetIndex(kDelayTempoSync, 0);
        mRig.Render(0.2); // the effect fades in
    }
    // Plays the note and returns what follows it, from the note's block on.
    Stereo Play(double seconds)
    {
        mRig.NoteOn(69, 1.0f);
        Stereo s = mRig.Render(0.02);
        mRig.NoteOff(69);
        Stereo rest = mRig.Render(seconds);
        s.mLeft.insert(s.mLeft.end(), rest.mLeft.begin(), rest.mLeft.end());
        s.mRight.insert(s.mRight.end(), rest.mRight.begin(), rest.mRight.end());
        return s;
    }
    EngineSoundRig mRig;
};

// Time in ms from the dry onset to the first onset after `gapMs`, in a channel.
double EchoMs(const TestSupport::Signal& s, double rate, double gapMs, float threshold = 0.02f)
{
    const size_t dry = Onset(s, 0, threshold);
    const size_t echo = Onset(s, dry + Samples(gapMs * 0.001, rate), threshold);
    if (dry >= s.size() || echo >= s.size())
        return -1.0;
    return 1000.0 * static_cast<double>(echo - dry) / rate;
}

// Peak of a channel in a window [fromMs, toMs) after the start of the signal.
double PeakIn(const TestSupport::Signal& s, double rate, double fromMs, double toMs)
{
    return PeakAbs(Slice(s, Samples(fromMs * 0.001, rate), Samples(toMs * 0.001, rate)));
}

TEST(DelaySound, PingPongAlternatesRightFirstAndOffEchoesBothSidesAtOnce)
{
    for (double rate : kRates)
    {
        SCOPED_TRACE(rate);
        for (int pingPong : {0, 1})
        {
            SCOPED_TRACE(pingPong ? "ping-pong" : "stereo");
            DelayScene scene(rate);
            scene.mRig.Set(kDelayDryWet, 1.0f); // the echoes alone
            scene.mRig.SetPlain(kDelayTimeLeft, 200.0f);
            scene.mRig.SetPlain(kDelayTimeRight, 200.0f);
            scene.mRig.Set(kDelayFeedbackLeft, 0.6f);
            scene.mRig.Set(kDelayFeedbackRight, 0.6f);
            scene.mRig.SetIndex(kDelayPingPong, pingPong);
            scene.mRig.Render(0.2);
            const Stereo s = scene.Play(0.8);
            // Windows around 200, 400 and 600 ms after the note.
            const double l1 = PeakIn(s.mLeft, rate, 150, 300), r1 = PeakIn(s.mRight, rate, 150, 300);
            const double l2 = PeakIn(s.mLeft, rate, 350, 500), r2 = PeakIn(s.mRight, rate, 350, 500);
            const double l3 = PeakIn(s.mLeft, rate, 550, 700), r3 = PeakIn(s.mRight, rate, 550, 700);
            if (pingPong)
            {
                EXPECT_GT(r1, 0.02);
                EXPECT_LT(l1, 0.1 * r1) << "the first echo is on the right";
                EXPECT_GT(l2, 0.1 * r1);
                EXPECT_LT(r2, 0.1 * l2) << "the second on the left";
                EXPECT_GT(r3, 0.1 * l2);
                EXPECT_LT(l3, 0.1 * r3) << "the third on the right again";
            }
            else
            {
                EXPECT_GT(l1, 0.02);
                EXPECT_NEAR(r1, l1, 0.2 * l1) << "both sides echo at once";
                EXPECT_NEAR(r2, l2, 0.2 * l2);
            }
        }
    }
}

TEST(DelaySound, LinkMakesTheRightTimeFollowTheLeft)
{
    for (double rate : kRates)
    {
        SCOPED_TRACE(rate);
        for (int link : {0, 1})
        {
            SCOPED_TRACE(link ? "linked" : "free");
            DelayScene scene(rate);
            scene.mRig.SetPlain(kDelayTimeLeft, 150.0f);
            scene.mRig.SetPlain(kDelayTimeRight, 400.0f);
            scene.mRig.SetIndex(kDelayLink, link);
            scene.mRig.Render(0.2);
            const Stereo s = scene.Play(0.6);
            EXPECT_NEAR(EchoMs(s.mLeft, rate, 80.0), 150.0, 1.0);
            EXPECT_NEAR(EchoMs(s.mRight, rate, 80.0), link ? 150.0 : 400.0, 1.0);
        }
    }
}

TEST(DelaySound, TempoSyncPlaysTheTableTimesAt120Bpm)
{
    struct Case
    {
        int mIndex;      // "Delay Time left (sync)" / "... right (sync)" value
        double mMs;      // at 120 beats per minute
    };
    const Case cases[] = {
        {8, 250.0},      // "Tempo * 2": two repeats per beat
        {11, 500.0},     // "Tempo * 1"
        {14, 1000.0},    // "Tempo * 1/2"
    };
    for (double rate : kRates)
    {
        SCOPED_TRACE(rate);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.mIndex);
            DelayScene scene(rate);
            scene.mRig.SetPlain(kDelayTimeLeft, 100.0f);  // the free times, which sync must override
            scene.mRig.SetPlain(kDelayTimeRight, 100.0f);
            scene.mRig.SetIndex(kDelayTimeLeftSync, c.mIndex);
            scene.mRig.SetIndex(kDelayTimeRightSync, c.mIndex);
            scene.mRig.SetIndex(kDelayTempoSync, 1);
            scene.mRig.Render(2.2); // a time change glides: up to 63/31 s per s of change
            const Stereo s = scene.Play(c.mMs * 0.001 + 0.2);
            EXPECT_NEAR(EchoMs(s.mLeft, rate, 80.0), c.mMs, 1.0);
            EXPECT_NEAR(EchoMs(s.mRight, rate, 80.0), c.mMs, 1.0);
        }
    }
}

TEST(DelaySound, EchoOfANotePlayedHalfASecondAfterLoadingIsHeard)
{
    // The delay switched on at loading with a 200 ms time (its glide from the default time is
    // over within 0.35 s); a note 0.5 s after loading is echoed.
    for (double rate : kRates)
    {
        SCOPED_TRACE(rate);
        EngineSoundRig rig(rate);
        rig.PlainSound();
        rig.Set(kDelayOnOff, 1.0f);
        rig.Set(kDelayDryWet, 0.5f);
        rig.SetIndex(kDelayPingPong, 0);
        rig.SetPlain(kDelayTimeLeft, 200.0f);
        rig.Render(0.5 - static_cast<double>(rig.Position()) / rate);
        rig.NoteOn(69, 1.0f);
        Stereo s = rig.Render(0.02);
        rig.NoteOff(69);
        const Stereo rest = rig.Render(0.4);
        s.mLeft.insert(s.mLeft.end(), rest.mLeft.begin(), rest.mLeft.end());
        const double dry = PeakIn(s.mLeft, rate, 0, 60);
        const double echo = PeakIn(s.mLeft, rate, 190, 300);
        EXPECT_GT(dry, 0.02);
        EXPECT_GT(echo, 0.1 * dry) << "the echo is silent";
        EXPECT_NEAR(EchoMs(s.mLeft, rate, 80.0, 0.005f), 200.0, 1.0);
    }
}
} // namespace
} // namespace Sylo
