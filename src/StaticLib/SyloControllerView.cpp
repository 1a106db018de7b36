// The controller's editor: creation of the view and the about-box request.
#include "src/StaticLib/SyloController.h"

#include "JuceMelvoraLib/src/JucedToolkitAccess.h"
#include "SharedSources/SyloAssert.h"
#include "JuceMelvoraLib/src/TempDialog.h"
#include "src/StaticLib/View/SyloToolbar.h"
#include "src/StaticLib/View/SyloView.h"
#include "src/StaticLib/View/SyloViewCoords.h"

using namespace Steinberg;

namespace Sylo
{
// Width and height are entries 0 and 1 of the layout table. The height is capped at the primary
// display's usable height less 20. For example, a 900-high layout on a 768-high user area opens at
// 748. The view name is ignored, and mPlugView keeps the view for the editor methods below.
IPlugView* PLUGIN_API SyloController::createView(FIDString)
{
    JucedToolkitAccess access;
    const int32_t width = SyloViewCoords::Get(0);
    int32_t height = SyloViewCoords::Get(1);
    SYLO_ASSERT(width >= 0 && height >= 0);
    // No display known: no screen limit.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        height = juce::jmin(height, display->userArea.getHeight() - 20);
    ViewRect rect(0, 0, width, height);
    auto* view = new SyloView(this, &rect);
    mPlugView = view;
    return view;
}

void SyloController::ShowEditorAboutBox()
{
    // The request is dropped when mPlugView is null, is not a SyloView, or has no root component.
    auto* view = dynamic_cast<SyloView*>(mPlugView);
    if (view == nullptr || view->GetRoot() == nullptr)
        return;
    JucedToolkitAccess access;
    view->GetRoot()->ShowAboutBox();
}
} // namespace Sylo

namespace Sylo
{
// A change of the MIDI-assign mode (on whatever thread it was made) repaints the editor's front on
// the message thread, so every widget shows or drops its assign wash.
void SyloController::RepaintEditor()
{
    auto* view = dynamic_cast<SyloView*>(mPlugView);
    if (view == nullptr || view->GetRoot() == nullptr)
        return;
    // The SafePointer becomes null if the root is deleted before a queued repaint runs.
    juce::Component::SafePointer<juce::Component> root(view->GetRoot());
    // Repaints immediately where components may be touched; otherwise the repaint is queued on the
    // message thread.
    if (JucedToolkitAccess::MayTouchComponents())
    {
        root->repaint();
        return;
    }
    juce::MessageManager::callAsync([root] {
        if (root != nullptr)
            root->repaint();
    });
}
} // namespace Sylo

#include "JuceMelvoraLib/src/MelvoraParamTooltip.h"

namespace Sylo
{
void SyloController::ShowTooltipText(juce::Component* component, const std::u16string& text)
{
    auto* view = dynamic_cast<SyloView*>(mPlugView);
    // The text is dropped when there is no view or no tooltip.
    MelvoraParamTooltip* tooltip = view != nullptr ? view->GetTooltip() : nullptr;
    if (tooltip == nullptr)
        return;
    // The UTF-16 text is reinterpreted as JUCE's UTF-16 units and copied into a juce::String.
    tooltip->ShowText(component, juce::String(juce::CharPointer_UTF16(
                                     reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(text.c_str()))));
}

void SyloController::HideTooltipAt(uint32_t time)
{
    auto* view = dynamic_cast<SyloView*>(mPlugView);
    // Without a view or tooltip, hiding does nothing.
    if (MelvoraParamTooltip* tooltip = view != nullptr ? view->GetTooltip() : nullptr)
        tooltip->HideAt(time);
}
} // namespace Sylo

#include "src/StaticLib/View/SyloLookAndFeel.h"

namespace Sylo
{
void SyloController::InitializeSharedResources()
{
    // Called only for a lone active instance, from initialize.
    SyloToolbarLookAndFeel::GetInstance();
}

void SyloController::ReleaseSharedResources()
{
    SyloToolbarLookAndFeel::DeleteInstance();
}

void SyloController::InstallLookAndFeel()
{
    JucedToolkitAccess access;
    // Every initialize sets the product look and feel as the default for components that have none
    // of their own.
    juce::LookAndFeel::setDefaultLookAndFeel(SyloLookAndFeel::GetInstance());
}

void SyloController::DeleteLookAndFeel()
{
    JucedToolkitAccess access;
    // The default is cleared before the instance is deleted, so it never refers to a deleted look
    // and feel.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    SyloLookAndFeel::DeleteInstance();
}
} // namespace Sylo

namespace Sylo
{
void SyloController::UpdatePresetDisplay()
{
    auto* view = dynamic_cast<SyloView*>(mPlugView);
    // Only an open editor that has a toolbar is updated.
    if (view == nullptr || view->GetToolbar() == nullptr)
        return;
    JucedToolkitAccess access;
    view->GetToolbar()->UpdatePresetDisplay();
}

void SyloController::ShowPresetError(const std::string& text)
{
    auto* view = dynamic_cast<SyloView*>(mPlugView);
    if (view == nullptr || view->GetRoot() == nullptr)
        return;
    // Shown from the message loop: the reporter may be called inside a job's completion.
    juce::Component::SafePointer<juce::Component> root(view->GetRoot());
    // The text is decoded from UTF-8, trimmed once, and captured by value for the queued call.
    const juce::String message = juce::String::fromUTF8(text.c_str()).trim();
    juce::MessageManager::callAsync([root, message] {
        if (root == nullptr)
            return;
        // The dialog lives on the queued call's stack and runs modally. If the root is gone by
        // then, the error is dropped.
        ErrorMessageDialog dialog(message);
        TempDialog::RunModal(&dialog);
    });
}
} // namespace Sylo
