// Cost of the default program with 32 held voices and the three effects switched on, at 48 kHz:
// - BM_KernelDefaultProgram: the kernel's own 32-sample block;
// - BM_ProcessorDefaultProgram/32 and /512: the processor's process call with host blocks of 32
//   and 512 frames (the kernel's blocks plus the processor's own work around them).
// The counter "per_block" is the time per 32-sample kernel block (target: under 120 us, and
// 32-frame host blocks within 10 % of 512-frame ones); "voices" counts the voices that hold their
// modules while measured (32 expected).
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelEventList.h"
#include "AudioFramework/LumoV2/src/Software/AudioThreadIOCommunicator.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloLumoPresetGenerator.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloSoftwareAudioKernel.h"
#include "PlatformLayers/vst3/HostSupport.h"
#include "WrapperLib/src/Preset/PresetLoader.h"
#include "src/StaticLib/SyloProcessor.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace
{
using namespace Sylo;
using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kRate = 48000.0;
constexpr int kVoices = 32;
constexpr int kFirstNote = 36;
constexpr int kEventsPerKernelBlock = 16;
// Program option command (code 83, byte 1 = 1): option 0 chorus, 1 distortion, 2 delay.
constexpr uint32_t kProgramOptionWord = 0x000C01D3u;
constexpr ParamId kPolyphonyLimitId = 0x800000CEu;

bool PushCommand(AudioThreadIOCommunicator& communicator, const uint32_t* words, int count)
{
    AudioThreadIOMessage* message = communicator.InternalParamsToAudioFifo().TakeFreeItem();
    if (message == nullptr)
        return false;
    std::memcpy(message->mPayload, words, sizeof(uint32_t) * static_cast<size_t>(count));
    message->mSize = static_cast<int32_t>(sizeof(uint32_t) * static_cast<size_t>(count));
    return communicator.PushToAudioThread(message, true);
}

void SwitchEffectsOn(AudioThreadIOCommunicator& communicator)
{
    for (uint32_t option = 0; option < 3; ++option)
    {
        const uint32_t words[3] = {kProgramOptionWord, option, 1};
        PushCommand(communicator, words, 3);
    }
}

void DrainNotify(AudioThreadIOCommunicator& communicator)
{
    auto& queue = communicator.NotifyFifo();
    AudioThreadIOMessage* message = nullptr;
    while (queue.Pop(message))
        queue.GiveBackItem(message);
}

// Voices holding their modules: each takes three of the 96 elements of the oscillator pool.
int VoicesWithModules(const SoftwareAudioKernel& kernel)
{
    constexpr int kOscillatorPool = 4;
    constexpr int kOscillatorPoolSize = 96;
    return (kOscillatorPoolSize - kernel.TakeResourceSnapshot().Pool(kOscillatorPool)) / 3;
}

// The kernel alone, driven the way the processor drives it.
struct KernelRig
{
    std::unique_ptr<AudioThreadIOCommunicator> mCommunicator = std::make_unique<AudioThreadIOCommunicator>();
    std::unique_ptr<SyloSoftwareAudioKernel> mKernel = std::make_unique<SyloSoftwareAudioKernel>(mCommunicator.get());
    KernelEventList mEvents;
    float mLeft[32] = {};
    float mRight[32] = {};
    float* mOutputs[2] = {mLeft, mRight};
    KernelBlockIo mIo;
    bool mLoaded = false;

    KernelRig()
    {
        mIo.mOutputs = mOutputs;
        mIo.mChannelCount = 2;
        mIo.mEvents = &mEvents;
        PresetLoader loader(std::make_unique<SyloLumoPresetGenerator>());
        mLoaded = loader.LoadProgram(*mCommunicator, *mKernel);
        mKernel->SetSampleRate(static_cast<float>(kRate));
        SwitchEffectsOn(*mCommunicator);
        for (int n = 0; n < kVoices; ++n)
        {
            mEvents.AddMidiEvent(0x90, static_cast<uint8_t>(kFirstNote + n), 100);
            if (n % kEventsPerKernelBlock == kEventsPerKernelBlock - 1)
                Block();
        }
        for (int b = 0; b < 200; ++b)
            Block();
    }
    void Block()
    {
        mKernel->ProcessBlock(&mIo);
        DrainNotify(*mCommunicator);
    }
};

void BM_KernelDefaultProgram(benchmark::State& state)
{
    KernelRig rig;
    if (!rig.mLoaded)
    {
        state.SkipWithError("the default program could not be loaded");
        return;
    }
    const int voices = VoicesWithModules(*rig.mKernel);
    int64_t blocks = 0;
    for (auto _ : state)
    {
        rig.Block();
        benchmark::DoNotOptimize(rig.mLeft[0]);
        ++blocks;
    }
    state.counters["per_block"] =
        benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["voices"] = voices;
}
BENCHMARK(BM_KernelDefaultProgram)->Unit(benchmark::kMicrosecond);

// The processor with host blocks of state.range(0) frames.
void BM_ProcessorDefaultProgram(benchmark::State& state)
{
    const int32 frames = static_cast<int32>(state.range(0));
    SyloProcessor* processor = new SyloProcessor();
    processor->initialize(nullptr);
    ProcessSetup setup{kRealtime, kSample32, 4096, kRate};
    processor->setupProcessing(setup);
    SwitchEffectsOn(processor->GetCommunicator());
    // "Polyphony Limit" at its top value, 32 voices (the parameters' defaults allow fewer).
    const float allVoices = 1.0f;
    processor->SetInternalValue(kPolyphonyLimitId, sizeof(allVoices), &allVoices);
    if (IProcessorParamMapper* mapper = processor->GetParamMapper())
        mapper->SetInternalParam(kPolyphonyLimitId, sizeof(allVoices), &allVoices);

    HostProcessData host(512);
    host.mContext.sampleRate = kRate;
    // The parameters set at initialisation restart the program slot (a fade of a few blocks, in
    // which notes are not taken): let it settle first.
    for (int b = 0; b < 100; ++b)
        processor->process(host.Prepare(32));
    // Each kernel block takes at most 16 events: the notes go in over four 32-frame calls.
    for (int call = 0; call < 4; ++call)
    {
        host.mInputChanges.Clear();
        host.mInputEvents.Clear();
        for (int n = 0; n < kVoices / 4; ++n)
            host.mInputEvents.AddNoteOn(0, 0, static_cast<int16>(kFirstNote + call * (kVoices / 4) + n), 0.8f);
        processor->process(host.Prepare(32));
    }
    host.mInputEvents.Clear();
    for (int b = 0; b < 200; ++b)
        processor->process(host.Prepare(32));

    const int voices = VoicesWithModules(*processor->GetKernel());
    int64_t kernelBlocks = 0;
    for (auto _ : state)
    {
        ProcessData& data = host.Prepare(frames);
        benchmark::DoNotOptimize(processor->process(data));
        benchmark::DoNotOptimize(host.Channel(0)[0]);
        kernelBlocks += frames / 32;
    }
    state.counters["per_block"] = benchmark::Counter(static_cast<double>(kernelBlocks),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["voices"] = voices;
    processor->release();
}
BENCHMARK(BM_ProcessorDefaultProgram)->Arg(32)->Arg(512)->Unit(benchmark::kMicrosecond);
} // namespace
