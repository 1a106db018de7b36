#pragma once
// The program's main window: a menu "Setup" with the device settings, the command that opens
// them (Ctrl+comma), the quit key (Ctrl+Q), a status line, and a native child window that holds
// the plug-in's editor.
#include "standalonevst3/src/HostKeyGrab.h"
#include "standalonevst3/src/Vst3Plugin.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace Sylo
{
class HostIOManager;
class TempDialog;

class HostWindow : public juce::DocumentWindow,
                   public juce::MenuBarModel,
                   public juce::Button::Listener,
                   public juce::ApplicationCommandTarget,
                   public Vst3ViewWindow
{
public:
    enum CommandIds
    {
        kShowSettingsCommand = 1,
    };
    enum MenuItemIds
    {
        kSettingsItem = 1,
        kAboutItem = 2, // of the platform's application menu (index -1)
    };
    static constexpr const char* kSettingsDialogName = "Audio MIDI Settings";

    // The native window that holds the editor; black until the editor covers it.
    class SubWindowComponent : public juce::Component
    {
    public:
        void paint(juce::Graphics& g) override;
        // Gives the component a native window of its own, a child of the given one.
        void AttachToNativeParent(void* nativeParent);
    };

    HostWindow(const juce::String& title, juce::PropertiesFile* settings);
    // Closes a settings dialog still shown, then takes the commands, the sub-window and the menu
    // bar away. The editor must have been removed before (its parent is the sub-window).
    ~HostWindow() override;

    void SetIOManager(HostIOManager* manager) { mIOManager = manager; }
    HostIOManager* GetIOManager() const { return mIOManager; }
    Vst3Plugin* GetPlugin() const { return mPlugin; }

    // Shows the device settings page in a modal dialog; returns when it is closed. The device
    // type and device it shows are then the ones kept (HostIOManager::KeepShownDevice).
    void ShowAudioMidiSettings();
    // The status line, at the right of the menu bar: what the user should know about the audio
    // device, then what start-up said about the last state. Both empty hide it. The line may be
    // too short for the whole text (a last state kept aside names two paths): a click on it shows
    // it all in a window whose text can be selected and copied (it is the line's tooltip too).
    void SetStatus(const juce::String& deviceStatus);
    void SetLastStateNotice(const juce::String& notice);
    // What the line shows (its parts in one line), and the whole text (one part per line).
    juce::String GetStatus() const { return mStatus.getText(); }
    juce::String GetWholeStatus() const;
    juce::Label& GetStatusLine() { return mStatus; }
    // The window opened by a click on the status line (null when none is shown).
    juce::Component* GetStatusWindow() const { return mStatusWindow.getComponent(); }
    void ShowWholeStatus();
    // The dialog while it is shown (null otherwise).
    TempDialog* GetSettingsDialog() const { return mSettingsDialog.get(); }
    SubWindowComponent* GetSubWindow() const { return mSubWindow.get(); }
    juce::ApplicationCommandManager& GetCommandManager() { return *mCommandManager; }
    HostKeyGrab* GetKeyGrab() const { return mKeyGrab.get(); }

    // juce::Component / DocumentWindow
    void resized() override;
    void closeButtonPressed() override;

    // juce::MenuBarModel
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int menuIndex, const juce::String& menuName) override;
    void menuItemSelected(int menuItemId, int menuIndex) override;

    // juce::Button::Listener: the dialog's "Close" button.
    void buttonClicked(juce::Button* button) override;

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const InvocationInfo& info) override;

    // Vst3ViewWindow
    void* GetNativeEditorParent() override;
    int GetExtraHeight() const override;
    void SetWindowSize(int width, int height, bool centre) override;
    void ShowWindow() override;
    void SetPlugin(Vst3Plugin* plugin) override { mPlugin = plugin; }

private:
    Vst3Plugin* mPlugin = nullptr;
    HostIOManager* mIOManager = nullptr;
    std::unique_ptr<TempDialog> mSettingsDialog;
    juce::PropertiesFile* mSettings;
    std::unique_ptr<SubWindowComponent> mSubWindow;
    std::unique_ptr<juce::ApplicationCommandManager> mCommandManager;
    // The status line; a click on it shows the whole text.
    class StatusLine : public juce::Label
    {
    public:
        explicit StatusLine(HostWindow& window) : mWindow(window) {}
        void mouseUp(const juce::MouseEvent& event) override;

    private:
        HostWindow& mWindow;
    };
    void UpdateStatusLine();

    juce::String mDeviceStatus;
    juce::String mLastStateNotice;
    StatusLine mStatus{*this};
    juce::Component::SafePointer<juce::Component> mStatusWindow;
    std::unique_ptr<HostKeyGrab> mKeyGrab;
    int mMenuBarHeight = 0;
};
} // namespace Sylo
