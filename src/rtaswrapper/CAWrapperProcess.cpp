/*
 * Runs the VST 2.4 build inside RTAS. The constructor loads the plug-in through CVST2HostLinker
 * and makes a bypass control plus one control per automatable parameter, with maps both ways.
 * InitializeEffect opens the plug-in, builds a fixed VstEvents block over preallocated records and
 * registers a buffered MIDI node. RenderAudio fills those records from the node's packets, then
 * calls processReplacing. Chunks keyed by the plug-in's unique ID use effGetChunk and effSetChunk;
 * others go to the base class. Editor calls are forwarded, and highlights are cached to be
 * replayed when the editor opens.
 */
#include "src/rtaswrapper/CAWrapperProcess.h"

#include "SharedSources/SyloAssert.h"
#include "src/rtaswrapper/CPluginControl_LinearLevel.h"
#include "src/rtaswrapper/EditorEmbedding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Sylo
{
namespace
{
constexpr OSType kMidiChunkId = RtasFourCC("midi");
constexpr size_t kParamNameBytes = 64;

// The block is raw bytes laid out in InitializeEffect, so this cast is meaningful only after that.
Vst2::VstEvents* EventsOf(std::vector<unsigned char>& block)
{
    return reinterpret_cast<Vst2::VstEvents*>(block.data());
}
} // namespace

// ------------------------------------------------------------------------------------------------
// 'midi' chunk

ComponentResult CEffectProcessMIDIPatched::GetMidiChunkSize(int32_t* size)
{
    if (!SYLO_ASSERT(size != 0))
        return -1;
    // The chunk is rebuilt on each call with just the node ID; the reported size adds the header.
    mChunkParser.Clear();
    mChunkParser.AddInt32("Node ID", GetNodeID());
    *size = static_cast<int32_t>(mChunkParser.GetChunkSize()) + kPlugInChunkHeaderSize;
    return kRtasNoErr;
}

ComponentResult CEffectProcessMIDIPatched::SetMidiChunk(const unsigned char* data, size_t size)
{
    ChunkDataParser parser;
    int32_t id = 0;
    // Accepts either key name. A parse failure, or neither key present, reports the missing key.
    if (!parser.Parse(data, size) || (!parser.FindInt32("Node ID", &id) && !parser.FindInt32("OMS Node ID", &id)))
        return kRtasMidiChunkKeyMissing;
    // An unchanged ID leaves the connection untouched.
    if (id == GetNodeID())
        return kRtasNoErr;
    // The input is disconnected before the node ID changes and reconnected under the new one.
    if (IsInputConnected())
        DisconnectInput();
    SetNodeID(id);
    if (!IsInputConnected())
        ConnectInput();
    return kRtasNoErr;
}

// ------------------------------------------------------------------------------------------------
// Construction

CEffectProcess* CAWrapperProcess::Create(const XMelvoraPath* file)
{
    return new CAWrapperProcess(file);
}

CAWrapperProcess::CAWrapperProcess(const XMelvoraPath* file)
{
    CEffectProcess::sProcessWideSwitch = 1;
    mCVST2HostLinker = std::make_unique<CVST2HostLinker>(file, this);
    Vst2::AEffect* effect = mCVST2HostLinker->mAEffect;
    // The chunk ID is the plug-in's unique ID, which the chunk methods below compare against.
    DefineChunk(static_cast<OSType>(effect->uniqueID), std::string(mCVST2HostLinker->GetEffectName()) + "Controls Data");
    AddControls();
    // Every highlight entry starts at -1, the value SetControlHighlightInfo uses for "not
    // highlighted".
    mHighlightTable.assign(kHighlightEntries, -1);
    // The aux stems are numbered from 3. For example, with two aux outputs they are "DBG OUT 3"
    // and "DBG OUT 4".
    for (int32_t n = 3; n <= 2 + kAuxOutputs; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "%s %d", "DBG OUT", n);
        AddAuxOutputStem(CAOSInfo(0, n, name, 1));
    }
}

void CAWrapperProcess::AddControls()
{
    Vst2::AEffect* e = mCVST2HostLinker->mAEffect;
    AddControl(new CPluginControl_OnOff(RtasFourCC("bypa"), "Master Bypass\nMstr Byp\nMBYP\nByp", 0, 1));
    // A negative parameter count is treated as zero.
    const int32_t numParams = std::max(e->numParams, 0);
    // Parameters that get no control map to 0, the same value ControlOfParameter returns out of
    // range.
    mControlOfParam.assign(static_cast<size_t>(numParams), 0);
    mParamOfControl.assign(2, -1); // no control 0; control 1 is the bypass
    for (int32_t i = 0; i < numParams; ++i)
    {
        // Parameters that cannot be automated get no control.
        if (e->dispatcher(e, Vst2::effCanBeAutomated, i, 0, nullptr, 0.0f) == 0)
            continue;
        char name[kParamNameBytes] = {};
        e->dispatcher(e, Vst2::effGetParamName, i, 0, name, 0.0f);
        // Forces termination in case the plug-in filled the whole buffer.
        name[kParamNameBytes - 1] = 0;
        const float value = e->getParameter(e, i);
        Vst2::VstParameterProperties props{};
        const bool known = e->dispatcher(e, Vst2::effGetParameterProperties, i, 0, &props, 0.0f) != 0;
        CPluginControl* control = nullptr;
        // Switch parameters become on/off controls with their value truncated to an int; all other
        // parameters become linear level controls with the normalized value.
        if (known && (props.flags & Vst2::kVstParameterIsSwitch) != 0)
            control = new CPluginControl_OnOff(static_cast<OSType>(i), name, static_cast<int32_t>(value), 1);
        else
            control = new CPluginControl_LinearLevel(static_cast<OSType>(i), name, static_cast<double>(value));
        const int32_t index = AddControl(control);
        // Resizing with -1 keeps any control index that has no parameter marked as such.
        mParamOfControl.resize(static_cast<size_t>(index) + 1, -1);
        mParamOfControl[static_cast<size_t>(index)] = i;
        mControlOfParam[static_cast<size_t>(i)] = index;
    }
}

CAWrapperProcess::~CAWrapperProcess()
{
    mEventsBlock.clear();
    mCVST2HostLinker.reset();
}

bool CAWrapperProcess::LinkerReady() const
{
    // The second check runs only when the linker exists.
    return SYLO_ASSERT(mCVST2HostLinker != 0) && SYLO_ASSERT(mCVST2HostLinker->mAEffect != 0);
}

int32_t CAWrapperProcess::ParameterOfControl(int32_t control) const
{
    // Out-of-range controls give -1, the same as a control without a parameter.
    if (control < 0 || control >= static_cast<int32_t>(mParamOfControl.size()))
        return -1;
    return mParamOfControl[static_cast<size_t>(control)];
}

int32_t CAWrapperProcess::ControlOfParameter(int32_t parameterIndex)
{
    if (parameterIndex < 0 || parameterIndex >= static_cast<int32_t>(mControlOfParam.size()))
        return 0;
    return mControlOfParam[static_cast<size_t>(parameterIndex)];
}

// ------------------------------------------------------------------------------------------------
// Initialisation

ComponentResult CAWrapperProcess::InitializeEffect()
{
    if (!LinkerReady())
        return -1;
    Vst2::AEffect* e = mCVST2HostLinker->mAEffect;
    // The plug-in is opened and switched on before the base initialisation runs.
    e->dispatcher(e, Vst2::effOpen, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, Vst2::effMainsChanged, 0, 1, nullptr, 0.0f);
    SetProcessSetting16(GetMainOutputChannels() == 2 ? 2 : 128);

    Vst2::VstMidiEvent blank{};
    blank.type = Vst2::kVstMidiType;
    blank.byteSize = sizeof(Vst2::VstMidiEvent) - 8;
    // kMidiBufferSize records are allocated here so RenderAudio never allocates. The block's
    // pointers aim into this vector, so it must not be reassigned or resized afterwards.
    mEventRecords.assign(kMidiBufferSize, blank);
    // The block holds the VstEvents header followed by an array of kMidiBufferSize pointers.
    mEventsBlock.assign(offsetof(Vst2::VstEvents, events) + sizeof(Vst2::VstEvent*) * kMidiBufferSize, 0);
    Vst2::VstEvents* events = EventsOf(mEventsBlock);
    events->numEvents = 0;
    events->reserved = 0;
    for (int32_t i = 0; i < kMidiBufferSize; ++i)
        events->events[i] = reinterpret_cast<Vst2::VstEvent*>(&mEventRecords[static_cast<size_t>(i)]);

    // On a base failure no node is registered, and mNode stays as it was.
    const ComponentResult result = CEffectProcessMIDI::InitializeEffect();
    if (result != kRtasNoErr)
        return result;

    char name[64] = {};
    if (CEffectType* type = GetProcessType())
        std::snprintf(name, sizeof(name), "%s", type->GetTypeNames().c_str());
    // An optional hook converts the type name in place; the name is cut to 63 characters.
    if (DigiExt::sTypeNameToCString)
        DigiExt::sTypeNameToCString(name);
    name[sizeof(name) - 1] = 0;
    auto node = std::make_unique<CEffectMIDIRTASBufferedNode>(name);
    // A raw pointer is kept for RenderAudio, while the registry owns the node.
    mNode = node.get();
    RegisterNode(std::move(node));
    return kRtasNoErr;
}

void CAWrapperProcess::SetSampleRate(int32_t rate)
{
    if (!LinkerReady())
        return;
    // Rates above what the adaptor supports are refused; the plug-in keeps its rate.
    if (!SYLO_ASSERT(rate <= kMaxSampleRate) || rate <= 0)
        return;
    Vst2::AEffect* e = mCVST2HostLinker->mAEffect;
    e->dispatcher(e, Vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    // The base class learns the rate only after the plug-in has been given it.
    CEffectProcess::SetSampleRate(rate);
}

// ------------------------------------------------------------------------------------------------
// Rendering

void CAWrapperProcess::RenderAudio(float** inputs, float** outputs, int32_t frames)
{
    // When any of these checks fails, the output buffers are left unwritten.
    if (!LinkerReady() || !SYLO_ASSERT(!mEventsBlock.empty()) || frames <= 0 || outputs == nullptr)
        return;
    Vst2::AEffect* e = mCVST2HostLinker->mAEffect;
    Vst2::VstEvents* events = EventsOf(mEventsBlock);
    const int32_t stemChannels = GetMainOutputChannels();
    // All channels are the main stem followed by the aux stems.
    const int32_t allChannels = stemChannels + static_cast<int32_t>(GetAuxOutputs().size());
    const size_t bytes = sizeof(float) * static_cast<size_t>(frames);

    // The acquire load pairs with the release store in UpdateControlValueInAlgorithm.
    if (mBypassed.load(std::memory_order_acquire))
    {
        // All notes off on every bypassed block; the input passes through on the stem's own
        // channels only, everything else is silent.
        Vst2::VstMidiEvent& r = mEventRecords[0];
        r.deltaFrames = 0;
        r.midiData[0] = static_cast<char>(0xB0);
        r.midiData[1] = 0x7B;
        r.midiData[2] = 0;
        r.midiData[3] = 0;
        events->numEvents = 1;
        e->dispatcher(e, Vst2::effProcessEvents, 0, 0, events, 0.0f);
        for (int32_t k = 0; k < allChannels; ++k)
        {
            // Null output pointers are skipped.
            if (outputs[k] == nullptr)
                continue;
            if (k < stemChannels && inputs != nullptr && inputs[k] != nullptr)
                std::memcpy(outputs[k], inputs[k], bytes);
            else
                std::memset(outputs[k], 0, bytes);
        }
        return;
    }

    int32_t count = 0;
    if (mNode != nullptr)
    {
        if (const std::vector<DirectMidiPacket>* packets = mNode->CurrentBuffer())
        {
            for (const DirectMidiPacket& p : *packets)
            {
                // At most kMidiBufferSize events go out per block.
                if (count >= kMidiBufferSize)
                    break; // the rest of an overfull block is dropped
                Vst2::VstMidiEvent& r = mEventRecords[static_cast<size_t>(count++)];
                // A packet stamped past the block still plays, at its last frame.
                r.deltaFrames = std::min(static_cast<int32_t>(p.mTimestamp), frames - 1);
                r.midiData[0] = static_cast<char>(p.mData[0]);
                r.midiData[1] = static_cast<char>(p.mData[1]);
                r.midiData[2] = static_cast<char>(p.mData[2]);
                r.midiData[3] = 0;
            }
        }
    }
    events->numEvents = count;
    // No events are dispatched for an empty block.
    if (count > 0)
        e->dispatcher(e, Vst2::effProcessEvents, 0, 0, events, 0.0f);
    e->processReplacing(e, inputs, outputs, frames);
    // The auxiliary stems carry nothing of the instrument's.
    for (int32_t k = std::max<int32_t>(e->numOutputs, 0); k < allChannels; ++k)
        if (outputs[k] != nullptr)
            std::memset(outputs[k], 0, bytes);
}

bool CAWrapperProcess::GetTempo(double* tempo)
{
    if (!SYLO_ASSERT(tempo != 0) || !SYLO_ASSERT(mMIDIWorld && mMIDIWorld->directMidiInterface))
        return false;
    const DirectMidiInterface& midi = *mMIDIWorld->directMidiInterface;
    double value = 0.0;
    // Interface versions below 6 give the tempo directly.
    if (midi.mVersion < 6)
        value = midi.mTempo;
    else
    {
        const double y = midi.mMeterDenominator;
        if (y == 0.0 || midi.mCountB == 0)
            return false;
        // In quarter notes per minute of the meter's beat, with the session's fraction kept.
        value = (4.0 / y) * midi.mTempo * (static_cast<double>(midi.mCountA) / static_cast<double>(midi.mCountB));
    }
    // Zero, negative, NaN and infinite tempos are all refused.
    if (!(value > 0.0) || !std::isfinite(value))
        return false;
    *tempo = value;
    return true;
}

// ------------------------------------------------------------------------------------------------
// Controls

void CAWrapperProcess::UpdateControlValueInAlgorithm(int32_t control)
{
    CPluginControl* c = GetControl(control);
    if (c == nullptr || !LinkerReady())
        return;
    double value = 0.0;
    // Continuous controls give their continuous value and on/off controls their discrete one; any
    // other kind sends 0.
    if (auto* continuous = dynamic_cast<CPluginControl_Continuous*>(c))
        value = continuous->GetContinuous();
    else if (auto* onOff = dynamic_cast<CPluginControl_OnOff*>(c))
        value = onOff->GetDiscrete();
    Vst2::AEffect* e = mCVST2HostLinker->mAEffect;
    // Bypass never reaches setParameter. It sets the flag that RenderAudio reads, then tells the
    // plug-in.
    if (control == kBypassControl)
    {
        const bool bypass = value > 0.0;
        mBypassed.store(bypass, std::memory_order_release);
        e->dispatcher(e, Vst2::effSetBypass, 0, bypass ? 1 : 0, nullptr, 0.0f);
        return;
    }
    const int32_t parameter = ParameterOfControl(control);
    // Controls without a parameter are ignored.
    if (parameter >= 0)
        e->setParameter(e, parameter, static_cast<float>(value));
}

ComponentResult CAWrapperProcess::SetControlValue(int32_t control, double normalized)
{
    // Control IDs above the control count return 0 without reaching the base class; the same check
    // guards the four calls below.
    if (control > GetNumControls())
        return 0;
    return CEffectProcess::SetControlValue(control, normalized);
}

ComponentResult CAWrapperProcess::GetControlValue(int32_t control, double* normalized)
{
    if (control > GetNumControls())
        return 0;
    return CEffectProcess::GetControlValue(control, normalized);
}

ComponentResult CAWrapperProcess::GetControlDefaultValue(int32_t control, double* normalized)
{
    if (control > GetNumControls())
        return 0;
    return CEffectProcess::GetControlDefaultValue(control, normalized);
}

ComponentResult CAWrapperProcess::TouchControl(int32_t control)
{
    if (control > GetNumControls())
        return 0;
    return CEffectProcess::TouchControl(control);
}

ComponentResult CAWrapperProcess::ReleaseControl(int32_t control)
{
    if (control > GetNumControls())
        return 0;
    return CEffectProcess::ReleaseControl(control);
}

void CAWrapperProcess::SetControlValueFromNormalized(int32_t control, double value)
{
    // Goes through the checked SetControlValue.
    SetControlValue(control, value);
}

ComponentResult CAWrapperProcess::SetControlHighlightInfo(int32_t control, int16_t isHighlighted, int16_t color)
{
    // Controls below 2, meaning none and the bypass, are not forwarded to the plug-in.
    if (control >= 2 && LinkerReady())
    {
        // -1 means not highlighted; otherwise the value is the host's colour.
        const int32_t value = isHighlighted != 0 ? static_cast<int32_t>(color) : -1;
        const int32_t parameter = ParameterOfControl(control);
        if (parameter >= 0)
        {
            // Only the first kHighlightEntries parameters are cached for replay, but every
            // parameter's highlight is still sent.
            if (parameter < kHighlightEntries)
                mHighlightTable[static_cast<size_t>(parameter)] = value;
            mCVST2HostLinker->SendHighlight(parameter, value);
        }
    }
    return CEffectProcess::SetControlHighlightInfo(control, isHighlighted, color);
}

// Replays the cached highlights, so a newly opened editor shows the host's current state.
void CAWrapperProcess::SendAllHighlights()
{
    for (int32_t k = 0; k < kHighlightEntries; ++k)
        mCVST2HostLinker->SendHighlight(k, mHighlightTable[static_cast<size_t>(k)]);
}

// ------------------------------------------------------------------------------------------------
// Chunks

ComponentResult CAWrapperProcess::GetChunkSize(OSType chunkID, int32_t* size)
{
    if (!SYLO_ASSERT(size != 0) || !LinkerReady())
        return -1;
    Vst2::AEffect* e = mCVST2HostLinker->mAEffect;
    if (chunkID != static_cast<OSType>(e->uniqueID))
        return CEffectProcessMIDI::GetChunkSize(chunkID, size);
    void* data = nullptr;
    const Vst2::VstIntPtr length = e->dispatcher(e, Vst2::effGetChunk, 0, 0, &data, 0.0f);
    // Negative lengths are refused, as are lengths that would overflow int32 once the header is
    // added.
    if (length < 0 || length > INT32_MAX - kPlugInChunkHeaderSize)
        return -1;
    *size = static_cast<int32_t>(length) + kPlugInChunkHeaderSize;
    // The reported size is remembered for the check in GetChunk.
    mReportedChunkSize = *size;
    return kRtasNoErr;
}

ComponentResult CAWrapperProcess::GetChunk(OSType chunkID, SFicPlugInChunk* chunk)
{
    if (!SYLO_ASSERT(chunk != 0) || !LinkerReady())
        return -1;
    Vst2::AEffect* e = mCVST2HostLinker->mAEffect;
    if (chunkID != static_cast<OSType>(e->uniqueID))
        return CEffectProcessMIDI::GetChunk(chunkID, chunk);
    // One question: the record's size and its bytes come from the same chunk.
    void* data = nullptr;
    const Vst2::VstIntPtr length = e->dispatcher(e, Vst2::effGetChunk, 0, 0, &data, 0.0f);
    // A positive length with null data is refused.
    if (length < 0 || (length > 0 && data == nullptr))
        return -1;
    // The host made the record as large as the size we reported; a chunk that grew since does
    // not fit and is not written half.
    if (mReportedChunkSize >= 0 && length + kPlugInChunkHeaderSize > mReportedChunkSize)
        return -1;
    chunk->mHeader.fSize = static_cast<int32_t>(length) + kPlugInChunkHeaderSize;
    if (length > 0)
        std::memcpy(chunk->fData, data, static_cast<size_t>(length));
    return kRtasNoErr;
}

ComponentResult CAWrapperProcess::SetChunk(OSType chunkID, SFicPlugInChunk* chunk)
{
    if (!SYLO_ASSERT(chunk != 0) || !LinkerReady())
        return -1;
    Vst2::AEffect* e = mCVST2HostLinker->mAEffect;
    if (chunkID != static_cast<OSType>(e->uniqueID))
        return CEffectProcessMIDI::SetChunk(chunkID, chunk);
    // A size smaller than the header is refused. The byte count goes to the plug-in in the value
    // argument.
    if (chunk->mHeader.fSize < kPlugInChunkHeaderSize)
        return -1;
    e->dispatcher(e, Vst2::effSetChunk, 0, chunk->mHeader.fSize - kPlugInChunkHeaderSize, chunk->fData, 0.0f);
    return kRtasNoErr;
}

// ------------------------------------------------------------------------------------------------
// Editor

void CAWrapperProcess::DoIdle()
{
    CEffectProcess::DoIdle();
    if (mCVST2HostLinker == nullptr || mCVST2HostLinker->mAEffect == nullptr)
        return;
    // Without a tick source the time is 0.
    const uint32_t now = DigiExt::sTickCount ? DigiExt::sTickCount() : 0;
    // effEditIdle is sent only when TakeEditorIdleTick, given the last tick and now, allows it.
    if (!TakeEditorIdleTick(mLastIdleTick, now))
        return;
    Vst2::AEffect* e = mCVST2HostLinker->mAEffect;
    e->dispatcher(e, Vst2::effEditIdle, 0, 0, nullptr, 0.0f);
}

Rect* CAWrapperProcess::GetEditorRect(Rect* rect)
{
    if (rect == nullptr || !LinkerReady())
        return nullptr;
    Vst2::AEffect* e = mCVST2HostLinker->mAEffect;
    Vst2::ERect* editor = nullptr;
    e->dispatcher(e, Vst2::effEditGetRect, 0, 0, &editor, 0.0f);
    // When the plug-in gives no rectangle, null is returned and the host's rect is left unchanged.
    if (editor == nullptr)
        return nullptr;
    rect->top = editor->top;
    rect->left = editor->left;
    rect->bottom = editor->bottom;
    rect->right = editor->right;
    return rect;
}

void CAWrapperProcess::SetEditorPort(intptr_t port)
{
    // The base class gets the port first, even when the linker is missing.
    CEffectProcess::SetViewPort(port);
    if (!LinkerReady())
        return;
    // A nonzero port opens the editor and replays the highlights; zero closes it.
    if (port != 0)
    {
        mCVST2HostLinker->OpenEditor(port);
        SendAllHighlights();
    }
    else
        mCVST2HostLinker->CloseEditor();
}

bool CAWrapperProcess::HandleKeyEvent(EventRecord* event)
{
    if (!SYLO_ASSERT(event != 0) || !LinkerReady())
        return false;
    const EditorKey key = MapKeyEvent(*event);
    // Opcode 0 means the key has no mapping, so the event is reported as unhandled.
    if (key.mOpcode == 0)
        return false;
    Vst2::AEffect* e = mCVST2HostLinker->mAEffect;
    // The key counts as handled only when the plug-in returns 1. The modifiers travel in the float
    // argument.
    return e->dispatcher(e, key.mOpcode, key.mIndex, 0, nullptr, key.mModifiers) == 1;
}
} // namespace Sylo
