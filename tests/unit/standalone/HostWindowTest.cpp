// The program's settings page, its main window (menu, command, modal dialog) and the run loop
// that the window offers the editor. Tests that need an X server skip without one (ctest runs
// them under xvfb-run).
#include "StandaloneTestSupport.h"
#include "TestAudioDevice.h"

#include "standalonevst3/src/DeviceSelector.h"
#include "standalonevst3/src/HostIOManager.h"
#include "standalonevst3/src/HostRunLoop.h"
#include "standalonevst3/src/HostWindow.h"
#include "standalonevst3/src/Vst3Host.h"

#include "JuceMelvoraLib/src/TempDialog.h"
#include "tests/support/AssertCapture.h"
#include "tests/tools/XProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <unistd.h>

using StandaloneTest::TestAudioDevice;
using StandaloneTest::TestDeviceScript;

namespace
{
// Collects the box's item texts in index order, so comparing with a StringArray checks both the
// items and their order; an empty box gives an empty array.
juce::StringArray Items(juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add(box.getItemText(i));
    return items;
}

// Selects the first item whose text matches exactly; if none matches, it records a non-fatal
// failure, leaves the selection as it was and lets the test go on.
void Choose(juce::ComboBox& box, const juce::String& text)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText(i) == text)
        {
            // The notification is synchronous, so the page's change handling has run before Choose
            // returns and the caller can read the status, device and settings straight away.
            box.setSelectedItemIndex(i, juce::sendNotificationSync);
            return;
        }
    ADD_FAILURE() << "no item " << text;
}

// The device manager owner on the test device type, with the mock plug-in as its instance.
struct SettingsPage : ::testing::Test
{
    // The order matters here. The scripted device and mock config are reset first, so refusals set
    // by an earlier test do not carry over. The plug-in is loaded with its output captured and
    // dropped. The test device type is added and "Null/Test" is written before LoadSettings and
    // Initialise, so the manager opens the test device.
    SettingsPage()
    {
        TestDeviceScript::Get().Reset();
        SyloMockVst3Config()->Reset();
        testing::internal::CaptureStdout();
        // LoadPlugin's result is kept rather than asserted here, because a constructor cannot use
        // ASSERT; tests that need the plug-in check that it is 0.
        mLoaded = mHost.LoadPlugin(StandaloneTest::MockModule("full"));
        testing::internal::GetCapturedStdout();
        mSettingsFile = juce::File(mDataHome.Folder()).getChildFile("Standalone.pref");
        mSettings = Sylo::HostIOManager::OpenSettingsFile(mSettingsFile);
        // The manager receives raw pointers to the settings and the plug-in, so both must outlive
        // it.
        mManager = std::make_unique<Sylo::HostIOManager>(mSettings.get(), mHost.GetPlugin());
        mManager->GetAudioDeviceManager().addAudioDeviceType(std::make_unique<StandaloneTest::TestAudioDeviceType>());
        mSettings->setValue(Sylo::HostIOManager::kKeyDeviceType, "Null/Test");
        mManager->LoadSettings();
        // Kept for the tests that need an open device, which assert it themselves.
        mOpened = mManager->Initialise();
        Pump(); // connects
    }
    // The manager goes first because it holds a raw pointer to the settings. The mocks are reset
    // only after both are gone, so their shutdown still runs against the configured mocks.
    ~SettingsPage() override
    {
        mManager.reset();
        mSettings.reset();
        SyloMockVst3Config()->Reset();
        TestDeviceScript::Get().Reset();
    }
    // Null when no device is open, or when the current device is not of the test type, because of
    // the dynamic_cast.
    TestAudioDevice* Device()
    {
        return dynamic_cast<TestAudioDevice*>(mManager->GetAudioDeviceManager().getCurrentAudioDevice());
    }
    // Does nothing without an open test device; anything the pump prints is captured and dropped.
    void Pump()
    {
        testing::internal::CaptureStdout();
        if (Device() != nullptr)
            Device()->Pump();
        testing::internal::GetCapturedStdout();
    }
    // Opens a second PropertiesFile on the same path, so it shows what is on disk rather than
    // mSettings' values in memory; tests use it to prove that a save really happened.
    std::unique_ptr<juce::PropertiesFile> ReadBack() const
    {
        return Sylo::HostIOManager::OpenSettingsFile(mSettingsFile);
    }

    // Declared first, so the toolkit is up before the other members are built and is torn down
    // after they are destroyed.
    juce::ScopedJuceInitialiser_GUI mJuce;
    // The settings file lives under this folder, and being declared earlier it outlives the file
    // objects.
    StandaloneTest::ScopedDataHome mDataHome;
    Sylo::Vst3Host mHost;
    // Stays -1 if the constructor never reaches LoadPlugin.
    int mLoaded = -1;
    bool mOpened = false;
    juce::File mSettingsFile;
    std::unique_ptr<juce::PropertiesFile> mSettings;
    std::unique_ptr<Sylo::HostIOManager> mManager;
};
} // namespace

TEST_F(SettingsPage, ShowsTheOpenDeviceWithItsTypesSizesAndRates)
{
    ASSERT_EQ(mLoaded, 0);
    ASSERT_TRUE(mOpened);
    // The page is built on the already-open device, so every box starts on the values in effect.
    Sylo::DeviceSelector page(mManager.get(), mSettings.get());
    EXPECT_EQ(page.getName(), "Device Selector");
    EXPECT_EQ(page.getBounds(), juce::Rectangle<int>(0, 0, 300, 370));
    juce::StringArray types;
    // The expected type list is taken from the manager itself, so the page must offer exactly
    // those types in the same order.
    for (auto* type : mManager->GetAudioDeviceManager().getAvailableDeviceTypes())
        types.add(type->getTypeName());
    EXPECT_EQ(Items(page.GetDeviceTypes()), types);
    EXPECT_TRUE(types.contains("Null/Test"));
    EXPECT_EQ(page.GetDeviceTypes().getText(), "Null/Test");
    EXPECT_EQ(Items(page.GetOutputDevices()), (juce::StringArray{"Test Out A", "Test Out B"}));
    EXPECT_EQ(page.GetOutputDevices().getText(), "Test Out A");
    // Six sizes offered: 96 and 192 are not powers of two and not the current one.
    EXPECT_EQ(Items(page.GetBufferSizes()),
              (juce::StringArray{"64 samples (1.5 ms)", "128 samples (2.9 ms)", "256 samples (5.8 ms)",
                                 "512 samples (11.6 ms)"}));
    // The box shows the device's current size, 256.
    EXPECT_EQ(page.GetBufferSizes().getText(), "256 samples (5.8 ms)");
    EXPECT_EQ(Items(page.GetSampleRates()), (juce::StringArray{"44100 Hz", "48000 Hz", "96000 Hz"}));
    EXPECT_EQ(page.GetSampleRates().getText(), "44100 Hz");
    EXPECT_FALSE(page.GetStatus().isVisible());
    EXPECT_FALSE(page.GetControlPanelButton().isEnabled()); // the test device has no panel
    // Layout of the page's main rows.
    EXPECT_EQ(page.GetDeviceTypes().getBounds(), juce::Rectangle<int>(120, 60, 150, 20));
    EXPECT_EQ(page.GetSampleRates().getBounds(), juce::Rectangle<int>(120, 160, 150, 20));
    EXPECT_EQ(page.GetControlPanelButton().getBounds(), juce::Rectangle<int>(120, 200, 150, 25));
    // The viewport spans 260 to 362, leaving 8 pixels at the bottom of the 370-high page.
    EXPECT_EQ(page.GetViewport().getY(), 260);
    EXPECT_EQ(page.GetViewport().getHeight(), 102);
    EXPECT_EQ(page.GetMidiList().getWidth(), 240);
}

TEST_F(SettingsPage, NoMidiInputShowsOnlyTheNoDeviceLine)
{
    // Real MIDI inputs would add rows, so the no-device case can only be checked on a machine
    // without them.
    if (!juce::MidiInput::getAvailableDevices().isEmpty())
        GTEST_SKIP() << "this machine has MIDI inputs";
    Sylo::DeviceSelector page(mManager.get(), mSettings.get());
    EXPECT_EQ(page.GetMidiList().GetRowCount(), 0);
    EXPECT_TRUE(page.GetMidiList().GetNoDeviceLabel().isVisible());
    EXPECT_EQ(page.GetMidiList().GetNoDeviceLabel().getText(), "No MIDI devices detected");
    EXPECT_EQ(page.GetMidiList().getHeight(), 22); // one row's place and the border
}

TEST_F(SettingsPage, ChangesApplyAtOnceAreSavedAndReconnectThePlugin)
{
    ASSERT_TRUE(mOpened);
    Sylo::DeviceSelector page(mManager.get(), mSettings.get());
    // The status stays hidden when the device accepts the change.
    Choose(page.GetSampleRates(), "48000 Hz");
    EXPECT_FALSE(page.GetStatus().isVisible());
    // The streamer's process setup is read only after a Pump, as the constructor does after
    // opening, because reconnecting follows the reopened device.
    Pump();
    EXPECT_EQ(mManager->GetStreamer().GetProcessSetup().sampleRate, 48000.0);
    EXPECT_TRUE(mManager->GetStreamer().IsConnected());
    Choose(page.GetBufferSizes(), "512 samples (11.6 ms)");
    // The buffer size is read from the device directly; no Pump is needed for it.
    EXPECT_EQ(Device()->getCurrentBufferSizeSamples(), 512);
    Choose(page.GetOutputDevices(), "Test Out B");
    EXPECT_EQ(Device()->getName(), "Test Out B");
    Pump();
    EXPECT_TRUE(mManager->GetStreamer().IsConnected());
    // Saved at once, without waiting for the settings file's delay.
    auto saved = ReadBack();
    EXPECT_EQ(saved->getValue("AudioDeviceOutputType"), "Null/Test");
    EXPECT_EQ(saved->getValue("AudioDeviceOutputName"), "Test Out B");
    EXPECT_EQ(saved->getValue("AudioDeviceOutputSampleRate"), "48000");
    EXPECT_EQ(saved->getValue("AudioDeviceOutputBufferSize"), "512");
}

TEST_F(SettingsPage, RefusedChangesShowTheirTextAndTheValueInEffect)
{
    ASSERT_TRUE(mOpened);
    // The refusals are scripted before the page exists, so the very first attempt fails.
    TestDeviceScript::Get().mRefusedRates.add(96000.0);
    TestDeviceScript::Get().mRefusedDevices.add("Test Out B");
    Sylo::DeviceSelector page(mManager.get(), mSettings.get());

    Choose(page.GetSampleRates(), "96000 Hz");
    EXPECT_TRUE(page.GetStatus().isVisible());
    EXPECT_EQ(page.GetStatus().getText(), "Failed to change the audio setup.");
    EXPECT_EQ(page.GetStatus().findColour(juce::Label::textColourId), juce::Colour(0xFFFF0000));
    EXPECT_EQ(page.GetStatus().getBounds(), juce::Rectangle<int>(30, 5, 240, 30));
    // After a refusal the box goes back to the rate still in effect rather than keeping the choice
    // that failed.
    EXPECT_EQ(page.GetSampleRates().getText(), "44100 Hz");
    Pump();
    // The plug-in stays connected at the old rate, 44100.
    EXPECT_EQ(mManager->GetStreamer().GetProcessSetup().sampleRate, 44100.0);
    EXPECT_TRUE(mManager->GetStreamer().IsConnected());

    Choose(page.GetOutputDevices(), "Test Out B");
    // A refused device change gets a longer text than a refused rate, saying that the last working
    // device is used.
    EXPECT_EQ(page.GetStatus().getText(), "Failed to change the audio setup: using last working device by default");
    EXPECT_EQ(page.GetOutputDevices().getText(), "Test Out A");
    // The page is not left waiting for a device after the fallback.
    EXPECT_FALSE(page.IsWaitingForDevice());

    // A change that works hides the text again.
    Choose(page.GetSampleRates(), "48000 Hz");
    EXPECT_FALSE(page.GetStatus().isVisible());
}

// ---------------------------------------------------------------------------------------------
// The run loop: descriptors and timers of the editor's toolkit on the program's message loop.
namespace
{
// Implements both run-loop handler interfaces on one stack object. addRef and release always
// return 1 and never delete, so the test's scope alone sets its lifetime; queryInterface never
// hands out an interface.
struct CountingHandler : Steinberg::Linux::IEventHandler, Steinberg::Linux::ITimerHandler
{
    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor fd) override
    {
        // Reads one byte per call, so the two bytes "xy" take two dispatches; only successful
        // reads are counted.
        char byte = 0;
        if (::read(fd, &byte, 1) == 1)
            ++mReads;
    }
    void PLUGIN_API onTimer() override { ++mTimers; }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    int mReads = 0;
    int mTimers = 0;
};
} // namespace

TEST(HostRunLoop, DispatchesReadableDescriptorsAndTimersOnTheMessageThread)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    Sylo::HostRunLoop loop;
    CountingHandler handler;
    int fds[2];
    // fds[0] is the read end registered with the loop; fds[1] is written to make it readable.
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(loop.registerEventHandler(&handler, fds[0]), Steinberg::kResultOk);
    // The timer uses a 10 ms interval.
    ASSERT_EQ(loop.registerTimer(&handler, 10), Steinberg::kResultOk);
    ASSERT_EQ(::write(fds[1], "xy", 2), 2);
    // Runs the message loop in 20 ms steps for at most 20 steps, about 400 ms, and stops early
    // once both counts reach 2.
    for (int i = 0; i < 20 && (handler.mReads < 2 || handler.mTimers < 2); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(handler.mReads, 2);
    // At least 2, because the timer may fire again before the loop stops.
    EXPECT_GE(handler.mTimers, 2);

    // Unregistered: nothing more arrives.
    EXPECT_EQ(loop.unregisterEventHandler(&handler), Steinberg::kResultOk);
    EXPECT_EQ(loop.unregisterTimer(&handler), Steinberg::kResultOk);
    // Both counts at zero show that unregistering removed the registrations rather than only
    // muting them.
    EXPECT_EQ(loop.GetDescriptorCount(), 0);
    EXPECT_EQ(loop.GetTimerCount(), 0);
    // A snapshot, so that any later timer call would show as a difference.
    const int timers = handler.mTimers;
    // Makes the pipe readable again; with no handler registered, the byte stays unread through 60
    // ms of dispatching.
    ASSERT_EQ(::write(fds[1], "z", 1), 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(60);
    EXPECT_EQ(handler.mReads, 2);
    EXPECT_EQ(handler.mTimers, timers);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(HostRunLoop, IsOfferedByThePluginsFrame)
{
    StandaloneTest::ScopedDataHome dataHome;
    Sylo::Vst3Host host;
    testing::internal::CaptureStdout();
    ASSERT_EQ(host.LoadPlugin(StandaloneTest::MockModule("full")), 0);
    testing::internal::GetCapturedStdout();
    Steinberg::Linux::IRunLoop* loop = nullptr;
    // The plug-in object answers for IRunLoop with the run loop it owns, at the same address
    // GetRunLoop returns.
    ASSERT_EQ(host.GetPlugin()->queryInterface(Steinberg::Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)),
              Steinberg::kResultOk);
    EXPECT_EQ(loop, &host.GetPlugin()->GetRunLoop());
    // Balances the reference that queryInterface adds under COM-style rules.
    loop->release();
}

// ---------------------------------------------------------------------------------------------
// The main window (X server needed).
namespace
{
// Reuses the SettingsPage fixture, so the window shares its settings file and the opened manager.
struct XHostWindow : SettingsPage
{
    void SetUp() override
    {
        // A skip from SetUp also skips the test body, so mWindow stays null for a skipped test.
        if (std::getenv("DISPLAY") == nullptr || !Sylo::TestHost::XProbe::Open())
            GTEST_SKIP() << "needs an X server (ctest runs it under xvfb-run)";
        Sylo::TestHost::XProbe::CreateWindowManagerAtoms();
        // The window gets the fixture's settings; SetIOManager must follow, since the settings
        // dialog works on that manager.
        mWindow = std::make_unique<Sylo::HostWindow>("Vantorin Qorm V", mSettings.get());
        mWindow->SetIOManager(mManager.get());
    }
    // TearDown runs before the fixture's destructor, so the window is gone before the manager and
    // settings it points to.
    void TearDown() override { mWindow.reset(); }

    // Closes the settings dialog with its "Close" button as soon as it shows.
    void CloseDialogWhenShown()
    {
        // The menu item and the command block in the dialog's modal loop, and this timer fires
        // inside that loop. Until the dialog exists, it re-arms itself every 50 ms.
        juce::Timer::callAfterDelay(50, [this] {
            Sylo::TempDialog* dialog = mWindow != nullptr ? mWindow->GetSettingsDialog() : nullptr;
            if (dialog == nullptr)
            {
                CloseDialogWhenShown();
                return;
            }
            // The dialog's state is recorded before the click, because the click closes it.
            mDialogName = dialog->getName();
            mDialogShowing = dialog->isShowing();
            mDialogModal = dialog->isCurrentlyModal();
            // Clicks each TextButton in the dialog's content; mCloseTooltip keeps the tooltip of
            // the last one found.
            for (juce::Component* c : dialog->getContentComponent()->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*>(c))
                {
                    mCloseTooltip = button->getTooltip();
                    button->triggerClick();
                }
        });
    }

    std::unique_ptr<Sylo::HostWindow> mWindow;
    juce::String mDialogName;
    juce::String mCloseTooltip;
    bool mDialogShowing = false;
    bool mDialogModal = false;
};
} // namespace

TEST_F(XHostWindow, MenuAndCommandOpenTheModalSettingsDialog)
{
    EXPECT_EQ(mWindow->getMenuBarNames(), juce::StringArray{"Setup"});
    const juce::PopupMenu menu = mWindow->getMenuForIndex(0, "Setup");
    juce::PopupMenu::MenuItemIterator items(menu);
    ASSERT_TRUE(items.next());
    EXPECT_EQ(items.getItem().itemID, 1);
    EXPECT_EQ(items.getItem().text, "Audio MIDI Settings");
    EXPECT_TRUE(items.getItem().isEnabled);
    EXPECT_FALSE(items.next());

    // The menu item: the dialog runs modally and the call returns when it is closed.
    CloseDialogWhenShown();
    // Returns only after the timer's click has closed the dialog, which is why the recorded values
    // can be checked right after.
    mWindow->menuItemSelected(1, 0);
    EXPECT_EQ(mDialogName, "Audio MIDI Settings");
    EXPECT_EQ(mCloseTooltip, "Close Window");
    EXPECT_TRUE(mDialogShowing);
    EXPECT_TRUE(mDialogModal);
    // Closing the dialog also drops the window's pointer to it.
    EXPECT_EQ(mWindow->GetSettingsDialog(), nullptr);

    // The command with its key: Ctrl+comma.
    juce::ApplicationCommandManager& commands = mWindow->GetCommandManager();
    const juce::ApplicationCommandInfo* info = commands.getCommandForID(1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->shortName, "Preferences...");
    EXPECT_EQ(info->description, "Show Audio MIDI Settings Dialog");
    EXPECT_EQ(info->categoryName, "Settings");
    EXPECT_TRUE(commands.getKeyMappings()->containsMapping(1, juce::KeyPress(',', juce::ModifierKeys::commandModifier, 0)));
    mDialogName.clear();
    CloseDialogWhenShown();
    // invokeDirectly runs the command synchronously, through the same modal dialog as the menu
    // item.
    EXPECT_TRUE(commands.invokeDirectly(1, false));
    EXPECT_EQ(mDialogName, "Audio MIDI Settings");
    EXPECT_EQ(mWindow->GetSettingsDialog(), nullptr);
}

TEST_F(XHostWindow, AMenuIndexTheWindowDoesNotHaveIsReportedNotThrown)
{
    Sylo::TestSupport::AssertCapture asserts;
    juce::PopupMenu menu;
    EXPECT_NO_THROW(menu = mWindow->getMenuForIndex(3, "?"));
    EXPECT_EQ(menu.getNumItems(), 0);
    EXPECT_NO_THROW(mWindow->menuItemSelected(1, 7));
    // Menu index 3 and menu index 7 each raise one assertion, two in all, and neither throws.
    EXPECT_EQ(asserts.Count(), 2);
    // Other items of the known menus do nothing.
    EXPECT_NO_THROW(mWindow->menuItemSelected(9, 0));
    EXPECT_NO_THROW(mWindow->menuItemSelected(9, -1));
    // An unknown item in menu 0 and menu index -1 raise no assertion, so the count stays 2.
    EXPECT_EQ(asserts.Count(), 2);
}

TEST_F(XHostWindow, TheSubWindowSitsBelowTheMenuBarInItsOwnNativeWindow)
{
    // With an extra height e, the window is 640 by 480+e and the sub-window gets the bounds (0, e,
    // 640, 480) below the menu bar.
    mWindow->SetWindowSize(640, 480 + mWindow->GetExtraHeight(), true);
    EXPECT_GT(mWindow->GetExtraHeight(), 0);
    Sylo::HostWindow::SubWindowComponent* sub = mWindow->GetSubWindow();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->getBounds(), juce::Rectangle<int>(0, mWindow->GetExtraHeight(), 640, 480));
    EXPECT_TRUE(sub->isOnDesktop());
    EXPECT_NE(mWindow->GetNativeEditorParent(), nullptr);
    // The editor's parent is a native window of its own, distinct from the main window's handle.
    EXPECT_NE(mWindow->GetNativeEditorParent(), mWindow->getWindowHandle());
}

// A person's keys while the editor's window (another toolkit's, on another X connection) has the
// keyboard: the program's shortcuts reach the program, every other key the editor.
TEST_F(XHostWindow, ShortcutsReachTheProgramWhileTheEditorsWindowHasTheFocus)
{
    mWindow->SetWindowSize(640, 480 + mWindow->GetExtraHeight(), true);
    mWindow->ShowWindow();
    ASSERT_NE(mWindow->GetKeyGrab(), nullptr);
    // Showing the window sets up the key grab, which holds two grabs.
    EXPECT_EQ(mWindow->GetKeyGrab()->GetGrabbedCount(), 2);
    // Gives the window time to map before a child is placed in it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    // Makes a 640 by 480 child of the editor's native parent that holds the keyboard focus; 0
    // means it could not be made.
    const uintptr_t editor = Sylo::TestHost::XProbe::CreateFocusedChild(
        reinterpret_cast<uintptr_t>(mWindow->GetNativeEditorParent()), 640, 480);
    ASSERT_NE(editor, 0u);
    const juce::Point<int> centre = mWindow->GetSubWindow()->getScreenBounds().getCentre();
    // Puts the pointer over the sub-window, where the focused child sits.
    Sylo::TestHost::XProbe::Move(centre.x, centre.y);

    // Other keys, and Ctrl with other keys, stay the editor's.
    ASSERT_TRUE(Sylo::TestHost::XProbe::ControlKey(XK_a));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    // Ctrl and a both reach the editor, two presses, since neither combination is grabbed.
    EXPECT_EQ(Sylo::TestHost::XProbe::TakeKeyPresses(editor), 2);

    CloseDialogWhenShown();
    ASSERT_TRUE(Sylo::TestHost::XProbe::ControlKey(XK_comma));
    // Waits in 100 ms steps for at most 50 steps, about 5 s, for the grabbed Ctrl+comma to open
    // the dialog.
    for (int i = 0; i < 50 && mDialogName.isEmpty(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(mDialogName, "Audio MIDI Settings");
    EXPECT_EQ(Sylo::TestHost::XProbe::TakeKeyPresses(editor), 1); // the Ctrl key alone
    Sylo::TestHost::XProbe::DestroyWindow(editor);
}

// The status line is too short for a last state kept aside (two long paths): a click on it shows
// the whole text, whose parts can be selected and copied, in a window that is not a nested loop.
TEST_F(XHostWindow, AClickOnTheStatusLineShowsItsWholeText)
{
    mWindow->SetWindowSize(640, 480 + mWindow->GetExtraHeight(), true);
    mWindow->ShowWindow();
    const juce::String device = "The JACK server is not running: the instrument is silent until it starts.";
    const juce::String notice = "The last state was not restored: the instrument refused the contents of "
                                "\"/home/someone/.local/share/Melvora/Vantorin Qorm V/Vantorin Qorm V_Last.statep\". Kept "
                                "\"/home/someone/.local/share/Melvora/Vantorin Qorm V/Vantorin Qorm V_Last.statep\" as "
                                "\"/home/someone/.local/share/Melvora/Vantorin Qorm V/Vantorin Qorm V_Last.statep"
                                ".unrestored-20261214-101500\"; the instrument starts without it.";
    // The notice is set before the status, and the whole text keeps the status first, then the
    // notice on a line of its own.
    mWindow->SetLastStateNotice(notice);
    mWindow->SetStatus(device);
    EXPECT_TRUE(mWindow->GetStatusLine().isVisible());
    // Only the start is checked, because the line may show the text shortened.
    EXPECT_TRUE(mWindow->GetStatus().startsWith(device)) << mWindow->GetStatus();
    EXPECT_EQ(mWindow->GetWholeStatus(), device + "\n" + notice);
    // Gives the window time to reach the screen before the first click.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);

    // On a busy machine the window may not be on the screen yet when the first click comes: the
    // click is made again, every 2 s, until something shows (20 s at most).
    for (int attempt = 0; attempt < 10 && mWindow->GetStatusWindow() == nullptr; ++attempt)
    {
        // The centre is read again on each attempt, in case the window has moved meanwhile.
        const juce::Point<int> at = mWindow->GetStatusLine().getScreenBounds().getCentre();
        ASSERT_TRUE(Sylo::TestHost::XProbe::Click(at.x, at.y));
        // Each attempt waits up to 20 steps of 100 ms, 2 s in all.
        for (int i = 0; i < 20 && mWindow->GetStatusWindow() == nullptr; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    }
    juce::Component* shown = mWindow->GetStatusWindow();
    ASSERT_NE(shown, nullptr) << "a click on the status line showed nothing";
    EXPECT_TRUE(shown->isShowing());
    juce::String text;
    // Walks the whole child tree depth-first and joins the text of every TextEditor found; each of
    // them must be read-only.
    std::vector<juce::Component*> pending{shown};
    while (!pending.empty())
    {
        juce::Component* c = pending.back();
        pending.pop_back();
        if (auto* editor = dynamic_cast<juce::TextEditor*>(c))
        {
            text += editor->getText();
            EXPECT_TRUE(editor->isReadOnly());
        }
        for (juce::Component* child : c->getChildren())
            pending.push_back(child);
    }
    EXPECT_TRUE(text.contains(device)) << text;
    EXPECT_TRUE(text.contains(notice)) << text;

    // The device's status changes on its own; the notice stays with it.
    mWindow->SetStatus({});
    // With the status empty, the whole text is the notice alone, with no leading line break.
    EXPECT_EQ(mWindow->GetWholeStatus(), notice);
    mWindow->SetLastStateNotice({});
    // The status line hides only once both the status and the notice are empty.
    EXPECT_FALSE(mWindow->GetStatusLine().isVisible());
}

// The dialog of a first start closed without a change (its button, Escape): the device type and
// the device it showed are written, so that the next start looks for them.
TEST_F(XHostWindow, ClosingTheDialogKeepsTheDeviceItShowed)
{
    ASSERT_TRUE(mOpened);
    // Removes the device type from the file on disk, as on a first start.
    mSettings->removeValue(Sylo::HostIOManager::kKeyDeviceType);
    mSettings->saveIfNeeded();
    CloseDialogWhenShown();
    // Returns once the timer's click has closed the dialog, with no change made on the page.
    mWindow->ShowAudioMidiSettings();
    EXPECT_EQ(mDialogName, "Audio MIDI Settings");
    const auto kept = ReadBack();
    EXPECT_EQ(kept->getValue(Sylo::HostIOManager::kKeyDeviceType), "Null/Test");
    // The output name written is that of the device in effect, Test Out A.
    EXPECT_EQ(kept->getValue(Sylo::HostIOManager::kKeyOutputName), "Test Out A");

    // A type already kept stays: the page saves its own changes.
    mSettings->setValue(Sylo::HostIOManager::kKeyOutputName, "Test Out B");
    mSettings->saveIfNeeded();
    CloseDialogWhenShown();
    mWindow->ShowAudioMidiSettings();
    // Still Test Out B: because a type was already kept, closing the dialog wrote nothing over it.
    EXPECT_EQ(ReadBack()->getValue(Sylo::HostIOManager::kKeyOutputName), "Test Out B");
}
