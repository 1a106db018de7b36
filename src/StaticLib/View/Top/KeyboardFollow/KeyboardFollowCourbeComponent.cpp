/*
 * Edits the keyboard-follow curves, one row per modulable parameter. Each row is a chain of
 * KbFollowDot points joined by KbFollowSegment handles, and a handle's height sets its segment's
 * curvature. A row is built from its curve record when the host reports it (OnCurveChanged, then
 * RebuildRow). Every edit (adding, removing or moving a point, or moving a handle) ends in
 * AfterEdit, which writes the curve record and the per-note values back to the host and re-renders
 * the row image. Only the selected row is shown and editable. One status view per note feeds
 * NoteOn, which lights note columns that a timer fades out.
 */
#include "src/StaticLib/View/Top/KeyboardFollow/KeyboardFollowCourbeComponent.h"

#include "SharedSources/SyloAssert.h"
#include "src/StaticLib/View/SyloColours.h"
#include "src/StaticLib/View/Top/KeyboardFollow/KeyboardTouchesComponent.h"

#include <algorithm>
#include <cmath>

namespace Sylo
{
namespace
{
using namespace KbdFollowGeometry;

bool OnGuiThread()
{
    // Holding the message-manager lock is taken as being on the GUI thread.
    return juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
}

// The row colour of a point or handle: light while the mouse is over it.
juce::Colour MarkColour(const KeyboardFollowCourbeComponent& editor, const juce::Component& mark)
{
    // The colour follows the selected row's colour pair.
    return mark.isMouseOver() ? editor.RowLight() : editor.RowDark();
}
} // namespace

// --- KbFollowDot -----------------------------------------------------------------------------------

KbFollowDot::KbFollowDot(KeyboardFollowCourbeComponent* editor) : mEditor(editor)
{
    // The dot's centre lies at half its size; the editor places dots by that centre.
    setSize(kDotSize, kDotSize);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

void KbFollowDot::mouseDown(const juce::MouseEvent& event)
{
    // Points of hidden rows are inactive and ignore presses.
    if (!mActive)
        return;
    if (event.mods.isRightButtonDown())
    {
        // May delete this point: nothing may touch it afterwards.
        mEditor->RemovePoint(this);
        return;
    }
    if (event.mods.isLeftButtonDown())
        mDragger.startDraggingComponent(this, event);
}

void KbFollowDot::mouseDrag(const juce::MouseEvent& event)
{
    if (!mActive || !event.mods.isLeftButtonDown())
        return;
    // The editor's constraint keeps the dot's centre inside the editor. PointMoved then pins or
    // clamps its x and saves the result.
    mDragger.dragComponent(this, event, &mEditor->GetPointConstraint());
    mEditor->PointMoved(this);
}

void KbFollowDot::paint(juce::Graphics& g)
{
    if (!mActive)
        return;
    // The ring (8 to 18) and the filled disc (9 to 17) are both centred on pixel 13.
    const juce::Colour colour = MarkColour(*mEditor, *this);
    g.setColour(colour.withAlpha(0.4f));
    g.drawEllipse(8.0f, 8.0f, 10.0f, 10.0f, 2.0f);
    g.setColour(colour.withAlpha(0.8f));
    g.fillEllipse(9.0f, 9.0f, 8.0f, 8.0f);
}

// --- KbFollowSegment -------------------------------------------------------------------------------

KbFollowSegment::KbFollowSegment(KeyboardFollowCourbeComponent* editor) : mEditor(editor)
{
    // The handle has a fixed size; only its position changes.
    setSize(kHandleWidth, kHandleHeight);
    setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
}

// Ends and curvature are stored even when an end is null, but the handle is then left where it
// was.
void KbFollowSegment::Place(KbFollowDot* left, KbFollowDot* right, float curvature)
{
    mLeft = left;
    mRight = right;
    mCurvature = curvature;
    if (mLeft == nullptr || mRight == nullptr)
        return;
    const KbdFollowCurve::HandlePlace place =
        KbdFollowCurve::PlaceHandle(mLeft->getX(), mLeft->getY(), mRight->getX(), mRight->getY(), curvature);
    setBounds(place.mX, place.mY, kHandleWidth, kHandleHeight);
}

void KbFollowSegment::mouseDown(const juce::MouseEvent&)
{
    // The handle's top at the press; the drag works from this value and the distance moved.
    mDragStartY = getY();
}

void KbFollowSegment::mouseDrag(const juce::MouseEvent& event)
{
    // Hidden handles and handles without both ends cannot be dragged.
    if (!mShown || mLeft == nullptr || mRight == nullptr || !event.mods.isLeftButtonDown())
        return;
    // Up and down only, the handle's centre between the heights of its two points.
    const int32_t centre = KbdFollowCurve::LimitHandleCentreY(
        mDragStartY + event.getDistanceFromDragStartY() + kHandleHalfHeight, mLeft->CentreY(), mRight->CentreY());
    // Only y changes; x stays where Place put it.
    setTopLeftPosition(getX(), centre - kHandleHalfHeight);
    // The curvature comes from where the limited centre lies between the two points' heights.
    mCurvature = KbdFollowCurve::CurvatureFromHandle(centre, mLeft->CentreY(), mRight->CentreY());
    mEditor->HandleMoved(this);
}

void KbFollowSegment::paint(juce::Graphics& g)
{
    if (!mShown)
        return;
    juce::Path marks;
    // Two small triangles, one pointing up (rows 11–14) and one pointing down (rows 21–24), the
    // marks of a vertical handle.
    marks.startNewSubPath(10.0f, 11.0f);
    marks.lineTo(11.0f, 11.0f);
    marks.lineTo(14.0f, 14.0f);
    marks.lineTo(7.0f, 14.0f);
    marks.closeSubPath();
    marks.startNewSubPath(7.0f, 21.0f);
    marks.lineTo(14.0f, 21.0f);
    marks.lineTo(11.0f, 24.0f);
    marks.lineTo(10.0f, 24.0f);
    marks.closeSubPath();
    g.setColour(MarkColour(*mEditor, *this).withAlpha(0.4f));
    g.fillPath(marks);
}

// --- AdvKbdNoteParamView ---------------------------------------------------------------------------

AdvKbdNoteParamView::AdvKbdNoteParamView(ParamManagerInterface* host, int32_t note,
                                         KeyboardFollowCourbeComponent* editor)
    : GuiParamView(host, InternalParamIds::kFirstNoteStatus + static_cast<ParamId>(note), -1), mNote(note),
      mEditor(editor)
{
}

void AdvKbdNoteParamView::OnDisplayValueChanged(const ParamValue& displayValue)
{
    // A float value is the note's level; any other type counts as 0, which NoteOn treats as a
    // release.
    mEditor->NoteOn(mNote, displayValue.GetType() == kFloat ? displayValue.GetFloat() : 0.0f);
}

// --- KeyboardFollowCourbeComponent -----------------------------------------------------------------

KeyboardFollowCourbeComponent::KeyboardFollowCourbeComponent(ParamManagerInterface* host, int32_t width)
    : mHost(host)
{
    setName("KeyboardFollowCourbeComponent");
    // The height is fixed at kEditorHeight; only the width comes from the caller.
    setSize(width, kEditorHeight);
    // 13 pixels of a 26-pixel point stay inside: its centre never leaves the editor.
    mPointConstraint.setMinimumOnscreenAmounts(kDotHalf, kDotHalf, kDotHalf, kDotHalf);
    for (int32_t k = 0; k < kRows; ++k)
    {
        // Each row is built as the selected one, so that its points come up shown.
        mSelectedRow = k;
        Row& row = mRows[static_cast<size_t>(k)];
        // At least one pixel wide, so a zero width still gives a valid, transparent image.
        row.mImage = juce::Image(juce::Image::ARGB, std::max(width, 1), kEditorHeight, true, juce::SoftwareImageType());
        // Dirty, so the first paint of the row renders its image.
        row.mDirty = true;
        // Bound without a callback: it only writes this row's per-note values.
        row.mValues = std::make_unique<Controller>(host, InternalParamIds::kKbdFollowValues + static_cast<ParamId>(k));
        // Bound with OnCurveChanged, so records of this row reaching the editor rebuild its
        // points.
        row.mCurve = std::make_unique<Controller>(
            host, InternalParamIds::kKeyboardFollow_param_1_GUI_save + static_cast<ParamId>(k), this,
            &KeyboardFollowCourbeComponent::OnCurveChanged);
    }
    mNoteViews.reserve(kNotes);
    for (int32_t n = 0; n < kNotes; ++n)
        mNoteViews.push_back(std::make_unique<AdvKbdNoteParamView>(host, n, this));
    setMouseCursor(juce::MouseCursor::CrosshairCursor);
    // Row 0 is selected, and this hides every row built as selected in the loop above.
    SelectRow(0);
    for (int32_t k = 0; k < kRows; ++k)
    {
        Row& row = mRows[static_cast<size_t>(k)];
        // A second pair of bindings to the same two parameters, used only by ClearRow.
        row.mClearValues =
            std::make_unique<Controller>(host, InternalParamIds::kKbdFollowValues + static_cast<ParamId>(k));
        row.mClearCurve = std::make_unique<Controller>(
            host, InternalParamIds::kKeyboardFollow_param_1_GUI_save + static_cast<ParamId>(k));
    }
}

KeyboardFollowCourbeComponent::~KeyboardFollowCourbeComponent()
{
    stopTimer();
    // mStrip is cleared so no NoteOn can reach it during teardown.
    mStrip = nullptr;
    // The bindings go first, so that no change reaches a half-destroyed editor.
    mNoteViews.clear();
    for (Row& row : mRows)
    {
        row.mClearCurve.reset();
        row.mClearValues.reset();
        row.mCurve.reset();
        row.mValues.reset();
    }
    // Segments go before dots in each row, because segments point at their end dots.
    for (Row& row : mRows)
    {
        row.mSegments.clear();
        row.mDots.clear();
    }
}

const std::vector<std::unique_ptr<KbFollowDot>>& KeyboardFollowCourbeComponent::GetDots(int32_t row) const
{
    // Out-of-range rows are clamped: -1 reads row 0 and kRows reads the last row.
    return mRows[static_cast<size_t>(std::clamp(row, 0, kRows - 1))].mDots;
}

const std::vector<std::unique_ptr<KbFollowSegment>>& KeyboardFollowCourbeComponent::GetSegments(int32_t row) const
{
    return mRows[static_cast<size_t>(std::clamp(row, 0, kRows - 1))].mSegments;
}

juce::Colour KeyboardFollowCourbeComponent::RowLight() const
{
    // mSelectedRow indexes the colour tables directly, so it must stay within 0 to kRows - 1.
    return juce::Colour(SyloColours::kRowLight[mSelectedRow]);
}

juce::Colour KeyboardFollowCourbeComponent::RowDark() const
{
    return juce::Colour(SyloColours::kRowDark[mSelectedRow]);
}

bool KeyboardFollowCourbeComponent::IsRowImageDirty(int32_t row) const
{
    return mRows[static_cast<size_t>(std::clamp(row, 0, kRows - 1))].mDirty;
}

const juce::Image& KeyboardFollowCourbeComponent::GetRowImage(int32_t row) const
{
    return mRows[static_cast<size_t>(std::clamp(row, 0, kRows - 1))].mImage;
}

void KeyboardFollowCourbeComponent::ShowRow(int32_t k, bool shown)
{
    // The row index is not checked; callers pass 0 to kRows - 1.
    Row& row = mRows[static_cast<size_t>(k)];
    for (auto& dot : row.mDots)
    {
        dot->mActive = shown;
        dot->setRepaintsOnMouseActivity(shown);
        dot->setVisible(shown);
    }
    for (auto& segment : row.mSegments)
    {
        segment->mShown = shown;
        segment->setVisible(shown);
        // Shown handles are raised above other children without taking focus, and hidden ones go
        // to the back.
        if (shown)
            segment->toFront(false);
        else
            segment->toBack();
    }
}

void KeyboardFollowCourbeComponent::SelectRow(int32_t row)
{
    if (!SYLO_ASSERT(row >= 0 && row < kRows))
        return;
    // Every other row is hidden, not only the one shown before: rows come up shown while they are
    // built.
    for (int32_t k = 0; k < kRows; ++k)
        if (k != row)
            ShowRow(k, false);
    ShowRow(row, true);
    // Set after the rows are shown, and repaint follows because paint and the mark colours read
    // mSelectedRow.
    mSelectedRow = row;
    repaint();
}

void KeyboardFollowCourbeComponent::OnCurveChanged(ParamId id, const ParamValue& value)
{
    if (!SYLO_ASSERT(id >= InternalParamIds::kKeyboardFollow_param_1_GUI_save
                     && id < InternalParamIds::kKeyboardFollow_param_1_GUI_save + InternalParamIds::kAdvKbdFollow_ModulableParamsNb))
        return;
    // The row is the parameter's offset from the first curve parameter; for example the third
    // curve parameter gives row 2.
    const int32_t row = static_cast<int32_t>(id - InternalParamIds::kKeyboardFollow_param_1_GUI_save);
    // A damaged record (from a preset or a host state) shows the default curve, with a report.
    CurveGuiSaveStruct record;
    const CurveRecordCheck check = ReadCurveRecord(value, record);
    if (check != kCurveRecordOk)
        ReportAssertion(DescribeCurveRecordCheck(check), __FILE__, __LINE__);
    // On the GUI thread the row is rebuilt at once.
    if (OnGuiThread())
    {
        RebuildRow(row, record);
        return;
    }
    juce::Component::SafePointer<KeyboardFollowCourbeComponent> safe(this);
    // Otherwise the record is captured by value and the rebuild is posted. If the editor is gone
    // by then, the SafePointer is null and nothing happens.
    juce::MessageManager::callAsync([safe, row, record] {
        if (safe != nullptr)
            safe->RebuildRow(row, record);
    });
}

void KeyboardFollowCourbeComponent::RebuildRow(int32_t k, const CurveGuiSaveStruct& record)
{
    Row& row = mRows[static_cast<size_t>(k)];
    // Segments are cleared before dots, because they point at them.
    row.mSegments.clear();
    row.mDots.clear();
    // Only the selected row's new points are shown and active.
    const bool shown = k == mSelectedRow;
    const KbdFollowCurve::Points points = KbdFollowCurve::PointsFromRecord(record, getWidth(), getHeight());
    for (int32_t i = 0; i < points.mCount; ++i)
    {
        auto dot = std::make_unique<KbFollowDot>(this);
        dot->SetCentre(points.mCentreX[i], points.mCentreY[i]);
        dot->mActive = shown;
        dot->setRepaintsOnMouseActivity(shown);
        addChildComponent(*dot);
        dot->setVisible(shown);
        // Each dot is linked both ways to the one before it, so the chain runs left to right in
        // mDots order.
        if (!row.mDots.empty())
        {
            dot->mPrevious = row.mDots.back().get();
            row.mDots.back()->mNext = dot.get();
        }
        row.mDots.push_back(std::move(dot));
    }
    // n points give n - 1 segments; segment i joins points i and i + 1 with shape i. For example,
    // 3 points give 2 segments.
    for (int32_t i = 0; i + 1 < points.mCount; ++i)
    {
        auto segment = std::make_unique<KbFollowSegment>(this);
        KbFollowDot* left = row.mDots[static_cast<size_t>(i)].get();
        KbFollowDot* right = row.mDots[static_cast<size_t>(i + 1)].get();
        segment->Place(left, right, points.mShape[i]);
        segment->mShown = shown;
        addChildComponent(*segment);
        segment->setVisible(shown);
        left->mSegmentAfter = segment.get();
        right->mSegmentBefore = segment.get();
        row.mSegments.push_back(std::move(segment));
    }
    // Nothing is written back to the host here; the image is marked for re-rendering at the next
    // paint of the row.
    row.mDirty = true;
    if (shown)
        repaint();
}

KbdFollowCurve::Points KeyboardFollowCourbeComponent::CollectPoints() const
{
    KbdFollowCurve::Points points;
    const Row& row = mRows[static_cast<size_t>(mSelectedRow)];
    for (const auto& dot : row.mDots)
    {
        // At most kAdvKbdFollow_MaxPointNb points are collected.
        if (points.mCount >= kAdvKbdFollow_MaxPointNb)
            break;
        const int32_t i = points.mCount++;
        points.mCentreX[i] = dot->CentreX();
        points.mCentreY[i] = dot->CentreY();
        // A shape is stored only for a point with a following point and segment, so n points fill
        // n - 1 shapes.
        if (i < kAdvKbdFollow_MaxPointNb - 1 && dot->mNext != nullptr && dot->mSegmentAfter != nullptr)
            points.mShape[i] = dot->mSegmentAfter->GetCurvature();
    }
    return points;
}

int32_t KeyboardFollowCourbeComponent::RowOfDot(const KbFollowDot* dot) const
{
    for (int32_t k = 0; k < kRows; ++k)
        for (const auto& d : mRows[static_cast<size_t>(k)].mDots)
            if (d.get() == dot)
                return k;
    // -1 when the dot belongs to no row.
    return -1;
}

void KeyboardFollowCourbeComponent::AfterEdit(bool renderBeforeValues)
{
    // The record is written first. The image and the note values both read the current dots; only
    // their order depends on renderBeforeValues.
    SaveCurve();
    if (renderBeforeValues)
    {
        RenderRowImage(mSelectedRow);
        ComputeNoteValues();
    }
    else
    {
        ComputeNoteValues();
        RenderRowImage(mSelectedRow);
    }
    repaint();
}

bool KeyboardFollowCourbeComponent::AddPoint(juce::Point<int> position)
{
    Row& row = mRows[static_cast<size_t>(mSelectedRow)];
    // A full row takes no more points.
    if (static_cast<int32_t>(row.mDots.size()) >= kAdvKbdFollow_MaxPointNb)
        return false;
    const int32_t x = std::clamp(position.x, 0, getWidth());
    const int32_t y = std::clamp(position.y, 0, getHeight());
    // The new point goes before the first point lying to its right. For example, with points at x
    // 0, 200 and 400, a press at x 150 goes between 0 and 200.
    auto at = std::find_if(row.mDots.begin(), row.mDots.end(), [x](const auto& d) { return d->CentreX() > x; });
    KbFollowDot* next = at != row.mDots.end() ? at->get() : nullptr;
    KbFollowDot* previous = next != nullptr ? next->mPrevious : nullptr;
    // A press with no point to its right, or with none to its left, adds nothing. This happens at
    // x equal to the last point's x, since the end points sit on the edges.
    if (!SYLO_ASSERT(next != nullptr) || !SYLO_ASSERT(previous != nullptr))
        return false;
    KbFollowSegment* joining = previous->mSegmentAfter;
    if (!SYLO_ASSERT(joining != nullptr))
        return false;

    auto dot = std::make_unique<KbFollowDot>(this);
    KbFollowDot* added = dot.get();
    added->SetCentre(x, y);
    added->mActive = true;
    added->setRepaintsOnMouseActivity(true);
    addAndMakeVisible(*added);
    added->mPrevious = previous;
    added->mNext = next;
    previous->mNext = added;
    next->mPrevious = added;
    row.mDots.insert(at, std::move(dot));

    // The segment that joined the neighbours now ends at the new point, bent as before; a straight
    // one goes on to the next point.
    joining->Place(previous, added, joining->GetCurvature());
    auto segment = std::make_unique<KbFollowSegment>(this);
    KbFollowSegment* fresh = segment.get();
    fresh->Place(added, next, 0.0f);
    fresh->mShown = true;
    addAndMakeVisible(*fresh);
    added->mSegmentBefore = joining;
    added->mSegmentAfter = fresh;
    next->mSegmentBefore = fresh;
    auto segAt = std::find_if(row.mSegments.begin(), row.mSegments.end(),
                              [joining](const auto& s) { return s.get() == joining; });
    // The fresh segment goes right after the one it splits, so mSegments stays in left-to-right
    // order for RenderRowImage; if that one is not found, it is appended.
    row.mSegments.insert(segAt == row.mSegments.end() ? segAt : segAt + 1, std::move(segment));
    // The fill follows the new shape immediately.
    AfterEdit(true);
    return true;
}

bool KeyboardFollowCourbeComponent::RemovePoint(KbFollowDot* dot)
{
    // End points cannot be removed, and neither can points outside the selected row.
    if (dot == nullptr || dot->mPrevious == nullptr || dot->mNext == nullptr || RowOfDot(dot) != mSelectedRow)
        return false;
    Row& row = mRows[static_cast<size_t>(mSelectedRow)];
    KbFollowDot* previous = dot->mPrevious;
    KbFollowDot* next = dot->mNext;
    KbFollowSegment* before = dot->mSegmentBefore;
    KbFollowSegment* after = dot->mSegmentAfter;
    previous->mNext = next;
    next->mPrevious = previous;
    next->mSegmentBefore = before;
    // The segment before the point now reaches the next point and keeps its curvature.
    if (before != nullptr)
        before->Place(previous, next, before->GetCurvature());
    // Erasing destroys the segment after the point, and then the point itself. When this is called
    // from the point's own mouseDown, that point no longer exists afterwards.
    row.mSegments.erase(std::remove_if(row.mSegments.begin(), row.mSegments.end(),
                                       [after](const auto& s) { return s.get() == after; }),
                        row.mSegments.end());
    row.mDots.erase(std::remove_if(row.mDots.begin(), row.mDots.end(), [dot](const auto& d) { return d.get() == dot; }),
                    row.mDots.end());
    AfterEdit(false);
    return true;
}

void KeyboardFollowCourbeComponent::PointMoved(KbFollowDot* dot)
{
    if (dot == nullptr || RowOfDot(dot) != mSelectedRow)
        return;
    int32_t centreX = dot->CentreX();
    // The first point stays at x 0 and the last at the full width. A middle point is clamped
    // between its neighbours' x, and may equal one of them; such a segment is drawn as a vertical
    // line.
    if (dot->mPrevious == nullptr)
        centreX = 0; // the first point stays on the left edge
    else if (dot->mNext == nullptr)
        centreX = getWidth(); // the last on the right edge
    else
        centreX = std::clamp(centreX, dot->mPrevious->CentreX(), dot->mNext->CentreX());
    dot->SetCentre(centreX, dot->CentreY());
    if (dot->mSegmentBefore != nullptr)
        dot->mSegmentBefore->Place();
    if (dot->mSegmentAfter != nullptr)
        dot->mSegmentAfter->Place();
    AfterEdit(false);
}

void KeyboardFollowCourbeComponent::HandleMoved(KbFollowSegment*)
{
    AfterEdit(false);
}

void KeyboardFollowCourbeComponent::ClearRow(int32_t k)
{
    if (!SYLO_ASSERT(k >= 0 && k < kRows))
        return;
    const Row& row = mRows[static_cast<size_t>(k)];
    // Writes a default curve record and every note value as 0.5. The points on screen are not
    // touched here; they change only when OnCurveChanged receives a new record.
    mHost->SetParamValue(row.mClearCurve->GetSource(), row.mClearCurve->GetParamId(),
                         MakeCurveRecordValue(MakeDefaultCurveGuiSaveStruct()));
    float half[kNotes];
    std::fill(half, half + kNotes, 0.5f);
    ParamValue values;
    values.SetFloatArray(half);
    mHost->SetParamValue(row.mClearValues->GetSource(), row.mClearValues->GetParamId(), values);
}

void KeyboardFollowCourbeComponent::SaveCurve()
{
    const Row& row = mRows[static_cast<size_t>(mSelectedRow)];
    // Only the selected row is saved; coordinates are turned into the record relative to the
    // editor's size.
    const CurveGuiSaveStruct record = KbdFollowCurve::RecordFromPoints(CollectPoints(), getWidth(), getHeight());
    mHost->SetParamValue(row.mCurve->GetSource(), row.mCurve->GetParamId(), MakeCurveRecordValue(record));
}

void KeyboardFollowCourbeComponent::ComputeNoteValues()
{
    const Row& row = mRows[static_cast<size_t>(mSelectedRow)];
    float values[kNotes];
    // The note values are sampled from the selected row's points, using the editor's height.
    KbdFollowCurve::ComputeNoteValues(CollectPoints(), getHeight(), values);
    ParamValue value;
    value.SetFloatArray(values);
    mHost->SetParamValue(row.mValues->GetSource(), row.mValues->GetParamId(), value);
}

void KeyboardFollowCourbeComponent::RenderRowImage(int32_t k)
{
    if (!SYLO_ASSERT(k >= 0 && k < kRows))
        return;
    Row& row = mRows[static_cast<size_t>(k)];
    juce::Image& image = row.mImage;
    image.clear(image.getBounds());
    // Marked clean even when fewer than two points leave the image blank.
    row.mDirty = false;
    if (row.mDots.size() < 2)
        return;
    const juce::Colour light(SyloColours::kRowLight[k]);
    const float height = static_cast<float>(image.getHeight());
    const float width = static_cast<float>(image.getWidth());

    // The area under the curve, which runs level beyond its end points as the note values do.
    juce::Path area;
    // The outline starts at the bottom-left and rises to the first point's height at x 0. It
    // follows each segment one pixel column at a time, runs level to the right edge at the last
    // point's height and closes at the bottom-right.
    area.startNewSubPath(0.0f, height);
    area.lineTo(0.0f, static_cast<float>(row.mDots.front()->CentreY()));
    for (const auto& segment : row.mSegments)
    {
        const float xa = static_cast<float>(segment->GetLeft()->CentreX());
        const float ya = static_cast<float>(segment->GetLeft()->CentreY());
        const float xb = static_cast<float>(segment->GetRight()->CentreX());
        const float yb = static_cast<float>(segment->GetRight()->CentreY());
        // Curvature is clamped to ±kMaxShape before the curve is sampled.
        const float s = std::clamp(segment->GetCurvature(), -CurveRecordLayout::kMaxShape, CurveRecordLayout::kMaxShape);
        area.lineTo(xa, ya);
        for (float x = xa + 1.0f; x < xb; x += 1.0f)
            area.lineTo(x, KbdFollowCurve::CurveY(xa, ya, xb, yb, s, x));
        area.lineTo(xb, yb);
    }
    area.lineTo(width, static_cast<float>(row.mDots.back()->CentreY()));
    area.lineTo(width, height);
    area.closeSubPath();
    {
        juce::Graphics g(image);
        // The gradient runs down the image, from alpha 0.6 at the top to 0.05 at the bottom,
        // whatever the curve's height.
        g.setGradientFill(juce::ColourGradient(light.withAlpha(0.6f), 0.0f, 0.0f, light.withAlpha(0.05f), 0.0f,
                                               height, false));
        g.fillPath(area);
    }

    // The line: each pixel's opacity falls with its distance to the curve, full within 0.3 pixel
    // and none beyond 2.4.
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    const int32_t w = image.getWidth();
    const int32_t h = image.getHeight();
    // The line goes over the fill: where both reach a pixel their coverages add up.
    auto blend = [&](int32_t px, int32_t py, float alpha) {
        // Pixels outside the image and zero alphas are skipped.
        if (px < 0 || px >= w || py < 0 || py >= h || alpha <= 0.0f)
            return;
        pixels.setPixelColour(px, py, pixels.getPixelColour(px, py).overlaidWith(light.withAlpha(alpha)));
    };
    for (const auto& segment : row.mSegments)
    {
        const int32_t xa = segment->GetLeft()->CentreX();
        const int32_t xb = segment->GetRight()->CentreX();
        const float ya = static_cast<float>(segment->GetLeft()->CentreY());
        const float yb = static_cast<float>(segment->GetRight()->CentreY());
        const float s = std::clamp(segment->GetCurvature(), -CurveRecordLayout::kMaxShape, CurveRecordLayout::kMaxShape);
        // A vertical segment gets a full-opacity column from its lower to its upper point.
        if (xa == xb)
        {
            for (int32_t py = static_cast<int32_t>(std::min(ya, yb)); py <= static_cast<int32_t>(std::max(ya, yb)); ++py)
                blend(xa, py, 1.0f);
            continue;
        }
        for (int32_t x = xa; x < xb; ++x)
        {
            const float y0 = KbdFollowCurve::CurveY(float(xa), ya, float(xb), yb, s, float(x));
            const float y1 = KbdFollowCurve::CurveY(float(xa), ya, float(xb), yb, s, float(x + 1));
            const float slope = y1 - y0;
            // norm turns a vertical offset into the distance across the local line.
            const float norm = std::sqrt(slope * slope + 1.0f);
            // Rows are scanned from y0 - reach to y0 + reach. This covers every pixel whose d
            // would fall under 2.4, plus the drop of the curve across the column.
            const float reach = 2.4f * 0.7f * norm + std::fabs(slope);
            for (int32_t py = static_cast<int32_t>(std::floor(y0 - reach)); py <= static_cast<int32_t>(std::ceil(y0 + reach));
                 ++py)
            {
                // The vertical distance from the pixel to the line through (x, y0) and (x + 1, y1).
                const float d = std::clamp(std::fabs(static_cast<float>(py) - y0) / norm / 0.7f, 0.3f, 2.4f);
                // a runs from 1 at d 0.3 down to 0 at d 2.4, and the alpha is its square. For
                // example, d 1.35 gives a 0.5 and alpha 0.25.
                const float a = (2.4f - d) * 0.47619045f;
                blend(x, py, a * a);
            }
        }
    }
}

void KeyboardFollowCourbeComponent::NoteOn(int32_t note, float value)
{
    if (!SYLO_ASSERT(note >= 0 && note < kNotes))
        return;
    const auto n = static_cast<size_t>(note);
    // Any value at or below 0, or a NaN, is a release. It only lifts the key on the strip and
    // leaves the column to fade.
    if (value > 0.0f)
    {
        if (mStrip != nullptr)
            mStrip->SetPressed(note, true);
        mNoteCounter[n] = kNoteDisplayTicks;
        // The column's height is the level times the editor's height, capped at full; for example
        // a height of 100 and a level of 0.4 give 40 pixels.
        mNoteHeight[n] = static_cast<int32_t>(static_cast<float>(getHeight()) * std::min(value, 1.0f));
        // A running timer is left alone: restarting it on every report would hold back the fade of
        // every other column while notes keep coming faster than a tick.
        if (!isTimerRunning())
            startTimer(kNoteTimerMs);
        repaint();
    }
    else if (mStrip != nullptr)
    {
        mStrip->SetPressed(note, false);
    }
}

void KeyboardFollowCourbeComponent::timerCallback()
{
    bool any = false;
    for (int32_t& counter : mNoteCounter)
    {
        // Counts down only values in 1 to kNoteDisplayTicks; the timer stops once every counter is
        // 0.
        if (counter > 0 && counter <= kNoteDisplayTicks)
            --counter;
        any = any || counter > 0;
    }
    if (!any)
        stopTimer();
    repaint();
}

void KeyboardFollowCourbeComponent::paint(juce::Graphics& g)
{
    const int32_t w = getWidth();
    const int32_t h = getHeight();
    const juce::Colour grid(SyloColours::kGrid);
    g.setColour(grid);
    // A dotted line every second pixel across the middle height.
    for (int32_t x = 0; x < w; x += 2)
        g.fillRect(x, h / 2, 1, 1);

    Row& row = mRows[static_cast<size_t>(mSelectedRow)];
    // A row marked dirty by RebuildRow is rendered here, on the first paint that shows it.
    if (row.mDirty)
        RenderRowImage(mSelectedRow);
    // An image is drawn at the opacity of the current colour: the grid's would fade the curve.
    g.setOpacity(1.0f);
    g.drawImageAt(row.mImage, 0, 0);

    g.setColour(grid);
    // A dotted vertical line at every 12th note, starting at note 0.
    for (int32_t n = 0; n < kNotes; n += 12)
    {
        const int32_t x = NoteCentreX(n);
        for (int32_t y = 0; y < h; y += 2)
            g.fillRect(x, y, 1, 1);
    }

    const juce::Colour light = RowLight();
    for (int32_t n = 0; n < kNotes; ++n)
    {
        const int32_t d = mNoteCounter[static_cast<size_t>(n)];
        if (d <= 0)
            continue;
        const int32_t centre = NoteCentreX(n);
        const int32_t top = h - std::clamp(mNoteHeight[static_cast<size_t>(n)], 0, h);
        for (int32_t offset = -4; offset <= 4; ++offset)
        {
            // Nine columns around the note's centre, brightest in the middle. The opacity is the
            // square of (5 - |offset|) × counter / 100, capped at 1; with a counter of 10 the
            // centre column gets 0.25 and the outermost columns 0.01.
            const float a = static_cast<float>((5 - std::abs(offset)) * d) / 100.0f;
            const juce::Colour colour = light.withAlpha(std::min(a * a, 1.0f));
            const int32_t x = centre + offset;
            g.setColour(colour);
            g.fillRect(x, top, 1, h - top);
            if (top > 0)
            {
                // Above the solid column the same colour fades to transparent at the top edge.
                g.setGradientFill(
                    juce::ColourGradient(colour, 0.0f, static_cast<float>(top), colour.withAlpha(0.0f), 0.0f, 0.0f, false));
                g.fillRect(x, 0, 1, top);
            }
        }
    }
}

void KeyboardFollowCourbeComponent::mouseDown(const juce::MouseEvent& event)
{
    // Presses on points and handles go to them; a left press anywhere else adds a point.
    if (event.eventComponent == this && event.mods.isLeftButtonDown())
        AddPoint(event.getPosition());
}
} // namespace Sylo
