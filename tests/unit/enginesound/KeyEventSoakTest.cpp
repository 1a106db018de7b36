// Random sessions of keys and engine events, heard through the processor: host notes at any sample
// offset (short, long, repeated and overlapping on one key, note-offs without note-ons), the
// arpeggiator switched between off, ON and HOLD and the sustain pedal at any offset of a host
// block, all notes off, the play mode and the polyphony limit changed, states restored and the
// processor reactivated while keys are held, at rates of 8 kHz to 384 kHz and host blocks of 1 to
// 4096 frames, fixed or varying. After each session: a key held long enough is heard, a short
// note alone is heard, nothing sounds once every key and the pedal are up, and at the end the key
// list and the arpeggiator are empty, no voice sounds, nothing was reported.
#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/SyloVoice.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloProgram.h"
#include "src/StaticLib/SyloParamIds.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/enginesound/EngineSoundRig.h"
#include "WrapperLib/src/Params/ParamIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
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
    float mValue = 0.0f;
};

bool IsKeyEvent(Kind kind)
{
    return kind == Kind::kNoteOn || kind == Kind::kNoteOff;
}

// A host note as a musician played it: pressed at mOn, released at mOff; held by the pedal until
// mEnd.
struct Note
{
    int mKey;
    size_t mOn;
    size_t mOff;
    size_t mEnd;
    bool mOverlapped = false; // another press of the key overlaps it, or another key may take its voice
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
constexpr double kHeard = 0.01;
constexpr double kSilence = 1e-4;

struct Figures
{
    int mSessions = 0;
    int mNotes = 0;
    int mHeardWindows = 0;
    int mShortNotes = 0;
    int mSilentWindows = 0;
};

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

    const double seconds = 2.5;
    s.mLength = static_cast<size_t>(seconds * s.mRate);
    const auto at = [&](double t) { return static_cast<size_t>(t * s.mRate); };
    // Keys from a small range, so that keys repeat and overlap: notes apart by a random gap whose
    // mean is the session's, now and then a chord on one sample; short, held and very short.
    const double meanGap = 0.03 + 0.6 * unit(random);
    for (double t = unit(random) * meanGap; t < seconds; t += -std::log(1.0 - unit(random)) * meanGap)
    {
        const int chord = chance(0.1) ? 2 + pick(chance(0.2) ? 15 : 3) : 1;
        const double length = chance(0.3) ? unit(random) * 0.003 : (chance(0.5) ? unit(random) * 0.1 : unit(random) * 0.8);
        for (int c = 0; c < chord; ++c)
        {
            const int key = chord > 1 ? 48 + 2 * c : 48 + pick(12) * (chance(0.8) ? 1 : 2);
            const float velocity = static_cast<float>(0.3 + 0.7 * unit(random));
            s.mEvents.push_back({at(t), Kind::kNoteOn, key, velocity});
            if (!chance(0.05)) // now and then a key is let go only at the end
                s.mEvents.push_back({std::max(at(t) + 1, at(t + length)), Kind::kNoteOff, key, 0.0f});
        }
        if (chance(0.03))
            s.mEvents.push_back({at(unit(random) * seconds), Kind::kNoteOff, 48 + pick(30), 0.0f});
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

std::string Describe(const Session& s)
{
    std::ostringstream out;
    out << "rate " << s.mRate << ", frames " << (s.mFixedFrames ? std::to_string(s.mFixedFrames) : "random")
        << " (max " << s.mMaxFrames << "), start arp " << s.mStartArpeggiator << (s.mStartMono ? " MONO" : " POLY")
        << " limit " << s.mStartLimit << "\n";
    const char* names[] = {"on", "off", "arp", "pedal", "all-off", "mono", "limit", "state", "reactivate"};
    for (const Event& e : s.mEvents)
        out << "  " << e.mSample << " " << names[static_cast<int>(e.mKind)] << " " << e.mKey << " " << e.mValue
            << "\n";
    return out.str();
}

// Saved states that a session restores while it plays: MONO, POLY limit 2, arpeggiator ON and
// HOLD, all with the plain sound.
std::vector<std::vector<uint8_t>> SavedStates()
{
    std::vector<std::vector<uint8_t>> states;
    for (int i = 0; i < 4; ++i)
    {
        EngineSoundRig source(48000.0);
        source.SendPlainSound();
        source.Set(kArpeggiatorRate, 1.0f);
        if (i == 0)
            source.SetInternal(InternalParamIds::kMonoPoly, 0.25f);
        if (i == 1)
            source.SetInternal(InternalParamIds::kPolyphonyLimit, 0.0f);
        if (i >= 2)
            source.SetIndex(kArpeggiator, i - 1);
        source.Render(0.05);
        states.push_back(source.State());
    }
    return states;
}

// What the session's model expects, and what the render shows.
class Checker
{
public:
    Checker(const Session& s, const Stereo& out) : mSession(s), mOut(out), mRate(s.mRate) { Model(); }

    void Check(Figures& figures, std::vector<std::string>& faults)
    {
        CheckHeldKeysHeard(figures, faults);
        CheckShortNotesHeard(figures, faults);
        CheckSilence(figures, faults);
    }

private:
    size_t Span(double seconds) const { return static_cast<size_t>(seconds * mRate); }
    static bool IsRestart(const Event& e)
    {
        // Events after which keys held before them are not expected to sound: the slot restarts
        // or lets its keys go. The arpeggiator's switch-off and the pedal hand keys over instead.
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

    void Model()
    {
        // Pedal and arpeggiator as step functions; notes paired press to release, oldest first.
        bool pedal = false;
        int arpeggiator = mSession.mStartArpeggiator;
        std::vector<std::vector<size_t>> open(128);
        for (const Event& e : mSession.mEvents)
        {
            if (e.mKind == Kind::kNoteOn)
                open[e.mKey].push_back(e.mSample);
            else if (e.mKind == Kind::kNoteOff && !open[e.mKey].empty())
            {
                mNotes.push_back({e.mKey, open[e.mKey].front(), e.mSample, e.mSample});
                open[e.mKey].erase(open[e.mKey].begin());
            }
            else if (e.mKind == Kind::kPedal)
                pedal = e.mValue != 0.0f;
            else if (e.mKind == Kind::kArpeggiator)
                arpeggiator = static_cast<int>(e.mValue);
            else if (e.mKind == Kind::kState)
                arpeggiator = e.mValue >= 2.0f ? static_cast<int>(e.mValue) - 1 : 0;
            if (!IsKeyEvent(e.mKind))
                mEngineEvents.push_back(e);
            (void)pedal;
        }
        for (int key = 0; key < 128; ++key)
            for (size_t on : open[key])
                mNotes.push_back({key, on, mSession.mLength, mSession.mLength});
        // The pedal holds a note released while it is down until it comes up (or the end).
        for (Note& n : mNotes)
        {
            bool down = false;
            for (const Event& e : mSession.mEvents)
            {
                if (e.mSample > n.mOff)
                {
                    if (down && e.mKind == Kind::kPedal && e.mValue == 0.0f)
                    {
                        n.mEnd = e.mSample;
                        down = false;
                        break;
                    }
                    continue;
                }
                if (e.mKind == Kind::kPedal)
                    down = e.mValue != 0.0f;
            }
            if (down)
                n.mEnd = mSession.mLength;
        }
        (void)arpeggiator;
        // Which press a note-off ends is a matter of the play mode when presses of one key overlap
        // (and an arpeggiator switched on lets the older go): such notes are not expected heard.
        // Nor is a POLY note whose voice a later key may take (more keys sounding than voices).
        const size_t tail = Span(kTail);
        for (Note& n : mNotes)
        {
            const int voices = PolyVoicesAt(n.mOn);
            for (const Note& other : mNotes)
            {
                if (&other == &n)
                    continue;
                if (other.mKey == n.mKey && other.mOn <= n.mEnd && other.mEnd >= n.mOn)
                    n.mOverlapped = true;
                if (voices > 0 && other.mOn > n.mOn && other.mOn <= n.mEnd)
                {
                    int sounding = 0;
                    for (const Note& m : mNotes)
                        if (m.mOn <= other.mOn && m.mEnd + tail >= other.mOn)
                            ++sounding;
                    if (sounding > voices)
                        n.mOverlapped = true;
                }
            }
        }
    }

    // The voices of POLY at a sample (0 in MONO); a restored state counts as two.
    int PolyVoicesAt(size_t sample) const
    {
        bool mono = mSession.mStartMono;
        float limit = mSession.mStartLimit;
        for (const Event& e : mSession.mEvents)
        {
            if (e.mSample > sample)
                break;
            if (e.mKind == Kind::kMono)
                mono = e.mValue != 0.0f;
            else if (e.mKind == Kind::kLimit)
                limit = e.mValue;
            else if (e.mKind == Kind::kState)
            {
                mono = e.mValue == 0.0f;
                limit = 0.0f;
            }
        }
        return mono ? 0 : limit == 0.0f ? 2 : limit == 1.0f ? 32 : 8;
    }

    int ArpeggiatorAt(size_t sample) const
    {
        int arpeggiator = mSession.mStartArpeggiator;
        for (const Event& e : mEngineEvents)
        {
            if (e.mSample > sample)
                break;
            if (e.mKind == Kind::kArpeggiator)
                arpeggiator = static_cast<int>(e.mValue);
            else if (e.mKind == Kind::kState)
                arpeggiator = e.mValue >= 2.0f ? static_cast<int>(e.mValue) - 1 : 0;
        }
        return arpeggiator;
    }

    bool EngineEventIn(size_t from, size_t to, bool restartsOnly) const
    {
        for (const Event& e : mEngineEvents)
            if (e.mSample + 64 >= from && e.mSample <= to + 64 && (!restartsOnly || IsRestart(e)))
                return true;
        return false;
    }

    double PeakIn(size_t from, size_t to) const
    {
        double peak = 0.0;
        to = std::min(to, mOut.mLeft.size());
        for (size_t i = from; i < to; ++i)
            peak = std::max({peak, static_cast<double>(std::abs(mOut.mLeft[i])),
                             static_cast<double>(std::abs(mOut.mRight[i]))});
        return peak;
    }

    // Every window in which a key is held, pressed long enough before it and after the last
    // restart, and no engine event came shortly before: something sounds.
    void CheckHeldKeysHeard(Figures& figures, std::vector<std::string>& faults)
    {
        const size_t window = Span(kWindow);
        for (size_t from = Span(kGrace); from + window <= mSession.mLength; from += Span(0.03))
        {
            const size_t to = from + window;
            if (EngineEventIn(from - Span(kGrace), to, false))
                continue;
            bool expected = false;
            for (const Note& n : mNotes)
                if (!n.mOverlapped && n.mOn + Span(0.03) <= from && n.mEnd >= to && !EngineEventIn(n.mOn, to, true))
                    expected = true;
            if (!expected)
                continue;
            ++figures.mHeardWindows;
            if (PeakIn(from, to) <= kHeard)
                faults.push_back("a held key is not heard from " + std::to_string(from) + " to " + std::to_string(to));
        }
    }

    // A note alone (no other key for a while around it, the arpeggiator off, no engine event)
    // is heard, however short.
    void CheckShortNotesHeard(Figures& figures, std::vector<std::string>& faults)
    {
        const size_t before = Span(kTail);
        const size_t after = Span(0.06);
        for (const Note& n : mNotes)
        {
            if (n.mOverlapped || n.mOn < before || n.mEnd + after > mSession.mLength)
                continue;
            if (EngineEventIn(n.mOn - before, n.mEnd + after, false) || ArpeggiatorAt(n.mOn) != 0)
                continue;
            bool alone = true;
            for (const Note& other : mNotes)
                if (&other != &n && other.mOn <= n.mEnd + after && other.mEnd + before >= n.mOn)
                    alone = false;
            if (!alone)
                continue;
            ++figures.mShortNotes;
            if (PeakIn(n.mOn, n.mEnd + after) <= kHeard)
                faults.push_back("key " + std::to_string(n.mKey) + " at " + std::to_string(n.mOn) + " ("
                                 + std::to_string(n.mOff - n.mOn) + " samples) is not heard");
        }
    }

    // Every key up, the pedal holding nothing, HOLD off, for a while: silence.
    void CheckSilence(Figures& figures, std::vector<std::string>& faults)
    {
        const size_t window = Span(0.05);
        for (size_t from = Span(kTail); from + window <= mSession.mLength; from += window)
        {
            const size_t to = from + window;
            bool quiet = ArpeggiatorAt(from - Span(kTail)) != 2;
            for (const Event& e : mEngineEvents)
                if (e.mSample >= from - Span(kTail) && e.mSample <= to && ArpeggiatorAt(e.mSample) == 2)
                    quiet = false;
            for (const Note& n : mNotes)
                if (n.mOn <= to && n.mEnd + Span(kTail) >= from)
                    quiet = false;
            if (!quiet)
                continue;
            ++figures.mSilentWindows;
            if (PeakIn(from, to) >= kSilence)
                faults.push_back("a note sounds from " + std::to_string(from) + " with every key up");
        }
    }

    const Session& mSession;
    const Stereo& mOut;
    double mRate;
    std::vector<Note> mNotes;
    std::vector<Event> mEngineEvents;
};

SoftwareAudioKernel& KernelOf(EngineSoundRig& rig)
{
    return *static_cast<SoftwareAudioKernel*>(rig.Processor().GetKernel());
}

// Plays a session and checks it; the faults found (none: it holds).
std::vector<std::string> Play(const Session& s, const std::vector<std::vector<uint8_t>>& states, uint32_t seed,
                              Figures& figures)
{
    std::vector<std::string> faults;
    TestSupport::AssertCapture reports;
    EngineSoundRig rig(s.mRate, 120.0, std::max(s.mFixedFrames, 1));
    rig.SendPlainSound();
    rig.Set(kArpeggiatorRate, 1.0f);
    rig.SetIndex(kArpeggiator, s.mStartArpeggiator);
    rig.SetInternal(InternalParamIds::kMonoPoly, s.mStartMono ? 0.25f : 0.75f);
    rig.SetInternal(InternalParamIds::kPolyphonyLimit, s.mStartLimit);
    rig.Render(0.1);
    const size_t start = rig.Position();

    std::mt19937 sizes(seed);
    std::uniform_int_distribution<int> anySize(1, s.mMaxFrames);
    Stereo out;
    std::vector<int> presses(128, 0);
    size_t next = 0;
    const auto playUntil = [&](size_t end) {
        while (rig.Position() - start < end)
        {
            const size_t from = rig.Position() - start;
            const int frames = s.mFixedFrames ? s.mFixedFrames : anySize(sizes);
            const size_t to = from + static_cast<size_t>(frames);
            for (; next < s.mEvents.size() && s.mEvents[next].mSample < to; ++next)
            {
                const Event& e = s.mEvents[next];
                const int32_t offset = static_cast<int32_t>(e.mSample - from);
                switch (e.mKind)
                {
                case Kind::kNoteOn:
                    rig.NoteOn(e.mKey, e.mValue, offset);
                    ++presses[e.mKey];
                    break;
                case Kind::kNoteOff:
                    rig.NoteOff(e.mKey, offset);
                    presses[e.mKey] = std::max(0, presses[e.mKey] - 1);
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
        }
    };
    playUntil(s.mLength);
    // Every key up, as often as it is down, the pedal up, the arpeggiator off.
    for (int key = 0; key < 128; ++key)
        for (int p = 0; p < presses[key]; ++p)
        {
            rig.NoteOff(key);
            rig.RenderFrames(1);
        }
    rig.SetIndex(kSustain, 0);
    rig.SetIndex(kArpeggiator, 0);
    rig.Render(kTail + 0.1);
    if (Peak(rig.Render(0.1)) >= kSilence)
        faults.push_back("a note rings on after every key is up");

    Checker(s, out).Check(figures, faults);
    SoftwareAudioKernel& kernel = KernelOf(rig);
    if (reports.Count() > 0)
        faults.push_back(std::string("reported: ") + reports.Reports()[0].mExpression);
    if (kernel.Globals()->mKernelErrorCount != 0)
        faults.push_back("kernel errors");
    if (kernel.KeyEvents(0).First() != -1)
        faults.push_back("a key is left in the slot's list");
    if (Program* program = kernel.ProgramAt(0))
        if (static_cast<SyloProgram*>(program)->GetArpeggio().NoteCount() != 0)
            faults.push_back("a key is left in the arpeggiator");
    int sounding = 0;
    for (int v = 0; v < kKernelVoiceCount; ++v)
    {
        const int state = kernel.VoiceAt(v)->State();
        if (kernel.VoiceAt(v)->HasModules() && state >= kVoiceState_NOTE_ON && state <= kVoiceState_RESTART)
            ++sounding;
    }
    if (sounding != 0)
        faults.push_back("voices still sound with every key up");
    ++figures.mSessions;
    figures.mNotes += static_cast<int>(std::count_if(s.mEvents.begin(), s.mEvents.end(),
                                                     [](const Event& e) { return e.mKind == Kind::kNoteOn; }));
    return faults;
}

// By hand: the smallest session found by taking events out while it still fails.
Session Reduce(Session s, const std::vector<std::vector<uint8_t>>& states, uint32_t seed)
{
    Figures ignored;
    for (size_t chunk = s.mEvents.size() / 2; chunk >= 1; chunk /= 2)
    {
        for (size_t i = 0; i + chunk <= s.mEvents.size();)
        {
            Session fewer = s;
            fewer.mEvents.erase(fewer.mEvents.begin() + static_cast<long>(i),
                                fewer.mEvents.begin() + static_cast<long>(i + chunk));
            if (!Play(fewer, states, seed, ignored).empty())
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
        const Session session = MakeSession(random);
        const std::vector<std::string> faults = Play(session, states, seed, figures);
        if (faults.empty())
            continue;
        std::string text;
        for (const std::string& fault : faults)
            text += fault + "\n";
        ADD_FAILURE() << "seed " << seed << ": " << text << Describe(session);
        if (std::getenv("SYLO_SOAK_REDUCE"))
            std::printf("reduced:\n%s", Describe(Reduce(session, states, seed)).c_str());
    }
    std::printf("%d sessions, %d notes, %d windows of held keys heard, %d short notes alone heard, %d silent "
                "windows\n",
                figures.mSessions, figures.mNotes, figures.mHeardWindows, figures.mShortNotes, figures.mSilentWindows);
}
} // namespace
} // namespace Sylo
