// Resident memory of a kernel with its communicator, and the cost of a rendered block.
// Counters: rss_construct_mb (growth while constructing), rss_after_mb (growth after 100,000
// rendered blocks with a note and a command in each, messages drained as the processor does).
#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"
#include "AudioFramework/LumoV2/src/Software/AudioThreadIOCommunicator.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloSoftwareAudioKernel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace
{
using namespace Sylo;

double ResidentMegabytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Host notes become played-note messages, as the product's kernel posts them.
class NotingKernel : public SyloSoftwareAudioKernel
{
public:
    using SyloSoftwareAudioKernel::SyloSoftwareAudioKernel;
    void HandleMidiMessage(const KernelEvent& e) override
    {
        NoteEvent(e.mType | (uint32_t(e.mBytes[0]) << 8) | (uint32_t(e.mBytes[1]) << 16) | (uint32_t(e.mBytes[2]) << 24), 0);
    }
};

struct Host
{
    std::unique_ptr<AudioThreadIOCommunicator> mCommunicator{new AudioThreadIOCommunicator()};
    std::unique_ptr<NotingKernel> mKernel{new NotingKernel(mCommunicator.get())};
    KernelEventList mEvents;
    float mOut[2][kKernelBlockSize] = {};
    float* mChannels[2] = {mOut[0], mOut[1]};

    void Block(int n)
    {
        mEvents.AddMidiEvent(0x90, static_cast<uint8_t>(n & 127), 100);
        auto& queue = mCommunicator->VstParamsToAudioFifo();
        if (AudioThreadIOMessage* m = queue.TakeFreeItem())
        {
            m->Words()[0] = MakeCommandWord(kDspCmd_ControllerValue);
            m->Words()[1] = static_cast<uint32_t>(n);
            m->mSize = 8;
            mCommunicator->PushToAudioThread(m, false);
        }
        KernelBlockIo io;
        io.mOutputs = mChannels;
        io.mChannelCount = 2;
        io.mEvents = &mEvents;
        mKernel->ProcessBlock(&io);
        auto& notify = mCommunicator->NotifyFifo();
        AudioThreadIOMessage* m = nullptr;
        while (notify.Pop(m))
            notify.GiveBackItem(m);
    }
};

void BM_KernelResidentMemory(benchmark::State& state)
{
    for (auto _ : state)
    {
        const double base = ResidentMegabytes();
        Host host;
        const double built = ResidentMegabytes();
        for (int n = 0; n < 100000; ++n)
            host.Block(n);
        const double after = ResidentMegabytes();
        state.counters["rss_construct_mb"] = built - base;
        state.counters["rss_after_mb"] = after - base;
    }
}
BENCHMARK(BM_KernelResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KernelRenderBlock(benchmark::State& state)
{
    Host host;
    int n = 0;
    for (auto _ : state)
        host.Block(n++);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KernelRenderBlock);

void BM_KernelPumpWithoutAudio(benchmark::State& state)
{
    Host host;
    for (auto _ : state)
        host.mKernel->ProcessBlock(nullptr);
}
BENCHMARK(BM_KernelPumpWithoutAudio);
} // namespace
