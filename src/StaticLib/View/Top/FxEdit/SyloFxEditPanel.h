#pragma once
// The effect edit pages of the top panel's effect accordion: overdrive, chorus and delay, each a
// 340x164 page whose top 22 rows (title bar and on/off toggle) stay visible when it is collapsed.
// The chorus and delay pages swap their free-running rate knobs for the tempo-synced ones, and the
// delay's link makes its right-channel knobs edit the left-channel parameters.
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/VST3/ParamManagerInterface.h"
#include "WrapperLib/src/VST3/ParameterListener.h"
#include "src/StaticLib/View/SyloImageCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace Sylo
{
class BaseParameter;
class SyloFxKnob;
class SyloFxSlider;
class SyloOnOffToggle;

class SyloFxEditPanel : public juce::Component, public ParameterListener
{
public:
    static constexpr int32_t kWidth = 340;
    static constexpr int32_t kHeight = 164;
    // Every page's on/off toggle sits in its title bar here.
    static constexpr int32_t kOnOffX = 5;
    static constexpr int32_t kOnOffY = 3;
    static constexpr double kSyncedStep = 1.0 / 16.0;

    SyloFxEditPanel(int32_t pageIndex, ParamManagerInterface* host, SyloImageId background);
    ~SyloFxEditPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void OnParamChanged(ParamId, const ParamValue&, uint32_t) override {}

    int32_t GetPageIndex() const { return mPageIndex; }
    // The widget created for a parameter (the first one, in creation order).
    juce::Component* FindWidget(ParamId createdFor) const;
    SyloFxKnob* Knob(ParamId createdFor) const;
    SyloFxSlider* GetFader() const { return mFader; }
    SyloOnOffToggle* GetOnOff() const { return mOnOff; }

protected:
    SyloFxKnob* AddKnob(ParamId id, int x, int y, double step = 0.0, bool hidden = false);
    SyloOnOffToggle* AddToggle(ParamId id, int x, int y);
    void AddFader(ParamId id);
    void AddOnOff(ParamId id);
    void AddWidget(std::unique_ptr<juce::Component> widget, ParamId id, bool hidden);
    // Sets the page's bounds from its four layout slots.
    void PlaceFromLayout(int32_t firstSlot);
    // Listens to a parameter object until destruction.
    void Listen(ParamId id);
    // Runs a change of the page on the GUI thread: now when called there, posted otherwise.
    void OnGuiThread(std::function<void()> change);

    ParamManagerInterface* mHost;

private:
    int32_t mPageIndex;
    juce::Image mBackground;
    std::vector<std::unique_ptr<juce::Component>> mWidgets;
    std::vector<ParamId> mWidgetIds;
    std::vector<BaseParameter*> mListened;
    SyloFxSlider* mFader = nullptr;
    SyloOnOffToggle* mOnOff = nullptr;
};

class SyloDistoEditPanel : public SyloFxEditPanel
{
public:
    explicit SyloDistoEditPanel(ParamManagerInterface* host);
};

class SyloChorusEditPanel : public SyloFxEditPanel
{
public:
    explicit SyloChorusEditPanel(ParamManagerInterface* host);
    void OnParamChanged(ParamId id, const ParamValue& value, uint32_t source) override;

private:
    juce::Component* mRate;
    juce::Component* mSyncedRate;
};

class SyloDelayEditPanel : public SyloFxEditPanel
{
public:
    static constexpr ParamId kLink = 66;
    static constexpr ParamId kSync = 68;
    explicit SyloDelayEditPanel(ParamManagerInterface* host);
    void OnParamChanged(ParamId id, const ParamValue& value, uint32_t source) override;

    SyloFxKnob* GetRightTime() const { return mRightTime; }
    SyloFxKnob* GetRightFeedback() const { return mRightFeedback; }
    SyloFxKnob* GetRightSyncedTime() const { return mRightSyncedTime; }

private:
    SyloFxKnob* mLeftSyncedTime;
    SyloFxKnob* mRightSyncedTime;
    SyloFxKnob* mLeftTime;
    SyloFxKnob* mRightTime;
    SyloFxKnob* mRightFeedback;
};
} // namespace Sylo
