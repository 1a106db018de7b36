/*
 * Builds the effect edit pages from SyloFrontLayout's rows and keeps their widgets in step with a
 * few parameters. The base constructor creates one widget per row. It keeps mWidgets and
 * mWidgetIds aligned index for index, so FindWidget and Knob can look a widget up by the parameter
 * it was made for. The chorus and delay subclasses take their knobs by those ids, place the page
 * from the layout table and Listen to their sync and link parameters. Their OnParamChanged may run
 * off the GUI thread, so each visible change goes through OnGuiThread.
 */
#include "src/StaticLib/View/Top/FxEdit/SyloFxEditPanel.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/BaseParameter.h"
#include "src/StaticLib/View/SyloFrontLayout.h"
#include "src/StaticLib/View/SyloImages.h"
#include "src/StaticLib/View/SyloViewCoords.h"
#include "src/StaticLib/View/Widgets/SyloKnob.h"
#include "src/StaticLib/View/Widgets/SyloOnOffToggle.h"

namespace Sylo
{
SyloFxEditPanel::SyloFxEditPanel(int32_t pageIndex, ParamManagerInterface* host, SyloImageId background)
    : mHost(host), mPageIndex(pageIndex), mBackground(SyloImages::Load(background))
{
    setName("SyloFxEditPanel");
    // The widgets come from the page's rows, the same rows the artwork prints their labels from, in
    // row order (later rows above earlier ones). The image decides the widget; the hidden rows are
    // the tempo-synced rates, which move in 17 positions.
    int32_t count = 0;
    const SyloWidgetPlace* rows = SyloFrontLayout::PageWidgets(pageIndex, count);
    for (int32_t i = 0; i < count; ++i)
    {
        const SyloWidgetPlace& row = rows[i];
        const ParamId id = static_cast<ParamId>(row.mParamId);
        switch (row.mImage)
        {
        // A hidden row's knob snaps to steps of 1/16 and starts invisible; every other knob keeps
        // its own range.
        case SyloImageId::kFxKnob: AddKnob(id, row.mX, row.mY, row.mHidden ? kSyncedStep : 0.0, row.mHidden); break;
        case SyloImageId::kFaderCap: AddFader(id); break;
        case SyloImageId::kChorusShapeUp:
        {
            auto shape = std::make_unique<SyloFxSwitch>(host);
            // Range 0 to 1 in steps of 1, so the chorus shape switch has two positions.
            shape->setRange(0.0, 1.0, 1.0);
            shape->setTopLeftPosition(row.mX, row.mY);
            AddWidget(std::move(shape), id, false);
            break;
        }
        case SyloImageId::kSmallToggleOff:
            // Only the toggle at the title-bar place (5, 3) becomes the page's on/off toggle,
            // which resized re-places; any other small toggle is an ordinary one.
            if (row.mX == kOnOffX && row.mY == kOnOffY)
                AddOnOff(id);
            else
                AddToggle(id, row.mX, row.mY);
            break;
        default: SYLO_ASSERT(!"an effect page row with an image no widget draws"); break;
        }
    }
}

SyloFxEditPanel::~SyloFxEditPanel()
{
    // Listeners are removed before any widget goes, so no parameter change reaches a page that is
    // being torn down.
    for (BaseParameter* parameter : mListened)
        parameter->RemoveListener(this);
    // Widgets are then destroyed newest first while the page still exists; the emptied pointers
    // are left to the vector.
    for (auto it = mWidgets.rbegin(); it != mWidgets.rend(); ++it)
        it->reset();
}

void SyloFxEditPanel::paint(juce::Graphics& g)
{
    if (mBackground.isValid())
        g.drawImageAt(mBackground, 0, 0);
}

void SyloFxEditPanel::resized()
{
    // The fader and the on/off toggle are put back at their creation places, (320, 26) and (5, 3).
    if (mFader != nullptr)
        mFader->setTopLeftPosition(320, 26);
    if (mOnOff != nullptr)
        mOnOff->setTopLeftPosition(kOnOffX, kOnOffY);
}

SyloFxKnob* SyloFxEditPanel::Knob(ParamId createdFor) const
{
    // Null when no widget was created for the id, or when that widget is not a knob.
    return dynamic_cast<SyloFxKnob*>(FindWidget(createdFor));
}

juce::Component* SyloFxEditPanel::FindWidget(ParamId createdFor) const
{
    // The two vectors stay aligned because AddWidget fills both. The id is the one given at
    // creation, so after the delay's link rebinds a knob, Knob(61) still finds the right-channel
    // time knob.
    for (size_t i = 0; i < mWidgets.size(); ++i)
        if (mWidgetIds[i] == createdFor)
            return mWidgets[i].get();
    return nullptr;
}

void SyloFxEditPanel::AddWidget(std::unique_ptr<juce::Component> widget, ParamId id, bool hidden)
{
    // A hidden widget becomes a child but stays invisible until a listener shows it.
    if (hidden)
        addChildComponent(*widget);
    else
        addAndMakeVisible(*widget);
    mWidgets.push_back(std::move(widget));
    mWidgetIds.push_back(id);
}

SyloFxKnob* SyloFxEditPanel::AddKnob(ParamId id, int x, int y, double step, bool hidden)
{
    const SyloImageData strip = SyloImages::Get(SyloImageId::kFxKnob);
    auto knob = std::make_unique<SyloFxKnob>(mHost, id, strip.mData, strip.mSize);
    knob->setSliderStyle(juce::Slider::RotaryVerticalDrag);
    // With step 0 the range is left as the knob sets it.
    if (step > 0.0)
        knob->setRange(0.0, 1.0, step);
    knob->setTopLeftPosition(x, y);
    // The raw pointer stays valid because mWidgets owns the knob until the page is destroyed.
    SyloFxKnob* raw = knob.get();
    AddWidget(std::move(knob), id, hidden);
    return raw;
}

SyloOnOffToggle* SyloFxEditPanel::AddToggle(ParamId id, int x, int y)
{
    const SyloImageData on = SyloImages::Get(SyloImageId::kSmallToggleOn);
    const SyloImageData off = SyloImages::Get(SyloImageId::kSmallToggleOff);
    auto toggle = std::make_unique<SyloOnOffToggle>(mHost, id, on.mData, on.mSize, off.mData, off.mSize, true);
    toggle->setTopLeftPosition(x, y);
    SyloOnOffToggle* raw = toggle.get();
    AddWidget(std::move(toggle), id, false);
    return raw;
}

void SyloFxEditPanel::AddFader(ParamId id)
{
    auto fader = std::make_unique<SyloFxSlider>(mHost, id);
    fader->setSliderStyle(juce::Slider::RotaryVerticalDrag);
    fader->setTopLeftPosition(320, 26);
    // A non-owning pointer; mWidgets owns the fader.
    mFader = fader.get();
    AddWidget(std::move(fader), id, false);
}

void SyloFxEditPanel::AddOnOff(ParamId id)
{
    mOnOff = AddToggle(id, kOnOffX, kOnOffY);
}

void SyloFxEditPanel::PlaceFromLayout(int32_t firstSlot)
{
    // Slots firstSlot to firstSlot + 3 are x, y, width and height; the overdrive page's slots from
    // 79 give (0, 0, 373, 126).
    setBounds(SyloViewCoords::Get(firstSlot), SyloViewCoords::Get(firstSlot + 1), SyloViewCoords::Get(firstSlot + 2),
              SyloViewCoords::Get(firstSlot + 3));
}

void SyloFxEditPanel::Listen(ParamId id)
{
    // A parameter the host does not return is skipped, so it is neither listened to nor removed
    // later.
    if (BaseParameter* parameter = mHost->GetParameter(id))
    {
        parameter->AddListener(this);
        mListened.push_back(parameter);
    }
}

void SyloFxEditPanel::OnGuiThread(std::function<void()> change)
{
    // Holding the message-manager lock counts as being on the GUI thread, and the change runs at
    // once.
    if (juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager())
    {
        change();
        return;
    }
    // Otherwise the change is posted. The SafePointer becomes null if the page is deleted first,
    // and the change is then dropped.
    juce::Component::SafePointer<juce::Component> safe(this);
    juce::MessageManager::callAsync([safe, change] {
        if (safe != nullptr)
            change();
    });
}

SyloDistoEditPanel::SyloDistoEditPanel(ParamManagerInterface* host)
    : SyloFxEditPanel(0, host, SyloImageId::kDistoPage)
{
    PlaceFromLayout(79);
}

SyloChorusEditPanel::SyloChorusEditPanel(ParamManagerInterface* host)
    : SyloFxEditPanel(1, host, SyloImageId::kChorusPage), mRate(FindWidget(49)), mSyncedRate(FindWidget(50))
{
    SYLO_ASSERT(mRate != nullptr && mSyncedRate != nullptr);
    PlaceFromLayout(75);
    // Only parameter 56 is listened to, so OnParamChanged ignores the id.
    Listen(56);
}

void SyloChorusEditPanel::OnParamChanged(ParamId, const ParamValue& value, uint32_t)
{
    const bool synced = value.GetFloat() != 0.0f; // a NaN counts as synced, like any value other than 0
    OnGuiThread([this, synced] {
        // Exactly one of the two rate widgets is visible at any time.
        mSyncedRate->setVisible(synced);
        mRate->setVisible(!synced);
    });
}

SyloDelayEditPanel::SyloDelayEditPanel(ParamManagerInterface* host)
    : SyloFxEditPanel(2, host, SyloImageId::kDelayPage), mLeftSyncedTime(Knob(60)), mRightSyncedTime(Knob(62)),
      mLeftTime(Knob(59)), mRightTime(Knob(61)), mRightFeedback(Knob(64))
{
    SYLO_ASSERT(mLeftSyncedTime != nullptr && mRightSyncedTime != nullptr && mLeftTime != nullptr &&
                mRightTime != nullptr && mRightFeedback != nullptr);
    PlaceFromLayout(71);
    // Both are listened to until destruction; OnParamChanged tells them apart by id.
    Listen(kSync);
    Listen(kLink);
}

void SyloDelayEditPanel::OnParamChanged(ParamId id, const ParamValue& value, uint32_t)
{
    if (id == kSync)
    {
        const bool synced = value.GetFloat() != 0.0f;
        OnGuiThread([this, synced] {
            // The left and right times switch together between their free and synced knobs.
            mLeftSyncedTime->setVisible(synced);
            mRightSyncedTime->setVisible(synced);
            mLeftTime->setVisible(!synced);
            mRightTime->setVisible(!synced);
        });
        return;
    }
    if (id == kLink)
    {
        // Only a float or double can say "linked"; anything else, or a NaN, leaves the channels apart.
        const int32_t type = value.GetType();
        const bool linked = (type == kFloat || type == kDouble) && value.GetFloat() > 0.0f;
        OnGuiThread([this, linked] {
            // When linked, the three right-channel knobs are rebound to the left parameters: time
            // 61 to 59, feedback 64 to 63 and synced time 62 to 60. Unlinking binds them back.
            mRightTime->SetParamId(linked ? 59 : 61);
            mRightFeedback->SetParamId(linked ? 63 : 64);
            mRightSyncedTime->SetParamId(linked ? 60 : 62);
        });
        return;
    }
    // Only the link and the tempo sync are listened to.
    SYLO_ASSERT(0);
}
} // namespace Sylo
