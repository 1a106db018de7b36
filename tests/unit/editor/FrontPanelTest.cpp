// The front panel: every widget of every sound panel against a golden table, the image widgets'
// frames and hit tests with frame-coded strips, the tuning and filter-mode knobs, the sync swaps,
// the effect-title clicks and the on-screen keyboard, through the real controller with synthetic
// toolkit mouse events.
#include "EditorRig.h"

#include "SharedSources/SyloAssert.h"
#include "src/StaticLib/View/ISyloViewTestAccess.h"

#include "WrapperLib/src/Params/BaseParameter.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "src/StaticLib/View/Down/OscillatorFreqOneKnob.h"
#include "src/StaticLib/View/Down/SyloKeyboard.h"
#include "src/StaticLib/View/Down/SyloMainPanel.h"
#include "src/StaticLib/View/Down/SyloSoundPanels.h"
#include "src/StaticLib/View/Widgets/SyloKnob.h"
#include "src/StaticLib/View/Widgets/SyloOnOffToggle.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace Sylo::TestSupport
{
namespace
{
// Builds a synthetic mouse event with the component as both event component and originator, and
// the same time for the event and its press; pos minus downPos is the drag distance, and clicks
// and dragged let callers fake double clicks and drags.
juce::MouseEvent Mouse(juce::Component& c, juce::Point<int> pos, juce::Point<int> downPos,
                       juce::ModifierKeys mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                       int clicks = 1, bool dragged = false)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                            downPos.toFloat(), now, clicks, dragged);
}
const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys kRight(juce::ModifierKeys::rightButtonModifier);
const juce::ModifierKeys kCtrlLeft(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

// Checks that begin and end calls are balanced overall and per parameter: each begin adds one,
// each end takes one, and any id left non-zero was left open. Every recorded edit must also lie in
// the normalized range 0..1.
void AuditBrackets(RecordingComponentHandler& handler)
{
    EXPECT_EQ(handler.mBegins.size(), handler.mEnds.size());
    std::map<Steinberg::Vst::ParamID, int> open;
    for (auto id : handler.mBegins)
        ++open[id];
    for (auto id : handler.mEnds)
        --open[id];
    for (const auto& entry : open)
        EXPECT_EQ(0, entry.second) << "parameter " << entry.first << " left touched";
    for (const auto& edit : handler.Edits())
        EXPECT_TRUE(edit.mValue >= 0.0 && edit.mValue <= 1.0) << edit.mId << " " << edit.mValue;
}

// Records every note-status change, in order.
class NoteRecorder : public ParameterListener
{
public:
    // Listens on notes 48 to 84, the range the on-screen keyboard tests use, and removes every
    // listener again in the destructor.
    explicit NoteRecorder(ParamManagerInterface* host) : mHost(host)
    {
        for (int note = 48; note <= 84; ++note)
            host->AddListener(InternalParamIds::kFirstNoteStatus + static_cast<ParamId>(note), this);
    }
    ~NoteRecorder() override
    {
        for (int note = 48; note <= 84; ++note)
            mHost->RemoveListener(InternalParamIds::kFirstNoteStatus + static_cast<ParamId>(note), this);
    }
    void OnParamChanged(ParamId id, const ParamValue& value, uint32_t) override
    {
        // Logs the note as an offset from the first note-status id and the value scaled back to a
        // 0..127 velocity, so a press of note 60 at full value logs (60, 127) and a release logs
        // (60, 0).
        mLog.push_back({static_cast<int>(id - InternalParamIds::kFirstNoteStatus),
                        static_cast<int>(std::lround(value.GetFloat() * 127.0f))});
    }
    ParamManagerInterface* mHost;
    std::vector<std::pair<int, int>> mLog;
};

// A strip whose every frame is one opaque colour coding the frame number in its red channel, with
// a transparent top-left pixel.
juce::MemoryBlock FrameCodedStrip(int width, int frameHeight, int frames)
{
    // Frame f is filled with red f, so red read back from a painted widget names the frame shown;
    // that holds while there are at most 256 frames. The transparent pixel at each frame's top
    // left lets hit tests be probed at (0, 0).
    juce::Image image(juce::Image::ARGB, width, frameHeight * frames, true);
    for (int f = 0; f < frames; ++f)
    {
        image.clear({0, f * frameHeight, width, frameHeight}, juce::Colour(static_cast<juce::uint8>(f), 7, 9));
        image.setPixelAt(0, f * frameHeight, juce::Colours::transparentBlack);
    }
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream(image, stream);
    return {stream.getData(), stream.getDataSize()};
}

// Paints the component and its children into a software ARGB image of its own size and returns the
// red channel at (x, y).
int RedAt(juce::Component& c, int x, int y)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
    return image.getPixelAt(x, y).getRed();
}

// ---------------------------------------------------------------------------------------------
// Golden table of every widget.

enum class Kind { kKnob, kSwitch, kTuning, kFilterMode, kLamp };
enum class Style { kRotary, kHorizontal, kVertical, kNone };

// One row per widget: the panel it sits in, its kind, the parameter id it drives, its bounds in
// the panel, the slider style and step interval expected, and whether it starts visible.
struct GoldenRow
{
    const char* mPanel;
    Kind mKind;
    int mParam;
    int mX, mY, mW, mH;
    Style mStyle;
    double mInterval;
    bool mVisible;
};

constexpr double kHalf = 0.5, kThird = 1.0 / 3.0, kEighteenth = 1.0 / 18.0;
using K = Kind;
using S = Style;
// Rows for each panel are in that panel's widget order; the test walks them with a per-panel
// counter. Hidden rows share bounds with a visible row (24 and 26, 33 and 34, 42 and 43), because
// a sync switch shows one rate knob or the other in the same place.
const GoldenRow kGolden[] = {
    {"osc", K::kTuning, 3, 14, 29, 57, 57, S::kNone, 0, true},
    {"osc", K::kKnob, 5, 21, 99, 45, 45, S::kRotary, 0, true},
    {"osc", K::kKnob, 4, 21, 193, 45, 45, S::kRotary, 0, true},
    {"osc", K::kTuning, 7, 121, 29, 57, 57, S::kNone, 0, true},
    {"osc", K::kKnob, 9, 127, 99, 45, 45, S::kRotary, 0, true},
    {"osc", K::kKnob, 8, 127, 193, 45, 45, S::kRotary, 0, true},
    {"osc", K::kSwitch, 27, 19, 165, 47, 22, S::kHorizontal, kHalf, true},
    {"osc", K::kSwitch, 28, 125, 165, 47, 22, S::kHorizontal, kHalf, true},
    {"osc", K::kSwitch, 10, 77, 76, 34, 22, S::kHorizontal, 1, true},
    {"filter", K::kKnob, 17, 13, 29, 57, 57, S::kRotary, 0, true},
    {"filter", K::kKnob, 19, 121, 29, 57, 57, S::kRotary, 0, true},
    {"filter", K::kKnob, 20, 21, 99, 45, 45, S::kRotary, 0, true},
    {"filter", K::kFilterMode, 18, 127, 99, 45, 45, S::kRotary, 0, true},
    {"filter", K::kKnob, 21, 21, 193, 45, 45, S::kRotary, 0, true},
    {"filter", K::kKnob, 22, 74, 193, 45, 45, S::kRotary, 0, true},
    {"filter", K::kKnob, 23, 127, 193, 45, 45, S::kRotary, 0, true},
    {"filter", K::kSwitch, 29, 18, 165, 47, 22, S::kHorizontal, kHalf, true},
    {"envetc", K::kKnob, 11, 8, 27, 45, 45, S::kRotary, 0, true},
    {"envetc", K::kKnob, 12, 61, 27, 45, 45, S::kRotary, 0, true},
    {"envetc", K::kKnob, 13, 114, 27, 45, 45, S::kRotary, 0, true},
    {"envetc", K::kKnob, 14, 220, 27, 45, 45, S::kRotary, 0, true},
    {"envetc", K::kKnob, 15, 271, 27, 45, 45, S::kRotary, 0, true},
    {"envetc", K::kKnob, 16, 326, 27, 45, 45, S::kRotary, 0, true},
    {"envetc", K::kKnob, 24, 166, -2, 45, 45, S::kRotary, 0, true},
    {"envetc", K::kKnob, 26, 166, -2, 45, 45, S::kRotary, kEighteenth, false},
    {"envetc", K::kSwitch, 25, 164, 56, 34, 22, S::kHorizontal, 1, true},
    {"subosc", K::kKnob, 30, 86, 29, 57, 57, S::kRotary, 0, true},
    {"subosc", K::kSwitch, 31, 22, 38, 47, 22, S::kHorizontal, kHalf, true},
    {"subosc", K::kSwitch, 32, 22, 73, 34, 22, S::kHorizontal, 1, true},
    {"lfo2", K::kSwitch, 153, 22, 117, 34, 22, S::kHorizontal, 1, true},
    {"lfo2", K::kKnob, 152, 92, 90, 45, 45, S::kRotary, 0, true},
    {"lfo2", K::kKnob, 33, 86, 22, 57, 57, S::kRotary, 0, true},
    {"lfo2", K::kKnob, 34, 86, 22, 57, 57, S::kRotary, kEighteenth, false},
    {"lfo2", K::kSwitch, 35, 22, 38, 47, 22, S::kHorizontal, kHalf, true},
    {"lfo2", K::kSwitch, 36, 22, 78, 34, 22, S::kHorizontal, 1, true},
    {"arp", K::kSwitch, 40, 13, 24, 48, 24, S::kHorizontal, kHalf, true},
    {"arp", K::kSwitch, 41, 157, 24, 36, 24, S::kHorizontal, 1, true},
    {"arp", K::kKnob, 42, 76, 14, 61, 61, S::kRotary, 0, true},
    {"arp", K::kKnob, 43, 76, 14, 61, 61, S::kRotary, 0, false},
    {"arp", K::kSwitch, 44, 3, 63, 65, 24, S::kHorizontal, kThird, true},
    {"arp", K::kSwitch, 45, 139, 63, 65, 24, S::kHorizontal, kThird, true},
    {"mastertune", K::kKnob, 1, 28, 10, 61, 61, S::kRotary, 0, true},
    {"portamento", K::kSwitch, 38, 17, 28, 20, 38, S::kVertical, 1, true},
    {"portamento", K::kKnob, 39, 47, 10, 61, 61, S::kRotary, 0, true},
    {"fx", K::kKnob, 47, 19, 49, 57, 57, S::kRotary, 0, true},
    {"fx", K::kSwitch, 48, 83, 72, 34, 22, S::kHorizontal, 1, true},
    {"fx", K::kLamp, 48, 82, 41, 37, 37, S::kNone, 0, true},
    {"fx", K::kKnob, 57, 19, 162, 57, 57, S::kRotary, 0, true},
    {"fx", K::kSwitch, 58, 83, 181, 34, 22, S::kHorizontal, 1, true},
    {"fx", K::kLamp, 58, 82, 150, 37, 37, S::kNone, 0, true},
    {"fx", K::kKnob, 69, 19, 275, 57, 57, S::kRotary, 0, true},
    {"fx", K::kSwitch, 70, 83, 294, 34, 22, S::kHorizontal, 1, true},
    {"fx", K::kLamp, 70, 82, 263, 37, 37, S::kNone, 0, true},
    {"mastervol", K::kKnob, 0, 14, 29, 57, 57, S::kRotary, 0, true},
    {"mastervol", K::kSwitch, 142, 24, 161, 34, 22, S::kHorizontal, 0, true},
    {"mastervol", K::kLamp, 142, 23, 130, 37, 37, S::kNone, 0, true},
};

// Maps the table's panel names to the panels inside a main panel; the effect panel is itself a
// leaf.
std::map<std::string, SyloLeafPanel*> LeafPanels(SyloMainPanel& main)
{
    return {{"osc", &main.GetQormPanel()->mOsc},
            {"filter", &main.GetQormPanel()->mFilter},
            {"envetc", &main.GetQormPanel()->mEnvEtc},
            {"subosc", &main.GetSlowOscPanel()->mSubOsc},
            {"lfo2", &main.GetSlowOscPanel()->mLfo2},
            {"arp", &main.GetKbModPanel()->mArpeggio},
            {"mastertune", &main.GetKbModPanel()->mMasterTune},
            {"portamento", &main.GetKbModPanel()->mPortamento},
            {"fx", main.GetFxPanel()},
            {"mastervol", &main.GetMasterCtrlsPanel()->mMasterVol}};
}

// A tuning knob reports its coarse parameter; other parameter controllers report their own id;
// 0xFFFFFFFF is returned for anything else and matches no row.
ParamId WidgetParam(juce::Component* c)
{
    if (auto* tuning = dynamic_cast<OscillatorFreqOneKnob*>(c))
        return tuning->GetCoarse().GetParamId();
    if (auto* controller = dynamic_cast<GuiParamController*>(c))
        return controller->GetParamId();
    return 0xFFFFFFFFu;
}

class FrontPanelTest : public EditorTest
{
protected:
    // The main panel is sized to 877 by 652 so that the panel and widget bounds the tests compare
    // are laid out.
    std::unique_ptr<SyloMainPanel> MakeMain()
    {
        auto main = std::make_unique<SyloMainPanel>(mController.get());
        main->setSize(877, 652);
        return main;
    }
};

TEST_F(FrontPanelTest, EveryWidgetOfEveryPanelMatchesTheGoldenTable)
{
    auto main = MakeMain();
    std::map<std::string, int> next;
    // next counts the rows already seen per panel, so each row is compared with the panel's widget
    // at that index.
    for (const GoldenRow& row : kGolden)
    {
        SCOPED_TRACE(std::string(row.mPanel) + " parameter " + std::to_string(row.mParam));
        SyloLeafPanel* panel = LeafPanels(*main)[row.mPanel];
        const int index = next[row.mPanel]++;
        ASSERT_LT(index, panel->GetWidgetCount());
        juce::Component* w = panel->GetWidget(index);
        // Widget index and child index must agree, which pins the child order to the table's
        // order.
        EXPECT_EQ(panel->getChildComponent(index), w) << "children in creation order";
        EXPECT_EQ(static_cast<ParamId>(row.mParam), WidgetParam(w));
        EXPECT_EQ(juce::Rectangle<int>(row.mX, row.mY, row.mW, row.mH), w->getBounds());
        EXPECT_EQ(row.mVisible, w->isVisible());
        switch (row.mKind)
        {
        case K::kTuning: EXPECT_NE(nullptr, dynamic_cast<OscillatorFreqOneKnob*>(w)); break;
        case K::kFilterMode: EXPECT_NE(nullptr, dynamic_cast<SyloFilterModeKnob*>(w)); break;
        case K::kLamp:
        {
            auto* lamp = dynamic_cast<SyloOnOffToggle*>(w);
            ASSERT_NE(nullptr, lamp);
            EXPECT_FALSE(lamp->IsMidiAssignable());
            break;
        }
        case K::kKnob:
            EXPECT_NE(nullptr, dynamic_cast<SyloKnob*>(w));
            EXPECT_EQ(nullptr, dynamic_cast<SyloFilterModeKnob*>(w));
            break;
        case K::kSwitch: EXPECT_NE(nullptr, dynamic_cast<SyloSwitch*>(w)); break;
        }
        // Style and interval are only checked for widgets that are sliders; the interval is
        // compared with a tolerance because values such as 1/3 and 1/18 are not exact.
        if (auto* slider = dynamic_cast<juce::Slider*>(w))
        {
            const auto style = slider->getSliderStyle();
            if (row.mStyle == S::kRotary)
            {
                EXPECT_EQ(juce::Slider::RotaryVerticalDrag, style);
            }
            if (row.mStyle == S::kHorizontal)
            {
                EXPECT_EQ(juce::Slider::LinearHorizontal, style);
            }
            if (row.mStyle == S::kVertical)
            {
                EXPECT_EQ(juce::Slider::LinearVertical, style);
            }
            EXPECT_NEAR(row.mInterval, slider->getInterval(), 1e-12);
        }
    }
    // After the walk each panel's counter must equal its widget count, so a panel with more
    // widgets than table rows fails.
    for (const auto& [name, panel] : LeafPanels(*main))
        EXPECT_EQ(next[name], panel->GetWidgetCount()) << name;
    // Panel rectangles in their parents.
    const std::pair<juce::Component*, juce::Rectangle<int>> rects[] = {
        {main->GetQormPanel(), {199, 37, 431, 372}},
        {&main->GetQormPanel()->mOsc, {15, 20, 192, 246}},
        {&main->GetQormPanel()->mFilter, {227, 20, 190, 246}},
        {&main->GetQormPanel()->mEnvEtc, {28, 273, 377, 76}},
        {main->GetSlowOscPanel(), {20, 37, 179, 372}},
        {&main->GetSlowOscPanel()->mSubOsc, {18, 20, 148, 98}},
        {&main->GetSlowOscPanel()->mLfo2, {18, 123, 148, 142}},
        {main->GetKbModPanel(), {24, 435, 257, 286}},
        {&main->GetKbModPanel()->mArpeggio, {28, 9, 220, 87}},
        {&main->GetKbModPanel()->mMasterTune, {15, 102, 110, 77}},
        {&main->GetKbModPanel()->mPortamento, {133, 102, 110, 77}},
        {main->GetFxPanel(), {630, 37, 130, 372}},
        {&main->GetMasterCtrlsPanel()->mMasterVol, {25, 20, 80, 200}},
        {main->GetKeyboard(), {281, 478, 694, 160}},
    };
    // Each rectangle is relative to the component's parent; for the master-controls panel only the
    // position is checked.
    for (const auto& [c, r] : rects)
        EXPECT_EQ(r, c->getBounds()) << c->getName();
    EXPECT_EQ(juce::Point<int>(760, 37), main->GetMasterCtrlsPanel()->getPosition());
    EXPECT_EQ(juce::Rectangle<int>(66, 341, 37, 37), main->GetQormPanel()->mNoteLamp->getBounds());
}

// ---------------------------------------------------------------------------------------------
// Image widgets with frame-coded strips.

TEST_F(FrontPanelTest, KnobsAndSwitchesDrawTheirFrame)
{
    // 95 frames of 45 by 45; the rows below fit frame = floor(value × 94): 0.5 gives 47, 0.999
    // gives 93.906 and so 93, and only exactly 1.0 reaches 94.
    const juce::MemoryBlock knobStrip = FrameCodedStrip(45, 45, 95);
    SyloKnob knob(mController.get(), 17, knobStrip.getData(), knobStrip.getSize(), 95);
    EXPECT_EQ(45, knob.getWidth());
    EXPECT_EQ(45, knob.getHeight());
    struct Row
    {
        double mValue;
        int mFrame;
    };
    for (const Row& row : {Row{1.0, 94}, Row{0.999, 93}, Row{0.0, 0}, Row{0.5, 47}})
    {
        knob.setValue(row.mValue, juce::dontSendNotification);
        EXPECT_EQ(row.mFrame, knob.CurrentFrame()) << row.mValue;
        // The frame index and the painted pixel are both checked, so the drawing must use the
        // frame the knob reports.
        EXPECT_EQ(row.mFrame, RedAt(knob, 20, 20)) << row.mValue;
    }
    EXPECT_FALSE(knob.hitTest(0, 0)) << "a transparent corner lets the click through";
    EXPECT_TRUE(knob.hitTest(20, 20));

    // With 65 frames, 0.5 is expected to show frame 32, half of the last index 64.
    const juce::MemoryBlock fxStrip = FrameCodedStrip(35, 39, 65);
    SyloFxKnob fxKnob(mController.get(), 52, fxStrip.getData(), fxStrip.getSize());
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 35, 39), fxKnob.getLocalBounds());
    fxKnob.setValue(0.5, juce::dontSendNotification);
    EXPECT_EQ(32, RedAt(fxKnob, 17, 20));
    EXPECT_TRUE(fxKnob.hitTest(0, 0)) << "the effect knob takes its whole rectangle";

    // A four-position switch follows its parameter's index, not the slider's value.
    const juce::MemoryBlock switchStrip = FrameCodedStrip(65, 24, 4);
    // The slider's own value is set to 0 on each pass, while the parameter is moved to index 0..3;
    // the frame painted must follow the parameter's index.
    SyloSwitch sw(mController.get(), 44, switchStrip.getData(), switchStrip.getSize(), 4);
    sw.setRange(0.0, 1.0, 1.0 / 3.0);
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 65, 24), sw.getLocalBounds());
    for (int index = 0; index < 4; ++index)
    {
        mController->SetParamValue(ChangeSources::kController, 44, ParamValue(IndexToNormalized(index, 4)));
        sw.setValue(0.0, juce::dontSendNotification);
        EXPECT_EQ(index, RedAt(sw, 30, 12)) << index;
    }
}

TEST_F(FrontPanelTest, ChorusSwitchIsUpOnlyAtOneAndFaderCapFollowsTheValue)
{
    // The chorus switch counts as up only at exactly 1.0; 0.9999 is expected to leave it down.
    SyloFxSwitch chorus(mController.get());
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 17, 32), chorus.getLocalBounds());
    chorus.setValue(1.0, juce::dontSendNotification);
    EXPECT_TRUE(chorus.IsUp());
    chorus.setValue(0.9999, juce::dontSendNotification);
    EXPECT_FALSE(chorus.IsUp());

    SyloFxSlider fader(mController.get(), 47);
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 15, 114), fader.getLocalBounds());
    struct Row
    {
        double mValue;
        int mTop;
    };
    // The expected cap tops fit top = 82 − 74 × value: 0 gives 82, 0.5 gives 45 and 1 gives 8.
    for (const Row& row : {Row{0.0, 82}, Row{0.5, 45}, Row{1.0, 8}})
    {
        fader.setValue(row.mValue, juce::dontSendNotification);
        EXPECT_EQ(row.mTop, fader.CapTop()) << row.mValue;
    }
}

// A linear switch maps a click through the toolkit's slider layout: both ends and the middle give
// the first, last and middle positions.
TEST_F(FrontPanelTest, ClickOnALinearSwitchPicksThePositionUnderTheMouse)
{
    const SyloImageData image = SyloImages::Get(SyloImageId::kSwitch3);
    SyloSwitch sw(mController.get(), 27, image.mData, image.mSize, 3);
    sw.setRange(0.0, 1.0, 0.5);
    ASSERT_EQ(47, sw.getWidth());
    struct Row
    {
        int mX;
        float mValue;
    };
    // Clicks at the left end, right end (x 46 of a 47-pixel width) and middle of a three-position
    // switch, then the left end again so a move back down is also checked; each click is a press
    // and a release at the same point.
    for (const Row& row : {Row{0, 0.0f}, Row{46, 1.0f}, Row{23, 0.5f}, Row{0, 0.0f}})
    {
        sw.mouseDown(Mouse(sw, {row.mX, 11}, {row.mX, 11}));
        sw.mouseUp(Mouse(sw, {row.mX, 11}, {row.mX, 11}));
        EXPECT_FLOAT_EQ(row.mValue, mController->GetParameter(27)->GetValue().GetFloat()) << row.mX;
    }
    AuditBrackets(mHandler);
}

TEST_F(FrontPanelTest, LampToggleFlipsItsParameterAndNoteLampFollowsProgramTrigger)
{
    const SyloImageData lit = SyloImages::Get(SyloImageId::kLampLit);
    const SyloImageData unlit = SyloImages::Get(SyloImageId::kLampUnlit);
    SyloOnOffToggle lamp(mController.get(), 48, lit.mData, lit.mSize, unlit.mData, unlit.mSize, false);
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 37, 37), lamp.getLocalBounds());
    // Starts unlit so the click below must flip the parameter from 0 to 1.
    mController->SetParamValue(ChangeSources::kController, 48, ParamValue(0.0f));
    EXPECT_FALSE(lamp.IsLit());
    // Records are cleared so the check on begins covers only the click.
    mHandler.Clear();
    lamp.mouseDown(Mouse(lamp, {18, 18}, {18, 18}));
    EXPECT_TRUE(lamp.IsLit());
    EXPECT_EQ(1.0f, mController->GetParameter(48)->GetValue().GetFloat());
    EXPECT_TRUE(mHandler.mBegins.empty()) << "a toggle click is not bracketed";
    mController->SetParamValue(ChangeSources::kController, 48, ParamValue(0.0f));
    EXPECT_FALSE(lamp.IsLit());
    // Not assignable: no label in assign mode.
    mController->SetParamValue(ChangeSources::kController, InternalParamIds::kMidiAssignMode, ParamValue(1.0f));
    EXPECT_FALSE(lamp.GetMidiCcLabel().isVisible());
    // An assignable one shows its label across its bottom.
    const SyloImageData on = SyloImages::Get(SyloImageId::kSmallToggleOn);
    const SyloImageData off = SyloImages::Get(SyloImageId::kSmallToggleOff);
    SyloOnOffToggle small(mController.get(), 56, on.mData, on.mSize, off.mData, off.mSize, true);
    // Assign mode is already 1 from above, so it is set to 0 and back to 1 to send a change that
    // the newly built toggle sees.
    mController->SetParamValue(ChangeSources::kController, InternalParamIds::kMidiAssignMode, ParamValue(0.0f));
    mController->SetParamValue(ChangeSources::kController, InternalParamIds::kMidiAssignMode, ParamValue(1.0f));
    EXPECT_TRUE(small.GetMidiCcLabel().isVisible());
    EXPECT_EQ(small.getHeight(), small.GetMidiCcLabel().getBottom());

    // The note lamp has no parameter of its own and lights from kProgramTrigger.
    SyloOnOffToggleView note(mController.get());
    EXPECT_FALSE(note.IsLit());
    mController->SetParamValue(ChangeSources::kController, InternalParamIds::kProgramTrigger, ParamValue(1.0f));
    EXPECT_TRUE(note.IsLit());
    mController->SetParamValue(ChangeSources::kController, InternalParamIds::kProgramTrigger, ParamValue(0.0f));
    EXPECT_FALSE(note.IsLit());
}

// ---------------------------------------------------------------------------------------------
// Tuning and filter-mode knobs.

class TuningKnobTest : public FrontPanelTest
{
protected:
    // Replaces the static dialog runner with one that keeps the dialog and its completion callback
    // instead of showing anything, so a test can answer the dialog itself; TearDown puts the saved
    // runner back so other tests see the real one.
    void SetUp() override
    {
        FrontPanelTest::SetUp();
        mSavedRunner = OscillatorFreqOneKnob::sDialogRunner;
        OscillatorFreqOneKnob::sDialogRunner = [this](std::shared_ptr<OscAssign> content, std::function<void(int)> done) {
            mDialog = content;
            mDone = std::move(done);
        };
    }
    void TearDown() override
    {
        OscillatorFreqOneKnob::sDialogRunner = mSavedRunner;
        FrontPanelTest::TearDown();
    }
    // Presses one of the dialog's buttons (-1: Escape / close, no button).
    void Answer(int button)
    {
        // The result is read before the dialog is released, and mDone is moved out first, so the
        // callback may start a new dialog and set mDone again.
        ASSERT_NE(nullptr, mDialog);
        if (button >= 0)
            mDialog->buttonClicked(mDialog->GetButton(button));
        auto done = std::move(mDone);
        const int result = mDialog->GetResult();
        mDialog.reset();
        done(result);
    }
    void Set(ParamId id, float v) { mController->SetParamValue(ChangeSources::kController, id, ParamValue(v)); }
    float Get(ParamId id) { return mController->GetParameter(id)->GetValue().GetFloat(); }

    OscillatorFreqOneKnob::DialogRunner mSavedRunner;
    std::shared_ptr<OscAssign> mDialog;
    std::function<void(int)> mDone;
};

// Sets coarse parameter 3 and fine parameter 2 together and checks the frame the combined position
// gives: 0.5 and 0.5 give frame 47, both at 1.0 give 94, both at 0 give 0.
TEST_F(TuningKnobTest, PositionCombinesCoarseAndFine)
{
    OscillatorFreqOneKnob knob(mController.get(), 3, 2);
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 57, 57), knob.getLocalBounds());
    struct Row
    {
        float mCoarse, mFine;
        int mFrame;
    };
    for (const Row& row : {Row{0.5f, 0.5f, 47}, Row{1.0f, 1.0f, 94}, Row{0.0f, 0.0f, 0}})
    {
        Set(3, row.mCoarse);
        Set(2, row.mFine);
        EXPECT_EQ(row.mFrame, knob.CurrentFrame()) << row.mCoarse << " " << row.mFine;
    }
    // With both halves at 1.0 the position is 1.005, above coarse's top, so fine can push the
    // position past the coarse range.
    EXPECT_FLOAT_EQ(1.005f, [&] { Set(3, 1.0f); Set(2, 1.0f); return knob.GetPosition(); }());
}

TEST_F(TuningKnobTest, DragsMoveCoarseOrFineInsideBrackets)
{
    OscillatorFreqOneKnob knob(mController.get(), 3, 2);
    Set(3, 0.5f);
    Set(2, 0.5f);
    mHandler.Clear();
    knob.mouseDown(Mouse(knob, {28, 28}, {28, 28}));
    // A drag of 150 pixels up moves coarse from 0.5 to 1.0; at that rate 30 pixels are 0.1 of the
    // range.
    knob.mouseDrag(Mouse(knob, {28, -122}, {28, 28}, kLeft, 1, true));
    knob.mouseUp(Mouse(knob, {28, -122}, {28, 28}, kLeft, 1, true));
    EXPECT_FLOAT_EQ(1.0f, Get(3)) << "150 pixels up from the middle";
    EXPECT_FLOAT_EQ(0.5f, Get(2));
    Set(3, 0.5f);
    // With control held or the right button, a 30-pixel drag moves only fine, from 0.5 to about
    // 0.6.
    for (juce::ModifierKeys mods : {kCtrlLeft, kRight})
    {
        Set(2, 0.5f);
        knob.mouseDown(Mouse(knob, {28, 28}, {28, 28}, mods));
        knob.mouseDrag(Mouse(knob, {28, -2}, {28, 28}, mods, 1, true));
        knob.mouseUp(Mouse(knob, {28, -2}, {28, 28}, mods, 1, true));
        EXPECT_FLOAT_EQ(0.5f, Get(3)) << "control or the right button moves the fine half only";
        EXPECT_NEAR(0.6f, Get(2), 1e-5f);
    }
    // The coarse half writes the step the parameter holds: 0.52 is step 25 of 49 (+1 semitone).
    Set(3, 0.5f);
    // A 6-pixel drag from 0.5 gives 0.52; with 49 steps, 0.52 × 48 is 24.96 and rounds to step 25,
    // and the parameter must hold that step's normalized value.
    knob.mouseDown(Mouse(knob, {28, 28}, {28, 28}));
    knob.mouseDrag(Mouse(knob, {28, 22}, {28, 28}, kLeft, 1, true));
    knob.mouseUp(Mouse(knob, {28, 22}, {28, 28}, kLeft, 1, true));
    EXPECT_FLOAT_EQ(IndexToNormalized(NormalizedToIndex(0.52f, 49), 49), Get(3));
    EXPECT_EQ(25, NormalizedToIndex(Get(3), 49));
    // A coarse value inside a step (0.51 is step 24, no transposition) is drawn at its step, and a
    // 75-pixel drag from there moves 12 steps.
    Set(3, 0.51f);
    Set(2, 0.5f);
    EXPECT_FLOAT_EQ(0.5f, knob.GetPosition());
    knob.mouseDown(Mouse(knob, {28, 28}, {28, 28}));
    knob.mouseDrag(Mouse(knob, {28, -47}, {28, 28}, kLeft, 1, true));
    knob.mouseUp(Mouse(knob, {28, -47}, {28, 28}, kLeft, 1, true));
    EXPECT_EQ(36, NormalizedToIndex(Get(3), 49));
    // A double click resets both halves that have the flag.
    Set(3, 0.9f);
    Set(2, 0.9f);
    // The clicks count of 2 makes this a double click; only halves whose descriptor has the reset
    // flag are checked against their reset value.
    knob.mouseDown(Mouse(knob, {28, 28}, {28, 28}, kLeft, 2));
    knob.mouseUp(Mouse(knob, {28, 28}, {28, 28}, kLeft, 2));
    for (ParamId id : {ParamId(3), ParamId(2)})
    {
        const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(id);
        if (d.mDoubleClickReset)
        {
            EXPECT_FLOAT_EQ(d.mResetValue, Get(id));
        }
    }
    AuditBrackets(mHandler);
    // The six presses are the 150-pixel drag, the control and right-button drags, the two step
    // drags and the double click; each opens a bracket on both halves, giving 12.
    EXPECT_EQ(12u, mHandler.mBegins.size()) << "each of the six clicks brackets both halves";
}

TEST_F(TuningKnobTest, AssignModeAsksWhichHalfAndOpensNoBracket)
{
    OscillatorFreqOneKnob knob(mController.get(), 3, 2);
    Set(InternalParamIds::kMidiAssignMode, 1.0f);
    mHandler.Clear();
    struct Row
    {
        bool mRight;
        int mButton; // -1 Escape
        bool mCoarseSelected, mFineSelected;
    };
    // Button 0 selects coarse, 1 fine, 2 neither and Escape neither; every row uses the left
    // button.
    for (const Row& row : {Row{false, 0, true, false}, Row{false, 1, false, true}, Row{false, 2, false, false},
                           Row{false, -1, false, false}})
    {
        // Both selections are cleared before each row, so a row's result cannot carry over from
        // the last.
        knob.GetCoarse().mSelected = knob.GetFine().mSelected = false;
        const juce::ModifierKeys mods = row.mRight ? kRight : kLeft;
        knob.mouseDown(Mouse(knob, {28, 28}, {28, 28}, mods));
        // The release comes while the dialog is still up; the drag does nothing.
        knob.mouseDrag(Mouse(knob, {28, 0}, {28, 28}, mods, 1, true));
        knob.mouseUp(Mouse(knob, {28, 0}, {28, 28}, mods, 1, true));
        EXPECT_TRUE(knob.IsDialogOpen());
        Answer(row.mButton);
        EXPECT_FALSE(knob.IsDialogOpen());
        EXPECT_EQ(row.mCoarseSelected, knob.GetCoarse().mSelected) << row.mButton;
        EXPECT_EQ(row.mFineSelected, knob.GetFine().mSelected) << row.mButton;
    }
    // Unassigning: Both clears the two, Escape nothing.
    ASSERT_TRUE(mController->AssignMidiCc(3, 20));
    ASSERT_TRUE(mController->AssignMidiCc(2, 21));
    EXPECT_TRUE(knob.GetLabel(0).isVisible());
    EXPECT_EQ(juce::String("21"), knob.GetLabel(1).getText());
    // The right button in assign mode with CCs assigned opens the unassign dialog, which has four
    // buttons.
    knob.mouseDown(Mouse(knob, {28, 28}, {28, 28}, kRight));
    ASSERT_NE(nullptr, mDialog);
    EXPECT_EQ(4, mDialog->GetButtonCount());
    EXPECT_EQ(juce::String("Please choose the parameter to unassign"), mDialog->getName());
    // Escape keeps both assignments; button 2 below clears both, leaving -1 for each.
    Answer(-1);
    EXPECT_EQ(20, mController->GetCcAssignedToParam(3));
    knob.mouseDown(Mouse(knob, {28, 28}, {28, 28}, kRight));
    Answer(2);
    EXPECT_EQ(-1, mController->GetCcAssignedToParam(3));
    EXPECT_EQ(-1, mController->GetCcAssignedToParam(2));
    EXPECT_FALSE(knob.GetLabel(2).isVisible());
    EXPECT_TRUE(mHandler.mBegins.empty()) << "a click that opens the dialog opens no bracket";
    AuditBrackets(mHandler);
    // Dialog layout.
    OscAssign assign(nullptr);
    assign.resized();
    EXPECT_EQ(juce::Rectangle<int>(130, 10, 100, 30), assign.GetButton(1)->getBounds());
    OscUnsign unsign(nullptr);
    unsign.resized();
    EXPECT_EQ(juce::Rectangle<int>(370, 10, 100, 30), unsign.GetButton(3)->getBounds());
    EXPECT_EQ(juce::String("Cancel"), unsign.GetButton(3)->getButtonText());
}

TEST_F(FrontPanelTest, FilterModeKnobHasItsBandPassDetent)
{
    SyloFilterModeKnob knob(mController.get());
    struct Row
    {
        double mFrom, mTo, mResult;
    };
    // From 0, a target of 0.1 stays at 0 while 0.16 snaps to 0.175; from 0.3, 0.01 goes to 0 and
    // 0.05 to 0.175; a target of 0.6 passes unchanged.
    for (const Row& row : {Row{0.0, 0.1, 0.0}, Row{0.0, 0.16, 0.175}, Row{0.3, 0.01, 0.0}, Row{0.3, 0.05, 0.175},
                           Row{0.3, 0.6, 0.6}})
    {
        knob.setValue(row.mFrom, juce::dontSendNotification);
        EXPECT_NEAR(row.mResult, knob.snapValue(row.mTo, juce::Slider::absoluteDrag), 1e-7) << row.mFrom << " " << row.mTo;
    }
    struct Frame
    {
        double mValue;
        int mFrame;
    };
    // ShownFrame is expected to be -1 at 0, 5 at the detent, 89 only at exactly 1.0 and 88 at
    // 0.9999.
    for (const Frame& f : {Frame{0.0, -1}, Frame{0.175, 5}, Frame{1.0, 89}, Frame{0.9999, 88}})
    {
        knob.setValue(f.mValue, juce::dontSendNotification);
        EXPECT_EQ(f.mFrame, knob.ShownFrame()) << f.mValue;
    }
}

// ---------------------------------------------------------------------------------------------
// Sync swaps and effect titles.

TEST_F(FrontPanelTest, SyncSwitchesSwapTheirRateKnobs)
{
    auto main = MakeMain();
    struct Row
    {
        SyloLeafPanel* mPanel;
        ParamId mSync, mFree, mSynced;
    };
    // Each row gives the sync switch, the free-running rate knob shown when sync is 0, and the
    // synced rate knob shown otherwise.
    const Row rows[] = {{&main->GetQormPanel()->mEnvEtc, 25, 24, 26},
                        {&main->GetSlowOscPanel()->mLfo2, 36, 33, 34},
                        {&main->GetKbModPanel()->mArpeggio, 41, 42, 43}};
    for (const Row& row : rows)
    {
        // Sync goes on, off and on again, so both directions of the swap and a return are checked.
        for (float v : {1.0f, 0.0f, 1.0f})
        {
            mController->SetParamValue(ChangeSources::kController, row.mSync, ParamValue(v));
            EXPECT_EQ(v == 0.0f, row.mPanel->FindWidget(row.mFree)->isVisible()) << row.mSync;
            EXPECT_EQ(v != 0.0f, row.mPanel->FindWidget(row.mSynced)->isVisible()) << row.mSync;
        }
    }
    // The tempo-synced LFO rates move in 19 positions; the arpeggiator's synced rate in its 20 values.
    auto* lfo1 = dynamic_cast<juce::Slider*>(main->GetQormPanel()->mEnvEtc.FindWidget(26));
    std::set<double> positions;
    // Sweeps 1001 values across the range and counts the distinct values the slider keeps: 19 for
    // the synced LFO rate.
    for (int i = 0; i <= 1000; ++i)
    {
        lfo1->setValue(i / 1000.0, juce::dontSendNotification);
        positions.insert(lfo1->getValue());
    }
    EXPECT_EQ(19u, positions.size());
    auto* arp = dynamic_cast<MelvoraSlider*>(main->GetKbModPanel()->mArpeggio.FindWidget(43));
    EXPECT_EQ(20, arp->GetValueCount());
    std::set<double> snapped;
    // The arpeggiator's synced rate is counted through snapValue, which must give its 20 values.
    for (int i = 0; i <= 1000; ++i)
        snapped.insert(arp->snapValue(i / 1000.0, juce::Slider::absoluteDrag));
    EXPECT_EQ(20u, snapped.size());
}

TEST_F(FrontPanelTest, SyncSwapFollowsTheParameterWhenTheEditorOpens)
{
    // Sync is on before the editor opens, yet the panel is expected to be built showing the
    // free-running knob until the attach-time refresh runs.
    mController->SetParamValue(ChangeSources::kController, 25, ParamValue(1.0f));
    SyloView& view = OpenView();
    SyloMainPanel& main = *Root().GetMainPanel();
    EXPECT_TRUE(main.GetQormPanel()->mEnvEtc.FindWidget(24)->isVisible()) << "built showing the free-running rate";
    // The attach-time refresh of all plug-in parameters reaches the panels.
    ISyloViewTestAccess* access = nullptr;
    // queryInterface hands back a referenced interface, which is released once the refresh has
    // run.
    ASSERT_EQ(Steinberg::kResultOk, view.queryInterface(ISyloViewTestAccess::iid, reinterpret_cast<void**>(&access)));
    access->RefreshAsAttached();
    access->release();
    EXPECT_TRUE(main.GetQormPanel()->mEnvEtc.FindWidget(26)->isVisible());
    EXPECT_FALSE(main.GetQormPanel()->mEnvEtc.FindWidget(24)->isVisible());
}

TEST_F(FrontPanelTest, EffectTitleClicksOpenTheTopPanelOnTheirPage)
{
    auto main = MakeMain();
    SyloFXPanel& fx = *main->GetFxPanel();
    struct Row
    {
        int mX, mY, mPage;
    };
    // Rows with page -1 are clicks that miss the titles: the top panel stays closed and the page
    // keeps the 0.25 set before each click. The other rows open the panel on page 0, 1 or 2 of 3.
    for (const Row& row : {Row{33, 21, 0}, Row{118, 30, -1}, Row{50, 39, -1}, Row{117, 258, 2}, Row{60, 140, 1}})
    {
        // Each row starts with the top panel closed, the page at 0.25 and no records, so a row
        // sees only its own click's effects.
        mController->SetParamValue(ChangeSources::kController, InternalParamIds::kTopPanelOpen, ParamValue(0.0f));
        mController->SetParamValue(ChangeSources::kController, InternalParamIds::kCurrentlyOpenFx, ParamValue(0.25f));
        mController->ClearRecords();
        fx.mouseDown(Mouse(fx, {row.mX, row.mY}, {row.mX, row.mY}));
        const float open = mController->GetParameter(InternalParamIds::kTopPanelOpen)->GetValue().GetFloat();
        const float page = mController->GetParameter(InternalParamIds::kCurrentlyOpenFx)->GetValue().GetFloat();
        if (row.mPage < 0)
        {
            EXPECT_EQ(0.0f, open) << row.mX << "," << row.mY;
            EXPECT_EQ(0.25f, page);
            continue;
        }
        EXPECT_EQ(1.0f, open) << row.mX << "," << row.mY;
        EXPECT_FLOAT_EQ(IndexToNormalized(row.mPage, 3), page);
        const std::vector<ParamId> sent = mController->Sent();
        const auto openAt = std::find(sent.begin(), sent.end(), InternalParamIds::kTopPanelOpen);
        const auto pageAt = std::find(sent.begin(), sent.end(), InternalParamIds::kCurrentlyOpenFx);
        // The order is only checked when both ids were sent in this click.
        if (openAt != sent.end() && pageAt != sent.end())
        {
            EXPECT_LT(openAt - sent.begin(), pageAt - sent.begin()) << "the top panel opens first";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Keyboard.

class KeyboardTest : public FrontPanelTest
{
protected:
    // A point inside a key's own area (its image's alpha), found from the bottom up.
    static juce::Point<int> PointOn(SyloKeyboard& kb, int note)
    {
        // Scans rows from y 150 up in 5-pixel steps across the key width 613 and returns the first
        // point where the keyboard's own hit test finds the key, so overlapping keys and
        // transparent pixels count; a key with no such point fails the test.
        for (int y = 150; y > 0; y -= 5)
            for (int x = 0; x < 613; ++x)
                if (kb.getComponentAt(juce::Point<int>(x, y)) == kb.GetKey(note))
                    return {x, y};
        ADD_FAILURE() << "no point on key " << note;
        return {};
    }
    float Note(int note)
    {
        return mController->GetParameter(InternalParamIds::kFirstNoteStatus + static_cast<ParamId>(note))
            ->GetValue()
            .GetFloat();
    }
};

TEST_F(KeyboardTest, VelocityFromWhereTheKeyIsHit)
{
    SyloKeyboard kb(mController.get());
    kb.setSize(694, 160);
    kb.setVisible(true);
    SyloKeyboardKey& key = *kb.GetKey(60);
    // Every key's rectangle covers the whole 613 by 155 key area, so the key under a point is
    // chosen by hit testing on its image, not by its bounds.
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 613, 155), key.getBounds());
    const int x = PointOn(kb, 60).x;
    NoteRecorder rec(mController.get());
    struct Row
    {
        int mY, mVelocity;
    };
    // Velocity grows with depth on the key: 1 at the top edge, 63 at y 77, 126 at y 154 and 127 at
    // y 155, the key's height. Each press and release must log exactly a press and a zero.
    for (const Row& row : {Row{0, 1}, Row{77, 63}, Row{154, 126}, Row{155, 127}})
    {
        key.mouseDown(Mouse(key, {x, row.mY}, {x, row.mY}));
        key.mouseUp(Mouse(key, {x, row.mY}, {x, row.mY}));
        ASSERT_EQ(2u, rec.mLog.size()) << row.mY;
        EXPECT_EQ(std::make_pair(60, row.mVelocity), rec.mLog[0]) << row.mY;
        EXPECT_EQ(std::make_pair(60, 0), rec.mLog[1]);
        rec.mLog.clear();
    }
}

TEST_F(KeyboardTest, GlideReleasesThePreviousNoteAndMouseUpOutsideReleases)
{
    SyloKeyboard kb(mController.get());
    kb.setSize(694, 160);
    kb.setVisible(true);
    const juce::Point<int> p60 = PointOn(kb, 60);
    const juce::Point<int> p62 = PointOn(kb, 62);
    NoteRecorder rec(mController.get());
    SyloKeyboardKey& key = *kb.GetKey(60);
    key.mouseDown(Mouse(key, p60, p60));
    // Dragging onto note 62 releases 60 and presses 62 with the velocity that the new y gives; log
    // entry 0 is the first press of 60.
    key.mouseDrag(Mouse(key, p62, p60, kLeft, 1, true));
    const int v62 = kb.GetKey(62)->VelocityAt(static_cast<float>(p62.y));
    ASSERT_EQ(3u, rec.mLog.size());
    EXPECT_EQ(std::make_pair(60, 0), rec.mLog[1]);
    EXPECT_EQ(std::make_pair(62, v62), rec.mLog[2]);
    key.mouseDrag(Mouse(key, p62 + juce::Point<int>(0, -3), p60, kLeft, 1, true));
    // A move within key 62 and a move off the keyboard (900, 300) must send nothing; the release
    // outside then lets go of 62 and leaves no held key.
    key.mouseDrag(Mouse(key, {900, 300}, p60, kLeft, 1, true));
    EXPECT_EQ(3u, rec.mLog.size()) << "moving within the key or off the keyboard sends nothing";
    key.mouseUp(Mouse(key, {900, 300}, p60, kLeft, 1, true));
    ASSERT_EQ(4u, rec.mLog.size());
    EXPECT_EQ(std::make_pair(62, 0), rec.mLog[3]);
    EXPECT_EQ(-1, kb.GetHeldIndex());
}

TEST_F(KeyboardTest, MidiNotesLightTheirKeysAndAHeldKeyIsReleasedWithTheKeyboard)
{
    auto kb = std::make_unique<SyloKeyboard>(mController.get());
    kb->setSize(694, 160);
    kb->setVisible(true);
    const juce::Point<int> p60 = PointOn(*kb, 60);
    // Note 60 is held with the mouse while note 67 arrives as a parameter change; both keys must
    // show pressed.
    kb->GetKey(60)->mouseDown(Mouse(*kb->GetKey(60), p60, p60));
    mController->SetParamValue(ChangeSources::kController, InternalParamIds::kFirstNoteStatus + 67,
                               ParamValue(100.0f / 127.0f));
    EXPECT_TRUE(kb->GetKey(67)->IsPressed());
    EXPECT_TRUE(kb->GetKey(60)->IsPressed());
    // Destroying the keyboard releases the key it holds but leaves the note set from outside.
    kb.reset();
    EXPECT_EQ(0.0f, Note(60)) << "the held key is released when the keyboard goes";
    EXPECT_GT(Note(67), 0.0f) << "the note from MIDI is left alone";
}

TEST_F(KeyboardTest, OverlappingKeysFollowTheStackingOrder)
{
    const juce::MemoryBlock& opaque = FlatPng(613, 155, juce::Colours::white);
    const juce::MemoryBlock& clear = FlatPng(613, 155, juce::Colours::transparentBlack);
    struct Row
    {
        int mFirst, mLast; // opaque keys
        int mOnTop;
    };
    // Each row makes only notes mFirst..mLast opaque, in both pressed and released images, and
    // expects the key found at (300, 80) to be mOnTop; the key picked depends on which keys are
    // opaque as well as on their stacking order.
    for (const Row& row : {Row{48, 84, 65}, Row{66, 84, 66}, Row{48, 55, 55}, Row{60, 70, 65}, Row{70, 84, 70}})
    {
        for (int note = 48; note <= 84; ++note)
            for (bool pressed : {false, true})
            {
                const bool on = note >= row.mFirst && note <= row.mLast;
                const juce::MemoryBlock& png = on ? opaque : clear;
                SyloImages::Substitute(static_cast<SyloImageId>(
                                           static_cast<int>(pressed ? SyloImageId::kKeyPressedFirst
                                                                    : SyloImageId::kKeyReleasedFirst) +
                                           note - 48),
                                       png.getData(), png.getSize());
            }
        SyloKeyboard kb(mController.get());
        kb.setSize(694, 160);
        kb.setVisible(true);
        auto* key = dynamic_cast<SyloKeyboardKey*>(kb.getComponentAt(juce::Point<int>(300, 80)));
        ASSERT_NE(nullptr, key);
        EXPECT_EQ(row.mOnTop, key->GetNote()) << row.mFirst << ".." << row.mLast;
    }
}

// The assert hook is a lambda with no captures, so it counts into this global.
int sAssertions = 0;

TEST_F(KeyboardTest, ANoteOutsideTheKeyboardIsReportedAndIgnored)
{
    SyloKeyboard kb(mController.get());
    NoteRecorder rec(mController.get());
    sAssertions = 0;
    // The hook counts the assertions and quiet mode keeps them from being reported; both are
    // restored before the checks so a failing check does not leave them set.
    const AssertHook previous = SetAssertHook([](const char*, const char*, int) { ++sAssertions; });
    SetAssertQuiet(true);
    // 85 and 47 lie just outside the keyboard's 48..84; each must raise one assertion and press
    // nothing.
    kb.PressKey(85, 100);
    kb.PressKey(47, 100);
    SetAssertQuiet(false);
    SetAssertHook(previous);
    EXPECT_EQ(2, sAssertions);
    EXPECT_TRUE(rec.mLog.empty());
    EXPECT_EQ(-1, kb.GetHeldIndex());
}
} // namespace
} // namespace Sylo::TestSupport
