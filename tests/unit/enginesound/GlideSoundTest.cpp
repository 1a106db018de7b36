// Portamento heard through the processor: the first note of an instance starts at its own pitch,
// the next note glides from it in POLY (on a voice that never played) as in MONO, and a glide
// takes the same time at 44.1, 48 and 96 kHz.
#include "src/StaticLib/SyloParamIds.h"
#include "tests/unit/enginesound/EngineSoundRig.h"
#include "WrapperLib/src/Params/ParamIds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Sylo
{
namespace
{
using namespace SyloParamIds;
using TestSupport::Cents;
using TestSupport::CycleFrequencies;
using TestSupport::EngineSoundRig;
using TestSupport::Samples;
using TestSupport::Slice;
using TestSupport::Stereo;

constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

// The sine sound's frequency for a key (one octave below the key's pitch).
double SineHz(double key) { return 220.0 * std::pow(2.0, (key - 69.0) / 12.0); }

void SetMono(EngineSoundRig& rig, bool mono)
{
    rig.SetInternal(InternalParamIds::kMonoPoly, mono ? 0.25f : 0.75f); // "MONO" / "POLY"
    rig.Render(0.1);
}

TEST(GlideSound, FirstNoteOfAFreshVoiceStartsAtItsOwnPitch)
{
    for (double rate : kRates)
    {
        for (bool mono : {false, true})
        {
            SCOPED_TRACE(testing::Message() << rate << (mono ? " MONO" : " POLY"));
            EngineSoundRig rig(rate);
            rig.SineSound();
            SetMono(rig, mono);
            rig.SetIndex(kPortamentoOnOff, 1);
            rig.SetPlain(kPortamentoTime, 500.0f);
            rig.Render(0.05);
            rig.NoteOn(69);
            const Stereo s = rig.Render(0.08);
            // From 5 ms on the note is at its own pitch: within 1 cent over the next 50 ms, and
            // every single cycle within 25 cents (the onset's transients move single crossings a
            // little; a glide from note -1 would start near 4 Hz and take seconds to arrive).
            const TestSupport::Signal steady = TestSupport::WithoutDrift(s.mLeft, rate);
            const double f = TestSupport::FrequencyByZeroCrossings(Slice(steady, Samples(0.005, rate), Samples(0.055, rate)), rate, 0.01);
            EXPECT_LT(std::fabs(Cents(f, SineHz(69))), 1.0) << f;
            int cycles = 0;
            for (const auto& c : CycleFrequencies(s.mLeft, rate))
            {
                if (c.mTime < 0.005 || c.mTime > 0.07)
                    continue;
                ++cycles;
                EXPECT_LT(std::fabs(Cents(c.mFrequency, SineHz(69))), 25.0) << "at " << c.mTime << " s: " << c.mFrequency;
            }
            EXPECT_GT(cycles, 10);
        }
    }
}

TEST(GlideSound, SecondNoteOfAFreshInstanceGlidesInPolyAndMono)
{
    // 57, released, then 69 (an octave up): in POLY the second note takes a voice that never
    // played, and still glides from the note played before, as in MONO. It starts well below its
    // target and rises towards it.
    for (bool mono : {false, true})
    {
        SCOPED_TRACE(mono ? "MONO" : "POLY");
        EngineSoundRig rig(44100.0);
        rig.SineSound();
        SetMono(rig, mono);
        rig.SetIndex(kPortamentoOnOff, 1);
        rig.SetPlain(kPortamentoTime, 150.0f);
        rig.Render(0.05);
        rig.NoteOn(57);
        rig.Render(0.3);
        rig.NoteOff(57);
        rig.Render(0.1);
        rig.NoteOn(69);
        const Stereo s = rig.Render(1.5);
        const auto cycles = CycleFrequencies(s.mLeft, rig.Rate());
        ASSERT_GT(cycles.size(), 100u);
        auto centsAt = [&](double seconds) {
            for (const auto& c : cycles)
                if (c.mTime >= seconds)
                    return Cents(c.mFrequency, SineHz(69));
            return 0.0;
        };
        EXPECT_LT(centsAt(0.02), -900.0) << "starts near the note before, an octave below";
        EXPECT_GT(centsAt(0.3), centsAt(0.05) + 100.0) << "rises";
        EXPECT_GT(centsAt(1.3), -100.0) << "arrives";
    }
}

TEST(GlideSound, GlideTimeIsTheSameAtEveryRate)
{
    // An octave up in MONO with the key held: the pitch moves exponentially, and the time it
    // takes to cover half the way (6 semitones) is the same at every rate, and what the per-block
    // law gives at 44.1 kHz: coefficient 1 / (3T + 1) per 32-sample block.
    constexpr float kGlideMs = 100.0f;
    const double coefficient = 1.0 / (3.0 * kGlideMs + 1.0);
    const double expectedHalf = std::log(2.0) * (-32.0 / 44100.0 / std::log(1.0 - coefficient));
    for (double rate : kRates)
    {
        SCOPED_TRACE(rate);
        EngineSoundRig rig(rate);
        rig.SineSound();
        SetMono(rig, true);
        rig.SetIndex(kPortamentoOnOff, 1);
        rig.SetPlain(kPortamentoTime, kGlideMs);
        rig.Render(0.05);
        rig.NoteOn(57);
        rig.Render(0.3);
        rig.NoteOn(69);
        const Stereo s = rig.Render(1.5);
        const auto cycles = CycleFrequencies(s.mLeft, rate);
        ASSERT_GT(cycles.size(), 100u);
        // Away from the ends of the rendering, where the drift removal has only half its window.
        auto at = [&](double seconds) {
            for (const auto& c : cycles)
                if (c.mTime >= seconds)
                    return c.mFrequency;
            return 0.0;
        };
        const double start = Cents(at(0.01), SineHz(57));
        EXPECT_GT(start, -10.0) << "starts from the held note";
        EXPECT_LT(start, 100.0) << "starts from the held note";
        double arrived = 0.0;
        int count = 0;
        for (const auto& c : cycles)
            if (c.mTime >= 1.2 && c.mTime < 1.4)
            {
                arrived += Cents(c.mFrequency, SineHz(69));
                ++count;
            }
        ASSERT_GT(count, 20);
        // Still exponential there: 1200 cents x e^(-1.3 s / time constant) to go.
        const double tau = expectedHalf / std::log(2.0);
        EXPECT_NEAR(arrived / count, -1200.0 * std::exp(-1.3 / tau), 1.0) << "arrives";
        const double half = TestSupport::CrossingTime(cycles, 0.0, SineHz(63), true);
        ASSERT_GT(half, 0.0);
        EXPECT_NEAR(half, expectedHalf, 0.02 * expectedHalf);
    }
}
} // namespace
} // namespace Sylo
