/*
 * Builds the instrument's front. It creates the five sound panels and the keyboard as children
 * over a background image stretched to its size, and places them from the layout table when
 * resized. It also turns clicks on its own surface into actions. Clicks that no child takes land
 * here, because hitTest accepts every point and the sound panels pass clicks on their empty areas
 * up to this parent.
 */
#include "src/StaticLib/View/Down/SyloMainPanel.h"

#include "WrapperLib/src/Params/BaseParameter.h"
#include "src/StaticLib/View/Down/SyloAboutPanel.h"
#include "src/StaticLib/View/Down/SyloKeyboard.h"
#include "src/StaticLib/View/Down/SyloSoundPanels.h"
#include "src/StaticLib/View/SyloFrontLayout.h"
#include "src/StaticLib/View/SyloImages.h"
#include "src/StaticLib/View/SyloViewCoords.h"

namespace Sylo
{
// With no parameter found, current stays 0 and 1 is written, opening the panel; a value of 1
// becomes 0, and 0.3 would become 0.7.
void ToggleTopPanel(ParamManagerInterface* host, uint32_t source)
{
    float current = 0.0f;
    if (BaseParameter* param = host->GetParameter(InternalParamIds::kTopPanelOpen))
        current = param->GetValue().GetFloat();
    host->SetParamValue(source, InternalParamIds::kTopPanelOpen, ParamValue(1.0f - current));
}

SyloMainPanel::SyloMainPanel(ParamManagerInterface* host)
    : mHost(host), mBackground(SyloImages::Load(SyloImageId::kMainBackground))
{
    setOpaque(true);
    mTopPanelWriter = std::make_unique<OwnableGuiParamController<SyloMainPanel>>(host, InternalParamIds::kTopPanelOpen);
    // The sound panels and the keyboard in front of the background; the about box above them all.
    mQorm = std::make_unique<SyloQormPanel>(host);
    mSlowOsc = std::make_unique<SyloSlowOscPanel>(host);
    mKbMod = std::make_unique<SyloKbModPanel>(host);
    mFx = std::make_unique<SyloFXPanel>(host);
    mMasterCtrls = std::make_unique<SyloMasterCtrlsPanel>(host);
    mKeyboard = std::make_unique<SyloKeyboard>(host);
    // Children added later paint above earlier ones, so the keyboard lies over the sound panels.
    for (juce::Component* c : std::initializer_list<juce::Component*>{mQorm.get(), mSlowOsc.get(), mKbMod.get(),
                                                                     mFx.get(), mMasterCtrls.get(), mKeyboard.get()})
        addAndMakeVisible(c);
    // The about box is added last but hidden, so it starts invisible and, once shown, sits above
    // every other child.
    mAbout = std::make_unique<SyloAboutPanel>();
    addChildComponent(*mAbout);
}

// Releases the children in reverse order of creation, about box first and the writer last, before
// the background and the Component base are destroyed.
SyloMainPanel::~SyloMainPanel()
{
    mAbout.reset();
    mKeyboard.reset();
    mMasterCtrls.reset();
    mFx.reset();
    mKbMod.reset();
    mSlowOsc.reset();
    mQorm.reset();
    mTopPanelWriter.reset();
}

namespace
{
// A rectangle of the layout table stored as width, height, x, y or as x, y, width, height.
juce::Rectangle<int> Whxy(int32_t first)
{
    // For first = 23 this reads entries 25 and 26 as x and y, and entries 23 and 24 as width and
    // height.
    return {SyloViewCoords::Get(first + 2), SyloViewCoords::Get(first + 3), SyloViewCoords::Get(first),
            SyloViewCoords::Get(first + 1)};
}
juce::Rectangle<int> Xywh(int32_t first)
{
    return {SyloViewCoords::Get(first), SyloViewCoords::Get(first + 1), SyloViewCoords::Get(first + 2),
            SyloViewCoords::Get(first + 3)};
}
} // namespace

void SyloMainPanel::resized()
{
    mQorm->setBounds(Whxy(23));
    mSlowOsc->setBounds(Whxy(19));
    mKbMod->setBounds(Whxy(31));
    mFx->setBounds(Whxy(27));
    mMasterCtrls->setBounds(Xywh(107));
    mKeyboard->setBounds(Whxy(35));
    mAbout->setBounds(0, 0, getWidth(), getHeight());
}

void SyloMainPanel::mouseDown(const juce::MouseEvent& event)
{
    const int x = event.getPosition().x;
    const int y = event.getPosition().y;
    // The rim test wins over the badge test: a click at or above the rim's bottom edge only
    // toggles.
    if (y <= SyloFrontLayout::kMainRimBottom)
    {
        ToggleTopPanel(mHost, mTopPanelWriter->GetSource());
        return;
    }
    const SyloRect badge = SyloFrontLayout::kAboutBadge;
    // x > mX - 1 includes the left edge and x < mX + mW excludes the right, so for mX 10 and mW 5
    // columns 10..14 hit; rows work the same way.
    if (x > badge.mX - 1 && x < badge.mX + badge.mW && y > badge.mY - 1 && y < badge.mY + badge.mH)
        ShowAboutBox();
}

void SyloMainPanel::ShowAboutBox()
{
    mAbout->setVisible(true);
    mAbout->toFront(false);
}

void SyloMainPanel::paint(juce::Graphics& g)
{
    if (mBackground.isValid())
        g.drawImage(mBackground, 0, 0, getWidth(), getHeight(), 0, 0, mBackground.getWidth(), mBackground.getHeight());
}
} // namespace Sylo
