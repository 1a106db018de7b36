#include "JuceMelvoraLib/src/JucedBaseView.h"

#include "JuceMelvoraLib/src/JucedHostRunLoop.h"
#include "JuceMelvoraLib/src/JucedToolkitAccess.h"
#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/ParamIds.h"

#include <cstring>

using namespace Steinberg;

namespace Sylo
{
JucedBaseView::JucedBaseView(JucedController* controller, ViewRect* rect)
    : EditorView(controller, rect), mController(controller)
{
}

JucedBaseView::~JucedBaseView()
{
    // A host that releases an attached view without removing it first.
    if (mRunLoop != nullptr || isOnDesktop())
    {
        DetachComponent();
        if (mRunLoop != nullptr)
        {
            JucedHostRunLoop::Detach(mRunLoop);
            mRunLoop = nullptr;
        }
    }
}

uint32 PLUGIN_API JucedBaseView::release()
{
    if (getRefCount() == 1)
    {
        JucedToolkitAccess access;
        return EditorView::release();
    }
    return EditorView::release();
}

tresult PLUGIN_API JucedBaseView::isPlatformTypeSupported(FIDString type)
{
    return (type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API JucedBaseView::attached(void* parent, FIDString type)
{
    if (isPlatformTypeSupported(type) != kResultTrue || parent == nullptr)
        return kResultFalse;
    if (mRunLoop == nullptr)
    {
        // Hand the toolkit over to the host's thread before touching anything: the own thread
        // stops here, with no lock held.
        mRunLoop = owned(JucedHostRunLoop::GetRunLoop(plugFrame));
        if (mRunLoop != nullptr)
            JucedHostRunLoop::Attach(mRunLoop);
    }
    JucedToolkitAccess access; // a frame without run loop keeps the own thread
    AttachComponent(parent);
    RefreshWidgets();
    systemWindow = parent;
    attachedToParent();
    if (mViewComponent != nullptr)
        mViewComponent->setVisible(true);
    setVisible(true);
    return kResultOk;
}

void JucedBaseView::AttachComponent(void* parent)
{
    if (isOnDesktop())
        removeFromDesktop();
    setOpaque(true);
    setVisible(false);
    setBounds(0, 0, getWidth(), getHeight());
    // The X11 window of the component becomes a child of the host's window.
    addToDesktop(0, parent);
    mParentWindow = parent;
}

void JucedBaseView::DetachComponent()
{
    JucedToolkitAccess access;
    setVisible(false);
    if (isOnDesktop())
        removeFromDesktop();
    mParentWindow = nullptr;
}

tresult PLUGIN_API JucedBaseView::removed()
{
    DetachComponent();
    if (mRunLoop != nullptr)
    {
        // The own thread may take over again: no lock is held here.
        JucedHostRunLoop::Detach(mRunLoop);
        mRunLoop = nullptr;
    }
    return EditorView::removed();
}

void JucedBaseView::RefreshWidgets()
{
    if (mController == nullptr)
        return;
    mController->RefreshVstParams();
    for (int32_t kind : {ParamBlockKinds::kPresetUiParam, ParamBlockKinds::kStateUiParam, ParamBlockKinds::kPrefsUiParam,
                         ParamBlockKinds::kProcessed, ParamBlockKinds::kTransientUiParam,
                         ParamBlockKinds::kProcessedNonSaved})
        mController->RefreshInternalParams(kind);
}

tresult PLUGIN_API JucedBaseView::getSize(ViewRect* size)
{
    if (size == nullptr)
        return kInvalidArgument;
    JucedToolkitAccess access;
    *size = ViewRect(0, 0, getWidth(), getHeight());
    return kResultOk;
}

tresult PLUGIN_API JucedBaseView::onSize(ViewRect* newSize)
{
    if (newSize == nullptr)
        return kInvalidArgument;
    JucedToolkitAccess access;
    // A size the view cannot take becomes the nearest one it can; the host learns it from the
    // result and from getSize.
    ViewRect size = *newSize;
    ConstrainSize(size);
    setBounds(getX(), getY(), size.getWidth(), size.getHeight());
    rect = size;
    return size.getWidth() == newSize->getWidth() && size.getHeight() == newSize->getHeight() ? kResultOk
                                                                                                : kResultFalse;
}

tresult PLUGIN_API JucedBaseView::checkSizeConstraint(ViewRect* size)
{
    if (size == nullptr)
        return kInvalidArgument;
    JucedToolkitAccess access;
    ConstrainSize(*size);
    return kResultTrue;
}
} // namespace Sylo
