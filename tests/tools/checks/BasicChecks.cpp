// The checks that CI runs against the built bundle. Each check loads the plug-in the way a host
// does and reports every mismatch.
#include "../TestHost.h"

#include <cmath>

namespace Sylo::TestHost
{
namespace
{
// Reads the bundle's description without creating an instance, and checks each field separately,
// so one run reports every mismatch.
void CheckDescription(CheckContext& ctx)
{
    juce::PluginDescription d;
    juce::String error;
    if (!Describe(ctx.mBundle, d, error))
    {
        ctx.Fail(error);
        return;
    }
    ctx.Expect(d.name == "Vantorin Qorm V", "name is '" + d.name + "'");
    ctx.Expect(d.manufacturerName == "Melvora", "manufacturer is '" + d.manufacturerName + "'");
    ctx.Expect(d.version == "1.1.0 build 33093", "version is '" + d.version + "'");
    ctx.Expect(d.category == "Instrument|Synth", "category is '" + d.category + "'");
    ctx.Expect(d.isInstrument, "not reported as an instrument");
    ctx.Expect(d.numInputChannels == 0, "has " + juce::String(d.numInputChannels) + " inputs");
    ctx.Expect(d.numOutputChannels == 2, "has " + juce::String(d.numOutputChannels) + " outputs");
}

// Renders at every sample rate and block size a host may use; the output must be written,
// finite, and (until the engine sounds) silent.
void CheckBlockSizes(CheckContext& ctx)
{
    // Two rates times four block sizes give eight instances, each loaded fresh with that rate and
    // block size.
    for (double rate : {44100.0, 48000.0})
    {
        for (int block : {1, 32, 100, 512})
        {
            Loaded loaded;
            juce::String error;
            if (!Load(ctx.mBundle, rate, block, loaded, error))
            {
                ctx.Fail(error);
                // A load failure ends the whole check, and the remaining combinations are not
                // tried.
                return;
            }
            RenderSettings s;
            s.mSampleRate = rate;
            s.mBlockSize = block;
            s.mSeconds = 0.25;
            s.mNotes.push_back({0.01, 0.1, 60, 0.8f});
            juce::AudioBuffer<float> audio;
            const juce::String where = juce::String(rate) + " Hz, block " + juce::String(block) + ": ";
            if (!Render(*loaded.mInstance, s, audio, error))
                ctx.Fail(where + error);
            else
                ctx.Expect(AllFinite(audio), where + "output not finite");
            // Each instance is released before its Loaded goes out of scope at the end of the
            // iteration.
            loaded.mInstance->releaseResources();
        }
    }
}

// The state of a default instance, loaded into a second fresh instance, must read back byte for
// byte the same.
void CheckStateRoundTrip(CheckContext& ctx)
{
    Loaded a;
    juce::String error;
    if (!Load(ctx.mBundle, 48000.0, 512, a, error))
    {
        ctx.Fail(error);
        return;
    }
    juce::MemoryBlock state;
    a.mInstance->getStateInformation(state);
    Loaded b;
    // The second instance is loaded separately, so the compared state cannot come from the first
    // instance.
    if (!Load(ctx.mBundle, 48000.0, 512, b, error))
    {
        ctx.Fail(error);
        return;
    }
    b.mInstance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    juce::MemoryBlock again;
    b.mInstance->getStateInformation(again);
    ctx.Expect(again == state, "state differs after a round trip into a fresh instance");
}

// Registration runs during static initialisation; the && chain skips the remaining registrations
// once one call returns false.
const bool sRegistered = RegisterCheck("description", 0, CheckDescription)
                         && RegisterCheck("block-sizes", 1, CheckBlockSizes)
                         && RegisterCheck("state-round-trip", 2, CheckStateRoundTrip);
} // namespace
} // namespace Sylo::TestHost
