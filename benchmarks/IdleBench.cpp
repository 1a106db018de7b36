// Cost of an instance with no note sounding: the processor with the default program at 48 kHz and
// 512-frame host blocks, after it has settled. Arguments: effects switched on (1) or left off as
// the default program has them (0); the effect stages' quiet shortcut allowed (1) or forbidden (0),
// to see what it saves; a note of 2 s played and its tails left to die away first (1) or not (0).
// The counter "per_sample" is the time per sample, "core_share" the seconds of CPU per second of
// audio (the share of one core). This is where the idle cost is measured: the standalone
// program's end-to-end test prints its whole process's figure only for a person to read.
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Software/AudioThreadIOCommunicator.h"
#include "PlatformLayers/vst3/HostSupport.h"
#include "src/StaticLib/SyloProcessor.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
using namespace Sylo;
using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kRate = 48000.0;
constexpr int32 kFrames = 512;
// Program option command (code 83, byte 1 = 1): option 0 chorus, 1 distortion, 2 delay.
constexpr uint32_t kProgramOptionWord = 0x000C01D3u;

void SwitchEffectsOn(AudioThreadIOCommunicator& communicator)
{
    for (uint32_t option = 0; option < 3; ++option)
    {
        AudioThreadIOMessage* message = communicator.InternalParamsToAudioFifo().TakeFreeItem();
        if (message == nullptr)
            return;
        const uint32_t words[3] = {kProgramOptionWord, option, 1};
        std::memcpy(message->mPayload, words, sizeof(words));
        message->mSize = static_cast<int32_t>(sizeof(words));
        communicator.PushToAudioThread(message, true);
    }
}

void BM_ProcessorIdle(benchmark::State& state)
{
    AllowQuietShortcuts(state.range(1) != 0);
    SyloProcessor* processor = new SyloProcessor();
    processor->initialize(nullptr);
    ProcessSetup setup{kRealtime, kSample32, 4096, kRate};
    processor->setupProcessing(setup);
    if (state.range(0) != 0)
        SwitchEffectsOn(processor->GetCommunicator());
    HostProcessData host(kFrames);
    host.mContext.sampleRate = kRate;
    for (int b = 0; b < 400; ++b)
        processor->process(host.Prepare(kFrames));
    if (state.range(2) != 0)
    {
        // A note of 2 s, then 60 s for its release and the effects' tails to die away.
        host.mInputEvents.AddNoteOn(0, 0, 69, 0.8f);
        processor->process(host.Prepare(kFrames));
        host.mInputEvents.Clear();
        for (int b = 0; b < 187; ++b)
            processor->process(host.Prepare(kFrames));
        host.mInputEvents.AddNoteOff(0, 0, 69);
        processor->process(host.Prepare(kFrames));
        host.mInputEvents.Clear();
        for (int b = 0; b < 5625; ++b)
            processor->process(host.Prepare(kFrames));
    }

    int64_t samples = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(processor->process(host.Prepare(kFrames)));
        benchmark::DoNotOptimize(host.Channel(0)[0]);
        samples += kFrames;
    }
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_share"] = benchmark::Counter(static_cast<double>(samples) / kRate,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    processor->release();
    AllowQuietShortcuts(true);
}
BENCHMARK(BM_ProcessorIdle)->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);
} // namespace
