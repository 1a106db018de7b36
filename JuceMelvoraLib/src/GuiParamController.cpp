/*
 * Connects editor widgets to parameters. A GuiParamController registers with the host as a GUI
 * listener of its bound parameter, which gives it its own change source, and as a plain listener
 * on each of the three MIDI-assign parameters other than the bound one; notifications are then
 * routed to the widget's virtual hooks. The destructor and SetParamId undo exactly what the
 * constructor registered. A GuiParamView asks the host for its parameter once and passes on that
 * parameter's display value of one kind.
 */
#include "JuceMelvoraLib/src/GuiParamController.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/BaseParameter.h"

namespace Sylo
{
namespace
{
// The assignment parameters every editing binding follows, in the order it registers with them.
constexpr ParamId kAssignIds[3] = {InternalParamIds::kMidiAssignSelectedParam, InternalParamIds::kMidiAssignmentChanged,
                                   InternalParamIds::kMidiAssignMode};

bool IsAssignId(ParamId id)
{
    for (ParamId assignId : kAssignIds)
        if (assignId == id)
            return true;
    return false;
}

float FloatOf(const ParamValue& value)
{
    return value.GetFloat(); // reports a value of another type and gives 0
}
} // namespace

GuiParamController::GuiParamController(ParamManagerInterface* host, ParamId id) : mHost(host), mId(id), mSource(0)
{
    // The returned source tags this binding's own writes, so OnParamChanged can drop them when
    // they echo back.
    mSource = mHost->AddGuiListener(mId, this);
    // A binding of an assign parameter itself is on that parameter's list once, not twice.
    for (ParamId assignId : kAssignIds)
        if (assignId != mId)
            if (BaseParameter* param = mHost->GetParameter(assignId))
                param->AddListener(this);
}

GuiParamController::~GuiParamController()
{
    mHost->RemoveGuiListener(mId, this);
    for (ParamId assignId : kAssignIds)
        if (assignId != mId)
            if (BaseParameter* param = mHost->GetParameter(assignId))
                param->RemoveListener(this);
}

void GuiParamController::OnParamChanged(ParamId changedId, const ParamValue& value, uint32_t source)
{
    // This check comes first, so a write from this binding never reaches any hook, not even one
    // for an assign parameter.
    if (source == mSource)
        return;
    if (changedId == mId)
    {
        OnValueChanged(value);
        return;
    }
    if (changedId == InternalParamIds::kMidiAssignMode)
    {
        SetMidiAssignMode(FloatOf(value) > 0.0f);
        return;
    }
    if (changedId == InternalParamIds::kMidiAssignSelectedParam)
    {
        SetSelectedForMidiAssign(value.GetUInt() == mId);
        return;
    }
    // Only an assignment change whose value names this binding's id refreshes it; the host's -1
    // means no controller number is assigned.
    if (changedId == InternalParamIds::kMidiAssignmentChanged && value.GetUInt() == mId)
    {
        const int32_t cc = mHost->GetCcAssignedToParam(mId);
        ShowMidiCc(cc, cc != -1);
    }
}

void GuiParamController::SelectForMidiAssign(bool clear)
{
    mHost->SelectParamForMidiAssign(mId, clear);
}

void GuiParamController::SetParamId(ParamId newId)
{
    mHost->RemoveGuiListener(mId, this);
    // The old id is no longer the bound one: if it is an assign parameter, this binding now
    // follows it as the constructor would have.
    if (IsAssignId(mId))
        if (BaseParameter* param = mHost->GetParameter(mId))
            param->AddListener(this);
    // A new bound assign id is heard through the GUI listener, so it is dropped from the plain
    // list to avoid a second notification.
    if (IsAssignId(newId))
        if (BaseParameter* param = mHost->GetParameter(newId))
            param->RemoveListener(this);
    // mId is set only after registering, so the removal above still used the old id.
    mSource = mHost->AddGuiListener(newId, this);
    mId = newId;
    OnValueChanged(GetCurrentValue());
}

ParamValue GuiParamController::GetCurrentValue() const
{
    BaseParameter* param = mHost->GetParameter(mId);
    if (!SYLO_ASSERT(param != 0))
        return ParamValue(0.0f);
    return param->GetValue();
}

GuiParamView::GuiParamView(ParamManagerInterface* host, ParamId id, int32_t kind)
    : mId(id), mParameter(host->GetParameter(id)), mHost(host), mKind(kind)
{
    mHost->AddListener(mId, this);
}

GuiParamView::~GuiParamView()
{
    mHost->RemoveListener(mId, this);
}

void GuiParamView::OnParamChanged(ParamId changedId, const ParamValue&, uint32_t)
{
    // mParameter is looked up once at construction; if the id had no parameter then, every change
    // is ignored.
    if (changedId != mId || mParameter == nullptr)
        return;
    OnDisplayValueChanged(mParameter->GetDisplayValue(mKind));
}
} // namespace Sylo
