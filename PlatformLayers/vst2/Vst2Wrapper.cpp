/*
 * Presents a VST 3 processor and its controller to a VST 2.4 host as a single AEffect. Create
 * builds the adaptor, and Setup creates and connects both sides, seeds the controller with the
 * processor's state, builds the table of host-visible parameters and a MIDI controller map. The
 * AEffect's function pointers are trampolines that find the adaptor through the object field and
 * route calls to Dispatch, SetParameter, GetParameter and ProcessReplacing. Parameter values reach
 * the audio thread through per-index pending slots with atomic dirty flags, drained at the start
 * of each block, and mProcessLock serialises activation changes with rendering.
 */
#include "PlatformLayers/vst2/Vst2Wrapper.h"

#include "PlatformLayers/vst2/Vst2EditorWrapper.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
namespace
{
// Null comes back for any AEffect that fails the checks in FromEffect, so each trampoline below
// turns a foreign pointer into a call that does nothing.
Vst2Wrapper* Self(Vst2::AEffect* effect)
{
    return Vst2Wrapper::FromEffect(effect);
}

Vst2::VstIntPtr DispatcherTrampoline(Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstInt32 index,
                                     Vst2::VstIntPtr value, void* ptr, float opt)
{
    Vst2Wrapper* self = Self(effect);
    return self != nullptr ? self->Dispatch(opcode, index, value, ptr, opt) : 0;
}

void SetParameterTrampoline(Vst2::AEffect* effect, Vst2::VstInt32 index, float value)
{
    if (Vst2Wrapper* self = Self(effect))
        self->SetParameter(index, value);
}

float GetParameterTrampoline(Vst2::AEffect* effect, Vst2::VstInt32 index)
{
    Vst2Wrapper* self = Self(effect);
    return self != nullptr ? self->GetParameter(index) : 0.0f;
}

void ProcessReplacingTrampoline(Vst2::AEffect* effect, float** inputs, float** outputs, Vst2::VstInt32 frames)
{
    if (Vst2Wrapper* self = Self(effect))
        self->ProcessReplacing(inputs, outputs, frames);
}

// The old accumulating call: hosts that still use it get replacing output.
void ProcessTrampoline(Vst2::AEffect* effect, float** inputs, float** outputs, Vst2::VstInt32 frames)
{
    ProcessReplacingTrampoline(effect, inputs, outputs, frames);
}

// UTF-16 to UTF-8 into a host buffer of `size` bytes (with its NUL); a character that does not
// fit whole is left out.
void CopyText(char* out, size_t size, const char16* text)
{
    // Nothing is written without a buffer or with size 0, since not even the NUL would fit.
    if (out == nullptr || size == 0)
        return;
    std::string utf8;
    for (size_t i = 0; text != nullptr && text[i] != 0; ++i)
    {
        uint32_t c = static_cast<uint16_t>(text[i]);
        // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate is encoded as it stands.
        if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(text[i + 1]) - 0xDC00);
            ++i;
        }
        std::string one;
        // Encoded length grows with the code point: 1 byte below 0x80, 2 below 0x800, 3 below
        // 0x10000, else 4; U+00E9 gives C3 A9.
        if (c < 0x80)
            one.push_back(static_cast<char>(c));
        else if (c < 0x800)
        {
            one.push_back(static_cast<char>(0xC0 | (c >> 6)));
            one.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            one.push_back(static_cast<char>(0xE0 | (c >> 12)));
            one.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            one.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else
        {
            one.push_back(static_cast<char>(0xF0 | (c >> 18)));
            one.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            one.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            one.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        // One byte is kept for the NUL and a character goes in whole or not at all; with size 4,
        // "a", e-acute and the euro sign give only the first two, 3 bytes.
        if (utf8.size() + one.size() > size - 1)
            break;
        utf8 += one;
    }
    std::memcpy(out, utf8.data(), utf8.size());
    out[utf8.size()] = 0;
}

void CopyText(char* out, size_t size, const char* text)
{
    if (out == nullptr || size == 0)
        return;
    // snprintf cuts the text to size - 1 bytes and always ends it with a NUL.
    std::snprintf(out, size, "%s", text);
}

// Chunk integers are little-endian whatever the machine's byte order, and GetU32 reads them back
// the same way.
void PutU32(uint8_t* out, uint32_t v)
{
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetU32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16)
           | (static_cast<uint32_t>(in[3]) << 24);
}

// The pointer is nulled as well, so a later Release or check on it does nothing.
template <class T>
void Release(T*& p)
{
    if (p != nullptr)
        p->release();
    p = nullptr;
}

// Host buffers for parameter texts: names, labels and display texts. Hosts of this interface
// allocate well beyond the historical 8 characters; 32 bytes is what they all accept.
constexpr size_t kParamTextBytes = 32;
} // namespace

// When Setup fails or throws, the half-built adaptor is deleted, and its TearDown undoes only the
// steps that completed, going by the init flags and null pointers; the host gets null.
Vst2::AEffect* Vst2Wrapper::Create(IPluginFactory* factory, const TUID processorClassId, Vst2::VstInt32 uniqueId,
                                   Vst2::VstInt32 version, Vst2::HostCallback host)
{
    if (factory == nullptr || host == nullptr)
        return nullptr;
    auto* wrapper = new Vst2Wrapper(host, uniqueId, version);
    try
    {
        if (wrapper->Setup(factory, processorClassId))
            return &wrapper->mEffect;
    }
    catch (...)
    {
    }
    delete wrapper;
    return nullptr;
}

Vst2Wrapper* Vst2Wrapper::FromEffect(Vst2::AEffect* effect)
{
    // Hosts may write the reserved fields and their own user pointer; object stays ours.
    if (effect == nullptr || effect->magic != Vst2::kEffectMagic || effect->object == nullptr)
        return nullptr;
    auto* wrapper = static_cast<Vst2Wrapper*>(effect->object);
    // The object field must point at an adaptor whose own mEffect is this very struct.
    return &wrapper->mEffect == effect ? wrapper : nullptr;
}

Vst2Wrapper::Vst2Wrapper(Vst2::HostCallback host, Vst2::VstInt32 uniqueId, Vst2::VstInt32 version) : mHost(host)
{
    mEffect.magic = Vst2::kEffectMagic;
    mEffect.dispatcher = &DispatcherTrampoline;
    mEffect.process = &ProcessTrampoline;
    mEffect.setParameter = &SetParameterTrampoline;
    mEffect.getParameter = &GetParameterTrampoline;
    mEffect.processReplacing = &ProcessReplacingTrampoline;
    mEffect.processDoubleReplacing = nullptr;
    // One fixed program, named "Default" in Dispatch.
    mEffect.numPrograms = 1;
    mEffect.ioRatio = 1.0f;
    mEffect.object = this;
    mEffect.uniqueID = uniqueId;
    mEffect.version = version;
    // The reserve lets AddMidiEvent push up to kMaxEventsPerBlock events without allocating.
    mEventScratch.reserve(kMaxEventsPerBlock);
    // Each channel and controller slot holds a mapped ParamID, or -1 when unmapped; the slots are
    // atomic because restartComponent may rebuild the map while the audio thread reads it.
    mMidiMap.reset(new std::atomic<int64_t>[kMidiChannels * kMidiControllers]);
    for (int i = 0; i < kMidiChannels * kMidiControllers; ++i)
        mMidiMap[i].store(-1);
}

Vst2Wrapper::~Vst2Wrapper()
{
    TearDown();
}

bool Vst2Wrapper::Setup(IPluginFactory* factory, const TUID processorClassId)
{
    mFactory = factory;
    // The factory is kept alive as long as the adaptor; TearDown releases it last.
    mFactory->addRef();
    mHostApplication = std::make_unique<HostApplication>();

    // The processor first, then its controller: both hosts of this plug-in keep that order.
    if (factory->createInstance(processorClassId, IComponent::iid, reinterpret_cast<void**>(&mComponent)) != kResultOk
        || mComponent == nullptr)
        return false;
    if (mComponent->initialize(mHostApplication.get()) != kResultOk)
        return false;
    // The init flags are set only after initialize succeeds, so TearDown terminates only what was
    // initialised.
    mComponentInitialised = true;
    if (mComponent->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&mProcessor)) != kResultOk)
        return false;

    TUID controllerId{};
    if (mComponent->getControllerClassId(controllerId) == kResultOk)
        factory->createInstance(controllerId, IEditController::iid, reinterpret_cast<void**>(&mController));
    // A controller class that is missing or fails to create ends Setup with false.
    if (mController == nullptr)
        return false;
    if (mController->initialize(mHostApplication.get()) != kResultOk)
        return false;
    mControllerInitialised = true;
    // Optional; without it BuildMidiMap leaves every slot at -1.
    mController->queryInterface(IMidiMapping::iid, reinterpret_cast<void**>(&mMidiMapping));

    // Connected directly: each side's messages reach the other on the sending thread.
    mComponent->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&mComponentConnection));
    mController->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&mControllerConnection));
    if (mComponentConnection != nullptr && mControllerConnection != nullptr)
    {
        mComponentConnection->connect(mControllerConnection);
        mControllerConnection->connect(mComponentConnection);
    }

    // The controller starts from the processor's state.
    {
        MemoryStream stream;
        if (mComponent->getState(&stream) == kResultOk)
        {
            // Writing left the stream at its end; it is rewound so the controller reads from the
            // first byte.
            stream.seek(0, IBStream::kIBSeekSet, nullptr);
            mController->setComponentState(&stream);
        }
    }
    // From here the controller's edits reach beginEdit, performEdit, endEdit and restartComponent.
    mController->setComponentHandler(this);

    // One stereo output and the event input.
    int32 outputChannels = 2;
    if (mComponent->getBusCount(kAudio, kOutput) > 0)
    {
        BusInfo info{};
        // Without bus information the count stays 2; the host sees at most 2 outputs, since
        // RenderPart always hands the processor two channels.
        if (mComponent->getBusInfo(kAudio, kOutput, 0, info) == kResultOk && info.channelCount > 0)
            outputChannels = info.channelCount;
        mComponent->activateBus(kAudio, kOutput, 0, true);
    }
    if (mComponent->getBusCount(kEvent, kInput) > 0)
        mComponent->activateBus(kEvent, kInput, 0, true);
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    // Stereo output and no inputs are requested; the answer is not checked.
    mProcessor->setBusArrangements(nullptr, 0, &stereo, 1);
    mEffect.numInputs = 0;
    mEffect.numOutputs = std::min<int32>(outputChannels, 2);

    BuildParamTable();
    BuildMidiMap();

    // Program chunks make the host save and restore state through effGetChunk and effSetChunk.
    mEffect.flags = Vst2::effFlagsCanReplacing | Vst2::effFlagsProgramChunks;
    // A synthesizer when the processor class says it is an instrument.
    if (IPluginFactory2* factory2 = nullptr;
        factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&factory2)) == kResultOk && factory2)
    {
        for (int32 i = 0; i < factory2->countClasses(); ++i)
        {
            PClassInfo2 info{};
            if (factory2->getClassInfo2(i, &info) != kResultOk
                || std::memcmp(info.cid, processorClassId, sizeof(TUID)) != 0)
                continue;
            // A subcategory string such as "Instrument|Synth" sets the synth flag, which
            // effGetPlugCategory reports.
            if (std::strstr(info.subCategories, "Instrument") != nullptr)
                mEffect.flags |= Vst2::effFlagsIsSynth;
        }
        factory2->release();
    }

    mEditor = std::make_unique<Vst2EditorWrapper>(*this, mController);
    // The host offers an editor button only when the flag is set: ask the controller once.
    if (IPlugView* view = mController->createView(ViewType::kEditor))
    {
        mHasEditor = view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultTrue;
        view->release();
    }
    if (mHasEditor)
        mEffect.flags |= Vst2::effFlagsHasEditor;
    return true;
}

void Vst2Wrapper::TearDown()
{
    // The editor goes first, so its view is released while the controller still exists.
    if (mEditor != nullptr)
        mEditor->Close();
    mEditor.reset();
    {
        // The lock waits for a block in progress, since ProcessReplacing holds it for the whole
        // block.
        std::lock_guard<std::mutex> lock(mProcessLock);
        if (mProcessingActive && mProcessor != nullptr)
            mProcessor->setProcessing(false);
        if (mMainsOn && mComponent != nullptr)
            mComponent->setActive(false);
        mProcessingActive = false;
        mMainsOn = false;
    }
    // The connections are cut before either side is terminated.
    if (mComponentConnection != nullptr && mControllerConnection != nullptr)
    {
        mComponentConnection->disconnect(mControllerConnection);
        mControllerConnection->disconnect(mComponentConnection);
    }
    Release(mComponentConnection);
    Release(mControllerConnection);
    // The handler is cleared, so the controller no longer calls into this adaptor while it
    // terminates.
    if (mController != nullptr)
        mController->setComponentHandler(nullptr);
    Release(mMidiMapping);
    if (mControllerInitialised)
        mController->terminate();
    mControllerInitialised = false;
    Release(mController);
    Release(mProcessor);
    if (mComponentInitialised)
        mComponent->terminate();
    mComponentInitialised = false;
    Release(mComponent);
    mHostApplication.reset();
    Release(mFactory);
}

void Vst2Wrapper::BuildParamTable()
{
    const int32 count = mController->getParameterCount();
    // At most kMaxParams entries. A host index is a position in mParams, not the controller's
    // index: if controller parameter 0 is a program change, its parameters 1 and 2 become host
    // indices 0 and 1.
    for (int32 i = 0; i < count && static_cast<int32>(mParams.size()) < kMaxParams; ++i)
    {
        ParameterInfo info{};
        if (mController->getParameterInfo(i, info) != kResultOk)
            continue;
        // Program-change and read-only parameters are the controller's own business.
        if ((info.flags & (ParameterInfo::kIsProgramChange | ParameterInfo::kIsReadOnly)) != 0)
            continue;
        // The reverse map lets the component-handler callbacks turn a ParamID back into a host
        // index.
        mIndexOfId[info.id] = static_cast<int32_t>(mParams.size());
        mParams.push_back(info);
    }
    mEffect.numParams = static_cast<Vst2::VstInt32>(mParams.size());
    mPending.reset(new PendingParam[mParams.size() + 1]);
}

void Vst2Wrapper::BuildMidiMap()
{
    for (int ch = 0; ch < kMidiChannels; ++ch)
    {
        for (int cc = 0; cc < kMidiControllers; ++cc)
        {
            ParamID id = 0;
            int64_t entry = -1;
            // Bus 0, each channel and each controller number; only kResultTrue counts as a
            // mapping. Relaxed stores mean a block rendered during a rebuild may see old and new
            // entries mixed.
            if (mMidiMapping != nullptr
                && mMidiMapping->getMidiControllerAssignment(0, static_cast<int16>(ch), static_cast<CtrlNumber>(cc), id)
                       == kResultTrue)
                entry = static_cast<int64_t>(id);
            mMidiMap[ch * kMidiControllers + cc].store(entry, std::memory_order_relaxed);
        }
    }
}

int32_t Vst2Wrapper::IndexOfParam(ParamID id) const
{
    auto it = mIndexOfId.find(id);
    // -1 for skipped parameters and for those beyond kMaxParams.
    return it != mIndexOfId.end() ? it->second : -1;
}

Vst2::VstIntPtr Vst2Wrapper::CallHost(Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value, void* ptr,
                                      float opt)
{
    // A null callback answers 0.
    return mHost != nullptr ? mHost(&mEffect, opcode, index, value, ptr, opt) : 0;
}

// ----------------------------------------------------------------------------------------------
// Parameters

void Vst2Wrapper::SetParameter(Vst2::VstInt32 index, float value)
{
    if (index < 0 || index >= mEffect.numParams)
        return; // beyond the plug-in's parameters (e.g. a host's side channel): nothing to do
    // The controller takes the value at once, so GetParameter reads it back; the processor gets it
    // through the pending slot at the next block.
    value = std::clamp(value, 0.0f, 1.0f);
    mController->setParamNormalized(mParams[static_cast<size_t>(index)].id, value);
    PendingParam& p = mPending[static_cast<size_t>(index)];
    // The value is stored before the release store of the flag, so an audio thread that acquires
    // the flag also sees the value; several writes between blocks leave only the last one.
    p.mValue.store(value, std::memory_order_relaxed);
    p.mDirty.store(true, std::memory_order_release);
}

float Vst2Wrapper::GetParameter(Vst2::VstInt32 index)
{
    if (index < 0 || index >= mEffect.numParams)
        return 0.0f;
    // The answer comes from the controller, not from the pending slot.
    return static_cast<float>(mController->getParamNormalized(mParams[static_cast<size_t>(index)].id));
}

void Vst2Wrapper::GetParamText(Vst2::VstInt32 opcode, Vst2::VstInt32 index, char* text)
{
    if (text == nullptr)
        return;
    // The text is emptied first, so any failure leaves the host an empty string.
    text[0] = 0;
    if (index < 0 || index >= mEffect.numParams)
        return;
    const ParameterInfo& info = mParams[static_cast<size_t>(index)];
    switch (opcode)
    {
    case Vst2::effGetParamName:
        CopyText(text, kParamTextBytes, info.title);
        break;
    case Vst2::effGetParamLabel:
        CopyText(text, kParamTextBytes, info.units);
        break;
    case Vst2::effGetParamDisplay:
    {
        String128 display{};
        // The controller formats its current value; the text stays empty when it cannot.
        if (mController->getParamStringByValue(info.id, mController->getParamNormalized(info.id), display) == kResultOk)
            CopyText(text, kParamTextBytes, display);
        break;
    }
    default:
        break;
    }
}

bool Vst2Wrapper::StringToParameter(Vst2::VstInt32 index, const char* text)
{
    if (index < 0 || index >= mEffect.numParams || text == nullptr)
        return false;
    String128 wide{};
    // Each byte is widened on its own, so the text is read as Latin-1; at most 127 characters,
    // leaving the 128th slot as the terminator.
    for (size_t i = 0; i < 127 && text[i] != 0; ++i)
        wide[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
    ParamValue value = 0.0;
    if (mController->getParamValueByString(mParams[static_cast<size_t>(index)].id, wide, value) != kResultOk)
        return false;
    // Going through SetParameter updates the controller and queues the value for the processor.
    SetParameter(index, static_cast<float>(value));
    return true;
}

Vst2::VstIntPtr Vst2Wrapper::GetParameterProperties(Vst2::VstInt32 index, Vst2::VstParameterProperties* properties)
{
    if (properties == nullptr || index < 0 || index >= mEffect.numParams)
        return 0;
    const ParameterInfo& info = mParams[static_cast<size_t>(index)];
    std::memset(properties, 0, sizeof(*properties));
    CopyText(properties->label, sizeof(properties->label), info.title);
    CopyText(properties->shortLabel, sizeof(properties->shortLabel), info.shortTitle);
    // A step count of 1 is a switch, a count above 1 a stepped value with step 1 / count (4 steps
    // give 0.25), and 0 a continuous value the host may ramp.
    if (info.stepCount == 1)
        properties->flags |= Vst2::kVstParameterIsSwitch;
    else if (info.stepCount > 1)
    {
        // A stepped parameter is declared by its step on the 0..1 scale that setParameter and
        // getParameter use. Integer minimum and maximum are not declared: hosts that take them as
        // the value range (Ardour does) would send 0..stepCount to setParameter, which clamps
        // everything above 1 to the last step.
        const float step = 1.0f / static_cast<float>(info.stepCount);
        properties->flags |= Vst2::kVstParameterUsesFloatStep;
        properties->stepFloat = step;
        properties->smallStepFloat = step;
        properties->largeStepFloat = step;
    }
    else
        properties->flags |= Vst2::kVstParameterCanRamp;
    return 1;
}

// ----------------------------------------------------------------------------------------------
// IComponentHandler: the controller's edits

tresult PLUGIN_API Vst2Wrapper::beginEdit(ParamID id)
{
    const int32_t index = IndexOfParam(id);
    // Parameters the table left out are refused, and the host hears nothing of them.
    if (index < 0)
        return kInvalidArgument;
    CallHost(Vst2::audioMasterBeginEdit, index, 0, nullptr, 0.0f);
    return kResultOk;
}

tresult PLUGIN_API Vst2Wrapper::performEdit(ParamID id, ParamValue valueNormalized)
{
    const int32_t index = IndexOfParam(id);
    if (index < 0)
        return kInvalidArgument;
    const float value = static_cast<float>(std::clamp(valueNormalized, 0.0, 1.0));
    // The edit reaches the processor through the same pending slot as a host write, and
    // audioMasterAutomate lets the host record it.
    PendingParam& p = mPending[static_cast<size_t>(index)];
    p.mValue.store(value, std::memory_order_relaxed);
    p.mDirty.store(true, std::memory_order_release);
    CallHost(Vst2::audioMasterAutomate, index, 0, nullptr, value);
    return kResultOk;
}

tresult PLUGIN_API Vst2Wrapper::endEdit(ParamID id)
{
    const int32_t index = IndexOfParam(id);
    if (index < 0)
        return kInvalidArgument;
    CallHost(Vst2::audioMasterEndEdit, index, 0, nullptr, 0.0f);
    return kResultOk;
}

tresult PLUGIN_API Vst2Wrapper::restartComponent(int32 flags)
{
    // The map is rebuilt from the controller; other flags than the three groups tested here are
    // ignored.
    if ((flags & kMidiCCAssignmentChanged) != 0)
        BuildMidiMap();
    if ((flags & (kParamValuesChanged | kParamTitlesChanged)) != 0)
        CallHost(Vst2::audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f);
    if ((flags & (kIoChanged | kLatencyChanged)) != 0)
        CallHost(Vst2::audioMasterIOChanged, 0, 0, nullptr, 0.0f);
    return kResultOk;
}

tresult PLUGIN_API Vst2Wrapper::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, IComponentHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
        *obj = static_cast<IComponentHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// ----------------------------------------------------------------------------------------------
// Chunks

Vst2::VstIntPtr Vst2Wrapper::GetChunk(void** data)
{
    if (data == nullptr)
        return 0;
    *data = nullptr;
    MemoryStream processorState;
    MemoryStream controllerState;
    // The processor's state is required, while the controller's is optional and counts as empty
    // when missing.
    if (mComponent->getState(&processorState) != kResultOk)
        return 0;
    if (mController->getState(&controllerState) != kResultOk)
        controllerState.setSize(0);
    const uint32_t processorSize = static_cast<uint32_t>(processorState.getSize());
    const uint32_t controllerSize = static_cast<uint32_t>(controllerState.getSize());
    // Layout: four 32-bit words (id, version, processor size, controller size), then the processor
    // bytes, then the controller bytes; 100 and 20 bytes of state give the header plus 120. The
    // chunk is a member because the host reads it after return; it stays valid until the next
    // GetChunk.
    mChunk.assign(kChunkHeaderSize + static_cast<size_t>(processorSize) + controllerSize, 0);
    PutU32(mChunk.data(), kChunkId);
    PutU32(mChunk.data() + 4, kChunkVersion);
    PutU32(mChunk.data() + 8, processorSize);
    PutU32(mChunk.data() + 12, controllerSize);
    if (processorSize > 0)
        std::memcpy(mChunk.data() + kChunkHeaderSize, processorState.getData(), processorSize);
    if (controllerSize > 0)
        std::memcpy(mChunk.data() + kChunkHeaderSize + processorSize, controllerState.getData(), controllerSize);
    *data = mChunk.data();
    return static_cast<Vst2::VstIntPtr>(mChunk.size());
}

Vst2::VstIntPtr Vst2Wrapper::SetChunk(const void* data, Vst2::VstIntPtr size)
{
    // Everything is checked before either side is touched: a chunk that does not fit leaves the
    // current state as it is.
    if (data == nullptr || size < static_cast<Vst2::VstIntPtr>(kChunkHeaderSize)
        || static_cast<uint64_t>(size) > kMaxChunkSize)
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (GetU32(bytes) != kChunkId || GetU32(bytes + 4) != kChunkVersion)
        return 0;
    const uint64_t processorSize = GetU32(bytes + 8);
    const uint64_t controllerSize = GetU32(bytes + 12);
    // The sizes must add up exactly: fields of 100 and 20 pass only with the header plus 120
    // bytes, and one byte more or less fails.
    if (processorSize == 0 || kChunkHeaderSize + processorSize + controllerSize != static_cast<uint64_t>(size))
        return 0;
    auto* processorBytes = const_cast<uint8_t*>(bytes + kChunkHeaderSize);
    auto* controllerBytes = processorBytes + processorSize;
    {
        MemoryStream stream(processorBytes, static_cast<TSize>(processorSize));
        // If the processor refuses the state, nothing has changed yet.
        if (mComponent->setState(&stream) != kResultOk)
            return 0;
    }
    {
        // A fresh stream over the same processor bytes starts at the beginning, so the controller
        // mirrors exactly what the processor took.
        MemoryStream stream(processorBytes, static_cast<TSize>(processorSize));
        mController->setComponentState(&stream);
    }
    if (controllerSize > 0)
    {
        MemoryStream stream(controllerBytes, static_cast<TSize>(controllerSize));
        mController->setState(&stream);
    }
    // The processor took its values from the chunk: nothing pending from before may overwrite them.
    for (int32_t i = 0; i < mEffect.numParams; ++i)
        mPending[static_cast<size_t>(i)].mDirty.store(false, std::memory_order_relaxed);
    // The host is asked to refresh its displayed parameter values.
    CallHost(Vst2::audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f);
    return 1;
}

// ----------------------------------------------------------------------------------------------
// Activation

void Vst2Wrapper::ApplyProcessSetup()
{
    // Both callers hold mProcessLock. The processor is set up while inactive, then reactivated
    // only when mains are on.
    if (mProcessingActive)
        mProcessor->setProcessing(false);
    if (mMainsOn)
        mComponent->setActive(false);
    mProcessingActive = false;
    ProcessSetup setup{};
    setup.processMode = kRealtime;
    setup.symbolicSampleSize = kSample32;
    // The larger of the host's announced block size and kMaxSubBlock.
    setup.maxSamplesPerBlock = std::max(mBlockSize, kMaxSubBlock);
    setup.sampleRate = mSampleRate;
    mProcessor->setupProcessing(setup);
    if (mMainsOn)
    {
        mComponent->setActive(true);
        mProcessor->setProcessing(true);
        mProcessingActive = true;
    }
}

void Vst2Wrapper::SetMainsOn(bool on)
{
    // The lock is held for the whole switch, so no block renders halfway through it.
    std::lock_guard<std::mutex> lock(mProcessLock);
    if (on == mMainsOn)
        return;
    if (on)
    {
        mMainsOn = true;
        ApplyProcessSetup();
    }
    else
    {
        if (mProcessingActive)
            mProcessor->setProcessing(false);
        mComponent->setActive(false);
        mProcessingActive = false;
        mMainsOn = false;
    }
}

void Vst2Wrapper::SetSampleRate(double rate)
{
    // Zero, negative, NaN (which fails the comparison) and infinite rates are ignored.
    if (!(rate > 0.0) || !std::isfinite(rate))
        return;
    std::lock_guard<std::mutex> lock(mProcessLock);
    // With mains off the rate is only stored; it takes effect when SetMainsOn(true) runs
    // ApplyProcessSetup.
    if (rate == mSampleRate && mProcessingActive)
        return;
    mSampleRate = rate;
    if (mMainsOn)
        ApplyProcessSetup();
}

// ----------------------------------------------------------------------------------------------
// Audio thread

Vst2::VstIntPtr Vst2Wrapper::ProcessEvents(const Vst2::VstEvents* events)
{
    if (events == nullptr)
        return 0;
    // Only MIDI events are kept; they wait in mEventScratch until the next ProcessReplacing uses
    // or drops them.
    for (Vst2::VstInt32 i = 0; i < events->numEvents; ++i)
    {
        const Vst2::VstEvent* e = events->events[i];
        if (e == nullptr || e->type != Vst2::kVstMidiType)
            continue;
        AddMidiEvent(*reinterpret_cast<const Vst2::VstMidiEvent*>(e));
    }
    return 1;
}

void Vst2Wrapper::AddMidiEvent(const Vst2::VstMidiEvent& midi)
{
    // Events beyond kMaxEventsPerBlock are dropped, so the list never outgrows its reservation.
    if (mEventScratch.size() >= static_cast<size_t>(kMaxEventsPerBlock))
        return;
    // Status in the high nibble, channel in the low one, data masked to 7 bits: 93 3C 64 is a
    // note-on on channel 3, pitch 60, velocity 100 / 127, about 0.787.
    const auto status = static_cast<uint8_t>(midi.midiData[0]) & 0xF0;
    const auto channel = static_cast<int16>(static_cast<uint8_t>(midi.midiData[0]) & 0x0F);
    const auto d1 = static_cast<uint8_t>(midi.midiData[1]) & 0x7F;
    const auto d2 = static_cast<uint8_t>(midi.midiData[2]) & 0x7F;
    Event e{};
    e.busIndex = 0;
    // A negative delta becomes 0; the upper bound is applied when the block renders.
    e.sampleOffset = std::max(0, midi.deltaFrames);
    switch (status)
    {
    case 0x90:
        // A note-on with velocity 0 is a note-off, following the MIDI convention, and falls
        // through with velocity 0.
        if (d2 != 0)
        {
            e.type = Event::kNoteOnEvent;
            e.noteOn.channel = channel;
            e.noteOn.pitch = static_cast<int16>(d1);
            e.noteOn.velocity = static_cast<float>(d2) / 127.0f;
            e.noteOn.noteId = -1;
            break;
        }
        [[fallthrough]];
    case 0x80:
        e.type = Event::kNoteOffEvent;
        e.noteOff.channel = channel;
        e.noteOff.pitch = static_cast<int16>(d1);
        e.noteOff.velocity = status == 0x80 ? static_cast<float>(d2) / 127.0f : 0.0f;
        e.noteOff.noteId = -1;
        break;
    case 0xA0:
        e.type = Event::kPolyPressureEvent;
        e.polyPressure.channel = channel;
        e.polyPressure.pitch = static_cast<int16>(d1);
        e.polyPressure.pressure = static_cast<float>(d2) / 127.0f;
        e.polyPressure.noteId = -1;
        break;
    case 0xB0:
    case 0xD0:
    case 0xE0:
    {
        // Controllers reach the processor as the parameters the controller maps them to.
        int cc = d1;
        double value = static_cast<double>(d2) / 127.0;
        // Channel pressure uses the pseudo-controller kAfterTouch with its single data byte. Pitch
        // bend joins d1 (low) and d2 (high) into 14 bits: centre 0x2000 gives 8192 / 16383, about
        // 0.50003.
        if (status == 0xD0)
        {
            cc = kAfterTouch;
            value = static_cast<double>(d1) / 127.0;
        }
        else if (status == 0xE0)
        {
            cc = kPitchBend;
            value = static_cast<double>(d1 | (d2 << 7)) / 16383.0;
        }
        const int64_t id = mMidiMap[channel * kMidiControllers + cc].load(std::memory_order_relaxed);
        // Controllers the plug-in does not map are dropped.
        if (id < 0)
            return;
        // The entry keeps the event only for its offset; the flag makes RenderPart pass it as a
        // parameter point.
        mEventScratch.push_back({e, true, static_cast<ParamID>(id), value});
        return;
    }
    default:
        return;
    }
    mEventScratch.push_back({e, false, 0, 0.0});
}

void Vst2Wrapper::FillProcessContext()
{
    ProcessContext& c = mProcessData.mContext;
    // The context is reset each block, so no state flag from an earlier block survives.
    c = ProcessContext{};
    c.sampleRate = mSampleRate;
    c.projectTimeSamples = mSamplePosition;
    // Without host time the context keeps only the sample rate and the adaptor's own sample
    // counter.
    const auto* time = reinterpret_cast<const Vst2::VstTimeInfo*>(CallHost(
        Vst2::audioMasterGetTime, 0, Vst2::kVstTempoValid | Vst2::kVstPpqPosValid | Vst2::kVstTimeSigValid, nullptr,
        0.0f));
    if (time == nullptr)
        return;
    if ((time->flags & Vst2::kVstTransportPlaying) != 0)
        c.state |= ProcessContext::kPlaying;
    // The host's position replaces the adaptor's own counter when time info is available.
    c.projectTimeSamples = static_cast<TSamples>(time->samplePos);
    if ((time->flags & Vst2::kVstTempoValid) != 0 && time->tempo > 0.0)
    {
        c.tempo = time->tempo;
        c.state |= ProcessContext::kTempoValid;
    }
    if ((time->flags & Vst2::kVstPpqPosValid) != 0)
    {
        c.projectTimeMusic = time->ppqPos;
        c.state |= ProcessContext::kProjectTimeMusicValid;
    }
    if ((time->flags & Vst2::kVstTimeSigValid) != 0 && time->timeSigDenominator > 0)
    {
        c.timeSigNumerator = time->timeSigNumerator;
        c.timeSigDenominator = time->timeSigDenominator;
        c.state |= ProcessContext::kTimeSigValid;
    }
}

void Vst2Wrapper::TakePendingParamChanges()
{
    // One point at offset 0 per dirty parameter; exchange clears the flag in the same step, so a
    // value written afterwards waits for the next block.
    mProcessData.mInputChanges.Clear();
    for (int32_t i = 0; i < mEffect.numParams; ++i)
    {
        PendingParam& p = mPending[static_cast<size_t>(i)];
        if (!p.mDirty.exchange(false, std::memory_order_acquire))
            continue;
        mProcessData.mInputChanges.AddChange(mParams[static_cast<size_t>(i)].id, 0,
                                             p.mValue.load(std::memory_order_relaxed));
    }
}

void Vst2Wrapper::RenderPart(float** outputs, int32_t outputCount, int32_t offset, int32_t frames, int32_t eventStart,
                             int32_t eventEnd)
{
    ProcessData& data = mProcessData.Prepare(frames);
    // The host's own buffers take the output.
    float* channels[2] = {nullptr, nullptr};
    // Missing or absent host channels are rendered into the adaptor's own scratch and discarded;
    // with one host output, the second channel goes to scratch.
    for (int32_t c = 0; c < 2; ++c)
        channels[c] = c < outputCount && outputs[c] != nullptr ? outputs[c] + offset : mProcessData.Channel(c);
    mProcessData.mOutputBus.channelBuffers32 = channels;
    mProcessData.mOutputBus.numChannels = 2;
    mProcessData.mInputEvents.Clear();
    mProcessData.mOutputChanges.Clear();
    for (int32_t i = eventStart; i < eventEnd; ++i)
    {
        const BlockEvent& b = mEventScratch[static_cast<size_t>(i)];
        Event e = b.mEvent;
        // Offsets become relative to this part: an event at 70 in a part starting at 64 gets
        // offset 6.
        e.sampleOffset -= offset;
        if (b.mIsParamPoint)
            mProcessData.mInputChanges.AddChange(b.mParamId, e.sampleOffset, b.mValue);
        else
            mProcessData.mInputEvents.addEvent(e);
    }
    mProcessor->process(data);
    // Clearing here means the pending parameter points from TakePendingParamChanges go out with
    // the first part only.
    mProcessData.mInputChanges.Clear();
}

void Vst2Wrapper::ProcessReplacing(float** inputs, float** outputs, Vst2::VstInt32 frames)
{
    (void)inputs;
    const int32_t outputCount = mEffect.numOutputs;
    // The audio thread never waits: while an activation change holds the lock, or processing is
    // off, the outputs are zeroed and the collected events dropped.
    std::unique_lock<std::mutex> lock(mProcessLock, std::try_to_lock);
    if (!lock.owns_lock() || !mProcessingActive || frames <= 0 || outputs == nullptr)
    {
        for (int32_t c = 0; outputs != nullptr && frames > 0 && c < outputCount; ++c)
            if (outputs[c] != nullptr)
                std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
        mEventScratch.clear();
        return;
    }

    FillProcessContext();
    TakePendingParamChanges();
    // Events in time order, each clamped into the block.
    for (BlockEvent& b : mEventScratch)
        b.mEvent.sampleOffset = std::min(b.mEvent.sampleOffset, frames - 1);
    // Hosts send them nearly sorted; an insertion sort keeps equal times in order and allocates
    // nothing.
    for (size_t i = 1; i < mEventScratch.size(); ++i)
        for (size_t j = i; j > 0 && mEventScratch[j - 1].mEvent.sampleOffset > mEventScratch[j].mEvent.sampleOffset; --j)
            std::swap(mEventScratch[j - 1], mEventScratch[j]);

    int32_t eventIndex = 0;
    const auto eventCount = static_cast<int32_t>(mEventScratch.size());
    for (int32_t done = 0; done < frames;)
    {
        // Parts of at most kMaxSubBlock frames; since the events are sorted, each part takes the
        // run of events whose offset lies before its end.
        const int32_t part = std::min(frames - done, kMaxSubBlock);
        int32_t eventEnd = eventIndex;
        while (eventEnd < eventCount && mEventScratch[static_cast<size_t>(eventEnd)].mEvent.sampleOffset < done + part)
            ++eventEnd;
        RenderPart(outputs, outputCount, done, part, eventIndex, eventEnd);
        eventIndex = eventEnd;
        done += part;
        // Each part's context starts where that part begins in the timeline.
        mProcessData.mContext.projectTimeSamples += part;
    }
    mEventScratch.clear();
    // The counter serves as the position only when the host gives no time.
    mSamplePosition += frames;
}

// ----------------------------------------------------------------------------------------------
// Dispatcher

Vst2::VstIntPtr Vst2Wrapper::CanDo(const char* text) const
{
    if (text == nullptr)
        return 0;
    // 1 means yes, -1 means no, 0 means unknown.
    static const char* const kYes[] = {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo"};
    for (const char* yes : kYes)
        if (std::strcmp(text, yes) == 0)
            return 1;
    static const char* const kNo[] = {"sendVstEvents", "sendVstMidiEvent", "offline", "midiProgramNames"};
    for (const char* no : kNo)
        if (std::strcmp(text, no) == 0)
            return -1;
    return 0;
}

Vst2::VstIntPtr Vst2Wrapper::Dispatch(Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value, void* ptr,
                                      float opt)
{
    using namespace Vst2;
    switch (opcode)
    {
    case effOpen:
        return 0;
    case effClose:
        // The AEffect is a member, so the host's pointer dies with the adaptor; nothing after the
        // delete touches a member.
        delete this; // the AEffect ends with its adaptor
        return 1;
    case effSetProgram:
        return 0;
    case effGetProgram:
        return 0;
    case effGetProgramName:
        CopyText(static_cast<char*>(ptr), kVstMaxProgNameLen, "Default");
        return 0;
    case effGetProgramNameIndexed:
        // Only program 0 exists.
        if (index != 0)
            return 0;
        CopyText(static_cast<char*>(ptr), kVstMaxProgNameLen, "Default");
        return 1;
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
        GetParamText(opcode, index, static_cast<char*>(ptr));
        return 0;
    case effString2Parameter:
        return StringToParameter(index, static_cast<const char*>(ptr)) ? 1 : 0;
    case effCanBeAutomated:
        if (index < 0 || index >= mEffect.numParams)
            return 0;
        return (mParams[static_cast<size_t>(index)].flags & ParameterInfo::kCanAutomate) != 0 ? 1 : 0;
    case effGetParameterProperties:
        return GetParameterProperties(index, static_cast<VstParameterProperties*>(ptr));
    case effSetSampleRate:
        SetSampleRate(static_cast<double>(opt));
        return 0;
    case effSetBlockSize:
        if (value > 0)
        {
            std::lock_guard<std::mutex> lock(mProcessLock);
            // Capped at 1 << 20 frames; the size takes effect at the next ApplyProcessSetup.
            mBlockSize = static_cast<int32_t>(std::min<VstIntPtr>(value, 1 << 20));
        }
        return 0;
    case effMainsChanged:
        SetMainsOn(value != 0);
        return 0;
    case effEditGetRect:
        // GetRect makes the view if needed, so this works before effEditOpen.
        return mEditor != nullptr && mEditor->GetRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        return mEditor != nullptr && mEditor->Open(ptr) ? 1 : 0;
    case effEditClose:
        if (mEditor != nullptr)
            mEditor->Close();
        return 0;
    case effEditIdle:
        if (mEditor != nullptr)
            mEditor->Idle();
        return 0;
    case effGetChunk:
        return GetChunk(static_cast<void**>(ptr));
    case effSetChunk:
        return SetChunk(ptr, value);
    case effProcessEvents:
        return ProcessEvents(static_cast<const VstEvents*>(ptr));
    case effGetPlugCategory:
        return (mEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategEffect;
    case effGetEffectName:
    case effGetProductString:
    {
        PClassInfo info{};
        const char* name = "";
        if (mFactory != nullptr)
            for (int32 i = 0; i < mFactory->countClasses(); ++i)
                if (mFactory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0)
                {
                    name = info.name;
                    break;
                }
        CopyText(static_cast<char*>(ptr), opcode == effGetEffectName ? kVstMaxEffectNameLen : kVstMaxProductStrLen,
                 name);
        return 1;
    }
    case effGetVendorString:
    {
        PFactoryInfo info{};
        if (mFactory == nullptr || mFactory->getFactoryInfo(&info) != kResultOk)
            return 0;
        CopyText(static_cast<char*>(ptr), kVstMaxVendorStrLen, info.vendor);
        return 1;
    }
    case effGetVendorVersion:
        // The version given to Create.
        return mEffect.version;
    case effCanDo:
        return CanDo(static_cast<const char*>(ptr));
    case effGetTailSize:
        return 0;
    case effGetVstVersion:
        return kVstVersion;
    case effGetNumMidiInputChannels:
        return 16;
    case effGetNumMidiOutputChannels:
        return 0;
    case effSetBypass:
        return 0; // the host bypasses us itself
    case effEditKeyDown:
    case effEditKeyUp:
        return 0;
    default:
        return 0;
    }
}
} // namespace Sylo
