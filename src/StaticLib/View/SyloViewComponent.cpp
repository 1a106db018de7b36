/*
 * Builds the editor's root component from the top, main and tuning/sound-design panels, and runs
 * the top panel's open and close movement on two timers. SetOpen starts a movement of kLastStep
 * ticks. timerCallback counts mStep up or down, paint uses that step to slide the two plates, and
 * the ComponentAnimator slides the top panel between its hidden and open places. Height changes
 * reach the listener through SetHeightAndNotify. A request made during a movement waits in
 * mPendingOpen until OnMovementEnded applies it.
 */
#include "src/StaticLib/View/SyloViewComponent.h"

#include "src/StaticLib/View/Down/SyloMainPanel.h"
#include "src/StaticLib/View/SyloImages.h"
#include "src/StaticLib/View/SyloTuningAndSdPanel.h"
#include "src/StaticLib/View/SyloViewCoords.h"
#include "src/StaticLib/View/Top/SyloTopPanel.h"

namespace Sylo
{
namespace
{
// Every coordinate below is a slot of the process-wide layout table; for example G(12), G(13),
// G(10) and G(11) read 16, 5, 877 and 251.
const auto G = SyloViewCoords::Get;

juce::Rectangle<int> TopPanelOpenPlace()
{
    return {G(12), G(13), G(10), G(11)};
}

// Just below its open place, behind the front's top edge.
juce::Rectangle<int> TopPanelHiddenPlace()
{
    // The open rectangle moved down by its own height of 251, so y 5 becomes 256.
    return {G(12), G(13) + G(11), G(10), G(11)};
}
} // namespace

SyloViewComponent::SyloViewComponent(ParamManagerInterface* host, bool open, SyloViewCompListener* listener)
    : mHost(host),
      mListener(listener),
      mOpen(open),
      mStep(open ? kLastStep : 0),
      mSeam760(SyloImages::Load(SyloImageId::kSeamStrip760)),
      mSeam909(SyloImages::Load(SyloImageId::kSeamStrip909)),
      mPlate889(SyloImages::Load(SyloImageId::kSlidePlate889)),
      mPlate899(SyloImages::Load(SyloImageId::kSlidePlate899))
{
    mTopPanel = std::make_unique<SyloTopPanel>(host);
    mMainPanel = std::make_unique<SyloMainPanel>(host);
    mTuningAndSd = std::make_unique<SyloTuningAndSdPanel>();
    // Added without being made visible; only an open start or a movement shows the top panel.
    addChildComponent(*mTopPanel);
    addAndMakeVisible(*mMainPanel);
    addAndMakeVisible(*mTuningAndSd);
    if (open)
    {
        mTopPanel->setBounds(TopPanelOpenPlace());
        mTopPanel->setVisible(true);
    }
    // The listener is notified already during construction, with 903 (open) or 652 (closed).
    SetHeightAndNotify(open ? G(7) : G(8));
}

SyloViewComponent::~SyloViewComponent()
{
    // Both timers stop and the animator is detached first, so no tick or animation callback runs
    // during teardown.
    stopTimer(kOpenTimer);
    stopTimer(kCloseTimer);
    mAnimator.removeChangeListener(this);
    mAnimator.cancelAllAnimations(false);
}

void SyloViewComponent::SetHeightAndNotify(int height)
{
    // The width is always slot 6 (909); only the height varies.
    setSize(G(6), height);
    if (mListener != nullptr)
        mListener->OnViewComponentResized();
}

void SyloViewComponent::SetOpen(bool open)
{
    // During a movement only the latest request is kept; it is applied by OnMovementEnded.
    if (IsMoving())
    {
        mPendingOpen = open ? 1 : 0;
        return;
    }
    mPendingOpen = -1;
    if (open == mOpen)
        return;
    if (open)
    {
        // Opening grows the component to 903 and sets mOpen at once, so paint draws the plates
        // from step 0; the top panel itself waits until tick 8.
        mStep = 0;
        startTimer(kOpenTimer, kTickMs);
        mOpen = true;
        SetHeightAndNotify(G(7));
    }
    else
    {
        // Closing keeps mOpen and the full height until the count reaches 0, so the plates stay
        // drawn while they slide back. The panel's 600 ms slide down starts now and fits within 16
        // ticks of 50 ms.
        mStep = kLastStep;
        startTimer(kCloseTimer, kTickMs);
        AnimateTopPanel(TopPanelHiddenPlace(), 600, 0.25, 1.0);
    }
}

void SyloViewComponent::AnimateTopPanel(juce::Rectangle<int> destination, int milliseconds, double startSpeed,
                                        double endSpeed)
{
    // Registered once, however often a movement starts.
    mAnimator.removeChangeListener(this);
    mAnimator.addChangeListener(this);
    mTopPanel->setVisible(true);
    // The real panel moves (no proxy) and ends fully opaque; its speed goes from startSpeed to
    // endSpeed.
    mAnimator.animateComponent(mTopPanel.get(), destination, 1.0f, milliseconds, false, startSpeed, endSpeed);
}

void SyloViewComponent::timerCallback(int timerId)
{
    if (timerId == kOpenTimer)
    {
        ++mStep;
        // At tick 8, 400 ms in, the panel is put just below its place and slides up over 400 ms,
        // slowing as it arrives, so it lands near the last tick at 800 ms.
        if (mStep == 8)
        {
            mTopPanel->setBounds(TopPanelHiddenPlace());
            AnimateTopPanel(TopPanelOpenPlace(), 400, 1.0, 0.25);
        }
        if (mStep >= kLastStep)
        {
            mStep = kLastStep;
            stopTimer(kOpenTimer);
            repaint();
            // The timer is already stopped, so IsMoving is false and a pending request can start
            // the other movement.
            OnMovementEnded();
            return;
        }
    }
    else if (timerId == kCloseTimer)
    {
        --mStep;
        if (mStep <= 0)
        {
            mStep = 0;
            mOpen = false;
            stopTimer(kCloseTimer);
            // Only when the count reaches 0 does the component shrink to 652 and hide the panel.
            SetHeightAndNotify(G(8));
            mTopPanel->setVisible(false);
            repaint();
            OnMovementEnded();
            return;
        }
    }
    repaint();
}

void SyloViewComponent::OnMovementEnded()
{
    if (mPendingOpen < 0)
        return;
    const bool open = mPendingOpen == 1;
    mPendingOpen = -1;
    // If the pending state equals the one just reached, SetOpen returns without moving.
    SetOpen(open);
}

void SyloViewComponent::FinishMovements()
{
    // Each call stands in for one tick. A pending reversal starts the other timer, so the loop
    // runs through it as well. The guard of 64 calls (four times 16) bounds the loop.
    for (int guard = 0; IsMoving() && guard < 4 * kLastStep; ++guard)
        timerCallback(isTimerRunning(kOpenTimer) ? kOpenTimer : kCloseTimer);
    // true puts the top panel straight at its destination instead of leaving it mid-way.
    mAnimator.cancelAllAnimations(true);
    // The top panel's tile groups move through the desktop's shared animator.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations(true);
}

void SyloViewComponent::resized()
{
    // Open: the main panel sits at y 251, below the top panel's 251 rows; closed: at y 0. It is
    // 909 × 652 in both cases.
    mMainPanel->setBounds(G(16), mOpen ? G(17) : G(18), G(14), G(15));
    // While closed, the hidden top panel is kept at its open place.
    if (!mOpen)
        mTopPanel->setBounds(TopPanelOpenPlace());
    mTuningAndSd->setBounds(G(95), G(96), G(97), G(98));
}

void SyloViewComponent::paint(juce::Graphics& g)
{
    // Nothing is drawn while closed; mOpen becomes false only when a closing movement ends.
    if (!mOpen)
        return;
    const int m = mMainPanel->getY();
    const int s = mStep;
    const int width = getWidth();
    const float plate899H = static_cast<float>(mPlate899.getHeight());
    const float plate889H = static_cast<float>(mPlate889.getHeight());
    // Each plate rises by an eighth of its height per step: the 899 plate over steps 0–8 and the
    // 889 plate over steps 4–12. At step 6, for example, the first is raised by 0.75 of its height
    // and the second by 0.25.
    const float c = s < 8 ? static_cast<float>(s) * 0.125f * plate899H : plate899H;
    const float d = s < 4 ? 0.0f : s < 12 ? static_cast<float>(s - 4) * 0.125f * plate889H : plate889H;
    if (mPlate899.isValid())
        g.drawImageAt(mPlate899, (width - mPlate899.getWidth()) / 2 - 1, static_cast<int>(static_cast<float>(m + 11) - c));
    if (mPlate889.isValid())
        g.drawImageAt(mPlate889, (width - mPlate889.getWidth()) / 2, static_cast<int>(static_cast<float>(m + 20) - d));
}

void SyloViewComponent::paintOverChildren(juce::Graphics& g)
{
    const int m = mMainPanel->getY();
    // Both seams are centred, 4 pixels above the main panel's top edge, so they follow it between
    // y 0 and 251.
    if (mSeam909.isValid())
        g.drawImageAt(mSeam909, (getWidth() - mSeam909.getWidth()) / 2, m - 4);
    if (mSeam760.isValid())
        g.drawImageAt(mSeam760, (getWidth() - mSeam760.getWidth()) / 2, m - 4);
}

void SyloViewComponent::ShowAboutBox()
{
    mMainPanel->ShowAboutBox();
}
} // namespace Sylo
