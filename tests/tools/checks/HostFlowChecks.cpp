// Checks of what hosts do besides playing: parameter changes delivered by a flush (a process call
// without samples, as hosts send while stopped) end up in the saved state and in the sound, and
// dense automation over several processing sessions of one instance keeps every value.
#include "../TestHost.h"

#include <cmath>
#include <map>

namespace Sylo::TestHost
{
namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBypassId = 289;
constexpr int kVcfFreqId = 17;

// A process call with no samples: JUCE hands the changed parameter values over with it.
void Flush(juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> none(std::max(plugin.getTotalNumOutputChannels(), 1), 0);
    juce::MidiBuffer midi;
    plugin.processBlock(none, midi);
}

struct NoteMeasure
{
    double mLevel = -1.0;
    // Level of the left channel's sample-to-sample differences over its level: lower for a darker
    // sound.
    double mBrightness = 0.0;
};

NoteMeasure MeasureNote(CheckContext& ctx, juce::AudioPluginInstance& plugin)
{
    RenderSettings s;
    s.mSampleRate = kRate;
    s.mBlockSize = kBlock;
    s.mSeconds = 0.6;
    s.mNotes.push_back({0.05, 0.4, 45, 0.9f});
    juce::AudioBuffer<float> audio;
    juce::String error;
    NoteMeasure m;
    if (!Render(plugin, s, audio, error))
    {
        ctx.Fail(error);
        return m;
    }
    const int start = static_cast<int>(0.15 * kRate);
    const int length = static_cast<int>(0.25 * kRate);
    m.mLevel = Rms(audio, start, length);
    const float* left = audio.getReadPointer(0, start);
    double signal = 0.0;
    double difference = 0.0;
    for (int i = 1; i < length; ++i)
    {
        signal += static_cast<double>(left[i]) * left[i];
        difference += std::pow(static_cast<double>(left[i]) - left[i - 1], 2.0);
    }
    m.mBrightness = signal > 0.0 ? std::sqrt(difference / signal) : 0.0;
    return m;
}

double NoteLevel(CheckContext& ctx, juce::AudioPluginInstance& plugin)
{
    return MeasureNote(ctx, plugin).mLevel;
}

void CheckFlushReachesStateAndSound(CheckContext& ctx)
{
    juce::String error;
    Loaded edited;
    if (!Load(ctx.mBundle, kRate, kBlock, edited, error))
    {
        ctx.Fail(error);
        return;
    }
    auto params = ParametersById(*edited.mInstance);
    if (params.count(kBypassId) == 0 || params.count(kVcfFreqId) == 0)
    {
        ctx.Fail("no Bypass or VCF Freq parameter");
        return;
    }
    const NoteMeasure open = MeasureNote(ctx, *edited.mInstance);
    ctx.Expect(open.mLevel > 1e-3, "a note is silent before the flush");

    params[kBypassId]->setValueNotifyingHost(1.0f);
    params[kVcfFreqId]->setValueNotifyingHost(0.1f);
    Flush(*edited.mInstance);
    juce::MemoryBlock state;
    edited.mInstance->getStateInformation(state);

    Loaded restored;
    if (!Load(ctx.mBundle, kRate, kBlock, restored, error))
    {
        ctx.Fail(error);
        return;
    }
    restored.mInstance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    auto restoredParams = ParametersById(*restored.mInstance);
    ctx.Expect(restoredParams[kBypassId]->getValue() == 1.0f, "the flushed Bypass is not in the state");
    ctx.Expect(std::fabs(restoredParams[kVcfFreqId]->getValue() - 0.1f) < 1e-6f,
               "the flushed VCF Freq is not in the state");

    // Bypassed: both instances are silent.
    ctx.Expect(NoteLevel(ctx, *edited.mInstance) < 1e-5, "the flushing instance is not bypassed");
    ctx.Expect(NoteLevel(ctx, *restored.mInstance) < 1e-5, "the restored instance is not bypassed");

    // Not bypassed again (another flush): the note sounds, through the lowered filter.
    restoredParams[kBypassId]->setValueNotifyingHost(0.0f);
    Flush(*restored.mInstance);
    const NoteMeasure filtered = MeasureNote(ctx, *restored.mInstance);
    ctx.Expect(filtered.mLevel > 1e-4, "the restored instance is silent after the bypass ended");
    ctx.Expect(filtered.mBrightness < 0.7 * open.mBrightness,
               "the lowered filter frequency does not sound (brightness " + juce::String(filtered.mBrightness)
                   + " against " + juce::String(open.mBrightness) + ")");
    edited.mInstance->releaseResources();
    restored.mInstance->releaseResources();
}

// Every parameter changed in every block, with notes, over three processing sessions of one
// instance with different block sizes; the last values stay and survive a state round trip.
void CheckDenseAutomation(CheckContext& ctx)
{
    juce::String error;
    Loaded loaded;
    if (!Load(ctx.mBundle, kRate, kBlock, loaded, error))
    {
        ctx.Fail(error);
        return;
    }
    juce::AudioPluginInstance& plugin = *loaded.mInstance;
    auto params = ParametersById(plugin);
    const int channels = std::max(plugin.getTotalNumOutputChannels(), 1);
    std::map<int, float> last;
    int block = 0;
    for (int session = 0; session < 3; ++session)
    {
        const int size = session == 1 ? 256 : kBlock;
        if (session > 0)
        {
            plugin.releaseResources();
            plugin.prepareToPlay(kRate, size);
        }
        juce::AudioBuffer<float> buffer(channels, size);
        juce::MidiBuffer midi;
        for (int b = 0; b < 120; ++b, ++block)
        {
            for (const auto& [id, param] : params)
            {
                // The bypass stays off, so that the notes sound.
                const float value = id == kBypassId ? 0.0f : static_cast<float>(((block * 7 + id * 13) % 101) / 100.0);
                param->setValueNotifyingHost(value);
                last[id] = value;
            }
            midi.clear();
            if (b % 8 == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 48 + b % 24, 0.8f), b % size);
            if (b % 8 == 5)
                midi.addEvent(juce::MidiMessage::noteOff(1, 48 + (b - 5) % 24), 0);
            buffer.clear();
            plugin.processBlock(buffer, midi);
            if (!AllFinite(buffer))
            {
                ctx.Fail("output not finite in block " + juce::String(block));
                return;
            }
        }
    }
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    Loaded restored;
    if (!Load(ctx.mBundle, kRate, kBlock, restored, error))
    {
        ctx.Fail(error);
        return;
    }
    restored.mInstance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    auto restoredParams = ParametersById(*restored.mInstance);
    int wrong = 0;
    for (const auto& [id, value] : last)
    {
        // Pitch bend, wheel, aftertouch, sustain and the controller assignments reset on load.
        const bool resets = id >= 155 && id <= 288;
        if (std::fabs(params[id]->getValue() - value) > 1e-6f
            || (!resets && std::fabs(restoredParams[id]->getValue() - value) > 1e-6f))
            ++wrong;
    }
    ctx.Expect(wrong == 0, juce::String(wrong) + " parameters lost their last automated value");
    plugin.releaseResources();
    restored.mInstance->releaseResources();
}

const bool sRegistered = RegisterCheck("state-flush", 31, CheckFlushReachesStateAndSound)
                         && RegisterCheck("automation-dense", 40, CheckDenseAutomation);
} // namespace
} // namespace Sylo::TestHost
