#pragma once
// The editor the host opens: a VST3 plug-in view that is also a toolkit component. On Linux it
// embeds its X11 window into the host's window, takes the host's run loop from the frame (the host's
// thread then drives the toolkit), answers size questions and, when attached, makes every widget
// show the current parameter values.
#include "JuceMelvoraLib/src/JucedController.h"
#include "JuceMelvoraLib/src/JucedViewComponent.h"

#include "base/source/fobject.h"
#include "pluginterfaces/base/smartpointer.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Sylo
{
class JucedBaseView : public Steinberg::Vst::EditorView, public juce::Component
{
public:
    JucedBaseView(JucedController* controller, Steinberg::ViewRect* rect);
    ~JucedBaseView() override;

    // IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API removed() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API canResize() SMTG_OVERRIDE { return Steinberg::kResultTrue; }
    // Adjusts the rectangle to the nearest size the view can take (its position is kept).
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) SMTG_OVERRIDE;

    // The last reference goes under the toolkit's lock when another thread is the message thread,
    // since the destruction takes components apart.
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE;

    // Makes every widget show the current values: all plug-in parameters, then the internal kinds
    // 2, 3, 4, 1, 7 and 6 (change source 2).
    void RefreshWidgets();

    JucedController* GetJucedController() const { return mController; }
    Steinberg::IPlugFrame* GetFrame() const { return plugFrame; }
    // True while the view uses the host frame's run loop.
    bool UsesHostRunLoop() const { return mRunLoop != nullptr; }

protected:
    // The sizes the view can take: the subclass narrows the rectangle's width and height to them,
    // keeping its left and top. `onSize` and `checkSizeConstraint` both go through it.
    virtual void ConstrainSize(Steinberg::ViewRect&) const {}

    // Set by the subclass; shown when attached. Not owned here.
    void SetViewComponent(JucedViewComponent* component) { mViewComponent = component; }
    JucedViewComponent* GetViewComponent() const { return mViewComponent; }

private:
    void AttachComponent(void* parent);
    void DetachComponent();

    JucedController* mController;
    JucedViewComponent* mViewComponent = nullptr;
    Steinberg::IPtr<Steinberg::Linux::IRunLoop> mRunLoop;
    void* mParentWindow = nullptr;
};
} // namespace Sylo
