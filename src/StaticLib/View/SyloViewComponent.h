#pragma once
// The root component of the editor's scrolling area: the top, main and tuning/sound-design panels,
// and the movement that opens and closes the top panel (it slides up from behind the front and back
// down again, with the seam shadows and the sliding plates drawn around it).
#include "JuceMelvoraLib/src/JucedViewComponent.h"
#include "WrapperLib/src/VST3/ParamManagerInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Sylo
{
class SyloMainPanel;
class SyloTopPanel;
class SyloTuningAndSdPanel;

class SyloViewCompListener
{
public:
    virtual ~SyloViewCompListener() = default;
    // The root component changed its height.
    virtual void OnViewComponentResized() = 0;
};

class SyloViewComponent : public JucedViewComponent, public juce::ChangeListener, public juce::MultiTimer
{
public:
    static constexpr int kOpenTimer = 0;
    static constexpr int kCloseTimer = 1;
    static constexpr int kTickMs = 50;
    static constexpr int kLastStep = 16;

    SyloViewComponent(ParamManagerInterface* host, bool open, SyloViewCompListener* listener);
    ~SyloViewComponent() override;

    // Follows the top panel's open state. A request in the other direction while the panel moves
    // is carried out when the movement ends, so the panel always ends as last asked.
    void SetOpen(bool open);

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void ShowAboutBox() override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}
    void timerCallback(int timerId) override;

    bool IsOpen() const { return mOpen; }
    int GetStep() const { return mStep; }
    bool IsMoving() const { return isTimerRunning(kOpenTimer) || isTimerRunning(kCloseTimer); }
    // Runs the remaining ticks at once and puts the animated panel at its destination.
    void FinishMovements();

    SyloTopPanel* GetTopPanel() const { return mTopPanel.get(); }
    SyloMainPanel* GetMainPanel() const { return mMainPanel.get(); }
    SyloTuningAndSdPanel* GetTuningAndSdPanel() const { return mTuningAndSd.get(); }
    juce::ComponentAnimator& GetAnimator() { return mAnimator; }

private:
    void AnimateTopPanel(juce::Rectangle<int> destination, int milliseconds, double startSpeed, double endSpeed);
    void SetHeightAndNotify(int height);
    void OnMovementEnded();

    ParamManagerInterface* mHost;
    SyloViewCompListener* mListener;
    bool mOpen = false;
    int mStep = 0;
    int mPendingOpen = -1; // -1 none, else the open state asked for during a movement
    std::unique_ptr<SyloTopPanel> mTopPanel;
    std::unique_ptr<SyloMainPanel> mMainPanel;
    std::unique_ptr<SyloTuningAndSdPanel> mTuningAndSd;
    juce::ComponentAnimator mAnimator;
    juce::Image mSeam760;
    juce::Image mSeam909;
    juce::Image mPlate889;
    juce::Image mPlate899;
};
} // namespace Sylo
