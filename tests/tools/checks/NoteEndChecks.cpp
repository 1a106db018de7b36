// Checks that every note ends with its release, heard through the bundle as hosts play it: notes
// on the first samples an instance renders, new or deactivated and activated again (every offset
// of the first 32-sample kernel block, one note and sixteen, host blocks of 32 and 512), and keys
// held while the host sends all notes off or all sounds off, restores a state with other voice
// settings, or switches the arpeggiator on and off, pressed before it or in the same block.
// The sound is the default one with its delay off and a short release, set by the host with the
// first block, so that "silent" can be told a short while after a release.
#include "../TestHost.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>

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

// The short sound, delivered with the next block; its release time in seconds (0 on failure).
double SetShortSound(CheckContext& ctx, juce::AudioPluginInstance& plugin)
{
    if (!SetParameter(ctx, plugin, kDelayOnOffId, 0.0f) || !SetParameter(ctx, plugin, kEnv1DecayId, kShortRelease))
        return 0.0;
    auto* decay = ParametersById(plugin)[kEnv1DecayId];
    const double ms = decay->getCurrentValueAsText().getDoubleValue();
    if (decay->getLabel() != "ms" || !(ms > 0.0) || ms > 200.0)
    {
        ctx.Fail("unexpected release time: " + decay->getCurrentValueAsText() + " " + decay->getLabel());
        return 0.0;
    }
    return ms / 1000.0;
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
    int cases = 0;
    int failed = 0;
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
                    juce::String error;
                    if (loaded.mInstance == nullptr && !Load(ctx.mBundle, kRate, blockSize, loaded, error))
                    {
                        ctx.Fail(error);
                        return;
                    }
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
                    ++cases;
                    if (held > 0.05 && tail < kSilence)
                        continue;
                    ++failed;
                    ctx.Fail(juce::String(count) + (count == 1 ? " note" : " notes") + " at offset "
                             + juce::String(offset) + ", host blocks of " + juce::String(blockSize)
                             + (reactivated ? ", after a reactivation" : ", new instance") + ": peak "
                             + juce::String(held, 3) + " held, " + juce::String(tail, 6) + " after the release");
                }
            if (shared.mInstance != nullptr)
                shared.mInstance->releaseResources();
        }
    std::cout << "  " << cases << " cases, " << failed << " with a note not heard or not ended" << std::endl;
}

// A host's change while keys are held: keys pressed 0.1 s before it or in its block. Every key is
// released 0.6 s after the change; from the release time plus a quarter of a second on, silence.
struct HostChange
{
    const char* mName;
    // Host actions and MIDI at the change's frame; the undo (empty: none) 0.3 s later.
    std::function<void(CheckContext&, juce::AudioPluginInstance&, std::vector<Timed>&, int frame)> mMake;
    std::function<void(CheckContext&, juce::AudioPluginInstance&, std::vector<Timed>&, int frame)> mUndo;
};

void CheckHeldKeysAcrossChanges(CheckContext& ctx)
{
    const auto controller = [](int number) {
        return [number](CheckContext&, juce::AudioPluginInstance&, std::vector<Timed>& events, int frame) {
            events.push_back({frame, juce::MidiMessage::controllerEvent(1, number, 0), {}});
        };
    };
    const auto arpeggiator = [](float value) {
        return [value](CheckContext& ctx, juce::AudioPluginInstance& plugin, std::vector<Timed>& events, int frame) {
            events.push_back({frame, {}, [&ctx, &plugin, value] { SetParameter(ctx, plugin, kArpeggiatorId, value); }});
        };
    };
    const std::vector<HostChange> changes = {
        {"all notes off", controller(123), {}},
        {"all sounds off", controller(120), {}},
        {"a state restored with another polyphony limit",
         [](CheckContext& ctx, juce::AudioPluginInstance& plugin, std::vector<Timed>& events, int frame) {
             events.push_back({frame, {}, [&ctx, &plugin] {
                                   juce::String error;
                                   if (SetPolyphonyThroughState(plugin, 8, error) != 8)
                                       ctx.Fail("polyphony limit not restored: " + error);
                               }});
         },
         {}},
        {"the arpeggiator on then off", arpeggiator(0.5f), arpeggiator(0.0f)},
    };
    constexpr int kBlock = 512;
    const int change = 32 * kBlock;
    for (const HostChange& c : changes)
        for (bool withChange : {false, true})
        {
            Loaded loaded;
            juce::String error;
            if (!Load(ctx.mBundle, kRate, kBlock, loaded, error))
            {
                ctx.Fail(error);
                return;
            }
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
            if (!Play(ctx, plugin, kBlock, seconds, events, audio))
                return;
            plugin.releaseResources();
            const double tail = Peak(audio, Frame(seconds - 0.1), Frame(0.1));
            const juce::String name = juce::String(c.mName)
                                    + (withChange ? ", keys pressed with it" : ", keys held before");
            const juce::String peak = juce::String(tail, 6);
            std::cout << "  " << name << ": peak after the release " << peak << std::endl;
            ctx.Expect(tail < kSilence, name + ": a note rings on after its release (peak " + peak + ")");
        }
}

const bool sRegistered = RegisterCheck("notes-end-first-block", 24, CheckFirstBlockNotes)
                         && RegisterCheck("notes-end-held-keys", 25, CheckHeldKeysAcrossChanges);
} // namespace
} // namespace Sylo::TestHost
