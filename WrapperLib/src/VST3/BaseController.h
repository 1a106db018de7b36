#pragma once
// The wrapper library's edit controller: owns the parameter objects, publishes the host
// parameters, applies every change according to its change source (to the host, to the processor,
// to the preset-modified mark), maps MIDI controllers to parameters and learns assignments.
#include "WrapperLib/src/Params/InternalParam.h"
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/Params/VstParam.h"
#include "WrapperLib/src/VST3/IControllerProcessorNotifier.h"
#include "WrapperLib/src/VST3/IUIThreadMessenger.h"
#include "WrapperLib/src/VST3/ParamManagerInterface.h"
#include "WrapperLib/src/VST3/ParameterListener.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace Sylo
{
class PotardMappingFactory;

class BaseController : public Steinberg::Vst::EditControllerEx1,
                       public Steinberg::Vst::IMidiMapping,
                       public ParamManagerInterface,
                       public IUIThreadMessenger,
                       public IControllerProcessorNotifier,
                       public ParameterListener
{
public:
    static constexpr uint32_t kNoParam = 0xFFFFFFFFu;          // an empty assignment slot
    static constexpr int32_t kNumMidiCcForwarders = 128;        // controllers 0..127 have a forwarding parameter
    static constexpr uint32_t kBackPressurePauseMs = 250;
    static constexpr uint32_t kPresetLoadPauseMs = 1;
    static constexpr int32_t kNumGenericCurves = 17;
    static constexpr int32_t kNumProductCurves = 4;

    // The curves come from the given factory (the product's, made before this base is built).
    explicit BaseController(PotardMappingFactory* curveFactory);
    ~BaseController() override;

    // ComponentBase / EditController
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                     Steinberg::Vst::ParamValue value) SMTG_OVERRIDE;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) SMTG_OVERRIDE;
    // Stores the host's handler and tells it to read every value again: until then a host shows
    // the declared defaults, while the controller (and the sound) already has the initial state's
    // values, or those of a state restored before.
    Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) SMTG_OVERRIDE;
    void editorDestroyed(Steinberg::Vst::EditorView* view) SMTG_OVERRIDE;

    // State (ControllerState.cpp). setComponentState reads the processor's chunk and shows its
    // values; setState/getState read and write the controller's own chunk (version 7: the preset-UI
    // block, then the state-UI block). Versions and sizes are checked; older blocks are upgraded.
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;

    // IConnectionPoint (ControllerMessages.cpp): "WrapperLib Message" from the processor
    // (feedback values, notifications), which is released here; other messages stay their sender's.
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE;

    // IMidiMapping: controllers 0..127 go to their forwarding parameters.
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                              Steinberg::Vst::ParamID& id) SMTG_OVERRIDE;

    // Own operations
    // The parameter id held by assignment slot n (0..129), or kNoParam.
    virtual uint32_t GetParamIdAssignedToCc(int32_t slot);
    virtual void UpdatePresetDisplay() = 0;
    virtual void* GetEditorView() = 0;
    // MIDI learning: controller n moved while the assign mode is on.
    virtual void LearnMidiCc(int32_t controller);
    virtual bool SendInternalParamToProcessor(BaseParameter* param, ParamId id);
    virtual void SetInternalParamFromProcessor(const void* bytes, uint32_t size, ParamId id);
    virtual Steinberg::Vst::ParameterContainer* GetParameterContainer() { return &parameters; }
    virtual void InitializeSharedResources() {}
    virtual void ReleaseSharedResources() {}

    // ParamManagerInterface
    void BeginEdit(ParamId id) override;
    void EndEdit(ParamId id) override;
    void SetParamValue(uint32_t source, ParamId id, const ParamValue& value) override;
    void StartGroupEdit() override;
    void FinishGroupEdit() override;
    void SelectParamForMidiAssign(ParamId id, bool clear) override;
    bool IsMidiAssignModeOn() override;
    int32_t GetCcAssignedToParam(ParamId id) override;
    bool AssignMidiCc(ParamId id, int32_t slot) override;
    void ShowParamTooltip(ParamId, juce::Component*) override {}
    void BeginTooltip(ParamId, juce::Component*) override {}
    void ScheduleTooltipHide(ParamId) override {}
    uint32_t AddGuiListener(ParamId id, ParameterListener* listener) override;
    void RemoveGuiListener(ParamId id, ParameterListener* listener) override;
    void AddListener(ParamId id, ParameterListener* listener) override;
    void RemoveListener(ParamId id, ParameterListener* listener) override;
    BaseParameter* GetParameter(ParamId id) override;

    // IControllerProcessorNotifier
    bool ReceiveNotification(int32_t code) override;
    bool SendNotification(int32_t code) override;

    // ParameterListener: the assignment slots, the assign mode and the note statuses.
    void OnParamChanged(ParamId id, const ParamValue& value, uint32_t source) override;

    // Tells the listeners of every VST parameter (source 2).
    void RefreshVstParams();
    // Asks the host (when it gave a handler) to read every parameter value again; for values that
    // changed without the host's doing.
    void TellHostValuesChanged();
    // Tells the listeners of every id of an internal block kind; a kind that is not internal
    // throws std::out_of_range.
    void RefreshInternalParams(int32_t kind);

    // The controller's curve of a kind (generic 0..16, product 4096..4099), or none.
    const PotardMapping* GetCurve(uint32_t kind) const;

    bool IsBackPressureSet() const { return mBackPressure.load(); }

    // Feedback values that arrived off the GUI thread (the processor's message thread, or a
    // host's) wait here, the latest per id, stored without lock or allocation; the GUI thread
    // hands them to their parameter objects and listeners.
    void ApplyPendingFeedback();
    bool HasPendingFeedback() const { return mAnyFeedbackPending.load(std::memory_order_acquire); }

    OBJ_METHODS(BaseController, EditControllerEx1)
    DEFINE_INTERFACES
        DEF_INTERFACE(Steinberg::Vst::IMidiMapping)
        DEF_INTERFACE(Steinberg::Vst::IUnitInfo)
    END_DEFINE_INTERFACES(EditControllerEx1)
    REFCOUNT_METHODS(EditControllerEx1)

protected:
    // True on the thread that runs the controller's user interface. Only that thread ever pauses.
    virtual bool IsGuiThread() const;
    // Sleeps on the calling thread.
    virtual void Pause(uint32_t milliseconds);
    // The preset manager's start (first scan, preferences) and stop (save preferences, worker).
    virtual void StartPresetManager() {}
    virtual void StopPresetManager() {}
    // The processor acknowledged an applied preset (on the thread that delivers its message).
    virtual void OnPresetAcknowledged() {}
    // A feedback value now waits where none waited before (on the thread that delivered it, never
    // the GUI thread): the GUI thread should call ApplyPendingFeedback soon.
    virtual void OnFeedbackPending() {}
    // Releases the editor view until it is gone.
    void ReleaseEditorView();

    InternalParam* GetInternalParam(ParamId id) const;
    VstParam* GetVstParam(ParamId id);
    void SetInternal(ParamId id, const ParamValue& value, uint32_t source);
    bool IsValidAssignment(uint32_t value) const;
    // The forwarding parameter of an assignment slot forgets its value ("no value yet", -1);
    // the host is not told.
    void ResetForwardingParameter(int32_t slot);

    Steinberg::IPlugView* mPlugView = nullptr; // the editor that createView made; not counted
    uint32_t mListenerCounter = ChangeSources::kFirstGuiListener;

private:
    void CreateParameters();
    bool HandleFeedbackMessage(const void* data, uint32_t size);
    bool IsForwardedInternal(ParamId id) const;

    std::array<std::unique_ptr<PotardMapping>, kNumGenericCurves + kNumProductCurves> mCurves;
    std::array<std::unique_ptr<InternalParam>, InternalParamIds::kNumInternalParams> mInternalParams;
    std::atomic<bool> mBackPressure{false};
    std::unique_ptr<std::atomic<uint32_t>[]> mPendingFeedbackBits;  // one per internal index
    std::unique_ptr<std::atomic<bool>[]> mPendingFeedbackFlags;
    std::atomic<bool> mAnyFeedbackPending{false};
    bool mInitialized = false;
    std::thread::id mGuiThread;
};
} // namespace Sylo
