// Checks that listen to the plug-in through the bundle: played notes sound, at a sensible level,
// in both channels, only while they are held, at pitches that follow the keyboard and do not move
// with the sample rate, and a full 32-note chord renders cleanly. The checks measure level and pitch ratios rather than absolute
// pitch, which depends on the sound's parameter settings.
#include "../TestHost.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Sylo::TestHost
{
namespace
{
constexpr double kRate = 48000.0;

double ToDb(double level)
{
    return level > 0.0 ? 20.0 * std::log10(level) : -400.0;
}

int Frame(double seconds)
{
    return static_cast<int>(std::lround(seconds * kRate));
}

// Renders the notes in a fresh instance; false (reported) when loading or rendering fails.
bool RenderNotes(CheckContext& ctx, const std::vector<NoteEvent>& notes, double seconds, int blockSize,
                 juce::AudioBuffer<float>& audio, double rate = kRate)
{
    Loaded loaded;
    juce::String error;
    if (!Load(ctx.mBundle, rate, blockSize, loaded, error))
    {
        ctx.Fail(error);
        return false;
    }
    RenderSettings s;
    s.mSampleRate = rate;
    s.mBlockSize = blockSize;
    s.mSeconds = seconds;
    s.mNotes = notes;
    const bool ok = Render(*loaded.mInstance, s, audio, error);
    loaded.mInstance->releaseResources();
    if (!ok)
        ctx.Fail(error);
    else if (!AllFinite(audio))
        ctx.Fail("output not finite");
    return ok;
}

double ChannelRms(const juce::AudioBuffer<float>& audio, int channel, int start, int length)
{
    return static_cast<double>(audio.getRMSLevel(channel, start, length));
}

// One note: silence before it, clearly audible in both channels while held (every 10 ms of it),
// not clipped to nonsense, and much quieter a second after its release.
void CheckNoteLevel(CheckContext& ctx)
{
    juce::AudioBuffer<float> audio;
    if (!RenderNotes(ctx, {{0.1, 0.6, 69, 0.8f}}, 2.0, 512, audio))
        return;
    if (audio.getNumChannels() < 2)
    {
        ctx.Fail("fewer than two output channels");
        return;
    }

    ctx.Expect(Peak(audio, 0, Frame(0.1)) < 1e-4, "sound before the first note: peak " + juce::String(Peak(audio, 0, Frame(0.1))));

    const int heldStart = Frame(0.2);
    const int heldLength = Frame(0.45);
    double heldDb[2];
    for (int c = 0; c < 2; ++c)
    {
        heldDb[c] = ToDb(ChannelRms(audio, c, heldStart, heldLength));
        ctx.Expect(heldDb[c] > -30.0, "held note too quiet on channel " + juce::String(c) + ": "
                                          + juce::String(heldDb[c], 1) + " dBFS");
    }
    const double peak = Peak(audio, heldStart, heldLength);
    ctx.Expect(peak < 4.0, "held note peaks at " + juce::String(peak, 2));
    int quietSlices = 0;
    for (int start = heldStart; start + Frame(0.01) <= heldStart + heldLength; start += Frame(0.01))
        if (ChannelRms(audio, 0, start, Frame(0.01)) < 1e-3)
            ++quietSlices;
    ctx.Expect(quietSlices == 0, juce::String(quietSlices) + " silent 10 ms slices while the note is held");

    const double tailDb = ToDb(Rms(audio, Frame(1.7), Frame(0.3)));
    std::cout << "  held note " << juce::String(heldDb[0], 1) << " / " << juce::String(heldDb[1], 1)
              << " dBFS, peak " << juce::String(peak, 3) << ", one second after release " << juce::String(tailDb, 1)
              << " dBFS" << std::endl;
    ctx.Expect(tailDb < heldDb[0] - 30.0, "note still sounds a second after its release: " + juce::String(tailDb, 1)
                                              + " dBFS against " + juce::String(heldDb[0], 1) + " dBFS held");
}

// Pitch follows the keyboard: a note an octave up sounds at twice the frequency, a fifth up at
// 1.5 times, whatever the tuning of the sound.
void CheckNotePitch(CheckContext& ctx)
{
    struct Interval
    {
        int mLow;
        int mHigh;
        double mRatio;
        const char* mName;
    };
    const Interval intervals[] = {
        {57, 69, 2.0, "octave"},
        {60, 67, std::pow(2.0, 7.0 / 12.0), "fifth"},
    };
    auto measure = [&](int note, double& hz) {
        juce::AudioBuffer<float> audio;
        if (!RenderNotes(ctx, {{0.05, 0.9, note, 0.8f}}, 1.0, 512, audio))
            return false;
        // A long window averages out any vibrato of the sound.
        hz = EstimatePitch(audio.getReadPointer(0) + Frame(0.3), Frame(0.5), kRate, 30.0, 5000.0);
        if (!(hz > 0.0))
        {
            ctx.Fail("no pitch found for note " + juce::String(note));
            return false;
        }
        return true;
    };
    for (const Interval& interval : intervals)
    {
        double low = 0.0;
        double high = 0.0;
        if (!measure(interval.mLow, low) || !measure(interval.mHigh, high))
            continue;
        const double cents = 1200.0 * std::log2((high / low) / interval.mRatio);
        std::cout << "  " << interval.mName << ": note " << interval.mLow << " " << juce::String(low, 1) << " Hz, note "
                  << interval.mHigh << " " << juce::String(high, 1) << " Hz" << std::endl;
        ctx.Expect(std::abs(cents) < 10.0, juce::String(interval.mName) + " off by " + juce::String(cents, 1)
                                               + " cents (" + juce::String(low, 1) + " Hz, " + juce::String(high, 1)
                                               + " Hz)");
    }
}

// 32 notes held at once (every voice): finite, audible, and louder than a single note.
void CheckFullChord(CheckContext& ctx)
{
    std::vector<NoteEvent> chord;
    for (int n = 0; n < 32; ++n)
        chord.push_back({0.05 + 0.001 * n, 0.8, 36 + n, 0.7f});
    juce::AudioBuffer<float> all;
    juce::AudioBuffer<float> one;
    if (!RenderNotes(ctx, chord, 1.0, 256, all) || !RenderNotes(ctx, {{0.05, 0.8, 36, 0.7f}}, 1.0, 256, one))
        return;
    const double allDb = ToDb(Rms(all, Frame(0.3), Frame(0.4)));
    const double oneDb = ToDb(Rms(one, Frame(0.3), Frame(0.4)));
    std::cout << "  32 notes " << juce::String(allDb, 1) << " dBFS, one note " << juce::String(oneDb, 1) << " dBFS"
              << std::endl;
    ctx.Expect(allDb > -30.0, "32-note chord too quiet: " + juce::String(allDb, 1) + " dBFS");
    ctx.Expect(allDb > oneDb + 3.0, "32-note chord (" + juce::String(allDb, 1) + " dBFS) not louder than one note ("
                                        + juce::String(oneDb, 1) + " dBFS)");
}

// The same note sounds at the same pitch at every rate a host may run, 8 kHz to 384 kHz, as the
// host sets the rate up (a rate the plug-in refused would still be played by this host).
void CheckPitchAtRates(CheckContext& ctx)
{
    auto measure = [&](double rate, double& hz) {
        juce::AudioBuffer<float> audio;
        if (!RenderNotes(ctx, {{0.05, 0.9, 69, 0.8f}}, 1.0, 512, audio, rate))
            return false;
        const int from = static_cast<int>(std::lround(0.3 * rate));
        const int length = static_cast<int>(std::lround(0.5 * rate));
        hz = EstimatePitch(audio.getReadPointer(0) + from, length, rate, 30.0, 3000.0);
        if (!(hz > 0.0))
        {
            ctx.Fail("no pitch found at " + juce::String(rate, 0) + " Hz");
            return false;
        }
        return true;
    };
    double reference = 0.0;
    if (!measure(kRate, reference))
        return;
    for (double rate : {8000.0, 44100.0, 96000.0, 192000.0, 384000.0})
    {
        double hz = 0.0;
        if (!measure(rate, hz))
            continue;
        const double cents = 1200.0 * std::log2(hz / reference);
        std::cout << "  note 69 at " << juce::String(rate, 0) << " Hz: " << juce::String(hz, 2) << " Hz" << std::endl;
        ctx.Expect(std::abs(cents) < 5.0, "note 69 at " + juce::String(rate, 0) + " Hz off by " + juce::String(cents, 1)
                                               + " cents (" + juce::String(hz, 2) + " Hz against "
                                               + juce::String(reference, 2) + " Hz at 48 kHz)");
    }
}

const bool sRegistered = RegisterCheck("sound-note-level", 20, CheckNoteLevel)
                         && RegisterCheck("sound-note-pitch", 21, CheckNotePitch)
                         && RegisterCheck("sound-full-chord", 22, CheckFullChord)
                         && RegisterCheck("sound-pitch-at-rates", 23, CheckPitchAtRates);
} // namespace
} // namespace Sylo::TestHost
