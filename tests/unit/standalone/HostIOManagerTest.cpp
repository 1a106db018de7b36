// Device settings: opening the stored device, changes with disconnect and reconnect around them,
// the settings keys, and the texts of the settings page's lists.
#include "StandaloneTestSupport.h"
#include "TestAudioDevice.h"

#include "standalonevst3/src/HostIOManager.h"
#include "standalonevst3/src/StandalonePaths.h"
#include "standalonevst3/src/Vst3Host.h"

#include "tests/support/AssertCapture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using StandaloneTest::TestAudioDevice;
using StandaloneTest::TestDeviceScript;

namespace
{
// Each test starts from a reset device script and mock configuration, loads the "full" mock
// plug-in with its start-up printing discarded, and opens settings in a fresh data home. The
// manager is built only by Open, so tests can store settings first.
struct DeviceSettings : ::testing::Test
{
    DeviceSettings()
    {
        TestDeviceScript::Get().Reset();
        Config().Reset();
        testing::internal::CaptureStdout();
        mLoaded = mHost.LoadPlugin(StandaloneTest::MockModule("full"));
        testing::internal::GetCapturedStdout();
        mSettingsFile = juce::File(mDataHome.Folder()).getChildFile("Standalone.pref");
        mSettings = Sylo::HostIOManager::OpenSettingsFile(mSettingsFile);
    }
    // The manager goes before the settings it was given a raw pointer to. Both resets clear the
    // shared singletons for the next test.
    ~DeviceSettings() override
    {
        mManager.reset();
        mSettings.reset();
        Config().Reset();
        TestDeviceScript::Get().Reset();
    }
    static MockVst3Config& Config() { return *SyloMockVst3Config(); }

    // The manager on the test device type, opened.
    bool Open()
    {
        // Registers the test device type before Initialise, so the stored or default device is
        // looked up among the test devices. Returns Initialise's result, which is false when no
        // device opens.
        mManager = std::make_unique<Sylo::HostIOManager>(mSettings.get(), mHost.GetPlugin());
        mManager->GetAudioDeviceManager().addAudioDeviceType(std::make_unique<StandaloneTest::TestAudioDeviceType>());
        return mManager->Initialise();
    }
    TestAudioDevice* Device()
    {
        // Null when no device is open or when the open device is not a test device.
        return dynamic_cast<TestAudioDevice*>(mManager->GetAudioDeviceManager().getCurrentAudioDevice());
    }
    // A device block, with the streamer's printing kept out of the test output.
    std::vector<std::vector<float>> Pump()
    {
        testing::internal::CaptureStdout();
        auto out = Device()->Pump();
        testing::internal::GetCapturedStdout();
        return out;
    }
    // Takes and clears the mock's log, keeping only the component.set entries so that the order of
    // setup calls can be compared.
    std::vector<std::string> SetupLog()
    {
        std::vector<std::string> setup;
        for (const std::string& entry : Config().TakeLog())
            if (entry.rfind("component.set", 0) == 0)
                setup.push_back(entry);
        return setup;
    }

    juce::ScopedJuceInitialiser_GUI mJuce;
    StandaloneTest::ScopedDataHome mDataHome;
    Sylo::Vst3Host mHost;
    // Stays -1 unless LoadPlugin ran; the tests expect 0.
    int mLoaded = -1;
    juce::File mSettingsFile;
    std::unique_ptr<juce::PropertiesFile> mSettings;
    std::unique_ptr<Sylo::HostIOManager> mManager;
};
} // namespace

TEST_F(DeviceSettings, FirstStartOpensTheDefaultDeviceAndConnectsAtItsRealRate)
{
    ASSERT_EQ(mLoaded, 0);
    ASSERT_TRUE(Open());
    ASSERT_NE(Device(), nullptr);
    EXPECT_EQ(Device()->getName(), "Test Out A");
    EXPECT_EQ(Device()->getCurrentSampleRate(), 44100.0);
    // 32768 was asked for; the device manager settles on the device's default size, and that is
    // what the processor is told.
    EXPECT_EQ(Device()->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ(mManager->GetStreamer().GetDeviceSetup().bufferSize, 256);
    EXPECT_EQ(mManager->GetStreamer().GetDeviceSetup().outputDeviceName, "Test Out A");
    EXPECT_FALSE(mManager->IsMidiInputEnabled());

    Config().TakeLog();
    // The connect command is carried out on the next device block, so setup happens in the first
    // Pump. The second Pump yields audio: the mock's 0.5 in both channels, checked at the first
    // and last of the 256 samples.
    ASSERT_TRUE(mManager->GetStreamer().PushCommand(Sylo::HostStreamer::kConnect));
    Pump();
    // The processor is set up at the device's actual rate, 44100, with 32768 as the second figure,
    // not the device's 256.
    EXPECT_EQ(SetupLog(), (std::vector<std::string>{"component.setupProcessing 44100 32768", "component.setActive on",
                                                     "component.setProcessing on"}));
    const auto out = Pump();
    EXPECT_EQ(out[0][0], 0.5f);
    EXPECT_EQ(out[1][255], 0.5f);
}

// A stored device that opens is used with its stored rate and size. Once it is refused, and with
// an unreadable rate, Initialise still succeeds on the default device at 44100.
TEST_F(DeviceSettings, StoredDeviceIsOpenedAndARefusedOneFallsBackToTheDefault)
{
    mSettings->setValue("AudioDeviceOutputType", "Null/Test");
    mSettings->setValue("AudioDeviceOutputName", "Test Out B");
    mSettings->setValue("AudioDeviceOutputSampleRate", "48000");
    mSettings->setValue("AudioDeviceOutputBufferSize", "256");
    ASSERT_TRUE(Open());
    EXPECT_EQ(Device()->getName(), "Test Out B");
    EXPECT_EQ(Device()->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ(Device()->getCurrentBufferSizeSamples(), 256);
    mManager.reset();

    TestDeviceScript::Get().mRefusedDevices.add("Test Out B");
    mSettings->setValue("AudioDeviceOutputSampleRate", "not a number");
    ASSERT_TRUE(Open());
    EXPECT_EQ(Device()->getName(), "Test Out A");
    EXPECT_EQ(Device()->getCurrentSampleRate(), 44100.0);
}

TEST_F(DeviceSettings, ChangesReconnectTheSameInstanceAtTheValuesInEffect)
{
    ASSERT_TRUE(Open());
    ASSERT_TRUE(mManager->GetStreamer().PushCommand(Sylo::HostStreamer::kConnect));
    Pump();
    Config().TakeLog();

    // Each setter returns the value in effect afterwards. The same processor is reconnected and
    // set up at that value.
    EXPECT_EQ(mManager->SetSampleRate(48000), 48000);
    Pump();
    EXPECT_EQ(SetupLog(), (std::vector<std::string>{"component.setupProcessing 48000 32768", "component.setActive on",
                                                     "component.setProcessing on"}));
    EXPECT_TRUE(mManager->GetStreamer().IsConnected());

    // A rate the device refuses: the one in effect stays, and the processor runs at it.
    TestDeviceScript::Get().mRefusedRates.add(96000.0);
    // A refused 96000 returns the 48000 in effect, and the processor is set up again at 48000.
    EXPECT_EQ(mManager->SetSampleRate(96000), 48000);
    Pump();
    EXPECT_EQ(SetupLog().front(), "component.setupProcessing 48000 32768");
    EXPECT_EQ(mManager->GetStreamer().GetProcessSetup().sampleRate, 48000.0);

    EXPECT_EQ(mManager->SetBufferSize(128), 128);
    EXPECT_EQ(Device()->getCurrentBufferSizeSamples(), 128);
    Pump();
    EXPECT_EQ(mManager->GetStreamer().GetDeviceSetup().bufferSize, 128);

    // Name and type changes also return what is in effect: a refused device or an unknown type
    // leaves Test Out B on Null/Test.
    EXPECT_EQ(mManager->SetOutputDeviceName("Test Out B"), "Test Out B");
    TestDeviceScript::Get().mRefusedDevices.add("Test Out A");
    EXPECT_EQ(mManager->SetOutputDeviceName("Test Out A"), "Test Out B");
    EXPECT_EQ(mManager->SetDeviceType("No Such Type"), "Null/Test");
    Pump();
    EXPECT_TRUE(mManager->GetStreamer().IsConnected());
    for (const std::string& entry : SetupLog())
        EXPECT_NE(entry, "component.setActive off");

    // What the settings page saves: the open device's own values.
    mManager->SaveAudioSettings();
    // Reread through a separate PropertiesFile to show the values reached the disk and are not
    // only held in mSettings.
    juce::PropertiesFile reread(mSettingsFile, juce::PropertiesFile::Options());
    EXPECT_EQ(reread.getValue("AudioDeviceOutputType"), "Null/Test");
    EXPECT_EQ(reread.getValue("AudioDeviceOutputName"), "Test Out B");
    EXPECT_EQ(reread.getValue("AudioDeviceOutputSampleRate"), "48000");
    EXPECT_EQ(reread.getValue("AudioDeviceOutputBufferSize"), "128");
}

// The chosen device stops under the program (as a JACK device does when its server goes away):
// the status line says so, and when the device is listed again it is opened again and the same
// instance plays on it.
TEST_F(DeviceSettings, AStoppedDeviceIsOpenedAgainWhenItIsBackAndTheStatusSaysSo)
{
    mSettings->setValue("AudioDeviceOutputType", "Null/Test");
    mSettings->setValue("AudioDeviceOutputName", "Test Out B");
    ASSERT_TRUE(Open());
    std::vector<juce::String> said;
    mManager->SetStatusListener([&said](const juce::String& status) { said.push_back(status); });
    // Stdout stays captured until the end, because the streamer prints the stop notice that is
    // checked there.
    testing::internal::CaptureStdout();
    mManager->WatchDevice();
    ASSERT_TRUE(mManager->GetStreamer().PushCommand(Sylo::HostStreamer::kConnect));
    Device()->Pump();
    mManager->CheckDevice();
    EXPECT_TRUE(said.empty());
    Config().TakeLog();

    // Closing the device and emptying the name list make it look gone. Two checks in a row still
    // produce only one status message.
    Device()->close();
    TestDeviceScript::Get().mDeviceNames.clear();
    mManager->CheckDevice();
    mManager->CheckDevice();
    EXPECT_EQ(said, std::vector<juce::String>{
                        "The audio device \"Test Out B\" (Null/Test) stopped: the instrument is silent until it is back."});

    // Once the name is listed again, a check reopens the device and reconnects. Setup uses 44100
    // because no rate was stored, and a further check adds no message.
    TestDeviceScript::Get().mDeviceNames = {"Test Out A", "Test Out B"};
    mManager->CheckDevice();
    EXPECT_EQ(said.back(), "Playing through Null/Test \"Test Out B\".");
    EXPECT_EQ(mManager->GetStatus(), said.back());
    ASSERT_NE(Device(), nullptr);
    EXPECT_EQ(Device()->getName(), "Test Out B");
    Device()->Pump();
    const auto out = Device()->Pump();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("stopped: the instrument is silent"), std::string::npos) << printed;
    EXPECT_EQ(SetupLog(), (std::vector<std::string>{"component.setupProcessing 44100 32768", "component.setActive on",
                                                     "component.setProcessing on"}));
    EXPECT_TRUE(mManager->GetStreamer().IsConnected());
    EXPECT_EQ(out[0][0], 0.5f);
    mManager->CheckDevice();
    EXPECT_EQ(said.size(), 2u);
}

// The chosen device is missing at start: another plays meanwhile, and the chosen one takes over
// when it appears; a choice on the settings page replaces the chosen device.
TEST_F(DeviceSettings, AChosenDeviceMissingAtStartTakesOverWhenItAppears)
{
    mSettings->setValue("AudioDeviceOutputType", "Null/Test");
    mSettings->setValue("AudioDeviceOutputName", "Test Out B");
    TestDeviceScript::Get().mDeviceNames = {"Test Out A"};
    ASSERT_TRUE(Open());
    ASSERT_EQ(Device()->getName(), "Test Out A");
    testing::internal::CaptureStdout();
    mManager->WatchDevice();
    // The status names both the wanted device and the one playing in its place.
    EXPECT_EQ(mManager->GetStatus(), "The audio device \"Test Out B\" (Null/Test) cannot be opened: playing through "
                                     "Null/Test \"Test Out A\" until it can.");
    ASSERT_TRUE(mManager->GetStreamer().PushCommand(Sylo::HostStreamer::kConnect));
    Device()->Pump();
    mManager->CheckDevice();
    EXPECT_EQ(Device()->getName(), "Test Out A");

    TestDeviceScript::Get().mDeviceNames = {"Test Out A", "Test Out B"};
    mManager->CheckDevice();
    EXPECT_EQ(Device()->getName(), "Test Out B");
    EXPECT_EQ(mManager->GetStatus(), "Playing through Null/Test \"Test Out B\".");
    Device()->Pump();
    EXPECT_TRUE(mManager->GetStreamer().IsConnected());

    // A choice made through the setter clears the status and becomes the device to keep, so a
    // later check no longer switches to Test Out B.
    EXPECT_EQ(mManager->SetOutputDeviceName("Test Out A"), "Test Out A");
    EXPECT_EQ(mManager->GetStatus(), "");
    mManager->CheckDevice();
    EXPECT_EQ(Device()->getName(), "Test Out A");
    testing::internal::GetCapturedStdout();
}

// A first start while no device of any type exists (no sound card, no JACK server yet): the
// status line says so, and the first device that appears is opened and played through; it is not
// written (the user did not choose it), but it is then the device to wait for.
TEST_F(DeviceSettings, WithNothingChosenTheFirstDeviceThatAppearsIsJoined)
{
    TestDeviceScript::Get().mDeviceNames.clear();
    // With no device names listed, Initialise fails; the first check then reports kNoDeviceText
    // and leaves no device open.
    ASSERT_FALSE(Open());
    std::vector<juce::String> said;
    mManager->SetStatusListener([&said](const juce::String& status) { said.push_back(status); });
    testing::internal::CaptureStdout();
    mManager->WatchDevice();
    mManager->CheckDevice();
    EXPECT_EQ(said, std::vector<juce::String>{Sylo::HostIOManager::kNoDeviceText});
    EXPECT_EQ(Device(), nullptr);

    TestDeviceScript::Get().mDeviceNames = {"Test Out A", "Test Out B"};
    // The first listed name is joined. The settings keep an empty type because nothing was chosen.
    mManager->CheckDevice();
    ASSERT_NE(Device(), nullptr);
    EXPECT_EQ(Device()->getName(), "Test Out A");
    EXPECT_EQ(mManager->GetStatus(), "Playing through Null/Test \"Test Out A\".");
    Device()->Pump();
    const auto out = Device()->Pump();
    EXPECT_TRUE(mManager->GetStreamer().IsConnected());
    EXPECT_EQ(out[0][0], 0.5f);
    EXPECT_EQ(mSettings->getValue("AudioDeviceOutputType"), "");

    // It stops and comes back: waited for like a chosen one.
    Device()->close();
    TestDeviceScript::Get().mDeviceNames.clear();
    mManager->CheckDevice();
    EXPECT_EQ(mManager->GetStatus(),
              "The audio device \"Test Out A\" (Null/Test) stopped: the instrument is silent until it is back.");
    // Although listed second this time, Test Out A is reopened because it is now the device being
    // waited for.
    TestDeviceScript::Get().mDeviceNames = {"Test Out B", "Test Out A"};
    mManager->CheckDevice();
    ASSERT_NE(Device(), nullptr);
    EXPECT_EQ(Device()->getName(), "Test Out A");
    testing::internal::GetCapturedStdout();
}

// Reading collects the MidiDevice_<n> values in number order across gaps and ignores other keys
// such as MidiDeviceX_2. Writing renumbers from 1 and empties every higher key.
TEST_F(DeviceSettings, MidiInputKeysAreNumberedFromOneWithoutGaps)
{
    // Keys 1 and 3 without 2 still enable both named inputs.
    mSettings->setValue("MidiDevice_1", "Keys A");
    mSettings->setValue("MidiDevice_3", "Keys C");
    mSettings->setValue("MidiDeviceX_2", "not a MIDI key");
    EXPECT_EQ(Sylo::HostIOManager::MidiInputNamesFromSettings(*mSettings), (juce::StringArray{"Keys A", "Keys C"}));

    // Enabling A and B, then disabling A: B moves to 1 and every higher key is emptied.
    Sylo::HostIOManager::WriteMidiInputNames(*mSettings, {"Keys A", "Keys B"});
    Sylo::HostIOManager::WriteMidiInputNames(*mSettings, {"Keys B"});
    EXPECT_EQ(mSettings->getValue("MidiDevice_1"), "Keys B");
    EXPECT_EQ(mSettings->getValue("MidiDevice_2"), "");
    EXPECT_EQ(mSettings->getValue("MidiDevice_3"), "");
    EXPECT_EQ(mSettings->getValue("MidiDeviceX_2"), "not a MIDI key");
    EXPECT_EQ(Sylo::HostIOManager::MidiInputNamesFromSettings(*mSettings), (juce::StringArray{"Keys B"}));
}

TEST(DeviceSettingsTexts, BufferSizeItemsAndTheirFilter)
{
    // The millisecond figure is size / rate × 1000. 256/44100 ≈ 5.805 appears as 5.8 and 64/48000
    // ≈ 1.333 as 1.3, while 8192/44100 appears with six decimals.
    EXPECT_EQ(Sylo::HostIOManager::BufferSizeText(256, 44100.0), "256 samples (5.8 ms)");
    EXPECT_EQ(Sylo::HostIOManager::BufferSizeText(8192, 44100.0), "8192 samples (185.759644 ms)");
    EXPECT_EQ(Sylo::HostIOManager::BufferSizeText(64, 48000.0), "64 samples (1.3 ms)");

    const juce::Array<int> sizes{64, 96, 128, 192, 256, 512};
    // As the cases show, when the offered sizes include powers of two, only those plus the current
    // size are listed. With 256 current, 96 and 192 drop; with 96 current, 96 stays. A list with
    // no powers of two is returned whole.
    EXPECT_EQ(Sylo::HostIOManager::BufferSizesToList(sizes, 256), (juce::Array<int>{64, 128, 256, 512}));
    EXPECT_EQ(Sylo::HostIOManager::BufferSizesToList(sizes, 96), (juce::Array<int>{64, 96, 128, 256, 512}));
    const juce::Array<int> few{96, 192, 384, 768};
    EXPECT_EQ(Sylo::HostIOManager::BufferSizesToList(few, 96), few);
}

// The processor is restored on the GUI thread before the device may set it up and process it.
TEST(HostDevices, TheLastStateIsRestoredBeforeTheAudioThreadStartsTheProcessor)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    StandaloneTest::ScopedDataHome dataHome;
    TestDeviceScript::Get().Reset();
    MockVst3Config& config = *SyloMockVst3Config();
    config.Reset();
    // The saved pair is written before loading, so the host finds it when it starts.
    const auto paths = Sylo::StandalonePaths::GetLastStatePaths();
    StandaloneTest::WriteFile(paths.mProcessor, "p-saved");
    StandaloneTest::WriteFile(paths.mController, "c-saved");
    {
        Sylo::Vst3Host host;
        testing::internal::CaptureStdout();
        ASSERT_EQ(host.LoadPlugin(StandaloneTest::MockModule("full")), 0);
        ASSERT_TRUE(host.StartDevices([](Sylo::HostIOManager& manager) {
            manager.GetAudioDeviceManager().addAudioDeviceType(std::make_unique<StandaloneTest::TestAudioDeviceType>());
        }));
        auto* device = dynamic_cast<TestAudioDevice*>(host.GetIOManager()->GetAudioDeviceManager().getCurrentAudioDevice());
        ASSERT_NE(device, nullptr);
        device->Pump();
        const auto out = device->Pump();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(host.GetIOManager()->GetStreamer().IsConnected());
        EXPECT_EQ(out[0][0], 0.5f);
    }
    // The log is read after the host is destroyed, so it also covers shutdown.
    const std::vector<std::string> log = config.TakeLog();
    auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
    ASSERT_LT(at("controller.setState c-saved"), static_cast<long>(log.size()));
    // Both states are restored before setupProcessing, and getState follows activation. Afterwards
    // the processor file holds "p-initial" instead of "p-saved", so the host wrote it again from
    // the plug-in's state.
    EXPECT_LT(at("component.setState p-saved"), at("component.setupProcessing 44100 32768"));
    EXPECT_LT(at("controller.setState c-saved"), at("component.setupProcessing 44100 32768"));
    EXPECT_LT(at("component.setActive on"), at("component.getState"));
    EXPECT_EQ(StandaloneTest::ReadFile(paths.mProcessor), "p-initial");
    config.Reset();
}

// The device types the settings page offers on Linux.
TEST(HostDevices, AlsaAndJackAreOffered)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    // Built with no settings and no plug-in, only to list the device types this build offers.
    Sylo::HostIOManager manager(nullptr, nullptr);
    juce::StringArray names;
    for (auto* type : manager.GetAudioDeviceManager().getAvailableDeviceTypes())
        names.add(type->getTypeName());
    EXPECT_TRUE(names.contains("ALSA")) << names.joinIntoString(", ");
    EXPECT_TRUE(names.contains("JACK")) << names.joinIntoString(", ");
}
