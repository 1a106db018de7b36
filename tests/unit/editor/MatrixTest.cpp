// The modulation matrix's tile: slot layout, menus that offer only the entries that can pair with
// the slot's other half, the values the choices send, and what the engine makes of a slot set up
// through the editor.
#include "EditorRig.h"
#include "MouseEvents.h"

#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/ConnectionDescriptors.h"
#include "PlatformLayers/vst3/HostSupport.h"
#include "WrapperLib/src/Params/BaseParameter.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "src/StaticLib/SyloParamIds.h"
#include "src/StaticLib/SyloProcessor.h"
#include "src/StaticLib/View/SyloColours.h"
#include "src/StaticLib/View/Top/ModulationMatrix/ModulationMatrixPanel.h"
#include "src/StaticLib/View/Widgets/SyloKnob.h"
#include "src/StaticLib/View/Widgets/SyloOnOffToggle.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/AudioAnalysis.h"

namespace Sylo::TestSupport
{
namespace
{
// These are the entry counts of the source and destination menus. SetIndex uses them as the counts
// when turning an index into a normalised value.
constexpr int32_t kSources = 9;
constexpr int32_t kDestinations = 27;

// The fixture builds a 453×164 panel on the EditorTest controller. It replaces each slot's
// mShowMenu with a hook that stores the menu's entries, the component it would open at, and the
// callback that applies a choice. A test then picks an entry by calling mApply instead of opening
// a real popup.
class MatrixTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        mPanel = std::make_unique<ModulationMatrixPanel>(mController.get());
        mPanel->setBounds(0, 0, 453, 164);
        for (int32_t k = 0; k < ModulationMatrixPanel::kSlots; ++k)
        {
            mPanel->GetSlot(k).mShowMenu =
                [this](juce::PopupMenu& menu, juce::Component& at, std::function<void(int)> apply)
            {
                mMenu = Entries(menu);
                mMenuAt = &at;
                mApply = apply;
            };
        }
    }
    void TearDown() override
    {
        // The panel is reset before the base teardown runs, so it is gone before anything the base
        // class cleans up.
        mPanel.reset();
        EditorTest::TearDown();
    }
    float Value(ParamId id) { return mController->GetParameter(id)->GetValue().GetFloat(); }
    void Set(ParamId id, float v) { mController->SetParamValue(ChangeSources::kController, id, ParamValue(v)); }
    // The normalised value is the index over count minus one, as the choices test shows: index 4
    // of 9 gives 0.5.
    void SetIndex(ParamId id, int32_t index, int32_t count) { Set(id, IndexToNormalized(index, count)); }

    std::unique_ptr<ModulationMatrixPanel> mPanel;
    std::vector<MenuEntry> mMenu;
    juce::Component* mMenuAt = nullptr;
    std::function<void(int)> mApply;
};

// The on/off toggle sits at (5, 3). Slots 0 to 3 form a column at x 19 and slots 4 to 7 a column
// at x 236, with y stepping by 32 from 31. Each slot is 202×32 with the same inner layout, and its
// three parameter ids are the bases plus the slot index.
TEST_F(MatrixTest, SlotsFormTwoColumnsOfFour)
{
    EXPECT_EQ(ModulationMatrixPanel::kOnOff, mPanel->GetOnOff().GetParamId());
    EXPECT_EQ(juce::Point<int>(5, 3), mPanel->GetOnOff().getPosition());
    EXPECT_TRUE(mPanel->GetOnOff().IsMidiAssignable());
    const juce::Point<int> places[8] = {{19, 31},  {19, 63},  {19, 95},  {19, 127},
                                        {236, 31}, {236, 63}, {236, 95}, {236, 127}};
    for (int32_t k = 0; k < 8; ++k)
    {
        MatrixSlotComponent& slot = mPanel->GetSlot(k);
        EXPECT_EQ(juce::Rectangle<int>(places[k].x, places[k].y, 202, 32), slot.getBounds()) << k;
        EXPECT_EQ(juce::Rectangle<int>(1, 8, 77, 17), slot.GetSourceButton().getBounds());
        EXPECT_EQ(juce::Rectangle<int>(83, 3, 35, 39), slot.GetAmountKnob().getBounds());
        EXPECT_EQ(juce::Rectangle<int>(122, 8, 77, 17), slot.GetDestinationButton().getBounds());
        EXPECT_EQ(InternalParamIds::kMatrixSource + static_cast<ParamId>(k), slot.GetSourceButton().GetParamId());
        EXPECT_EQ(InternalParamIds::kMatrixDestination + static_cast<ParamId>(k),
                  slot.GetDestinationButton().GetParamId());
        EXPECT_EQ(ModulationMatrixPanel::kFirstAmount + static_cast<ParamId>(k), slot.GetAmountKnob().GetParamId());
        EXPECT_EQ(juce::Slider::RotaryVerticalDrag, slot.GetAmountKnob().getSliderStyle());
        EXPECT_EQ(juce::Colour(SyloColours::kText),
                  slot.GetSourceButton().findColour(juce::TextButton::textColourOffId));
        EXPECT_EQ(juce::Colour(SyloColours::kText),
                  slot.GetDestinationButton().findColour(juce::TextButton::textColourOnId));
    }
    // The buttons show the chosen names.
    SetIndex(InternalParamIds::kMatrixSource + 2, 1, kSources);
    // Source index 1 of 9 must show "Mod Wheel", and destination index 8 of 27 must show "VCF
    // Frequency".
    SetIndex(InternalParamIds::kMatrixDestination + 2, 8, kDestinations);
    EXPECT_EQ(juce::String("Mod Wheel"), mPanel->GetSlot(2).GetSourceButton().getButtonText());
    EXPECT_EQ(juce::String("VCF Frequency"), mPanel->GetSlot(2).GetDestinationButton().getButtonText());
}

TEST_F(MatrixTest, MenusEnableOnlyTheEntriesThatPairWithTheOtherHalf)
{
    MatrixSlotComponent& slot = mPanel->GetSlot(5);
    const ParamId source = InternalParamIds::kMatrixSource + 5;
    const ParamId destination = InternalParamIds::kMatrixDestination + 5;
    int enabledPairs = 0;
    for (int32_t d = 0; d < kDestinations; ++d)
    {
        SetIndex(destination, d, kDestinations);
        // The ticked source moves with d. For example, d 4 gives 20 % 9 = 2.
        const int32_t current = (d * 5) % kSources;
        SetIndex(source, current, kSources);
        slot.buttonClicked(&slot.GetSourceButton());
        // The menu is a header followed by one entry per source. Entry s has id s + 1, leaving 0
        // for a dismissed menu.
        ASSERT_EQ(static_cast<size_t>(kSources + 1), mMenu.size());
        EXPECT_EQ(&slot.GetSourceButton(), mMenuAt);
        EXPECT_TRUE(mMenu[0].mHeader);
        for (int32_t s = 0; s < kSources; ++s)
        {
            const MenuEntry& e = mMenu[static_cast<size_t>(s + 1)];
            EXPECT_EQ(s + 1, e.mId);
            EXPECT_EQ(MatrixConnectionsInfos::IsSourceAllowedForDest(s, d), e.mEnabled) << s << " -> " << d;
            EXPECT_EQ(s == current, e.mTicked);
            enabledPairs += e.mEnabled ? 1 : 0;
        }
    }
    for (int32_t s = 0; s < kSources; ++s)
    {
        SetIndex(source, s, kSources);
        // The mirror case walks the destination menu. For example, s 5 ticks destination 35 % 27 =
        // 8.
        const int32_t current = (s * 7) % kDestinations;
        SetIndex(destination, current, kDestinations);
        slot.buttonClicked(&slot.GetDestinationButton());
        ASSERT_EQ(static_cast<size_t>(kDestinations + 1), mMenu.size());
        EXPECT_EQ(&slot.GetDestinationButton(), mMenuAt);
        for (int32_t d = 0; d < kDestinations; ++d)
        {
            const MenuEntry& e = mMenu[static_cast<size_t>(d + 1)];
            EXPECT_EQ(MatrixConnectionsInfos::IsSourceAllowedForDest(s, d), e.mEnabled) << s << " -> " << d;
            EXPECT_EQ(d == current, e.mTicked);
        }
    }
    // The table is neither all-open nor all-closed, so the menus do differ per pairing.
    EXPECT_GT(enabledPairs, kSources);
    EXPECT_LT(enabledPairs, kSources * kDestinations);
}

TEST_F(MatrixTest, ChoicesSendTheirNormalisedIndexAndDismissingSendsNothing)
{
    MatrixSlotComponent& slot = mPanel->GetSlot(0);
    const ParamId source = InternalParamIds::kMatrixSource;
    SetIndex(source, 3, kSources);
    slot.buttonClicked(&slot.GetSourceButton());
    struct Case
    {
        int mResult;
        float mSent;
    };
    // Result r picks index r − 1. With 9 sources, result 1 sends 0.0, result 5 (index 4) sends 4 /
    // 8 = 0.5, and result 9 sends 1.0. Result 0, a dismissal, leaves the 1.0 the previous case
    // wrote.
    for (const Case& c : {Case{1, 0.0f}, Case{5, 0.5f}, Case{9, 1.0f}, Case{0, 1.0f}})
    {
        mApply(c.mResult);
        EXPECT_FLOAT_EQ(c.mSent, Value(source)) << c.mResult;
    }
    // The destination's menu writes the destination through its own controller.
    slot.buttonClicked(&slot.GetDestinationButton());
    // Result 9 is destination index 8, which shows "VCF Frequency".
    mApply(9);
    EXPECT_FLOAT_EQ(IndexToNormalized(8, kDestinations), Value(InternalParamIds::kMatrixDestination));
    EXPECT_EQ(juce::String("VCF Frequency"), slot.GetDestinationButton().getButtonText());
    // mHandler records begin-edit gestures, and none may appear.
    EXPECT_TRUE(mHandler.mBegins.empty()) << "menu choices are not edits with a gesture";

    // An entry beyond the menu is refused; a choice arriving after the slot is gone does nothing.
    {
        AssertCapture capture;
        // Result 10 is one past the 9 sources. It must raise exactly one assertion and leave the
        // source at 1.0.
        slot.ApplyMenuChoice(source, kSources + 1);
        EXPECT_EQ(1, capture.Count());
        EXPECT_FLOAT_EQ(1.0f, Value(source));
    }
    // mApply keeps the callback of a menu opened before the panel is destroyed. Calling it
    // afterwards must not write the source.
    slot.buttonClicked(&slot.GetSourceButton());
    mPanel.reset();
    mApply(1);
    EXPECT_FLOAT_EQ(1.0f, Value(source));
}

// The product's processor as a host drives it: what the editor's controller sent it, then notes
// and the mod wheel (the host's parameter for controller 1).
class Listener
{
public:
    static constexpr double kRate = 48000.0;

    // The processor is set up for realtime 32-bit processing in 256-frame blocks at 48 kHz and
    // activated. It then renders 8192 frames (32 blocks) before any test input.
    Listener() : mHost(256)
    {
        mProcessor = new SyloProcessor();
        EXPECT_EQ(mProcessor->initialize(nullptr), Steinberg::kResultOk);
        Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 256, kRate};
        EXPECT_EQ(mProcessor->setupProcessing(setup), Steinberg::kResultOk);
        EXPECT_EQ(mProcessor->setActive(true), Steinberg::kResultOk);
        mHost.mContext.sampleRate = kRate;
        Render(8192);
    }
    ~Listener()
    {
        // Teardown runs in the reverse order of setup: deactivate, terminate, then release the
        // reference.
        mProcessor->setActive(false);
        mProcessor->terminate();
        mProcessor->release();
    }

    // What the processor does with the controller's message of an internal value.
    void SetInternal(ParamId id, float value)
    {
        // The float is passed as 4 bytes to both the processor and its parameter mapper. The
        // mapper must return a non-negative result.
        EXPECT_TRUE(mProcessor->SetInternalValue(id, 4, &value));
        EXPECT_GE(mProcessor->GetParamMapper()->SetInternalParam(id, 4, &value), 0);
    }
    // Queued host changes and notes go into the next block only, at sample offset 0, and are then
    // cleared. Each one is therefore delivered once.
    void SetHost(Steinberg::Vst::ParamID id, double value) { mPending.push_back({id, value}); }
    void NoteOn(int16_t key) { mNotes.push_back(key); }

    Signal Render(int32_t frames)
    {
        Signal left;
        // Rendering runs in whole 256-frame blocks, so a frame count that is not a multiple of 256
        // renders up to one extra partial block. Only channel 0 is kept.
        for (int32_t done = 0; done < frames; done += 256)
        {
            mHost.mInputChanges.Clear();
            mHost.mInputEvents.Clear();
            for (const auto& [id, value] : mPending)
                EXPECT_TRUE(mHost.mInputChanges.AddChange(id, 0, value));
            for (int16_t key : mNotes)
                EXPECT_TRUE(mHost.mInputEvents.AddNoteOn(0, 0, key, 0.9f));
            mPending.clear();
            mNotes.clear();
            Steinberg::Vst::ProcessData& data = mHost.Prepare(256);
            EXPECT_EQ(mProcessor->process(data), Steinberg::kResultOk);
            left.insert(left.end(), mHost.Channel(0), mHost.Channel(0) + 256);
        }
        return left;
    }

private:
    SyloProcessor* mProcessor;
    HostProcessData mHost;
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> mPending;
    std::vector<int16_t> mNotes;
};

// The spectral centroid is the magnitude-weighted mean frequency, skipping the DC bin. Bin k is at
// k × 48000 / fftSize Hz; with fftSize 4096, bin 1 is about 11.72 Hz. A silent spectrum returns 0
// rather than dividing by zero.
double SpectralCentroid(const Signal& signal)
{
    size_t fftSize = 0;
    const std::vector<double> magnitude = MagnitudeSpectrum(signal, &fftSize);
    double weighted = 0.0;
    double sum = 0.0;
    for (size_t k = 1; k < magnitude.size(); ++k)
    {
        weighted += static_cast<double>(k) * Listener::kRate / static_cast<double>(fftSize) * magnitude[k];
        sum += magnitude[k];
    }
    return sum > 0.0 ? weighted / sum : 0.0;
}

TEST_F(MatrixTest, ASlotSetThroughItsMenusMakesTheModWheelOpenTheFilter)
{
    // Mod Wheel -> VCF Frequency in slot 3, its amount turned up.
    MatrixSlotComponent& slot = mPanel->GetSlot(3);
    slot.buttonClicked(&slot.GetSourceButton());
    // Result 2 picks source index 1 (Mod Wheel) and result 9 picks destination index 8 (VCF
    // Frequency). The amount knob is then set to 1.0 synchronously.
    mApply(2);
    slot.buttonClicked(&slot.GetDestinationButton());
    mApply(9);
    slot.GetAmountKnob().setValue(1.0, juce::sendNotificationSync);
    const std::vector<ParamId> sent = mController->Sent();
    ASSERT_NE(sent.end(), std::find(sent.begin(), sent.end(), InternalParamIds::kMatrixSource + 3));
    ASSERT_NE(sent.end(), std::find(sent.begin(), sent.end(), InternalParamIds::kMatrixDestination + 3));
    SyloOnOffToggle& onOff = mPanel->GetOnOff();
    ASSERT_TRUE(onOff.IsLit()) << "the matrix starts on";

    struct Case
    {
        bool mMatrixOn;
        double mMinRatio, mMaxRatio;
    };
    // With the matrix on, moving the wheel up must raise the centroid by more than 15%. With it
    // off, the centroid must stay within 5%.
    for (const Case& c : {Case{true, 1.15, 100.0}, Case{false, 0.95, 1.05}})
    {
        if (!c.mMatrixOn)
            onOff.mouseDown(MouseAt(onOff, {5, 5}));
        ASSERT_EQ(c.mMatrixOn, onOff.IsLit());
        // The same note with the wheel down and with the wheel up, in two instances.
        Signal notes[2];
        for (int wheel = 0; wheel < 2; ++wheel)
        {
            // Each wheel position gets a fresh processor, so nothing from one render carries into
            // the other.
            Listener listener;
            // What the controller sent the processor, and what the host heard of the editor's edits.
            for (ParamId id : mController->Sent())
                if (id >= InternalParamIds::kMatrixSource && id < InternalParamIds::kMatrixDestination + 8)
                    listener.SetInternal(id, Value(id));
            for (const auto& edit : mHandler.Edits())
                listener.SetHost(edit.mId, edit.mValue);
            // The cutoff is held at 0.25, and the wheel is sent as 0 or 1.
            listener.SetHost(SyloParamIds::kVcfFreq, 0.25);
            listener.SetHost(SyloParamIds::kModWheel, wheel);
            // Settings get 4096 frames to take effect before the note. The first 4096 frames of
            // the note's render are then cut before analysis.
            listener.Render(4096);
            listener.NoteOn(45);
            notes[wheel] = Slice(listener.Render(16384), 4096, 16384);
            // The note must be audible, with an RMS above 1e-3, for the centroid ratio to mean
            // anything.
            ASSERT_GT(Rms(notes[wheel]), 1e-3);
        }
        const Signal& closed = notes[0];
        const Signal& opened = notes[1];
        const double ratio = SpectralCentroid(opened) / SpectralCentroid(closed);
        EXPECT_GT(ratio, c.mMinRatio) << (c.mMatrixOn ? "matrix on" : "matrix off");
        EXPECT_LT(ratio, c.mMaxRatio) << (c.mMatrixOn ? "matrix on" : "matrix off");
    }
}
} // namespace
} // namespace Sylo::TestSupport
