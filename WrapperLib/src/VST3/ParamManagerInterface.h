#pragma once
// The controller's parameter service, used by the editor and the preset manager: values with
// their change source, listeners, edit brackets, MIDI-controller assignment and tooltips.
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/Params/ParamValue.h"

#include <cstdint>

namespace juce
{
class Component;
}

namespace Sylo
{
class BaseParameter;
class ParameterListener;

class ParamManagerInterface
{
public:
    virtual ~ParamManagerInterface() = default;

    virtual void BeginEdit(ParamId id) = 0;
    virtual void EndEdit(ParamId id) = 0;
    // The one path of every change that does not come from a state restore.
    virtual void SetParamValue(uint32_t source, ParamId id, const ParamValue& value) = 0;
    virtual void StartGroupEdit() = 0;
    virtual void FinishGroupEdit() = 0;

    // MIDI learning: selects the parameter that the next moved controller is assigned to
    // (clear: removes its assignment instead).
    virtual void SelectParamForMidiAssign(ParamId id, bool clear) = 0;
    virtual bool IsMidiAssignModeOn() = 0;
    // The assignment slot (0..127 controllers, 128 aftertouch, 129 pitch bend) that holds the
    // parameter, or -1.
    virtual int32_t GetCcAssignedToParam(ParamId id) = 0;
    // Puts the parameter into a slot 0..129, or (slot -1) removes it from its slot.
    virtual bool AssignMidiCc(ParamId id, int32_t slot) = 0;

    virtual void ShowParamTooltip(ParamId id, juce::Component* component) = 0;
    // Called before the first tooltip of a gesture.
    virtual void BeginTooltip(ParamId id, juce::Component* component) = 0;
    virtual void ScheduleTooltipHide(ParamId id) = 0;

    // Adds an editor listener and returns the change source that its own changes carry.
    virtual uint32_t AddGuiListener(ParamId id, ParameterListener* listener) = 0;
    virtual void RemoveGuiListener(ParamId id, ParameterListener* listener) = 0;
    virtual void AddListener(ParamId id, ParameterListener* listener) = 0;
    virtual void RemoveListener(ParamId id, ParameterListener* listener) = 0;
    // The parameter object of a VST or internal id, or none.
    virtual BaseParameter* GetParameter(ParamId id) = 0;
};
} // namespace Sylo
