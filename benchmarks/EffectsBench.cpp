// Time per 32-sample block of the program's effect chain: overdrive, chorus, delay and output
// stage, each crossfaded with its input as the program does, plus the effect-memory transfer.
#include "AudioFramework/LumoV2/src/Common/Kernel/FXMemoryMgr.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Chorus.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Delay.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Distortion.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SynthOutput.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
using namespace Sylo;
// The modules run as in the kernel's blocks: with its floating-point mode on.
[[maybe_unused]] const bool kKernelFloatingPointMode = (SetKernelFloatingPointMode(), true);
// One Block call covers one kernel block of samples.
constexpr int kBlock = kKernelBlockSize;

// Casts the record in group 1 at the given slot; Record must be the type stored in that slot.
template <typename Record>
Record* LiveRecord(KernelGlobals& globals, int slot)
{
    return static_cast<Record*>(globals.mProgramData->FindParameterRecord(1, slot));
}

// Builds globals, the effect-memory manager and the four effect modules with fixed settings, plus
// two fixed input tones; Block then runs the modules in chain order.
struct Rig
{
    explicit Rig(bool noiseChorus)
    {
        globals = std::make_unique<KernelGlobals>();
        globals->SetRateFields(44100.0f);
        memory = std::make_unique<FXMemoryMgr>();
        memory->Init(globals.get());
        globals->mFXMemory = memory.get();
        // Marks the four effect slots' records at program level; their parameter fields are
        // written into the same records below.
        for (int slot : {kModuleSlot_Chorus, kModuleSlot_Delay, kModuleSlot_Distortion, kModuleSlot_SynthOutput})
            static_cast<ParameterRecordHeader*>(globals->mProgramData->FindParameterRecord(1, slot))
                ->Set(globals.get(), kModuleSlotTable[slot].mKind, 0, ModuleLevel::kProgram, slot, 1);

        auto* d = LiveRecord<DistortionParameters>(*globals, kModuleSlot_Distortion);
        d->mDrive = 0.7f;
        d->mDamping = 0.3f;
        d->mMode = Distortion::kProductMode;
        d->mDryWet = 1.0f;
        d->mOutputGain = 1.0f;
        auto* c = LiveRecord<ChorusParameters>(*globals, kModuleSlot_Chorus);
        c->mDryWet = 0.5f;
        c->mRate = 1.0f;
        c->mDepth = 0.7f;
        // Shape 1 gives the noise chorus and 0 the sine chorus, matching WholeChain's label.
        c->mShape = noiseChorus ? 1 : 0;
        c->mFeedback = 0.5f;
        c->mSpread = 0.7f;
        c->mOutputShaping = 1.0f;
        c->mBaseDelay = 600.0f;
        auto* l = LiveRecord<DelayParameters>(*globals, kModuleSlot_Delay);
        l->mTime[0] = 13000.0f;
        l->mTime[1] = 17000.0f;
        l->mFeedback[0] = 0.7f;
        l->mFeedback[1] = 0.5f;
        l->mDamping = 0.5f;
        l->mPingPong = 1;
        l->mDryWet = 0.33f;
        auto* o = LiveRecord<SynthOutputParameters>(*globals, kModuleSlot_SynthOutput);
        o->mOutputGain = 1.0f;
        o->mFlags = SynthOutput::kLimiterOnBit | SynthOutput::kClipOnBit;

        distortion = std::make_unique<Distortion>();
        chorus = std::make_unique<Chorus>();
        delay = std::make_unique<Delay>();
        output = std::make_unique<SynthOutput>();
        distortion->Init(globals.get(), d);
        chorus->Init(globals.get(), c);
        delay->Init(globals.get(), l);
        output->Init(globals.get(), o);
        // The targets of the three crossfades; shares start at 0, so the first blocks are nearly
        // dry and glide toward these values.
        dryWet[0] = d->mDryWet;
        dryWet[1] = c->mDryWet;
        dryWet[2] = l->mDryWet;

        for (int i = 0; i < kBlock; ++i)
        {
            // Filled once and never rewritten, so every block feeds the same 32 input samples.
            inA[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
            inB[i] = 0.4f * std::cos(0.07f * static_cast<float>(i));
        }
    }
    ~Rig()
    {
        chorus->Release();
        delay->Release();
    }

    // Each sample moves share 0.1 % of the way to mix. From 0 toward 0.5, it reaches 0.0005 after
    // one sample and about 0.0158 after one 32-sample block. The output may be the dry buffer,
    // since each index is read before it is written.
    static void Mix(float& share, float mix, const float* dryA, const float* dryB, const float* wetA, const float* wetB,
                    float* outA, float* outB)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            share = DenormalGuard(share + (mix - share) * 0.001f);
            outA[i] = (1.0f - share) * dryA[i] + share * wetA[i];
            outB[i] = (1.0f - share) * dryB[i] + share * wetB[i];
        }
    }

    void Block()
    {
        // Overdrive, chorus and delay each write into the shared wet buffers. Their crossfades
        // leave the running signal in stageA/stageB in place, and the output stage alone writes
        // outA/outB.
        distortion->ProcessChain(inA, inB, wetA, wetB);
        Mix(shares[0], dryWet[0], inA, inB, wetA, wetB, stageA, stageB);
        chorus->ProcessChain(stageA, stageB, 1.0f, 1.0f, wetA, wetB);
        Mix(shares[1], dryWet[1], stageA, stageB, wetA, wetB, stageA, stageB);
        delay->ProcessChain(stageA, stageB, wetA, wetB);
        Mix(shares[2], dryWet[2], stageA, stageB, wetA, wetB, stageA, stageB);
        output->ProcessChain(stageA, stageB, 1.0f, 1.0f, outA, outB);
        memory->Transfer();
        ++globals->mBlockCounter;
    }

    std::unique_ptr<KernelGlobals> globals;
    std::unique_ptr<FXMemoryMgr> memory;
    std::unique_ptr<Distortion> distortion;
    std::unique_ptr<Chorus> chorus;
    std::unique_ptr<Delay> delay;
    std::unique_ptr<SynthOutput> output;
    float shares[3] = {};
    float dryWet[3] = {};
    float inA[kBlock], inB[kBlock], wetA[kBlock], wetB[kBlock], stageA[kBlock], stageB[kBlock], outA[kBlock], outB[kBlock];
};

// The whole chain, everything on: mode-4 overdrive, four-voice chorus (sine or noise), ping-pong
// delay with damping after a line's length of blocks, output stage with limiter and clip; then the
// effect-memory transfer of the six delay blocks.
void WholeChain(benchmark::State& state)
{
    Rig rig(state.range(0) != 0);
    // Integer division plus one block ensures at least kLineLength samples have passed through the
    // delay before timing starts.
    for (int i = 0; i < Delay::kLineLength / kBlock + 1; ++i)
        rig.Block();
    for (auto _ : state)
    {
        rig.Block();
        benchmark::DoNotOptimize(rig.outA[0]);
        // Keeps the writes into the output buffers from being dropped as unused.
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) != 0 ? "noise chorus" : "sine chorus");
}
BENCHMARK(WholeChain)->Arg(0)->Arg(1);

// Each stage alone, for where the time goes.
void Stage(benchmark::State& state)
{
    // The same warm-up as WholeChain, always with the sine chorus.
    Rig rig(false);
    for (int i = 0; i < Delay::kLineLength / kBlock + 1; ++i)
        rig.Block();
    const int which = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        // Each stage reads the fixed inputs rather than the previous stage's output; 4, or any
        // other value, times the memory transfer.
        switch (which)
        {
        case 0: rig.distortion->ProcessChain(rig.inA, rig.inB, rig.wetA, rig.wetB); break;
        case 1: rig.chorus->ProcessChain(rig.inA, rig.inB, 1.0f, 1.0f, rig.wetA, rig.wetB); break;
        case 2: rig.delay->ProcessChain(rig.inA, rig.inB, rig.wetA, rig.wetB); break;
        case 3: rig.output->ProcessChain(rig.inA, rig.inB, 1.0f, 1.0f, rig.wetA, rig.wetB); break;
        default: rig.memory->Transfer(); break;
        }
        benchmark::DoNotOptimize(rig.wetA[0]);
        benchmark::ClobberMemory();
    }
    // Indexed by which; DenseRange(0, 4) below keeps which within the five names.
    static const char* const kNames[] = {"overdrive", "chorus", "delay", "output (limiter, clip)", "transfer"};
    state.SetLabel(kNames[which]);
}
BENCHMARK(Stage)->DenseRange(0, 4);
} // namespace
