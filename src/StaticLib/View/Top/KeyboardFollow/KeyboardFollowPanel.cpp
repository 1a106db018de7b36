/*
 * Builds the keyboard-follow tile: an on/off toggle, the curve editor inside a viewport without
 * scrollbars, a keyboard strip that scrolls that viewport, two octave buttons and six row buttons.
 * The panel is the listener for every button. Octave clicks go to the strip, and row clicks select
 * the editor's row. A row's clear request reaches the editor's ClearRow. The destructor detaches
 * listeners and the strip link before it releases the children.
 */
#include "src/StaticLib/View/Top/KeyboardFollow/KeyboardFollowPanel.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/BaseParameter.h"
#include "WrapperLib/src/Preset/UnicodeString.h"
#include "src/StaticLib/SyloParamIds.h"
#include "src/StaticLib/View/SyloColours.h"
#include "src/StaticLib/View/SyloImages.h"
#include "src/StaticLib/View/Top/KeyboardFollow/KeyboardFollowCourbeComponent.h"
#include "src/StaticLib/View/Top/KeyboardFollow/KeyboardTouchesComponent.h"
#include "src/StaticLib/View/Widgets/SyloOnOffToggle.h"

namespace Sylo
{

KeyboardFollowPanel::KeyboardFollowPanel(ParamManagerInterface* host)
    : mHost(host), mBackground(SyloImages::Load(SyloImageId::kKbFollowBackground))
{
    setName("KeyboardFollowPanel");
    const SyloImageData on = SyloImages::Get(SyloImageId::kSmallToggleOn);
    const SyloImageData off = SyloImages::Get(SyloImageId::kSmallToggleOff);
    mOnOff = std::make_unique<SyloOnOffToggle>(host, SyloParamIds::kKbdFollowOnOff, on.mData, on.mSize, off.mData,
                                               off.mSize, true);
    addAndMakeVisible(*mOnOff);

    mCurve = std::make_unique<KeyboardFollowCourbeComponent>(host, KbdFollowGeometry::kEditorWidth);
    mViewport = std::make_unique<juce::Viewport>("KeyboardFollowViewport");
    // Passing false means the viewport does not own the editor, so mCurve must outlive it; the
    // destructor resets mViewport before mCurve.
    mViewport->setViewedComponent(mCurve.get(), false);
    mViewport->setScrollBarsShown(false, false);
    addAndMakeVisible(*mViewport);

    mStrip = std::make_unique<KeyboardTouchesComponent>(mViewport.get());
    mCurve->SetKeyboardStrip(mStrip.get());
    addAndMakeVisible(*mStrip);
    // The strip's label band lies over the curve's bottom rows and lets the mouse through.
    mViewport->toBehind(mStrip.get());

    mOctaveDown = std::make_unique<KbdSwitchOctaveButton>(1);
    mOctaveUp = std::make_unique<KbdSwitchOctaveButton>(0);
    mOctaveDown->addListener(this);
    mOctaveUp->addListener(this);
    addAndMakeVisible(*mOctaveDown);
    addAndMakeVisible(*mOctaveUp);

    // setSize may skip resized when the size does not change, so layout is forced here before the
    // strip's scroll position is set against it.
    setSize(kWidth, kHeight);
    resized();
    mStrip->SetScrollPosition(KbdFollowGeometry::KeyboardWidth() * kStartProportion);

    for (int32_t k = 0; k < kRows; ++k)
    {
        auto& button = mRowButtons[static_cast<size_t>(k)];
        // Row k uses the assign and on/off ids offset by k. The panel is passed twice, as click
        // listener and as row listener, and both are removed in the destructor.
        button = SyloMultiTimbralParamButton::MakeRow(host, InternalParamIds::kKbdFollowAssignParam + static_cast<ParamId>(k),
                                                      SyloParamIds::kFirstKbdFollowParamOnOff + static_cast<ParamId>(k), k, this, this);
        button->setBounds(4, 26 + 20 * k, 82, 19);
        addAndMakeVisible(*button);
    }
    // Marks row 0 without a click, matching the editor's selected row, which starts at 0.
    mRowButtons[0]->setToggleState(true, juce::dontSendNotification);
}

KeyboardFollowPanel::~KeyboardFollowPanel()
{
    // Every button is detached before any is destroyed.
    for (auto& button : mRowButtons)
    {
        button->removeListener(this);
        button->RemoveRowListener(this);
    }
    for (auto& button : mRowButtons)
        button.reset();
    // The editor keeps a raw pointer to the strip, so the pointer is cleared before mStrip is
    // reset.
    mCurve->SetKeyboardStrip(nullptr);
    mOctaveDown->removeListener(this);
    mOctaveUp->removeListener(this);
    mOctaveUp.reset();
    mOctaveDown.reset();
    mStrip.reset();
    mViewport.reset();
    mCurve.reset();
    mOnOff.reset();
}

void KeyboardFollowPanel::resized()
{
    // mOctaveUp is built after mOnOff, mCurve, mViewport and mStrip, so once it exists all of them
    // can be laid out.
    if (mOctaveUp == nullptr)
        return; // not built yet
    mOnOff->setTopLeftPosition(5, 3);
    mCurve->setSize(KbdFollowGeometry::kEditorWidth, KbdFollowGeometry::kEditorHeight);
    mStrip->setBounds(96, 141, KeyboardTouchesComponent::kWidth, KeyboardTouchesComponent::kHeight);
    mViewport->setBounds(96, 25, 340, KbdFollowGeometry::kEditorHeight);
    mOctaveDown->setTopLeftPosition(83, 21);
    mOctaveUp->setTopLeftPosition(434, 21);
}

void KeyboardFollowPanel::paint(juce::Graphics& g)
{
    if (mBackground.isValid())
        g.drawImageAt(mBackground, 0, 0);
}

void KeyboardFollowPanel::buttonClicked(juce::Button* button)
{
    if (button == mOctaveDown.get())
        mStrip->OctaveDown();
    else if (button == mOctaveUp.get())
        mStrip->OctaveUp();
    else if (const int32_t row = RowOf(button); row >= 0)
        mCurve->SelectRow(row);
    else
        SYLO_ASSERT(!"a button that is not one of the keyboard-follow tile's");
}

int32_t KeyboardFollowPanel::RowOf(const juce::Button* button) const
{
    for (int32_t k = 0; k < kRows; ++k)
        if (mRowButtons[static_cast<size_t>(k)].get() == button)
            return k;
    return -1;
}

void KeyboardFollowPanel::OnRowCleared(SyloMultiTimbralParamButton* button)
{
    const int32_t row = RowOf(button);
    // A clear is forwarded only for a button found among the six rows.
    if (SYLO_ASSERT(row >= 0))
        ClearRow(row);
}

void KeyboardFollowPanel::ClearRow(int32_t row)
{
    mCurve->ClearRow(row);
}
} // namespace Sylo
