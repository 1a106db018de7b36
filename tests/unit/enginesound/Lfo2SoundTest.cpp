// LFO2 heard through the processor: its key trigger restarts the phase ("LFO2 Retrig") and the
// fade-in ("LFO2 Fade In") on each note after all keys were up. LFO2 moves the pitch of the sine
// sound (through "VCO1 Modulation Source" LFO2 at full negative amount: pitch only).
#include "src/StaticLib/SyloParamIds.h"
#include "tests/unit/enginesound/EngineSoundRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace Sylo
{
namespace
{
using namespace SyloParamIds;
using TestSupport::Cents;
using TestSupport::CycleFrequencies;
using TestSupport::CyclePitch;
using TestSupport::EngineSoundRig;
using TestSupport::Stereo;

constexpr double kRates[] = {44100.0, 48000.0, 96000.0};
constexpr double kSineHz = 220.0; // note 69

void Lfo2OnPitch(EngineSoundRig& rig, int waveshape, float hz)
{
    rig.SineSound();
    rig.SetIndex(kVco1ModSource, 2);        // "LFO2"
    rig.SetPlain(kVco1ModAmount, -1.0f);    // negative: pitch, not pulse width
    rig.SetIndex(kLfo2Waveshape, waveshape);
    rig.SetIndex(kLfo2Sync, 0);
    rig.SetPlain(kLfo2Freq, hz);
    rig.Set(kLfo2FadeIn, 0.0f);             // the default state holds a short fade
    rig.Render(0.1);
}

// The pitch deviation in cents of the cycles in [from, to) seconds.
std::vector<double> CentsIn(const std::vector<CyclePitch>& cycles, double from, double to)
{
    std::vector<double> cents;
    for (const CyclePitch& c : cycles)
        if (c.mTime >= from && c.mTime < to)
            cents.push_back(Cents(c.mFrequency, kSineHz));
    return cents;
}

double Mean(const std::vector<double>& v)
{
    double sum = 0.0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

// Plays two notes of `hold` seconds whose starts are `apart` seconds apart (all keys up between)
// and returns each note's cycles, timed from its note-on.
std::vector<std::vector<CyclePitch>> TwoNotes(EngineSoundRig& rig, double hold, double apart)
{
    std::vector<std::vector<CyclePitch>> notes;
    for (int n = 0; n < 2; ++n)
    {
        rig.NoteOn(69);
        const Stereo s = rig.Render(hold);
        rig.NoteOff(69);
        rig.Render(apart - hold);
        notes.push_back(CycleFrequencies(s.mLeft, rig.Rate()));
    }
    return notes;
}

TEST(Lfo2Sound, RetrigRestartsThePhaseOnEachNote)
{
    // A 1 Hz square: high for the first half of each cycle from phase 0. With retrig on, every
    // note starts high and falls 0.5 s after its note-on. Without it, the LFO runs on: notes 1.5 s
    // apart start in opposite halves.
    for (double rate : kRates)
    {
        for (int retrig : {1, 0})
        {
            SCOPED_TRACE(testing::Message() << rate << (retrig ? " retrig" : " free"));
            EngineSoundRig rig(rate);
            Lfo2OnPitch(rig, 2 /* "SQR" */, 1.0f);
            rig.SetIndex(kLfo2Retrig, retrig);
            rig.Render(0.3);
            const auto notes = TwoNotes(rig, 0.7, 1.5);
            // The square's half at the same times after each note-on.
            int same = 0, compared = 0;
            for (double t = 0.05; t < 0.68; t += 0.05)
            {
                const double a = Mean(CentsIn(notes[0], t - 0.01, t + 0.01));
                const double b = Mean(CentsIn(notes[1], t - 0.01, t + 0.01));
                if (std::fabs(a) < 100.0 || std::fabs(b) < 100.0)
                    continue; // an edge of the square
                ++compared;
                same += (a > 0.0) == (b > 0.0) ? 1 : 0;
            }
            ASSERT_GE(compared, 9);
            if (retrig)
            {
                EXPECT_EQ(same, compared) << "both notes follow the same phase";
                EXPECT_GT(Mean(CentsIn(notes[0], 0.02, 0.1)), 150.0) << "from phase 0: the high half";
                for (const auto& cycles : notes)
                {
                    const double fall = TestSupport::CrossingTime(cycles, 0.02, kSineHz, false);
                    EXPECT_NEAR(fall, 0.5, 0.01) << "the square falls half a cycle after the note-on";
                }
            }
            else
            {
                EXPECT_EQ(same, 0) << "the second note meets the other half of the cycle";
            }
        }
    }
}

TEST(Lfo2Sound, FadeInRisesFromZeroOverItsTimeAfterEachKeyTrigger)
{
    // A 5 Hz sine with a 2 s fade-in: its depth (the peak-to-peak pitch swing over 0.2 s) starts
    // near 0, is partly there after 1 s and whole after 2 s; the next note starts again from 0.
    for (double rate : kRates)
    {
        SCOPED_TRACE(rate);
        EngineSoundRig rig(rate);
        Lfo2OnPitch(rig, 0 /* "SIN" */, 5.0f);
        rig.SetIndex(kLfo2Retrig, 1);
        rig.SetPlain(kLfo2FadeIn, 2000.0f);
        rig.Render(3.0); // longer than the fade: a fade that ignored the key trigger would be full
        const auto notes = TwoNotes(rig, 2.6, 2.8);
        for (const auto& cycles : notes)
        {
            auto swing = [&](double from) {
                const std::vector<double> c = CentsIn(cycles, from, from + 0.2);
                return c.empty() ? -1.0 : *std::max_element(c.begin(), c.end()) - *std::min_element(c.begin(), c.end());
            };
            const double full = swing(2.3);
            EXPECT_GT(full, 200.0) << "the whole depth after the fade";
            EXPECT_LT(swing(0.01), 0.15 * full) << "rises from 0";
            const double middle = swing(1.0);
            EXPECT_GT(middle, 0.2 * full);
            EXPECT_LT(middle, 0.7 * full);
        }
    }
}
} // namespace
} // namespace Sylo
