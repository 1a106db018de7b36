/*
 * Routes every kernel call to the code of a module's kind. A packed table gives each kind's output
 * port types. A port store finds a module's output table from an outside registration or from the
 * module's place in the kernel pools. InitModule and SetUpOutputs prepare a module: control ports
 * point at a shared zero value, and audio ports stay null until a pool buffer is set.
 * ReleaseModule gives pool buffers back and sets the ports up again. After a process step,
 * ModuleOutputsFinite and ScrubModuleOutputs check the written buffers, and ResetModuleState
 * restores a module that made non-finite values.
 */
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleDispatch.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelPools.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/CVModulator.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Chorus.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Delay.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Distortion.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Envelope.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/KbdFollowTransformer.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Keyboard.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Lfo.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/MiniMixer.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/MultiModeFilter.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ProgInputs.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyloOscillator.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SynthOutput.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Vca.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModulator.h"
#include "SharedSources/SyloAssert.h"

#include <cstring>
#include <initializer_list>

namespace Sylo
{
namespace
{
// Three bits per port, ten ports per 32-bit word.
constexpr uint32_t PortWord(std::initializer_list<int> types)
{
    // Port n's type lands in bits 3n to 3n+2: for {V, G} the word is 4 | (3 << 3) = 28.
    uint32_t word = 0;
    int shift = 0;
    for (int t : types)
    {
        word |= static_cast<uint32_t>(t) << shift;
        shift += 3;
    }
    return word;
}

struct KindPorts
{
    ModuleKind mKind;
    // Ports 0-9 are in the first word and 10-19 in the second; every entry leaves the second word
    // at 0, so ports from 10 up read as Control.
    uint32_t mWords[2];
};

constexpr int C = kPortType_Control;
constexpr int A = kPortType_Audio;
constexpr int G = kPortType_Gate;
constexpr int V = kPortType_Value;
constexpr int S = kPortType_AudioSpecial;

// A kind missing from this table, or listed with {0, 0}, reports Control for every port.
constexpr KindPorts kKindPorts[] = {
    {ModuleKind::kKeyTrigg, {PortWord({G}), 0}},
    {ModuleKind::kKeyboard, {PortWord({G, C, C, C, C, C, G, G, G, G}), 0}},
    {ModuleKind::kEnvelope, {PortWord({V, G}), 0}},
    {ModuleKind::kVca, {PortWord({A, A}), 0}},
    {ModuleKind::kLfo, {PortWord({C}), 0}},
    {ModuleKind::kMiniMixer, {PortWord({A}), 0}},
    {ModuleKind::kMultiModeFilter, {PortWord({A}), 0}},
    {ModuleKind::kChorus, {PortWord({A, A}), 0}},
    {ModuleKind::kDelay, {PortWord({A, A}), 0}},
    {ModuleKind::kDistortion, {PortWord({A, A}), 0}},
    {ModuleKind::kSynthOutput, {PortWord({A, A}), 0}},
    {ModuleKind::kKbdFollowTransformer, {0, 0}},
    {ModuleKind::kVoiceModulator, {0, 0}},
    {ModuleKind::kMulti, {PortWord({A, A}), 0}},
    {ModuleKind::kProgInputs, {PortWord({C, C, C, C, C}), 0}},
    {ModuleKind::kCVModulator, {PortWord({C}), 0}},
    {ModuleKind::kSyloOscillator, {PortWord({A, S}), 0}},
};

// Built once at static initialisation: zeroed, then made a standalone value buffer. SetUpOutputs
// points each control-rate port of every module at this one object.
SignalBuffer sZeroValue = [] {
    SignalBuffer b;
    std::memset(&b, 0, sizeof(b));
    b.InitStandalone(SignalBuffer::kKindValue);
    return b;
}();

bool IsPoolBuffer(const SignalBuffer* b)
{
    // Tells pool buffers, which may be written and released, apart from null ports and the shared
    // zero value.
    return b != nullptr && b->InPool();
}
} // namespace

int ModuleOutputPortType(ModuleKind kind, int port)
{
    // Checking the range first means a port past the kind's output count returns Control without
    // reading the table.
    if (port < 0 || port >= ModuleOutputCount(kind))
        return kPortType_Control;
    // Port p is read from word p/10 at shift 3*(p%10): Keyboard port 6 reads word 0 from bit 18,
    // giving G.
    for (const KindPorts& k : kKindPorts)
        if (k.mKind == kind)
            return static_cast<int>((k.mWords[port / 10] >> (3 * (port % 10))) & 7u);
    return kPortType_Control;
}

SignalBuffer* SharedZeroValue()
{
    return &sZeroValue;
}

ModulePortStore::ModulePortStore()
{
    // mPoolBase holds running sums of the element counts. With counts 4 and 6, pool 1's elements
    // start at table 4, and 10 tables of 16 pointers are allocated. The () sets them all to
    // nullptr.
    int total = 0;
    for (int p = 0; p < kModulePoolCount; ++p)
    {
        mPoolBase[p] = total;
        total += static_cast<int>(kModulePoolElementCounts[p]);
    }
    mTables.reset(new SignalBuffer*[static_cast<size_t>(total) * kMaxModuleOutputs]());
}

bool ModulePortStore::RegisterExternal(const void* module, SignalBuffer** table)
{
    // Takes the first slot that is empty or already holds this module, so registering a module
    // again replaces its table instead of using a second slot. Returns false when all four slots
    // hold other modules.
    for (int i = 0; i < kMaxExternalModules; ++i)
    {
        if (mExternalModules[i] == nullptr || mExternalModules[i] == module)
        {
            mExternalModules[i] = module;
            mExternalTables[i] = table;
            return true;
        }
    }
    return false;
}

SignalBuffer** ModulePortStore::TableFor(const void* module)
{
    if (module == nullptr)
        return nullptr;
    // Registrations are checked before the pools, so a registered module gets its own table
    // whatever its address.
    for (int i = 0; i < kMaxExternalModules; ++i)
        if (mExternalModules[i] == module)
            return mExternalTables[i];
    if (mPools == nullptr)
        return nullptr;
    // The module pointer sits just past its pool wrapper, so stepping back by the wrapper's size
    // gives the element's start. For example, with 256-byte elements and an address 512 bytes into
    // the buffer, the element is 2 and its table begins at (mPoolBase[pool] + 2) * 16.
    const uint8_t* address = static_cast<const uint8_t*>(module) - sizeof(ModulePoolWrapper);
    for (int pool = 0; pool < kModulePoolCount; ++pool)
    {
        const ModulePool& owner = mPools->Pool(pool);
        if (address < owner.mBuffer || address >= owner.mTop)
            continue;
        const int index = static_cast<int>((address - owner.mBuffer) / owner.mElementSize);
        return mTables.get() + static_cast<size_t>(mPoolBase[pool] + index) * kMaxModuleOutputs;
    }
    return nullptr;
}

SignalBuffer** GetOutputTable(ModuleContext& context, void* module)
{
    return context.mPorts != nullptr ? context.mPorts->TableFor(module) : nullptr;
}

SignalBuffer* GetOutput(ModuleContext& context, void* module, int port)
{
    SignalBuffer** table = GetOutputTable(context, module);
    // Returns nullptr both when the module has no table and when the port is outside its kind's
    // output count.
    if (table == nullptr || port < 0 || port >= ModuleOutputCount(KindOf(module)))
        return nullptr;
    return table[port];
}

void SetUpOutputs(ModuleContext& context, void* module, ModuleKind kind)
{
    ModuleHeader* header = HeaderOf(module);
    // Replaces only the kind bits and sets the set-up bit; the header's other bits are kept.
    header->mHeaderWord = (header->mHeaderWord & ~ModuleHeader::kKindMask)
                        | (static_cast<uint32_t>(kind) << ModuleHeader::kKindShift) | ModuleHeader::kOutputsSetUpBit;
    if (kind == ModuleKind::kVca)
        return; // the voice points its outputs at the slot's voice mix
    SignalBuffer** table = GetOutputTable(context, module);
    if (table == nullptr)
        return;
    const int count = ModuleOutputCount(kind);
    for (int p = 0; p < count; ++p)
        table[p] = IsAudioRatePort(kind, p) ? nullptr : SharedZeroValue();
}

void InitModule(ModuleContext& context, void* module, ModuleKind kind, void* record, int instance)
{
    KernelGlobals* globals = context.mGlobals;
    // The noise seed comes from the clock when globals exist and is 1 otherwise. Only the Vca,
    // Lfo, MultiModeFilter and SyloOscillator take it.
    const uint32_t seed = globals != nullptr ? NoiseSeedFromClock(*globals) : 1u;
    switch (kind)
    {
    case ModuleKind::kKeyboard:
        static_cast<Keyboard*>(module)->Init(globals, static_cast<KeyboardParameters*>(record), instance);
        break;
    case ModuleKind::kEnvelope:
        static_cast<Envelope*>(module)->Init(globals, static_cast<EnvelopeParameters*>(record), instance);
        break;
    case ModuleKind::kVca:
        static_cast<Vca*>(module)->Init(globals, static_cast<VcaParameters*>(record), instance, seed);
        break;
    case ModuleKind::kLfo:
        static_cast<Lfo*>(module)->Init(globals, static_cast<LfoParameters*>(record), instance, seed);
        break;
    case ModuleKind::kMiniMixer:
        static_cast<MiniMixer*>(module)->Init(globals, static_cast<MiniMixerParameters*>(record), instance);
        break;
    case ModuleKind::kMultiModeFilter:
        static_cast<MultiModeFilter*>(module)->Init(globals, static_cast<MultiModeFilterParameters*>(record), instance, seed);
        break;
    case ModuleKind::kKbdFollowTransformer:
        static_cast<KbdFollowTransformer*>(module)->Init(globals, static_cast<KbdFollowTransformerParameters*>(record), instance);
        break;
    case ModuleKind::kVoiceModulator:
        static_cast<VoiceModulator*>(module)->Init(globals, static_cast<VoiceModulatorParameters*>(record), instance);
        break;
    case ModuleKind::kProgInputs:
        static_cast<ProgInputs*>(module)->Init(globals, static_cast<ProgInputsParameters*>(record), instance);
        break;
    case ModuleKind::kChorus:
        static_cast<Chorus*>(module)->Init(globals, static_cast<ChorusParameters*>(record), instance);
        break;
    case ModuleKind::kDelay:
        static_cast<Delay*>(module)->Init(globals, static_cast<DelayParameters*>(record), instance);
        break;
    case ModuleKind::kDistortion:
        static_cast<Distortion*>(module)->Init(globals, static_cast<DistortionParameters*>(record), instance);
        break;
    case ModuleKind::kSynthOutput:
        static_cast<SynthOutput*>(module)->Init(globals, static_cast<SynthOutputParameters*>(record), instance);
        break;
    case ModuleKind::kCVModulator:
        static_cast<CVModulator*>(module)->Init(globals, static_cast<CVModulatorParameters*>(record), instance);
        break;
    case ModuleKind::kSyloOscillator:
        static_cast<SyloOscillator*>(module)->Init(globals, static_cast<SyloOscillatorParameters*>(record), instance, seed);
        break;
    case ModuleKind::kKeyTrigg:
    {
        KeyTriggModule* keyTrigg = static_cast<KeyTriggModule*>(module);
        keyTrigg->mHeader.Init(globals, record, kind, instance);
        // The key trigger has no Init of its own. Its header is set up here, and the trigger
        // starts from the record, or at 0 without one.
        keyTrigg->mTrigger = record != nullptr ? static_cast<KeyTriggParameters*>(record)->mTrigger : 0.0f;
        break;
    }
    default:
        // Kinds without state of their own: the header only.
        HeaderOf(module)->Init(globals, record, kind, instance);
        break;
    }
}

void ReleaseModule(ModuleContext& context, void* module)
{
    if (module == nullptr)
        return;
    ModuleHeader* header = HeaderOf(module);
    const ModuleKind kind = header->Kind();
    switch (kind)
    {
    case ModuleKind::kKeyTrigg:
        static_cast<KeyTriggModule*>(module)->mTrigger = 0.0f;
        break;
    case ModuleKind::kKeyboard:
        static_cast<Keyboard*>(module)->Release();
        break;
    case ModuleKind::kChorus:
        static_cast<Chorus*>(module)->Release();
        break;
    case ModuleKind::kDelay:
        static_cast<Delay*>(module)->Release();
        break;
    case ModuleKind::kVoiceModulator:
        if (void* parameters = header->mParameters)
            VoiceModulator::EndNote(*static_cast<VoiceModulatorParameters*>(parameters), header->Instance());
        break;
    default:
        break;
    }
    // While the kernel has an error set, only the kind-specific release above runs. The header
    // word and the output buffers stay as they are.
    if (context.mGlobals != nullptr && context.mGlobals->mErrorState != 0)
        return;
    // The header goes back to its kind alone, which clears the set-up bit and the instance bits. A
    // VCA is skipped in the loop because its outputs belong to the slot's voice mix.
    header->mHeaderWord = static_cast<uint32_t>(kind) << ModuleHeader::kKindShift;
    SignalBuffer** table = GetOutputTable(context, module);
    if (table != nullptr && kind != ModuleKind::kVca)
    {
        const int count = ModuleOutputCount(kind);
        for (int p = 0; p < count; ++p)
            if (IsPoolBuffer(table[p]) && context.mBuffers != nullptr)
                context.mBuffers->Release(table[p]);
    }
    // Setting the ports up again means no table entry still points at a buffer just released.
    SetUpOutputs(context, module, kind);
}

void FillModuleOutputs(ModuleContext& context, void* module, ModuleOutputs& outputs)
{
    SignalBuffer** table = GetOutputTable(context, module);
    const int count = ModuleOutputCount(KindOf(module));
    for (int p = 0; p < ModuleOutputs::kMaxOutputs; ++p)
        outputs.mBuffer[p] = table != nullptr && p < count && IsPoolBuffer(table[p]) ? table[p]->mData : nullptr;
}

void ProcessModule(ModuleContext& context, void* module, const ModuleInputs& inputs, ModuleOutputs& outputs)
{
    (void)context;
    ModuleHeader* header = HeaderOf(module);
    switch (header->Kind())
    {
    case ModuleKind::kKeyboard: static_cast<Keyboard*>(module)->Process(inputs, outputs); break;
    case ModuleKind::kEnvelope: static_cast<Envelope*>(module)->Process(inputs, outputs); break;
    case ModuleKind::kVca: static_cast<Vca*>(module)->Process(inputs, outputs); break;
    case ModuleKind::kLfo: static_cast<Lfo*>(module)->Process(inputs, outputs); break;
    case ModuleKind::kMiniMixer: static_cast<MiniMixer*>(module)->Process(inputs, outputs); break;
    case ModuleKind::kMultiModeFilter: static_cast<MultiModeFilter*>(module)->Process(inputs, outputs); break;
    case ModuleKind::kChorus: static_cast<Chorus*>(module)->Process(inputs, outputs); break;
    case ModuleKind::kDelay: static_cast<Delay*>(module)->Process(inputs, outputs); break;
    case ModuleKind::kDistortion: static_cast<Distortion*>(module)->Process(inputs, outputs); break;
    case ModuleKind::kKbdFollowTransformer: static_cast<KbdFollowTransformer*>(module)->Process(inputs, outputs); break;
    case ModuleKind::kVoiceModulator: static_cast<VoiceModulator*>(module)->Process(inputs, outputs); break;
    case ModuleKind::kProgInputs: static_cast<ProgInputs*>(module)->Process(inputs, outputs); break;
    case ModuleKind::kCVModulator: static_cast<CVModulator*>(module)->Process(inputs, outputs); break;
    case ModuleKind::kSyloOscillator: static_cast<SyloOscillator*>(module)->Process(inputs, outputs); break;
    // Fills each control lane of port 0 with the stored trigger, and only when that port has a
    // buffer.
    case ModuleKind::kKeyTrigg:
        if (float* out = outputs.mBuffer[0])
            for (int l = 0; l < kControlLaneCount; ++l)
                out[l] = static_cast<KeyTriggModule*>(module)->mTrigger;
        break;
    default:
        break; // kinds without a process step
    }
    // Runs for every kind, including those with no process step.
    header->EndBlock();
}

void CountNonFiniteReset(KernelGlobals* globals)
{
    // A relaxed atomic add: the count needs no ordering with other memory.
    if (globals != nullptr)
        __atomic_fetch_add(&globals->mNonFiniteResets, 1u, __ATOMIC_RELAXED);
}

void ResetModuleState(ModuleContext& context, void* module)
{
    if (module == nullptr)
        return;
    ModuleHeader* header = HeaderOf(module);
    const ModuleKind kind = header->Kind();
    // The effects clear their own state and keep their memory. Every other kind has mKeepState
    // cleared and is initialised again from the record and instance in its header.
    switch (kind)
    {
    case ModuleKind::kChorus: static_cast<Chorus*>(module)->ResetState(); break;
    case ModuleKind::kDelay: static_cast<Delay*>(module)->ResetState(); break;
    case ModuleKind::kDistortion: static_cast<Distortion*>(module)->ResetState(); break;
    case ModuleKind::kSynthOutput: static_cast<SynthOutput*>(module)->ResetState(); break;
    default:
        header->mKeepState = 0;
        InitModule(context, module, kind, header->mParameters, header->Instance());
        break;
    }
    // Counted for each reset, whatever the kind.
    CountNonFiniteReset(context.mGlobals);
}

namespace
{
int ModuleOutputLength(ModuleKind kind, int port)
{
    // Audio-rate ports hold kKernelBlockSize samples; control-rate ports hold kControlLaneCount
    // lanes.
    return IsAudioRatePort(kind, port) ? kKernelBlockSize : kControlLaneCount;
}
} // namespace

bool ModuleOutputsFinite(ModuleKind kind, const ModuleOutputs& outputs)
{
    const int count = ModuleOutputCount(kind);
    // Bounded by both the kind's output count and kMaxOutputs. Null buffers are skipped, and the
    // check stops at the first non-finite buffer.
    for (int p = 0; p < count && p < ModuleOutputs::kMaxOutputs; ++p)
        if (outputs.mBuffer[p] != nullptr && !AllFinite(outputs.mBuffer[p], ModuleOutputLength(kind, p)))
            return false;
    return true;
}

void ScrubModuleOutputs(ModuleKind kind, ModuleOutputs& outputs)
{
    const int count = ModuleOutputCount(kind);
    for (int p = 0; p < count && p < ModuleOutputs::kMaxOutputs; ++p)
        if (outputs.mBuffer[p] != nullptr)
            ScrubNonFinite(outputs.mBuffer[p], ModuleOutputLength(kind, p));
}

void ResetForSampleRate(void* module)
{
    if (module == nullptr)
        return;
    // Only these three kinds have state that depends on the sample rate; the others are left as
    // they are.
    switch (KindOf(module))
    {
    case ModuleKind::kSyloOscillator:
        static_cast<SyloOscillator*>(module)->ResetForSampleRate();
        break;
    case ModuleKind::kDelay:
        static_cast<Delay*>(module)->ResetForSampleRate();
        break;
    case ModuleKind::kChorus:
        static_cast<Chorus*>(module)->ResetForSampleRate();
        break;
    default:
        break;
    }
}

void ProcessEffectStage(ModuleContext&, void* module, ModuleKind kind, const float* inLeft, const float* inRight,
                        float* outLeft, float* outRight)
{
    switch (kind)
    {
    case ModuleKind::kDistortion:
        static_cast<Distortion*>(module)->ProcessChain(inLeft, inRight, outLeft, outRight);
        break;
    case ModuleKind::kChorus:
        // The chorus and the output stage get 1.0 for their two extra arguments.
        static_cast<Chorus*>(module)->ProcessChain(inLeft, inRight, 1.0f, 1.0f, outLeft, outRight);
        break;
    case ModuleKind::kDelay:
        static_cast<Delay*>(module)->ProcessChain(inLeft, inRight, outLeft, outRight);
        break;
    case ModuleKind::kSynthOutput:
        static_cast<SynthOutput*>(module)->ProcessChain(inLeft, inRight, 1.0f, 1.0f, outLeft, outRight);
        break;
    default:
        // Any other kind writes silence to both outputs, so the chain's next stage still reads a
        // defined block.
        std::memset(outLeft, 0, kKernelBlockSize * sizeof(float));
        std::memset(outRight, 0, kKernelBlockSize * sizeof(float));
        break;
    }
}

int GateEdge(ModuleHeader& header, const float* const* inputs, int count)
{
    bool anyOn = false;
    // allOn starts true only when there are inputs. With count 0 both flags are false before
    // DecideGateEdge.
    bool allOn = count > 0;
    for (int i = 0; i < count; ++i)
    {
        // A missing input raises a kernel error and returns before DecideGateEdge, so the header's
        // stored state is not updated for this block.
        if (inputs == nullptr || inputs[i] == nullptr)
        {
            if (header.mGlobals != nullptr)
                header.mGlobals->RaiseKernelError(kKernelError_GateInputMissing);
            return -1;
        }
        // Only the first value of each input is read. For inputs 0.5 and 0, anyOn is true and
        // allOn is false.
        const bool on = *inputs[i] > 0.0f;
        anyOn = anyOn || on;
        allOn = allOn && on;
    }
    return DecideGateEdge(header, anyOn, allOn);
}
} // namespace Sylo
