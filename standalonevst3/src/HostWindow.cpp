/*
 * Builds the program's main window: a fixed-size document window with a one-item menu bar, a
 * clickable status line, and a separate native window below the menu bar to which the plug-in
 * editor is attached through GetNativeEditorParent. Keyboard commands go through an
 * ApplicationCommandManager whose first target is this window. An X11 key grab forwards the quit
 * and settings shortcuts to the same commands while the editor's window has the keyboard. The
 * settings dialog shows a DeviceSelector in a TempDialog and asks the IO manager to keep the shown
 * device when it closes.
 */
#include "standalonevst3/src/HostWindow.h"

#include "standalonevst3/src/DeviceSelector.h"
#include "standalonevst3/src/HostIOManager.h"

#include "JuceMelvoraLib/src/TempDialog.h"
#include "SharedSources/SyloAssert.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <X11/keysym.h>

namespace Sylo
{
namespace
{
constexpr const char* kMenuName = "Setup";
constexpr const char* kSettingsItemText = "Audio MIDI Settings";
// Milliseconds of message dispatch after the settings dialog leaves the desktop, before it is
// destroyed.
constexpr int kDialogSettleMs = 20;
// The status line starts right of the menu's one name.
constexpr int kStatusLeft = 80;
} // namespace

void HostWindow::SubWindowComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

void HostWindow::SubWindowComponent::AttachToNativeParent(void* nativeParent)
{
    // It stays hidden while it moves onto the native parent; addToDesktop with that handle makes
    // it a native child of this window.
    setOpaque(true);
    setVisible(false);
    setTopLeftPosition(0, 0);
    addToDesktop(0, nativeParent);
    setVisible(true);
}

HostWindow::HostWindow(const juce::String& title, juce::PropertiesFile* settings)
    : juce::DocumentWindow(title, juce::Colours::white, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                           true),
      mSettings(settings)
{
    // The sub-window is not a child component: it is a native window of its own inside this one,
    // so that the editor (another toolkit) has an X11 window that nothing here paints over.
    mSubWindow = std::make_unique<SubWindowComponent>();
    mSubWindow->setVisible(true);
    setResizable(false, false);
    setUsingNativeTitleBar(true);
    setVisible(true);

    mCommandManager = std::make_unique<juce::ApplicationCommandManager>();
    if (auto* application = juce::JUCEApplication::getInstance())
        mCommandManager->registerAllCommandsForTarget(application);
    mCommandManager->registerAllCommandsForTarget(this);
    // Key presses reaching this window's components are matched against the command manager's key
    // mappings.
    addKeyListener(mCommandManager->getKeyMappings());
    // The commands go to this window even while its own components have no focus (the editor
    // has it): the quit command then reaches the application through the window.
    mCommandManager->setFirstCommandTarget(this);

    mSubWindow->AttachToNativeParent(getWindowHandle());
    // Ctrl+Q and Ctrl+comma also while the editor's window has the keyboard.
    auto invoke = [this](juce::CommandID command) {
        // The command is posted asynchronously, not run inside the key grab's handler.
        return [this, command] { mCommandManager->invokeDirectly(command, true); };
    };
    mKeyGrab = std::make_unique<HostKeyGrab>(
        reinterpret_cast<unsigned long>(getWindowHandle()),
        std::vector<HostKeyGrab::Shortcut>{{XK_q, invoke(juce::StandardApplicationCommandIDs::quit)},
                                           {XK_comma, invoke(kShowSettingsCommand)}});
    // The menu bar height is kept for GetExtraHeight, which places the sub-window and the status
    // line.
    mMenuBarHeight = getLookAndFeel().getDefaultMenuBarHeight();
    setMenuBar(this, mMenuBarHeight);
    mStatus.setJustificationType(juce::Justification::centredRight);
    mStatus.setMinimumHorizontalScale(0.7f);
    mStatus.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    addChildComponent(mStatus);
    // Bounds are set at once rather than on the next resize.
    resized();
}

HostWindow::~HostWindow()
{
    // An alert window still open is deleted first.
    if (mStatusWindow != nullptr)
        delete mStatusWindow.getComponent();
    // The key grab goes first, and the key listener is removed before its manager is destroyed.
    mKeyGrab.reset();
    mSettingsDialog.reset();
    removeKeyListener(mCommandManager->getKeyMappings());
    mCommandManager->setFirstCommandTarget(nullptr);
    mCommandManager->clearCommands();
    mCommandManager.reset();
    mSubWindow.reset();
    setMenuBar(nullptr);
}

void HostWindow::resized()
{
    juce::DocumentWindow::resized();
    if (mSubWindow != nullptr)
    {
        const int menuBarHeight = GetExtraHeight();
        // The sub-window fills the whole area below the menu bar.
        mSubWindow->setBounds(0, menuBarHeight, getWidth(), getHeight() - menuBarHeight);
    }
    // The status line shares the menu bar's row, right of the menu name, with a 4-pixel margin on
    // the right.
    mStatus.setBounds(kStatusLeft, 0, juce::jmax(0, getWidth() - kStatusLeft - 4), GetExtraHeight());
}

void HostWindow::SetStatus(const juce::String& deviceStatus)
{
    mDeviceStatus = deviceStatus;
    UpdateStatusLine();
}

void HostWindow::SetLastStateNotice(const juce::String& notice)
{
    mLastStateNotice = notice;
    UpdateStatusLine();
}

juce::String HostWindow::GetWholeStatus() const
{
    juce::StringArray parts{mDeviceStatus, mLastStateNotice};
    // Empty parts are dropped, so a single message has no blank line.
    parts.removeEmptyStrings();
    return parts.joinIntoString("\n");
}

void HostWindow::UpdateStatusLine()
{
    juce::StringArray parts{mDeviceStatus, mLastStateNotice};
    parts.removeEmptyStrings();
    // The label shows both parts on one line, and the tooltip shows them on separate lines.
    mStatus.setText(parts.joinIntoString("   "), juce::dontSendNotification);
    mStatus.setTooltip(GetWholeStatus());
    // With both parts empty the label is hidden.
    mStatus.setVisible(!parts.isEmpty());
    // The label is brought to the front so the menu bar does not cover it.
    mStatus.toFront(false);
}

void HostWindow::StatusLine::mouseUp(const juce::MouseEvent& event)
{
    if (event.mouseWasClicked())
        mWindow.ShowWholeStatus();
}

void HostWindow::ShowWholeStatus()
{
    const juce::String whole = GetWholeStatus();
    if (whole.isEmpty())
        return;
    // Only one status window at a time: an open one is replaced.
    if (mStatusWindow != nullptr)
        delete mStatusWindow.getComponent();
    // Not a nested message loop: the window is modal to this program's components and deletes
    // itself when it is closed.
    auto* window = new juce::AlertWindow(getName(), {}, juce::MessageBoxIconType::NoIcon, this);
    // Blank lines separate the parts in the alert.
    window->addTextBlock(whole.replace("\n", "\n\n"));
    window->addButton("Close", 0, juce::KeyPress(juce::KeyPress::returnKey), juce::KeyPress(juce::KeyPress::escapeKey));
    mStatusWindow = window;
    // The last argument deletes the window when it is dismissed.
    window->enterModalState(true, nullptr, true);
}

void HostWindow::closeButtonPressed()
{
    // The close button asks the application to quit instead of closing only the window.
    if (auto* application = juce::JUCEApplication::getInstance())
        application->systemRequestedQuit();
}

juce::StringArray HostWindow::getMenuBarNames()
{
    return {kMenuName};
}

juce::PopupMenu HostWindow::getMenuForIndex(int menuIndex, const juce::String&)
{
    juce::PopupMenu menu;
    // While the window is disabled, the menu opens empty.
    if (!isEnabled())
        return menu;
    if (menuIndex == 0)
        menu.addItem(kSettingsItem, kSettingsItemText, true, false);
    else
        // Only a fault of this program can ask for another menu: reported, and nothing shown.
        ReportAssertion("identifiant de menu inconnu", __FILE__, __LINE__);
    return menu;
}

void HostWindow::menuItemSelected(int menuItemId, int menuIndex)
{
    if (menuIndex == 0)
    {
        if (menuItemId == kSettingsItem)
            ShowAudioMidiSettings();
    }
    else if (menuIndex == -1)
    {
        if (menuItemId == kAboutItem && mPlugin != nullptr && mPlugin->GetController() != nullptr)
        {
            Steinberg::Vst::IEditController2* controller2 = nullptr;
            if (mPlugin->GetController()->queryInterface(Steinberg::Vst::IEditController2::iid,
                                                         reinterpret_cast<void**>(&controller2)) == Steinberg::kResultOk
                && controller2 != nullptr)
            {
                controller2->openAboutBox(false);
                // queryInterface added a reference, which is given back here.
                controller2->release();
            }
        }
    }
    else
    {
        ReportAssertion("identifiant de menu inconnu", __FILE__, __LINE__);
    }
}

void HostWindow::ShowAudioMidiSettings()
{
    // One dialog at a time (the menu and the key cannot reach a window under a modal one, but a
    // direct call could).
    if (mSettingsDialog != nullptr)
        return;
    // Selector, container and button live on this stack frame; the dialog shows the container
    // without owning it, so its content is cleared before they go out of scope.
    DeviceSelector selector(mIOManager, mSettings);
    juce::Component container;
    container.addAndMakeVisible(selector);
    juce::TextButton close("Close", "Close Window");
    close.setBounds(200, selector.getHeight() + 5, 80, 30);
    close.addListener(this);
    container.addAndMakeVisible(close);
    container.setSize(selector.getWidth(), selector.getHeight() + 50);

    const float alpha = juce::Desktop::canUseSemiTransparentWindows() ? 0.9f : 1.0f;
    mSettingsDialog = std::make_unique<TempDialog>(juce::String(), juce::Colour(0xFF555555).withAlpha(alpha));
    mSettingsDialog->setName(kSettingsDialogName);
    mSettingsDialog->setContentNonOwned(&container, true);
    mSettingsDialog->centreAroundComponent(getTopLevelComponent(), mSettingsDialog->getWidth(),
                                           mSettingsDialog->getHeight());
    mSettingsDialog->setVisible(true);
#if JUCE_MODAL_LOOPS_PERMITTED
    mSettingsDialog->runModalLoop();
#endif
    // The dialog is emptied and taken off the desktop, and pending messages are dispatched for
    // kDialogSettleMs before it is destroyed.
    mSettingsDialog->clearContentComponent();
    mSettingsDialog->removeFromDesktop();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(kDialogSettleMs);
    mSettingsDialog.reset();
    close.removeListener(this);
    // However it was closed (its button, the title bar's, Escape), what it showed is kept.
    if (mIOManager != nullptr)
        mIOManager->KeepShownDevice();
}

void HostWindow::buttonClicked(juce::Button*)
{
    // The close button ends the dialog's modal loop.
    if (mSettingsDialog != nullptr)
        mSettingsDialog->exitModalState(0);
}

juce::ApplicationCommandTarget* HostWindow::getNextCommandTarget()
{
    // Commands this window does not handle go on to its parent target.
    return findFirstTargetParentComponent();
}

void HostWindow::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    commands.add(kShowSettingsCommand);
}

void HostWindow::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    if (commandID != kShowSettingsCommand)
        return;
    result.setInfo("Preferences...", "Show Audio MIDI Settings Dialog", "Settings", 0);
    // The comma with the command modifier (Ctrl on Linux).
    result.addDefaultKeypress(',', juce::ModifierKeys::commandModifier);
}

bool HostWindow::perform(const InvocationInfo& info)
{
    if (info.commandID == kShowSettingsCommand)
        ShowAudioMidiSettings();
    // Every command counts as performed, including ones this method does not handle.
    return true;
}

void* HostWindow::GetNativeEditorParent()
{
    // Null when no sub-window exists.
    return mSubWindow != nullptr ? mSubWindow->getWindowHandle() : nullptr;
}

int HostWindow::GetExtraHeight() const
{
    return mMenuBarHeight;
}

void HostWindow::SetWindowSize(int width, int height, bool centre)
{
    if (centre)
        centreWithSize(width, height);
    else
        setSize(width, height);
}

void HostWindow::ShowWindow()
{
    setVisible(true);
    toFront(true);
}
} // namespace Sylo
