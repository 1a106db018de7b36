// The built plug-in bundle in the standalone host, without an audio device: two runs of the
// host, the second restoring what the first left in the last-state files.
#include "StandaloneTestSupport.h"
#include "TestAudioDevice.h"

#include "standalonevst3/src/StandalonePaths.h"
#include "standalonevst3/src/Vst3Host.h"

#include "PlatformLayers/vst3/HostSupport.h"
#include "tests/support/AudioAnalysis.h"
#include "pluginterfaces/base/smartpointer.h"
#include "public.sdk/source/common/memorystream.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// PickParameter skips parameters already within 0.01 of this value, so finding it after a restart
// proves the restore.
constexpr double kEditedValue = 0.3125;
// Samples per channel in every rendered block.
constexpr int32 kBlock = 256;

std::string StateBytes(IComponent* component)
{
    // owned() adopts the new stream's reference, so it is released when the pointer leaves scope.
    auto stream = owned(new MemoryStream());
    EXPECT_EQ(component->getState(stream), kResultOk);
    // getData and getSize give the bytes written, so the string holds exactly the state chunk.
    return std::string(stream->getData(), static_cast<size_t>(stream->getSize()));
}

std::string StateBytes(IEditController* controller)
{
    auto stream = owned(new MemoryStream());
    EXPECT_EQ(controller->getState(stream), kResultOk);
    return std::string(stream->getData(), static_cast<size_t>(stream->getSize()));
}

// The first continuous parameter that a host may automate.
ParamID PickParameter(IEditController* controller)
{
    // Takes the first parameter that is continuous (stepCount 0), automatable, writable and not
    // already near kEditedValue.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk && info.stepCount == 0
            && (info.flags & ParameterInfo::kCanAutomate) != 0 && (info.flags & ParameterInfo::kIsReadOnly) == 0
            && std::abs(controller->getParamNormalized(info.id) - kEditedValue) > 0.01)
            return info.id;
    }
    // Marks the test failed but returns 0 so the caller carries on.
    ADD_FAILURE() << "no automatable parameter";
    return 0;
}

// Starts the processor the way the audio thread does at connection, then renders blocks with
// the handler's changes; returns the peak level of the blocks after the note-on.
float PlayNote(Sylo::Vst3Plugin& plugin, int blocks)
{
    // Queries the component for the processor interface; it is empty if the component does not
    // provide one.
    FUnknownPtr<IAudioProcessor> processor(plugin.GetComponent());
    EXPECT_TRUE(processor);
    if (!processor)
        return 0.0f;
    // Realtime mode, 32-bit samples, at most 32768 samples per block, at 44100 Hz.
    ProcessSetup setup{kRealtime, kSample32, 32768, 44100.0};
    EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
    EXPECT_EQ(plugin.GetComponent()->setActive(true), kResultOk);
    processor->setProcessing(true);

    Sylo::HostProcessData data(kBlock);
    float peak = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        // Cleared each block so the note-on is sent in block 1 only.
        data.mInputEvents.Clear();
        if (b == 1)
            data.mInputEvents.AddNoteOn(0, 0, 60, 0.8f);
        ProcessData& process = data.Prepare(kBlock);
        // The handler's pending changes are passed with every block, so the edit made before
        // playing reaches the processor.
        process.inputParameterChanges = plugin.GetInputParameterChanges();
        EXPECT_EQ(processor->process(process), kResultOk);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                if (b >= 1)
                    peak = std::max(peak, std::abs(data.Channel(c)[i]));
    }
    return peak;
}
} // namespace

TEST(RealBundle, PlaysAndRoundTripsItsLastStateThroughTwoRuns)
{
    StandaloneTest::ScopedDataHome dataHome;
    const auto paths = Sylo::StandalonePaths::GetLastStatePaths();
    ParamID edited = 0;
    std::string processorState, controllerState;
    {
        Sylo::Vst3Host host;
        testing::internal::CaptureStdout();
        const int loaded = host.LoadPlugin(SYLO_BUNDLE_DIR);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(loaded, 0) << printed;
        EXPECT_NE(printed.find(std::string("Module ") + SYLO_BUNDLE_DIR + " charg\xC3\xA9\n"), std::string::npos);
        Sylo::Vst3Plugin* plugin = host.GetPlugin();
        ASSERT_TRUE(plugin != nullptr && plugin->isValid());

        // An edit as the editor makes it: the controller's value and the handler's change.
        edited = PickParameter(plugin->GetController());
        // Sets the controller's value, then sends begin, perform and end through the handler as an
        // editor would.
        plugin->GetController()->setParamNormalized(edited, kEditedValue);
        plugin->GetHandler()->beginEdit(edited);
        plugin->GetHandler()->performEdit(edited, kEditedValue);
        plugin->GetHandler()->endEdit(edited);

        // 40 blocks of 256 samples: 10240 samples, about 0.23 s at 44100 Hz.
        EXPECT_GT(PlayNote(*plugin, 40), 0.001f);
        processorState = StateBytes(plugin->GetComponent());
        controllerState = StateBytes(plugin->GetController());
        ASSERT_FALSE(processorState.empty());
        ASSERT_FALSE(controllerState.empty());
    }
    // The files hold exactly the plug-in's state chunks.
    EXPECT_EQ(StandaloneTest::ReadFile(paths.mProcessor), processorState);
    EXPECT_EQ(StandaloneTest::ReadFile(paths.mController), controllerState);

    {
        Sylo::Vst3Host host;
        testing::internal::CaptureStdout();
        const int loaded = host.LoadPlugin(SYLO_BUNDLE_DIR);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(loaded, 0) << printed;
        Sylo::Vst3Plugin* plugin = host.GetPlugin();
        // The second run brings back the edited value and the same processor bytes.
        EXPECT_NEAR(plugin->GetController()->getParamNormalized(edited), kEditedValue, 1e-6);
        EXPECT_EQ(StateBytes(plugin->GetComponent()), processorState);
        EXPECT_GT(PlayNote(*plugin, 40), 0.001f);
    }

    // Without the files the instance starts from its own defaults: it was the files that brought
    // the value back.
    std::filesystem::remove(paths.mProcessor);
    {
        Sylo::Vst3Host host;
        testing::internal::CaptureStdout();
        const int loaded = host.LoadPlugin(SYLO_BUNDLE_DIR);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(loaded, 0);
        EXPECT_GT(std::abs(host.GetPlugin()->GetController()->getParamNormalized(edited) - kEditedValue), 0.01);
    }
}

// The built bundle played from MIDI through the device callback: the note sounds at the same
// pitch whatever rate the device runs at, so the processor was set up with the device's rate.
TEST(RealBundle, MidiNotePlaysAtTheSamePitchOnDevicesOfDifferentRates)
{
    // Initialises JUCE for the duration of the test, before the host opens its audio devices.
    juce::ScopedJuceInitialiser_GUI toolkit;
    StandaloneTest::TestDeviceScript::Get().Reset();
    double pitch[2] = {0.0, 0.0};
    const int rates[2] = {44100, 48000};
    for (int r = 0; r < 2; ++r)
    {
        SCOPED_TRACE(rates[r]);
        StandaloneTest::ScopedDataHome dataHome;
        Sylo::Vst3Host host;
        testing::internal::CaptureStdout();
        ASSERT_EQ(host.LoadPlugin(SYLO_BUNDLE_DIR), 0);
        // The rate is set before StartDevices, so the device opens at it.
        host.OpenSettings()->setValue("AudioDeviceOutputSampleRate", juce::String(rates[r]));
        ASSERT_TRUE(host.StartDevices([](Sylo::HostIOManager& manager) {
            // Registers the test device type, whose device the host then opens.
            manager.GetAudioDeviceManager().addAudioDeviceType(std::make_unique<StandaloneTest::TestAudioDeviceType>());
        }));
        auto* device = dynamic_cast<StandaloneTest::TestAudioDevice*>(
            host.GetIOManager()->GetAudioDeviceManager().getCurrentAudioDevice());
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->getCurrentSampleRate(), rates[r]);
        // The first pump only connects the host to the device.
        device->Pump(); // connects
        // Status 0x90 is a MIDI note-on on channel 1, with note 69 and velocity 100.
        const uint8_t noteOn[3] = {0x90, 69, 100};
        host.GetIOManager()->GetStreamer().handleIncomingMidiMessage(
            nullptr, juce::MidiMessage(noteOn, 3, juce::Time::getMillisecondCounterHiRes() * 0.001));
        Sylo::TestSupport::Signal left;
        // Pumps until half a second of left-channel samples is collected, e.g. 22050 at 44100 Hz.
        while (left.size() < static_cast<size_t>(rates[r]) / 2)
        {
            const auto block = device->Pump();
            left.insert(left.end(), block[0].begin(), block[0].end());
        }
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(host.GetIOManager()->GetStreamer().IsConnected());
        // Measures only the second half, from 0.25 s on, to skip the note's start.
        const Sylo::TestSupport::Signal held = Sylo::TestSupport::Slice(left, left.size() / 2, left.size());
        EXPECT_GT(Sylo::TestSupport::Rms(held), 0.001);
        // The frequency is searched between 50 and 5000 Hz.
        pitch[r] = Sylo::TestSupport::FrequencyByFft(held, rates[r], 50.0, 5000.0);
    }
    RecordProperty("Pitch44100", std::to_string(pitch[0]));
    RecordProperty("Pitch48000", std::to_string(pitch[1]));
    EXPECT_GT(pitch[0], 50.0);
    // Must agree within 0.5%; a processor left at 44100 Hz on a 48000 Hz device would shift the
    // pitch by 48000/44100 ≈ 1.088.
    EXPECT_NEAR(pitch[1] / pitch[0], 1.0, 0.005) << pitch[0] << " Hz at 44.1 kHz, " << pitch[1] << " Hz at 48 kHz";
}
