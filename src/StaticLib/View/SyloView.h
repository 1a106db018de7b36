#pragma once
// The product's editor view: the toolbar, a scrolling viewport around the root component and a
// resize handle. It follows the top panel's open state and asks the host to resize its window when
// the root component changes height.
#include "JuceMelvoraLib/src/JucedBaseView.h"
#include "WrapperLib/src/VST3/ParameterListener.h"
#include "src/StaticLib/View/ISyloViewTestAccess.h"
#include "src/StaticLib/View/SyloViewComponent.h"

#include <memory>
#include <optional>

namespace Sylo
{
class MelvoraParamTooltip;
class SyloToolbar;
class SyloPresetDialogs;
class SyloView;

// The corner handle that changes the view's height within the range of the top panel's height,
// and never beyond the height of what the view shows (the toolbar and the root component).
class ViewResizer : public juce::Component
{
public:
    static constexpr int kMinHeight = 676;
    static constexpr int kMaxHeight = 927;

    explicit ViewResizer(SyloView& view);
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    // The mouse at a point of the handle (its own coordinates): press, then drag.
    void BeginDrag(juce::Point<int> point);
    void DragTo(juce::Point<int> point);

private:
    SyloView& mView;
    juce::Point<int> mLast;
};

class SyloView : public JucedBaseView,
                 public ParameterListener,
                 public SyloViewCompListener,
                 public ISyloViewTestAccess
{
public:
    SyloView(JucedController* controller, Steinberg::ViewRect* rect);
    ~SyloView() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void OnParamChanged(ParamId id, const ParamValue& value, uint32_t source) override;
    void OnViewComponentResized() override;

    // Asks the host frame for the rectangle and takes it; nothing without a frame.
    void RequestSize(const Steinberg::ViewRect& rect);

    SyloViewComponent* GetRoot() const { return mRoot.get(); }
    juce::Viewport* GetViewport() const { return mViewport.get(); }
    SyloToolbar* GetToolbar() const { return mToolbar.get(); }
    ViewResizer* GetResizer() const { return mResizer.get(); }
    MelvoraParamTooltip* GetTooltip() const;

    // The heights the view takes from a host: at most the toolbar and the root component, so no
    // band below the root is shown; at least the handle's minimum, or the height the work area
    // leaves when that is smaller. The width is the editor's.
    int GetMinHeight() const;
    int GetMaxHeight() const;

    // The main display's work-area height, or none when no display is known; tests inject one.
    std::optional<int> GetWorkAreaHeight() const;
    void SetWorkAreaHeightForTest(std::optional<int> height) { mWorkAreaOverride = height; mHasOverride = true; }

    // ISyloViewTestAccess
    Steinberg::tresult PLUGIN_API SetInternalFloat(Steinberg::uint32 id, float value) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API FinishMovements() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API RefreshAsAttached() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API Render(Steinberg::uint32* pixels, Steinberg::int32 width,
                                         Steinberg::int32 height) SMTG_OVERRIDE;

    OBJ_METHODS(SyloView, JucedBaseView)
    DEFINE_INTERFACES
        DEF_INTERFACE(ISyloViewTestAccess)
    END_DEFINE_INTERFACES(JucedBaseView)
    REFCOUNT_METHODS(JucedBaseView)

protected:
    void ConstrainSize(Steinberg::ViewRect& rect) const override;

private:
    void ApplyTopPanelOpen(float value);
    // The toolbar and the root component, one above the other.
    int GetContentHeight() const;

    ParamManagerInterface* mHost;
    std::unique_ptr<juce::Viewport> mViewport;
    std::unique_ptr<SyloViewComponent> mRoot;
    std::unique_ptr<SyloToolbar> mToolbar;
    // The questions of the library operations while this editor is open.
    std::unique_ptr<SyloPresetDialogs> mPresetDialogs;
    std::unique_ptr<ViewResizer> mResizer;
    std::optional<int> mWorkAreaOverride;
    bool mHasOverride = false;
};
} // namespace Sylo
