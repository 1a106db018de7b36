// Time per 32-sample block of the voice's control and filter modules, and of one whole voice:
// keyboard, two envelopes, LFO, three oscillators, mixer, filter and VCA.
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Envelope.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Keyboard.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Lfo.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/MiniMixer.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/MultiModeFilter.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ProgInputs.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyloOscillator.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Vca.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace Sylo;
// The modules run as in the kernel's blocks: with its floating-point mode on.
[[maybe_unused]] const bool kKernelFloatingPointMode = (SetKernelFloatingPointMode(), true);
// This is the length of every audio buffer and of each FillNoise block; control outputs below use
// 4-float buffers instead.
constexpr int kBlock = kKernelBlockSize;

// Globals at 44.1 kHz with the live records of a program like the default one.
struct Rig
{
    // Builds fresh globals for each benchmark and sets the rate fields for 44.1 kHz. It then fills
    // the global settings record and the multi record's bend word, all before any module's Init
    // sees them.
    Rig()
    {
        globals = std::make_unique<KernelGlobals>();
        globals->SetRateFields(44100.0f);
        auto* settings = static_cast<GlobalKernelSettingsParameters*>(Record(kModuleSlot_GlobalKernelSettings));
        settings->mTempo = 120.0f;
        settings->mTuningRatio = 1.0f;
        static_cast<MultiParameters*>(Record(kModuleSlot_Multi))->mBendWord = 0x05000000u;
    }
    // Slots below kFirstTopModuleSlot are looked up with 1 as FindParameterRecord's first argument
    // and all others with 0. The pointer is untyped; Params casts it to whatever record type the
    // caller names.
    void* Record(int slot) { return globals->mProgramData->FindParameterRecord(slot < kFirstTopModuleSlot ? 1 : 0, slot); }
    template <typename T>
    T& Params(int slot) { return *static_cast<T*>(Record(slot)); }

    // Modules receive this raw pointer in Init, so the Rig must outlive them; each benchmark
    // declares its Rig before its modules, so it is destroyed after them.
    std::unique_ptr<KernelGlobals> globals;
};

// Constructs the module, then zeroes all its bytes, so any field Init leaves alone starts at zero.
// This must come before Init, since zeroing afterwards would wipe what Init set.
template <typename Module>
std::unique_ptr<Module> Fresh()
{
    auto module = std::make_unique<Module>();
    std::memset(static_cast<void*>(module.get()), 0, sizeof(Module));
    return module;
}

// A block of noise as filter input.
void FillNoise(float* block, uint32_t& state)
{
    // Each sample is one linear congruential step of the caller's state, read as a signed 32-bit
    // value and scaled by 0.4/2^31, so samples lie in [-0.4, 0.4). From state 3 the first step
    // gives 1496576010, about 0.279. The state is passed by reference, so the next call continues
    // the sequence.
    for (int i = 0; i < kBlock; ++i)
    {
        state = state * 196314165u + 907633515u;
        block[i] = static_cast<float>(static_cast<int32_t>(state)) * (0.4f / 2147483648.0f);
    }
}

// Writes the filter record in place and returns that same record. Init therefore receives the live
// record, and both filter benchmarks and WholeVoice share these settings.
MultiModeFilterParameters& FilterParams(Rig& rig)
{
    auto& p = rig.Params<MultiModeFilterParameters>(kModuleSlot_MultiModeFilter);
    p.mCutoff = 1200.0f;
    p.mResonance = 0.6f;
    p.mMorph = 0.3f;
    p.mFilterSwitch = 1;
    return p;
}

// Both envelope slots get identical times, levels and curves. Callers adjust fields afterwards
// through the returned reference, as EnvelopeStage does with attack and decay.
EnvelopeParameters& EnvelopeParams(Rig& rig, int slot)
{
    auto& p = rig.Params<EnvelopeParameters>(slot);
    p.mAttack = 30.0f;
    p.mDecay = 400.0f;
    p.mRelease = 500.0f;
    p.mSustain = 0.6f;
    p.mAttackCurve = 1.684f;
    p.mBreakLevel = 1.0f;
    p.mReleaseCurve = 3.2248f;
    p.mDecayCurve = 3.016f;
    return p;
}

// LfoBlock overrides the waveform afterwards; WholeVoice keeps the sine.
LfoParameters& LfoParams(Rig& rig)
{
    auto& p = rig.Params<LfoParameters>(kModuleSlot_VoiceLfo);
    p.mWaveform = Lfo::kSine;
    p.mRate = 5.0f;
    p.mFadeDelay = 0.1f;
    p.mFadeTime = 1.0f;
    return p;
}

// Runs one filter on a fixed noise block. Port 0 carries the audio at gain 1 and port 1 a constant
// 0.05, the port WholeVoice fills from ENV2 and the LFO. The same input is processed every
// iteration while the filter's own state runs on.
void Filter(benchmark::State& state)
{
    Rig rig;
    auto& params = FilterParams(rig);
    auto filter = Fresh<MultiModeFilter>();
    filter->Init(rig.globals.get(), &params, 0, 1u);
    float in[kBlock], out[kBlock];
    uint32_t noise = 3u;
    FillNoise(in, noise);
    ModuleInputs inputs;
    inputs.mAudio[0] = in;
    inputs.mAudioGain[0] = 1.0f;
    // Every port used is flagged in mConnections next to its value or audio pointer.
    inputs.mConnections[0] = 1;
    inputs.mValue[1] = 0.05f;
    inputs.mConnections[1] = 1;
    ModuleOutputs outputs;
    outputs.mBuffer[0] = out;
    // Process is followed by EndBlock, as in WholeVoice's block. DoNotOptimize on the last sample
    // keeps the compiler from discarding the work.
    for (auto _ : state)
    {
        filter->Process(inputs, outputs);
        filter->mHeader.EndBlock();
        benchmark::DoNotOptimize(out[kBlock - 1]);
    }
}
BENCHMARK(Filter);

// The filters of state.range(0) voices as the kernel runs them: each block's controls per voice,
// the sample loops and final stages side by side in lanes (AVX where the processor has it), the
// output per voice. "per_voice" is the time
// per voice and block, to compare with Filter.
void FilterLanes(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    Rig rig;
    auto& params = FilterParams(rig);
    std::vector<std::unique_ptr<MultiModeFilter>> filters;
    std::vector<std::vector<float>> in(voices, std::vector<float>(kBlock));
    std::vector<std::vector<float>> out(voices, std::vector<float>(kBlock));
    std::vector<ModuleInputs> inputs(voices);
    std::vector<ModuleOutputs> outputs(voices);
    uint32_t noise = 3u;
    // Each voice gets its own filter, with voice index v and seed 1 + v, and its own noise block,
    // since the shared noise state advances between calls. All filters share one parameter record.
    for (int v = 0; v < voices; ++v)
    {
        filters.push_back(Fresh<MultiModeFilter>());
        filters[v]->Init(rig.globals.get(), &params, v, 1u + v);
        FillNoise(in[v].data(), noise);
        inputs[v].mAudio[0] = in[v].data();
        inputs[v].mAudioGain[0] = 1.0f;
        inputs[v].mConnections[0] = 1;
        inputs[v].mValue[1] = 0.05f;
        inputs[v].mConnections[1] = 1;
        outputs[v].mBuffer[0] = out[v].data();
    }
    // Lane storage and both pointer tables are sized once and never resized, so the pointers taken
    // below stay valid through the timed loop.
    std::vector<MultiModeFilter::Lane> lanes(voices);
    std::vector<MultiModeFilter::Lane*> lanePointers(voices);
    std::vector<std::vector<float>> y(voices, std::vector<float>(kBlock));
    std::vector<float*> yPointers(voices);
    for (int v = 0; v < voices; ++v)
    {
        lanePointers[v] = &lanes[v];
        yPointers[v] = y[v].data();
    }
    // Each block runs three phases in this order. BeginBlock reads each voice's controls into its
    // lane, RunLanes fills y for a group of lanes, and FinishBlock turns y into that voice's
    // output. FinishBlock reads y, so it must come after RunLanes for every group.
    for (auto _ : state)
    {
        for (int v = 0; v < voices; ++v)
            filters[v]->BeginBlock(inputs[v], lanes[v]);
        // Voices go in groups of kLanesPerGroup, with a shorter last group when voices is not a
        // multiple of it. With one voice there is a single call with count 1.
        for (int first = 0; first < voices; first += MultiModeFilter::kLanesPerGroup)
            MultiModeFilter::RunLanes(lanePointers.data() + first, yPointers.data() + first,
                                      std::min(MultiModeFilter::kLanesPerGroup, voices - first));
        for (int v = 0; v < voices; ++v)
        {
            filters[v]->FinishBlock(lanes[v], y[v].data(), outputs[v]);
            filters[v]->mHeader.EndBlock();
        }
        benchmark::DoNotOptimize(out[voices - 1][kBlock - 1]);
    }
    // kIsRate with kInvert turns iterations times voices into seconds per voice and block. For
    // example, 1000 iterations of 8 voices in 0.004 s show 0.5 microseconds.
    state.counters["per_voice"] = benchmark::Counter(static_cast<double>(state.iterations()) * voices,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(FilterLanes)->Arg(1)->Arg(4)->Arg(8)->Arg(32);

// The envelope in its attack (Arg 0: a very long one) and in its sustain stage (Arg 100: short
// attack and decay, then 100 blocks), where it sets up a new segment in every block.
void EnvelopeStage(benchmark::State& state)
{
    const int settleBlocks = static_cast<int>(state.range(0));
    Rig rig;
    auto& params = EnvelopeParams(rig, kModuleSlot_Envelope1);
    // An attack of 1e9 keeps Arg 0 in attack for the whole run. With settle blocks, attack and
    // decay drop to 1 so the envelope can pass into sustain during them.
    params.mAttack = 1e9f;
    if (settleBlocks > 0)
    {
        params.mAttack = 1.0f;
        params.mDecay = 1.0f;
    }
    auto envelope = Fresh<Envelope>();
    envelope->Init(rig.globals.get(), &params, 0);
    float out[4], gate[4];
    ModuleInputs inputs;
    inputs.mValue[0] = 1.0f;
    inputs.mConnections[0] = 1;
    ModuleOutputs outputs;
    outputs.mBuffer[0] = out;
    outputs.mBuffer[1] = gate;
    // Warm-up runs 1 + settleBlocks blocks, each ended with EndBlock, so with Arg 100 the timed
    // loop starts after the short attack and decay.
    for (int b = 0; b < 1 + settleBlocks; ++b)
    {
        envelope->Process(inputs, outputs);
        envelope->mHeader.EndBlock();
    }
    for (auto _ : state)
    {
        envelope->Process(inputs, outputs);
        benchmark::DoNotOptimize(out[0]);
    }
    // The label reports the stage after timing, so a run in the wrong stage shows in the results;
    // any stage other than attack is labelled sustain.
    state.SetLabel(envelope->mStage == Envelope::kStageAttack ? "attack" : "sustain");
}
BENCHMARK(EnvelopeStage)->Arg(0)->Arg(100);

// The envelope held in its sustain as a voice of the default sound holds it: gate on, its time
// inputs modulated (Arg: how many of attack, decay and release), the level settled.
void EnvelopeSustainModulated(benchmark::State& state)
{
    const int modulated = static_cast<int>(state.range(0));
    Rig rig;
    auto& params = EnvelopeParams(rig, kModuleSlot_Envelope1);
    params.mAttack = 1.0f;
    params.mDecay = 1.0f;
    auto envelope = Fresh<Envelope>();
    envelope->Init(rig.globals.get(), &params, 0);
    float out[4], gate[4];
    ModuleInputs inputs;
    inputs.mValue[0] = 1.0f;
    inputs.mConnections[0] = 1;
    // Both gate flags are set along with the port 0 value, so every gate reading is on.
    inputs.mGateAnyOn[0] = true;
    inputs.mGateAllOn[0] = true;
    // With Arg k, the k consecutive ports starting at kInputAttackTime are wired, each at -0.05;
    // Arg 0 leaves every time input unwired.
    for (int k = 0; k < modulated; ++k)
    {
        inputs.mValue[Envelope::kInputAttackTime + k] = -0.05f;
        inputs.mConnections[Envelope::kInputAttackTime + k] = 1;
    }
    ModuleOutputs outputs;
    outputs.mBuffer[0] = out;
    outputs.mBuffer[1] = gate;
    // Before timing come 400 blocks of 32 samples, 12800 samples or about 0.29 s at 44.1 kHz. The
    // label afterwards checks that this ended in sustain.
    for (int b = 0; b < 400; ++b)
    {
        envelope->Process(inputs, outputs);
        envelope->mHeader.EndBlock();
    }
    for (auto _ : state)
    {
        envelope->Process(inputs, outputs);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetLabel(envelope->mStage == Envelope::kStageSustain ? "sustain" : "not in sustain");
}
BENCHMARK(EnvelopeSustainModulated)->Arg(0)->Arg(3);

void LfoBlock(benchmark::State& state)
{
    Rig rig;
    auto& params = LfoParams(rig);
    // Arg picks the waveform, so the two runs time kSine and kRandom.
    params.mWaveform = static_cast<int32_t>(state.range(0));
    auto lfo = Fresh<Lfo>();
    lfo->Init(rig.globals.get(), &params, 0, 1u);
    float out[4];
    ModuleInputs inputs;
    inputs.mValue[0] = 1.0f;
    inputs.mConnections[0] = 1;
    ModuleOutputs outputs;
    outputs.mBuffer[0] = out;
    // One untimed block runs first, so the first timed block is not the LFO's first.
    lfo->Process(inputs, outputs);
    lfo->mHeader.EndBlock();
    for (auto _ : state)
    {
        lfo->Process(inputs, outputs);
        benchmark::DoNotOptimize(out[0]);
    }
}
BENCHMARK(LfoBlock)->Arg(Lfo::kSine)->Arg(Lfo::kRandom);

void KeyboardBlock(benchmark::State& state)
{
    Rig rig;
    auto& params = rig.Params<KeyboardParameters>(kModuleSlot_Keyboard);
    // Every zone gets the same values as in WholeVoice.
    for (auto& zone : params.mZones)
        zone = {0x01457F00u, 1.0f, 0.0037f};
    // Glide is set in the program header record, not in the keyboard's own record.
    rig.Params<ProgramHeaderParameters>(kModuleSlot_ProgramHeader).mFlags = Keyboard::kGlideOnBit;
    rig.Params<ProgramHeaderParameters>(kModuleSlot_ProgramHeader).mGlideTime = 10.0f;
    auto keyboard = Fresh<Keyboard>();
    keyboard->Init(rig.globals.get(), &params, 0);
    // The note is taken and the gate raised before the first Process, the same order WholeVoice
    // uses.
    keyboard->TakeNote(60, 100);
    float buffers[Keyboard::kOutputCount][4];
    ModuleInputs inputs;
    ModuleOutputs outputs;
    for (int port = 0; port < Keyboard::kOutputCount; ++port)
        outputs.mBuffer[port] = buffers[port];
    keyboard->Gate(1.0f, &outputs);
    keyboard->Process(inputs, outputs);
    keyboard->mHeader.EndBlock();
    for (auto _ : state)
    {
        keyboard->Process(inputs, outputs);
        // Port 1 is the output WholeVoice routes to the pitch inputs of the oscillators and the
        // filter.
        benchmark::DoNotOptimize(buffers[1][0]);
    }
}
BENCHMARK(KeyboardBlock);

void VcaBlock(benchmark::State& state)
{
    Rig rig;
    auto& params = rig.Params<VcaParameters>(kModuleSlot_Vca);
    params.mLevel = 1.0f;
    params.mOn = 1;
    auto vca = Fresh<Vca>();
    vca->Init(rig.globals.get(), &params, 0, 1u);
    // left and right start at zero; in VcaLanes every voice's FinishBlock writes into one shared
    // pair like this.
    float in[kBlock], left[kBlock] = {}, right[kBlock] = {};
    uint32_t noise = 3u;
    FillNoise(in, noise);
    ModuleInputs inputs;
    inputs.mAudio[0] = in;
    inputs.mAudioGain[0] = 1.0f;
    inputs.mConnections[0] = 1;
    // Port 1 carries a constant 0.8, the port WholeVoice fills with ENV1 plus 0.5.
    inputs.mValue[1] = 0.8f;
    inputs.mConnections[1] = 1;
    ModuleOutputs outputs;
    outputs.mBuffer[0] = left;
    outputs.mBuffer[1] = right;
    vca->Process(inputs, outputs);
    vca->mHeader.EndBlock();
    for (auto _ : state)
    {
        vca->Process(inputs, outputs);
        benchmark::DoNotOptimize(left[kBlock - 1]);
    }
}
BENCHMARK(VcaBlock);

// The VCAs of state.range(0) voices run side by side: each block's controls per voice, the sample
// loops in SSE lanes, ramps and panning per voice into one mix. "per_voice" is the time per voice
// and block, to compare with VcaBlock.
void VcaLanes(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    Rig rig;
    auto& params = rig.Params<VcaParameters>(kModuleSlot_Vca);
    params.mLevel = 1.0f;
    params.mOn = 1;
    std::vector<std::unique_ptr<Vca>> vcas;
    std::vector<std::vector<float>> in(voices, std::vector<float>(kBlock));
    std::vector<ModuleInputs> inputs(voices);
    // All voices share one left/right pair, which every FinishBlock writes into as a single mix.
    float left[kBlock] = {}, right[kBlock] = {};
    ModuleOutputs outputs;
    outputs.mBuffer[0] = left;
    outputs.mBuffer[1] = right;
    uint32_t noise = 3u;
    for (int v = 0; v < voices; ++v)
    {
        vcas.push_back(Fresh<Vca>());
        vcas[v]->Init(rig.globals.get(), &params, v, 1u + v);
        FillNoise(in[v].data(), noise);
        inputs[v].mAudio[0] = in[v].data();
        inputs[v].mAudioGain[0] = 1.0f;
        inputs[v].mConnections[0] = 1;
        inputs[v].mValue[1] = 0.8f;
        inputs[v].mConnections[1] = 1;
        // Each VCA runs one ordinary Process block before the lane path starts.
        vcas[v]->Process(inputs[v], outputs);
        vcas[v]->mHeader.EndBlock();
    }
    std::vector<Vca::Lane> lanes(voices);
    std::vector<Vca::Lane*> lanePointers(voices);
    std::vector<std::vector<float>> mono(voices, std::vector<float>(kBlock));
    std::vector<float*> monoPointers(voices);
    for (int v = 0; v < voices; ++v)
    {
        lanePointers[v] = &lanes[v];
        monoPointers[v] = mono[v].data();
    }
    for (auto _ : state)
    {
        for (int v = 0; v < voices; ++v)
            vcas[v]->BeginBlock(inputs[v], lanes[v]);
        // Voices are grouped as in FilterLanes, with a shorter last group when voices is not a
        // multiple of kLanesPerGroup.
        for (int first = 0; first < voices; first += Vca::kLanesPerGroup)
            Vca::RunLanes(lanePointers.data() + first, monoPointers.data() + first,
                          std::min(Vca::kLanesPerGroup, voices - first));
        // FinishBlock reads each voice's mono block, so it must follow RunLanes for its group.
        for (int v = 0; v < voices; ++v)
            vcas[v]->FinishBlock(lanes[v], mono[v].data(), outputs);
        benchmark::DoNotOptimize(left[kBlock - 1]);
    }
    // This gives seconds per voice and block, as in FilterLanes.
    state.counters["per_voice"] = benchmark::Counter(static_cast<double>(state.iterations()) * voices,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(VcaLanes)->Arg(1)->Arg(4)->Arg(8)->Arg(32);

// One voice as the default program wires it: the keyboard's pitch into three oscillators and the
// filter, ENV2 and the LFO on the cutoff, ENV1 on the VCA.
void WholeVoice(benchmark::State& state)
{
    Rig rig;
    auto& keyboardParams = rig.Params<KeyboardParameters>(kModuleSlot_Keyboard);
    for (auto& zone : keyboardParams.mZones)
        zone = {0x01457F00u, 1.0f, 0.0037f};
    auto& env1Params = EnvelopeParams(rig, kModuleSlot_Envelope1);
    auto& env2Params = EnvelopeParams(rig, kModuleSlot_Envelope2);
    auto& lfoParams = LfoParams(rig);
    auto& mixerParams = rig.Params<MiniMixerParameters>(kModuleSlot_MiniMixer);
    // Each mixer input level is 0.5.
    for (float& level : mixerParams.mLevels)
        level = 0.5f;
    auto& filterParams = FilterParams(rig);
    auto& vcaParams = rig.Params<VcaParameters>(kModuleSlot_Vca);
    vcaParams.mLevel = 1.0f;
    vcaParams.mOn = 1;
    SyloOscillatorParameters* oscParams[3];
    const int32_t waveforms[3] = {0, 0, 3};
    const float mixes[3] = {-1.0f, 1.0f, -1.0f};
    // Each oscillator record is rebuilt from an aggregate that keeps its existing mHeader. The
    // base frequency is computed from the same 60, 1 and 1 placed in the earlier fields; only mix
    // and waveform differ between the three.
    for (int i = 0; i < 3; ++i)
    {
        oscParams[i] = &rig.Params<SyloOscillatorParameters>(kModuleSlot_Oscillator1 + i);
        *oscParams[i] = {oscParams[i]->mHeader, 0.5f, 60.0f, 1.0f, 1.0f, mixes[i], waveforms[i], 0,
                         OscillatorBaseFrequency(60.0f, 1.0f, 1.0f)};
    }

    KernelGlobals* globals = rig.globals.get();
    auto keyboard = Fresh<Keyboard>();
    auto env1 = Fresh<Envelope>();
    auto env2 = Fresh<Envelope>();
    auto lfo = Fresh<Lfo>();
    auto mixer = Fresh<MiniMixer>();
    auto filter = Fresh<MultiModeFilter>();
    auto vca = Fresh<Vca>();
    std::unique_ptr<SyloOscillator> oscillators[3];
    // Every module is voice 0. The modules that take a seed get distinct ones: LFO 1, filter 2,
    // VCA 3 and oscillators 10 to 12.
    keyboard->Init(globals, &keyboardParams, 0);
    env1->Init(globals, &env1Params, 0);
    env2->Init(globals, &env2Params, 0);
    lfo->Init(globals, &lfoParams, 0, 1u);
    mixer->Init(globals, &mixerParams, 0);
    filter->Init(globals, &filterParams, 0, 2u);
    vca->Init(globals, &vcaParams, 0, 3u);
    for (int i = 0; i < 3; ++i)
    {
        oscillators[i] = Fresh<SyloOscillator>();
        oscillators[i]->Init(globals, oscParams[i], 0, 10u + i);
    }

    // The keyboard outputs start at zero.
    float keyboardOut[Keyboard::kOutputCount][4] = {};
    float env1Out[2][4], env2Out[2][4], lfoOut[4];
    float oscOut[3][kBlock], syncOut[kBlock];
    float mixOut[kBlock], filterOut[kBlock], left[kBlock] = {}, right[kBlock] = {};
    ModuleInputs none, gateIn, oscIn, mixerIn, filterIn, vcaIn;
    ModuleOutputs keyboardOutputs, env1Outputs, env2Outputs, lfoOutputs, oscOutputs[3], mixerOutputs, filterOutputs, vcaOutputs;
    for (int port = 0; port < Keyboard::kOutputCount; ++port)
        keyboardOutputs.mBuffer[port] = keyboardOut[port];
    env1Outputs.mBuffer[0] = env1Out[0];
    env1Outputs.mBuffer[1] = env1Out[1];
    env2Outputs.mBuffer[0] = env2Out[0];
    env2Outputs.mBuffer[1] = env2Out[1];
    lfoOutputs.mBuffer[0] = lfoOut;
    for (int i = 0; i < 3; ++i)
    {
        oscOutputs[i].mBuffer[0] = oscOut[i];
        // Only oscillator 0 has a buffer on its second output; the other two get nullptr there.
        oscOutputs[i].mBuffer[1] = i == 0 ? syncOut : nullptr;
        mixerIn.mAudio[i] = oscOut[i];
        mixerIn.mAudioGain[i] = 1.0f;
        mixerIn.mConnections[i] = 1;
    }
    mixerOutputs.mBuffer[0] = mixOut;
    filterOutputs.mBuffer[0] = filterOut;
    vcaOutputs.mBuffer[0] = left;
    vcaOutputs.mBuffer[1] = right;
    // Only the ports flagged here are wired: the gate at port 0, the oscillators' ports 0 and 4,
    // the filter's audio and ports 1 and 3, and the VCA's audio and port 1.
    gateIn.mConnections[0] = 1;
    oscIn.mConnections[0] = 1;
    oscIn.mConnections[4] = 1;
    filterIn.mAudio[0] = mixOut;
    filterIn.mAudioGain[0] = 1.0f;
    filterIn.mConnections[0] = 1;
    filterIn.mConnections[1] = 2;
    filterIn.mConnections[3] = 1;
    vcaIn.mAudio[0] = filterOut;
    vcaIn.mAudioGain[0] = 1.0f;
    vcaIn.mConnections[0] = 1;
    vcaIn.mConnections[1] = 1;

    keyboard->TakeNote(60, 100);
    keyboard->Gate(1.0f, &keyboardOutputs);
    // One block runs in dependency order. The keyboard goes first, since the gate and pitch come
    // from its outputs. The envelopes and LFO run before the oscillators that read them, and the
    // mixer, filter and VCA each follow their audio source. Only element 0 of each control output
    // is read, once per block.
    const auto block = [&] {
        keyboard->Process(none, keyboardOutputs);
        gateIn.mValue[0] = keyboardOut[0][0];
        env1->Process(gateIn, env1Outputs);
        env2->Process(gateIn, env2Outputs);
        lfo->Process(gateIn, lfoOutputs);
        // With the LFO at 0.5 and ENV1 at 1, the oscillators' port 0 gets 0.5 × 0.0833 + 0.29,
        // about 0.332.
        oscIn.mValue[0] = lfoOut[0] * 0.0833f + env1Out[0][0] * 0.29f;
        oscIn.mValue[4] = keyboardOut[1][0];
        for (int i = 0; i < 3; ++i)
            oscillators[i]->Process(oscIn, oscOutputs[i]);
        mixer->Process(mixerIn, mixerOutputs);
        // With ENV2 at 1 and the LFO at 0, the filter's port 1 gets 0.5.
        filterIn.mValue[1] = env2Out[0][0] * 0.5f + lfoOut[0] * 0.0833f;
        filterIn.mValue[3] = keyboardOut[1][0];
        filter->Process(filterIn, filterOutputs);
        // An ENV1 output of 0.6 gives the VCA 1.1 on port 1.
        vcaIn.mValue[1] = env1Out[0][0] + 0.5f;
        vca->Process(vcaIn, vcaOutputs);
        // What the dispatch does after each module.
        keyboard->mHeader.EndBlock();
        env1->mHeader.EndBlock();
        env2->mHeader.EndBlock();
        lfo->mHeader.EndBlock();
        for (auto& oscillator : oscillators)
            oscillator->mHeader.EndBlock();
        mixer->mHeader.EndBlock();
        filter->mHeader.EndBlock();
        vca->mHeader.EndBlock();
        // The global block counter advances once per block, after every module has ended its
        // block.
        ++globals->mBlockCounter;
    };
    // One untimed block runs first, so timing starts after the note's first block.
    block();
    for (auto _ : state)
    {
        block();
        benchmark::DoNotOptimize(left[kBlock - 1]);
    }
}
BENCHMARK(WholeVoice);
} // namespace
