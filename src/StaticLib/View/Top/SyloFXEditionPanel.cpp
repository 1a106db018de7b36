/*
 * Shows the three effect pages as tiles of a group and opens the page named by the "Currently open
 * FX" parameter. The panel owns the pages, and the group only refers to them. Value changes arrive
 * in OnDisplayValueChanged and are applied on the message thread.
 */
#include "src/StaticLib/View/Top/SyloFXEditionPanel.h"

#include "WrapperLib/src/Params/BaseParameter.h"
#include "src/StaticLib/View/SyloImages.h"
#include "src/StaticLib/View/Top/FxEdit/SyloFxEditPanel.h"

namespace Sylo
{
SyloFXEditionPanel::SyloFXEditionPanel(ParamManagerInterface* host)
    : GuiParamView(host, InternalParamIds::kCurrentlyOpenFx, BaseParameter::kDisplayPlainValue),
      mTitleStrip(SyloImages::Load(SyloImageId::kFxTitleStrip))
{
    setName("SyloFXEditionPanel");
    mDisto = std::make_unique<SyloDistoEditPanel>(host);
    mDelay = std::make_unique<SyloDelayEditPanel>(host);
    mChorus = std::make_unique<SyloChorusEditPanel>(host);
    mGroup = std::make_unique<MelvoraTileGroup<3>>();
    // The tile order is distortion, chorus, delay, so page index 1 opens the chorus.
    juce::Component* pages[3] = {mDisto.get(), mChorus.get(), mDelay.get()};
    for (int32_t i = 0; i < 3; ++i)
    {
        mGroup->SetTile(i, pages[i]);
        mGroup->addAndMakeVisible(*pages[i]);
    }
    // The distortion page starts expanded.
    mGroup->SetExpandedIndex(0);
    addAndMakeVisible(*mGroup);
}

SyloFXEditionPanel::~SyloFXEditionPanel()
{
    // The group goes first: its tiles are the pages, which it only refers to.
    mGroup.reset();
    mDelay.reset();
    mChorus.reset();
    mDisto.reset();
}

void SyloFXEditionPanel::OnDisplayValueChanged(const ParamValue& value)
{
    // The plain value is the page index; anything outside the three pages (a NaN too) is ignored.
    const float x = value.GetFloat();
    if (!(x > -1.0f && x < 3.0f))
        return;
    // Truncation toward zero maps -0.5 to page 0 and 2.9 to page 2.
    const int32_t page = static_cast<int32_t>(x);
    // On the thread that holds the message manager lock the tile opens at once. Otherwise the
    // change is posted there, and the SafePointer drops it if the panel is gone.
    if (juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager())
    {
        mGroup->ExpandTile(page);
        return;
    }
    juce::Component::SafePointer<SyloFXEditionPanel> safe(this);
    juce::MessageManager::callAsync([safe, page] {
        if (safe != nullptr)
            safe->mGroup->ExpandTile(page);
    });
}

void SyloFXEditionPanel::paint(juce::Graphics& g)
{
    if (mTitleStrip.isValid())
        g.drawImageAt(mTitleStrip, 1, 1);
}

void SyloFXEditionPanel::resized()
{
    // The group sits right of the title strip, 340 wide and at full height.
    mGroup->setBounds(18, 0, 340, getHeight());
}
} // namespace Sylo
