// The editor view, its root component and the movement of the top panel, driven on the test thread
// as the host's run loop would drive them.
#include "EditorRig.h"

#include "JuceMelvoraLib/src/JucedHostRunLoop.h"
#include "src/StaticLib/View/Down/SyloMainPanel.h"
#include "src/StaticLib/View/SyloToolbar.h"
#include "src/StaticLib/View/SyloViewCoords.h"
#include "src/StaticLib/View/Top/SyloTopPanel.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <set>
#include <thread>

namespace Sylo::TestSupport
{
namespace
{
using Steinberg::ViewRect;

// Compares each of the four edges, so a rectangle of the right size at another origin fails.
bool SameRect(const ViewRect& r, int left, int top, int right, int bottom)
{
    return r.left == left && r.top == top && r.right == right && r.bottom == bottom;
}

// The view opens at 919 by 696 with the top panel closed. The root is 909 wide, leaving 10 columns
// on the right that the rendering test expects black.
TEST_F(EditorTest, CreateViewGivesTheLayoutSizeAndTheParts)
{
    SyloView& view = OpenView();
    ViewRect size;
    ASSERT_EQ(Steinberg::kResultOk, view.getSize(&size));
    EXPECT_TRUE(SameRect(size, 0, 0, 919, 696));
    // The viewport starts at y 35, inside the 44-high toolbar, so the toolbar covers its top 9
    // rows. Its height 652 equals 696 - 44.
    EXPECT_EQ(juce::Rectangle<int>(0, 35, 919, 652), view.GetViewport()->getBounds());
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 919, 44), view.GetToolbar()->getBounds());
    // The 15 by 15 handle sits in the bottom-right corner: 919 - 15 = 904 and 696 - 15 = 681.
    EXPECT_EQ(juce::Rectangle<int>(904, 681, 15, 15), view.GetResizer()->getBounds());
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 909, 652), Root().getBounds());
    EXPECT_FALSE(Root().IsOpen());
    EXPECT_FALSE(Root().GetTopPanel()->isVisible());
    EXPECT_EQ(0, Root().GetMainPanel()->getY());
    EXPECT_EQ(Steinberg::kResultTrue, view.isPlatformTypeSupported(Steinberg::kPlatformTypeX11EmbedWindowID));
    EXPECT_EQ(Steinberg::kResultFalse, view.isPlatformTypeSupported(Steinberg::kPlatformTypeHWND));
    // Only the X11 embed window type is supported, so attaching with HWND fails before any window
    // is used.
    EXPECT_EQ(Steinberg::kResultFalse, view.attached(nullptr, Steinberg::kPlatformTypeHWND));
    EXPECT_EQ(Steinberg::kResultTrue, view.canResize());
    CloseView();
    // After CloseView releases the plug view, the controller is expected to hold no editor view.
    EXPECT_EQ(nullptr, mController->GetEditorView()) << "editorDestroyed forgets the view";
}

TEST_F(EditorTest, OpeningMovesTheTopPanelUpFromBehindTheFront)
{
    OpenView();
    SetTopPanel(1.0f);
    // The root grows at once from 652 to 903, which is 652 plus the top panel's 251, and the main
    // panel moves down by those 251.
    EXPECT_EQ(903, Root().getHeight()) << "the root grows at once";
    EXPECT_EQ(251, Root().GetMainPanel()->getY());
    EXPECT_TRUE(Root().isTimerRunning(SyloViewComponent::kOpenTimer));
    // For the first 7 ticks the panel is still hidden; the 8th tick shows it at y 256 (5 + 251),
    // and the animator then moves it to y 5.
    Tick(SyloViewComponent::kOpenTimer, 7);
    EXPECT_FALSE(Root().GetTopPanel()->isVisible());
    Tick(SyloViewComponent::kOpenTimer);
    EXPECT_TRUE(Root().GetTopPanel()->isVisible());
    EXPECT_EQ(juce::Rectangle<int>(16, 256, 877, 251), Root().GetTopPanel()->getBounds());
    EXPECT_EQ(juce::Rectangle<int>(16, 5, 877, 251),
              Root().GetAnimator().getComponentDestination(Root().GetTopPanel()));
    // This brings the count to 15 ticks; the 16th ends the movement with GetStep at 16.
    Tick(SyloViewComponent::kOpenTimer, 7);
    EXPECT_TRUE(Root().isTimerRunning(SyloViewComponent::kOpenTimer)) << "still running after 15 ticks";
    Tick(SyloViewComponent::kOpenTimer);
    EXPECT_FALSE(Root().isTimerRunning(SyloViewComponent::kOpenTimer)) << "stopped at tick 16";
    EXPECT_EQ(16, Root().GetStep());
    // A second open changes nothing.
    SetTopPanel(1.0f);
    // The panel is already open, so setting the parameter to open again starts no movement.
    EXPECT_FALSE(Root().IsMoving());
}

TEST_F(EditorTest, ClosingSlidesTheTopPanelDownAndShrinksTheRoot)
{
    OpenView();
    SetTopPanel(1.0f);
    // FinishMovements completes the opening at once, so the close starts from the settled open
    // state.
    Root().FinishMovements();
    EXPECT_EQ(juce::Rectangle<int>(16, 5, 877, 251), Root().GetTopPanel()->getBounds());
    SetTopPanel(0.0f);
    EXPECT_TRUE(Root().isTimerRunning(SyloViewComponent::kCloseTimer));
    EXPECT_EQ(juce::Rectangle<int>(16, 256, 877, 251),
              Root().GetAnimator().getComponentDestination(Root().GetTopPanel()));
    // For 15 ticks the root keeps its open height of 903. The 16th tick shrinks it to 652, hides
    // the panel and puts the main panel back at y 0.
    Tick(SyloViewComponent::kCloseTimer, 15);
    EXPECT_EQ(903, Root().getHeight());
    EXPECT_TRUE(Root().GetTopPanel()->isVisible());
    Tick(SyloViewComponent::kCloseTimer);
    EXPECT_EQ(652, Root().getHeight());
    EXPECT_FALSE(Root().GetTopPanel()->isVisible());
    EXPECT_EQ(0, Root().GetMainPanel()->getY());
    EXPECT_FALSE(Root().IsMoving());
}

// The panel always ends as the parameter says, whatever arrives during a movement.
TEST_F(EditorTest, RequestsDuringAMovementAreCarriedOutWhenItEnds)
{
    OpenView();
    SetTopPanel(1.0f);
    Root().FinishMovements();
    SetTopPanel(0.0f);
    // The close is 5 of its 16 ticks in when the open request arrives; 11 more ticks finish it (5
    // + 11 = 16), and the open timer then starts.
    Tick(SyloViewComponent::kCloseTimer, 5);
    SetTopPanel(1.0f); // open request during closing
    Tick(SyloViewComponent::kCloseTimer, 11);
    EXPECT_TRUE(Root().IsOpen());
    EXPECT_TRUE(Root().isTimerRunning(SyloViewComponent::kOpenTimer)) << "the opening follows";
    // The queued opening has already grown the root to 903, as an opening does at its start.
    EXPECT_EQ(903, Root().getHeight());
    Root().FinishMovements();
    EXPECT_TRUE(Root().GetTopPanel()->isVisible());
    EXPECT_EQ(juce::Rectangle<int>(16, 5, 877, 251), Root().GetTopPanel()->getBounds());

    // Close during opening, then open again before it ends: the last request wins.
    SetTopPanel(0.0f);
    Root().FinishMovements();
    SetTopPanel(1.0f);
    // Three ticks into the opening, a close and then an open arrive, so the last request matches
    // the movement already running.
    Tick(SyloViewComponent::kOpenTimer, 3);
    SetTopPanel(0.0f);
    SetTopPanel(1.0f);
    Root().FinishMovements();
    EXPECT_TRUE(Root().IsOpen());
    EXPECT_FALSE(Root().IsMoving());
    SetTopPanel(0.0f);
    // The mirror case: two ticks into a close, an open and then a close arrive, and the panel is
    // expected closed with the root back at 652.
    Tick(SyloViewComponent::kCloseTimer, 2);
    SetTopPanel(1.0f);
    SetTopPanel(0.0f);
    Root().FinishMovements();
    EXPECT_FALSE(Root().IsOpen());
    EXPECT_EQ(652, Root().getHeight());
}

// The sliding plates are drawn under the panels at offsets that follow the step.
TEST_F(EditorTest, SlidingPlatesFollowTheStep)
{
    // Each plate is replaced by a flat colour, red for 899 and green for 889, so the colour of a
    // probed pixel tells which plate was drawn there.
    const juce::Colour red(0xffff0000), green(0xff00ff00);
    Substitute(SyloImageId::kSlidePlate899, FlatPng(899, 174, red));
    Substitute(SyloImageId::kSlidePlate889, FlatPng(889, 239, green));
    OpenView();
    SetTopPanel(1.0f);
    struct Probe
    {
        int mStep;
        int mY;
        juce::Colour mColour;
    };
    // 899 plate at y = 251 + 11 - c, c = s x 0.125 x 174 (174 from step 8);
    // 889 plate at y = 251 + 20 - d, d = (s - 4) x 0.125 x 239 from step 4 (239 from step 12).
    const Probe probes[] = {
        {4, 176, red},    {4, 174, juce::Colour()}, {4, 250, red},
        {8, 89, red},     {8, 87, juce::Colour()},  {8, 150, red}, {8, 152, green},
        {12, 33, green},  {12, 31, juce::Colour()}, {12, 250, green},
    };
    // At step 4, c = 4 x 0.125 x 174 = 87, so the 899 plate's top is at 251 + 11 - 87 = 175. Row
    // 176 is red and row 174 is empty. At step 8 the 889 plate's top is at 271 - 119.5 = 151.5, so
    // row 150 is still red and row 152 is green.
    int step = 0;
    for (const Probe& p : probes)
    {
        while (step < p.mStep)
        {
            Tick(SyloViewComponent::kOpenTimer);
            ++step;
        }
        // The step is checked against the count of ticks, so a tick that skipped or repeated a
        // step fails here rather than at the pixel.
        ASSERT_EQ(p.mStep, Root().GetStep());
        // Only the root's own paint runs, not its children, so the panels do not cover the plates.
        // The image height follows the root, which is already 903 while opening.
        juce::Image image(juce::Image::ARGB, Root().getWidth(), Root().getHeight(), true);
        {
            // The graphics context is scoped so that it is gone before the pixels are read.
            juce::Graphics g(image);
            Root().paint(g);
        }
        const juce::Colour got = image.getPixelAt(450, p.mY);
        // A default juce::Colour is transparent, and probes with it check that nothing was drawn
        // at that row.
        if (p.mColour.isTransparent())
            EXPECT_TRUE(got.isTransparent()) << "step " << p.mStep << " y " << p.mY;
        else
            EXPECT_EQ(p.mColour, got) << "step " << p.mStep << " y " << p.mY;
    }
}

// Render paints the children too, so this checks that the 11-high strip is drawn over the main
// panel and not under it.
TEST_F(EditorTest, SeamShadowsAreDrawnOverTheMainPanelsTopEdge)
{
    const juce::Colour blue(0xff0000ff);
    Substitute(SyloImageId::kSeamStrip909, FlatPng(909, 11, blue));
    OpenView();
    juce::Image closed = Render(Root());
    EXPECT_EQ(blue, closed.getPixelAt(400, 6)) << "main panel at 0: strip at -4..6";
    EXPECT_NE(blue, closed.getPixelAt(400, 7));
    SetTopPanel(1.0f);
    Root().FinishMovements();
    juce::Image open = Render(Root());
    // Open, the main panel is at y 251 and the strip spans 247 to 257, starting 4 rows above the
    // panel as it does when closed (-4 from 0).
    EXPECT_EQ(blue, open.getPixelAt(400, 247));
    EXPECT_NE(blue, open.getPixelAt(400, 246));
}

TEST_F(EditorTest, OnSizeKeepsThePositionAndGetSizeReportsIt)
{
    SyloView& view = OpenView();
    view.SetWorkAreaHeightForTest(1200);
    SetTopPanel(1.0f);
    Root().FinishMovements();
    // The position is set to (3, 4) before onSize, to show that a resize to an origin of (0, 0)
    // moves nothing.
    view.setTopLeftPosition(3, 4);
    ViewRect rect(0, 0, 919, 700);
    ASSERT_EQ(Steinberg::kResultOk, view.onSize(&rect));
    ViewRect size;
    view.getSize(&size);
    EXPECT_TRUE(SameRect(size, 0, 0, 919, 700));
    EXPECT_EQ(juce::Point<int>(3, 4), view.getPosition());
    // The viewport follows the new height: 700 - 44 = 656. The handle's top follows too: 700 - 15
    // = 685.
    EXPECT_EQ(700 - 44, view.GetViewport()->getHeight());
    EXPECT_EQ(juce::Rectangle<int>(904, 685, 15, 15), view.GetResizer()->getBounds());
}

// A host's size is held to the editor's width and to the heights between the handle's minimum and
// what the view shows: the toolbar over the root component, closed (696) or open (947). Nothing
// wider, and no band below the root.
TEST_F(EditorTest, OnSizeAndCheckSizeConstraintHoldTheEditorsLimits)
{
    struct Case
    {
        bool mOpen;
        int mWidth, mHeight;
        int mHeldHeight;
    };
    const Case cases[] = {
        {false, 0, 0, 676},      {false, 4000, 3000, 696}, {false, 919, 896, 696}, {false, 919, 675, 676},
        {false, 919, 676, 676},  {false, 919, 696, 696},   {false, 919, 697, 696}, {true, 0, 0, 676},
        {true, 4000, 3000, 947}, {true, 919, 947, 947},    {true, 919, 948, 947},  {true, 919, 927, 927},
        {true, 1000, 800, 800},
    };
    for (const Case& c : cases)
    {
        SyloView& view = OpenViewOnTallScreen(c.mOpen);
        // onSize returns kResultOk only when the host asked exactly for the held size. Otherwise
        // it returns kResultFalse, yet getSize still reports the held size, as checked below.
        const bool within = c.mWidth == 919 && c.mHeight == c.mHeldHeight;
        // The origin (10, 20) checks that checkSizeConstraint keeps the host's left and top and
        // changes only right and bottom, for example 1000 by 800 open becomes 919 by 800.
        ViewRect asked(10, 20, 10 + c.mWidth, 20 + c.mHeight);
        ViewRect checked = asked;
        EXPECT_EQ(Steinberg::kResultTrue, view.checkSizeConstraint(&checked));
        EXPECT_TRUE(SameRect(checked, 10, 20, 10 + 919, 20 + c.mHeldHeight)) << c.mWidth << "x" << c.mHeight;
        EXPECT_EQ(within ? Steinberg::kResultOk : Steinberg::kResultFalse, view.onSize(&asked))
            << c.mWidth << "x" << c.mHeight;
        // onSize does not write the held size back into the host's rectangle.
        EXPECT_TRUE(SameRect(asked, 10, 20, 10 + c.mWidth, 20 + c.mHeight)) << "the host's rectangle stays its own";
        ViewRect size;
        view.getSize(&size);
        EXPECT_TRUE(SameRect(size, 0, 0, 919, c.mHeldHeight)) << c.mWidth << "x" << c.mHeight;
        EXPECT_EQ(c.mHeldHeight - 44, view.GetViewport()->getHeight());
        // Closed, the root is 652 high and the viewport at most 696 - 44 = 652, so the two are
        // equal at the largest size.
        EXPECT_LE(view.GetViewport()->getHeight(), Root().getHeight()) << "no band below the root";
        CloseView();
    }
    // A null rectangle is refused with kInvalidArgument.
    EXPECT_EQ(Steinberg::kInvalidArgument, OpenView().checkSizeConstraint(nullptr));
}

// On a small display the view asks for less than the handle's minimum; the host may then give it.
TEST_F(EditorTest, OnSizeTakesTheHeightTheWorkAreaLeaves)
{
    SyloView& view = OpenView();
    // With a 700-pixel work area, opening asks the frame for 620. That is below the handle's 676,
    // and onSize is still expected to refuse 600.
    view.SetWorkAreaHeightForTest(700);
    mFrame.mRequests.clear();
    SetTopPanel(1.0f);
    ASSERT_EQ(1u, mFrame.mRequests.size());
    EXPECT_TRUE(SameRect(mFrame.mRequests[0], 0, 0, 919, 620));
    EXPECT_EQ(620, view.getHeight());
    ViewRect rect(0, 0, 919, 600);
    EXPECT_EQ(Steinberg::kResultFalse, view.onSize(&rect));
    EXPECT_EQ(620, view.getHeight());
}

TEST_F(EditorTest, ResizeHandleKeepsTheHeightWithinTheTopPanelsRange)
{
    struct Case
    {
        bool mOpen;
        int mHeight;
        bool mAccepted;
    };
    // Closed, the view shows the toolbar and the front (696 pixels) and the handle goes no further.
    const Case cases[] = {{false, 675, false}, {false, 676, true}, {false, 696, true}, {false, 697, false},
                          {false, 896, false}, {true, 675, false},  {true, 676, true},  {true, 927, true},
                          {true, 928, false}};
    for (const Case& c : cases)
    {
        SyloView& view = OpenViewOnTallScreen(c.mOpen);
        ViewRect start(0, 0, 919, 696);
        view.onSize(&start);
        mFrame.mRequests.clear();
        ViewResizer& handle = *view.GetResizer();
        handle.BeginDrag({5, 5});
        // Each case starts at 696, so the drag moves by height - 696. For example, 676 drags up 20
        // and 927 drags down 231.
        handle.DragTo({5, 5 + (c.mHeight - 696)});
        // Open, the handle is expected to stop at 927, below the 947 that checkSizeConstraint
        // allows a host.
        if (c.mAccepted)
        {
            ASSERT_EQ(1u, mFrame.mRequests.size()) << c.mHeight;
            EXPECT_TRUE(SameRect(mFrame.mRequests[0], 0, 0, 919, c.mHeight)) << c.mHeight;
            EXPECT_EQ(c.mHeight, view.getHeight());
        }
        else
        {
            // A refused drag sends the frame no request and leaves the view at 696.
            EXPECT_TRUE(mFrame.mRequests.empty()) << c.mOpen << " " << c.mHeight;
            EXPECT_EQ(696, view.getHeight());
        }
        CloseView();
    }
}

TEST_F(EditorTest, TheRootsHeightChangesAskTheHostWithinTheWorkArea)
{
    struct Case
    {
        int mWorkArea;
        int mOpenHeight;
    };
    // In these cases, and with the 700 above, the requested open height is the work area minus 80,
    // capped at 947: 900 gives 820 and 1200 gives 947.
    for (const Case c : {Case{900, 820}, Case{1200, 947}})
    {
        SyloView& view = OpenView();
        view.SetWorkAreaHeightForTest(c.mWorkArea);
        mFrame.mRequests.clear();
        SetTopPanel(1.0f);
        ASSERT_EQ(1u, mFrame.mRequests.size());
        EXPECT_TRUE(SameRect(mFrame.mRequests[0], 0, 0, 919, c.mOpenHeight)) << c.mWorkArea;
        EXPECT_EQ(c.mOpenHeight, view.getHeight());
        Root().FinishMovements();
        SetTopPanel(0.0f);
        Root().FinishMovements();
        // Closing sends a second request, back to the closed 696.
        ASSERT_EQ(2u, mFrame.mRequests.size());
        EXPECT_TRUE(SameRect(mFrame.mRequests[1], 0, 0, 919, 696)) << c.mWorkArea;
        CloseView();
    }
}

TEST_F(EditorTest, WithoutAFrameSizeRequestsAreDropped)
{
    // No frame is set and the work area is cleared, so the root still grows but every size request
    // from opening or the handle goes nowhere.
    SyloView& view = OpenView(false);
    view.SetWorkAreaHeightForTest(std::nullopt);
    SetTopPanel(1.0f);
    EXPECT_EQ(903, Root().getHeight());
    EXPECT_EQ(696, view.getHeight());
    view.GetResizer()->BeginDrag({5, 5});
    view.GetResizer()->DragTo({5, 25});
    EXPECT_EQ(696, view.getHeight());
}

// What attaching does to the widgets: all plug-in parameters, then the internal kinds 2, 3, 4,
// 1, 7 and 6 in this order, with change source 2.
TEST_F(EditorTest, AttachRefreshReachesEveryParameterInOrder)
{
    struct Recorder : ParameterListener
    {
        void OnParamChanged(ParamId id, const ParamValue&, uint32_t source) override
        {
            mIds.push_back(id);
            mSources.insert(source);
        }
        std::vector<ParamId> mIds;
        std::set<uint32_t> mSources;
    } recorder;
    // Each plug-in parameter, and the first parameter of each internal kind including kind 5, gets
    // the listener. The expected count of kNumParams + 6 shows that the refresh never notifies
    // kind 5.
    for (ParamId id = 0; id < VstParamIds::kNumParams; ++id)
        mController->AddListener(id, &recorder);
    const int32_t kinds[] = {2, 3, 4, 1, 7, 6};
    for (int32_t kind : kinds)
        mController->AddListener(InternalParamIds::GetFirstParamId(kind), &recorder);
    mController->AddListener(InternalParamIds::GetFirstParamId(5), &recorder);

    SyloView& view = OpenView();
    ISyloViewTestAccess* access = nullptr;
    ASSERT_EQ(Steinberg::kResultOk, view.queryInterface(ISyloViewTestAccess::iid, reinterpret_cast<void**>(&access)));
    // Notifications from opening the view are dropped, so only those from RefreshAsAttached are
    // counted.
    recorder.mIds.clear();
    access->RefreshAsAttached();
    access->release();

    ASSERT_EQ(static_cast<size_t>(VstParamIds::kNumParams) + 6u, recorder.mIds.size());
    for (ParamId id = 0; id < VstParamIds::kNumParams; ++id)
        EXPECT_EQ(id, recorder.mIds[id]);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(InternalParamIds::GetFirstParamId(kinds[k]), recorder.mIds[VstParamIds::kNumParams + k]);
    EXPECT_EQ(std::set<uint32_t>{ChangeSources::kController}, recorder.mSources);

    // The recorder lives on this test's stack while the controller lives until TearDown, so every
    // listener is removed before the recorder goes.
    for (ParamId id = 0; id < VstParamIds::kNumParams; ++id)
        mController->RemoveListener(id, &recorder);
    for (int32_t kind : {2, 3, 4, 1, 7, 6, 5})
        mController->RemoveListener(InternalParamIds::GetFirstParamId(kind), &recorder);
}

// A new editor follows the parameter: the attach refresh opens the top panel when it is set.
TEST_F(EditorTest, ANewEditorFollowsTheTopPanelParameter)
{
    // The parameter is set before the view exists; the view is built closed and opens only when
    // RefreshWidgets runs.
    SetTopPanel(1.0f);
    SyloView& view = OpenView();
    EXPECT_FALSE(Root().IsOpen()) << "built closed";
    view.RefreshWidgets();
    Root().FinishMovements();
    EXPECT_TRUE(Root().IsOpen());
    EXPECT_EQ(947, view.getHeight());
}

TEST_F(EditorTest, RenderingShowsTheArtworkAndTheToolbar)
{
    SyloView& view = OpenView();
    ISyloViewTestAccess* access = nullptr;
    ASSERT_EQ(Steinberg::kResultOk, view.queryInterface(ISyloViewTestAccess::iid, reinterpret_cast<void**>(&access)));
    access->RefreshAsAttached();
    // The buffer must be exactly 919 by 696. A height of 700 is refused with kInvalidArgument.
    std::vector<Steinberg::uint32> pixels(919 * 696);
    ASSERT_EQ(Steinberg::kResultOk, access->Render(pixels.data(), 919, 696));
    EXPECT_EQ(Steinberg::kInvalidArgument, access->Render(pixels.data(), 919, 700));
    access->release();
    // The front is drawn 35 rows lower in the view, so artwork point (450, 30) is read from view
    // row 65, at pixels[65 * 919 + 450].
    const juce::Image main = SyloImages::Load(SyloImageId::kMainBackground);
    const juce::Image toolbar = SyloImages::Load(SyloImageId::kToolbarBackground);
    // The front is drawn one to one in the viewport at y 35 (its top rows under the toolbar), the
    // toolbar stretched over the top 44 rows. The probes lie where no widget covers the artwork.
    for (const auto& p : {juce::Point<int>{450, 30}, {838, 453}, {10, 600}})
        EXPECT_EQ(main.getPixelAt(p.x, p.y).getARGB(), pixels[static_cast<size_t>((p.y + 35) * 919 + p.x)]);
    // Left of the Save button, where no child of the toolbar covers its background.
    EXPECT_EQ(toolbar.getPixelAt(2, 20).getARGB(), pixels[20 * 919 + 2]);
    // Column 914 lies right of the root's 909 width, where only the view's own fill shows.
    EXPECT_EQ(0xff000000u, pixels[300 * 919 + 914]) << "the view's own black right of the root";
}

// The view answers for its own interface only when asked with its identifier.
TEST_F(EditorTest, TestAccessSetsInternalValuesAsTheController)
{
    SyloView& view = OpenView();
    ISyloViewTestAccess* access = nullptr;
    ASSERT_EQ(Steinberg::kResultOk, view.queryInterface(ISyloViewTestAccess::iid, reinterpret_cast<void**>(&access)));
    // The value set through the access reaches both the controller's parameter and the root, which
    // is open straight after the call.
    EXPECT_EQ(Steinberg::kResultOk, access->SetInternalFloat(InternalParamIds::kTopPanelOpen, 1.0f));
    EXPECT_EQ(1.0f, mController->GetParameter(InternalParamIds::kTopPanelOpen)->GetValue().GetFloat());
    EXPECT_TRUE(Root().IsOpen());
    EXPECT_EQ(Steinberg::kInvalidArgument, access->SetInternalFloat(0x8000FFFFu, 1.0f));
    access->FinishMovements();
    EXPECT_FALSE(Root().IsMoving());
    access->release();
}

// A change of the top panel parameter from another thread reaches the view on the message thread.
TEST_F(EditorTest, ChangesFromAnotherThreadArePostedToTheMessageThread)
{
    OpenView();
    // The parameter changes on another thread, which is joined before the view is checked.
    std::thread other([this] { SetTopPanel(1.0f); });
    other.join();
    EXPECT_FALSE(Root().IsOpen()) << "not applied on the other thread";
    // The test thread serves as the message thread here, so dispatching for up to 50 ms delivers
    // the posted change.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_TRUE(Root().IsOpen());
}
} // namespace
} // namespace Sylo::TestSupport
