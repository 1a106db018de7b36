#pragma once
// The binding of an editing widget to one parameter: it owns the widget's change source (its own
// writes do not come back to it), passes on changes of its parameter, and follows MIDI-assign mode.
// Notifications arrive on the thread that changed the value.
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/VST3/ParamManagerInterface.h"
#include "WrapperLib/src/VST3/ParameterListener.h"

#include <cstdint>

namespace Sylo
{
class GuiParamController : public ParameterListener
{
public:
    GuiParamController(ParamManagerInterface* host, ParamId id);
    ~GuiParamController() override;
    GuiParamController(const GuiParamController&) = delete;
    GuiParamController& operator=(const GuiParamController&) = delete;

    // Dispatch, first match decides: own source ignored; the bound id -> OnValueChanged; the assign
    // mode -> SetMidiAssignMode; the selected parameter -> SetSelectedForMidiAssign; an assignment
    // change naming the bound id -> ShowMidiCc; anything else ignored.
    void OnParamChanged(ParamId changedId, const ParamValue& value, uint32_t source) override;

    virtual void SelectForMidiAssign(bool clear);
    // The bound parameter changed through somebody else.
    virtual void OnValueChanged(const ParamValue& value) = 0;
    virtual void SetMidiAssignMode(bool on) = 0;
    virtual void SetSelectedForMidiAssign(bool selected) = 0;
    virtual void ShowMidiCc(int32_t cc, bool assigned) = 0;

    // Re-binds to another parameter with a new change source and shows its current value.
    void SetParamId(ParamId newId);

    ParamId GetParamId() const { return mId; }
    uint32_t GetSource() const { return mSource; }
    ParamManagerInterface* GetHost() const { return mHost; }

    // The current value of the bound parameter (a float 0 when it has none).
    ParamValue GetCurrentValue() const;

private:
    ParamManagerInterface* mHost;
    ParamId mId;
    uint32_t mSource;
};

// A binding owned by a panel or composite component instead of derived from, forwarding value
// changes to a member function of its owner. Without owner or handler it only gives its owner a
// change source of its own for writing the parameter.
template <typename T>
class OwnableGuiParamController : public GuiParamController
{
public:
    using Handler = void (T::*)(ParamId, const ParamValue&);

    OwnableGuiParamController(ParamManagerInterface* host, ParamId id, T* owner = nullptr, Handler handler = nullptr)
        : GuiParamController(host, id), mOwner(owner), mHandler(handler)
    {
        OnValueChanged(GetCurrentValue());
    }

    void OnValueChanged(const ParamValue& value) override
    {
        if (mOwner != nullptr && mHandler != nullptr)
            (mOwner->*mHandler)(GetParamId(), value);
    }
    void SetMidiAssignMode(bool) override {}
    void SetSelectedForMidiAssign(bool) override {}
    void ShowMidiCc(int32_t, bool) override {}

private:
    T* mOwner;
    Handler mHandler;
};

// A read-only binding that receives the parameter's display value of one kind (0 the default
// mapping, -1 the plain value as a float, -2 the raw stored value, or a mapping kind).
class GuiParamView : public ParameterListener
{
public:
    GuiParamView(ParamManagerInterface* host, ParamId id, int32_t kind);
    ~GuiParamView() override;
    GuiParamView(const GuiParamView&) = delete;
    GuiParamView& operator=(const GuiParamView&) = delete;

    void OnParamChanged(ParamId changedId, const ParamValue& value, uint32_t source) override;
    virtual void OnDisplayValueChanged(const ParamValue& displayValue) = 0;

    ParamId GetParamId() const { return mId; }

private:
    ParamId mId;
    BaseParameter* mParameter;
    ParamManagerInterface* mHost;
    int32_t mKind;
};

template <typename T>
class OwnableGuiParamView : public GuiParamView
{
public:
    using Handler = void (T::*)(const ParamValue&);

    OwnableGuiParamView(ParamManagerInterface* host, ParamId id, int32_t kind, T* owner, Handler handler)
        : GuiParamView(host, id, kind), mOwner(owner), mHandler(handler)
    {
    }

    void OnDisplayValueChanged(const ParamValue& displayValue) override
    {
        if (mOwner != nullptr && mHandler != nullptr)
            (mOwner->*mHandler)(displayValue);
    }

private:
    T* mOwner;
    Handler mHandler;
};
} // namespace Sylo
