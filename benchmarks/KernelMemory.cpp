// Resident memory of a kernel with its communicator, and the cost of a rendered block.
// Counters: rss_construct_mb (growth while constructing), rss_after_mb (growth after 100,000
// rendered blocks with a note and a command in each, messages drained as the processor does).
// BM_InstanceResidentMemory: a whole processor instance under dense note traffic (see there).
#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"
#include "AudioFramework/LumoV2/src/Software/AudioThreadIOCommunicator.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloSoftwareAudioKernel.h"
#include "PlatformLayers/vst3/HostSupport.h"
#include "src/StaticLib/SyloProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>
#include <unistd.h>

namespace
{
using namespace Sylo;

// Address space of the process (first field of /proc/self/statm), reserved or not.
double VirtualMegabytes()
{
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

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

// One processor instance under dense note traffic, rendered offline as fast as it goes: a note
// every 10 ms (held 80 ms, pitches walking over five octaves) and a host-parameter change with
// each, in 32-frame host blocks at 48 kHz. Resident size of the process (from /proc/self/statm)
// less its size before the instance was made:
//   rss_first_second_mb  after the first second of audio,
//   rss_end_mb           after state.range(0) seconds of audio,
//   rss_growth_mb        the difference (flat memory: close to 0),
//   vm_instance_mb       address space the instance holds (its pools reserve most of it).
void BM_InstanceResidentMemory(benchmark::State& state)
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;
    constexpr double kRate = 48000.0;
    constexpr int32 kFrames = 32;
    const long totalBlocks = static_cast<long>(state.range(0) * kRate / kFrames);
    const long firstSecondBlocks = static_cast<long>(kRate / kFrames);
    for (auto _ : state)
    {
        const double base = ResidentMegabytes();
        const double baseVirtual = VirtualMegabytes();
        auto* processor = new SyloProcessor();
        processor->initialize(nullptr);
        ProcessSetup setup{kRealtime, kSample32, 4096, kRate};
        processor->setupProcessing(setup);
        processor->setActive(true);
        processor->setProcessing(true);
        HostProcessData host(kFrames);
        host.mContext.sampleRate = kRate;
        double firstSecond = 0.0;
        long frame = 0;
        int notes = 0;
        std::vector<std::pair<long, int16>> offs; // (frame, pitch), in order
        size_t nextOff = 0;
        for (long b = 0; b < totalBlocks; ++b, frame += kFrames)
        {
            host.mInputChanges.Clear();
            host.mInputEvents.Clear();
            // A note every 480 frames (10 ms).
            const long nextNoteFrame = static_cast<long>(notes) * 480;
            if (nextNoteFrame < frame + kFrames)
            {
                const int16 pitch = static_cast<int16>(36 + (notes * 7) % 61);
                const int32 offset = static_cast<int32>(nextNoteFrame - frame);
                host.mInputEvents.AddNoteOn(offset, 0, pitch, 0.8f);
                host.mInputChanges.AddChange(17, offset, 0.3 + 0.4 * ((notes % 10) / 10.0));
                offs.emplace_back(nextNoteFrame + 3840, pitch);
                ++notes;
            }
            while (nextOff < offs.size() && offs[nextOff].first < frame + kFrames)
            {
                host.mInputEvents.AddNoteOff(static_cast<int32>(std::max(0L, offs[nextOff].first - frame)), 0,
                                             offs[nextOff].second, 0.0f);
                ++nextOff;
            }
            if (nextOff > 4096)
            {
                offs.erase(offs.begin(), offs.begin() + static_cast<long>(nextOff));
                nextOff = 0;
            }
            benchmark::DoNotOptimize(processor->process(host.Prepare(kFrames)));
            if (b + 1 == firstSecondBlocks)
                firstSecond = ResidentMegabytes();
        }
        const double end = ResidentMegabytes();
        state.counters["vm_instance_mb"] = VirtualMegabytes() - baseVirtual;
        state.counters["rss_first_second_mb"] = firstSecond - base;
        state.counters["rss_end_mb"] = end - base;
        state.counters["rss_growth_mb"] = end - firstSecond;
        state.counters["notes"] = notes;
        processor->setProcessing(false);
        processor->setActive(false);
        processor->release();
    }
}
BENCHMARK(BM_InstanceResidentMemory)->Arg(60)->Arg(600)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace
