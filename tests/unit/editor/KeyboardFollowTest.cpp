// The keyboard-follow tile through the real controller: building and layout, point and handle
// edits with what they store and send, damaged records, clearing a row, the note display and the
// keyboard strip with its octave steps.
#include "EditorRig.h"

#include "tests/support/AssertCapture.h"
#include "public.sdk/source/common/memorystream.h"
#include "src/StaticLib/View/SyloViewComponent.h"
#include "src/StaticLib/View/Top/SyloModulationsPanel.h"
#include "src/StaticLib/View/Top/SyloTopPanel.h"
#include "WrapperLib/src/GuiMappings/KbdFollowCurve.h"
#include "WrapperLib/src/Params/BaseParameter.h"
#include "src/StaticLib/SyloParamIds.h"
#include "src/StaticLib/View/SyloColours.h"
#include "src/StaticLib/View/Top/KeyboardFollow/KeyboardFollowCourbeComponent.h"
#include "src/StaticLib/View/Top/KeyboardFollow/KeyboardFollowPanel.h"
#include "src/StaticLib/View/Top/KeyboardFollow/KeyboardTouchesComponent.h"
#include "src/StaticLib/View/Widgets/SyloMultiTimbralParamButton.h"
#include "src/StaticLib/View/Widgets/SyloOnOffToggle.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <thread>

namespace Sylo::TestSupport
{
namespace
{
using namespace KbdFollowGeometry;
// Per-row parameters are addressed as base + row for rows 0 to 5: kCurve0 + row holds a row's
// point record and kValues0 + row its 128 note values.
constexpr ParamId kCurve0 = InternalParamIds::kKeyboardFollow_param_1_GUI_save;
constexpr ParamId kValues0 = InternalParamIds::kKbdFollowValues;

// The position and the mouse-down position are separate, so drag events keep the original press
// point; the button defaults to left, and the right button is passed for point removal.
juce::MouseEvent MouseAt(juce::Component& c, juce::Point<int> pos, juce::Point<int> down,
                         juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), juce::ModifierKeys(button),
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                            down.toFloat(), now, 1, false);
}

// Records which parameters are written, and by whom.
struct WriteRecorder : ParameterListener
{
    // "Preset Modified" is the controller's own reaction to any edit.
    void OnParamChanged(ParamId id, const ParamValue&, uint32_t) override
    {
        // Filtering this id keeps the recorded set down to the parameters the edit itself wrote.
        if (id != InternalParamIds::kPresetModified)
            mIds.insert(id);
    }
    // A set, so repeated writes of the same parameter count once and the tests can compare the
    // exact set written.
    std::set<ParamId> mIds;
};

class KeyboardFollowTest : public EditorTest
{
protected:
    // The panel is built after the base set-up, which creates the controller it is given.
    void SetUp() override
    {
        EditorTest::SetUp();
        mPanel = std::make_unique<KeyboardFollowPanel>(mController.get());
    }
    void TearDown() override
    {
        // The panel is destroyed before the base tears down the controller it was built with.
        mPanel.reset();
        EditorTest::TearDown();
    }

    KeyboardFollowCourbeComponent& Editor() { return mPanel->GetCurveEditor(); }
    // Points and handles are looked up in the selected row at each call, so an index keeps
    // following the row after points are added or removed.
    KbFollowDot& Dot(int i) { return *Editor().GetDots(Editor().GetSelectedRow())[static_cast<size_t>(i)]; }
    KbFollowSegment& Handle(int i)
    {
        return *Editor().GetSegments(Editor().GetSelectedRow())[static_cast<size_t>(i)];
    }
    int DotCount() { return static_cast<int>(Editor().GetDots(Editor().GetSelectedRow()).size()); }

    // Drags a point (left button) from its centre to a place in editor coordinates.
    void DragDot(KbFollowDot& dot, juce::Point<int> to)
    {
        // The press is at the dot's centre; the drag position is the target minus the dot's
        // top-left, i.e. the target in the dot's own coordinates, so the dot is asked to put its
        // centre on the target.
        const juce::Point<int> grip(kDotHalf, kDotHalf);
        dot.mouseDown(MouseAt(dot, grip, grip));
        dot.mouseDrag(MouseAt(dot, to - dot.getPosition(), grip));
    }
    // Drags a handle vertically by dy pixels.
    void DragHandle(KbFollowSegment& handle, int dy)
    {
        // (11, 17) matches the handle's offsets seen below: its x is the segment midpoint minus 11
        // and its y the target height minus 17. The drag moves it by dy only.
        const juce::Point<int> grip(11, 17);
        handle.mouseDown(MouseAt(handle, grip, grip));
        handle.mouseDrag(MouseAt(handle, grip + juce::Point<int>(0, dy), grip));
    }
    // A left press on the editor's background adds a point there, as the point-adding test shows.
    void ClickEditor(juce::Point<int> at) { Editor().mouseDown(MouseAt(Editor(), at, at)); }

    CurveGuiSaveStruct StoredCurve(int row)
    {
        CurveGuiSaveStruct c;
        // Fails the test when the stored record does not read back as a valid record.
        EXPECT_EQ(kCurveRecordOk, ReadCurveRecord(mController->GetParameter(kCurve0 + row)->GetValue(), c));
        return c;
    }
    std::vector<float> StoredValues(int row)
    {
        // f points into v's storage, so v stays alive as a local until the 128 floats are copied.
        const ParamValue v = mController->GetParameter(kValues0 + row)->GetValue();
        const float* f = v.GetFloatArray128();
        return std::vector<float>(f, f + 128);
    }
    void SetFromElsewhere(ParamId id, const ParamValue& value)
    {
        // Written from the controller's side, as a host or preset would; unlike the editor's own
        // edits, these make the editor rebuild the row.
        mController->SetParamValue(ChangeSources::kController, id, value);
    }

    std::unique_ptr<KeyboardFollowPanel> mPanel;
};

TEST_F(KeyboardFollowTest, BuildsItsRowsAndLaysOutTheTile)
{
    for (int row = 0; row < 6; ++row)
    {
        const auto& dots = Editor().GetDots(row);
        // Each row starts with five points and the four segments between them.
        ASSERT_EQ(5u, dots.size()) << row;
        EXPECT_EQ(4u, Editor().GetSegments(row).size()) << row;
        for (const auto& d : dots)
            EXPECT_EQ(row == 0, d->isVisible() && d->mActive) << "only row 0 is shown, row " << row;
        for (const auto& s : Editor().GetSegments(row))
            EXPECT_EQ(row == 0, s->isVisible()) << row;
    }
    // Five points spread over the 522-pixel width in steps of 130.5, truncated: 130.5 gives 130
    // and 391.5 gives 391.
    const int centres[] = {0, 130, 261, 391, 522};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(centres[i], Dot(i).CentreX());
        // 63 is half the 126-pixel height, where the flat default curve lies.
        EXPECT_EQ(63, Dot(i).CentreY());
    }
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 453, 164), mPanel->getBounds());
    EXPECT_EQ(juce::Point<int>(5, 3), mPanel->GetOnOff().getPosition());
    EXPECT_EQ(SyloParamIds::kKbdFollowOnOff, mPanel->GetOnOff().GetParamId());
    // The 340-pixel viewport shows part of the 522-pixel editor, so the view can scroll up to 522
    // - 340 = 182 pixels.
    EXPECT_EQ(juce::Rectangle<int>(96, 25, 340, 126), mPanel->GetViewport().getBounds());
    EXPECT_EQ(juce::Rectangle<int>(96, 141, 340, 23), mPanel->GetStrip().getBounds());
    EXPECT_EQ(juce::Rectangle<int>(83, 21, 15, 142), mPanel->GetOctaveDown().getBounds());
    EXPECT_EQ(juce::Rectangle<int>(434, 21, 15, 142), mPanel->GetOctaveUp().getBounds());
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 522, 126), Editor().getBounds().withPosition(0, 0));
    for (int k = 0; k < 6; ++k)
    {
        SyloMultiTimbralParamButton& button = mPanel->GetRowButton(k);
        // Row buttons are stacked every 20 pixels from y 26, each 19 high: row 5 starts at 126.
        EXPECT_EQ(juce::Rectangle<int>(4, 26 + 20 * k, 82, 19), button.getBounds()) << k;
        EXPECT_EQ(InternalParamIds::kKbdFollowAssignParam + k, button.GetDestinationId()) << k;
        EXPECT_EQ(SyloParamIds::kFirstKbdFollowParamOnOff + k, button.GetOnOffToggle().GetParamId()) << k;
        EXPECT_EQ(juce::Colour(SyloColours::kRowLight[k]), button.GetOnColour()) << k;
        EXPECT_EQ(juce::Colour(SyloColours::kRowDark[k]), button.GetOffColour()) << k;
        EXPECT_EQ(k == 0, button.getToggleState()) << k;
        // All row buttons share radio group 1, so selecting one clears the others.
        EXPECT_EQ(1, button.getRadioGroupId()) << k;
    }
    EXPECT_EQ(&Editor(), mPanel->GetViewport().getViewedComponent());
    EXPECT_FALSE(mPanel->GetViewport().isHorizontalScrollBarShown());
    // The strip starts at 85.75 keyboard pixels, the viewport at the same proportion of its range.
    EXPECT_FLOAT_EQ(85.75f, mPanel->GetStrip().GetScrollPosition());
    // The viewport's position is the strip's scroll rescaled from the strip's range
    // (KeyboardWidth() - 340) to the viewport's 182 pixels, then rounded.
    EXPECT_EQ(std::lround(182.0 * 85.75 / (KeyboardWidth() - 340.0f)), mPanel->GetViewport().getViewPositionX());
    // The strip's label band lies over the curve and lets the mouse through.
    EXPECT_LT(mPanel->getIndexOfChildComponent(&mPanel->GetViewport()),
              mPanel->getIndexOfChildComponent(&mPanel->GetStrip()));
    // The strip rejects hits above y 10 and takes them from y 10 down, so clicks on its top band
    // reach the curve beneath it.
    EXPECT_FALSE(mPanel->GetStrip().hitTest(100, 9));
    EXPECT_TRUE(mPanel->GetStrip().hitTest(100, 10));
}

TEST_F(KeyboardFollowTest, EndPointsMoveOnlyVerticallyAndInnerPointsStayBetweenNeighbours)
{
    struct Case
    {
        const char* what;
        int dot;
        juce::Point<int> to;
        juce::Point<int> centre;
    } cases[] = {
        {"first point", 0, {200, 20}, {0, 20}},
        {"last point", 4, {100, 110}, {522, 110}},
        {"inner point held inside the editor", 2, {300, 400}, {300, 126}},
        {"inner point held at the top", 2, {280, -60}, {280, 0}},
        {"inner point past its right neighbour", 1, {300, 5}, {280, 5}},
        {"inner point past its left neighbour", 3, {10, 40}, {280, 40}},
    };
    // The cases run in order on the same curve: the third and fourth leave point 2 at x 280, so
    // points 1 and 3 are stopped at 280 when dragged past it.
    for (const Case& c : cases)
    {
        DragDot(Dot(c.dot), c.to);
        EXPECT_EQ(c.centre, juce::Point<int>(Dot(c.dot).CentreX(), Dot(c.dot).CentreY())) << c.what;
        const CurveGuiSaveStruct stored = StoredCurve(0);
        // The record stores centres as fractions of the editor: x over 522 and y over 126, with 0
        // at the top.
        EXPECT_NEAR(static_cast<float>(c.centre.x) / 522.0f, stored.mX[c.dot], 1e-6f) << c.what;
        EXPECT_NEAR(static_cast<float>(c.centre.y) / 126.0f, stored.mY[c.dot], 1e-6f) << c.what;
    }
    // The note values follow: the first point is at the top now, so the lowest note is near 1.
    EXPECT_NEAR(1.0f - (20.0f + (5.0f - 20.0f) * 4.0f / 130.0f) / 126.0f, StoredValues(0)[0], 0.05f);
    // The note values run opposite to the record's y: the last point at y 110 gives 1 - 110/126 ≈
    // 0.127 for note 127.
    EXPECT_NEAR(1.0f - 110.0f / 126.0f, StoredValues(0)[127], 1e-6f);
    // Each handle sits on its segment's midpoint again.
    for (int i = 0; i < 4; ++i)
    {
        const auto& h = Handle(i);
        // A handle's left edge is its segment's midpoint minus 11: with points at 0 and 280, 140 -
        // 11 = 129.
        EXPECT_EQ((Dot(i).CentreX() + Dot(i + 1).CentreX()) / 2 - 11, h.getX()) << i;
    }
}

TEST_F(KeyboardFollowTest, AddingPointsSplitsTheSegmentAndStopsAt32)
{
    // Bend the second segment first: the part left of a new point keeps that bend.
    DragHandle(Handle(1), -40);
    // Both ends of segment 1 are at the default height 63, so pulling its handle gives no bend.
    const float bend = Handle(1).GetCurvature();
    ASSERT_EQ(0.0f, bend) << "level ends give no curvature";
    // Raising point 2 to y 10 gives segment 1 ends at different heights, so the next pull can bend
    // it.
    DragDot(Dot(2), {261, 10});
    DragHandle(Handle(1), -20);
    const float bent = Handle(1).GetCurvature();
    ASSERT_NE(0.0f, bent);

    // x 200 lies between point 1 at 130 and point 2 at 261, so the new point becomes index 2.
    // Handle 1 now ends at the new point with its old curvature; the new handle 2 spans from there
    // to the old point 2, now index 3.
    ClickEditor({200, 100});
    ASSERT_EQ(6, DotCount());
    EXPECT_EQ(juce::Point<int>(200, 100), juce::Point<int>(Dot(2).CentreX(), Dot(2).CentreY()));
    EXPECT_EQ(&Dot(1), Dot(2).mPrevious);
    EXPECT_EQ(&Dot(3), Dot(2).mNext);
    EXPECT_EQ(bent, Handle(1).GetCurvature()) << "the split segment keeps its curvature";
    EXPECT_EQ(&Dot(2), Handle(1).GetRight());
    EXPECT_EQ(0.0f, Handle(2).GetCurvature()) << "the new segment is straight";
    EXPECT_EQ(&Dot(3), Handle(2).GetRight());
    EXPECT_EQ(6, StoredCurve(0).mNbOfPoints);

    // Up to 32 points; the 33rd click is refused and changes nothing.
    for (int x = 2; DotCount() < 32; x += 3)
        ClickEditor({x, 50});
    // Clicks at x 2, 5, 8, … each land at a new place, adding one point per click until the row
    // holds 32.
    EXPECT_EQ(32, StoredCurve(0).mNbOfPoints);
    const std::vector<float> before = StoredValues(0);
    // The 33rd click must leave the points, the stored record and the note values all as they
    // were.
    ClickEditor({500, 60});
    EXPECT_EQ(32, DotCount());
    EXPECT_EQ(32, StoredCurve(0).mNbOfPoints);
    EXPECT_EQ(before, StoredValues(0));
}

TEST_F(KeyboardFollowTest, RemovingAPointKeepsTheNeighboursCurvature)
{
    // Dropping point 1 to y 120 gives segment 0 ends at different heights, so its handle can bend
    // it.
    DragDot(Dot(1), {130, 120});
    DragHandle(Handle(0), 30);
    const float bend = Handle(0).GetCurvature();
    ASSERT_NE(0.0f, bend);
    KbFollowSegment* before = &Handle(0);
    KbFollowDot* successor = &Dot(2);

    const juce::Point<int> grip(kDotHalf, kDotHalf);
    // Removing point 1 joins its two segments: handle 0 is kept with its curvature and now ends at
    // the former point 2, and the point and segment links are relinked to match.
    Dot(1).mouseDown(MouseAt(Dot(1), grip, grip, juce::ModifierKeys::rightButtonModifier));
    ASSERT_EQ(4, DotCount());
    EXPECT_EQ(3u, Editor().GetSegments(0).size());
    EXPECT_EQ(before, &Handle(0));
    EXPECT_EQ(successor, Handle(0).GetRight());
    EXPECT_EQ(bend, Handle(0).GetCurvature());
    EXPECT_EQ(successor, Dot(0).mNext);
    EXPECT_EQ(before, successor->mSegmentBefore);
    const CurveGuiSaveStruct stored = StoredCurve(0);
    EXPECT_EQ(4, stored.mNbOfPoints);
    EXPECT_EQ(bend, stored.mShape[0]);

    // The end points cannot be removed.
    Dot(0).mouseDown(MouseAt(Dot(0), grip, grip, juce::ModifierKeys::rightButtonModifier));
    Dot(3).mouseDown(MouseAt(Dot(3), grip, grip, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(4, DotCount());
}

TEST_F(KeyboardFollowTest, HandleBendsTheSegmentUpToItsLimit)
{
    // Point 0 at the bottom and point 1 at the top give segment 0 the largest height difference.
    DragDot(Dot(0), {0, 126});
    DragDot(Dot(1), {130, 0});
    // A's centre at the bottom, B's at the top: the handle pulled to B's height and beyond.
    DragHandle(Handle(0), -500);
    // A -500 pull is far past the limit, so the curvature is clamped at -kMaxHandleShape.
    EXPECT_NEAR(-KbdFollowCurve::kMaxHandleShape, Handle(0).GetCurvature(), 1e-3f);
    // The handle stops with its top 17 above point B's centre, which sits at y 0.
    EXPECT_EQ(0 - 17, Handle(0).getY()) << "held at B's height";
    EXPECT_EQ(Handle(0).GetCurvature(), StoredCurve(0).mShape[0]);
    // Note 12's value is compared between the two opposite extreme bends.
    const float bentUp = StoredValues(0)[12];
    DragHandle(Handle(0), 500);
    EXPECT_NEAR(KbdFollowCurve::kMaxHandleShape, Handle(0).GetCurvature(), 1e-3f);
    EXPECT_GT(bentUp, StoredValues(0)[12]) << "the bend shows in the note values";
    // Point 0 at x 0 and point 1 at 130 put the handle at 65 - 11 = 54 after both drags.
    EXPECT_EQ(Handle(0).getX(), (0 + 130) / 2 - 11) << "handles move vertically only";
}

TEST_F(KeyboardFollowTest, DamagedRecordsShowTheDefaultCurveWithAReport)
{
    // The cases, in order: a count of 1000, over the 32-point limit; a NaN height; a 100-byte
    // record; and a float where record data is expected.
    CurveGuiSaveStruct big = MakeDefaultCurveGuiSaveStruct();
    big.mNbOfPoints = 1000;
    CurveGuiSaveStruct nan = MakeDefaultCurveGuiSaveStruct();
    nan.mY[2] = std::numeric_limits<float>::quiet_NaN();
    uint8_t shortRecord[100] = {};
    ParamValue shortValue;
    shortValue.SetData(shortRecord, sizeof(shortRecord));
    struct Case
    {
        const char* what;
        ParamValue value;
    } cases[] = {
        {"count 1000", MakeCurveRecordValue(big)},
        {"NaN height", MakeCurveRecordValue(nan)},
        {"100 bytes", shortValue},
        {"a float", ParamValue(0.5f)},
    };
    for (const Case& c : cases)
    {
        // A valid curve of three points first, then the damaged one.
        CurveGuiSaveStruct three{};
        // A valid three-point record goes in first, so returning to five points shows the default
        // replaced the row rather than the old row being kept.
        three.mNbOfPoints = 3;
        three.mX[1] = 0.5f;
        three.mX[2] = 1.0f;
        SetFromElsewhere(kCurve0 + 2, MakeCurveRecordValue(three));
        ASSERT_EQ(3u, Editor().GetDots(2).size());
        // Created after the valid record, so only reports caused by the damaged record are
        // counted.
        AssertCapture capture;
        SetFromElsewhere(kCurve0 + 2, c.value);
        EXPECT_EQ(1, capture.Count()) << c.what;
        ASSERT_EQ(5u, Editor().GetDots(2).size()) << c.what;
        for (const auto& d : Editor().GetDots(2))
            EXPECT_EQ(63, d->CentreY()) << c.what;
        // The rebuilt row must be drawn again at the next paint.
        EXPECT_TRUE(Editor().IsRowImageDirty(2));
    }
}

// A host state whose curve records are damaged opens with the flat default curve in the editor.
TEST_F(EditorTest, HostStateWithDamagedCurveRecordsOpensWithTheDefaultCurve)
{
    // The stream is reference-counted and released once its bytes are copied out.
    auto* memory = new Steinberg::MemoryStream;
    ASSERT_EQ(Steinberg::kResultOk, mController->getState(memory));
    std::vector<uint8_t> state(static_cast<size_t>(memory->getSize()));
    std::memcpy(state.data(), memory->getData(), state.size());
    memory->release();
    // Version 7: 8 bytes of header, the type (64 bytes), then the six records.
    ASSERT_GT(state.size(), 8u + 64u + 6u * 384u);
    // Row n's record starts at byte 8 + 64 + 384 n: row 1 at 456, row 2 at 840.
    auto record = [&](int row) { return state.data() + 8 + 64 + 384 * row; };
    const uint32_t hugeCount = 0xFFFFFFFFu;
    // All ones over the first four bytes of row 1's record.
    std::memcpy(record(1), &hugeCount, 4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN 12 bytes (4 + 4 x 2) into row 2's record.
    std::memcpy(record(2) + 4 + 4 * 2, &nan, 4);

    SyloView& view = OpenView();
    // The top panel is opened before the keyboard-follow tile is looked up through it.
    SetTopPanel(1.0f);
    KeyboardFollowPanel& tile = Root().GetTopPanel()->GetModulationsPanel()->GetKeyboardFollow();
    // Created after the view is open, so only reports from setState are counted.
    AssertCapture capture;
    auto* input = new Steinberg::MemoryStream;
    input->write(state.data(), static_cast<Steinberg::int32>(state.size()), nullptr);
    // The stream is rewound after writing, so setState reads the state from its first byte.
    input->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(Steinberg::kResultOk, mController->setState(input));
    input->release();
    // Record updates reach the editor through the message queue, so they are delivered before the
    // rows are checked.
    JucedMessageThread::DispatchPendingMessages();
    EXPECT_EQ(2, capture.Count()) << "one report per damaged record";
    for (int row : {1, 2})
    {
        const auto& dots = tile.GetCurveEditor().GetDots(row);
        ASSERT_EQ(5u, dots.size()) << row;
        for (const auto& dot : dots)
            EXPECT_EQ(63, dot->CentreY()) << row;
    }
    // Painting the tile with any row selected is safe.
    for (int row = 0; row < 6; ++row)
    {
        // Each row is selected in turn and rendered, including the two rebuilt ones.
        tile.GetCurveEditor().SelectRow(row);
        Render(tile);
    }
    (void)view;
}

TEST_F(KeyboardFollowTest, RecordFromAnotherThreadRebuildsTheRowOnTheGuiThread)
{
    CurveGuiSaveStruct three{};
    three.mNbOfPoints = 3;
    three.mX[1] = 0.5f;
    three.mX[2] = 1.0f;
    // The record is written from another thread, so the editor's rebuild of row 1 is queued for
    // the GUI thread.
    std::thread loader([&] { SetFromElsewhere(kCurve0 + 1, MakeCurveRecordValue(three)); });
    loader.join();
    EXPECT_EQ(5u, Editor().GetDots(1).size()) << "nothing is rebuilt off the GUI thread";
    JucedMessageThread::DispatchPendingMessages();
    // After dispatch, row 1 holds the three points of the record.
    EXPECT_EQ(3u, Editor().GetDots(1).size());
}

TEST_F(KeyboardFollowTest, ClearingARowWritesOnlyItsCurveAndValues)
{
    // Row 3 is given a raised point and an extra one, so the clear has something to undo.
    Editor().SelectRow(3);
    DragDot(Dot(2), {261, 5});
    ClickEditor({60, 100});
    ASSERT_EQ(6, DotCount());
    WriteRecorder recorder;
    // Listens to every existing id from the first curve record through the last note status; the
    // null check skips unused ids in that span.
    for (ParamId id = kCurve0; id <= InternalParamIds::kFirstNoteStatus + 127; ++id)
        if (mController->GetParameter(id) != nullptr)
            mController->AddListener(id, &recorder);
    // "Clear" from row 3's button menu.
    SyloMultiTimbralParamButton& button = mPanel->GetRowButton(3);
    // Applying the menu's clear item directly, as choosing it would; exactly two parameters may be
    // written.
    button.ApplyMenuChoice(button.GetClearItemId());
    EXPECT_EQ((std::set<ParamId>{0x80000004u, 0x800000BAu}), recorder.mIds);
    EXPECT_EQ(5, DotCount()) << "the editor rebuilt the row from the record";
    EXPECT_EQ(63, Dot(2).CentreY());
    for (float v : StoredValues(3))
        ASSERT_EQ(0.5f, v);
    // Listeners are removed before the recorder goes out of scope, so the controller keeps no
    // pointer to it.
    for (ParamId id = kCurve0; id <= InternalParamIds::kFirstNoteStatus + 127; ++id)
        if (mController->GetParameter(id) != nullptr)
            mController->RemoveListener(id, &recorder);
}

TEST_F(KeyboardFollowTest, EditsGoToTheSelectedRowOnly)
{
    // A row button's click selects its row.
    mPanel->GetRowButton(4).setToggleState(true, juce::sendNotificationSync);
    ASSERT_EQ(4, Editor().GetSelectedRow());
    EXPECT_FALSE(mPanel->GetRowButton(0).getToggleState());
    for (int row = 0; row < 6; ++row)
        for (const auto& d : Editor().GetDots(row))
            EXPECT_EQ(row == 4, d->isVisible()) << row;
    WriteRecorder recorder;
    for (int row = 0; row < 6; ++row)
    {
        mController->AddListener(kCurve0 + row, &recorder);
        mController->AddListener(kValues0 + row, &recorder);
    }
    // A drag on row 4 must write only row 4's curve record and note values.
    DragDot(Dot(2), {261, 100});
    EXPECT_EQ((std::set<ParamId>{kCurve0 + 4, kValues0 + 4}), recorder.mIds);
    EXPECT_FALSE(Editor().IsRowImageDirty(4)) << "the edit rendered the row's image";
    // Its own edits are not echoed back: the points are the ones dragged, not rebuilt.
    EXPECT_EQ(100, Dot(2).CentreY());
    // Listeners are removed before the recorder goes out of scope.
    for (int row = 0; row < 6; ++row)
    {
        mController->RemoveListener(kCurve0 + row, &recorder);
        mController->RemoveListener(kValues0 + row, &recorder);
    }
}

TEST_F(KeyboardFollowTest, PlayedNotesLightTheirColumnAndFade)
{
    auto& strip = mPanel->GetStrip();
    // A note status of 0.5 for note 60 starts its column at counter 20 with the curve's height
    // there, 63 on the flat default, presses its key on the strip and starts the fade timer.
    SetFromElsewhere(InternalParamIds::kFirstNoteStatus + 60, ParamValue(0.5f));
    EXPECT_EQ(20, Editor().GetNoteCounter(60));
    EXPECT_EQ(63, Editor().GetNoteHeight(60));
    EXPECT_TRUE(strip.IsPressed(60));
    EXPECT_TRUE(Editor().IsNoteTimerRunning());

    // The column is drawn in the row's light colour at the note's centre x (249).
    const juce::Image lit = Render(Editor());
    // Alpha falls off from the column's centre: 5 pixels to the right is fainter than the centre.
    EXPECT_GT(lit.getPixelAt(249, 120).getFloatAlpha(), 0.9f);
    EXPECT_LT(lit.getPixelAt(249 + 5, 120).getFloatAlpha(), lit.getPixelAt(249, 120).getFloatAlpha());

    SetFromElsewhere(InternalParamIds::kFirstNoteStatus + 60, ParamValue(0.0f));
    EXPECT_FALSE(strip.IsPressed(60));
    // A note off keeps the counter, so the column fades instead of vanishing.
    EXPECT_EQ(20, Editor().GetNoteCounter(60)) << "a note off lets the column fade";
    for (int tick = 1; tick < 20; ++tick)
        Editor().TickNoteDisplay();
    // Each tick lowers the counter by one: 19 ticks bring 20 to 1, and the 20th brings it to 0 and
    // stops the timer.
    EXPECT_EQ(1, Editor().GetNoteCounter(60));
    EXPECT_TRUE(Editor().IsNoteTimerRunning());
    Editor().TickNoteDisplay();
    EXPECT_EQ(0, Editor().GetNoteCounter(60));
    EXPECT_FALSE(Editor().IsNoteTimerRunning()) << "stops after 20 ticks";
}

TEST_F(KeyboardFollowTest, StripScrollsByOctavesAndStopsAtTheEnds)
{
    auto& strip = mPanel->GetStrip();
    auto& viewport = mPanel->GetViewport();
    const float maxScroll = KeyboardWidth() - 340.0f;
    // Ticks until the movement ends, at most 1000 ticks, and fails the test if it never ends.
    auto settle = [&] {
        for (int i = 0; i < 1000 && strip.IsAnimating(); ++i)
            strip.TickAnimation();
        ASSERT_FALSE(strip.IsAnimating());
    };
    mPanel->buttonClicked(&mPanel->GetOctaveDown());
    ASSERT_TRUE(strip.IsAnimating());
    strip.TickAnimation();
    // One octave is 49 strip pixels, and the first tick covers 5% of it: 85.75 - 2.45 = 83.3.
    EXPECT_NEAR(85.75f - 0.05f * 49.0f, strip.GetScrollPosition(), 1e-3f) << "5% of the way per tick";
    settle();
    EXPECT_FLOAT_EQ(85.75f - 49.0f, strip.GetScrollPosition());
    // Three more octaves down would reach 36.75 - 147, below 0, so the strip stops at 0 and the
    // viewport at 0.
    for (int i = 0; i < 3; ++i)
    {
        mPanel->buttonClicked(&mPanel->GetOctaveDown());
        settle();
    }
    EXPECT_EQ(0.0f, strip.GetScrollPosition());
    EXPECT_EQ(0, viewport.getViewPositionX());
    // Six octaves up from 0 would reach 294; the strip stops at its maximum and the viewport at
    // 182.
    for (int i = 0; i < 6; ++i)
    {
        mPanel->buttonClicked(&mPanel->GetOctaveUp());
        settle();
    }
    EXPECT_FLOAT_EQ(maxScroll, strip.GetScrollPosition());
    EXPECT_EQ(182, viewport.getViewPositionX());

    // A drag moves both by the mouse's way, within the same range.
    strip.mouseDown(MouseAt(strip, {200, 15}, {200, 15}));
    strip.mouseDrag(MouseAt(strip, {260, 15}, {200, 15}));
    EXPECT_FLOAT_EQ(maxScroll - 60.0f, strip.GetScrollPosition());
    EXPECT_EQ(std::lround(182.0f * (maxScroll - 60.0f) / maxScroll), viewport.getViewPositionX());
    // A drag 1100 pixels to the left would go past the end, so the strip stays at its maximum.
    strip.mouseDrag(MouseAt(strip, {-900, 15}, {200, 15}));
    EXPECT_FLOAT_EQ(maxScroll, strip.GetScrollPosition());
}

TEST_F(KeyboardFollowTest, StripDrawsFromTheKeyAtItsPosition)
{
    auto& strip = mPanel->GetStrip();
    struct Case
    {
        float scroll;
        int firstNote;
    } cases[] = {{0.0f, 0}, {86.0f, 21}, {90.0f, 23}, {49.5f, 12}};
    // 49 pixels span 12 notes, so scroll 49.5 starts at note 12 and 98 at note 24.
    for (const Case& c : cases)
    {
        strip.SetScrollPosition(c.scroll);
        EXPECT_EQ(c.firstNote, strip.FirstDrawnNote()) << c.scroll;
    }
    // From C0 (note 24 at x 0): a pressed white key shows in its colour, a released one dark.
    strip.SetScrollPosition(98.0f);
    ASSERT_EQ(24, strip.FirstDrawnNote());
    strip.SetPressed(26, true); // D at x 7..15
    const juce::Image image = Render(strip);
    EXPECT_EQ(juce::Colour(158, 211, 246), image.getPixelAt(10, 14));
    EXPECT_EQ(juce::Colour(10, 15, 20), image.getPixelAt(2, 14));
}

TEST_F(KeyboardFollowTest, RowImageDrawsTheCurveInTheRowColour)
{
    const juce::Image& image = Editor().GetRowImage(0);
    // Rendering the row's image clears its dirty mark.
    Editor().RenderRowImage(0);
    EXPECT_FALSE(Editor().IsRowImageDirty(0));
    const juce::Colour light(SyloColours::kRowLight[0]);
    const juce::Colour onLine = image.getPixelAt(200, 63);
    EXPECT_GT(onLine.getFloatAlpha(), 0.9f) << "the flat default line at half height";
    // Within 8 steps per channel of the row's light colour, allowing for antialiasing.
    EXPECT_NEAR(light.getRed(), onLine.getRed(), 8);
    EXPECT_NEAR(light.getBlue(), onLine.getBlue(), 8);
    EXPECT_EQ(0, image.getPixelAt(200, 30).getAlpha()) << "nothing above the curve";
    const float nearLine = image.getPixelAt(200, 70).getFloatAlpha();
    // y 124 is near the bottom, where the fill is faintest but still above zero.
    const float nearBottom = image.getPixelAt(200, 124).getFloatAlpha();
    EXPECT_GT(nearLine, nearBottom) << "the fill fades towards the bottom";
    EXPECT_GT(nearBottom, 0.0f);

    // A record from elsewhere marks the row for rendering at the next paint.
    SetFromElsewhere(kCurve0, MakeCurveRecordValue(MakeDefaultCurveGuiSaveStruct()));
    // A record from outside only marks the row; painting the editor renders it and clears the
    // mark.
    EXPECT_TRUE(Editor().IsRowImageDirty(0));
    Render(Editor());
    EXPECT_FALSE(Editor().IsRowImageDirty(0));
}

// The editor as the host shows it, top panel open: the default flat curve in the first row's light
// colour at full strength, and below it the fill fading from 0.6 at the top edge to 0.05 at the
// bottom over what lies behind the editor; just under the line, line and fill add up.
TEST_F(EditorTest, KeyboardFollowCurveIsDrawnAtFullStrengthInTheView)
{
    // The top panel's glass lies over its children; without it the editor's own pixels show.
    Substitute(SyloImageId::kTopPanelOverlay, FlatPng(877, 251, juce::Colours::transparentBlack));
    SyloView& view = OpenView();
    // A 1200-pixel work area leaves room for the view's full 947-pixel height.
    view.SetWorkAreaHeightForTest(1200);
    SetTopPanel(1.0f);
    // Movements are finished so the top panel is in its final place when rendered.
    Root().FinishMovements();
    ISyloViewTestAccess* access = nullptr;
    ASSERT_EQ(Steinberg::kResultOk, view.queryInterface(ISyloViewTestAccess::iid, reinterpret_cast<void**>(&access)));
    access->RefreshAsAttached();
    ASSERT_EQ(947, view.getHeight());
    auto render = [&] {
        std::vector<Steinberg::uint32> pixels(919u * 947u);
        EXPECT_EQ(Steinberg::kResultOk, access->Render(pixels.data(), 919, 947));
        return pixels;
    };
    KeyboardFollowCourbeComponent& editor =
        Root().GetTopPanel()->GetModulationsPanel()->GetKeyboardFollow().GetCurveEditor();
    // The same view is rendered with and without the editor; the second image is the background
    // the expected blends are computed over.
    const std::vector<Steinberg::uint32> shown = render();
    editor.setVisible(false);
    const std::vector<Steinberg::uint32> behind = render();
    editor.setVisible(true);
    access->release();

    const juce::Point<int> origin = view.getLocalPoint(&editor, juce::Point<int>());
    // The editor's origin is 90 rows down the view, so view row 153 is the editor's row 63.
    ASSERT_EQ(63, 153 - origin.y) << "the line of the default curve lies on the view's row 153";
    const juce::Colour light(SyloColours::kRowLight[0]);
    auto pixel = [&](const std::vector<Steinberg::uint32>& p, int x, int y) {
        return juce::Colour(p[static_cast<size_t>(y * 919 + x)]);
    };
    // What a coverage of the light colour over the pixel behind gives.
    auto over = [&](int x, int y, float alpha) { return pixel(behind, x, y).overlaidWith(light.withAlpha(alpha)); };
    auto expectNear = [](juce::Colour want, juce::Colour got, const std::string& where) {
        EXPECT_NEAR(want.getRed(), got.getRed(), 3) << where;
        EXPECT_NEAR(want.getGreen(), got.getGreen(), 3) << where;
        EXPECT_NEAR(want.getBlue(), got.getBlue(), 3) << where;
    };
    // Fill alpha falls linearly from 0.6 at y 0 to 0.05 at y 126: y 66 gives 0.6 - 0.55 x 66/126 ≈
    // 0.312.
    auto fill = [](int y) { return 0.6f + (0.05f - 0.6f) * static_cast<float>(y) / 126.0f; };

    std::set<int> cLines;
    // The centres of notes 0, 12, …, 120.
    for (int n = 0; n < 128; n += 12)
        cLines.insert(KbdFollowGeometry::NoteCentreX(n));
    int columns = 0;
    // Columns 290 to 310 are tested, skipping any on an octave line or where a child of the editor
    // covers row 63.
    for (int x = 290; x <= 310; ++x)
    {
        const int ex = x - origin.x;
        if (cLines.count(ex) != 0 || editor.getComponentAt(ex, 63) != &editor)
            continue; // a dotted octave line or a point or handle on top
        ++columns;
        const std::string at = std::to_string(x) + ",";
        EXPECT_EQ(light, pixel(shown, x, 153)) << at << 153;
        // Full coverage within 0.3 pixel of the line; one pixel off it ((2.4 - 1 / 0.7) x 0.47619045)^2.
        const float edge = std::pow((2.4f - 1.0f / 0.7f) * 0.47619045f, 2.0f);
        expectNear(over(x, 152, edge), pixel(shown, x, 152), at + "152");
        // Row 154 is editor row 64, where fill(64) ≈ 0.321 adds to the line's 0.214 edge: 0.321 +
        // 0.679 x 0.214 ≈ 0.466.
        expectNear(over(x, 154, fill(64) + (1.0f - fill(64)) * edge), pixel(shown, x, 154), at + "154");
        for (int y = 66; y < 126; y += 7)
            expectNear(over(x, origin.y + y, fill(y)), pixel(shown, x, origin.y + y), at + std::to_string(origin.y + y));
        // Row 149 lies four rows above the line, so the editor leaves it as the background.
        EXPECT_EQ(pixel(behind, x, 149), pixel(shown, x, 149)) << "nothing above the line";
    }
    // At least 15 of the 21 columns must have been checked.
    EXPECT_GE(columns, 15);
    // The pixel of the report: the row colour where it read (84, 109, 127).
    if (cLines.count(300 - origin.x) == 0)
    {
        EXPECT_EQ(juce::Colour(159, 212, 246), pixel(shown, 300, 153));
    }
}

TEST_F(KeyboardFollowTest, OctaveButtonsPaintTheirThreeImages)
{
    struct Case
    {
        SyloImageId role;
        juce::Colour colour;
    } cases[] = {
        {SyloImageId::kOctaveDownPressed, juce::Colours::red},  {SyloImageId::kOctaveDownNormal, juce::Colours::green},
        {SyloImageId::kOctaveDownOver, juce::Colours::blue},    {SyloImageId::kOctaveUpPressed, juce::Colours::yellow},
        {SyloImageId::kOctaveUpNormal, juce::Colours::cyan},    {SyloImageId::kOctaveUpOver, juce::Colours::magenta},
    };
    // Each image is a flat colour, so a single pixel shows which image a state painted.
    for (const Case& c : cases)
        Substitute(c.role, FlatPng(15, 142, c.colour));
    // Direction 1 uses the three octave-down images and 0 the octave-up ones.
    for (int32_t direction : {1, 0})
    {
        KbdSwitchOctaveButton button(direction);
        EXPECT_EQ(juce::String("KbdSwitchOctaveButton"), button.getName());
        EXPECT_EQ(juce::Rectangle<int>(0, 0, 15, 142), button.getBounds());
        const Case* images = direction == 1 ? &cases[0] : &cases[3];
        juce::Image canvas(juce::Image::ARGB, 15, 142, true);
        for (int state = 0; state < 3; ++state)
        {
            juce::Graphics g(canvas);
            // paintButton takes (highlighted, down): state 0 draws the pressed image, state 1 the
            // normal one and state 2 the over one, the order of the images in the cases. Each flat
            // image covers the whole canvas, so it is not cleared between states.
            button.paintButton(g, state == 2, state == 0);
            EXPECT_EQ(images[state].colour, canvas.getPixelAt(7, 70)) << direction << " " << state;
        }
    }
}
} // namespace
} // namespace Sylo::TestSupport
