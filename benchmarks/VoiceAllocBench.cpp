// Cost per 32-sample block of the note path (key events, voice allocation, voice commands with
// module re-initialisation, the end-of-block passes) with 32 held notes and one new note-on per
// block, set against the rendering of the same 32 voices' modules.
#include "AudioFramework/LumoV2/src/Common/Kernel/AnalogBufferPool.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Envelope.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Keyboard.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Lfo.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/MiniMixer.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/MultiModeFilter.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyloOscillator.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Vca.h"
#include "tests/support/KernelRig.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace
{
using namespace Sylo;
using namespace Sylo::TestSupport;

// Sound settings of the live program block that the modules read.
void SetUpRecords(GlobalProgramData& data)
{
    // Voice modules read their records from program block 1; only the global kernel settings at
    // the end come from block 0.
    auto record = [&](int slot) { return data.FindParameterRecord(1, slot); };
    for (int slot : {kModuleSlot_Envelope1, kModuleSlot_Envelope2})
    {
        auto* e = static_cast<EnvelopeParameters*>(record(slot));
        e->mAttack = 5.0f;
        e->mDecay = 300.0f;
        e->mRelease = 400.0f;
        e->mSustain = 0.7f;
    }
    auto* lfo = static_cast<LfoParameters*>(record(kModuleSlot_VoiceLfo));
    lfo->mWaveform = 2;
    lfo->mRate = 5.0f;
    for (int slot : {kModuleSlot_Oscillator1, kModuleSlot_Oscillator2, kModuleSlot_Oscillator3})
    {
        auto* o = static_cast<SyloOscillatorParameters*>(record(slot));
        o->mPulseWidth = 0.5f;
        o->mMix = -1.0f;
        // Each oscillator slot gets its own pitch, 50 Hz higher per unit of slot number, so the
        // three oscillators of a voice are not in unison.
        o->mBaseFrequency = 220.0f + 50.0f * static_cast<float>(slot);
    }
    auto* mixer = static_cast<MiniMixerParameters*>(record(kModuleSlot_MiniMixer));
    for (float& level : mixer->mLevels)
        level = 0.5f;
    auto* filter = static_cast<MultiModeFilterParameters*>(record(kModuleSlot_MultiModeFilter));
    filter->mCutoff = 3000.0f;
    filter->mResonance = 0.3f;
    filter->mFilterSwitch = 1;
    auto* vca = static_cast<VcaParameters*>(record(kModuleSlot_Vca));
    vca->mLevel = 1.0f;
    vca->mOn = 1;
    auto* settings = static_cast<GlobalKernelSettingsParameters*>(data.FindParameterRecord(0, kModuleSlot_GlobalKernelSettings));
    settings->mTuningRatio = 1.0f;
}

// Module code for the voices of the note path: the modules' own initialisation, no rendering.
void InitReal(void* module, ModuleKind kind, void* record, int instance, KernelGlobals* globals, bool)
{
    // Each listed kind is cast to its module type and given that module's own Init; any other kind
    // falls back to ModuleHeader::Init with the kind passed through. The trailing bool is ignored.
    switch (kind)
    {
    case ModuleKind::kKeyboard: static_cast<Keyboard*>(module)->Init(globals, static_cast<KeyboardParameters*>(record), instance); break;
    case ModuleKind::kEnvelope: static_cast<Envelope*>(module)->Init(globals, static_cast<EnvelopeParameters*>(record), instance); break;
    case ModuleKind::kLfo: static_cast<Lfo*>(module)->Init(globals, static_cast<LfoParameters*>(record), instance, 1u + instance); break;
    case ModuleKind::kMiniMixer: static_cast<MiniMixer*>(module)->Init(globals, static_cast<MiniMixerParameters*>(record), instance); break;
    case ModuleKind::kMultiModeFilter: static_cast<MultiModeFilter*>(module)->Init(globals, static_cast<MultiModeFilterParameters*>(record), instance, 3u + instance); break;
    case ModuleKind::kVca: static_cast<Vca*>(module)->Init(globals, static_cast<VcaParameters*>(record), instance, 5u + instance); break;
    case ModuleKind::kSyloOscillator: static_cast<SyloOscillator*>(module)->Init(globals, static_cast<SyloOscillatorParameters*>(record), instance, 7u + instance); break;
    default: static_cast<ModuleHeader*>(module)->Init(globals, record, kind, instance); break;
    }
}

void KeyboardNote(void* keyboard, int note, int velocity)
{
    // Installed as the keyboard hook of the voice ops, so the kernel hands a voice's note and
    // velocity straight to its Keyboard module.
    static_cast<Keyboard*>(keyboard)->TakeNote(note, velocity);
}

// The ten slots that make up one voice, copied in this order into the voice layout by NotePath.
const int8_t kVoiceSlots[] = {kModuleSlot_Keyboard, kModuleSlot_Envelope1, kModuleSlot_Envelope2, kModuleSlot_Vca,
                              kModuleSlot_VoiceLfo, kModuleSlot_Oscillator1, kModuleSlot_Oscillator2,
                              kModuleSlot_Oscillator3, kModuleSlot_MiniMixer, kModuleSlot_MultiModeFilter};

// The note path: every block releases the oldest of 32 held notes and presses a new one, so the
// released key's voice is taken over and its modules initialised again for the new note.
void NotePath(benchmark::State& state)
{
    KernelRig rig;
    SyloSoftwareAudioKernel& kernel = rig.Kernel();
    // The kernel is set playing; the next statement writes field 8 of the multi record with the
    // play mode from the argument (0 or 1) shifted into place, ORed with a voice count of 32.
    rig.SetPlaying();
    *RecordField(rig.Globals().mProgramData->FindParameterRecord(0, kModuleSlot_Multi), 8) =
        (static_cast<uint32_t>(state.range(0)) << kMultiPlayModeShift) | (32u << kMultiVoiceCountShift);
    SetUpRecords(*rig.Globals().mProgramData);
    // Only the init and keyboard hooks are given, so stolen voices are initialised again for real
    // while no module renders.
    VoiceModuleOps ops;
    ops.mInitModule = InitReal;
    ops.mKeyboardSetNote = KeyboardNote;
    kernel.SetVoiceModuleOps(ops);
    VoiceLayout layout;
    // mCount starts at zero in the layout and ends at the number of slots, here ten; the layout is
    // registered as layout 0.
    for (int8_t s : kVoiceSlots)
        layout.mSlots[layout.mCount++] = s;
    kernel.SetVoiceLayout(0, layout);

    // One block of the note path in the order the calls are made here: queue the note-off (if any)
    // and the note-on, route key events to voices, run the queued commands, then the voice and key
    // end-of-block passes. The qualified NoteEvent call skips the derived kernel's override.
    auto block = [&](int note, int released) {
        // The key events alone: the played-note message to the processor is not part of the path.
        if (released >= 0)
            kernel.SoftwareAudioKernel::NoteEvent(MakeCommandWord(kDspCmd_MidiWord, 0x80, static_cast<uint32_t>(released), 0), 0);
        kernel.SoftwareAudioKernel::NoteEvent(MakeCommandWord(kDspCmd_MidiWord, 0x90, static_cast<uint32_t>(note), 100), 0);
        kernel.KeyEventsToVoices(0);
        kernel.InterpretCommands();
        kernel.VoiceEndOfBlock();
        kernel.KeyEventsEndOfBlock();
    };
    // Warm-up: keys 32 to 63 are pressed with nothing released, leaving 32 notes held before
    // timing starts.
    int next = 0;
    for (; next < 32; ++next)
        block(32 + next, -1);
    for (auto _ : state)
    {
        // The released key is always the one pressed 32 blocks earlier. With next = 32 key 64 is
        // pressed and 32 released; with next = 96 key 32 is released and pressed again in the same
        // block, note-off first.
        block(32 + (next % 64), 32 + ((next - 32) % 64));
        ++next;
    }
    // Read after the timed loop: the number of voices in the kernel's list and the errors the rig
    // recorded.
    state.counters["voices"] = static_cast<double>(kernel.VoiceList()->Count());
    state.counters["errors"] = static_cast<double>(rig.ErrorCount());
}
BENCHMARK(NotePath)->Arg(0)->Arg(1)->ArgName("playMode");

// The allocator alone: all 32 voices held, each call takes the oldest away for a new note.
void AllocatorSteal(benchmark::State& state)
{
    // The list is filled with kKernelVoiceCount entries in the playing state, on notes 40 + v, so
    // every call finds no free voice.
    KernelRig rig;
    SyloSoftwareAudioKernel& kernel = rig.Kernel();
    VoiceInfoList& list = *kernel.VoiceList();
    for (int v = 0; v < kKernelVoiceCount; ++v)
        list.Add(v, 0, kVoiceState_PLAYING, true, 100, 0, 40 + v);
    // mask and taken are passed by reference and carry over between calls; DoNotOptimize keeps
    // mask from being optimised away.
    const ResourceSnapshot request = {};
    uint32_t mask = 0;
    uint32_t taken = 0;
    for (auto _ : state)
    {
        kernel.AllocateVoices(0, 0, 1, 0, request, mask, taken, 60, 100, 0);
        benchmark::DoNotOptimize(mask);
    }
}
BENCHMARK(AllocatorSteal);

// The rendering of 32 voices' modules: two envelopes, an LFO, three oscillators, the mixer, the
// filter and the VCA each, wired oscillators -> mixer -> filter -> VCA -> voice mix.
void Render32Voices(benchmark::State& state)
{
    // Globals at 44100 Hz with the same records as the note path, so both benchmarks render the
    // same sound settings.
    auto globals = std::make_unique<KernelGlobals>();
    globals->SetRateFields(44100.0f);
    SetUpRecords(*globals->mProgramData);
    auto record = [&](int slot) { return globals->mProgramData->FindParameterRecord(1, slot); };
    // All modules and scratch buffers of one voice. mControl rows 0 and 1 take the envelopes'
    // first outputs, row 2 the second output of both, row 3 the LFO; mSync is shared by the three
    // oscillators.
    struct VoiceModules
    {
        Envelope mEnvelopes[2];
        Lfo mLfo;
        SyloOscillator mOscillators[3];
        MiniMixer mMixer;
        MultiModeFilter mFilter;
        Vca mVca;
        float mControl[4][kKernelBlockSize];
        float mOscOut[3][kKernelBlockSize];
        float mSync[kKernelBlockSize];
        float mMixOut[kKernelBlockSize];
        float mFilterOut[kKernelBlockSize];
    };
    // The whole array is zeroed before any Init, so each module starts from all-zero memory.
    auto voices = std::make_unique<VoiceModules[]>(kKernelVoiceCount);
    std::memset(static_cast<void*>(voices.get()), 0, sizeof(VoiceModules) * kKernelVoiceCount);
    float mixLeft[kKernelBlockSize] = {};
    float mixRight[kKernelBlockSize] = {};
    for (int v = 0; v < kKernelVoiceCount; ++v)
    {
        VoiceModules& m = voices[v];
        m.mEnvelopes[0].Init(globals.get(), static_cast<EnvelopeParameters*>(record(kModuleSlot_Envelope1)), v);
        m.mEnvelopes[1].Init(globals.get(), static_cast<EnvelopeParameters*>(record(kModuleSlot_Envelope2)), v);
        m.mLfo.Init(globals.get(), static_cast<LfoParameters*>(record(kModuleSlot_VoiceLfo)), v, 1u + v);
        for (int o = 0; o < 3; ++o)
            m.mOscillators[o].Init(globals.get(), static_cast<SyloOscillatorParameters*>(record(kModuleSlot_Oscillator1 + o)), v, 9u + v);
        m.mMixer.Init(globals.get(), static_cast<MiniMixerParameters*>(record(kModuleSlot_MiniMixer)), v);
        m.mFilter.Init(globals.get(), static_cast<MultiModeFilterParameters*>(record(kModuleSlot_MultiModeFilter)), v, 3u + v);
        m.mVca.Init(globals.get(), static_cast<VcaParameters*>(record(kModuleSlot_Vca)), v, 5u + v);
    }
    for (auto _ : state)
    {
        for (int v = 0; v < kKernelVoiceCount; ++v)
        {
            VoiceModules& m = voices[v];
            // A held gate: input 0 connected with the constant value 1 for every block.
            ModuleInputs gate;
            gate.mValue[0] = 1.0f;
            gate.mConnections[0] = 1;
            for (int e = 0; e < 2; ++e)
            {
                ModuleOutputs out;
                out.mBuffer[0] = m.mControl[e];
                // Both envelopes write their second output into mControl[2], so the second one
                // overwrites the first.
                out.mBuffer[1] = m.mControl[2];
                m.mEnvelopes[e].Process(gate, out);
            }
            {
                ModuleInputs none;
                ModuleOutputs out;
                out.mBuffer[0] = m.mControl[3];
                m.mLfo.Process(none, out);
            }
            for (int o = 0; o < 3; ++o)
            {
                ModuleInputs none;
                ModuleOutputs out;
                out.mBuffer[0] = m.mOscOut[o];
                out.mBuffer[1] = m.mSync;
                m.mOscillators[o].Process(none, out);
            }
            // The mixer takes all three oscillator outputs, each with the same gain value later
            // used for the filter and VCA inputs.
            ModuleInputs mixIn;
            for (int o = 0; o < 3; ++o)
            {
                mixIn.mConnections[o] = 1;
                mixIn.mAudio[o] = m.mOscOut[o];
                mixIn.mAudioGain[o] = 16256.0f;
            }
            ModuleOutputs mixOut;
            mixOut.mBuffer[0] = m.mMixOut;
            m.mMixer.Process(mixIn, mixOut);
            ModuleInputs filterIn;
            filterIn.mConnections[0] = 1;
            filterIn.mAudio[0] = m.mMixOut;
            filterIn.mAudioGain[0] = 16256.0f;
            ModuleOutputs filterOut;
            filterOut.mBuffer[0] = m.mFilterOut;
            m.mFilter.Process(filterIn, filterOut);
            ModuleInputs vcaIn;
            vcaIn.mConnections[0] = 1;
            vcaIn.mAudio[0] = m.mFilterOut;
            vcaIn.mAudioGain[0] = 16256.0f;
            vcaIn.mConnections[1] = 1;
            // The VCA's second input is a constant per block, the first sample of envelope 1 plus
            // 0.5, not a sample-by-sample signal.
            vcaIn.mValue[1] = m.mControl[0][0] + 0.5f;
            ModuleOutputs vcaOut;
            // Every voice writes into the same mixLeft and mixRight buffers.
            vcaOut.mBuffer[0] = mixLeft;
            vcaOut.mBuffer[1] = mixRight;
            m.mVca.Process(vcaIn, vcaOut);
        }
        // Keeps the shared mix buffers and the writes into them from being optimised away.
        benchmark::DoNotOptimize(mixLeft);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Render32Voices);
} // namespace
