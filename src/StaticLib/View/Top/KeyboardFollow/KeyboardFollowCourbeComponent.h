#pragma once
// The keyboard-follow curve editor: six curves over the keyboard, one per row, of which the
// selected row's is shown and edited. Points (KbFollowDot) are dragged and added or removed with
// the mouse, each segment's handle (KbFollowSegment) bends it; every edit stores the row's curve
// record and sends its 128 note values to the engine. Played notes light their columns.
#include "JuceMelvoraLib/src/GuiParamController.h"
#include "WrapperLib/src/GuiMappings/KbdFollowCurve.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Sylo
{
class KeyboardFollowCourbeComponent;
class KeyboardTouchesComponent;
class KbFollowSegment;

class KbFollowDot : public juce::Component
{
public:
    explicit KbFollowDot(KeyboardFollowCourbeComponent* editor);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    int32_t CentreX() const { return getX() + KbdFollowGeometry::kDotHalf; }
    int32_t CentreY() const { return getY() + KbdFollowGeometry::kDotHalf; }
    void SetCentre(int32_t x, int32_t y)
    {
        setTopLeftPosition(x - KbdFollowGeometry::kDotHalf, y - KbdFollowGeometry::kDotHalf);
    }

    KbFollowDot* mPrevious = nullptr;
    KbFollowDot* mNext = nullptr;
    KbFollowSegment* mSegmentBefore = nullptr;
    KbFollowSegment* mSegmentAfter = nullptr;
    bool mActive = false;

private:
    KeyboardFollowCourbeComponent* mEditor;
    juce::ComponentDragger mDragger;
};

class KbFollowSegment : public juce::Component
{
public:
    explicit KbFollowSegment(KeyboardFollowCourbeComponent* editor);

    // Joins two points with a curvature and puts the handle on the curve's midpoint.
    void Place(KbFollowDot* left, KbFollowDot* right, float curvature);
    void Place() { Place(mLeft, mRight, mCurvature); }

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    KbFollowDot* GetLeft() const { return mLeft; }
    KbFollowDot* GetRight() const { return mRight; }
    float GetCurvature() const { return mCurvature; }

    bool mShown = false;

private:
    KeyboardFollowCourbeComponent* mEditor;
    KbFollowDot* mLeft = nullptr;
    KbFollowDot* mRight = nullptr;
    float mCurvature = 0.0f;
    int32_t mDragStartY = 0;
};

// Follows "Note %d status" of one note for the editor's note display.
class AdvKbdNoteParamView : public GuiParamView
{
public:
    AdvKbdNoteParamView(ParamManagerInterface* host, int32_t note, KeyboardFollowCourbeComponent* editor);
    void OnDisplayValueChanged(const ParamValue& displayValue) override;

private:
    int32_t mNote;
    KeyboardFollowCourbeComponent* mEditor;
};

class KeyboardFollowCourbeComponent : public juce::Component, private juce::Timer
{
public:
    static constexpr int32_t kRows = 6;
    static constexpr int32_t kNoteDisplayTicks = 20;
    static constexpr int32_t kNoteTimerMs = 60;

    KeyboardFollowCourbeComponent(ParamManagerInterface* host, int32_t width);
    ~KeyboardFollowCourbeComponent() override;

    void SelectRow(int32_t row);
    int32_t GetSelectedRow() const { return mSelectedRow; }

    // A record of row k arrived from elsewhere (attach refresh, preset, state, clear).
    void OnCurveChanged(ParamId id, const ParamValue& value);

    // Point edits of the selected row; each stores the curve and sends the note values.
    bool AddPoint(juce::Point<int> position);
    bool RemovePoint(KbFollowDot* dot);
    void PointMoved(KbFollowDot* dot);
    void HandleMoved(KbFollowSegment* segment);

    // Row k back to the flat default curve and its note values to 0.5, through the clear
    // bindings, so that the row is rebuilt from the record like any change from elsewhere.
    void ClearRow(int32_t row);

    void SaveCurve();
    void ComputeNoteValues();
    void RenderRowImage(int32_t row);
    // Whether the row's image waits for rendering.
    bool IsRowImageDirty(int32_t row) const;
    const juce::Image& GetRowImage(int32_t row) const;

    // A note report: above 0 lights the note's column and the strip's key.
    void NoteOn(int32_t note, float value);
    int32_t GetNoteCounter(int32_t note) const { return mNoteCounter[static_cast<size_t>(note)]; }
    int32_t GetNoteHeight(int32_t note) const { return mNoteHeight[static_cast<size_t>(note)]; }
    bool IsNoteTimerRunning() const { return isTimerRunning(); }
    void TickNoteDisplay() { timerCallback(); }

    void SetKeyboardStrip(KeyboardTouchesComponent* strip) { mStrip = strip; }

    // The points and handles of a row, left to right.
    const std::vector<std::unique_ptr<KbFollowDot>>& GetDots(int32_t row) const;
    const std::vector<std::unique_ptr<KbFollowSegment>>& GetSegments(int32_t row) const;
    // The selected row's points as the model holds them.
    KbdFollowCurve::Points CollectPoints() const;

    juce::ComponentBoundsConstrainer& GetPointConstraint() { return mPointConstraint; }
    juce::Colour RowLight() const;
    juce::Colour RowDark() const;

    ParamManagerInterface* GetHost() const { return mHost; }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;

private:
    using Controller = OwnableGuiParamController<KeyboardFollowCourbeComponent>;
    struct Row
    {
        std::vector<std::unique_ptr<KbFollowDot>> mDots;
        std::vector<std::unique_ptr<KbFollowSegment>> mSegments;
        std::unique_ptr<Controller> mValues;
        std::unique_ptr<Controller> mCurve;
        std::unique_ptr<Controller> mClearValues;
        std::unique_ptr<Controller> mClearCurve;
        juce::Image mImage;
        bool mDirty = true;
    };

    void timerCallback() override;
    void RebuildRow(int32_t row, const CurveGuiSaveStruct& record);
    void ShowRow(int32_t row, bool shown);
    void AfterEdit(bool renderBeforeValues);
    int32_t RowOfDot(const KbFollowDot* dot) const;

    ParamManagerInterface* mHost;
    std::array<Row, kRows> mRows;
    std::vector<std::unique_ptr<AdvKbdNoteParamView>> mNoteViews;
    std::array<int32_t, KbdFollowGeometry::kNotes> mNoteCounter{};
    std::array<int32_t, KbdFollowGeometry::kNotes> mNoteHeight{};
    int32_t mSelectedRow = 0;
    juce::ComponentBoundsConstrainer mPointConstraint;
    KeyboardTouchesComponent* mStrip = nullptr;
};
} // namespace Sylo
