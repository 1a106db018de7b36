// State through the bundle, as a host keeps it: a sound edited in one instance, saved, and
// restored into a fresh instance gives the same parameter values and sounds the same.
#include "../TestHost.h"

#include <cmath>
#include <map>

namespace Sylo::TestHost
{
namespace
{
// The rate and block size used to load both instances and to render the note in each, so the
// edited and restored sounds are compared under the same conditions.
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// Renders note 57 from 0.1 s, held for 0.9 s, into a 1.5 s buffer. Output that is not finite
// counts as a failure. Every failure is reported through ctx, and the caller only needs the false
// result to stop.
bool RenderNote(CheckContext& ctx, juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio)
{
    RenderSettings s;
    s.mSampleRate = kRate;
    s.mBlockSize = kBlock;
    s.mSeconds = 1.5;
    s.mNotes.push_back({0.1, 0.9, 57, 0.8f});
    juce::String error;
    if (!Render(plugin, s, audio, error))
    {
        ctx.Fail(error);
        return false;
    }
    if (!AllFinite(audio))
    {
        ctx.Fail("output not finite");
        return false;
    }
    return true;
}

// A level of zero maps to -400 dB instead of log10(0), so a silent window still gives a finite
// number for the level comparisons below.
double Db(double level)
{
    return level > 0.0 ? 20.0 * std::log10(level) : -400.0;
}

void CheckStateRestoresTheSound(CheckContext& ctx)
{
    juce::String error;
    Loaded edited;
    if (!Load(ctx.mBundle, kRate, kBlock, edited, error))
    {
        ctx.Fail(error);
        return;
    }
    // An edited sound: master volume, oscillator pulse width, filter cut-off and resonance.
    const std::map<int, float> edits = {{0, 0.6f}, {4, 0.8f}, {17, 0.3f}, {18, 0.4f}};
    auto editedParams = ParametersById(*edited.mInstance);
    for (const auto& [id, value] : edits)
    {
        // A missing parameter ends the check before any state is saved, since the restore could
        // not then be judged.
        if (editedParams.count(id) == 0)
        {
            ctx.Fail("no parameter " + juce::String(id));
            return;
        }
        editedParams[id]->setValueNotifyingHost(value);
    }
    // One block delivers the edits to the processor before the state is taken.
    juce::AudioBuffer<float> warmUp;
    RenderSettings s;
    s.mSampleRate = kRate;
    s.mBlockSize = kBlock;
    s.mSeconds = 0.05;
    if (!Render(*edited.mInstance, s, warmUp, error))
    {
        ctx.Fail(error);
        return;
    }
    juce::MemoryBlock state;
    // The state is taken only after the warm-up render, so it holds the edited values.
    edited.mInstance->getStateInformation(state);

    Loaded restored;
    if (!Load(ctx.mBundle, kRate, kBlock, restored, error))
    {
        ctx.Fail(error);
        return;
    }
    // The state is restored before the restored instance renders anything, as a host does when it
    // reopens a session.
    restored.mInstance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    auto restoredParams = ParametersById(*restored.mInstance);
    // Parameters the restored instance lacks are skipped here. The second loop then checks the
    // edited values themselves. The first loop alone would pass if both instances had dropped the
    // edits back to the same defaults.
    for (const auto& [id, param] : editedParams)
    {
        if (restoredParams.count(id) == 0)
            continue;
        const float a = param->getValue();
        const float b = restoredParams[id]->getValue();
        ctx.Expect(std::fabs(a - b) < 1e-6f, "parameter " + juce::String(id) + " is " + juce::String(b)
                                                 + " after the restore, " + juce::String(a) + " before");
    }
    for (const auto& [id, value] : edits)
        ctx.Expect(std::fabs(restoredParams[id]->getValue() - value) < 1e-6f,
                   "edited parameter " + juce::String(id) + " not restored");

    // The same note in both: the same level and the same pitch once the sound has settled.
    ExpectSameSound(ctx, *edited.mInstance, *restored.mInstance, "the restore");
    // Resources are released only after ExpectSameSound, because that call renders with both
    // instances.
    edited.mInstance->releaseResources();
    restored.mInstance->releaseResources();
}

const bool sRegistered = RegisterCheck("state-restores-sound", 30, CheckStateRestoresTheSound);
} // namespace
// Renders the same note in both instances. It then compares each channel over 0.4 s to 0.9 s
// (frames 19200 to 43200 at 48 kHz), which lies inside the held part of the note. Levels must
// agree within 1 dB and pitch within 1 %; for example, 220 Hz before allows 217.8 to 222.2 Hz
// after.
void ExpectSameSound(CheckContext& ctx, juce::AudioPluginInstance& before, juce::AudioPluginInstance& after,
                     const juce::String& afterWhat)
{
    juce::AudioBuffer<float> a;
    juce::AudioBuffer<float> b;
    // When the first render fails, the second is not attempted, and the failure has already been
    // reported.
    if (!RenderNote(ctx, before, a) || !RenderNote(ctx, after, b))
        return;
    const int start = static_cast<int>(0.4 * kRate);
    const int length = static_cast<int>(0.5 * kRate);
    for (int c = 0; c < std::min(a.getNumChannels(), b.getNumChannels()); ++c)
    {
        const double levelA = Db(a.getRMSLevel(c, start, length));
        const double levelB = Db(b.getRMSLevel(c, start, length));
        // This rules out a pass where both outputs are equally silent.
        ctx.Expect(levelA > -60.0, "the edited sound is silent on channel " + juce::String(c));
        ctx.Expect(std::fabs(levelA - levelB) < 1.0, "channel " + juce::String(c) + " level "
                                                         + juce::String(levelB, 2) + " dB after " + afterWhat
                                                         + ", " + juce::String(levelA, 2) + " dB before");
        const double pitchA = EstimatePitch(a.getReadPointer(c, start), length, kRate);
        const double pitchB = EstimatePitch(b.getReadPointer(c, start), length, kRate);
        ctx.Expect(pitchA > 0.0 && std::fabs(pitchA - pitchB) < 0.01 * pitchA,
                   "channel " + juce::String(c) + " pitch " + juce::String(pitchB, 2) + " Hz after " + afterWhat
                       + ", " + juce::String(pitchA, 2) + " Hz before");
    }
}
} // namespace Sylo::TestHost
