/*
 * Builds the editor's top-level view: a black frame holding a toolbar strip, a vertically
 * scrolling viewport around the root view component, and a corner grip that drags the window
 * height. The constructor creates the pieces, registers preset dialogs with the controller's
 * preset manager when it has none, and listens to the top-panel parameter to open or close the
 * root. Height limits come from the toolbar plus root height and the screen work area. The
 * host-facing methods run with a toolkit access object in scope and either forward to the host
 * parameters and the root, or paint the whole view into a caller's pixel buffer.
 */
#include "src/StaticLib/View/SyloView.h"

#include "JuceMelvoraLib/src/JucedToolkitAccess.h"
#include "JuceMelvoraLib/src/MelvoraParamTooltip.h"
#include "SharedSources/SyloAssert.h"
#include "src/StaticLib/SyloController.h"
#include "JuceMelvoraLib/src/JucedPresetManager.h"
#include "src/StaticLib/View/SyloPresetDialogs.h"
#include "src/StaticLib/View/SyloToolbar.h"
#include "src/StaticLib/View/SyloViewCoords.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;

namespace Sylo
{
namespace
{
const auto G = SyloViewCoords::Get;
}

// --- ViewResizer -------------------------------------------------------------------------------

ViewResizer::ViewResizer(SyloView& view) : mView(view) {}

void ViewResizer::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    // Six diagonal strokes across the bottom-right corner, even offsets dark and odd ones light,
    // giving three two-tone grip lines; for k = 4 the stroke runs from (w-4, h-2) to (w-2, h-4).
    for (int k : {4, 5, 8, 9, 12, 13})
    {
        g.setColour(k % 2 == 0 ? juce::Colour(0xff555555) : juce::Colour(0xffd3d3d3));
        g.drawLine(w - static_cast<float>(k), h - 2.0f, w - 2.0f, h - static_cast<float>(k), 1.0f);
    }
}

void ViewResizer::mouseDown(const juce::MouseEvent& event)
{
    BeginDrag(event.getPosition());
}

void ViewResizer::mouseDrag(const juce::MouseEvent& event)
{
    DragTo(event.getPosition());
}

void ViewResizer::BeginDrag(juce::Point<int> point)
{
    // Stored in the parent view's coordinates, so later drags measure against the same origin even
    // as the view grows under the grip.
    mLast = {getX() + point.x, getY() + point.y};
}

void ViewResizer::DragTo(juce::Point<int> point)
{
    const int y = getY() + point.y;
    // Only height changes. Example: the view at y 0 with height 600, last y 590, pointer now at
    // 600: newBottom is 610 and newHeight 610.
    const int newBottom = mView.getY() + mView.getHeight() + (y - mLast.y);
    const int newHeight = newBottom - mView.getY();
    // Out-of-range heights are dropped without moving mLast, so the drag keeps measuring from the
    // last accepted point and resumes once the pointer comes back into range.
    if (newHeight < kMinHeight || newHeight > std::min(kMaxHeight, mView.GetMaxHeight()))
        return;
    mLast.y = y;
    mView.RequestSize(ViewRect(mView.getX(), mView.getY(), mView.getX() + mView.getWidth(), newBottom));
}

// --- SyloView ----------------------------------------------------------------------------------

SyloView::SyloView(JucedController* controller, ViewRect* rect)
    : JucedBaseView(controller, rect), mHost(controller)
{
    mViewport = std::make_unique<juce::Viewport>();
    mRoot = std::make_unique<SyloViewComponent>(mHost, false, this);
    SetViewComponent(mRoot.get());
    if (mHost != nullptr)
        mHost->AddListener(InternalParamIds::kTopPanelOpen, this);

    // false: the viewport does not delete the root, which mRoot owns.
    mViewport->setViewedComponent(mRoot.get(), false);
    mViewport->setScrollBarThickness(G(9));
    // Vertical scrollbar only; the width is fixed by ConstrainSize.
    mViewport->setScrollBarsShown(true, false);
    mViewport->setViewPosition(0, G(17));
    addAndMakeVisible(*mViewport);

    auto* syloController = dynamic_cast<SyloController*>(controller);
    SYLO_ASSERT(syloController != 0);
    mToolbar = std::make_unique<SyloToolbar>(
        mHost, syloController != nullptr ? static_cast<IPresetManager*>(syloController->GetPresetManager()) : nullptr);
    addAndMakeVisible(*mToolbar);
    // Dialogs already set on the manager are left in place; the destructor removes only the ones
    // this view installed.
    if (syloController != nullptr && syloController->GetPresetManager() != nullptr
        && syloController->GetPresetManager()->GetDialogs() == nullptr)
    {
        mPresetDialogs = std::make_unique<SyloPresetDialogs>(this);
        syloController->GetPresetManager()->SetDialogs(mPresetDialogs.get());
    }

    // The editor's one parameter bubble, owned by the root, above everything, hidden until shown.
    if (mRoot->GetTooltip() == nullptr)
    {
        auto tooltip = std::make_unique<MelvoraParamTooltip>();
        tooltip->setAlwaysOnTop(true);
        mRoot->addChildComponent(*tooltip);
        mRoot->SetTooltip(std::move(tooltip));
    }

    mResizer = std::make_unique<ViewResizer>(*this);
    addAndMakeVisible(*mResizer);

    // ViewRect holds edges, so width and height come from its accessors.
    if (rect != nullptr)
        setBounds(rect->left, rect->top, rect->getWidth(), rect->getHeight());
}

// Teardown runs in dependency order: dialogs are unregistered while the manager can still reach
// them, listeners and the tooltip are cleared, and the raw root pointer handed to the base view is
// cleared before the root is freed.
SyloView::~SyloView()
{
    if (mPresetDialogs != nullptr)
        if (auto* syloController = dynamic_cast<SyloController*>(mHost))
            if (syloController->GetPresetManager() != nullptr
                && syloController->GetPresetManager()->GetDialogs() == mPresetDialogs.get())
                syloController->GetPresetManager()->SetDialogs(nullptr);
    mToolbar.reset();
    if (mHost != nullptr && mHost->GetParameter(InternalParamIds::kTopPanelOpen) != nullptr)
        mHost->RemoveListener(InternalParamIds::kTopPanelOpen, this);
    if (mRoot != nullptr)
        mRoot->SetTooltip(nullptr);
    SetViewComponent(nullptr);
    if (mViewport != nullptr)
        mViewport->setViewedComponent(nullptr, false);
    mRoot.reset();
    mViewport.reset();
    mToolbar.reset();
    mResizer.reset();
}

void SyloView::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff000000));
}

void SyloView::resized()
{
    if (mViewport != nullptr)
        mViewport->setBounds(G(2), G(3), G(4), getHeight() - G(120));
    if (mToolbar != nullptr)
        mToolbar->setBounds(G(121), G(122), G(119), G(120));
    if (mResizer != nullptr)
        mResizer->setBounds(getWidth() - 15, getHeight() - 15, 15, 15);
}

void SyloView::OnParamChanged(ParamId id, const ParamValue& value, uint32_t)
{
    if (id != InternalParamIds::kTopPanelOpen)
        return;
    float v = 0.0f;
    if (value.GetType() == kFloat || value.GetType() == kDouble)
        v = value.GetFloat();
    else
        SYLO_ASSERT(0);
    if (JucedToolkitAccess::MayTouchComponents())
    {
        ApplyTopPanelOpen(v);
        return;
    }
    // From another thread: the change reaches the components on the message thread.
    juce::Component::SafePointer<juce::Component> self(this);
    juce::MessageManager::callAsync([self, v] {
        if (auto* view = dynamic_cast<SyloView*>(self.getComponent()))
            view->ApplyTopPanelOpen(v);
    });
}

void SyloView::ApplyTopPanelOpen(float value)
{
    if (mRoot == nullptr)
        return;
    mRoot->SetOpen(value > 0.0f);
}

std::optional<int> SyloView::GetWorkAreaHeight() const
{
    // A set override takes precedence over the screen; with no primary display there is no limit.
    if (mHasOverride)
        return mWorkAreaOverride;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea.getHeight();
    return std::nullopt;
}

int SyloView::GetContentHeight() const
{
    // Before the children exist, G(120) and G(8) stand in for their heights.
    return (mToolbar != nullptr ? mToolbar->getHeight() : G(120)) + (mRoot != nullptr ? mRoot->getHeight() : G(8));
}

int SyloView::GetMaxHeight() const
{
    return GetContentHeight();
}

int SyloView::GetMinHeight() const
{
    // Shrinks further when the screen cannot fit it, keeping 80 pixels clear and never going below
    // 1. Example: a height of 600 with a 500-pixel work area gives 420; a 60-pixel work area gives
    // 1.
    int height = std::min(ViewResizer::kMinHeight, GetContentHeight());
    if (const auto work = GetWorkAreaHeight(); work.has_value() && *work - 80 < height)
        height = std::max(*work - 80, 1);
    return height;
}

void SyloView::ConstrainSize(ViewRect& rect) const
{
    // The minimum is never above the content height that serves as the maximum, so the clamp range
    // is valid.
    const int height = std::clamp(rect.getHeight(), GetMinHeight(), GetMaxHeight());
    // The requested width is ignored; the view always takes G(0).
    rect.right = rect.left + G(0);
    rect.bottom = rect.top + height;
}

void SyloView::OnViewComponentResized()
{
    if (mRoot == nullptr || mToolbar == nullptr)
        return;
    // Fits the host window to the content, capped 80 pixels short of the work area.
    int height = mToolbar->getHeight() + mRoot->getHeight();
    if (const auto work = GetWorkAreaHeight(); work.has_value() && *work - 80 < height)
        height = *work - 80;
    RequestSize(ViewRect(0, 0, getWidth(), height));
}

void SyloView::RequestSize(const ViewRect& rect)
{
    IPlugFrame* frame = GetFrame();
    // Without a frame the request is dropped and the size is left unchanged.
    if (frame == nullptr)
        return;
    ViewRect r = rect;
    frame->resizeView(this, &r);
    onSize(&r);
}

MelvoraParamTooltip* SyloView::GetTooltip() const
{
    return mRoot != nullptr ? dynamic_cast<MelvoraParamTooltip*>(mRoot->GetTooltip()) : nullptr;
}

tresult PLUGIN_API SyloView::SetInternalFloat(uint32 id, float value)
{
    // Unknown ids are rejected before any write.
    if (mHost == nullptr || mHost->GetParameter(id) == nullptr)
        return kInvalidArgument;
    JucedToolkitAccess access;
    mHost->SetParamValue(ChangeSources::kController, id, ParamValue(value));
    return kResultOk;
}

tresult PLUGIN_API SyloView::FinishMovements()
{
    JucedToolkitAccess access;
    if (mRoot != nullptr)
        mRoot->FinishMovements();
    return kResultOk;
}

tresult PLUGIN_API SyloView::RefreshAsAttached()
{
    JucedToolkitAccess access;
    RefreshWidgets();
    if (mRoot != nullptr)
        mRoot->setVisible(true);
    setVisible(true);
    return kResultOk;
}

tresult PLUGIN_API SyloView::Render(uint32* pixels, int32 width, int32 height)
{
    JucedToolkitAccess access;
    // The buffer must match the current component size exactly and holds width × height 32-bit
    // pixels.
    if (pixels == nullptr || width != getWidth() || height != getHeight() || width <= 0 || height <= 0)
        return kInvalidArgument;
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        // The Graphics object goes out of scope before the bitmap is read, so all drawing has
        // landed in the image.
        paintEntireComponent(g, true);
    }
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    // Copied row by row because the image's line stride need not equal width × 4; each pixel is 4
    // bytes in the image's ARGB layout.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + static_cast<size_t>(y) * static_cast<size_t>(width), data.getLinePointer(y),
                    static_cast<size_t>(width) * 4u);
    return kResultOk;
}
} // namespace Sylo
