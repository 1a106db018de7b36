// Checks that every note ends with its release, heard through the bundle as hosts play it: notes
// on the first samples an instance renders, new or deactivated and activated again (every offset
// of the first 32-sample kernel block, one note and sixteen, host blocks of 32 and 512), and keys
// held while the host sends all notes off or all sounds off, restores a state with other voice
// settings, or switches the arpeggiator on and off, pressed before it or in the same block; keys
// let go or pressed again just after a switch that hands them over (the arpeggiator switched on
// or off, the pedal let up), and the first notes after a state with other voice settings or the
// arpeggiator on, restored before the instance is activated; a key let go under the pedal or held,
// its press ended otherwise (its key event taken over, a steal, all notes or sounds off, a restart
// of the voice settings or the arpeggiator, a re-prepare), then pressed again and held: the
// earlier press's waiting note-off ends only the press it belongs to.
// The sound is the default one with its delay off and a short release, set by the host with the
// first block, so that "silent" can be told a short while after a release.
#include "../TestHost.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <numeric>
#include <set>

namespace Sylo::TestHost
{
namespace
{
constexpr double kRate = 48000.0;
constexpr double kHold = 0.1;
constexpr double kSilence = 1e-4;
constexpr int kEnv1DecayId = 12; // "ENV1 Decay": the amplitude envelope's decay and release
constexpr int kArpeggiatorId = 40;
constexpr int kDelayOnOffId = 70;
constexpr int kSustainId = 158;
constexpr float kShortRelease = 0.05f; // "ENV1 Decay", normalised

int Frame(double seconds)
{
    return static_cast<int>(std::lround(seconds * kRate));
}

bool SetParameter(CheckContext& ctx, juce::AudioPluginInstance& plugin, int id, float value)
{
    auto params = ParametersById(plugin);
    if (params.count(id) == 0)
    {
        ctx.Fail("no parameter " + juce::String(id));
        return false;
    }
    params[id]->setValueNotifyingHost(value);
    return true;
}

// The release time in seconds of the short sound that the instance has now (0 on failure).
double ShortRelease(CheckContext& ctx, juce::AudioPluginInstance& plugin)
{
    auto* decay = ParametersById(plugin)[kEnv1DecayId];
    if (decay == nullptr)
    {
        ctx.Fail("no release time");
        return 0.0;
    }
    const double ms = decay->getCurrentValueAsText().getDoubleValue();
    if (decay->getLabel() != "ms" || !(ms > 0.0) || ms > 200.0)
    {
        ctx.Fail("unexpected release time: " + decay->getCurrentValueAsText() + " " + decay->getLabel());
        return 0.0;
    }
    return ms / 1000.0;
}

// The short sound, delivered with the next block; its release time in seconds (0 on failure).
double SetShortSound(CheckContext& ctx, juce::AudioPluginInstance& plugin)
{
    if (!SetParameter(ctx, plugin, kDelayOnOffId, 0.0f) || !SetParameter(ctx, plugin, kEnv1DecayId, kShortRelease))
        return 0.0;
    return ShortRelease(ctx, plugin);
}

// A new instance at the check's rate (nullptr after a failure is reported).
using BeforeActivation = std::function<bool(juce::AudioPluginInstance&, juce::String&)>;
juce::AudioPluginInstance* LoadInstance(CheckContext& ctx, int blockSize, Loaded& loaded,
                                        const BeforeActivation& beforeActivation = {})
{
    juce::String error;
    if (!Load(ctx.mBundle, kRate, blockSize, loaded, error, beforeActivation))
    {
        ctx.Fail(error);
        return nullptr;
    }
    return loaded.mInstance.get();
}

// What happens at a frame: a MIDI message, or a host action taken before the block that holds it.
struct Timed
{
    int mFrame;
    juce::MidiMessage mMessage;
    std::function<void()> mAction;
};

bool Play(CheckContext& ctx, juce::AudioPluginInstance& plugin, int blockSize, double seconds,
          std::vector<Timed> events, juce::AudioBuffer<float>& out)
{
    const int channels = std::max(plugin.getTotalNumOutputChannels(), 1);
    const int total = Frame(seconds);
    out.setSize(channels, total);
    out.clear();
    std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) { return a.mFrame < b.mFrame; });
    juce::AudioBuffer<float> block(channels, blockSize);
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int pos = 0; pos < total; pos += blockSize)
    {
        const int n = std::min(blockSize, total - pos);
        block.setSize(channels, n, false, false, true);
        block.clear();
        midi.clear();
        for (; next < events.size() && events[next].mFrame < pos + n; ++next)
        {
            if (events[next].mAction)
                events[next].mAction();
            else
                midi.addEvent(events[next].mMessage, std::max(0, events[next].mFrame - pos));
        }
        plugin.processBlock(block, midi);
        for (int c = 0; c < channels; ++c)
            out.copyFrom(c, pos, block, c, 0, n);
    }
    if (!AllFinite(out))
    {
        ctx.Fail("output not finite");
        return false;
    }
    return true;
}

// Play on an instance used once: it is deactivated after it.
bool PlayOnce(CheckContext& ctx, juce::AudioPluginInstance& plugin, int blockSize, double seconds,
              std::vector<Timed> events, juce::AudioBuffer<float>& out)
{
    const bool played = Play(ctx, plugin, blockSize, seconds, std::move(events), out);
    plugin.releaseResources();
    return played;
}

// The cases of a table and those that failed (each reported as it fails).
struct Tally
{
    int mCases = 0;
    int mFailed = 0;
    void Add(CheckContext& ctx, bool passed, const juce::String& what)
    {
        ++mCases;
        if (passed)
            return;
        ++mFailed;
        ctx.Fail(what);
    }
    void Print() const
    {
        std::cout << "  " << mCases << " cases, " << mFailed << " with a note not heard or not ended" << std::endl;
    }
};

std::vector<int> Keys(int count)
{
    std::vector<int> keys;
    for (int k = 0; k < count; ++k)
        keys.push_back(48 + 2 * k);
    return keys;
}

void AddNotes(std::vector<Timed>& events, const std::vector<int>& keys, int on, int off)
{
    for (int key : keys)
    {
        events.push_back({on, juce::MidiMessage::noteOn(1, key, 0.8f), {}});
        events.push_back({off, juce::MidiMessage::noteOff(1, key), {}});
    }
}

// One note and sixteen pressed at each offset of the first kernel block, held for kHold: heard,
// and silent from the release time plus a quarter of a second after the release on.
void CheckFirstBlockNotes(CheckContext& ctx)
{
    Tally tally;
    for (bool reactivated : {false, true})
        for (int blockSize : {32, 512})
        {
            // Reactivated cases share one instance, deactivated and activated before each.
            Loaded shared;
            for (int count : {1, 16})
                for (int offset = 0; offset < 32; ++offset)
                {
                    Loaded fresh;
                    Loaded& loaded = reactivated ? shared : fresh;
                    if (loaded.mInstance == nullptr && LoadInstance(ctx, blockSize, loaded) == nullptr)
                        return;
                    auto& plugin = *loaded.mInstance;
                    const double release = SetShortSound(ctx, plugin);
                    if (release <= 0.0)
                        return;
                    juce::AudioBuffer<float> audio;
                    if (reactivated)
                    {
                        if (!Play(ctx, plugin, blockSize, 0.05, {}, audio))
                            return;
                        plugin.releaseResources();
                        plugin.prepareToPlay(kRate, blockSize);
                    }
                    std::vector<Timed> events;
                    AddNotes(events, Keys(count), offset, offset + Frame(kHold));
                    const double seconds = kHold + release + 0.25 + 0.1;
                    if (!Play(ctx, plugin, blockSize, seconds, events, audio))
                        return;
                    if (!reactivated)
                        plugin.releaseResources();
                    const double held = Peak(audio, 0, Frame(kHold));
                    const double tail = Peak(audio, Frame(seconds - 0.1), Frame(0.1));
                    tally.Add(ctx, held > 0.05 && tail < kSilence,
                              juce::String(count) + (count == 1 ? " note" : " notes") + " at offset "
                                  + juce::String(offset) + ", host blocks of " + juce::String(blockSize)
                                  + (reactivated ? ", after a reactivation" : ", new instance") + ": peak "
                                  + juce::String(held, 3) + " held, " + juce::String(tail, 6) + " after the release");
                }
            if (shared.mInstance != nullptr)
                shared.mInstance->releaseResources();
        }
    tally.Print();
}

// What a host does at a frame: MIDI there, or actions taken before the block that holds it.
using HostAction = std::function<void(CheckContext&, juce::AudioPluginInstance&, std::vector<Timed>&, int frame)>;

HostAction ControllerAt(int number)
{
    return [number](CheckContext&, juce::AudioPluginInstance&, std::vector<Timed>& events, int frame) {
        events.push_back({frame, juce::MidiMessage::controllerEvent(1, number, 0), {}});
    };
}

HostAction ParameterAt(int id, float value)
{
    return [id, value](CheckContext& ctx, juce::AudioPluginInstance& plugin, std::vector<Timed>& events, int frame) {
        events.push_back({frame, {}, [&ctx, &plugin, id, value] { SetParameter(ctx, plugin, id, value); }});
    };
}

// The instance's own state restored with other voice settings ("Mono/Poly" 0 "MONO", 1 "POLY";
// a polyphony limit in voices); a negative value or 0 leaves the setting as it is.
HostAction VoiceSettingsAt(float monoPoly, int polyphony)
{
    return [monoPoly, polyphony](CheckContext& ctx, juce::AudioPluginInstance& plugin, std::vector<Timed>& events,
                                 int frame) {
        events.push_back({frame, {}, [&ctx, &plugin, monoPoly, polyphony] {
                              StateEdit edit;
                              edit.mMonoPoly = monoPoly;
                              if (polyphony > 0)
                                  edit.mPolyphony = PolyphonyLimitValue(polyphony);
                              juce::String error;
                              // The restored state lets the pedal up; the player keeps it down.
                              auto* pedal = ParametersById(plugin)[kSustainId];
                              const bool down = pedal != nullptr && pedal->getValue() >= 0.5f;
                              if (!RestoreEditedState(plugin, edit, error))
                                  ctx.Fail("voice settings not restored: " + error);
                              else if (down)
                                  SetParameter(ctx, plugin, kSustainId, 1.0f);
                          }});
    };
}

// A host's change while keys are held: keys pressed 0.1 s before it or in its block. Every key is
// released 0.6 s after the change; from the release time plus a quarter of a second on, silence.
struct HostChange
{
    const char* mName;
    HostAction mMake; // at the change's frame
    HostAction mUndo; // 0.3 s later; empty: none
};

void CheckHeldKeysAcrossChanges(CheckContext& ctx)
{
    const std::vector<HostChange> changes = {
        {"all notes off", ControllerAt(123), {}},
        {"all sounds off", ControllerAt(120), {}},
        {"a state restored with another polyphony limit", VoiceSettingsAt(-1.0f, 8), {}},
        {"the arpeggiator on then off", ParameterAt(kArpeggiatorId, 0.5f), ParameterAt(kArpeggiatorId, 0.0f)},
    };
    constexpr int kBlock = 512;
    const int change = 32 * kBlock;
    for (const HostChange& c : changes)
        for (bool withChange : {false, true})
        {
            Loaded loaded;
            if (LoadInstance(ctx, kBlock, loaded) == nullptr)
                return;
            auto& plugin = *loaded.mInstance;
            const double release = SetShortSound(ctx, plugin);
            if (release <= 0.0)
                return;
            std::vector<Timed> events;
            const int press = withChange ? change : change - Frame(0.1);
            const int letGo = change + Frame(0.6);
            AddNotes(events, Keys(4), press, letGo);
            c.mMake(ctx, plugin, events, change);
            if (c.mUndo)
                c.mUndo(ctx, plugin, events, change + Frame(0.3));
            const double seconds = static_cast<double>(letGo) / kRate + release + 0.25 + 0.1;
            juce::AudioBuffer<float> audio;
            if (!PlayOnce(ctx, plugin, kBlock, seconds, events, audio))
                return;
            const double tail = Peak(audio, Frame(seconds - 0.1), Frame(0.1));
            const juce::String name = juce::String(c.mName)
                                    + (withChange ? ", keys pressed with it" : ", keys held before");
            const juce::String peak = juce::String(tail, 6);
            std::cout << "  " << name << ": peak after the release " << peak << std::endl;
            ctx.Expect(tail < kSilence, name + ": a note rings on after its release (peak " + peak + ")");
        }
}

// A switch that hands keys over, stored at the start of a host block: the arpeggiator switched
// off (from ON or HOLD; its keys go back to the keyboard) or on (the keyboard's keys are let go),
// the sustain pedal let up (the note-offs it held are played).
struct HandOver
{
    const char* mName;
    int mId;        // the switch's parameter
    float mBefore;  // its value while the keys are pressed
    float mAfter;   // its value from the switch on
};

// Keys let go, or pressed again, 0 to 33 samples after each switch, at host blocks of 32 and 512:
// every key is heard and silent from its release time plus a quarter of a second after its
// release on. Pressed again: the keys were played and let go before the switch (the pedal or
// HOLD keeps them), then pressed at the offset and held for 0.3 s.
void CheckKeysAroundHandOvers(CheckContext& ctx)
{
    const HandOver handOvers[] = {
        {"arpeggiator ON to off", kArpeggiatorId, 0.5f, 0.0f},
        {"arpeggiator HOLD to off", kArpeggiatorId, 1.0f, 0.0f},
        {"arpeggiator off to ON", kArpeggiatorId, 0.0f, 0.5f},
        {"sustain up", kSustainId, 1.0f, 0.0f},
    };
    const int offsets[] = {0, 1, 16, 31, 32, 33};
    const int at = 32 * 512; // the switch: the start of a host block at both sizes
    Tally tally;
    for (const HandOver& h : handOvers)
        for (int blockSize : {32, 512})
            for (bool press : {false, true})
                for (int offset : offsets)
                {
                    Loaded loaded;
                    juce::AudioPluginInstance* plugin = LoadInstance(ctx, blockSize, loaded);
                    if (plugin == nullptr)
                        return;
                    const double release = SetShortSound(ctx, *plugin);
                    if (release <= 0.0 || !SetParameter(ctx, *plugin, h.mId, h.mBefore))
                        return;
                    const std::vector<int> keys = Keys(4);
                    std::vector<Timed> events;
                    const int moved = at + offset;
                    const int letGo = press ? moved + Frame(0.3) : moved;
                    if (press)
                        AddNotes(events, keys, at - Frame(0.25), at - Frame(0.1));
                    AddNotes(events, keys, press ? moved : at - Frame(0.2), letGo);
                    events.push_back({at, {}, [&ctx, plugin, &h] { SetParameter(ctx, *plugin, h.mId, h.mAfter); }});
                    // Both switches off once every key is let go: the arpeggiator's notes end with
                    // their keys, the pedal holds nothing.
                    events.push_back({letGo + Frame(0.05), {}, [&ctx, plugin] {
                                          SetParameter(ctx, *plugin, kArpeggiatorId, 0.0f);
                                          SetParameter(ctx, *plugin, kSustainId, 0.0f);
                                      }});
                    const double seconds = static_cast<double>(letGo) / kRate + 0.05 + release + 0.25 + 0.1;
                    juce::AudioBuffer<float> audio;
                    if (!PlayOnce(ctx, *plugin, blockSize, seconds, events, audio))
                        return;
                    const double heard = press ? Peak(audio, moved + Frame(0.1), letGo - moved - Frame(0.1))
                                               : Peak(audio, at - Frame(0.15), Frame(0.15));
                    const double tail = Peak(audio, Frame(seconds - 0.1), Frame(0.1));
                    tally.Add(ctx, heard > 0.05 && tail < kSilence,
                              juce::String(h.mName) + ", host blocks of " + juce::String(blockSize) + ", keys "
                                  + (press ? "pressed again " : "let go ") + juce::String(offset)
                                  + " samples after it: peak " + juce::String(heard, 3) + " held, "
                                  + juce::String(tail, 6) + " after the release");
                }
    tally.Print();
}

// The reproducer of a key let go one sample after the arpeggiator is switched off: the
// default sound with its delay off, the arpeggiator ON from the start, key 60 from 0.5 s, the
// switch-off at frame 48128 and the key's release at frame 48129, host blocks of 512.
void CheckKeyLetGoJustAfterTheArpeggiatorSwitchedOff(CheckContext& ctx)
{
    Loaded loaded;
    juce::AudioPluginInstance* plugin = LoadInstance(ctx, 512, loaded);
    if (plugin == nullptr || !SetParameter(ctx, *plugin, kDelayOnOffId, 0.0f)
        || !SetParameter(ctx, *plugin, kArpeggiatorId, 0.5f))
        return;
    std::vector<Timed> events = {
        {24000, juce::MidiMessage::noteOn(1, 60, 0.8f), {}},
        {48128, {}, [&ctx, plugin] { SetParameter(ctx, *plugin, kArpeggiatorId, 0.0f); }},
        {48129, juce::MidiMessage::noteOff(1, 60), {}},
    };
    juce::AudioBuffer<float> audio;
    if (!PlayOnce(ctx, *plugin, 512, 4.0, events, audio))
        return;
    const double held = Peak(audio, 24000, 48128 - 24000);
    const double tail = Peak(audio, Frame(3.5), Frame(0.5));
    std::cout << "  peak " << held << " while held, " << tail << " 2.5 s after the release" << std::endl;
    ctx.Expect(held > 0.05, "the arpeggiator is not heard (peak " + juce::String(held, 3) + ")");
    ctx.Expect(tail < 1e-3, "the note rings on after its release (peak " + juce::String(tail, 6) + ")");
}

// A saved state whose voice settings or arpeggiator differ from the defaults.
struct SavedSetting
{
    const char* mName;
    float mMonoPoly;  // negative: the default
    int mPolyphony;   // 0: the default
    float mArpeggiator;
};

const SavedSetting kDefaultSetting = {"default sound", -1.0f, 0, 0.0f};
const SavedSetting kMono = {"MONO", 0.0f, 0, 0.0f};
const SavedSetting kLimit2 = {"POLY, limit 2", -1.0f, 2, 0.0f};
const SavedSetting kLimit32 = {"POLY, limit 32", -1.0f, 32, 0.0f};
const SavedSetting kArpeggiatorOn = {"arpeggiator ON", -1.0f, 0, 0.5f};
const SavedSetting kSavedSettings[] = {kMono, kLimit2, kLimit32, kArpeggiatorOn, {"arpeggiator HOLD", -1.0f, 0, 1.0f}};

// A new instance into which the setting with the short sound was restored before it was
// activated, as a host reopening a session does; nullptr after a failure is reported.
juce::AudioPluginInstance* LoadRestored(CheckContext& ctx, const SavedSetting& setting, int blockSize, Loaded& loaded,
                                        double& release)
{
    juce::AudioPluginInstance* plugin =
        LoadInstance(ctx, blockSize, loaded, [setting](juce::AudioPluginInstance& instance, juce::String& error) {
            StateEdit edit;
            edit.mHostValues = {
                {kDelayOnOffId, 0.0f}, {kEnv1DecayId, kShortRelease}, {kArpeggiatorId, setting.mArpeggiator}};
            edit.mMonoPoly = setting.mMonoPoly;
            if (setting.mPolyphony > 0)
                edit.mPolyphony = PolyphonyLimitValue(setting.mPolyphony);
            return RestoreEditedState(instance, edit, error);
        });
    release = plugin != nullptr ? ShortRelease(ctx, *plugin) : 0.0;
    return release > 0.0 ? plugin : nullptr;
}

// One note and sixteen at sample 0 and sample 1 after a state restored before activation, held
// for 0.4 s, host blocks of 32 and 512: heard above -30 dBFS and silent from the release time
// plus a quarter of a second after the release on (HOLD switched off after the release).
void CheckFirstNotesAfterARestoredState(CheckContext& ctx)
{
    constexpr double kHeard = 0.0316;
    constexpr double kHeld = 0.4;
    Tally tally;
    for (const SavedSetting& setting : kSavedSettings)
        for (int blockSize : {32, 512})
            for (int count : {1, 16})
                for (int offset : {0, 1})
                {
                    Loaded loaded;
                    double release = 0.0;
                    juce::AudioPluginInstance* plugin = LoadRestored(ctx, setting, blockSize, loaded, release);
                    if (plugin == nullptr)
                        return;
                    std::vector<Timed> events;
                    AddNotes(events, Keys(count), offset, offset + Frame(kHeld));
                    events.push_back({offset + Frame(kHeld + 0.05), {}, [&ctx, plugin] {
                                          SetParameter(ctx, *plugin, kArpeggiatorId, 0.0f);
                                      }});
                    const double seconds = kHeld + 0.05 + release + 0.25 + 0.1;
                    juce::AudioBuffer<float> audio;
                    if (!PlayOnce(ctx, *plugin, blockSize, seconds, events, audio))
                        return;
                    const double held = Peak(audio, Frame(0.1), Frame(kHeld - 0.1));
                    const double tail = Peak(audio, Frame(seconds - 0.1), Frame(0.1));
                    tally.Add(ctx, held > kHeard && tail < kSilence,
                              juce::String(setting.mName) + ", host blocks of " + juce::String(blockSize) + ", "
                                  + juce::String(count) + (count == 1 ? " note" : " notes") + " at sample "
                                  + juce::String(offset) + ": peak " + juce::String(held, 4) + " held, "
                                  + juce::String(tail, 6) + " after the release");
                }
    tally.Print();

    // MONO, key 60 from sample 0 to 1.0 s and key 72 from 0.5 s to 0.8 s: 60 sounds before 72
    // and again after 72 is let go.
    Loaded loaded;
    double release = 0.0;
    juce::AudioPluginInstance* plugin = LoadRestored(ctx, kMono, 512, loaded, release);
    if (plugin == nullptr)
        return;
    std::vector<Timed> events;
    AddNotes(events, {60}, 0, Frame(1.0));
    AddNotes(events, {72}, Frame(0.5), Frame(0.8));
    const double seconds = 1.0 + release + 0.25 + 0.1;
    juce::AudioBuffer<float> audio;
    if (!PlayOnce(ctx, *plugin, 512, seconds, events, audio))
        return;
    const double first = Peak(audio, Frame(0.1), Frame(0.4));
    const double again = Peak(audio, Frame(0.85), Frame(0.15));
    const double tail = Peak(audio, Frame(seconds - 0.1), Frame(0.1));
    std::cout << "  MONO, keys 60 and 72: peak " << first << " before 72, " << again << " after 72 is let go, " << tail
              << " after the release" << std::endl;
    ctx.Expect(first > kHeard && again > kHeard && tail < kSilence,
               "MONO, keys 60 and 72: key 60 is not heard while held or rings on (peaks " + juce::String(first, 4)
                   + ", " + juce::String(again, 4) + ", " + juce::String(tail, 6) + ")");
}

// A held note-off ends only the press of its key that it belongs to (the k-th note-off of a key
// the k-th press); once that press has ended otherwise, its note-off, held by the pedal or still
// to come from the key, ends nothing. Key K is pressed and let go, something happens, and K is
// pressed again and held across the first press's waiting note-off: what is heard until K's own
// release must be K, and nothing from its release time plus a quarter of a second after it on.
// Pedal changes and note-offs stay several kernel blocks apart: a pedal switched in the same
// kernel block as a later note-off acts after that block's key events.
constexpr int kKey = 60;
constexpr double kStroke = 0.02; // a struck key: pressed, let go 10 ms later, the next one 10 ms after

// The setting's polyphony limit (8 in the default sound).
int PolyphonyOf(const SavedSetting& setting)
{
    return setting.mPolyphony > 0 ? setting.mPolyphony : 8;
}

// The start of the host block, at sizes 32 and 512, nearest to a time: where a host's parameter
// change, state restore or re-prepare acts.
int BlockStart(double seconds)
{
    return static_cast<int>(std::lround(seconds * kRate / 512.0)) * 512;
}

void Strike(std::vector<Timed>& events, int key, int frame)
{
    AddNotes(events, {key}, frame, frame + Frame(kStroke / 2.0));
}

// The instance deactivated and prepared again at a rate, with its block size.
HostAction Reprepare(double rate)
{
    return [rate](CheckContext&, juce::AudioPluginInstance& plugin, std::vector<Timed>& events, int frame) {
        events.push_back({frame, {}, [&plugin, rate] {
                              const int blockSize = plugin.getBlockSize();
                              plugin.releaseResources();
                              plugin.prepareToPlay(rate, blockSize);
                          }});
    };
}

// What is heard of key K from a frame to its release, and after it.
struct KeyHeard
{
    double mPeak = 0.0;
    double mHz = 0.0;   // the pitch heard, 0 when none
    double mTail = 0.0; // from the release time plus a quarter of a second after the release
    bool Passed() const
    {
        const double hz = 440.0 * std::pow(2.0, (kKey - 69) / 12.0);
        return mPeak > 0.05 && std::abs(mHz / hz - 1.0) < 0.03 && mTail < kSilence;
    }
    juce::String Text() const
    {
        return "peak " + juce::String(mPeak, 4) + " at " + juce::String(mHz, 1) + " Hz held, " + juce::String(mTail, 6)
             + " after the release";
    }
};

using Score = std::function<void(juce::AudioPluginInstance&, std::vector<Timed>&)>;

// Plays the score on a new instance of the setting with the short sound (the pedal down from the
// start when asked) and listens to K from `from` to its release at `release`. False after a
// failure is reported; `audio`, when given, keeps what was played.
bool ListenToKey(CheckContext& ctx, const SavedSetting& setting, int blockSize, bool pedal, const Score& score,
                 int from, int release, KeyHeard& heard, juce::AudioBuffer<float>* audio = nullptr)
{
    Loaded loaded;
    double releaseTime = 0.0;
    juce::AudioPluginInstance* plugin = LoadRestored(ctx, setting, blockSize, loaded, releaseTime);
    if (plugin == nullptr || (pedal && !SetParameter(ctx, *plugin, kSustainId, 1.0f)))
        return false;
    std::vector<Timed> events;
    score(*plugin, events);
    const int tail = release + Frame(releaseTime + 0.25);
    juce::AudioBuffer<float> played;
    juce::AudioBuffer<float>& out = audio != nullptr ? *audio : played;
    if (!PlayOnce(ctx, *plugin, blockSize, static_cast<double>(tail) / kRate + 0.1, events, out))
        return false;
    heard.mPeak = Peak(out, from, release - from);
    heard.mHz = EstimatePitch(out.getReadPointer(0, from), release - from, kRate, 100.0, 1000.0);
    heard.mTail = Peak(out, tail, Frame(0.1));
    return true;
}

// Key 60 pressed again under the pedal after keys that fill the key events, held across pedal-up:
// the pedal down from the start to 1.5 s, eight keys from 60 struck 0.1 s apart from 0.05 s in the
// default sound, or 60 and 62 with a limit of 2; 60 again from 1.0 s to 2.5 s.
void CheckKeyHeldAcrossPedalUpRepro(CheckContext& ctx)
{
    struct Repro
    {
        const SavedSetting& mSetting;
        std::vector<std::pair<int, double>> mStruck; // key, pressed at (let go 0.05 s later)
    };
    const Repro repros[] = {
        {kDefaultSetting,
         {{60, 0.05}, {62, 0.15}, {64, 0.25}, {65, 0.35}, {67, 0.45}, {69, 0.55}, {71, 0.65}, {72, 0.75}}},
        {kLimit2, {{60, 0.10}, {62, 0.20}}},
    };
    for (const Repro& r : repros)
    {
        const auto score = [&ctx, &r](juce::AudioPluginInstance& plugin, std::vector<Timed>& events) {
            for (const auto& [key, at] : r.mStruck)
                AddNotes(events, {key}, Frame(at), Frame(at + 0.05));
            AddNotes(events, {kKey}, Frame(1.0), Frame(2.5));
            ParameterAt(kSustainId, 0.0f)(ctx, plugin, events, Frame(1.5));
        };
        KeyHeard heard;
        juce::AudioBuffer<float> audio;
        if (!ListenToKey(ctx, r.mSetting, 512, true, score, Frame(1.6), Frame(2.5), heard, &audio))
            return;
        const auto dB = [](double peak) { return juce::String(20.0 * std::log10(std::max(peak, 1e-12)), 1) + " dBFS"; };
        const double before = Peak(audio, Frame(1.0), Frame(0.5));
        const juce::String text = juce::String(r.mSetting.mName) + ", " + juce::String(r.mStruck.size())
                                + " keys struck under the pedal: peak " + juce::String(before, 4) + " (" + dB(before)
                                + ") before pedal-up, " + juce::String(heard.mPeak, 5) + " (" + dB(heard.mPeak)
                                + ") at " + juce::String(heard.mHz, 1) + " Hz from 1.6 s to the release, "
                                + juce::String(heard.mTail, 6) + " after the release";
        std::cout << "  " << text << std::endl;
        ctx.Expect(heard.Passed(),
                   juce::String(r.mSetting.mName) + ": key 60 not heard until its release or not ended");
    }
}

// Under the pedal K is struck 1, 2 or 8 times and other keys once each (none, up to the polyphony
// limit and beyond it, and past the pedal's 31 held note-offs), K first (its key events the
// oldest) or last (its note-offs the pedal's newest, kept when older ones overflow); then K is
// struck again and held across pedal-up. In the default sound, with limits 2 and 32, in MONO and
// with the arpeggiator ON.
void CheckKeyHeldAcrossPedalUp(CheckContext& ctx)
{
    Tally tally;
    for (const SavedSetting* setting : {&kDefaultSetting, &kLimit2, &kLimit32, &kMono, &kArpeggiatorOn})
    {
        const int limit = PolyphonyOf(*setting);
        for (int others : std::set<int>{0, limit - 1, limit, limit + 3, 31, 32})
            for (int presses : {1, 2, 8})
                for (bool keyFirst : {true, false})
                {
                    if (others == 0 && !keyFirst)
                        continue;
                    std::vector<int> struck(static_cast<size_t>(others));
                    std::iota(struck.begin(), struck.end(), kKey + 1);
                    struck.insert(keyFirst ? struck.begin() : struck.end(), static_cast<size_t>(presses), kKey);
                    const double again = 0.05 + kStroke * static_cast<double>(struck.size()) + 0.03;
                    const int pedalUp = BlockStart(again + 0.1);
                    const int release = pedalUp + Frame(0.5);
                    const auto score = [&](juce::AudioPluginInstance& plugin, std::vector<Timed>& events) {
                        for (size_t i = 0; i < struck.size(); ++i)
                            Strike(events, struck[i], Frame(0.05 + kStroke * static_cast<double>(i)));
                        AddNotes(events, {kKey}, Frame(again), release);
                        ParameterAt(kSustainId, 0.0f)(ctx, plugin, events, pedalUp);
                    };
                    // The arpeggiator's step at pedal-up may still play another key for a step.
                    KeyHeard heard;
                    if (!ListenToKey(ctx, *setting, 512, true, score, pedalUp + Frame(0.15), release, heard))
                        return;
                    tally.Add(ctx, heard.Passed(),
                              juce::String(setting->mName) + ", K struck " + juce::String(presses) + " times "
                                  + (keyFirst ? "before " : "after ") + juce::String(others)
                                  + " other keys under the pedal, K held across pedal-up: " + heard.Text());
                }
    }
    tally.Print();
}

// What ends K's first press between it and K's next press; it happens 0.2 s in and is undone
// 0.15 s later.
struct BetweenPresses
{
    const char* mName;
    const SavedSetting& mSetting;
    HostAction mMake;
    HostAction mUndo; // empty: none
};

// K's first press let go under the pedal or held, then one of the rows, then K pressed again (0.35
// s after the row, or together with it: at the same sample of the same host block) and held until
// 0.5 s after the first press's note-off comes (pedal-up, or K let go); host blocks of 512 and 32.
void CheckKeyPressedAgainAfterItsPressEnded(CheckContext& ctx)
{
    // Two other keys held together take K's key event and voice at a limit of 2.
    const HostAction steal = [](CheckContext&, juce::AudioPluginInstance&, std::vector<Timed>& events, int frame) {
        AddNotes(events, {62}, frame, frame + Frame(0.08));
        AddNotes(events, {64}, frame + Frame(0.02), frame + Frame(0.08));
    };
    const BetweenPresses rows[] = {
        {"nothing", kDefaultSetting, {}, {}},
        {"a steal (limit 2, two other keys)", kLimit2, steal, {}},
        {"all notes off", kDefaultSetting, ControllerAt(123), {}},
        {"all sounds off", kDefaultSetting, ControllerAt(120), {}},
        {"a polyphony limit change", kDefaultSetting, VoiceSettingsAt(-1.0f, 12), {}},
        {"MONO and back to POLY", kDefaultSetting, VoiceSettingsAt(0.0f, 0), VoiceSettingsAt(1.0f, 0)},
        {"the arpeggiator on then off", kDefaultSetting, ParameterAt(kArpeggiatorId, 0.5f),
         ParameterAt(kArpeggiatorId, 0.0f)},
        {"a re-prepare", kDefaultSetting, Reprepare(kRate), {}},
        {"a re-prepare at 44.1 kHz and back", kDefaultSetting, Reprepare(44100.0), Reprepare(kRate)},
    };
    const BetweenPresses restarts[] = {
        {"a polyphony limit change", kDefaultSetting, VoiceSettingsAt(-1.0f, 12), {}},
        {"a change to MONO", kDefaultSetting, VoiceSettingsAt(0.0f, 0), {}},
    };
    const int change = BlockStart(0.2);
    const int firstOff = BlockStart(0.75); // pedal-up, or 20 ms before K is let go
    const int release = firstOff + Frame(0.5);
    Tally tally;
    const auto run = [&](const BetweenPresses& row, int blockSize, bool pedal, bool together) {
        const auto score = [&](juce::AudioPluginInstance& plugin, std::vector<Timed>& events) {
            AddNotes(events, {kKey}, Frame(0.05), pedal ? Frame(0.1) : firstOff + Frame(0.02));
            if (row.mMake)
                row.mMake(ctx, plugin, events, change);
            if (row.mUndo)
                row.mUndo(ctx, plugin, events, BlockStart(0.35));
            AddNotes(events, {kKey}, together ? change : Frame(0.55), release);
            if (pedal)
                ParameterAt(kSustainId, 0.0f)(ctx, plugin, events, firstOff);
        };
        KeyHeard heard;
        if (!ListenToKey(ctx, row.mSetting, blockSize, pedal, score, firstOff + Frame(0.15), release, heard))
            return false;
        tally.Add(ctx, heard.Passed(),
                  juce::String(pedal ? "K let go under the pedal, " : "K held, ") + row.mName
                      + (together ? " with K pressed again in its block" : ", then K pressed again")
                      + ", host blocks of " + juce::String(blockSize) + ": " + heard.Text());
        return true;
    };
    for (int blockSize : {512, 32})
        for (bool pedal : {true, false})
        {
            for (const BetweenPresses& row : rows)
                if (!run(row, blockSize, pedal, false))
                    return;
            for (const BetweenPresses& row : restarts)
                if (!run(row, blockSize, pedal, true))
                    return;
        }
    tally.Print();
}

const bool sRegistered = RegisterCheck("notes-end-first-block", 24, CheckFirstBlockNotes)
                         && RegisterCheck("notes-end-held-keys", 25, CheckHeldKeysAcrossChanges)
                         && RegisterCheck("notes-end-hand-over", 25, CheckKeysAroundHandOvers)
                         && RegisterCheck("notes-end-arpeggiator-off-repro", 25,
                                          CheckKeyLetGoJustAfterTheArpeggiatorSwitchedOff)
                         && RegisterCheck("notes-end-restored-state", 25, CheckFirstNotesAfterARestoredState)
                         && RegisterCheck("notes-end-pedal-repro", 25, CheckKeyHeldAcrossPedalUpRepro)
                         && RegisterCheck("notes-end-pedal-up", 25, CheckKeyHeldAcrossPedalUp)
                         && RegisterCheck("notes-end-press-ended", 25, CheckKeyPressedAgainAfterItsPressEnded);
} // namespace
} // namespace Sylo::TestHost
