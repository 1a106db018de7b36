/*
 * Sets up and tears down the instrument's edit controller, and supplies its units, MIDI-controller
 * mapping and tooltip text. Construction installs the curve factory, and the GUI mapping factory
 * when the active plugin count is one. initialize makes the shared resources for a lone instance
 * and installs the look and feel. It then runs the base initialize, and only after that adds the
 * units, the listeners for the MIDI-assign mode and note-status parameters, and the default
 * states. terminate removes those listeners and releases the editor and shared resources of a lone
 * instance. The destructor does the same and also deletes both process-wide factories.
 */
#include "src/StaticLib/SyloController.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "src/StaticLib/GuiMappings/SyloGuiMappingFactory.h"
#include "src/StaticLib/GuiMappings/SyloGuiMappings.h"
#include "src/StaticLib/PotardMappings/SyloPotardMappingFactory.h"
#include "src/StaticLib/SyloParamIds.h"

#include <cstdio>
#include <exception>
#include <string>

using namespace Steinberg;

namespace Sylo
{
namespace
{
// Note numbers 0..127; SetNoteListeners checks each one for a note-status parameter.
constexpr uint32_t kNumNotes = 128;

// The UTF-16 literal is reinterpreted as Vst::TChar, since both are 16-bit code units.
void AddUnit(Vst::EditControllerEx1& controller, const char16_t* name, Vst::UnitID id, Vst::UnitID parent)
{
    controller.addUnit(new Vst::Unit(reinterpret_cast<const Vst::TChar*>(name), id, parent));
}
} // namespace

// The curve factory must exist before the base builds its curves: a controller may live in a
// process without a processor.
SyloController::SyloController() : JucedController(SyloPotardMappingFactory::GetOrCreateInstance())
{
    // The GUI mapping factory is created only when the active plugin count is exactly one.
    if (GetActivePluginCount() == 1)
        SyloGuiMappingFactory::GetOrCreateInstance();
}

SyloController::~SyloController()
{
    StopUiMessages(); // no posted message reaches a controller being taken apart
    if (GetActivePluginCount() == 1)
    {
        // Instances terminated while another still lived left the look and feel to the last one.
        ReleaseEditorView();
        DeleteLookAndFeel();
        ReleaseSharedResources();
        // Only this destructor deletes the two process-wide factories; terminate leaves them in
        // place.
        PotardMappingFactory::DeleteInstance();
        GuiMappingFactory::DeleteInstance();
    }
}

tresult PLUGIN_API SyloController::initialize(FUnknown* context)
{
    // Shared resources are made only at an active count of one, but every instance installs the
    // look and feel as the toolkit default.
    if (GetActivePluginCount() == 1)
        InitializeSharedResources();
    InstallLookAndFeel();
    // Units, listeners and default states come only after a successful base initialize. A failing
    // result is returned before any of them is added.
    const tresult result = BaseController::initialize(context);
    if (result != kResultOk)
        return result;
    // A standard exception from these steps trips the assert and becomes kInternalError. Steps
    // that already ran stay in place.
    try
    {
        AddUnits();
        // The controller listens to the MIDI-assign mode itself; OnParamChanged turns each change
        // into an editor repaint.
        AddListener(InternalParamIds::kMidiAssignMode, this);
        SetNoteListeners(true);
        // Runs last, so the default states take effect with the units and listeners already
        // present.
        RestoreDefaultStates();
    }
    catch (const std::exception&)
    {
        SYLO_ASSERT(0);
        return kInternalError;
    }
    return result;
}

void SyloController::AddUnits()
{
    AddUnit(*this, u"MIDICC", ParamUnits::kMidiCc, ParamUnits::kRoot);
    AddUnit(*this, u"Modulation Matrix", ParamUnits::kModulationMatrix, ParamUnits::kRoot);
    AddUnit(*this, u"8 Voice Programmer", ParamUnits::kVoiceProgrammer, ParamUnits::kRoot);
    // Six units with consecutive ids, placed under the voice-programmer unit.
    for (int32_t k = 0; k < 6; ++k)
    {
        // k = 2 gives u'3' and the name "Param 3". One character per digit covers k up to 8.
        const std::u16string name = u"Param " + std::u16string(1, static_cast<char16_t>(u'1' + k));
        AddUnit(*this, name.c_str(), ParamUnits::kFirstVoiceProgrammerParam + k, ParamUnits::kVoiceProgrammer);
    }
    AddUnit(*this, u"Keyboard Follow", ParamUnits::kKeyboardFollow, ParamUnits::kRoot);
}

// Note ids that have no parameter are skipped both when adding and when removing, so both
// directions touch the same set.
void SyloController::SetNoteListeners(bool add)
{
    for (uint32_t note = 0; note < kNumNotes; ++note)
    {
        const ParamId id = InternalParamIds::kFirstNoteStatus + note;
        if (GetParameter(id) == nullptr)
            continue;
        if (add)
            AddListener(id, this);
        else
            RemoveListener(id, this);
    }
}

tresult PLUGIN_API SyloController::terminate()
{
    if (GetParameter(InternalParamIds::kMidiAssignMode) != nullptr)
        RemoveListener(InternalParamIds::kMidiAssignMode, this);
    SetNoteListeners(false);
    // Same teardown as the destructor for a lone instance, except that the factories stay.
    if (GetActivePluginCount() == 1)
    {
        // The editor goes first: the toolkit asserts when a look and feel in use is deleted.
        ReleaseEditorView();
        DeleteLookAndFeel();
        ReleaseSharedResources();
    }
    return JucedController::terminate();
}

tresult PLUGIN_API SyloController::openAboutBox(TBool onlyCheck)
{
    // When onlyCheck is set, the call only confirms that an about box exists. kResultOk answers
    // yes in both cases.
    if (!onlyCheck)
        ShowEditorAboutBox();
    return kResultOk;
}

tresult PLUGIN_API SyloController::getMidiControllerAssignment(int32 busIndex, int16 channel, Vst::CtrlNumber number,
                                                               Vst::ParamID& id)
{
    // The fixed controllers are mapped on bus 0 only. On other buses they fall through to the
    // forwarding range.
    if (busIndex == 0)
    {
        switch (number)
        {
        case 1: id = SyloParamIds::kModWheel; return kResultTrue;
        case 64: id = SyloParamIds::kSustain; return kResultTrue;
        case 120: id = SyloParamIds::kAllSoundsOff; return kResultTrue;
        case 123: id = SyloParamIds::kAllNotesOff; return kResultTrue;
        case kChannelAftertouch: id = SyloParamIds::kAftertouch; return kResultTrue;
        case kPitchBend: id = SyloParamIds::kPitchBend; return kResultTrue;
        default: break;
        }
    }
    // Example: controller 7 maps to kFirstMidiCcHelper + 7. Negative numbers, and numbers at or
    // beyond kNumMidiCcForwarders, get kResultFalse.
    if (number >= 0 && number < kNumMidiCcForwarders)
    {
        id = SyloParamIds::kFirstMidiCcHelper + static_cast<Vst::ParamID>(number);
        return kResultTrue;
    }
    (void)channel;
    return kResultFalse;
}

void SyloController::OnParamChanged(ParamId id, const ParamValue& value, uint32_t source)
{
    // An assign-mode change is consumed here and never reaches the base; its only effect is a
    // repaint.
    if (id == InternalParamIds::kMidiAssignMode)
    {
        RepaintEditor();
        return;
    }
    BaseController::OnParamChanged(id, value, source);
}

std::u16string SyloController::GetParamTooltipText(ParamId id)
{
    // These three internal parameters show no tooltip.
    if (id == InternalParamIds::kMidiAssignMode || id == InternalParamIds::kTopPanelOpen
        || id == InternalParamIds::kMonoPoly)
        return {};

    // Either knob of a VCO shows both values, each with its own unit label, in the form "VCO1
    // Freq: <coarse> <unit>,<fine> <unit>".
    if (id == SyloParamIds::kVco1FreqFine || id == SyloParamIds::kVco1FreqCoarse || id == SyloParamIds::kVco2FreqFine
        || id == SyloParamIds::kVco2FreqCoarse)
    {
        const bool first = id == SyloParamIds::kVco1FreqFine || id == SyloParamIds::kVco1FreqCoarse;
        const ParamId coarse = first ? SyloParamIds::kVco1FreqCoarse : SyloParamIds::kVco2FreqCoarse;
        const ParamId fine = first ? SyloParamIds::kVco1FreqFine : SyloParamIds::kVco2FreqFine;
        // If either parameter is missing, the assert fires and the tooltip stays empty.
        if (!SYLO_ASSERT(GetParameter(coarse) != 0 && GetParameter(fine) != 0))
            return {};
        std::u16string text = first ? u"VCO1 Freq" : u"VCO2 Freq";
        text += u": ";
        text += GetDisplayText(coarse);
        text += u" ";
        text += UnitLabels::GetText(ParameterDescriptors::GetDescriptor(coarse).mUnitLabel);
        text += u",";
        text += GetDisplayText(fine);
        text += u" ";
        text += UnitLabels::GetText(ParameterDescriptors::GetDescriptor(fine).mUnitLabel);
        return text;
    }

    const ParamId firstCell = SyloParamIds::kFirstVoiceProgrammerCell;
    // Every board's cells lie in one contiguous id range of kNumBoards times
    // kNumVoiceProgrammerParams ids.
    const ParamId lastCell = firstCell + SyloParamIds::kNumBoards * SyloParamIds::kNumVoiceProgrammerParams - 1;
    if (id >= firstCell && id <= lastCell)
    {
        // The cell's offset within its board selects the assign parameter. With six params per
        // board, offset 7 gives k = 1.
        const uint32_t k = (id - firstCell) % SyloParamIds::kNumVoiceProgrammerParams;
        const ParamId destination = InternalParamIds::kVoiceProgrammerAssignParam + k;
        BaseParameter* destinationParam = GetParameter(destination);
        if (!SYLO_ASSERT(destinationParam != 0))
            return {};
        // The three coarse-tuning destinations show semitones.
        const float index = destinationParam->GetPlainValue();
        // The plain value is the destination's index. Indexes 0, 1 and 4 use the multi-timbral
        // coarse GUI mapping; all others use mapping 0.
        const bool coarse = index == 0.0f || index == 1.0f || index == 4.0f;
        std::u16string text = GetDisplayText(destination);
        text += u" : ";
        text += GetDisplayText(id, coarse ? SyloGuiMappingKinds::kMultiTimbralCoarse : 0);
        return text;
    }
    // Every other parameter gets the base tooltip.
    return JucedController::GetParamTooltipText(id);
}
} // namespace Sylo
