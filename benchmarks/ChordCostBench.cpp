// The instrument's cost per voice on the protocol of the test host's `bench` command, in process:
// the processor with its default sound, the polyphony limit raised to 32 through setState, held
// notes spread over C2..C6 (note_i = 36 + round(i * 48 / (N - 1)), velocity 100, all sent at frame
// 0 of the first block), 0.5 s warm-up, then 32-frame host blocks at 48 kHz.
// - BM_ChordCost/N: N held notes (0: the fixed cost with nothing sounding).
// Counters: "per_voice_sample" (seconds per voice per sample; compare with the test host's
// ns_per_voice_sample), "per_sample" (seconds per sample, all voices), "voices" (voices the kernel
// counts active while measured), "core_share" (seconds of CPU per second of audio: the share of one core).
#include "PlatformLayers/vst3/HostSupport.h"
#include "src/StaticLib/SyloProcessor.h"

#include "public.sdk/source/common/memorystream.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace
{
using namespace Sylo;
using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kRate = 48000.0;
constexpr int32 kBlock = 32;

// The polyphony limit is the last float of the processor's chunk; 1.0 is its top value, 32 voices.
bool RaisePolyphonyThroughState(SyloProcessor& processor)
{
    MemoryStream saved;
    if (processor.getState(&saved) != kResultOk || saved.getSize() < 4)
        return false;
    std::vector<char> bytes(saved.getData(), saved.getData() + saved.getSize());
    const float top = 1.0f;
    std::memcpy(bytes.data() + bytes.size() - sizeof(top), &top, sizeof(top));
    MemoryStream edited(bytes.data(), static_cast<TSize>(bytes.size()));
    return processor.setState(&edited) == kResultOk;
}

void BM_ChordCost(benchmark::State& state)
{
    const int notes = static_cast<int>(state.range(0));
    auto* processor = new SyloProcessor();
    processor->initialize(nullptr);
    ProcessSetup setup{kRealtime, kSample32, 4096, kRate};
    processor->setupProcessing(setup);
    processor->setActive(true);
    processor->setProcessing(true);
    if (!RaisePolyphonyThroughState(*processor))
    {
        state.SkipWithError("the polyphony limit could not be raised through the state");
        processor->release();
        return;
    }
    HostProcessData host(kBlock);
    host.mContext.sampleRate = kRate;
    // The restored values reach the engine a block after they are queued.
    for (int b = 0; b < 75; ++b)
        processor->process(host.Prepare(kBlock));
    for (int i = 0; i < notes; ++i)
    {
        const int note = notes > 1 ? 36 + static_cast<int>(std::lround(i * 48.0 / (notes - 1))) : 60;
        host.mInputEvents.AddNoteOn(0, 0, static_cast<int16>(note), 100.0f / 127.0f);
    }
    for (int b = 0; b < static_cast<int>(std::ceil(0.5 * kRate / kBlock)); ++b)
    {
        processor->process(host.Prepare(kBlock));
        host.mInputEvents.Clear();
    }

    const int voices = processor->GetKernel()->CountActiveVoices(0);
    int64_t frames = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(processor->process(host.Prepare(kBlock)));
        benchmark::DoNotOptimize(host.Channel(0)[0]);
        frames += kBlock;
    }
    const double voiceSamples = static_cast<double>(frames) * (notes > 0 ? notes : 1);
    state.counters["per_voice_sample"] =
        benchmark::Counter(voiceSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of CPU per second of audio.
    state.counters["core_share"] = benchmark::Counter(static_cast<double>(frames) / kRate,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["voices"] = voices;
    processor->setProcessing(false);
    processor->setActive(false);
    processor->release();
}
BENCHMARK(BM_ChordCost)->Arg(32)->Arg(0)->Unit(benchmark::kMicrosecond);
} // namespace
