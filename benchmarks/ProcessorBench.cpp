// Time of the processor's process call for host blocks of 32, 64, 256 and 1024 frames on the
// product's kernel with no program (an idle kernel), against the kernel's own block alone. The
// counter "kernel_blocks" is a rate of kernel blocks; its inverse is the time per kernel block.
// That time for BM_Process less that for BM_KernelBlockAlone is the processor's own overhead per
// kernel block (held-back buffer, windows of changes and events, feedback dispatch, load
// measurement).
#include "PlatformLayers/vst3/HostSupport.h"
#include "WrapperLib/src/Params/ParamIds.h"
#include "src/StaticLib/SyloProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace Sylo;
using namespace Steinberg;
using namespace Steinberg::Vst;

struct ProcessorRig
{
    ProcessorRig() : mProcessor(new SyloProcessor())
    {
        mProcessor->initialize(nullptr);
        ProcessSetup setup{kRealtime, kSample32, 4096, 48000.0};
        mProcessor->setupProcessing(setup);
    }
    ~ProcessorRig() { mProcessor->release(); }
    SyloProcessor* mProcessor;
};

ProcessorRig& Rig()
{
    static ProcessorRig sRig;
    return sRig;
}

// Host block of state.range(0) frames; with range(1) = 1 each block also carries four parameter
// changes and a note on and off.
void BM_Process(benchmark::State& state)
{
    const int32 frames = static_cast<int32>(state.range(0));
    const bool busy = state.range(1) != 0;
    SyloProcessor* processor = Rig().mProcessor;
    HostProcessData host(frames);
    host.mContext.sampleRate = 48000.0;
    int64_t kernelBlocks = 0;
    for (auto _ : state)
    {
        host.mInputChanges.Clear();
        host.mInputEvents.Clear();
        if (busy)
        {
            for (int32 k = 0; k < 4; ++k)
                host.mInputChanges.AddChange(static_cast<ParamID>(10 + k), (frames * k) / 4, 0.25 * k);
            host.mInputEvents.AddNoteOn(0, 0, 60, 0.8f);
            host.mInputEvents.AddNoteOff(frames - 1, 0, 60, 0.0f);
        }
        ProcessData& data = host.Prepare(frames);
        benchmark::DoNotOptimize(processor->process(data));
        benchmark::DoNotOptimize(host.Channel(0)[0]);
        kernelBlocks += frames / 32;
    }
    state.counters["kernel_blocks"] = benchmark::Counter(static_cast<double>(kernelBlocks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Process)->ArgsProduct({{32, 64, 256, 1024}, {0, 1}});

// The kernel's block alone, as the processor calls it.
void BM_KernelBlockAlone(benchmark::State& state)
{
    SoftwareAudioKernel* kernel = Rig().mProcessor->GetKernel();
    float left[32] = {};
    float right[32] = {};
    float* outputs[2] = {left, right};
    KernelBlockIo io;
    io.mOutputs = outputs;
    io.mChannelCount = 2;
    io.mEvents = &Rig().mProcessor->GetEventList();
    int64_t blocks = 0;
    for (auto _ : state)
    {
        kernel->ProcessBlock(&io);
        benchmark::DoNotOptimize(left[0]);
        ++blocks;
    }
    state.counters["kernel_blocks"] = benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KernelBlockAlone);
} // namespace
