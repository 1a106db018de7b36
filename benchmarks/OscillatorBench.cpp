// Time per 32-sample block of the voice oscillators.
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyloOscillator.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace
{
using namespace Sylo;
// The modules run as in the kernel's blocks: with its floating-point mode on.
[[maybe_unused]] const bool kKernelFloatingPointMode = (SetKernelFloatingPointMode(), true);

enum class Kind
{
    kSaw,
    kPulseSynced,
    kSine,
    kNoise,
    kSawNoise, // the noise of the sawtooth/noise pair: the band-limited phase runs unheard
};

struct Rig
{
    Rig()
    {
        globals = std::make_unique<KernelGlobals>();
        globals->SetRateFields(44100.0f);
        auto* settings = static_cast<GlobalKernelSettingsParameters*>(
            globals->mProgramData->FindParameterRecord(0, kModuleSlot_GlobalKernelSettings));
        settings->mTuningRatio = 1.0f;
    }
    SyloOscillatorParameters* Params(int slot)
    {
        auto* p = static_cast<SyloOscillatorParameters*>(globals->mProgramData->FindParameterRecord(1, slot));
        p->mPulseWidth = 0.5f;
        p->mMix = -1.0f;
        p->mWaveform = 0;
        p->mHardSync = 0;
        return p;
    }
    std::unique_ptr<KernelGlobals> globals;
};

void Configure(SyloOscillatorParameters& p, Kind kind, float hz)
{
    p.mBaseFrequency = hz;
    switch (kind)
    {
    case Kind::kSaw: p.mWaveform = 0; p.mMix = -1.0f; break;
    case Kind::kPulseSynced: p.mWaveform = 0; p.mMix = 1.0f; p.mHardSync = 1; break;
    case Kind::kSine: p.mWaveform = 3; p.mMix = -1.0f; break;
    case Kind::kNoise: p.mWaveform = 3; p.mMix = 1.0f; break;
    case Kind::kSawNoise: p.mWaveform = 1; p.mMix = 0.02f; break;
    }
}

// One oscillator; the synced pulse is driven by a master's sync output at 0.7 x its frequency
// (the master's own time is not counted).
void OneOscillator(benchmark::State& state, Kind kind)
{
    const float hz = static_cast<float>(state.range(0));
    Rig rig;
    auto* params = rig.Params(kModuleSlot_Oscillator2);
    Configure(*params, kind, hz);
    auto osc = std::make_unique<SyloOscillator>();
    std::memset(osc.get(), 0, sizeof(SyloOscillator));
    osc->Init(rig.globals.get(), params, 0, 1u);

    // Sync-out blocks of a master, precomputed over one second.
    std::vector<float> syncBlocks;
    if (kind == Kind::kPulseSynced)
    {
        auto* masterParams = rig.Params(kModuleSlot_Oscillator1);
        Configure(*masterParams, Kind::kSaw, hz * 0.7f);
        auto master = std::make_unique<SyloOscillator>();
        std::memset(master.get(), 0, sizeof(SyloOscillator));
        master->Init(rig.globals.get(), masterParams, 1, 2u);
        float sync[32];
        ModuleInputs noInputs;
        ModuleOutputs masterOut;
        masterOut.mBuffer[1] = sync;
        for (int b = 0; b < 1378; ++b)
        {
            master->Process(noInputs, masterOut);
            master->mHeader.EndBlock();
            syncBlocks.insert(syncBlocks.end(), sync, sync + 32);
        }
    }

    ModuleInputs inputs;
    ModuleOutputs outputs;
    float out[32];
    float syncOut[32];
    outputs.mBuffer[0] = out;
    outputs.mBuffer[1] = syncOut;
    size_t block = 0;
    if (kind == Kind::kPulseSynced)
        inputs.mConnections[5] = 1;
    for (auto _ : state)
    {
        if (kind == Kind::kPulseSynced)
        {
            inputs.mAudio[5] = syncBlocks.data() + block * 32;
            block = (block + 1) % (syncBlocks.size() / 32);
        }
        osc->Process(inputs, outputs);
        osc->mHeader.EndBlock();
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetLabel("ns per 32-sample block");
}

// Three oscillators as one voice renders them: VCO1's sync output feeds VCO2's sync input.
void RunThreeOscillators(benchmark::State& state, Rig& rig, SyloOscillatorParameters* const (&params)[3])
{
    std::unique_ptr<SyloOscillator> osc[3];
    for (int i = 0; i < 3; ++i)
    {
        osc[i] = std::make_unique<SyloOscillator>();
        std::memset(osc[i].get(), 0, sizeof(SyloOscillator));
        osc[i]->Init(rig.globals.get(), params[i], i, 1u + i);
    }
    float out[3][32];
    float sync[32];
    ModuleInputs in1, in2, in3;
    in2.mConnections[5] = 1;
    in2.mAudio[5] = sync;
    ModuleOutputs o1, o2, o3;
    o1.mBuffer[0] = out[0];
    o1.mBuffer[1] = sync;
    o2.mBuffer[0] = out[1];
    o3.mBuffer[0] = out[2];
    for (auto _ : state)
    {
        osc[0]->Process(in1, o1);
        osc[1]->Process(in2, o2);
        osc[2]->Process(in3, o3);
        for (auto& o : osc)
            o->mHeader.EndBlock();
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetLabel("ns per 32-sample block, three oscillators");
}

// The three oscillators of one voice as the default program plays them: VCO1 saw driving VCO2's
// sync, VCO2 saw with hard sync, and the sub-oscillator's sine an octave below.
void OneVoice(benchmark::State& state)
{
    const float hz = static_cast<float>(state.range(0));
    Rig rig;
    SyloOscillatorParameters* const params[3] = {rig.Params(kModuleSlot_Oscillator1), rig.Params(kModuleSlot_Oscillator2),
                                                 rig.Params(kModuleSlot_Oscillator3)};
    Configure(*params[0], Kind::kSaw, hz);
    Configure(*params[1], Kind::kSaw, hz * 1.5f);
    params[1]->mHardSync = 1;
    Configure(*params[2], Kind::kSine, hz * 0.5f);
    RunThreeOscillators(state, rig, params);
}

// The default program's voice: VCO1 saw with its sync output connected, VCO2 saw with the sync
// input connected but hard sync off, the sub-oscillator's noise at a low mix.
void DefaultVoice(benchmark::State& state)
{
    const float hz = static_cast<float>(state.range(0));
    Rig rig;
    SyloOscillatorParameters* const params[3] = {rig.Params(kModuleSlot_Oscillator1), rig.Params(kModuleSlot_Oscillator2),
                                                 rig.Params(kModuleSlot_Oscillator3)};
    Configure(*params[0], Kind::kSaw, hz);
    Configure(*params[1], Kind::kSaw, hz * 1.003f);
    Configure(*params[2], Kind::kSawNoise, hz * 0.5f);
    RunThreeOscillators(state, rig, params);
}
} // namespace

BENCHMARK_CAPTURE(OneOscillator, Saw, Kind::kSaw)->Arg(110)->Arg(440)->Arg(3520);
BENCHMARK_CAPTURE(OneOscillator, PulseSynced, Kind::kPulseSynced)->Arg(110)->Arg(440)->Arg(3520);
BENCHMARK_CAPTURE(OneOscillator, Sine, Kind::kSine)->Arg(110)->Arg(440)->Arg(3520);
BENCHMARK_CAPTURE(OneOscillator, Noise, Kind::kNoise)->Arg(110)->Arg(440)->Arg(3520);
BENCHMARK_CAPTURE(OneOscillator, SawNoise, Kind::kSawNoise)->Arg(440);
BENCHMARK(OneVoice)->Arg(440)->Arg(3520);
BENCHMARK(DefaultVoice)->Arg(130)->Arg(520);
