// Every switch and every stepped parameter, value by value, heard through the processor at
// 44.1 kHz: each value must change the rendered sound against the value before it. A parameter
// only sounds in a setting that uses it (a sync ratio with its sync on and its LFO routed, a
// voice-programmer row with its board values set), so each case brings the setting it needs.
// Each value is rendered by a fresh processor (program-level phases and delay lines start alike),
// and the first value twice, which gives the measure of what differs by chance (clock-seeded
// noise); a step must differ by clearly more than that.
//
// Left out, with the reason: "AllSoundsOff" and "AllNotesOff" (every value releases all voices
// alike, by design); the MIDI-controller helpers (they forward values, they hold no sound of
// their own); the continuous performance controls (pitch bend, wheel, aftertouch).
#include "src/StaticLib/SyloParamIds.h"
#include "tests/unit/enginesound/EngineSoundRig.h"
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/ValueConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Sylo
{
namespace
{
using namespace SyloParamIds;
using TestSupport::EngineSoundRig;
using TestSupport::Signal;
using TestSupport::Stereo;

constexpr double kRate = 44100.0;
constexpr size_t kFrame = 2048;

using Setup = std::function<void(EngineSoundRig&)>;
using Play = std::function<Stereo(EngineSoundRig&)>;

struct TableCase
{
    std::string mName;
    ParamId mId;
    Setup mContext = {};         // empty: the plain sound as it is
    Play mPlay = {};             // empty: one note of 0.4 s and its release
    double mTempo = 120.0;
    double mSettle = 0.15;       // between setting the value and playing
    bool mShared = false;        // one processor for every value (for stateless pitch steps)
    // What is compared (empty: the short-time spectra). A setting whose phase starts at random
    // (LFO1 takes a random phase in each voice; a free LFO2 one at loading) is compared by
    // something that the phase does not change.
    std::function<std::vector<double>(const Stereo&)> mFeature = {};
};

void Append(Stereo& to, const Stereo& more)
{
    to.mLeft.insert(to.mLeft.end(), more.mLeft.begin(), more.mLeft.end());
    to.mRight.insert(to.mRight.end(), more.mRight.begin(), more.mRight.end());
}

Stereo OneNote(EngineSoundRig& rig)
{
    rig.NoteOn(60);
    Stereo s = rig.Render(0.4);
    rig.NoteOff(60);
    Append(s, rig.Render(0.4));
    return s;
}

// One note held for a time (no release in the rendering).
Play HeldNote(double seconds, int key = 60)
{
    return [seconds, key](EngineSoundRig& rig) {
        rig.NoteOn(key);
        Stereo s = rig.Render(seconds);
        rig.NoteOff(key);
        return s;
    };
}

// A chord of `count` keys from 40 up, held, then released. A kernel block takes at most 16
// events, so a large chord comes in host blocks of 12 notes.
Play Chord(int count, double hold)
{
    return [count, hold](EngineSoundRig& rig) {
        Stereo s;
        for (int k = 0; k < count; ++k)
        {
            rig.NoteOn(40 + k);
            if (k % 12 == 11)
                Append(s, rig.Render(0.001));
        }
        Append(s, rig.Render(hold));
        for (int k = 0; k < count; ++k)
        {
            rig.NoteOff(40 + k);
            if (k % 12 == 11)
                Append(s, rig.Render(0.001));
        }
        Append(s, rig.Render(0.5));
        return s;
    };
}

// Notes one after the other, each overlapping the next by half its length.
Play Overlapping(int count, double each)
{
    return [count, each](EngineSoundRig& rig) {
        Stereo s;
        for (int n = 0; n < count; ++n)
        {
            rig.NoteOn(60 + (n % 2) * 7);
            Append(s, rig.Render(each / 2));
            if (n > 0)
                rig.NoteOff(60 + ((n - 1) % 2) * 7);
            Append(s, rig.Render(each / 2));
        }
        rig.NoteOff(60 + ((count - 1) % 2) * 7);
        Append(s, rig.Render(0.3));
        return s;
    };
}

// Two notes with all keys up between them (each a key trigger).
Stereo TwoSeparateNotes(EngineSoundRig& rig)
{
    Stereo s;
    for (int n = 0; n < 2; ++n)
    {
        rig.NoteOn(60);
        Append(s, rig.Render(0.6));
        rig.NoteOff(60);
        Append(s, rig.Render(0.9));
    }
    return s;
}

// Short-time magnitude spectra of both channels in dB, floored 60 dB below the loudest bin.
std::vector<double> Spectrogram(const Stereo& s)
{
    std::vector<double> db;
    for (const Signal* channel : {&s.mLeft, &s.mRight})
        for (size_t begin = 0; begin + kFrame <= channel->size(); begin += kFrame)
            for (double m : TestSupport::MagnitudeSpectrum(TestSupport::Slice(*channel, begin, begin + kFrame)))
                db.push_back(20.0 * std::log10(m + 1e-12));
    const double peak = db.empty() ? 0.0 : *std::max_element(db.begin(), db.end());
    for (double& v : db)
        v = std::max(v, peak - 60.0);
    return db;
}

// The pitch of the left channel in cents (against 1 Hz) on a uniform grid, from its cycles.
Signal PitchTrack(const Signal& signal, double gridHz)
{
    const auto cycles = TestSupport::CycleFrequencies(signal, kRate);
    Signal track;
    size_t k = 1;
    for (double t = 0.0; k < cycles.size(); t += 1.0 / gridHz)
    {
        while (k < cycles.size() && cycles[k].mTime < t)
            ++k;
        if (k >= cycles.size())
            break;
        const double f = cycles[k - 1].mTime > t ? cycles[k - 1].mFrequency : cycles[k].mFrequency;
        track.push_back(static_cast<float>(1200.0 * std::log2(f)));
    }
    return track;
}

// The played pitch in octaves (a stepped tuning changes it; nothing else does).
std::vector<double> Pitch(const Stereo& s)
{
    const Signal note = TestSupport::Slice(s.mLeft, TestSupport::Samples(0.05, kRate), TestSupport::Samples(0.35, kRate));
    return {std::log2(TestSupport::FrequencyByZeroCrossings(TestSupport::WithoutDrift(note, kRate), kRate, 0.01)) * 10.0};
}

// The rate of the strongest pitch modulation in octaves (x 10): phase does not change it.
std::vector<double> ModulationRate(const Stereo& s)
{
    constexpr double kGrid = 2000.0;
    Signal track = PitchTrack(TestSupport::Slice(s.mLeft, TestSupport::Samples(0.05, kRate), s.mLeft.size()), kGrid);
    const double mean = TestSupport::Mean(track);
    for (float& v : track)
        v = static_cast<float>(v - mean);
    size_t n = 0;
    const std::vector<double> spectrum = TestSupport::MagnitudeSpectrum(track, &n);
    size_t best = 0;
    for (size_t k = 1; k + 1 < spectrum.size(); ++k)
    {
        const double f = static_cast<double>(k) * kGrid / static_cast<double>(n);
        if (f >= 0.3 && f <= 400.0 && (best == 0 || spectrum[k] > spectrum[best]))
            best = k;
    }
    if (best == 0)
        return {0.0};
    const double a = std::log(spectrum[best - 1] + 1e-12), b = std::log(spectrum[best] + 1e-12), c = std::log(spectrum[best + 1] + 1e-12);
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return {std::log2((static_cast<double>(best) + offset) * kGrid / static_cast<double>(n)) * 10.0};
}

// How far the second of two equal notes (TwoSeparateNotes) is from the first in pitch, cent by
// cent along the note: 0 when both follow the same LFO phase from their note-on.
std::vector<double> SecondNoteDiffers(const Stereo& s)
{
    constexpr double kGrid = 500.0;
    const size_t half = s.mLeft.size() / 2;
    const Signal first = PitchTrack(TestSupport::Slice(s.mLeft, 0, TestSupport::Samples(0.55, kRate)), kGrid);
    const Signal second = PitchTrack(TestSupport::Slice(s.mLeft, half, half + TestSupport::Samples(0.55, kRate)), kGrid);
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = static_cast<size_t>(0.05 * kGrid); i < first.size() && i < second.size(); ++i, ++count)
        sum += std::fabs(first[i] - second[i]);
    return {count > 0 ? sum / static_cast<double>(count) : 0.0};
}

double Distance(const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min(a.size(), b.size());
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += std::fabs(a[i] - b[i]);
    return n > 0 ? sum / static_cast<double>(n) : 0.0;
}

int ValueCount(ParamId id)
{
    return ParameterDescriptors::GetDescriptor(id).mValsNumber;
}

void SetValue(EngineSoundRig& rig, ParamId id, int value)
{
    const float normalized = IndexToNormalized(value, ValueCount(id));
    if (InternalParamIds::IsInternal(id))
        rig.SetInternal(id, normalized);
    else
        rig.Set(id, normalized);
}

std::unique_ptr<EngineSoundRig> MakeRig(const TableCase& c)
{
    auto rig = std::make_unique<EngineSoundRig>(kRate, c.mTempo);
    rig->PlainSound();
    if (c.mContext)
        c.mContext(*rig);
    rig->Render(0.05);
    return rig;
}

std::vector<double> RenderValue(EngineSoundRig& rig, const TableCase& c, int value)
{
    SetValue(rig, c.mId, value);
    rig.Render(c.mSettle);
    const Stereo s = c.mPlay ? c.mPlay(rig) : OneNote(rig);
    if (c.mShared)
        rig.Render(0.3);
    return c.mFeature ? c.mFeature(s) : Spectrogram(s);
}

void CheckEveryValueSounds(const TableCase& c)
{
    SCOPED_TRACE(c.mName);
    const int count = ValueCount(c.mId);
    ASSERT_GE(count, 2);
    std::unique_ptr<EngineSoundRig> shared = c.mShared ? MakeRig(c) : nullptr;
    auto render = [&](int value) {
        if (shared)
            return RenderValue(*shared, c, value);
        std::unique_ptr<EngineSoundRig> rig = MakeRig(c);
        return RenderValue(*rig, c, value);
    };
    std::vector<std::vector<double>> features;
    for (int v = 0; v < count; ++v)
        features.push_back(render(v));
    const double chance = Distance(features[0], render(0));
    const double needed = std::max(4.0 * chance, 0.05);
    for (int v = 1; v < count; ++v)
    {
        const double d = Distance(features[v - 1], features[v]);
        EXPECT_GT(d, needed) << "value " << v << " sounds like value " << v - 1 << " (" << d << " dB against "
                             << chance << " dB by chance)";
    }
}

// --- Settings --------------------------------------------------------------------------------

void Vco2Alone(EngineSoundRig& rig)
{
    rig.Set(kVco1Mix, 0.5f);
    rig.SetPlain(kVco2Mix, -1.0f);
}
void SubAlone(EngineSoundRig& rig)
{
    rig.Set(kVco1Mix, 0.5f);
    rig.SetPlain(kSubOscNoiseMix, -1.0f);
}
void Lfo1OnPitch(EngineSoundRig& rig)
{
    rig.SetIndex(kVco1ModSource, 1);
    rig.SetPlain(kVco1ModAmount, -1.0f);
    rig.SetPlain(kLfo1Freq, 7.0f);
}
void Lfo2OnPitch(EngineSoundRig& rig)
{
    rig.SetIndex(kVco1ModSource, 2);
    rig.SetPlain(kVco1ModAmount, -1.0f);
    rig.SetPlain(kLfo2Freq, 7.0f);
    rig.Set(kLfo2FadeIn, 0.0f);
    rig.SetIndex(kLfo2Retrig, 1);
}
void ArpOn(EngineSoundRig& rig)
{
    rig.SetIndex(kArpeggiator, 1);
    rig.SetPlain(kArpeggiatorRate, 5.0f); // not the 8 steps per second of "1/16" at 120 bpm
}
void ChorusWet(EngineSoundRig& rig)
{
    rig.Set(kChorusOnOff, 1.0f);
    rig.Set(kChorusDryWet, 1.0f);
    rig.Set(kChorusDepth, 1.0f);
    rig.Set(kChorusFeedback, 0.0f);
}
void DelayWet(EngineSoundRig& rig)
{
    rig.Set(kDelayOnOff, 1.0f);
    rig.Set(kDelayDryWet, 0.6f);
    rig.Set(kDelayFeedbackLeft, 0.5f);
    rig.Set(kDelayFeedbackRight, 0.5f);
    rig.SetPlain(kDelayTimeLeft, 120.0f);
    rig.SetPlain(kDelayTimeRight, 300.0f);
}
// The voice programmer: every board on, each board's rows at its own value, every row sent to
// VCO1's coarse tuning.
void VoiceProgrammer(EngineSoundRig& rig)
{
    rig.Set(kVoiceProgrammerOnOff, 1.0f);
    rig.SetIndex(kPlayingModes, 0);
    for (int r = 0; r < 6; ++r)
    {
        rig.SetInternal(InternalParamIds::kVoiceProgrammerAssignParam + r, IndexToNormalized(1, 24)); // "VCO1 coarse"
        rig.Set(kFirstVoiceProgrammerParamOnOff + r, 1.0f);
    }
    for (int b = 0; b < 8; ++b)
    {
        rig.Set(kFirstBoardOnOff + b, 1.0f);
        for (int r = 0; r < 6; ++r)
            rig.Set(kFirstVoiceProgrammerCell + 6 * b + r, static_cast<float>(b + 1) / 9.0f);
    }
}
// The keyboard follow: every row sent to VCO1's coarse tuning with a rising curve.
void KeyboardFollow(EngineSoundRig& rig)
{
    rig.Set(kKbdFollowOnOff, 1.0f);
    float curve[128];
    for (int n = 0; n < 128; ++n)
        curve[n] = static_cast<float>(n) / 127.0f;
    for (int r = 0; r < 6; ++r)
    {
        rig.SetInternal(InternalParamIds::kKbdFollowAssignParam + r, IndexToNormalized(1, 24)); // "VCO1 coarse"
        rig.SetInternalData(InternalParamIds::kKbdFollowValues + r, curve, sizeof(curve));
        rig.Set(kFirstKbdFollowParamOnOff + r, 1.0f);
    }
}

TEST(SwitchTable, OscillatorsAndTuning)
{
    const TableCase cases[] = {
        {"VCO1 Freq (coarse)", kVco1FreqCoarse, {}, {}, 120.0, 0.05, true, Pitch},
        {"VCO2 Freq (coarse)", kVco2FreqCoarse, Vco2Alone, {}, 120.0, 0.05, true, Pitch},
        {"Transpose", kTranspose, {}, {}, 120.0, 0.05, true, Pitch},
        {"VCO Hard Sync", kVcoHardSync, [](EngineSoundRig& rig) { Vco2Alone(rig); rig.SetIndex(kVco2FreqCoarse, 31); }},
        {"SubOsc Waveshape", kSubOscWaveshape, SubAlone},
        {"SubOsc Octave", kSubOscOctave, SubAlone},
    };
    for (const TableCase& c : cases)
        CheckEveryValueSounds(c);
}

TEST(SwitchTable, ModulationSourcesAndLfos)
{
    const TableCase cases[] = {
        {"VCO1 Modulation Source", kVco1ModSource, [](EngineSoundRig& rig) {
             rig.SetPlain(kVco1ModAmount, -1.0f);
             rig.SetPlain(kLfo1Freq, 7.0f);
             rig.SetPlain(kLfo2Freq, 2.0f);
             rig.SetPlain(kEnv1Sustain, -20.0f);
             rig.SetPlain(kEnv1Decay, 300.0f);
         }},
        {"VCO2 Modulation Source", kVco2ModSource, [](EngineSoundRig& rig) {
             Vco2Alone(rig);
             rig.SetPlain(kVco2ModAmount, -1.0f);
             rig.SetPlain(kLfo1Freq, 7.0f);
             rig.SetPlain(kLfo2Freq, 2.0f);
             rig.SetPlain(kEnv2Sustain, -20.0f);
             rig.SetPlain(kEnv2Decay, 300.0f);
         }},
        {"VCF Modulation Source", kVcfModSource, [](EngineSoundRig& rig) {
             rig.SetPlain(kVcfFreq, 400.0f);
             rig.SetPlain(kVcfModAmount, 0.8f);
             rig.SetPlain(kLfo1Freq, 7.0f);
             rig.SetPlain(kLfo2Freq, 2.0f);
             rig.SetPlain(kEnv2Sustain, -20.0f);
             rig.SetPlain(kEnv2Decay, 300.0f);
         }},
        {"LFO1 Sync", kLfo1Sync, Lfo1OnPitch, HeldNote(4.0, 96), 120.0, 0.15, false, ModulationRate},
        // From 1/32 to 16 cycles per beat at 960 bpm: 0.5 to 256 Hz, a high note to follow them.
        {"LFO1 Freq ratio", kLfo1FreqRatio, [](EngineSoundRig& rig) { Lfo1OnPitch(rig); rig.SetIndex(kLfo1Sync, 1); },
         HeldNote(4.0, 96), 960.0, 0.15, false, ModulationRate},
        {"LFO2 Sync", kLfo2Sync, Lfo2OnPitch},
        {"LFO2 Freq ratio", kLfo2FreqRatio, [](EngineSoundRig& rig) { Lfo2OnPitch(rig); rig.SetIndex(kLfo2Sync, 1); },
         {}, 240.0},
        {"LFO2 Waveshape", kLfo2Waveshape, Lfo2OnPitch},
        // A 1 Hz square, notes 1.5 s apart: retriggered, both notes follow the same phase; free,
        // the second meets the other half of the cycle.
        {"LFO2 Retrig", kLfo2Retrig, [](EngineSoundRig& rig) {
             Lfo2OnPitch(rig);
             rig.SetIndex(kLfo2Waveshape, 2);
             rig.SetPlain(kLfo2Freq, 1.0f);
         }, TwoSeparateNotes, 120.0, 0.15, false, SecondNoteDiffers},
    };
    for (const TableCase& c : cases)
        CheckEveryValueSounds(c);
}

TEST(SwitchTable, PerformanceArpeggiatorAndVoices)
{
    const TableCase cases[] = {
        {"Portamento On/Off", kPortamentoOnOff, [](EngineSoundRig& rig) {
             rig.SetInternal(InternalParamIds::kMonoPoly, 0.25f); // "MONO"
             rig.SetPlain(kPortamentoTime, 300.0f);
         }, Overlapping(3, 0.4)},
        {"Sustain", kSustain, {}, OneNote},
        {"Arpeggiator", kArpeggiator, [](EngineSoundRig& rig) { rig.SetPlain(kArpeggiatorRate, 5.0f); }, Chord(3, 0.8)},
        {"Arpeggiator sync", kArpeggiatorSync, ArpOn, Chord(3, 0.8)},
        {"Arpeggiator rate (sync)", kArpeggiatorRateSync, [](EngineSoundRig& rig) { ArpOn(rig); rig.SetIndex(kArpeggiatorSync, 1); },
         Chord(3, 1.2), 480.0},
        {"Arpeggiator mode", kArpeggiatorMode, ArpOn, Chord(3, 1.0)},
        {"Arpeggiator octave", kArpeggiatorOctave, ArpOn, Chord(3, 2.6)}, // 13 steps: 4 octaves of 3 notes
        {"Mono/Poly", InternalParamIds::kMonoPoly, {}, Chord(2, 0.4)},
        {"Polyphony Limit", InternalParamIds::kPolyphonyLimit, {}, Chord(30, 0.4)},
    };
    for (const TableCase& c : cases)
        CheckEveryValueSounds(c);
}

TEST(SwitchTable, Effects)
{
    const TableCase cases[] = {
        {"Overdrive On/Off", kOverdriveOnOff, [](EngineSoundRig& rig) { rig.Set(kOverdriveDrive, 1.0f); }},
        {"Chorus On/Off", kChorusOnOff, [](EngineSoundRig& rig) { ChorusWet(rig); rig.Set(kChorusOnOff, 0.0f); }},
        {"Chorus shape", kChorusShape, ChorusWet},
        {"Chorus tempo sync", kChorusTempoSync, [](EngineSoundRig& rig) { ChorusWet(rig); rig.SetPlain(kChorusRate, 0.2f); }},
        {"Chorus rate (sync)", kChorusRateSync, [](EngineSoundRig& rig) { ChorusWet(rig); rig.SetIndex(kChorusTempoSync, 1); },
         [](EngineSoundRig& rig) {
             rig.NoteOn(60);
             Stereo s = rig.Render(2.0);
             rig.NoteOff(60);
             return s;
         },
         480.0},
        {"Clip On/Off", kClipOnOff, [](EngineSoundRig& rig) { rig.SetPlain(kMasterVolume, 12.0f); }},
        {"Delay On/Off", kDelayOnOff, [](EngineSoundRig& rig) { DelayWet(rig); rig.Set(kDelayOnOff, 0.0f); }},
        {"Delay Ping Pong", kDelayPingPong, DelayWet},
        {"Delay link", kDelayLink, DelayWet},
        {"Delay tempo sync", kDelayTempoSync, DelayWet, {}, 120.0, 1.0},
        // At 480 bpm the times run from 3.9 ms to 0.5 s; a time change glides, so each value
        // settles first.
        {"Delay Time left (sync)", kDelayTimeLeftSync, [](EngineSoundRig& rig) { DelayWet(rig); rig.SetIndex(kDelayTempoSync, 1); },
         {}, 480.0, 1.2},
        {"Delay Time right (sync)", kDelayTimeRightSync, [](EngineSoundRig& rig) { DelayWet(rig); rig.SetIndex(kDelayTempoSync, 1); },
         {}, 480.0, 1.2},
    };
    for (const TableCase& c : cases)
        CheckEveryValueSounds(c);
}

TEST(SwitchTable, VoiceProgrammerKeyboardFollowAndMatrix)
{
    std::vector<TableCase> cases = {
        {"Voice Programmer On/Off", kVoiceProgrammerOnOff, VoiceProgrammer, Overlapping(4, 0.2)},
        {"Playing Modes", kPlayingModes, VoiceProgrammer, Overlapping(12, 0.12)},
        {"Keyboard Follow On/Off", kKbdFollowOnOff, KeyboardFollow},
        {"Modulation Matrix On/Off", kModulationMatrixOnOff, [](EngineSoundRig& rig) {
             rig.SetInternal(InternalParamIds::kMatrixSource, IndexToNormalized(3, 9));       // "Velocity"
             rig.SetInternal(InternalParamIds::kMatrixDestination, IndexToNormalized(3, 27)); // "VCO 1 FM"
             rig.SetPlain(kFirstModulationAmount, 1.0f);
         }},
    };
    for (int b = 0; b < 8; ++b)
        cases.push_back({"Board " + std::to_string(b + 1) + " On/Off", static_cast<ParamId>(kFirstBoardOnOff + b),
                         VoiceProgrammer, Overlapping(10, 0.12)});
    for (int r = 0; r < 6; ++r)
    {
        cases.push_back({"Voice Programmer param " + std::to_string(r + 1) + " On/Off",
                         static_cast<ParamId>(kFirstVoiceProgrammerParamOnOff + r), [r](EngineSoundRig& rig) {
                             VoiceProgrammer(rig);
                             for (int other = 0; other < 6; ++other)
                                 if (other != r)
                                     rig.Set(kFirstVoiceProgrammerParamOnOff + other, 0.0f);
                         }});
        cases.push_back({"Keyboard Follow param " + std::to_string(r + 1) + " On/Off",
                         static_cast<ParamId>(kFirstKbdFollowParamOnOff + r), [r](EngineSoundRig& rig) {
                             KeyboardFollow(rig);
                             for (int other = 0; other < 6; ++other)
                                 if (other != r)
                                     rig.Set(kFirstKbdFollowParamOnOff + other, 0.0f);
                         }});
    }
    for (const TableCase& c : cases)
        CheckEveryValueSounds(c);
}
} // namespace
} // namespace Sylo
