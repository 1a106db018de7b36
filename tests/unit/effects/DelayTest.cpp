#include "AudioFramework/LumoV2/src/Common/SynthModules/Delay.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyncTables.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/effects/EffectsRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>

namespace Sylo
{
namespace
{
using TestSupport::AllFinite;
using TestSupport::Click;
using TestSupport::EffectsRig;
using TestSupport::kBlock;
using TestSupport::PeakAbs;
using TestSupport::PeakIndex;
using TestSupport::Signal;
using TestSupport::Sine;
using TestSupport::Slice;
using TestSupport::StereoSignal;
using TestSupport::StereoSource;

// Samples from a time in ms, as the delay's parameter mapper stores them.
float MsToSamples(float ms, float sampleRate)
{
    return ms * 0.001f * sampleRate;
}

// The line is read two samples behind its read distance (the read window's guard samples).
constexpr size_t kReadOffset = 2;
// A whole line's length, plus a block.
constexpr size_t kWarmUpSamples = static_cast<size_t>(Delay::kLineLength) + kBlock;

struct DelayRig
{
    explicit DelayRig(float sampleRate, const std::function<void(DelayParameters&)>& configure = {})
        : mRig(sampleRate), mParams(mRig.LiveRecord<DelayParameters>(kModuleSlot_Delay))
    {
        mParams.mTime[0] = mParams.mTime[1] = MsToSamples(250.0f, sampleRate);
        mParams.mSyncFactor[0] = mParams.mSyncFactor[1] = 1.0f;
        mParams.mFeedback[0] = mParams.mFeedback[1] = 0.0f;
        mParams.mDamping = 0.0f;
        mParams.mLink = 0;
        mParams.mTempoSync = 0;
        mParams.mPingPong = 0;
        if (configure)
            configure(mParams);
        mDelay.Init(&mRig.Globals(), &mParams);
    }
    ~DelayRig() { mDelay.Release(); }

    StereoSignal Render(size_t samples, const StereoSource& source = {})
    {
        return mRig.Render(samples, [this](const float* a, const float* b, float* outA, float* outB) {
            mDelay.ProcessChain(a, b, outA, outB);
        }, source);
    }
    // Runs a line's length of silence: the smoothed tempo settles meanwhile.
    void WarmUp() { Render(kWarmUpSamples); }

    EffectsRig mRig;
    DelayParameters& mParams;
    Delay mDelay{};
};

// Peaks of the repeats of a click: repeat k (1-based) expected at k x period.
std::vector<double> RepeatPeaks(const Signal& signal, size_t period, int repeats, std::vector<size_t>* where = nullptr)
{
    std::vector<double> peaks;
    for (int k = 1; k <= repeats; ++k)
    {
        const size_t centre = k * period;
        const size_t index = PeakIndex(signal, centre - period / 2, centre + period / 2);
        if (where)
            where->push_back(index);
        peaks.push_back(signal[index]);
    }
    return peaks;
}

TEST(Delay, ClickEchoesAtTheSetTimeWithTheGainPerRepeat)
{
    struct Case
    {
        float mRate;
        float mLeftMs, mRightMs;
        float mFeedbackLeft, mFeedbackRight;
    };
    const Case cases[] = {
        {44100.0f, 250.0f, 400.0f, 0.5f, 0.25f},
        {48000.0f, 250.0f, 400.0f, 0.5f, 0.25f},
        {44100.0f, 10.0f, 1000.0f, 1.0f, 0.75f},
        {48000.0f, 123.4f, 77.7f, 0.0f, 1.0f},
    };
    const float click = 0.01f;   // small enough for the line's limiter to stay linear
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mRate << " Hz, " << c.mLeftMs << "/" << c.mRightMs << " ms");
        DelayRig rig(c.mRate, [&](DelayParameters& p) {
            p.mTime[0] = MsToSamples(c.mLeftMs, c.mRate);
            p.mTime[1] = MsToSamples(c.mRightMs, c.mRate);
            p.mFeedback[0] = c.mFeedbackLeft;
            p.mFeedback[1] = c.mFeedbackRight;
        });
        rig.WarmUp();
        const size_t periodL = static_cast<size_t>(rig.mParams.mTime[0]) + kReadOffset;
        const size_t periodR = static_cast<size_t>(rig.mParams.mTime[1]) + kReadOffset;
        const StereoSignal out = rig.Render(4 * std::max(periodL, periodR) + 1000, Click(0, click, true, true));

        const float channelFeedback[2] = {c.mFeedbackLeft, c.mFeedbackRight};
        const size_t periods[2] = {periodL, periodR};
        const Signal* channels[2] = {&out.mA, &out.mB};
        for (int side = 0; side < 2; ++side)
        {
            SCOPED_TRACE(side == 0 ? "left" : "right");
            const Signal& signal = *channels[side];
            // Nothing before the first echo; the first echo carries 0.6 of the click.
            EXPECT_EQ(PeakAbs(Slice(signal, 0, periods[side])), 0.0);
            EXPECT_NEAR(signal[periods[side]], 0.6f * click, 1e-6);
            // Each repeat is 0.6 x 1.6 x feedback of the one before, exactly on the period.
            std::vector<size_t> where;
            const int repeats = channelFeedback[side] > 0.0f ? 4 : 1;
            const std::vector<double> peaks = RepeatPeaks(signal, periods[side], repeats, &where);
            for (int k = 0; k < repeats; ++k)
            {
                EXPECT_EQ(where[k], (k + 1) * periods[side]) << "repeat " << k + 1;
                const double expected = 0.6 * click * std::pow(0.96 * channelFeedback[side], k);
                EXPECT_NEAR(peaks[k], expected, 1e-3 * 0.6 * click) << "repeat " << k + 1;
            }
            if (channelFeedback[side] == 0.0f)
            {
                EXPECT_EQ(PeakAbs(Slice(signal, periods[side] + 1, signal.size())), 0.0);
            }
        }
    }
}

TEST(Delay, PingPongStartsOnTheRightAndAlternates)
{
    // The mono sum enters the right line; each side's repeat feeds the other side's line.
    for (const bool clickOnLeft : {true, false})
    {
        SCOPED_TRACE(clickOnLeft ? "click on A" : "click on B");
        DelayRig rig(44100.0f, [](DelayParameters& p) {
            p.mTime[0] = 5000.0f;
            p.mTime[1] = 3000.0f;
            p.mFeedback[0] = p.mFeedback[1] = 0.5f;
            p.mPingPong = 1;
        });
        rig.WarmUp();
        const float click = 0.01f;
        const StereoSignal out = rig.Render(40000, Click(0, click, clickOnLeft, !clickOnLeft));

        // Right after 3000 + 2; left one sample (the cross-feed) and 5000 + 2 later; and so on.
        const size_t events[] = {3002, 8005, 11007, 16010, 19012};
        const bool onRight[] = {true, false, true, false, true};
        double expected = 0.72 * click;   // 2 x 0.6 x 0.6 of the click into the right line
        size_t previous = 0;
        for (size_t k = 0; k < std::size(events); ++k)
        {
            SCOPED_TRACE(testing::Message() << "repeat " << k + 1);
            const Signal& loud = onRight[k] ? out.mB : out.mA;
            const Signal& quiet = onRight[k] ? out.mA : out.mB;
            EXPECT_EQ(PeakIndex(loud, previous + 1, events[k] + 1), events[k]);
            EXPECT_NEAR(loud[events[k]], expected, 1e-3 * expected);
            EXPECT_EQ(PeakAbs(Slice(quiet, previous + 1, events[k] + 1)), 0.0);
            previous = events[k];
            expected *= 0.72 * 0.8;   // the cross-feed and 1.6 x feedback 0.5
        }
    }
}

TEST(Delay, LinkGivesTheRightSideTheLeftTimeAndFeedback)
{
    DelayRig rig(44100.0f, [](DelayParameters& p) {
        p.mTime[0] = 4000.0f;
        p.mTime[1] = 9000.0f;
        p.mFeedback[0] = 0.5f;
        p.mFeedback[1] = 0.0f;
        p.mSyncFactor[1] = 4.0f;
        p.mLink = 1;
    });
    rig.WarmUp();
    const float click = 0.01f;
    const StereoSignal out = rig.Render(13000, Click(0, click, false, true));
    EXPECT_EQ(PeakIndex(out.mB, 0, out.mB.size()), 4002u);
    EXPECT_NEAR(out.mB[4002], 0.6f * click, 1e-6);
    EXPECT_NEAR(out.mB[8004], 0.6f * click * 0.48f, 1e-6);
    EXPECT_EQ(PeakAbs(out.mA), 0.0);
}

TEST(Delay, TempoSyncGivesTheTableTimes)
{
    struct Case
    {
        float mTempo;
        int mLeftIndex, mRightIndex;
    };
    std::vector<Case> cases;
    const int count = static_cast<int>(std::size(kDelayRateSyncTable));
    for (int i = 0; i < count; i += 2)
        cases.push_back({120.0f, i, count - 1 - i});
    cases.push_back({90.0f, 11, 8});   // one and two repeats per beat at 90 bpm
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mTempo << " bpm, entries " << c.mLeftIndex << ", " << c.mRightIndex);
        const float rate = 44100.0f;
        DelayRig rig(rate, [&](DelayParameters& p) {
            p.mTime[0] = p.mTime[1] = 1000.0f;   // ignored under sync
            p.mTempoSync = 1;
            p.mSyncFactor[0] = kDelayRateSyncTable[c.mLeftIndex];
            p.mSyncFactor[1] = kDelayRateSyncTable[c.mRightIndex];
        });
        rig.mRig.Globals().mTempo = c.mTempo;
        rig.WarmUp();   // long enough for the smoothed tempo to arrive
        const double beat = 60.0 / c.mTempo * rate;
        const double expectedL = beat / kDelayRateSyncTable[c.mLeftIndex];
        const double expectedR = beat / kDelayRateSyncTable[c.mRightIndex];
        const StereoSignal out =
            rig.Render(static_cast<size_t>(std::max(expectedL, expectedR)) + 100, Click(0, 0.01f, true, true));
        const double echoL = static_cast<double>(PeakIndex(out.mA, 0, out.mA.size())) - kReadOffset;
        const double echoR = static_cast<double>(PeakIndex(out.mB, 0, out.mB.size())) - kReadOffset;
        // The time is truncated, and a smoothed tempo that had to move settles within its float
        // resolution (about 90.008 for 90 bpm, 1e-4 of the time).
        EXPECT_NEAR(echoL, expectedL, 1.0 + 1e-4 * expectedL);
        EXPECT_NEAR(echoR, expectedR, 1.0 + 1e-4 * expectedR);
    }
}

TEST(Delay, FirstEchoAfterInitialisationIsHeard)
{
    // The lines are zeroed when handed out: nothing before the first echo, then the echo itself.
    DelayRig rig(44100.0f, [](DelayParameters& p) {
        p.mTime[0] = p.mTime[1] = 1000.0f;
        p.mFeedback[0] = p.mFeedback[1] = 0.5f;
    });
    const size_t samples = 4000;
    const StereoSignal out = rig.Render(samples, Sine(440.0, 44100.0, 0.5f, 0.5f));
    EXPECT_EQ(PeakAbs(Slice(out.mA, 0, 990)), 0.0);
    EXPECT_EQ(PeakAbs(Slice(out.mB, 0, 990)), 0.0);
    EXPECT_GT(PeakAbs(Slice(out.mA, 1000, samples)), 0.1);
    EXPECT_GT(PeakAbs(Slice(out.mB, 1000, samples)), 0.1);
}

TEST(Delay, TimeChangeGlidesAtTheLimitedHeadSpeed)
{
    // A 1 kHz tone read by a moving head comes out at 1 kHz x the head's speed: 63/32 while the
    // delay shortens, 32/63 while it grows; the original pitch once the glide is done.
    struct Case
    {
        float mFromMs, mToMs;
        double mGlideHz;
        double mGlideSeconds;   // (from - to) samples / (31/32 or 31/63) samples per sample
    };
    const Case cases[] = {
        {4000.0f, 400.0f, 1000.0 * 63.0 / 32.0, 3.6 * 44100.0 / (31.0 / 32.0) / 44100.0},
        {400.0f, 4000.0f, 1000.0 * 32.0 / 63.0, 3.6 * 44100.0 / (31.0 / 63.0) / 44100.0},
    };
    const float rate = 44100.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mFromMs << " ms to " << c.mToMs << " ms");
        DelayRig rig(rate, [&](DelayParameters& p) { p.mTime[0] = p.mTime[1] = MsToSamples(c.mFromMs, rate); });
        const StereoSource tone = Sine(1000.0, rate, 0.01f, 0.01f);
        rig.Render(kWarmUpSamples, tone);
        rig.mParams.mTime[0] = rig.mParams.mTime[1] = MsToSamples(c.mToMs, rate);
        const size_t glide = static_cast<size_t>(c.mGlideSeconds * rate);
        const StereoSignal out = rig.Render(glide + 2 * 44100, [&](size_t first, float* a, float* b) {
            tone(first + kWarmUpSamples, a, b);
        });
        const Signal during = Slice(out.mA, 4410, glide - 4410);
        EXPECT_NEAR(TestSupport::FrequencyByZeroCrossings(during, rate, 0.001), c.mGlideHz, 0.005 * c.mGlideHz);
        const Signal after = Slice(out.mA, glide + 22050, glide + 2 * 44100);
        EXPECT_NEAR(TestSupport::FrequencyByZeroCrossings(after, rate, 0.001), 1000.0, 0.5);
        EXPECT_NEAR(PeakAbs(after), 0.006, 0.0005);
    }
}

TEST(Delay, MaximumFeedbackBloomsIntoTheLineLimiterAndStaysBounded)
{
    // The feedback loop can gain more than 1 (1.6 x feedback, the damping filter's peak near
    // 300 Hz, the ping-pong cross-feed); the tanh in the line holds every line sample, and so the
    // wet output, within 2 / t: 8 without ping-pong, 53.3 with it.
    struct Case
    {
        bool mPingPong;
        float mDamping;
        double mCeiling;
        bool mRings;   // the loop gains more than 1 somewhere
    };
    const Case cases[] = {
        {false, 1.0f, 8.0, true},            // 300 Hz peak: about 1.3 per repeat
        {true, 1.0f, 2.0 / 0.0375, true},
        {false, 0.0f, 8.0, false},           // 0.96 per repeat: dies away
        {true, 0.0f, 2.0 / 0.0375, true},    // cross-feed: about 1.15 per repeat
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.mPingPong ? "ping-pong" : "stereo") << ", damping " << c.mDamping);
        DelayRig rig(44100.0f, [&](DelayParameters& p) {
            p.mTime[0] = 3000.0f;
            p.mTime[1] = 2000.0f;
            p.mFeedback[0] = p.mFeedback[1] = 1.0f;
            p.mDamping = c.mDamping;
            p.mPingPong = c.mPingPong ? 1 : 0;
        });
        rig.WarmUp();
        // One second of a loud 300 Hz tone, then 20 s of silence.
        const StereoSource burst = [](size_t first, float* a, float* b) {
            if (first < 44100)
                Sine(300.0, 44100.0, 1.0f, 0.7f)(first, a, b);
        };
        const StereoSignal out = rig.Render(21 * 44100, burst);
        ASSERT_TRUE(AllFinite(out.mA));
        ASSERT_TRUE(AllFinite(out.mB));
        const double peak = std::max(PeakAbs(out.mA), PeakAbs(out.mB));
        std::printf("[ delay bloom ] %s, damping %.0f: peak %.4f (ceiling %.4f), last second %.4f\n",
                    c.mPingPong ? "ping-pong" : "stereo", c.mDamping, peak, c.mCeiling,
                    std::max(PeakAbs(Slice(out.mA, 20 * 44100, 21 * 44100)), PeakAbs(Slice(out.mB, 20 * 44100, 21 * 44100))));
        EXPECT_LE(peak, c.mCeiling);
        // A loop that gains keeps ringing: the repeats still sound 19 s after the tone stopped.
        if (c.mRings)
            EXPECT_GT(PeakAbs(Slice(out.mA, 20 * 44100, 21 * 44100)), 0.1);
        else
            EXPECT_LT(PeakAbs(Slice(out.mA, 20 * 44100, 21 * 44100)), 0.001);
    }
}

TEST(Delay, GraphEntryTakesItsInputsAtFullLevelAndClearsWithoutThem)
{
    DelayRig rig(44100.0f, [](DelayParameters& p) { p.mTime[0] = p.mTime[1] = 1000.0f; });
    rig.WarmUp();
    TestSupport::ModulePorts ports;
    ports.ConnectOutput(0);
    ports.ConnectOutput(1);
    float click[kBlock] = {0.01f};
    const float silence[kBlock] = {};
    ports.ConnectAudio(1, click, 8128.0f);   // amount 0.5, not applied; input 0 reads silence
    Signal a, b;
    for (int block = 0; block < 40; ++block)
    {
        rig.mDelay.Process(ports.Inputs(), ports.Outputs());
        rig.mRig.EndBlock();
        a.insert(a.end(), ports.Output(0), ports.Output(0) + kBlock);
        b.insert(b.end(), ports.Output(1), ports.Output(1) + kBlock);
        ports.ConnectAudio(1, silence, 8128.0f);
    }
    EXPECT_NEAR(b[1000 + kReadOffset], 0.006, 1e-6);
    EXPECT_EQ(PeakAbs(a), 0.0);

    ports.Disconnect(1);
    ports.Outputs().mBuffer[0][7] = 1.0f;
    rig.mDelay.Process(ports.Inputs(), ports.Outputs());
    EXPECT_EQ(PeakAbs(Signal(ports.Output(0), ports.Output(0) + kBlock)), 0.0);
    EXPECT_EQ(rig.mRig.Globals().mKernelErrorCount, 0);
}

TEST(Delay, GivesItsLinesBackAndNeedsBothOutputs)
{
    TestSupport::AssertCapture capture;
    DelayRig rig(44100.0f);
    EXPECT_EQ(rig.mRig.Memory().BlocksInUse(1, Delay::kMemoryType), 2);
    float in[kBlock] = {};
    float out[kBlock];
    rig.mDelay.ProcessChain(in, in, out, nullptr);
    EXPECT_EQ(rig.mRig.Globals().mKernelError.mFirst, 26);
    EXPECT_EQ(rig.mRig.Globals().mKernelError.mSecond, 14);
    rig.mDelay.Release();
    EXPECT_EQ(rig.mRig.Memory().BlocksInUse(1, Delay::kMemoryType), 0);
    // Released twice: nothing more to give back.
    rig.mDelay.Release();
    EXPECT_EQ(rig.mRig.Memory().BlocksInUse(1, Delay::kMemoryType), 0);
}
} // namespace
} // namespace Sylo
