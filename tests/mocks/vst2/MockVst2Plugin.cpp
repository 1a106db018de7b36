// The mock VST 2.4 plug-in: does what the script says and logs every call.
#include "tests/mocks/vst2/MockVst2Script.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
using namespace Sylo;
using namespace Sylo::MockVst2;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 256-byte stack buffer, so vsnprintf cuts a longer line to 255 characters rather
// than overrunning.
std::string Format(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// Recovers the Instance that VSTPluginMain stored in the effect's object field.
Instance* Self(Vst2::AEffect* e)
{
    return static_cast<Instance*>(e->object);
}

bool Contains(const std::vector<int>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Logs the opcode and all three scalar arguments as one line, then answers from the current
// script; opcodes without a case answer 0.
Vst2::VstIntPtr Dispatcher(Vst2::AEffect* e, Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value,
                           void* ptr, float opt)
{
    Instance* self = Self(e);
    const Script& script = GetScript();
    Log(Format("dispatcher %d %d %ld %g", opcode, index, static_cast<long>(value), static_cast<double>(opt)));
    switch (opcode)
    {
    case Vst2::effClose:
        // Unregisters first so InstanceCount and FindInstance no longer see the instance, then
        // frees both the effect and the instance, so the caller's effect pointer is invalid once
        // this returns 1.
        RemoveInstance(self);
        delete self->mEffect;
        delete self;
        return 1;
    case Vst2::effGetEffectName:
        if (script.mNoName)
            return 0;
        // Writes at most 31 characters plus the terminator into the host's buffer, so a longer
        // script name is truncated.
        std::snprintf(static_cast<char*>(ptr), 32, "%s", script.mName.c_str());
        return 1;
    case Vst2::effGetParamName:
        // Writes a name such as "Param 3", yet answers 0.
        std::snprintf(static_cast<char*>(ptr), 32, "Param %d", index);
        return 0;
    case Vst2::effCanBeAutomated:
        // An index is automatable unless it is listed in mNotAutomatable, even past numParams.
        return Contains(script.mNotAutomatable, index) ? 0 : 1;
    case Vst2::effGetParameterProperties:
    {
        if (script.mNoProperties || ptr == nullptr)
            return 0;
        auto* props = static_cast<Vst2::VstParameterProperties*>(ptr);
        // Zeroes the whole struct, so every field other than the switch flag reads 0.
        std::memset(props, 0, sizeof(*props));
        if (Contains(script.mSwitches, index))
            props->flags = Vst2::kVstParameterIsSwitch;
        return 1;
    }
    case Vst2::effGetChunk:
        // Copies the script's bytes into the instance, so the pointer handed back stays valid
        // after the call, until the next effGetChunk on this instance or effClose; the answer is
        // the byte count, 5 with the default script.
        self->mChunk = script.mChunk;
        *static_cast<void**>(ptr) = self->mChunk.data();
        return static_cast<Vst2::VstIntPtr>(self->mChunk.size());
    case Vst2::effSetChunk:
        // Keeps a copy of the value bytes the host passed, for tests to compare with what they
        // saved.
        self->mLastSetChunk.assign(static_cast<uint8_t*>(ptr), static_cast<uint8_t*>(ptr) + value);
        return 1;
    case Vst2::effEditGetRect:
    {
        // The rectangle handed out points into the instance, not the script; with mHasRect false
        // the host gets a null pointer and 0.
        self->mRect = script.mRect;
        *static_cast<Vst2::ERect**>(ptr) = script.mHasRect ? &self->mRect : nullptr;
        return script.mHasRect ? 1 : 0;
    }
    case Vst2::effEditKeyDown:
    case Vst2::effEditKeyUp:
        return script.mKeyAnswer;
    case Vst2::effProcessEvents:
    {
        // Each event is read as a MIDI event and logged with its delta frames and three bytes in
        // hex; a null list logs nothing and still answers 1.
        const auto* events = static_cast<const Vst2::VstEvents*>(ptr);
        for (int i = 0; events != nullptr && i < events->numEvents; ++i)
        {
            const auto* m = reinterpret_cast<const Vst2::VstMidiEvent*>(events->events[i]);
            Log(Format("event %d %02X %02X %02X", m->deltaFrames, static_cast<unsigned char>(m->midiData[0]),
                       static_cast<unsigned char>(m->midiData[1]), static_cast<unsigned char>(m->midiData[2])));
        }
        return 1;
    }
    default:
        return 0;
    }
}

// Indexes outside the parameter vector are logged but change nothing.
void SetParameter(Vst2::AEffect* e, Vst2::VstInt32 index, float value)
{
    Log(Format("setParameter %d %g", index, static_cast<double>(value)));
    Instance* self = Self(e);
    if (index >= 0 && index < static_cast<int>(self->mParams.size()))
        self->mParams[static_cast<size_t>(index)] = value;
}

// Out-of-range indexes read 0.
float GetParameter(Vst2::AEffect* e, Vst2::VstInt32 index)
{
    Log(Format("getParameter %d", index));
    Instance* self = Self(e);
    if (index >= 0 && index < static_cast<int>(self->mParams.size()))
        return self->mParams[static_cast<size_t>(index)];
    return 0.0f;
}

// Asks the host for the time and writes the sample rate and tempo it got into the first samples
// of the outputs, the rest a ramp of the rendered sample count.
void ProcessReplacing(Vst2::AEffect* e, float** inputs, float** outputs, Vst2::VstInt32 frames)
{
    Instance* self = Self(e);
    const auto* time = reinterpret_cast<const Vst2::VstTimeInfo*>(
        self->mHost(e, Vst2::audioMasterGetTime, 0, Vst2::kVstTempoValid, nullptr, 0.0f));
    double rate = 0.0;
    double tempo = 0.0;
    int flags = 0;
    // A host that answers null leaves rate, tempo and flags at 0.
    if (time != nullptr)
    {
        rate = time->sampleRate;
        tempo = time->tempo;
        flags = time->flags;
    }
    if (GetScript().mLogProcess)
        Log(Format("processReplacing %d rate %g tempo %g flags %d", frames, rate, tempo, flags));
    // Example: with rate 44100, tempo 120 and 64 frames already rendered, every channel gets
    // 44100, 120, then 66, 67 and so on, so tests can check both the host time and the continuity
    // between blocks.
    for (int c = 0; c < e->numOutputs && outputs != nullptr; ++c)
        for (int i = 0; i < frames; ++i)
            outputs[c][i] = i == 0 ? static_cast<float>(rate) : i == 1 ? static_cast<float>(tempo)
                                                                       : static_cast<float>(self->mRendered + i);
    // Advances by the whole block, so the next block's ramp continues from here.
    self->mRendered += frames;
    (void)inputs;
}
} // namespace

extern "C" SYLO_MOCK_EXPORT Sylo::Vst2::AEffect* VSTPluginMain(Sylo::Vst2::HostCallback host)
{
    const Script& script = GetScript();
    // The version query runs before the null checks, so its log line appears even when no effect
    // is returned; without a host the logged version is 0.
    const Vst2::VstIntPtr version = host != nullptr ? host(nullptr, Vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) : 0;
    Log(Format("VSTPluginMain version %ld", static_cast<long>(version)));
    if (script.mNullEffect || host == nullptr)
        return nullptr;
    auto* self = new Instance;
    auto* e = new Vst2::AEffect{};
    e->magic = Vst2::kEffectMagic;
    e->dispatcher = &Dispatcher;
    e->setParameter = &SetParameter;
    e->getParameter = &GetParameter;
    e->processReplacing = &ProcessReplacing;
    e->numPrograms = 1;
    e->numParams = script.mNumParams;
    e->numInputs = script.mNumInputs;
    e->numOutputs = script.mNumOutputs;
    e->flags = Vst2::effFlagsCanReplacing | Vst2::effFlagsProgramChunks | Vst2::effFlagsIsSynth;
    e->uniqueID = script.mUniqueId;
    e->object = self;
    self->mEffect = e;
    self->mHost = host;
    // A negative parameter count gives an empty vector, so getParameter and setParameter treat
    // every index as out of range.
    self->mParams.assign(static_cast<size_t>(std::max(script.mNumParams, 0)), script.mDefaultValue);
    // Registered before the host call below, so FindInstance and CallHost can already resolve this
    // effect inside that callback.
    AddInstance(self);
    // Calls from inside the entry point, which its host cannot yet know.
    const Vst2::VstIntPtr rate = host(e, Vst2::audioMasterGetSampleRate, 0, 0, nullptr, 0.0f);
    Log(Format("host getSampleRate %ld", static_cast<long>(rate)));
    return e;
}
