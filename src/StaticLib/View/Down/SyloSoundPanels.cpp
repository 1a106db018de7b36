/*
 * Builds the front's sound panels from the layout table. Each leaf panel walks every row, keeps
 * those of its own group, and lets MakeWidget pick a knob, switch or lamp by the row's image,
 * storing each widget beside its parameter id. Sync-swap panels then look up their two rate knobs
 * by id and listen to the sync parameter to decide which one shows. The grouping panels only own
 * and place leaf panels, and the effect strip also turns title clicks into writes of two internal
 * parameters.
 */
#include "src/StaticLib/View/Down/SyloSoundPanels.h"

#include "WrapperLib/src/Params/BaseParameter.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "src/StaticLib/View/Down/OscillatorFreqOneKnob.h"
#include "src/StaticLib/View/SyloImages.h"
#include "src/StaticLib/View/SyloViewCoords.h"
#include "src/StaticLib/View/Widgets/SyloKnob.h"
#include "src/StaticLib/View/Widgets/SyloOnOffToggle.h"

#include <cmath>

namespace Sylo
{
namespace
{
constexpr int32_t kKnobFrames = 95;
// The tempo-synced LFO rates move in 19 positions; every other knob is continuous or snaps to its
// parameter's discrete values in MelvoraSlider.
constexpr ParamId kNineteenStepKnobs[] = {26, 34};
// The clip switch snaps to its parameter's two values only.
constexpr ParamId kClip = 142;

// Reads four layout entries as x, y, width and height; a group stored width first is read by
// passing its indices in that order, as in Slots(61, 62, 59, 60).
juce::Rectangle<int> Slots(int32_t x, int32_t y, int32_t w, int32_t h)
{
    return {SyloViewCoords::Get(x), SyloViewCoords::Get(y), SyloViewCoords::Get(w), SyloViewCoords::Get(h)};
}

bool IsKnob(SyloImageId image)
{
    return image == SyloImageId::kKnobSmall || image == SyloImageId::kKnobLarge || image == SyloImageId::kKnobBig;
}

bool IsSwitch(SyloImageId image)
{
    switch (image)
    {
    case SyloImageId::kSwitch2:
    case SyloImageId::kSwitch3:
    case SyloImageId::kArpSwitch3:
    case SyloImageId::kArpSwitch2:
    case SyloImageId::kSwitch4:
    case SyloImageId::kPortamentoRocker: return true;
    default: return false;
    }
}

// Chooses by image, then by parameter: a knob with a second id becomes a two-parameter frequency
// knob, the filter mode id gets its own knob, and any other id gets a rotary SyloKnob. An image in
// none of the three groups trips the assert and returns null, which the leaf panel skips.
std::unique_ptr<juce::Component> MakeWidget(ParamManagerInterface* host, const SyloWidgetPlace& row)
{
    const ParamId id = static_cast<ParamId>(row.mParamId);
    const SyloImageData image = SyloImages::Get(row.mImage);
    if (IsKnob(row.mImage))
    {
        if (row.mSecondParamId >= 0)
            return std::make_unique<OscillatorFreqOneKnob>(host, id, static_cast<ParamId>(row.mSecondParamId));
        if (id == SyloFilterModeKnob::kVcfMode)
            return std::make_unique<SyloFilterModeKnob>(host);
        auto knob = std::make_unique<SyloKnob>(host, id, image.mData, image.mSize, kKnobFrames);
        knob->setSliderStyle(juce::Slider::RotaryVerticalDrag);
        for (ParamId stepped : kNineteenStepKnobs)
            if (id == stepped)
                knob->setRange(0.0, 1.0, 1.0 / 18.0);
        return knob;
    }
    if (IsSwitch(row.mImage))
    {
        const int32_t positions = SyloImageCatalogue::Spec(row.mImage).mFrames;
        auto sw = std::make_unique<SyloSwitch>(host, id, image.mData, image.mSize, positions);
        if (row.mImage == SyloImageId::kPortamentoRocker)
            sw->setSliderStyle(juce::Slider::LinearVertical);
        // The step gives one value per frame: a three-frame switch snaps to 0, 0.5 and 1.
        if (id != kClip)
            sw->setRange(0.0, 1.0, 1.0 / static_cast<double>(positions - 1));
        return sw;
    }
    if (row.mImage == SyloImageId::kLampUnlit)
    {
        const SyloImageData lit = SyloImages::Get(SyloImageId::kLampLit);
        // The lamp takes the lit image first and the row's unlit image second.
        return std::make_unique<SyloOnOffToggle>(host, id, lit.mData, lit.mSize, image.mData, image.mSize, false);
    }
    jassertfalse;
    return nullptr;
}
} // namespace

SyloLeafPanel::SyloLeafPanel(ParamManagerInterface* host, SyloFrontPanel panel) : mHost(host)
{
    // The panel itself takes no clicks but its widgets do, so clicks on empty areas go to the
    // parent.
    setInterceptsMouseClicks(false, true);
    int32_t count = 0;
    const SyloFrontWidget* rows = SyloFrontLayout::Widgets(count);
    for (int32_t i = 0; i < count; ++i)
    {
        if (rows[i].mPanel != panel)
            continue;
        const SyloWidgetPlace& row = rows[i].mWidget;
        std::unique_ptr<juce::Component> widget = MakeWidget(host, row);
        if (widget == nullptr)
            continue;
        // Row coordinates are relative to this panel, which its parent places.
        widget->setTopLeftPosition(row.mX, row.mY);
        // Every hidden row is a tempo-synced twin, placed over its free knob and later shown by
        // SyloSyncSwapPanel.
        if (row.mHidden)
            addChildComponent(*widget);
        else
            addAndMakeVisible(*widget);
        // The two vectors grow together, so index i of mWidgetIds names the widget at index i of
        // mWidgets.
        mWidgets.push_back(std::move(widget));
        mWidgetIds.push_back(static_cast<ParamId>(row.mParamId));
    }
}

SyloLeafPanel::~SyloLeafPanel()
{
    // Destroys widgets last-created first, before the vectors themselves are destroyed.
    for (auto it = mWidgets.rbegin(); it != mWidgets.rend(); ++it)
        it->reset();
}

juce::Component* SyloLeafPanel::FindWidget(ParamId id) const
{
    // Returns the first match; in the effect strip, id 48 has a switch and then a lamp, so the
    // switch is returned.
    for (size_t i = 0; i < mWidgets.size(); ++i)
        if (mWidgetIds[i] == id)
            return mWidgets[i].get();
    return nullptr;
}

// The base constructor has already built the widgets by the time FindWidget runs in this
// initialiser list.
SyloSyncSwapPanel::SyloSyncSwapPanel(ParamManagerInterface* host, SyloFrontPanel panel, ParamId syncId,
                                     ParamId freeId, ParamId syncedId)
    : SyloLeafPanel(host, panel), mSyncParam(host->GetParameter(syncId)), mFree(FindWidget(freeId)),
      mSynced(FindWidget(syncedId))
{
    jassert(mFree != nullptr && mSynced != nullptr);
    // Until the first change notice, the two knobs keep the visibility their rows gave them.
    if (mSyncParam != nullptr)
        mSyncParam->AddListener(this);
}

SyloSyncSwapPanel::~SyloSyncSwapPanel()
{
    if (mSyncParam != nullptr)
        mSyncParam->RemoveListener(this);
}

void SyloSyncSwapPanel::OnParamChanged(ParamId, const ParamValue& value, uint32_t)
{
    const float v = value.GetFloat();
    ShowSynced(v != 0.0f); // a NaN counts as synced, like any value other than 0
}

void SyloSyncSwapPanel::ShowSynced(bool synced)
{
    auto apply = [this, synced] {
        if (mFree != nullptr)
            mFree->setVisible(!synced);
        if (mSynced != nullptr)
            mSynced->setVisible(synced);
    };
    // On the message thread, or on a thread holding its lock, the change applies at once. From any
    // other thread it is posted, and the SafePointer drops it if the panel is deleted before it
    // runs.
    if (juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager())
    {
        apply();
        return;
    }
    juce::Component::SafePointer<juce::Component> safe(this);
    juce::MessageManager::callAsync([safe, apply] {
        if (safe != nullptr)
            apply();
    });
}

SyloFXPanel::SyloFXPanel(ParamManagerInterface* host) : SyloLeafPanel(host, SyloFrontPanel::kFx)
{
    // Unlike the other leaf panels, this one takes clicks itself, so mouseDown sees clicks on the
    // effect titles.
    setInterceptsMouseClicks(true, true);
    // Separate writers give the two parameter writes their own change sources.
    mTopPanelWriter = std::make_unique<OwnableGuiParamController<SyloFXPanel>>(host, InternalParamIds::kTopPanelOpen);
    mPageWriter = std::make_unique<OwnableGuiParamController<SyloFXPanel>>(host, InternalParamIds::kCurrentlyOpenFx);
}

SyloFXPanel::~SyloFXPanel() = default;

int32_t SyloFXPanel::PageAt(int x, int y)
{
    // Bounds are inclusive on both sides; a click outside the title column or between titles
    // returns -1.
    if (x < SyloFrontLayout::kFxTitleLeft || x > SyloFrontLayout::kFxTitleRight)
        return -1;
    for (int32_t page = 0; page < 3; ++page)
        if (y >= SyloFrontLayout::kFxTitleTop[page] && y <= SyloFrontLayout::kFxTitleBottom[page])
            return page;
    return -1;
}

void SyloFXPanel::mouseDown(const juce::MouseEvent& event)
{
    const int32_t page = PageAt(event.getPosition().x, event.getPosition().y);
    if (page < 0)
        return;
    // Opens the top panel with 1 rather than toggling it, then selects the page with the same 0..2
    // index that PageAt returned.
    mHost->SetParamValue(mTopPanelWriter->GetSource(), InternalParamIds::kTopPanelOpen, ParamValue(1.0f));
    mHost->SetParamValue(mPageWriter->GetSource(), InternalParamIds::kCurrentlyOpenFx, ParamValue(IndexToNormalized(page, 3)));
}

SyloQormPanel::SyloQormPanel(ParamManagerInterface* host)
    : mOsc(host), mFilter(host), mEnvEtc(host), mNoteLamp(std::make_unique<SyloOnOffToggleView>(host))
{
    setInterceptsMouseClicks(false, true);
    addAndMakeVisible(mOsc);
    addAndMakeVisible(mFilter);
    addAndMakeVisible(mEnvEtc);
    addAndMakeVisible(*mNoteLamp);
}

SyloQormPanel::~SyloQormPanel() = default;

void SyloQormPanel::resized()
{
    mOsc.setBounds(Slots(47, 48, 49, 50));
    mFilter.setBounds(Slots(51, 52, 53, 54));
    mEnvEtc.setBounds(Slots(55, 56, 57, 58));
    mNoteLamp->setTopLeftPosition(SyloFrontLayout::kNoteLampX, SyloFrontLayout::kNoteLampY);
}

SyloSlowOscPanel::SyloSlowOscPanel(ParamManagerInterface* host) : mSubOsc(host), mLfo2(host)
{
    setInterceptsMouseClicks(false, true);
    addAndMakeVisible(mSubOsc);
    addAndMakeVisible(mLfo2);
}

void SyloSlowOscPanel::resized()
{
    // These groups are stored width first, so their x and y indices are passed first here.
    mSubOsc.setBounds(Slots(61, 62, 59, 60));
    mLfo2.setBounds(Slots(65, 66, 63, 64));
}

SyloKbModPanel::SyloKbModPanel(ParamManagerInterface* host) : mArpeggio(host), mPortamento(host), mMasterTune(host)
{
    setInterceptsMouseClicks(false, true);
    addAndMakeVisible(mArpeggio);
    addAndMakeVisible(mPortamento);
    addAndMakeVisible(mMasterTune);
}

void SyloKbModPanel::resized()
{
    mArpeggio.setBounds(Slots(83, 84, 85, 86));
    mMasterTune.setBounds(Slots(87, 88, 89, 90));
    mPortamento.setBounds(Slots(91, 92, 93, 94));
}

SyloMasterCtrlsPanel::SyloMasterCtrlsPanel(ParamManagerInterface* host) : mMasterVol(host)
{
    setInterceptsMouseClicks(false, true);
    addAndMakeVisible(mMasterVol);
}

void SyloMasterCtrlsPanel::resized()
{
    mMasterVol.setBounds(Slots(111, 112, 113, 114));
}
} // namespace Sylo
