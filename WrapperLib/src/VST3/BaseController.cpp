/*
 * Carries every parameter change through the edit controller. CreateParameters builds one
 * InternalParam per internal index and registers the float descriptors as host parameters.
 * SetParamValue then decides, by change source, whether the preset-modified mark is set, whether
 * the host gets a performEdit, or whether the value goes to the processor. Processor feedback
 * enters through SetInternalParamFromProcessor; off the GUI thread it waits in per-index atomics
 * until ApplyPendingFeedback runs on the GUI thread. MIDI learning binds a controller moved in
 * assign mode to the selected parameter through the assignment slots, which the controller itself
 * listens to. The internal parameter objects exist only between initialize and terminate.
 */
#include "WrapperLib/src/VST3/BaseController.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/PotardMappings/PotardMappingFactory.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>

using namespace Steinberg;

namespace Sylo
{
namespace
{
// The 128 note-status ids, first and last both included.
constexpr ParamId kFirstNoteStatus = InternalParamIds::kFirstNoteStatus;
constexpr ParamId kLastNoteStatus = InternalParamIds::kFirstNoteStatus + 127;
// Assignment slot n has id kFirstSlot + n, so the last slot is one below kFirstSlot +
// kNumMidiCcAssignments.
constexpr ParamId kFirstSlot = InternalParamIds::kFirstMidiCcAssignment;
constexpr ParamId kLastSlot = InternalParamIds::kFirstMidiCcAssignment + InternalParamIds::kNumMidiCcAssignments - 1;

bool IsSlotId(ParamId id) { return id >= kFirstSlot && id <= kLastSlot; }

// 0..1; not a number gives 0.
double ClampNormalized(double value)
{
    // Written as a negated comparison so that NaN, which fails every comparison, takes this branch
    // along with negatives; e.g. -0.2 and NaN give 0, 1.7 gives 1, and 0.4 stays.
    if (!(value >= 0.0))
        return 0.0;
    return value > 1.0 ? 1.0 : value;
}

BaseParameter::Setup MakeSetup(ParamId id, const ParamDescriptor& d, const PotardMapping* curve)
{
    BaseParameter::Setup setup;
    setup.mId = id;
    setup.mIsDiscrete = d.mIsDiscrete;
    // A discrete parameter with mValsNumber values has mValsNumber - 1 steps (e.g. 5 values, 4
    // steps); a continuous one has 0.
    setup.mStepCount = d.mIsDiscrete ? d.mValsNumber - 1 : 0;
    setup.mDisplayMin = d.mDisplayMin;
    setup.mDisplayMax = d.mDisplayMax;
    for (int32_t i = 0; i < BaseParameter::kNumGuiMappings; ++i)
        setup.mGuiMappingKinds[i] = d.mGuiMappingKinds[i];
    setup.mCurve = curve;
    return setup;
}

// Starting value by data type: floats and unsigned ints come from their defaults, the two blob
// types are sized by mDefaultDataSize and filled from mDefaultData, and any other type gets an
// empty value of that type.
ParamValue InitialValue(const ParamDescriptor& d)
{
    switch (d.mDataType)
    {
    case kFloat: return ParamValue(d.mDefault);
    case kUInt: return ParamValue::FromUInt(d.GetDefaultUInt());
    case kFloatArray128:
    case kData:
    {
        ParamValue v = ParamValue::OfType(d.mDataType, d.mDefaultDataSize);
        // A blob descriptor without default data is reported, and the value keeps whatever OfType
        // gave it.
        if (SYLO_ASSERT(d.mDefaultData != nullptr))
            v.SetFromRawData(d.mDefaultData.get(), d.mDataType, d.mDefaultDataSize);
        return v;
    }
    default: return ParamValue::OfType(d.mDataType);
    }
}
} // namespace

// The feedback arrays of atomics, one per internal index, are zeroed here before any thread can
// store into them; the constructing thread becomes the GUI thread for IsGuiThread.
BaseController::BaseController(PotardMappingFactory* curveFactory)
    : mPendingFeedbackBits(new std::atomic<uint32_t>[InternalParamIds::kNumInternalParams]),
      mPendingFeedbackFlags(new std::atomic<bool>[InternalParamIds::kNumInternalParams]),
      mGuiThread(std::this_thread::get_id())
{
    for (uint32_t i = 0; i < InternalParamIds::kNumInternalParams; ++i)
    {
        mPendingFeedbackBits[i].store(0, std::memory_order_relaxed);
        mPendingFeedbackFlags[i].store(false, std::memory_order_relaxed);
    }
    // Without a factory, the shared instance is used.
    if (curveFactory == nullptr)
        curveFactory = PotardMappingFactory::GetOrCreateInstance();
    // mCurves holds generic kinds 0..16 first, then the product kinds from kFirstProductKind on;
    // GetCurve relies on this layout.
    for (int32_t i = 0; i < kNumGenericCurves; ++i)
        mCurves[static_cast<size_t>(i)] = curveFactory->Create(static_cast<uint32_t>(i));
    for (int32_t i = 0; i < kNumProductCurves; ++i)
        mCurves[static_cast<size_t>(kNumGenericCurves + i)] =
            curveFactory->Create(PotardMappingKinds::kFirstProductKind + static_cast<uint32_t>(i));
}

BaseController::~BaseController()
{
    // The editor view must already be gone, which terminate brings about through
    // ReleaseEditorView.
    SYLO_ASSERT(mPlugView==0);
}

const PotardMapping* BaseController::GetCurve(uint32_t kind) const
{
    // Generic kind k is mCurves[k], and product kind kFirstProductKind + j is mCurves[17 + j]
    // (e.g. kFirstProductKind + 2 gives index 19); any other kind is reported and yields nullptr.
    if (kind < static_cast<uint32_t>(kNumGenericCurves))
        return mCurves[kind].get();
    if (kind >= PotardMappingKinds::kFirstProductKind
        && kind < PotardMappingKinds::kFirstProductKind + static_cast<uint32_t>(kNumProductCurves))
        return mCurves[static_cast<size_t>(kNumGenericCurves) + (kind - PotardMappingKinds::kFirstProductKind)].get();
    SYLO_ASSERT(0);
    return nullptr;
}

bool BaseController::IsGuiThread() const
{
    return std::this_thread::get_id() == mGuiThread;
}

void BaseController::Pause(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

tresult PLUGIN_API BaseController::initialize(FUnknown* context)
{
    // A second initialize without terminate is refused, so the parameters are not created twice.
    if (mInitialized)
        return kResultFalse;
    try
    {
        // If the base initialize fails, nothing is created and mInitialized stays false.
        const tresult result = EditControllerEx1::initialize(context);
        if (result != kResultOk)
            return result;
        // Marked before the parameters are built; an exception from the steps below becomes
        // kInternalError with this flag left set.
        mInitialized = true;
        addUnit(new Vst::Unit(reinterpret_cast<const Vst::TChar*>(u"Root"), Vst::kRootUnitId, Vst::kNoParentUnitId));
        CreateParameters();
        StartPresetManager();
        return result;
    }
    catch (const std::exception&)
    {
        SYLO_ASSERT(0);
        return kInternalError;
    }
}

tresult PLUGIN_API BaseController::setComponentHandler(Vst::IComponentHandler* handler)
{
    const tresult result = EditControllerEx1::setComponentHandler(handler);
    if (result == kResultOk)
        TellHostValuesChanged();
    return result;
}

void BaseController::TellHostValuesChanged()
{
    if (componentHandler != nullptr)
        componentHandler->restartComponent(Vst::kParamValuesChanged);
}

void BaseController::CreateParameters()
{
    // The descriptors must be filled before any GetDescriptor call below.
    ParameterDescriptors::FillDescriptors();
    for (uint32_t index = 0; index < InternalParamIds::kNumInternalParams; ++index)
    {
        // The index is OR-ed into the low bits of kFirstInternalParamId, the same mapping
        // ApplyPendingFeedback uses to turn an index back into an id.
        const ParamId id = InternalParamIds::kFirstInternalParamId | index;
        const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(id);
        SYLO_ASSERT(d.IsInitialized());
        auto param = std::make_unique<InternalParam>(MakeSetup(id, d, GetCurve(d.mCurveKind)), d.mTitle);
        // Each value of a discrete parameter, 0..mValsNumber-1, gets its display name.
        if (d.mIsDiscrete)
            for (int32_t i = 0; i < d.mValsNumber; ++i)
                param->SetValueName(i, d.GetValueName(i));
        // Set on the object directly, not through SetParamValue, so neither the host, the
        // processor nor the preset-modified mark is involved.
        param->SetValue(InitialValue(d), ChangeSources::kStateRestore);
        mInternalParams[index] = std::move(param);
    }
    // The controller listens to every assignment slot, so OnParamChanged can check values that
    // come from stored data.
    for (ParamId id = kFirstSlot; id <= kLastSlot; ++id)
        GetInternalParam(id)->AddListener(this);

    for (ParamId id = 0; id < VstParamIds::kNumParams; ++id)
    {
        const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(id);
        // Only initialized float descriptors become host parameters; any other is reported and
        // skipped, leaving that id without a VstParam.
        if (!SYLO_ASSERT(d.IsInitialized() && d.mDataType==kFloat))
            continue;
        parameters.addParameter(VstParam::FromDescriptor(id, d, GetCurve(d.mCurveKind)));
    }
}

tresult PLUGIN_API BaseController::terminate()
{
    // Listeners are removed before the parameter objects are destroyed below.
    for (ParamId id = kFirstSlot; id <= kLastSlot; ++id)
        if (InternalParam* slot = GetInternalParam(id))
            slot->RemoveListener(this);
    ReleaseEditorView();
    StopPresetManager();
    // After this, GetInternalParam returns nullptr for every id until the next initialize.
    for (auto& param : mInternalParams)
        param.reset();
    mInitialized = false;
    return EditControllerEx1::terminate();
}

void BaseController::ReleaseEditorView()
{
    // The view's destruction clears mPlugView through editorDestroyed.
    for (int32_t guard = 0; mPlugView != nullptr && guard < 1000; ++guard)
        mPlugView->release();
}

void BaseController::editorDestroyed(Vst::EditorView* view)
{
    // Only the view this controller made may report its end.
    SYLO_ASSERT(mPlugView == static_cast<IPlugView*>(view));
    mPlugView = nullptr;
}

InternalParam* BaseController::GetInternalParam(ParamId id) const
{
    // Ids outside the internal range, or whose index lies past the table, give nullptr.
    if (!InternalParamIds::IsInternal(id) || InternalParamIds::IndexOf(id) >= InternalParamIds::kNumInternalParams)
        return nullptr;
    return mInternalParams[InternalParamIds::IndexOf(id)].get();
}

VstParam* BaseController::GetVstParam(ParamId id)
{
    if (!VstParamIds::IsVst(id))
        return nullptr;
    // A VST-range id that the container does not hold, or holds as another class, gives nullptr.
    return dynamic_cast<VstParam*>(parameters.getParameter(id));
}

BaseParameter* BaseController::GetParameter(ParamId id)
{
    if (InternalParamIds::IsInternal(id))
        return GetInternalParam(id);
    return GetVstParam(id);
}

void BaseController::SetInternal(ParamId id, const ParamValue& value, uint32_t source)
{
    if (InternalParam* param = GetInternalParam(id))
        param->SetValue(value, source);
}

bool BaseController::IsForwardedInternal(ParamId id) const
{
    // Processed, shared and processed-non-saved blocks are the internal kinds that are also sent
    // to the processor; every other internal kind stays in the controller.
    return InternalParamIds::IsInternalParamKind(ParamBlockKinds::kProcessed, id)
           || InternalParamIds::IsInternalParamKind(ParamBlockKinds::kShared, id)
           || InternalParamIds::IsInternalParamKind(ParamBlockKinds::kProcessedNonSaved, id);
}

void BaseController::SetParamValue(uint32_t source, ParamId id, const ParamValue& value)
{
    BaseParameter* param = GetParameter(id);
    if (!SYLO_ASSERT(param != 0))
        return;

    // Sources at or above 0x80000000 count as negative ones: they are never passed on.
    const bool negative = (source & 0x80000000u) != 0;
    // Only host, MIDI-controller and GUI-listener sources (any id from kFirstGuiListener on, as
    // handed out by AddGuiListener) can mark the preset modified.
    const bool marksModified = !negative
                               && (source == ChangeSources::kHost || source == ChangeSources::kMidiController
                                   || source >= ChangeSources::kFirstGuiListener);
    // Transient UI, shared and non-saved internal blocks, and descriptors flagged mNoModify, never
    // set the mark. SetInternal sets it on the object directly, so the mark itself is not
    // forwarded.
    if (marksModified && !InternalParamIds::IsInternalParamKind(ParamBlockKinds::kTransientUiParam, id)
        && !InternalParamIds::IsInternalParamKind(ParamBlockKinds::kShared, id)
        && !InternalParamIds::IsInternalParamKind(ParamBlockKinds::kProcessedNonSaved, id)
        && !ParameterDescriptors::GetDescriptor(id).mNoModify)
    {
        SetInternal(InternalParamIds::kPresetModified, ParamValue(1.0f), ChangeSources::kController);
    }

    param->SetValue(value, source);

    // Negative sources, and any source at or below kStateRestore, only update the object; nothing
    // reaches the host or the processor.
    if (negative || source <= ChangeSources::kStateRestore)
        return;

    const bool isVst = VstParamIds::IsVst(id);
    const bool toProcessor = !isVst && IsForwardedInternal(id);
    if (!isVst && !toProcessor)
        return; // lives in the controller only

    // Only the GUI thread waits for the processor's queue to drain; any other thread (the audio
    // thread that delivers feedback included) leaves the flag for the GUI thread's next change.
    const bool mayPause = IsGuiThread();
    // The exchange clears the flag, so one processor warning costs one 250 ms pause, taken before
    // this change is sent.
    if (mayPause && mBackPressure.exchange(false))
        Pause(kBackPressurePauseMs);

    if (isVst)
    {
        // The host only ever gets a normalised value: a preset may hold any float, and a
        // controller forwarder's "no value yet" mark (-1) stays inside the plug-in.
        performEdit(id, ClampNormalized(value.GetFloat()));
        // During a preset load, each host edit made on the GUI thread is followed by a 1 ms pause.
        if (source == ChangeSources::kPresetLoad && mayPause)
            Pause(kPresetLoadPauseMs);
    }
    else
    {
        SendInternalParamToProcessor(param, id);
    }
}

// SendInternalParamToProcessor, SendNotification, notify: ControllerMessages.cpp.

void BaseController::SetInternalParamFromProcessor(const void* bytes, uint32_t size, ParamId id)
{
    // An id outside the internal range throws. An internal id without an object, or a payload
    // shorter than 4 bytes, is reported and dropped.
    if (!SYLO_ASSERT(InternalParamIds::IsInternal(id)))
        throw std::out_of_range("Id de feedback inconnue");
    InternalParam* param = GetInternalParam(id);
    if (!SYLO_ASSERT(param != 0 && bytes != nullptr && size >= 4))
        return;
    float value = 0.0f;
    // The first four bytes are read as a float, with no assumption about the buffer's alignment.
    std::memcpy(&value, bytes, sizeof(value));
    if (!IsGuiThread())
    {
        // Listeners and widgets are only ever run on the GUI thread: keep the latest value.
        const uint32_t index = InternalParamIds::IndexOf(id);
        uint32_t bits = 0;
        // The float is kept as its bit pattern because the array holds atomic uint32_t; a later
        // value for the same index overwrites one not yet applied.
        std::memcpy(&bits, &value, sizeof(bits));
        mPendingFeedbackBits[index].store(bits, std::memory_order_relaxed);
        // The release store on the flag publishes the bits stored just before it; the acquire
        // exchange in ApplyPendingFeedback on the same flag then sees them.
        mPendingFeedbackFlags[index].store(true, std::memory_order_release);
        // Only the store that turns the summary flag from false to true calls OnFeedbackPending,
        // so a burst of values makes one call until the GUI thread clears the flag.
        if (!mAnyFeedbackPending.exchange(true))
            OnFeedbackPending();
        return;
    }
    param->SetValue(ParamValue(value), ChangeSources::kController);
}

void BaseController::ApplyPendingFeedback()
{
    // The summary flag is cleared before the scan, so a value arriving during the scan sets it
    // again and calls OnFeedbackPending anew.
    if (!mAnyFeedbackPending.exchange(false, std::memory_order_acq_rel))
        return;
    for (uint32_t index = 0; index < InternalParamIds::kNumInternalParams; ++index)
    {
        // Each flag is cleared before its bits are read; a newer store after this point raises the
        // flag again for the next pass.
        if (!mPendingFeedbackFlags[index].exchange(false, std::memory_order_acq_rel))
            continue;
        const uint32_t bits = mPendingFeedbackBits[index].load(std::memory_order_relaxed);
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof(value));
        if (InternalParam* param = GetInternalParam(InternalParamIds::kFirstInternalParamId | index))
            param->SetValue(ParamValue(value), ChangeSources::kController);
    }
}

tresult PLUGIN_API BaseController::setParamNormalized(Vst::ParamID id, Vst::ParamValue value)
{
    // A normalised value is 0..1: hosts send values a rounding step outside, which are clamped;
    // one that is not a number is refused.
    if (std::isnan(value))
        return kResultOk;
    // E.g. -0.0001 becomes 0 and 1.00002 becomes 1.
    value = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
    try
    {
        // The helper ids are the forwarding parameters of controllers 0..127. A move first feeds
        // MIDI learning, then sets the parameter the slot names as a MIDI-controller change. It
        // returns before the base container stores the helper's value.
        if (id >= VstParamIds::kFirstMidiCcHelper && id <= VstParamIds::kLastMidiCcHelper)
        {
            // E.g. id kFirstMidiCcHelper + 7 is controller 7.
            const auto controller = static_cast<int32_t>(id - VstParamIds::kFirstMidiCcHelper);
            LearnMidiCc(controller);
            const uint32_t target = GetParamIdAssignedToCc(controller);
            if (target != kNoParam)
                SetParamValue(ChangeSources::kMidiController, target, ParamValue::FromDouble(value));
            return kResultOk;
        }

        // A host change of a parameter that a controller drives: the controller's forwarding
        // parameter forgets its value. Aftertouch and pitch bend (slots 128, 129) have none.
        ResetForwardingParameter(GetCcAssignedToParam(id));

        // An id the base container does not accept ends here with kResultFalse, before
        // SetParamValue runs.
        if (EditControllerEx1::setParamNormalized(id, value) != kResultTrue)
            return kResultFalse;
        SetParamValue(ChangeSources::kHost, id, ParamValue::FromDouble(value));
        return kResultOk;
    }
    catch (const std::exception&)
    {
        SYLO_ASSERT(0);
        return kInternalError;
    }
}

Vst::ParamValue PLUGIN_API BaseController::getParamNormalized(Vst::ParamID id)
{
    // Internal and unknown ids are not the host's: reported, and 0 is answered.
    VstParam* param = GetVstParam(id);
    if (!SYLO_ASSERT(param != 0))
        return 0.0;
    return param->getNormalized();
}

tresult PLUGIN_API BaseController::getMidiControllerAssignment(int32 busIndex, int16, Vst::CtrlNumber number,
                                                               Vst::ParamID& id)
{
    // Only bus 0 is mapped, on every channel since the channel is ignored; e.g. controller 7 maps
    // to kFirstMidiCcHelper + 7.
    if (busIndex == 0 && number >= 0 && number < kNumMidiCcForwarders)
    {
        id = VstParamIds::kFirstMidiCcHelper + static_cast<Vst::ParamID>(number);
        return kResultTrue;
    }
    return kResultFalse;
}

void BaseController::ResetForwardingParameter(int32_t slot)
{
    // Only controllers 0..127 have one: 159 + 128 and 159 + 129 are other parameters.
    if (slot < 0 || slot >= kNumMidiCcForwarders)
        return;
    if (VstParam* forwarder = GetVstParam(VstParamIds::kFirstMidiCcHelper + static_cast<uint32_t>(slot)))
        forwarder->SetValue(ParamValue(-1.0f), ChangeSources::kController);
}

bool BaseController::IsValidAssignment(uint32_t value) const
{
    // Valid means the empty mark or a VST id 0..kNumParams-1; internal ids never are.
    return value == kNoParam || value < VstParamIds::kNumParams;
}

uint32_t BaseController::GetParamIdAssignedToCc(int32_t slot)
{
    if (!SYLO_ASSERT(slot >= 0 && slot < static_cast<int32_t>(InternalParamIds::kNumMidiCcAssignments)))
        return kNoParam;
    // A slot whose object is missing (before initialize or after terminate) reads as empty.
    InternalParam* param = GetInternalParam(kFirstSlot + static_cast<uint32_t>(slot));
    if (param == nullptr)
        return kNoParam;
    const ParamValue& value = param->GetValue();
    if (!SYLO_ASSERT(value.GetType()==kUInt))
        return kNoParam;
    const uint32_t id = value.GetUInt();
    // Slots come from stored data: anything but a VST id or "none" is not used as an id.
    if (!SYLO_ASSERT(IsValidAssignment(id)))
        return kNoParam;
    return id;
}

int32_t BaseController::GetCcAssignedToParam(ParamId id)
{
    // The slots are scanned in order and the first one holding id wins, so the lower slot is
    // returned when two hold it; passing kNoParam finds the first empty slot.
    for (int32_t n = 0; n < static_cast<int32_t>(InternalParamIds::kNumMidiCcAssignments); ++n)
    {
        InternalParam* param = GetInternalParam(kFirstSlot + static_cast<uint32_t>(n));
        // A missing slot object ends the search as not found.
        if (param == nullptr)
            return -1;
        const ParamValue& value = param->GetValue();
        if (value.GetType() == kUInt && value.GetUInt() == id)
            return n;
    }
    return -1;
}

bool BaseController::IsMidiAssignModeOn()
{
    InternalParam* mode = GetInternalParam(InternalParamIds::kMidiAssignMode);
    // Assign mode is on for any float value above 0.
    return mode != nullptr && mode->GetValue().GetFloat() > 0.0f;
}

void BaseController::SelectParamForMidiAssign(ParamId id, bool clear)
{
    // Internal ids, ids without a descriptor, descriptors not marked learnable, and any call while
    // assign mode is off are all ignored.
    if (InternalParamIds::IsInternal(id) || !ParameterDescriptors::IsValidId(id)
        || !ParameterDescriptors::GetDescriptor(id).mMidiLearnable || !IsMidiAssignModeOn())
        return;
    // Clearing removes the parameter's current assignment; otherwise the parameter becomes the one
    // the next moved controller binds to.
    if (clear)
        AssignMidiCc(id, -1);
    else
        SetInternal(InternalParamIds::kMidiAssignSelectedParam, ParamValue::FromUInt(id), ChangeSources::kController);
}

void BaseController::LearnMidiCc(int32_t controller)
{
    InternalParam* selected = GetInternalParam(InternalParamIds::kMidiAssignSelectedParam);
    if (selected == nullptr || !IsMidiAssignModeOn() || selected->GetValue().GetType() != kUInt)
        return;
    const uint32_t s = selected->GetValue().GetUInt();
    if (s == kNoParam)
        return;
    // c is the slot that already holds the selected parameter s; if it is this controller, nothing
    // changes.
    const int32_t c = GetCcAssignedToParam(s);
    if (c == controller)
        return;
    const uint32_t d = GetParamIdAssignedToCc(controller);
    // Another parameter held by this controller loses the assignment, so the controller ends up
    // driving s alone.
    if (d != kNoParam && d != s)
        AssignMidiCc(d, -1);
    // E.g. with s on slot 3 and d on slot 5, moving controller 5 clears d from slot 5 and s from
    // slot 3, then puts s on slot 5.
    if (c != -1)
        AssignMidiCc(s, -1);
    AssignMidiCc(s, controller);
}

bool BaseController::AssignMidiCc(ParamId id, int32_t slot)
{
    constexpr auto kNumSlots = static_cast<int32_t>(InternalParamIds::kNumMidiCcAssignments);
    if (slot == -1)
    {
        // A parameter with no slot is already clear: true is returned without telling the host.
        const int32_t current = GetCcAssignedToParam(id);
        if (current == -1)
            return true;
        // Only the first slot holding id is emptied, and its forwarding parameter forgets its
        // value.
        ResetForwardingParameter(current);
        SetInternal(kFirstSlot + static_cast<uint32_t>(current), ParamValue::FromUInt(kNoParam), ChangeSources::kController);
        SetInternal(InternalParamIds::kMidiAssignmentChanged, ParamValue::FromUInt(id), ChangeSources::kController);
    }
    else
    {
        // Slots 0..129 only; 130 would be the parameter after the last slot.
        if (!SYLO_ASSERT(slot >= 0 && slot < kNumSlots))
            return false;
        if (!SYLO_ASSERT(IsValidAssignment(id)))
            return false;
        SetInternal(kFirstSlot + static_cast<uint32_t>(slot), ParamValue::FromUInt(id), ChangeSources::kController);
        SetInternal(InternalParamIds::kMidiAssignmentChanged, ParamValue::FromUInt(id), ChangeSources::kController);
    }
    // After either kind of change, the host is asked to read the controller mappings again.
    if (componentHandler != nullptr)
        componentHandler->restartComponent(Vst::kMidiCCAssignmentChanged);
    return true;
}

void BaseController::OnParamChanged(ParamId id, const ParamValue& value, uint32_t)
{
    if (IsSlotId(id))
    {
        // An invalid slot value is reported, the slot is emptied, and the change is not passed on.
        if (value.GetType() != kUInt || !IsValidAssignment(value.GetUInt()))
        {
            // Stored data named something that is not a VST id: the slot becomes empty.
            SYLO_ASSERT(0);
            SetInternal(id, ParamValue::FromUInt(kNoParam), ChangeSources::kController);
            return;
        }
        // A valid slot change is passed on with the slot's new value.
        SetInternal(InternalParamIds::kMidiAssignmentChanged, value, ChangeSources::kController);
    }
    else if (id >= kFirstNoteStatus && id <= kLastNoteStatus)
    {
        // The trigger is 1 while any note status holds a float above 0, and 0 once none does; the
        // scan stops at the first one found.
        bool anyOn = false;
        for (ParamId note = kFirstNoteStatus; note <= kLastNoteStatus && !anyOn; ++note)
        {
            InternalParam* status = GetInternalParam(note);
            anyOn = status != nullptr && status->GetValue().GetType() == kFloat && status->GetValue().GetFloat() > 0.0f;
        }
        SetParamValue(ChangeSources::kController, InternalParamIds::kProgramTrigger, ParamValue(anyOn ? 1.0f : 0.0f));
    }
}

// Forwards to the SDK's edit gestures, which reach the host through the component handler.
void BaseController::BeginEdit(ParamId id) { beginEdit(id); }
void BaseController::EndEdit(ParamId id) { endEdit(id); }
void BaseController::StartGroupEdit() { startGroupEdit(); }
void BaseController::FinishGroupEdit() { finishGroupEdit(); }

uint32_t BaseController::AddGuiListener(ParamId id, ParameterListener* listener)
{
    BaseParameter* param = GetParameter(id);
    if (!SYLO_ASSERT(param!=0))
        return 0;
    param->AddGuiListener(listener);
    // Each added GUI listener receives the current counter value as its source id, and the counter
    // moves on; a missing parameter gives 0 and leaves the counter as it was.
    const uint32_t source = mListenerCounter;
    mListenerCounter = ChangeSources::NextListenerId(mListenerCounter);
    return source;
}

void BaseController::RemoveGuiListener(ParamId id, ParameterListener* listener)
{
    BaseParameter* param = GetParameter(id);
    if (SYLO_ASSERT(param!=0))
        param->RemoveGuiListener(listener);
}

void BaseController::AddListener(ParamId id, ParameterListener* listener)
{
    BaseParameter* param = GetParameter(id);
    if (SYLO_ASSERT(param!=0))
        param->AddListener(listener);
}

void BaseController::RemoveListener(ParamId id, ParameterListener* listener)
{
    BaseParameter* param = GetParameter(id);
    if (SYLO_ASSERT(param!=0))
        param->RemoveListener(listener);
}

void BaseController::RefreshVstParams()
{
    // Ids without a VstParam are skipped.
    for (ParamId id = 0; id < VstParamIds::kNumParams; ++id)
        if (VstParam* param = GetVstParam(id))
            param->NotifyListeners(ChangeSources::kController);
}

void BaseController::RefreshInternalParams(int32_t kind)
{
    // Only kinds above kVst and below kNumKinds are internal.
    if (kind <= ParamBlockKinds::kVst || kind >= ParamBlockKinds::kNumKinds)
        throw std::out_of_range("This id is Not a Internal ParamId");
    const ParamId first = InternalParamIds::GetFirstParamId(kind);
    const ParamId last = InternalParamIds::GetLastParamId(kind);
    for (ParamId id = first; id <= last; ++id)
        if (InternalParam* param = GetInternalParam(id))
            param->NotifyListeners(ChangeSources::kController);
}

bool BaseController::ReceiveNotification(int32_t code)
{
    switch (code)
    {
    case kAcknowledged:
        // After the product hook runs, a follow-up notification goes back to the processor and the
        // editor view is requested through the UI messenger.
        OnPresetAcknowledged();
        SendNotification(kFollowUp);
        PostUiMessage(kGetEditorView, 0, 0, nullptr);
        return true;
    case kMessagePoolLow:
        // Raised on whatever thread delivered the message; the next GUI-thread change in
        // SetParamValue consumes it with one pause.
        mBackPressure.store(true);
        return true;
    default:
        SYLO_ASSERT(0);
        return false;
    }
}
} // namespace Sylo
