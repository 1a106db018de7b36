#pragma once
// The sound panels of the front: voice section, slow oscillators, keyboard modifiers, effect strip
// and master column. The leaf panels create their widgets from the front layout table (the same
// rows the artwork's labels and scales come from); the others only place their sub-panels. The
// panels draw nothing: the main panel's background lies under them.
#include "JuceMelvoraLib/src/GuiParamController.h"
#include "WrapperLib/src/VST3/ParameterListener.h"
#include "src/StaticLib/View/SyloFrontLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace Sylo
{
class BaseParameter;
class SyloOnOffToggleView;

// A panel holding the widgets of one group of layout rows, in their order.
class SyloLeafPanel : public juce::Component
{
public:
    SyloLeafPanel(ParamManagerInterface* host, SyloFrontPanel panel);
    ~SyloLeafPanel() override;

    int GetWidgetCount() const { return static_cast<int>(mWidgets.size()); }
    juce::Component* GetWidget(int index) const { return mWidgets[static_cast<size_t>(index)].get(); }
    // The first widget bound to a parameter (the coarse one for a tuning knob).
    juce::Component* FindWidget(ParamId id) const;

protected:
    ParamManagerInterface* mHost;
    std::vector<std::unique_ptr<juce::Component>> mWidgets;
    std::vector<ParamId> mWidgetIds;
};

// Shows the free-running rate knob while the sync parameter is 0 and the tempo-synced twin
// otherwise.
class SyloSyncSwapPanel : public SyloLeafPanel, public ParameterListener
{
public:
    SyloSyncSwapPanel(ParamManagerInterface* host, SyloFrontPanel panel, ParamId syncId, ParamId freeId,
                      ParamId syncedId);
    ~SyloSyncSwapPanel() override;
    void OnParamChanged(ParamId id, const ParamValue& value, uint32_t source) override;

private:
    void ShowSynced(bool synced);

    BaseParameter* mSyncParam;
    juce::Component* mFree;
    juce::Component* mSynced;
};

class SyloOscPanel : public SyloLeafPanel
{
public:
    explicit SyloOscPanel(ParamManagerInterface* host) : SyloLeafPanel(host, SyloFrontPanel::kOsc) {}
};
class SyloFilterPanel : public SyloLeafPanel
{
public:
    explicit SyloFilterPanel(ParamManagerInterface* host) : SyloLeafPanel(host, SyloFrontPanel::kFilter) {}
};
class SyloEnvEtcPanel : public SyloSyncSwapPanel
{
public:
    explicit SyloEnvEtcPanel(ParamManagerInterface* host) : SyloSyncSwapPanel(host, SyloFrontPanel::kEnvEtc, 25, 24, 26) {}
};
class SyloSubOscPanel : public SyloLeafPanel
{
public:
    explicit SyloSubOscPanel(ParamManagerInterface* host) : SyloLeafPanel(host, SyloFrontPanel::kSubOsc) {}
};
class SyloLfo2Panel : public SyloSyncSwapPanel
{
public:
    explicit SyloLfo2Panel(ParamManagerInterface* host) : SyloSyncSwapPanel(host, SyloFrontPanel::kLfo2, 36, 33, 34) {}
};
class SyloArpeggioPanel : public SyloSyncSwapPanel
{
public:
    explicit SyloArpeggioPanel(ParamManagerInterface* host)
        : SyloSyncSwapPanel(host, SyloFrontPanel::kArpeggio, 41, 42, 43)
    {
    }
};
class SyloMasterTunePanel : public SyloLeafPanel
{
public:
    explicit SyloMasterTunePanel(ParamManagerInterface* host) : SyloLeafPanel(host, SyloFrontPanel::kMasterTune) {}
};
class SyloPortamentoPanel : public SyloLeafPanel
{
public:
    explicit SyloPortamentoPanel(ParamManagerInterface* host) : SyloLeafPanel(host, SyloFrontPanel::kPortamento) {}
};
class SyloMasterVolPanel : public SyloLeafPanel
{
public:
    explicit SyloMasterVolPanel(ParamManagerInterface* host) : SyloLeafPanel(host, SyloFrontPanel::kMasterVol) {}
};

// The effect strip: clicking an effect's title opens the top panel on that effect's page.
class SyloFXPanel : public SyloLeafPanel
{
public:
    explicit SyloFXPanel(ParamManagerInterface* host);
    ~SyloFXPanel() override;
    void mouseDown(const juce::MouseEvent& event) override;
    // The page a click at (x, y) selects, -1 for none.
    static int32_t PageAt(int x, int y);

private:
    std::unique_ptr<OwnableGuiParamController<SyloFXPanel>> mTopPanelWriter;
    std::unique_ptr<OwnableGuiParamController<SyloFXPanel>> mPageWriter;
};

class SyloQormPanel : public juce::Component
{
public:
    explicit SyloQormPanel(ParamManagerInterface* host);
    ~SyloQormPanel() override;
    void resized() override;

    SyloOscPanel mOsc;
    SyloFilterPanel mFilter;
    SyloEnvEtcPanel mEnvEtc;
    std::unique_ptr<SyloOnOffToggleView> mNoteLamp;
};

class SyloSlowOscPanel : public juce::Component
{
public:
    explicit SyloSlowOscPanel(ParamManagerInterface* host);
    void resized() override;

    SyloSubOscPanel mSubOsc;
    SyloLfo2Panel mLfo2;
};

class SyloKbModPanel : public juce::Component
{
public:
    explicit SyloKbModPanel(ParamManagerInterface* host);
    void resized() override;

    SyloArpeggioPanel mArpeggio;
    SyloPortamentoPanel mPortamento;
    SyloMasterTunePanel mMasterTune;
};

class SyloMasterCtrlsPanel : public juce::Component
{
public:
    explicit SyloMasterCtrlsPanel(ParamManagerInterface* host);
    void resized() override;

    SyloMasterVolPanel mMasterVol;
};
} // namespace Sylo
