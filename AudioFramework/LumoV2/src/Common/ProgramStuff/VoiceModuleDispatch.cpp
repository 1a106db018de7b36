/*
 * Supplies the voice-level module operations that ProgramVoiceModuleOps hands out as one table;
 * each operation reaches the program's context and graph through the first entry of the globals'
 * program array. A voice connects its modules through the program's graph. It then either runs
 * each module through ProcessVoiceModule, or compiles a VoicePlan once and reuses it while
 * VoicePlanCurrent holds. In a plan, filters and VCAs are split into three steps: a begin step per
 * voice, sample loops batched across voices by RunGroupedModules, and a finish step per voice. The
 * VCA's finish happens in FinishGroupedEnd, so voices add into the mix in their own order.
 */
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/VoiceModuleDispatch.h"

#include "AudioFramework/LumoV2/src/Common/Connections/ModuleGraphRuntime.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/Program.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/CVModulator.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/KbdFollowTransformer.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Lfo.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/MiniMixer.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/MultiModeFilter.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyloOscillator.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Vca.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Envelope.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Keyboard.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModuleCommon.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModulator.h"

namespace Sylo
{
namespace
{
// Every operation here uses program 0 of the array, whatever slot the voice plays. A missing array
// gives null, and then the callers either do nothing or fail.
Program* ProgramOf(KernelGlobals* globals)
{
    return globals != nullptr && globals->mProgramArray != nullptr ? globals->mProgramArray[0] : nullptr;
}

void InitVoiceModule(void* module, ModuleKind kind, void* record, int instance, KernelGlobals* globals, bool keepState)
{
    Program* program = ProgramOf(globals);
    if (program == nullptr || module == nullptr)
        return;
    // The keep-state flag is written before InitModule so that the module's initialisation sees
    // it.
    HeaderOf(module)->mKeepState = keepState ? ModuleHeader::kKeepStateFlag : 0;
    InitModule(program->Context(), module, kind, record, instance);
}

void AttachVoiceWord(void* module, ModuleKind kind, const uint32_t* voiceWord)
{
    if (module == nullptr)
        return;
    // Only keyboards and envelopes keep the voice word; every other kind ignores it.
    if (kind == ModuleKind::kKeyboard)
        static_cast<Keyboard*>(module)->mVoiceWord = voiceWord;
    else if (kind == ModuleKind::kEnvelope)
        static_cast<Envelope*>(module)->mVoiceWord = voiceWord;
}

void ReleaseVoiceModule(void* module, KernelGlobals* globals)
{
    Program* program = ProgramOf(globals);
    if (program != nullptr)
        ReleaseModule(program->Context(), module);
}

int ConnectVoice(SyloVoice& voice)
{
    Program* program = ProgramOf(voice.Globals());
    const VoiceLayout* layout = voice.Layout();
    if (program == nullptr || layout == nullptr)
        return -1;
    ModuleContext& context = program->Context();
    // Entries past the layout's count stay null. Each present module's outputs are set up before
    // ConnectBuffers wires sources to them.
    void* modules[ConnectionManager::MAX_VOICE_MODULES] = {};
    for (int i = 0; i < layout->mCount && i < ConnectionManager::MAX_VOICE_MODULES; ++i)
    {
        modules[i] = voice.Module(i);
        if (modules[i] != nullptr)
            SetUpOutputs(context, modules[i], KindOf(modules[i]));
    }
    ModuleSetRef set{modules, ConnectionManager::MAX_VOICE_MODULES, voice.ConnectionSources(), ModuleLevel::kVoice,
                     voice.Index()};
    // Passing the program's slot sources lets voice connections read program-level outputs.
    return ConnectBuffers(context, program->Graph(), set, program->SlotSources());
}

int ProcessVoiceModule(void* module, int moduleSlot, SyloVoice& voice)
{
    Program* program = ProgramOf(voice.Globals());
    if (program == nullptr)
        return -1;
    KernelGlobals* globals = voice.Globals();
    ModulationContext modulation;
    modulation.mVoiceLevel = true;
    // The per-voice value is read at the voice's index, so the table needs one entry per voice.
    if (globals->mPerVoiceValuesA != nullptr)
        modulation.mVoiceValueA = globals->mPerVoiceValuesA[voice.Index()];
    ModuleInputs inputs;
    PrepareInputs(program->Graph(), moduleSlot, voice.ConnectionSources(), modulation, inputs);
    inputs.mProgram = ReadProgramWideInputs(*globals);
    ModuleOutputs outputs;
    // A VCA's outputs are the slot's mix buffers rather than its own, so FillModuleOutputs is
    // skipped for it; with no mix, both outputs stay null.
    if (KindOf(module) == ModuleKind::kVca)
    {
        // The VCAs add into the slot's voice-mix pair.
        float* const* mix = voice.MixData();
        outputs.mBuffer[0] = mix != nullptr ? mix[0] : nullptr;
        outputs.mBuffer[1] = mix != nullptr ? mix[1] : nullptr;
    }
    else
    {
        FillModuleOutputs(program->Context(), module, outputs);
    }
    ProcessModule(program->Context(), module, inputs, outputs);
    return 0;
}

void KeyboardSetNote(void* keyboard, int note, int velocity)
{
    static_cast<Keyboard*>(keyboard)->TakeNote(note, velocity);
}

void KeyboardGate(void* keyboard, int, bool on, int gateValue)
{
    // The note index is ignored. A closed gate is 0, and an open one is the gate value as a float:
    // 1 gives 1.0.
    static_cast<Keyboard*>(keyboard)->Gate(on ? static_cast<float>(gateValue) : 0.0f);
}

bool KeyboardGateOpen(const void* keyboard)
{
    return static_cast<const Keyboard*>(keyboard)->GateOpen();
}

bool EnvelopeEnded(const void* envelope)
{
    // An envelope at rest has no release left to wait for: a voice whose gate closed before its
    // envelope saw it open (all notes off in the block its note starts) would release for ever.
    const Envelope& e = *static_cast<const Envelope*>(envelope);
    return e.ReleaseEnded() || e.Idle();
}

void SetVoiceState(void* voiceModulator, int state)
{
    static_cast<VoiceModulator*>(voiceModulator)->SetVoiceState(state);
}

// The process step of one module kind, as ProcessModule would pick it.
template <class Module>
void ProcessAs(void* module, const ModuleInputs& inputs, ModuleOutputs& outputs)
{
    // Calling the kind's Process directly skips the kind switch on every block; EndBlock then
    // follows, as in the general dispatch.
    static_cast<Module*>(module)->Process(inputs, outputs);
    HeaderOf(module)->EndBlock();
}

// Kinds without a compiled step go through the general dispatch.
void ProcessByKind(void* module, const ModuleInputs& inputs, ModuleOutputs& outputs)
{
    // The general dispatch gets a default context here, not the program's.
    ModuleContext none;
    ProcessModule(none, module, inputs, outputs);
}

// Chosen once per module in CompileVoicePlan, so the per-block path needs no lookup.
PlannedProcessFn ProcessFunctionFor(ModuleKind kind)
{
    switch (kind)
    {
    case ModuleKind::kKeyboard: return &ProcessAs<Keyboard>;
    case ModuleKind::kEnvelope: return &ProcessAs<Envelope>;
    case ModuleKind::kVca: return &ProcessAs<Vca>;
    case ModuleKind::kLfo: return &ProcessAs<Lfo>;
    case ModuleKind::kMiniMixer: return &ProcessAs<MiniMixer>;
    case ModuleKind::kMultiModeFilter: return &ProcessAs<MultiModeFilter>;
    case ModuleKind::kKbdFollowTransformer: return &ProcessAs<KbdFollowTransformer>;
    case ModuleKind::kVoiceModulator: return &ProcessAs<VoiceModulator>;
    case ModuleKind::kCVModulator: return &ProcessAs<CVModulator>;
    case ModuleKind::kSyloOscillator: return &ProcessAs<SyloOscillator>;
    default: return &ProcessByKind;
    }
}

// The filter runs grouped: its block's controls now, its sample loop with the other voices'.
// The VCA too: its controls now, its loop with the other voices', and its ramps and panning into
// the mix in the voice's own turn (the voices add into the mix in their order).
static_assert(sizeof(MultiModeFilter::Lane) <= VoicePlan::kGroupScratchBytes);
// Each voice's group scratch holds one lane of its pending filter or VCA, so a lane must fit in
// the scratch and need no more than 16-byte alignment.
static_assert(alignof(MultiModeFilter::Lane) <= 16);
static_assert(sizeof(Vca::Lane) <= VoicePlan::kGroupScratchBytes);
static_assert(alignof(Vca::Lane) <= 16);

bool BeginFilterBlock(void* module, const ModuleInputs& inputs, void* scratch)
{
    // The filter always joins the grouped loop; the VCA's own BeginBlock decides whether it does.
    static_cast<MultiModeFilter*>(module)->BeginBlock(inputs, *static_cast<MultiModeFilter::Lane*>(scratch));
    return true;
}

bool BeginVcaBlock(void* module, const ModuleInputs& inputs, void* scratch)
{
    return static_cast<Vca*>(module)->BeginBlock(inputs, *static_cast<Vca::Lane*>(scratch));
}

// The sample loops of the waiting modules of one kind, in groups of that kind's size, each into
// its voice's group block.
template <class Module>
void RunLaneGroups(SyloVoice* const* owners, int waiting, typename Module::Lane** lanes)
{
    // Callers cap waiting at kKernelVoiceCount, the size of these arrays. The lanes array is
    // filled here so the caller can finish with it.
    float* blocks[kKernelVoiceCount];
    for (int i = 0; i < waiting; ++i)
    {
        lanes[i] = static_cast<typename Module::Lane*>(owners[i]->GroupScratch());
        blocks[i] = owners[i]->GroupBlock();
    }
    for (int first = 0; first < waiting; first += Module::kLanesPerGroup)
    {
        // The last group takes what is left: with 7 waiting and kLanesPerGroup at 4, the groups
        // are lanes 0-3 and lanes 4-6.
        const int lanesHere = waiting - first < Module::kLanesPerGroup ? waiting - first : Module::kLanesPerGroup;
        Module::RunLanes(lanes + first, blocks + first, lanesHere);
    }
}

void RunFilterGroups(SyloVoice* const* owners, int waiting)
{
    MultiModeFilter::Lane* lanes[kKernelVoiceCount];
    RunLaneGroups<MultiModeFilter>(owners, waiting, lanes);
    for (int i = 0; i < waiting; ++i)
    {
        // Filters finish at once, writing each voice's planned outputs and ending its block, since
        // none of this depends on voice order.
        const int position = owners[i]->PendingGroupedPosition();
        void* module = owners[i]->Module(position);
        static_cast<MultiModeFilter*>(module)->FinishBlock(*lanes[i], owners[i]->GroupBlock(),
                                                            owners[i]->PlannedOutputs(position));
        HeaderOf(module)->EndBlock();
        owners[i]->ClearPendingGrouped();
    }
}

// The VCAs' loops into each voice's group block; FinishGroupedEnd adds them into the mix.
void RunVcaGroups(SyloVoice* const* owners, int waiting)
{
    Vca::Lane* lanes[kKernelVoiceCount];
    RunLaneGroups<Vca>(owners, waiting, lanes);
    // This only marks the loop as done; FinishGroupedEnd adds each result into the mix in the
    // voice's own turn.
    for (int i = 0; i < waiting; ++i)
        owners[i]->SetGroupBlockReady();
}

void RunGroupedModules(SyloVoice* const* voices, int count)
{
    SyloVoice* filters[kKernelVoiceCount];
    SyloVoice* vcas[kKernelVoiceCount];
    int filterCount = 0;
    int vcaCount = 0;
    for (int v = 0; v < count; ++v)
    {
        const int position = voices[v]->PendingGroupedPosition();
        // Voices with nothing pending, or whose loop has already run, are skipped; pending modules
        // of other kinds are left alone.
        if (position < 0 || voices[v]->GroupBlockReady())
            continue;
        const ModuleKind kind = KindOf(voices[v]->Module(position));
        if (kind == ModuleKind::kMultiModeFilter && filterCount < kKernelVoiceCount)
            filters[filterCount++] = voices[v];
        else if (kind == ModuleKind::kVca && vcaCount < kKernelVoiceCount)
            vcas[vcaCount++] = voices[v];
    }
    if (filterCount > 0)
        RunFilterGroups(filters, filterCount);
    if (vcaCount > 0)
        RunVcaGroups(vcas, vcaCount);
}

void FinishGroupedEnd(SyloVoice& voice)
{
    const int position = voice.PendingGroupedPosition();
    void* module = voice.Module(position);
    if (module == nullptr || KindOf(module) != ModuleKind::kVca)
        return;
    Vca::Lane& lane = *static_cast<Vca::Lane*>(voice.GroupScratch());
    // A VCA whose loop did not run in a group runs its lane alone here, so its block is always
    // computed before FinishBlock.
    if (!voice.GroupBlockReady())
        Vca::RunLane(lane, voice.GroupBlock());
    static_cast<Vca*>(module)->FinishBlock(lane, voice.GroupBlock(), voice.PlannedOutputs(position));
    HeaderOf(module)->EndBlock();
    voice.ClearPendingGrouped();
}

// The audio inputs of the kinds that read only their audio block and its amount there (the
// mixer's five, the filter's and the VCA's input 0, the oscillator's sync): the block means of
// their sources, summed as values and tested as gates, would go unread.
uint8_t AudioOnlyInputsOf(ModuleKind kind)
{
    switch (kind)
    {
    // One bit per input; 0x1F marks the mixer's inputs 0-4.
    case ModuleKind::kMiniMixer: return 0x1F;
    case ModuleKind::kMultiModeFilter: return 1u << 0;
    case ModuleKind::kVca: return 1u << Vca::kInputAudio;
    case ModuleKind::kSyloOscillator: return 1u << SyloOscillator::kInputSync;
    default: return 0;
    }
}

PlannedSourceRole SourceRoleOf(const Connection& c)
{
    // Only connections from the program-inputs slot get a special role, picked by their source
    // port.
    if (c.SourceSlot() != kModuleSlot_ProgInputs)
        return kPlannedSource_Plain;
    if (c.SourcePort() == kProgInputsPressurePort)
        return kPlannedSource_VoicePressure;
    return c.SourcePort() == kProgInputsOptionalPort ? kPlannedSource_Optional : kPlannedSource_Plain;
}

// Compiles what ProcessVoiceModule finds each block: records, outputs, and the arriving
// connections of every input with their sources.
bool CompileVoicePlan(SyloVoice& voice, VoicePlan& plan)
{
    Program* program = ProgramOf(voice.Globals());
    const VoiceLayout* layout = voice.Layout();
    KernelGlobals* globals = voice.Globals();
    // The compile fails outright when any prerequisite is missing or the layout has more modules
    // than the plan can hold.
    if (program == nullptr || layout == nullptr || globals == nullptr || globals->mProgramData == nullptr
        || voice.ConnectionSources() == nullptr || layout->mCount > VoicePlan::kMaxModules)
        return false;
    const ConnectionManager& graph = program->Graph();
    SignalBuffer* const* sources = voice.ConnectionSources();
    int nextSource = 0;
    for (int position = 0; position < layout->mCount; ++position)
    {
        const int slot = layout->mSlots[position];
        void* module = voice.Module(position);
        PlannedModule& planned = plan.mModules[position];
        // Each entry is reset first so nothing from an earlier compile survives; a missing module
        // keeps the empty entry.
        planned = PlannedModule();
        if (module == nullptr || slot < 0 || slot >= kModuleSlotCount)
            continue; // rendering it raises the missing-module error
        planned.mProcess = ProcessFunctionFor(KindOf(module));
        if (KindOf(module) == ModuleKind::kMultiModeFilter)
            planned.mBeginGrouped = &BeginFilterBlock;
        else if (KindOf(module) == ModuleKind::kVca)
            planned.mBeginGrouped = &BeginVcaBlock;
        planned.mAudioOnlyInputs = AudioOnlyInputsOf(KindOf(module));
        // The VCA slot writes into the voice mix, so it gets no outputs of its own.
        planned.mWritesVoiceMix = kModuleSlotTable[slot].mKind == ModuleKind::kVca;
        planned.mRecord = static_cast<const ParameterRecordHeader*>(
            globals->mProgramData->FindParameterRecord(voice.Slot() + 1, slot));
        if (!planned.mWritesVoiceMix)
            FillModuleOutputs(program->Context(), module, planned.mOutputs);

        // A slot's arriving connections are contiguous from its first one and grouped by input,
        // with counts[input] in each group. Example: counts {2, 0, 1} give a total of 3, so input
        // 0 reads the module's sources 0-1 and input 2 reads source 2. Inputs past kMaxInputs are
        // cut off, and their connections are not taken.
        const int first = graph.FirstConnectionOf(slot);
        if (first == kNoConnection)
            continue;
        int span = graph.InputSpanOf(slot);
        if (span > PlannedModule::kMaxInputs)
            span = PlannedModule::kMaxInputs;
        const uint8_t* counts = graph.InputCountsOf(slot);
        int total = 0;
        for (int input = 0; input < span; ++input)
            total += counts[input];
        // Overflowing the plan's source table or the connection range fails the whole compile
        // instead of dropping inputs.
        if (nextSource + total > VoicePlan::kMaxSources || first + total > MAX_CONNECTIONS_PER_VOICE)
            return false;
        planned.mInputSpan = static_cast<uint8_t>(span);
        planned.mFirstSource = static_cast<uint8_t>(nextSource);
        for (int input = 0; input < span; ++input)
            planned.mCounts[input] = counts[input];
        for (int k = 0; k < total; ++k)
        {
            const Connection& c = graph.At(first + k);
            PlannedSource& source = plan.mSources[nextSource++];
            source.mConnection = &c;
            // The voice's source table is indexed by connection, so the module's source k is entry
            // first + k.
            source.mSource = sources[first + k];
            source.mRole = SourceRoleOf(c);
            source.mAudio = source.mSource != nullptr && source.mSource->Kind() == SignalBuffer::kKindAudio;
        }
        // For each audio-only input, mFirstAudioSource records the first audio source among that
        // input's connections, counted from mFirstSource; when there is none, it keeps its
        // default.
        for (int input = 0, k = 0; input < span; k += counts[input], ++input)
        {
            if (((planned.mAudioOnlyInputs >> input) & 1u) == 0)
                continue;
            for (int j = k; j < k + counts[input]; ++j)
                if (plan.mSources[planned.mFirstSource + j].mAudio)
                {
                    planned.mFirstAudioSource[input] = static_cast<int8_t>(j);
                    break;
                }
        }
    }
    plan.mGraph = &graph;
    // VoicePlanCurrent compares this generation and the graph's address, so a plan compiled before
    // the graph last changed counts as stale.
    plan.mGeneration = graph.Generation();
    return true;
}

bool VoicePlanCurrent(const SyloVoice& voice, const VoicePlan& plan)
{
    const Program* program = ProgramOf(voice.Globals());
    return program != nullptr && plan.mGraph == &program->Graph() && plan.mGeneration == program->Graph().Generation();
}

// Built once during static initialisation; ProgramVoiceModuleOps returns a reference to this
// single table.
const VoiceModuleOps kOps = [] {
    VoiceModuleOps ops;
    ops.mInitModule = &InitVoiceModule;
    ops.mAttachVoiceWord = &AttachVoiceWord;
    ops.mReleaseModule = &ReleaseVoiceModule;
    ops.mConnectVoice = &ConnectVoice;
    ops.mProcessModule = &ProcessVoiceModule;
    ops.mKeyboardSetNote = &KeyboardSetNote;
    ops.mKeyboardGate = &KeyboardGate;
    ops.mKeyboardGateOpen = &KeyboardGateOpen;
    ops.mEnvelopeEnded = &EnvelopeEnded;
    ops.mSetVoiceState = &SetVoiceState;
    ops.mCompilePlan = &CompileVoicePlan;
    ops.mPlanCurrent = &VoicePlanCurrent;
    ops.mRunGroupedModules = &RunGroupedModules;
    ops.mFinishGroupedEnd = &FinishGroupedEnd;
    return ops;
}();
} // namespace

VoiceLayout VoiceLayoutFromGraph(const ConnectionManager& graph)
{
    VoiceLayout layout;
    // The voice modules are the graph's first positions in render order, clipped to
    // MAX_VOICE_MODULES, and each slot is stored in 8 bits.
    layout.mCount = graph.VoiceModuleCount();
    if (layout.mCount > MAX_VOICE_MODULES)
        layout.mCount = MAX_VOICE_MODULES;
    for (int i = 0; i < layout.mCount; ++i)
        layout.mSlots[i] = static_cast<int8_t>(graph.SlotAt(i));
    layout.mAudioBuffers = static_cast<uint16_t>(graph.VoiceAudioOutputs());
    layout.mControlBuffers = static_cast<uint16_t>(graph.VoiceControlOutputs());
    return layout;
}

const VoiceModuleOps& ProgramVoiceModuleOps()
{
    return kOps;
}
} // namespace Sylo
