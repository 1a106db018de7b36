// Random sessions of keys and engine events, heard through the processor: keys of the host and of
// the on-screen keyboard at any sample offset (short, long, struck again while an earlier press of
// the key is down or held by the pedal, overlapping, note-offs without note-ons), the arpeggiator
// switched between off, ON and HOLD and the sustain pedal at any offset of a host block, all notes
// off, the play mode and the polyphony limit changed, states restored and the processor
// reactivated while keys are held, at rates of 8 kHz to 384 kHz and host blocks of 1 to 4096
// frames, fixed or varying. The sound is a sine a whole tone or more apart from key to key, so
// that each key is heard by its own pitch. While a session plays: the slot's key list stays
// consistent and holds no key that is neither down, nor held by the pedal, nor in its release.
// After it: every key that should sound is heard by itself while it is held, a short note alone is
// heard, nothing sounds once every key and the pedal are up, and at the end the key list and the
// arpeggiator are empty, no voice sounds, nothing was reported.
#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"
#include "src/StaticLib/SyloParamIds.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/enginesound/EngineSoundRig.h"
#include "tests/unit/enginesound/KeyStateChecks.h"
#include "WrapperLib/src/Params/ParamIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Sylo
{
namespace
{
using namespace SyloParamIds;
using TestSupport::EngineSoundRig;
using TestSupport::Peak;
using TestSupport::Stereo;

enum class Kind
{
    kNoteOn,
    kNoteOff,
    kArpeggiator, // mValue: 0 off, 1 ON, 2 HOLD
    kPedal,       // mValue: 0 up, 1 down
    kAllNotesOff,
    kMono,        // mValue: 1 MONO, 0 POLY (before the host block that holds it)
    kLimit,       // mValue: 0 two voices, 1 thirty-two
    kState,       // mValue: index of a saved state, restored before the host block that holds it
    kReactivate,  // before the host block that holds it
};

struct Event
{
    size_t mSample;
    Kind mKind;
    int mKey = 0;
    float mValue = 0.0f;   // a note on's velocity
    bool mOnScreen = false; // a key of the on-screen keyboard, sent before the host block that holds it
};

bool IsKeyEvent(Kind kind)
{
    return kind == Kind::kNoteOn || kind == Kind::kNoteOff;
}

// Sent before the host block that holds the event: it reaches the engine with that block's start.
bool SentWithHostBlock(const Event& e)
{
    return e.mOnScreen || e.mKind == Kind::kMono || e.mKind == Kind::kLimit || e.mKind == Kind::kState
        || e.mKind == Kind::kReactivate;
}

// Events that may restart the slot or let its keys go, whether they do or not. The arpeggiator's
// switch-off and the pedal hand keys over instead.
bool IsRestart(const Event& e)
{
    switch (e.mKind)
    {
    case Kind::kAllNotesOff:
    case Kind::kMono:
    case Kind::kLimit:
    case Kind::kState:
    case Kind::kReactivate:
        return true;
    case Kind::kArpeggiator:
        return e.mValue != 0.0f;
    default:
        return false;
    }
}

// A press as a musician played it: pressed at mOn, released at mOff (the first release of its key
// after it that no earlier press took); held by the pedal until mEnd at the earliest, mLatestEnd at
// the latest (the pedal's full ring lets the oldest note-off go, but first those whose presses the
// engine has ended otherwise: which ones, only the engine knows).
struct Note
{
    int mKey;
    size_t mOn;
    size_t mOff;
    size_t mEnd;
    size_t mLatestEnd;
    bool mOnScreen;
    bool mStealable = false; // another key may take its voice (more keys sounding than voices)
};

struct Session
{
    double mRate = 48000.0;
    int mFixedFrames = 0; // 0: every host block of a random size
    int mMaxFrames = 4096;
    int mStartArpeggiator = 0;
    bool mStartMono = false;
    float mStartLimit = 0.5f;
    std::vector<Event> mEvents;
    size_t mLength = 0; // samples of the session before every key is let go
};

constexpr double kWindow = 0.12;      // a held key is heard within every window this long
constexpr double kGrace = 0.15;       // after an engine event, the time it may take to play again
constexpr double kTail = 0.3;         // a released key is silent this long after its release
constexpr double kSettle = 0.03;      // a key sounds this long after its press
constexpr double kRelease = 0.1;      // a released key is quiet this long after its release
constexpr double kHeard = 0.01;       // peak
constexpr double kToneHeard = 0.08;   // level of a key's own sine in a window
constexpr double kSilence = 1e-4;
// Samples within which two events may fall into one kernel block, where the key events come
// before the switches whatever their order.
constexpr size_t kNearBlock = 2 * kKernelBlockSize;
constexpr size_t kPedalRingHold = 31; // held note-offs before the pedal lets the oldest go

struct Figures
{
    int mSessions = 0;
    int mNotes = 0;
    int mOnScreenNotes = 0;
    int mKeyWindows = 0;   // a key judged by its own pitch in a window
    int mArpWindows = 0;   // the arpeggiator plays: some held key is heard
    int mShortNotes = 0;
    int mSilentWindows = 0;
    long mListChecks = 0;
};

// The sessions' sound: the sine, with VCO1 24 semitones up so that the sub-oscillator sounds an
// octave above the key (key 57 plays 440 Hz): keys a whole tone apart lie 29 Hz apart or more,
// well beyond a window's resolution. The arpeggiator at its fastest rate.
void SendSoakSound(EngineSoundRig& rig)
{
    rig.SendSineSound();
    rig.SetIndex(kVco1FreqCoarse, 48); // "+24"
    rig.Set(kArpeggiatorRate, 1.0f);
}

double KeyFrequency(int key)
{
    return 440.0 * std::pow(2.0, (key - 57) / 12.0);
}

Session MakeSession(std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto chance = [&](double p) { return unit(random) < p; };
    auto pick = [&](int n) { return static_cast<int>(unit(random) * n) % n; };
    Session s;
    const double rates[] = {8000.0, 22050.0, 44100.0, 48000.0, 48000.0, 96000.0, 192000.0, 384000.0};
    s.mRate = rates[pick(8)];
    const int sizes[] = {0, 0, 1, 16, 31, 32, 33, 64, 100, 256, 512, 1024, 4096};
    s.mFixedFrames = sizes[pick(13)];
    s.mMaxFrames = chance(0.5) ? 64 : 4096;
    if (s.mFixedFrames == 1 && s.mRate > 48000.0)
        s.mFixedFrames = 7; // a session of single frames at a high rate takes long to play
    s.mStartArpeggiator = chance(0.7) ? 0 : 1 + pick(2);
    s.mStartMono = chance(0.35);
    s.mStartLimit = chance(0.6) ? 0.5f : (chance(0.5) ? 0.0f : 1.0f);
    // In most sessions some keys are played on the on-screen keyboard and the others by the host;
    // a key never by both, so that its presses and releases keep one order.
    const double onScreenShare = chance(0.3) ? 0.0 : 0.2 + 0.6 * unit(random);
    std::vector<bool> onScreen(128, false);
    for (int key = 48; key <= 80; ++key)
        onScreen[static_cast<size_t>(key)] = chance(onScreenShare);

    const double seconds = 2.5;
    s.mLength = static_cast<size_t>(seconds * s.mRate);
    const auto at = [&](double t) { return static_cast<size_t>(t * s.mRate); };
    // Keys a whole tone apart from a small range, so that keys repeat and overlap; now and then the
    // key of one of the last notes struck again, while its press may still be down or held by the
    // pedal. Notes apart by a random gap whose mean is the session's, now and then a chord on one
    // sample; short, held and very short.
    std::vector<int> recent;
    const double meanGap = 0.03 + 0.6 * unit(random);
    for (double t = unit(random) * meanGap; t < seconds; t += -std::log(1.0 - unit(random)) * meanGap)
    {
        const int chord = chance(0.1) ? 2 + pick(chance(0.2) ? 15 : 3) : 1;
        const double length = chance(0.3) ? unit(random) * 0.003 : (chance(0.5) ? unit(random) * 0.1 : unit(random) * 0.8);
        for (int c = 0; c < chord; ++c)
        {
            int key = chord > 1 ? 48 + 2 * c : 48 + 2 * pick(12);
            if (chord == 1 && !recent.empty() && chance(0.25))
                key = recent[static_cast<size_t>(pick(static_cast<int>(recent.size())))];
            recent.insert(recent.begin(), key);
            recent.resize(std::min<size_t>(recent.size(), 3));
            const float velocity = static_cast<float>(0.3 + 0.7 * unit(random));
            const bool screen = onScreen[static_cast<size_t>(key)];
            s.mEvents.push_back({at(t), Kind::kNoteOn, key, velocity, screen});
            if (!chance(0.05)) // now and then a key is let go only at the end
                s.mEvents.push_back({std::max(at(t) + 1, at(t + length)), Kind::kNoteOff, key, 0.0f, screen});
        }
        if (chance(0.03))
        {
            const int key = 48 + pick(30);
            const bool screen = onScreen[static_cast<size_t>(key)];
            s.mEvents.push_back({at(unit(random) * seconds), Kind::kNoteOff, key, 0.0f, screen});
        }
    }
    // The pedal held through a passage or two, so that keys are let go and struck again under it.
    if (chance(0.5))
        for (int p = 1 + pick(2); p > 0; --p)
        {
            const double down = unit(random) * seconds;
            s.mEvents.push_back({at(down), Kind::kPedal, 0, 1.0f});
            s.mEvents.push_back({at(down + 0.3 + 0.9 * unit(random)), Kind::kPedal, 0, 0.0f});
        }
    // Now and then a passage under the pedal: keys tapped while it is down (from one to more than
    // the polyphony limit), then one of them struck again and held past the pedal's release.
    if (chance(0.35))
    {
        const double down = unit(random) * 1.2;
        const double gap = 0.02 + 0.06 * unit(random);
        std::vector<int> tapped(static_cast<size_t>(1 + pick(10)));
        double t = down + 0.01;
        for (int& key : tapped)
        {
            key = 48 + 2 * pick(12);
            const bool screen = onScreen[static_cast<size_t>(key)];
            s.mEvents.push_back({at(t), Kind::kNoteOn, key, static_cast<float>(0.3 + 0.7 * unit(random)), screen});
            s.mEvents.push_back({at(t + 0.5 * gap), Kind::kNoteOff, key, 0.0f, screen});
            t += gap;
        }
        const int again = tapped[static_cast<size_t>(pick(static_cast<int>(tapped.size())))];
        const bool screen = onScreen[static_cast<size_t>(again)];
        s.mEvents.push_back({at(t), Kind::kNoteOn, again, static_cast<float>(0.3 + 0.7 * unit(random)), screen});
        s.mEvents.push_back({at(t + 0.6 + 0.5 * unit(random)), Kind::kNoteOff, again, 0.0f, screen});
        s.mEvents.push_back({at(down), Kind::kPedal, 0, 1.0f});
        s.mEvents.push_back({at(t + 0.1 + 0.3 * unit(random)), Kind::kPedal, 0, 0.0f});
    }
    // Now and then a key of the on-screen keyboard right at a change of the voice settings that
    // restarts the slot: pressed a little before or after it, let go while the slot restarts or
    // held.
    std::vector<int> onScreenKeys;
    for (int key = 48; key <= 70; key += 2)
        if (onScreen[static_cast<size_t>(key)])
            onScreenKeys.push_back(key);
    if (!onScreenKeys.empty() && chance(0.3))
    {
        const double t = unit(random) * (seconds - 0.5);
        const int key = onScreenKeys[static_cast<size_t>(pick(static_cast<int>(onScreenKeys.size())))];
        const double press = t + 0.004 * (unit(random) - 0.5);
        const double length = chance(0.5) ? 0.01 * unit(random) : 0.3;
        s.mEvents.push_back({at(press), Kind::kNoteOn, key, static_cast<float>(0.3 + 0.7 * unit(random)), true});
        s.mEvents.push_back({at(press + length) + 1, Kind::kNoteOff, key, 0.0f, true});
        if (chance(0.5))
            s.mEvents.push_back({at(t), Kind::kMono, 0, s.mStartMono ? 0.0f : 1.0f});
        else
            s.mEvents.push_back({at(t), Kind::kLimit, 0, s.mStartLimit == 0.0f ? 1.0f : 0.0f});
    }
    // Engine events, half of them near a key event (within a kernel block or two).
    const int engineOps = pick(6);
    for (int i = 0; i < engineOps; ++i)
    {
        size_t sample = at(unit(random) * seconds);
        if (chance(0.5))
        {
            const Event& near = s.mEvents.empty()
                                    ? Event{sample, Kind::kNoteOn}
                                    : s.mEvents[static_cast<size_t>(pick(static_cast<int>(s.mEvents.size())))];
            const long shift = static_cast<long>(pick(80)) - 40;
            sample = static_cast<size_t>(std::max(0L, static_cast<long>(near.mSample) + shift));
        }
        const int which = pick(100);
        Event e{sample, Kind::kArpeggiator};
        if (which < 35)
            e = {sample, Kind::kArpeggiator, 0, static_cast<float>(pick(3))};
        else if (which < 60)
            e = {sample, Kind::kPedal, 0, static_cast<float>(pick(2))};
        else if (which < 68)
            e = {sample, Kind::kAllNotesOff};
        else if (which < 80)
            e = {sample, Kind::kMono, 0, static_cast<float>(pick(2))};
        else if (which < 86)
            e = {sample, Kind::kLimit, 0, chance(0.5) ? 0.0f : 1.0f};
        else if (which < 94)
            e = {sample, Kind::kState, 0, static_cast<float>(pick(4))};
        else
            e = {sample, Kind::kReactivate};
        s.mEvents.push_back(e);
    }
    std::stable_sort(s.mEvents.begin(), s.mEvents.end(),
                     [](const Event& a, const Event& b) { return a.mSample < b.mSample; });
    return s;
}

// The frames of each host block the session is played in.
std::vector<int> HostBlocks(const Session& s, uint32_t seed)
{
    std::mt19937 sizes(seed);
    std::uniform_int_distribution<int> anySize(1, s.mMaxFrames);
    std::vector<int> blocks;
    for (size_t played = 0; played < s.mLength;)
    {
        blocks.push_back(s.mFixedFrames ? s.mFixedFrames : anySize(sizes));
        played += static_cast<size_t>(blocks.back());
    }
    return blocks;
}

// The session as the engine meets it in these host blocks: an event sent before a host block at
// that block's start. A switch of the pedal or the arpeggiator is kept two kernel blocks from
// every note-off (in one kernel block the key events come first, whatever their order), a pedal
// switch two kernel blocks from the one before (the kernel takes the pedal's state once a block:
// down and up within one block is no switch), and the pedal out of every restart, whose keys the
// processor holds back behind it.
Session AsPlayed(Session s, const std::vector<int>& blocks, size_t grace)
{
    std::vector<size_t> starts;
    size_t start = 0;
    for (int frames : blocks)
    {
        starts.push_back(start);
        start += static_cast<size_t>(frames);
    }
    for (Event& e : s.mEvents)
        if (SentWithHostBlock(e))
            e.mSample = *(std::upper_bound(starts.begin(), starts.end(), e.mSample) - 1);
    std::vector<size_t> noteOffs;
    std::vector<size_t> restarts;
    for (const Event& e : s.mEvents)
    {
        if (e.mKind == Kind::kNoteOff)
            noteOffs.push_back(e.mSample);
        else if (IsRestart(e))
            restarts.push_back(e.mSample);
    }
    std::vector<size_t> pedals;
    for (Event& e : s.mEvents)
    {
        if (e.mKind != Kind::kPedal && e.mKind != Kind::kArpeggiator)
            continue;
        for (bool moved = true; moved && e.mSample < s.mLength;)
        {
            moved = false;
            for (size_t off : noteOffs)
                if (e.mSample + kNearBlock > off && off + kNearBlock > e.mSample)
                {
                    e.mSample = off + kNearBlock;
                    moved = true;
                }
            if (e.mKind == Kind::kPedal)
                for (size_t pedal : pedals)
                    if (e.mSample + kNearBlock > pedal && pedal + kNearBlock > e.mSample)
                    {
                        e.mSample = pedal + kNearBlock;
                        moved = true;
                    }
            if (e.mKind == Kind::kPedal)
                for (size_t restart : restarts)
                    if (e.mSample + kNearBlock > restart && e.mSample < restart + grace)
                    {
                        e.mSample = restart + grace;
                        moved = true;
                    }
        }
        if (e.mKind == Kind::kPedal)
            pedals.push_back(e.mSample);
    }
    s.mEvents.erase(std::remove_if(s.mEvents.begin(), s.mEvents.end(),
                                   [&](const Event& e) { return e.mSample >= s.mLength; }),
                    s.mEvents.end());
    std::stable_sort(s.mEvents.begin(), s.mEvents.end(),
                     [](const Event& a, const Event& b) { return a.mSample < b.mSample; });
    return s;
}

std::string Describe(const Session& s)
{
    std::ostringstream out;
    out << "rate " << s.mRate << ", frames " << (s.mFixedFrames ? std::to_string(s.mFixedFrames) : "random")
        << " (max " << s.mMaxFrames << "), start arp " << s.mStartArpeggiator << (s.mStartMono ? " MONO" : " POLY")
        << " limit " << s.mStartLimit << "\n";
    const char* names[] = {"on", "off", "arp", "pedal", "all-off", "mono", "limit", "state", "reactivate"};
    for (const Event& e : s.mEvents)
        out << "  " << e.mSample << " " << names[static_cast<int>(e.mKind)] << (e.mOnScreen ? " screen " : " ")
            << e.mKey << " " << e.mValue << "\n";
    return out.str();
}

// Saved states that a session restores while it plays: MONO, POLY limit 2, arpeggiator ON and
// HOLD, all with the sessions' sound.
std::vector<std::vector<uint8_t>> SavedStates()
{
    std::vector<std::vector<uint8_t>> states;
    for (int i = 0; i < 4; ++i)
    {
        EngineSoundRig source(48000.0);
        SendSoakSound(source);
        // Stored in the processor, as the controller's message stores it: the saved state holds it.
        const auto store = [&source](ParamId id, float normalized) {
            source.Processor().SetInternalValue(id, sizeof(normalized), &normalized);
        };
        if (i == 0)
            store(InternalParamIds::kMonoPoly, 0.0f);
        if (i == 1)
            store(InternalParamIds::kPolyphonyLimit, 0.0f);
        if (i >= 2)
            source.SetIndex(kArpeggiator, i - 1);
        source.Render(0.05);
        states.push_back(source.State());
    }
    return states;
}

// Level of a frequency in samples [from, to) of the louder channel: the amplitude of a sine of that
// frequency, under a Hann window. The window and the sine are stepped by rotation.
double ToneLevel(const Stereo& out, double rate, size_t from, size_t to, double frequency)
{
    to = std::min(to, out.mLeft.size());
    if (to <= from + 1)
        return 0.0;
    const std::complex<double> toneStep = std::polar(1.0, -2.0 * M_PI * frequency / rate);
    const std::complex<double> windowStep = std::polar(1.0, 2.0 * M_PI / static_cast<double>(to - from));
    double level = 0.0;
    for (const TestSupport::Signal* channel : {&out.mLeft, &out.mRight})
    {
        std::complex<double> tone = 1.0, window = 1.0, sum = 0.0;
        double weights = 0.0;
        for (size_t i = from; i < to; ++i)
        {
            const double w = 0.5 - 0.5 * window.real();
            sum += w * static_cast<double>((*channel)[i]) * tone;
            weights += w;
            tone *= toneStep;
            window *= windowStep;
        }
        level = std::max(level, 2.0 * std::abs(sum) / weights);
    }
    return level;
}

// What the session's model expects, and what the engine and the render show.
class Checker
{
public:
    explicit Checker(const Session& s) : mSession(s), mRate(s.mRate) { Model(); }

    // After a host block that ends at `at` (samples from the session's start): the slot's key list
    // is consistent and holds no key that is neither down, nor held by the pedal, nor in its
    // release (no voice sounds without a key that can end it). True when it finds a fault.
    bool CheckKeyList(const KeyboardEventList& list, size_t at, std::vector<std::string>& faults) const
    {
        if (!list.CheckConsistency())
        {
            faults.push_back("the slot's key list is inconsistent at " + std::to_string(at));
            return true;
        }
        // The arpeggiator plays its own notes, HOLD even of keys let go.
        if (ArpeggiatorPlaysWithin(at > Span(kTail + kGrace) ? at - Span(kTail + kGrace) : 0, at))
            return false;
        for (int i = list.First(); i >= 0; i = list.Next(i))
        {
            const int key = list.Item(i).mNote;
            if (!MayHoldKey(key, at))
            {
                faults.push_back("key " + std::to_string(key) + " is in the slot's list at " + std::to_string(at)
                                 + ", neither down, nor held by the pedal, nor in its release");
                return true;
            }
        }
        return false;
    }

    void Check(const Stereo& out, Figures& figures, std::vector<std::string>& faults) const
    {
        CheckHeldKeysHeard(out, figures, faults);
        CheckShortNotesHeard(out, figures, faults);
        CheckSilence(out, figures, faults);
    }

private:
    // The voice settings and the arpeggiator.
    struct Setting
    {
        bool mMono;
        int mVoices;      // of POLY
        int mArpeggiator; // 0 off, 1 ON, 2 HOLD
    };

    // What an engine event does to the keys held before it.
    enum class Effect
    {
        kNone,    // nothing: a setting changed to what it was, the arpeggiator switched off
        kRestart, // the slot restarts: the keys of earlier kernel blocks are let go; those of its own
                  // block and those met while it lasts are played once it runs again
        kReset,   // all notes off, or a restored state that restarts the slot: the keys of its own
                  // block may be let go too, and so may the on-screen keyboard's met while it lasts
        kMaybe,   // a restored state that restarts nothing, a reactivation, a switch between ON and
                  // HOLD: the keys may have been let go
    };

    struct EngineEvent
    {
        Event mEvent;
        Effect mEffect;
        Setting mAfter;
    };

    static int VoicesOf(float limit) { return limit == 0.0f ? 2 : limit == 1.0f ? 32 : 8; }

    // What the engine events up to a time did to a note's key.
    enum class Fate
    {
        kKept,    // the key still holds its note
        kUnsure,  // it may have been let go
        kDropped, // it was let go
    };

    size_t Span(double seconds) const { return static_cast<size_t>(seconds * mRate); }

    void Model()
    {
        // Presses and releases paired key by key on each keyboard (the host's, the on-screen
        // one), first in, first out; a release that no press of its keyboard waits for ends
        // nothing.
        std::vector<std::vector<size_t>> open(256);
        std::vector<int> noteOfOff(mSession.mEvents.size(), -1);
        for (size_t i = 0; i < mSession.mEvents.size(); ++i)
        {
            const Event& e = mSession.mEvents[i];
            std::vector<size_t>& presses = open[static_cast<size_t>(e.mKey + (e.mOnScreen ? 128 : 0))];
            if (e.mKind == Kind::kNoteOn)
                presses.push_back(e.mSample);
            else if (e.mKind == Kind::kNoteOff && !presses.empty())
            {
                noteOfOff[i] = static_cast<int>(mNotes.size());
                mNotes.push_back({e.mKey, presses.front(), e.mSample, e.mSample, e.mSample, e.mOnScreen});
                presses.erase(presses.begin());
            }
        }
        Setting setting{mSession.mStartMono, VoicesOf(mSession.mStartLimit), mSession.mStartArpeggiator};
        for (const Event& e : mSession.mEvents)
        {
            if (IsKeyEvent(e.mKind))
                continue;
            Setting after = setting;
            Effect effect = Effect::kNone;
            const int value = static_cast<int>(e.mValue);
            switch (e.mKind)
            {
            case Kind::kMono:
                after.mMono = value != 0;
                effect = after.mMono != setting.mMono ? Effect::kRestart : Effect::kNone;
                break;
            case Kind::kLimit:
                after.mVoices = VoicesOf(e.mValue);
                effect = after.mVoices != setting.mVoices ? Effect::kRestart : Effect::kNone;
                break;
            case Kind::kArpeggiator:
                after.mArpeggiator = value;
                if (value != 0)
                    effect = setting.mArpeggiator == 0 ? Effect::kRestart
                                                       : value != setting.mArpeggiator ? Effect::kMaybe : Effect::kNone;
                break;
            case Kind::kState:
                // The saved states: MONO; POLY with two voices; the arpeggiator ON; HOLD.
                after = {value == 0, value == 1 ? 2 : 8, value >= 2 ? value - 1 : 0};
                effect = after.mMono != setting.mMono || after.mVoices != setting.mVoices
                                 || (setting.mArpeggiator == 0 && after.mArpeggiator != 0)
                             ? Effect::kReset
                             : Effect::kMaybe;
                break;
            case Kind::kAllNotesOff:
                effect = Effect::kReset;
                break;
            case Kind::kReactivate:
                effect = Effect::kMaybe;
                break;
            default:
                break;
            }
            mEngineEvents.push_back({e, effect, after});
            setting = after;
        }
        for (size_t keyOfKeyboard = 0; keyOfKeyboard < open.size(); ++keyOfKeyboard)
            for (size_t on : open[keyOfKeyboard])
                mNotes.push_back({static_cast<int>(keyOfKeyboard % 128), on, mSession.mLength, mSession.mLength,
                                  mSession.mLength, keyOfKeyboard >= 128});
        HoldByPedal(noteOfOff);
        MarkStealable();
    }

    // The pedal holds the note-offs that come while it is down until it comes up (or the end); of
    // more than it holds it lets the oldest go. A restored state lets it up. A note-off that no
    // press waited for is not played: the pedal does not hold it.
    void HoldByPedal(const std::vector<int>& noteOfOff)
    {
        bool down = false;
        std::deque<int> held;         // notes
        std::vector<int> letGoEarly;  // notes whose note-offs the full ring may have let go
        const auto letUp = [&](size_t at) {
            for (int n : held)
                mNotes[static_cast<size_t>(n)].mEnd = at;
            for (int n : letGoEarly)
                mNotes[static_cast<size_t>(n)].mLatestEnd = at;
            held.clear();
            letGoEarly.clear();
            down = false;
        };
        for (size_t i = 0; i < mSession.mEvents.size(); ++i)
        {
            const Event& e = mSession.mEvents[i];
            if (e.mKind == Kind::kPedal)
            {
                if (e.mValue == 0.0f)
                    letUp(e.mSample);
                else
                    down = true;
            }
            else if (e.mKind == Kind::kState)
                letUp(e.mSample);
            else if (e.mKind == Kind::kNoteOff && down && noteOfOff[i] >= 0)
            {
                held.push_back(noteOfOff[i]);
                if (held.size() > kPedalRingHold)
                {
                    mNotes[static_cast<size_t>(held.front())].mEnd = e.mSample;
                    letGoEarly.push_back(held.front());
                    held.pop_front();
                }
            }
        }
        if (down)
            letUp(mSession.mLength);
        for (Note& n : mNotes)
            n.mLatestEnd = std::max(n.mLatestEnd, n.mEnd);
    }

    // When a key reaches the slot, as far as the order of keys goes: keys pressed within a kernel
    // block or two of each other may come in either order (the host's keys of a kernel block come
    // before the on-screen keyboard's), and so may keys met while the slot restarts (the processor
    // holds the host's back, the kernel the on-screen keyboard's): those all count as pressed with
    // the restart. A key the arpeggiator still holds when it is switched off reaches the keyboard
    // then, in the arpeggiator's own order.
    size_t OrderTime(const Note& n) const
    {
        for (const EngineEvent& engine : mEngineEvents)
        {
            const size_t at = engine.mEvent.mSample;
            if (engine.mEffect != Effect::kNone && n.mOn + kNearBlock >= at && n.mOn <= at + Span(kGrace))
                return at;
        }
        for (const EngineEvent& engine : mEngineEvents)
        {
            const size_t at = engine.mEvent.mSample;
            if (at > n.mOn && at <= n.mLatestEnd && engine.mAfter.mArpeggiator == 0 && at > 0
                && ArpeggiatorHoldsThrough(n.mOn + kNearBlock, at - 1))
                return at;
        }
        return n.mOn;
    }

    // A POLY note whose voice a later key may take (more keys sounding than the voices when that
    // key comes: a note held through a change of the limit, or by the arpeggiator, counts against
    // the voices then) is not expected heard; nor is one that another key pressed about as early
    // may take.
    void MarkStealable()
    {
        const size_t tail = Span(kTail);
        std::vector<size_t> order;
        for (const Note& n : mNotes)
            order.push_back(OrderTime(n));
        for (size_t i = 0; i < mNotes.size(); ++i)
        {
            Note& n = mNotes[i];
            for (size_t j = 0; j < mNotes.size(); ++j)
            {
                const Note& other = mNotes[j];
                if (j == i || order[j] + kNearBlock <= order[i] || other.mOn > n.mLatestEnd)
                    continue;
                const int voices = PolyVoicesAt(order[j]);
                if (voices == 0)
                    continue;
                int sounding = 0;
                for (size_t k = 0; k < mNotes.size(); ++k)
                    if (order[k] <= order[j] + kNearBlock && mNotes[k].mLatestEnd + tail >= other.mOn)
                        ++sounding;
                if (sounding > voices)
                {
                    n.mStealable = true;
                    break;
                }
            }
        }
    }

    // What the engine events up to a time did to a note's key (Effect).
    Fate FateAt(const Note& n, size_t at) const
    {
        Fate fate = Fate::kKept;
        for (const EngineEvent& engine : mEngineEvents)
        {
            const size_t e = engine.mEvent.mSample;
            if (e > at)
                break;
            const bool reset = engine.mEffect == Effect::kReset;
            const bool onScreenMet = n.mOnScreen && n.mOn <= e + Span(kGrace);
            switch (engine.mEffect)
            {
            case Effect::kNone:
                break;
            case Effect::kRestart:
            case Effect::kReset:
                // The arpeggiator keeps its keys through a restart that leaves it on, and through
                // all notes off (which lets the voices go, not the keys): they come back to the
                // keyboard when it is switched off.
                if (n.mOn + kNearBlock < e && ArpeggiatorHoldsThrough(n.mOn, e))
                    break;
                // Switched on just after the press, maybe in its kernel block: the press may have
                // gone to it.
                if (n.mOn + kNearBlock < e && ArpeggiatorHoldsThrough(n.mOn + kNearBlock, e))
                {
                    fate = Fate::kUnsure;
                    break;
                }
                if (n.mOn + kNearBlock < e)
                    return Fate::kDropped;
                if (n.mOn < e || (reset && (n.mOn <= e + kNearBlock || onScreenMet)))
                    fate = Fate::kUnsure;
                break;
            case Effect::kMaybe:
                if (n.mOn <= e + kNearBlock || onScreenMet)
                    fate = Fate::kUnsure;
                break;
            }
        }
        return fate;
    }

    // The setting in force at a sample.
    Setting SettingAt(size_t sample) const
    {
        Setting setting{mSession.mStartMono, VoicesOf(mSession.mStartLimit), mSession.mStartArpeggiator};
        for (const EngineEvent& engine : mEngineEvents)
        {
            if (engine.mEvent.mSample > sample)
                break;
            setting = engine.mAfter;
        }
        return setting;
    }

    // The voices of POLY at a sample (0 in MONO).
    int PolyVoicesAt(size_t sample) const
    {
        const Setting setting = SettingAt(sample);
        return setting.mMono ? 0 : setting.mVoices;
    }

    int ArpeggiatorAt(size_t sample) const { return SettingAt(sample).mArpeggiator; }

    // On from a press to an engine event and through it (a switch between ON and HOLD included).
    bool ArpeggiatorHoldsThrough(size_t on, size_t at) const
    {
        if (ArpeggiatorAt(on) == 0)
            return false;
        for (const EngineEvent& engine : mEngineEvents)
            if (engine.mEvent.mSample > on && engine.mEvent.mSample <= at && engine.mAfter.mArpeggiator == 0)
                return false;
        return true;
    }

    bool ArpeggiatorPlaysWithin(size_t from, size_t to) const
    {
        if (ArpeggiatorAt(from) != 0)
            return true;
        for (const EngineEvent& engine : mEngineEvents)
            if (engine.mEvent.mSample >= from && engine.mEvent.mSample <= to && engine.mAfter.mArpeggiator != 0)
                return true;
        return false;
    }

    // An engine event other than the pedal near a span.
    bool EngineEventIn(size_t from, size_t to) const
    {
        for (const EngineEvent& engine : mEngineEvents)
        {
            const size_t at = engine.mEvent.mSample;
            if (engine.mEvent.mKind != Kind::kPedal && at + kNearBlock >= from && at <= to + kNearBlock)
                return true;
        }
        return false;
    }

    // A press of the key is down at the time, held by the pedal or in its release (longer when an
    // engine event may have delayed it).
    bool MayHoldKey(int key, size_t at) const
    {
        for (const Note& n : mNotes)
        {
            if (n.mKey != key || n.mOn > at)
                continue;
            // Held to the session's end: let go only once its last host block, which may reach
            // past the end, has played.
            if (n.mLatestEnd >= mSession.mLength)
                return true;
            size_t until = n.mLatestEnd + Span(kTail);
            if (EngineEventIn(n.mOn, until))
                until += Span(kGrace);
            if (at <= until)
                return true;
        }
        return false;
    }

    // Held from before the window (by its key or the pedal) to its end, and kept by the engine.
    bool HeldThrough(const Note& n, size_t from, size_t to) const
    {
        return n.mOn + Span(kSettle) <= from && n.mEnd >= to && FateAt(n, to) == Fate::kKept;
    }

    // Every window in which keys are held, pressed long enough before it, and no engine event other
    // than the pedal came shortly before: in POLY each such key is heard by its own pitch, unless a
    // later key may have taken its voice; in MONO the key pressed last among those held, when no
    // key comes or goes in the window; while the arpeggiator plays, some held key.
    void CheckHeldKeysHeard(const Stereo& out, Figures& figures, std::vector<std::string>& faults) const
    {
        const size_t window = Span(kWindow);
        for (size_t from = Span(kGrace); from + window <= mSession.mLength; from += Span(0.03))
        {
            const size_t to = from + window;
            if (EngineEventIn(from - Span(kGrace), to))
                continue;
            const std::string span = " from " + std::to_string(from) + " to " + std::to_string(to);
            if (ArpeggiatorAt(from) != 0)
            {
                if (std::none_of(mNotes.begin(), mNotes.end(), [&](const Note& n) { return HeldThrough(n, from, to); }))
                    continue;
                ++figures.mArpWindows;
                if (PeakIn(out, from, to) <= kHeard)
                    faults.push_back("the arpeggiator plays no held key" + span);
                continue;
            }
            std::set<int> keys;
            if (PolyVoicesAt(from) == 0)
            {
                const int key = MonoKey(from, to);
                if (key >= 0)
                    keys.insert(key);
            }
            else
            {
                for (const Note& n : mNotes)
                    if (!n.mStealable && HeldThrough(n, from, to) && PressesSounding(n.mKey, from, to) == 1)
                        keys.insert(n.mKey);
            }
            for (int key : keys)
            {
                ++figures.mKeyWindows;
                const double level = ToneLevel(out, mRate, from, to, KeyFrequency(key));
                if (level <= kToneHeard)
                    faults.push_back("key " + std::to_string(key) + " is held and not heard" + span + " (level "
                                     + std::to_string(level) + ")");
            }
        }
    }

    // Presses of a key that may sound in a window, each with a voice of its own: voices of one
    // pitch add up to any level, silence included, so a key is judged by its pitch only while one
    // press of it sounds.
    int PressesSounding(int key, size_t from, size_t to) const
    {
        int presses = 0;
        for (const Note& n : mNotes)
            if (n.mKey == key && n.mOn <= to && n.mLatestEnd + Span(kRelease) >= from
                && FateAt(n, from) != Fate::kDropped)
                ++presses;
        return presses;
    }

    // MONO: the key that sounds through the window, or -1 when that is not clear (a key comes or
    // goes in it or shortly before, a held key may have been let go by an engine event, the last
    // press may have met an engine event, or came so close to another that they may have reached
    // the slot in either order, or a held key was pressed while the arpeggiator played: its
    // switch-off hands the keys back in its own order).
    int MonoKey(size_t from, size_t to) const
    {
        std::vector<const Note*> held;
        for (const Note& n : mNotes)
        {
            if (n.mOn > to || n.mLatestEnd + Span(kSettle) < from)
                continue;
            if (n.mOn + Span(kSettle) > from || n.mEnd < to)
                return -1;
            const Fate fate = FateAt(n, to);
            if (fate == Fate::kUnsure || (fate == Fate::kKept && ArpeggiatorAt(n.mOn) != 0))
                return -1;
            if (fate == Fate::kKept)
                held.push_back(&n);
        }
        if (held.empty())
            return -1;
        const Note* last = *std::max_element(held.begin(), held.end(),
                                             [](const Note* a, const Note* b) { return a->mOn < b->mOn; });
        for (const Note* n : held)
            if (n != last && n->mOn + kNearBlock > last->mOn)
                return -1;
        if (EngineEventIn(last->mOn - std::min(last->mOn, Span(kGrace)), last->mOn))
            return -1;
        return last->mKey;
    }

    static double PeakIn(const Stereo& out, size_t from, size_t to)
    {
        double peak = 0.0;
        to = std::min(to, out.mLeft.size());
        for (size_t i = from; i < to; ++i)
            peak = std::max({peak, static_cast<double>(std::abs(out.mLeft[i])),
                             static_cast<double>(std::abs(out.mRight[i]))});
        return peak;
    }

    // A note alone (no other key for a while around it, the arpeggiator off, no engine event)
    // is heard, however short.
    void CheckShortNotesHeard(const Stereo& out, Figures& figures, std::vector<std::string>& faults) const
    {
        const size_t before = Span(kTail);
        const size_t after = Span(0.06);
        for (const Note& n : mNotes)
        {
            if (n.mOn < before || n.mEnd + after > mSession.mLength)
                continue;
            if (EngineEventIn(n.mOn - before, n.mEnd + after) || ArpeggiatorAt(n.mOn) != 0)
                continue;
            bool alone = true;
            for (const Note& other : mNotes)
                if (&other != &n && other.mOn <= n.mEnd + after && other.mLatestEnd + before >= n.mOn)
                    alone = false;
            if (!alone)
                continue;
            ++figures.mShortNotes;
            if (PeakIn(out, n.mOn, n.mEnd + after) <= kHeard)
                faults.push_back("key " + std::to_string(n.mKey) + " at " + std::to_string(n.mOn) + " ("
                                 + std::to_string(n.mOff - n.mOn) + " samples) is not heard");
        }
    }

    // Every key up, the pedal holding nothing, HOLD off, for a while: silence.
    void CheckSilence(const Stereo& out, Figures& figures, std::vector<std::string>& faults) const
    {
        const size_t window = Span(0.05);
        for (size_t from = Span(kTail); from + window <= mSession.mLength; from += window)
        {
            const size_t to = from + window;
            bool quiet = ArpeggiatorAt(from - Span(kTail)) != 2;
            for (const EngineEvent& engine : mEngineEvents)
                if (engine.mEvent.mSample >= from - Span(kTail) && engine.mEvent.mSample <= to
                    && engine.mAfter.mArpeggiator == 2)
                    quiet = false;
            for (const Note& n : mNotes)
                if (n.mOn <= to && n.mLatestEnd + Span(kTail) >= from)
                    quiet = false;
            if (!quiet)
                continue;
            ++figures.mSilentWindows;
            if (PeakIn(out, from, to) >= kSilence)
                faults.push_back("a note sounds from " + std::to_string(from) + " with every key up");
        }
    }

    const Session& mSession;
    double mRate;
    std::vector<Note> mNotes;
    std::vector<EngineEvent> mEngineEvents;
};

void SendKey(EngineSoundRig& rig, const Event& e, int32_t offset)
{
    const bool down = e.mKind == Kind::kNoteOn;
    if (e.mOnScreen)
        rig.SetInternal(InternalParamIds::kFirstNoteStatus + static_cast<ParamId>(e.mKey), down ? e.mValue : 0.0f);
    else if (down)
        rig.NoteOn(e.mKey, e.mValue, offset);
    else
        rig.NoteOff(e.mKey, offset);
}

// Plays a session (as played in its host blocks) and checks it; the faults found (none: it holds).
std::vector<std::string> Play(const Session& s, const std::vector<int>& blocks,
                              const std::vector<std::vector<uint8_t>>& states, Figures& figures)
{
    std::vector<std::string> faults;
    const Checker checker(s);
    TestSupport::AssertCapture reports;
    EngineSoundRig rig(s.mRate, 120.0, std::max(s.mFixedFrames, 1));
    SendSoakSound(rig);
    rig.SetIndex(kArpeggiator, s.mStartArpeggiator);
    rig.SetInternal(InternalParamIds::kMonoPoly, s.mStartMono ? 0.25f : 0.75f);
    rig.SetInternal(InternalParamIds::kPolyphonyLimit, s.mStartLimit);
    rig.Render(0.1);
    const size_t start = rig.Position();
    const KeyboardEventList& keyList = TestSupport::KernelOf(rig).KeyEvents(0);

    Stereo out;
    std::vector<std::vector<bool>> down(128); // presses of a key still down, by source
    size_t next = 0;
    bool listFault = false;
    for (int frames : blocks)
    {
        const size_t from = rig.Position() - start;
        const size_t to = from + static_cast<size_t>(frames);
        for (; next < s.mEvents.size() && s.mEvents[next].mSample < to; ++next)
        {
            const Event& e = s.mEvents[next];
            const int32_t offset = static_cast<int32_t>(e.mSample - from);
            std::vector<bool>& presses = down[static_cast<size_t>(e.mKey)];
            switch (e.mKind)
            {
            case Kind::kNoteOn:
                SendKey(rig, e, offset);
                presses.push_back(e.mOnScreen);
                break;
            case Kind::kNoteOff:
                SendKey(rig, e, offset);
                if (!presses.empty())
                    presses.erase(presses.begin());
                break;
            case Kind::kArpeggiator:
                rig.SetIndex(kArpeggiator, static_cast<int>(e.mValue), offset);
                break;
            case Kind::kPedal:
                rig.SetIndex(kSustain, static_cast<int>(e.mValue), offset);
                break;
            case Kind::kAllNotesOff:
                rig.Set(kAllNotesOff, 1.0f, offset);
                break;
            case Kind::kMono:
                rig.SetInternal(InternalParamIds::kMonoPoly, e.mValue != 0.0f ? 0.25f : 0.75f);
                break;
            case Kind::kLimit:
                rig.SetInternal(InternalParamIds::kPolyphonyLimit, e.mValue);
                break;
            case Kind::kState:
                rig.Restore(states[static_cast<size_t>(e.mValue)]);
                break;
            case Kind::kReactivate:
                rig.Reactivate();
                break;
            }
        }
        const Stereo block = rig.RenderFrames(frames);
        out.mLeft.insert(out.mLeft.end(), block.mLeft.begin(), block.mLeft.end());
        out.mRight.insert(out.mRight.end(), block.mRight.begin(), block.mRight.end());
        if (!listFault)
        {
            listFault = checker.CheckKeyList(keyList, to, faults);
            ++figures.mListChecks;
        }
    }
    // Every key up, as often as it is down, the pedal up, the arpeggiator off.
    for (int key = 0; key < 128; ++key)
        for (bool onScreen : down[static_cast<size_t>(key)])
        {
            SendKey(rig, {0, Kind::kNoteOff, key, 0.0f, onScreen}, 0);
            rig.RenderFrames(1);
        }
    rig.SetIndex(kSustain, 0);
    rig.SetIndex(kArpeggiator, 0);
    rig.Render(kTail + 0.1);
    if (Peak(rig.Render(0.1)) >= kSilence)
        faults.push_back("a note rings on after every key is up");

    checker.Check(out, figures, faults);
    if (reports.Count() > 0)
        faults.push_back(std::string("reported: ") + reports.Reports()[0].mExpression);
    const std::vector<std::string> held = TestSupport::NotesStillHeld(rig);
    faults.insert(faults.end(), held.begin(), held.end());
    ++figures.mSessions;
    for (const Event& e : s.mEvents)
        if (e.mKind == Kind::kNoteOn)
        {
            ++figures.mNotes;
            figures.mOnScreenNotes += e.mOnScreen ? 1 : 0;
        }
    return faults;
}

// By hand: the smallest session found by taking events out while it still fails.
Session Reduce(Session s, const std::vector<int>& blocks, const std::vector<std::vector<uint8_t>>& states)
{
    Figures ignored;
    for (size_t chunk = s.mEvents.size() / 2; chunk >= 1; chunk /= 2)
    {
        for (size_t i = 0; i + chunk <= s.mEvents.size();)
        {
            Session fewer = s;
            fewer.mEvents.erase(fewer.mEvents.begin() + static_cast<long>(i),
                                fewer.mEvents.begin() + static_cast<long>(i + chunk));
            if (!Play(fewer, blocks, states, ignored).empty())
                s = fewer;
            else
                i += chunk;
        }
        if (chunk == 1)
            break;
    }
    return s;
}

TEST(KeyEventSoak, RandomSessionsLoseNoKeyAndLeaveNoNoteRinging)
{
    // A fixed seed and a few dozen sessions; SYLO_SOAK_SESSIONS and SYLO_SOAK_SEED play more by hand.
    const char* sessionsText = std::getenv("SYLO_SOAK_SESSIONS");
    const char* seedText = std::getenv("SYLO_SOAK_SEED");
    const int sessions = sessionsText ? std::atoi(sessionsText) : 24;
    const uint32_t firstSeed = seedText ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 52u;
    const std::vector<std::vector<uint8_t>> states = SavedStates();
    Figures figures;
    for (int i = 0; i < sessions; ++i)
    {
        const uint32_t seed = firstSeed + static_cast<uint32_t>(i);
        std::mt19937 random(seed);
        const Session made = MakeSession(random);
        const std::vector<int> blocks = HostBlocks(made, seed);
        const Session session = AsPlayed(made, blocks, static_cast<size_t>(kGrace * made.mRate));
        const std::vector<std::string> faults = Play(session, blocks, states, figures);
        if (faults.empty())
            continue;
        std::string text;
        for (const std::string& fault : faults)
            text += fault + "\n";
        ADD_FAILURE() << "seed " << seed << ": " << text << Describe(session);
        if (std::getenv("SYLO_SOAK_REDUCE"))
        {
            const Session reduced = Reduce(session, blocks, states);
            Figures ignored;
            std::printf("reduced:\n%s", Describe(reduced).c_str());
            for (const std::string& fault : Play(reduced, blocks, states, ignored))
                std::printf("  %s\n", fault.c_str());
        }
    }
    std::printf("%d sessions, %d notes (%d on the on-screen keyboard), %d key windows heard by pitch, %d windows "
                "of the arpeggiator heard, %d short notes alone heard, %d silent windows, %ld key list checks\n",
                figures.mSessions, figures.mNotes, figures.mOnScreenNotes, figures.mKeyWindows, figures.mArpWindows,
                figures.mShortNotes, figures.mSilentWindows, figures.mListChecks);
}
} // namespace
} // namespace Sylo
