#include "AudioFramework/LumoV2/src/Common/ProgramStuff/VoiceModuleDispatch.h"

#include "AudioFramework/LumoV2/src/Common/Connections/ModuleGraphRuntime.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/Program.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Envelope.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Keyboard.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModuleCommon.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModulator.h"

namespace Sylo
{
namespace
{
Program* ProgramOf(KernelGlobals* globals)
{
    return globals != nullptr && globals->mProgramArray != nullptr ? globals->mProgramArray[0] : nullptr;
}

void InitVoiceModule(void* module, ModuleKind kind, void* record, int instance, KernelGlobals* globals, bool keepState)
{
    Program* program = ProgramOf(globals);
    if (program == nullptr || module == nullptr)
        return;
    HeaderOf(module)->mKeepState = keepState ? ModuleHeader::kKeepStateFlag : 0;
    InitModule(program->Context(), module, kind, record, instance);
}

void AttachVoiceWord(void* module, ModuleKind kind, const uint32_t* voiceWord)
{
    if (module == nullptr)
        return;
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
    void* modules[ConnectionManager::MAX_VOICE_MODULES] = {};
    for (int i = 0; i < layout->mCount && i < ConnectionManager::MAX_VOICE_MODULES; ++i)
    {
        modules[i] = voice.Module(i);
        if (modules[i] != nullptr)
            SetUpOutputs(context, modules[i], KindOf(modules[i]));
    }
    ModuleSetRef set{modules, ConnectionManager::MAX_VOICE_MODULES, voice.ConnectionSources(), ModuleLevel::kVoice,
                     voice.Index()};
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
    if (globals->mPerVoiceValuesA != nullptr)
        modulation.mVoiceValueA = globals->mPerVoiceValuesA[voice.Index()];
    ModuleInputs inputs;
    PrepareInputs(program->Graph(), moduleSlot, voice.ConnectionSources(), modulation, inputs);
    inputs.mProgram = ReadProgramWideInputs(*globals);
    ModuleOutputs outputs;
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
    static_cast<Keyboard*>(keyboard)->Gate(on ? static_cast<float>(gateValue) : 0.0f);
}

bool KeyboardGateOpen(const void* keyboard)
{
    return static_cast<const Keyboard*>(keyboard)->GateOpen();
}

bool EnvelopeEnded(const void* envelope)
{
    return static_cast<const Envelope*>(envelope)->ReleaseEnded();
}

void SetVoiceState(void* voiceModulator, int state)
{
    static_cast<VoiceModulator*>(voiceModulator)->SetVoiceState(state);
}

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
    return ops;
}();
} // namespace

VoiceLayout VoiceLayoutFromGraph(const ConnectionManager& graph)
{
    VoiceLayout layout;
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
