// Checks of the processor through the bundle: every block size a host may use, including sizes
// that are not a multiple of the engine's 32-sample block, renders without error, writes every
// output sample and stays finite; block sizes that change from call to call work as well.
#include "../TestHost.h"

#include <cmath>

namespace Sylo::TestHost
{
namespace
{
void CheckProcessorBlockSizes(CheckContext& ctx)
{
    for (int block : {1, 2, 7, 16, 31, 32, 33, 64, 100, 128, 256, 441, 480, 512, 513, 1024, 2048, 4096})
    {
        Loaded loaded;
        juce::String error;
        if (!Load(ctx.mBundle, 44100.0, block, loaded, error))
        {
            ctx.Fail(error);
            return;
        }
        RenderSettings s;
        s.mSampleRate = 44100.0;
        s.mBlockSize = block;
        s.mSeconds = block <= 2 ? 0.05 : 0.3;
        s.mNotes.push_back({0.001, 0.02, 60, 0.8f});
        s.mNotes.push_back({0.01, 0.2, 64, 1.0f});
        juce::AudioBuffer<float> audio;
        const juce::String where = "block " + juce::String(block) + ": ";
        if (!Render(*loaded.mInstance, s, audio, error))
            ctx.Fail(where + error);
        else
            ctx.Expect(AllFinite(audio), where + "output not finite");
        loaded.mInstance->releaseResources();
    }
}

// A host whose block size changes from call to call (as hosts do around loop points and
// automation): every sample is written and finite.
void CheckProcessorVaryingBlocks(CheckContext& ctx)
{
    Loaded loaded;
    juce::String error;
    if (!Load(ctx.mBundle, 48000.0, 1024, loaded, error))
    {
        ctx.Fail(error);
        return;
    }
    juce::AudioPluginInstance& plugin = *loaded.mInstance;
    const int channels = std::max(plugin.getTotalNumOutputChannels(), 1);
    const int sizes[] = {512, 17, 1024, 1, 95, 32, 300, 64, 3, 1000};
    juce::MidiBuffer midi;
    int frame = 0;
    for (int round = 0; round < 4; ++round)
    {
        for (int n : sizes)
        {
            juce::AudioBuffer<float> block(channels, n);
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::fill(block.getWritePointer(c), 1234.5f, n);
            midi.clear();
            if (n > 10)
                midi.addEvent(juce::MidiMessage::noteOn(1 + round, 48 + round, 0.7f), n / 2);
            plugin.processBlock(block, midi);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                {
                    const float v = block.getSample(c, i);
                    if (!std::isfinite(v) || v == 1234.5f)
                    {
                        ctx.Fail("frame " + juce::String(frame + i) + " channel " + juce::String(c)
                                 + " not written or not finite (block of " + juce::String(n) + ")");
                        return;
                    }
                }
            frame += n;
        }
    }
    plugin.releaseResources();
}

const bool sRegistered = RegisterCheck("processor-block-sizes", 10, CheckProcessorBlockSizes)
                         && RegisterCheck("processor-varying-blocks", 11, CheckProcessorVaryingBlocks);
} // namespace
} // namespace Sylo::TestHost
