// The device callback: MIDI conversion, the process call and the GUI thread's commands, driven
// block by block against the mock plug-in.
#include "StandaloneTestSupport.h"
#include "TestAudioDevice.h"

#include "standalonevst3/src/HostStreamer.h"
#include "standalonevst3/src/Vst3Host.h"

#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using Conversion = Sylo::HostStreamer::MidiConversion;

namespace
{
// Packs the given bytes into a juce message stamped with the current time in seconds.
juce::MidiMessage Midi(std::initializer_list<int> bytes)
{
    std::vector<uint8_t> data;
    for (int b : bytes)
        data.push_back(static_cast<uint8_t>(b));
    return juce::MidiMessage(data.data(), static_cast<int>(data.size()), juce::Time::getMillisecondCounterHiRes() * 0.001);
}

// Loads the "full" mock plug-in and builds a streamer on it with a 48000 Hz, 256-sample "Test
// Device" setup. The mock log is cleared last, so each test sees only the calls it causes.
struct HostStreamerBlocks : ::testing::Test
{
    HostStreamerBlocks()
    {
        Config().Reset();
        // Output printed while loading is captured and thrown away.
        testing::internal::CaptureStdout();
        mLoaded = mHost.LoadPlugin(StandaloneTest::MockModule("full"));
        testing::internal::GetCapturedStdout();
        // The streamer is built only after loading, so GetPlugin returns the loaded plug-in.
        mStreamer = std::make_unique<Sylo::HostStreamer>(mHost.GetPlugin());
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = "Test Device";
        setup.sampleRate = 48000;
        setup.bufferSize = 256;
        mStreamer->SetDeviceSetup(setup);
        Config().TakeLog();
    }
    ~HostStreamerBlocks() override
    {
        // The streamer is destroyed while the mock configuration still holds this test's state,
        // and the configuration is reset afterwards for the next test.
        mStreamer.reset();
        Config().Reset();
    }
    static MockVst3Config& Config() { return *SyloMockVst3Config(); }

    // One device block; outputs start as garbage so that untouched samples show.
    std::vector<std::vector<float>> Block(int numSamples, int numChannels = 2)
    {
        std::vector<std::vector<float>> outputs(static_cast<size_t>(numChannels),
                                                std::vector<float>(static_cast<size_t>(numSamples), 9.0f));
        std::vector<float*> pointers;
        for (auto& channel : outputs)
            pointers.push_back(channel.data());
        // Passes no inputs and an empty callback context; only the output channel pointers and the
        // sample count matter here.
        mStreamer->audioDeviceIOCallbackWithContext(nullptr, 0, pointers.data(), numChannels, numSamples, {});
        return outputs;
    }

    // A pushed command takes effect only inside the device callback. One 256-sample block
    // therefore runs the connect, and its printed output is kept for checking.
    void ConnectNow()
    {
        ASSERT_TRUE(mStreamer->PushCommand(Sylo::HostStreamer::kConnect));
        testing::internal::CaptureStdout();
        Block(256);
        mConnectOutput = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(mStreamer->IsConnected());
    }

    // True only if every sample on every channel equals value; empty outputs count as true.
    static bool All(const std::vector<std::vector<float>>& outputs, float value)
    {
        for (const auto& channel : outputs)
            for (float v : channel)
                if (v != value)
                    return false;
        return true;
    }

    // Declared first, so it is constructed before the host and destroyed after the streamer and
    // the host, since members are destroyed in reverse order.
    StandaloneTest::ScopedDataHome mDataHome;
    Sylo::Vst3Host mHost;
    // Stays -1 until LoadPlugin returns; the tests expect 0 for a successful load.
    int mLoaded = -1;
    std::unique_ptr<Sylo::HostStreamer> mStreamer;
    std::string mConnectOutput;
};
} // namespace

TEST(HostStreamerMidi, ConvertsTheMessagesTheInstrumentUnderstands)
{
    struct Case
    {
        juce::MidiMessage mMessage;
        Conversion::Kind mKind;
        int mType; // event type, or controller number
        int mChannel;
        int mPitch;
        float mValue; // velocity, pressure or controller value
    };
    // Velocity 100 becomes 100/127. A note-on with velocity 0 becomes a note-off. Controllers are
    // 14-bit over 16383: CC 1 = 127 with no low part gives 127*128 = 16256. Pitch bend 0xEF with
    // bytes 0, 64 gives 64*128 = 8192 on channel 15, and 127, 127 gives 16383, which is 1.0.
    // Program change, song position, clock and sysex convert to nothing.
    const Case cases[] = {
        {Midi({0x93, 60, 100}), Conversion::kEvent, Event::kNoteOnEvent, 3, 60, 100.0f / 127.0f},
        {Midi({0x93, 60, 0}), Conversion::kEvent, Event::kNoteOffEvent, 3, 60, 0.0f},
        {Midi({0x82, 61, 64}), Conversion::kEvent, Event::kNoteOffEvent, 2, 61, 64.0f / 127.0f},
        {Midi({0xA1, 62, 127}), Conversion::kEvent, Event::kPolyPressureEvent, 1, 62, 1.0f},
        {Midi({0xB5, 7, 127}), Conversion::kController, 7, 5, 0, 1.0f},
        {Midi({0xB0, 1, 127}), Conversion::kController, 1, 0, 0, 16256.0f / 16383.0f}, // LSB still 0
        {Midi({0xD2, 127}), Conversion::kController, kAfterTouch, 2, 0, 1.0f},
        {Midi({0xEF, 0, 64}), Conversion::kController, kPitchBend, 15, 0, 8192.0f / 16383.0f},
        {Midi({0xE0, 127, 127}), Conversion::kController, kPitchBend, 0, 0, 1.0f},
        {Midi({0xC0, 5}), Conversion::kNothing, 0, 0, 0, 0.0f},
        {Midi({0xF2, 1, 2}), Conversion::kNothing, 0, 0, 0, 0.0f},
        {juce::MidiMessage::midiClock(), Conversion::kNothing, 0, 0, 0, 0.0f},
        {juce::MidiMessage::createSysExMessage("abc", 3), Conversion::kNothing, 0, 0, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mMessage.getDescription().toStdString());
        // A new streamer for each case, so the per-channel controller state left by one case
        // cannot change the next. Conversion needs no plug-in, so null is passed.
        Sylo::HostStreamer streamer(nullptr);
        const Conversion result = streamer.ConvertMidiMessage(c.mMessage);
        // ASSERT_EQ ends the case on a wrong kind, because the remaining fields would mean
        // nothing.
        ASSERT_EQ(result.mKind, c.mKind);
        if (c.mKind == Conversion::kController)
        {
            EXPECT_EQ(result.mController, c.mType);
            EXPECT_EQ(result.mChannel, c.mChannel);
            EXPECT_FLOAT_EQ(result.mValue, c.mValue);
        }
        else if (c.mKind == Conversion::kEvent)
        {
            EXPECT_EQ(result.mEvent.type, c.mType);
            if (c.mType == Event::kNoteOnEvent)
            {
                EXPECT_EQ(result.mEvent.noteOn.channel, c.mChannel);
                EXPECT_EQ(result.mEvent.noteOn.pitch, c.mPitch);
                EXPECT_FLOAT_EQ(result.mEvent.noteOn.velocity, c.mValue);
            }
            else if (c.mType == Event::kNoteOffEvent)
            {
                EXPECT_EQ(result.mEvent.noteOff.channel, c.mChannel);
                EXPECT_EQ(result.mEvent.noteOff.pitch, c.mPitch);
                EXPECT_FLOAT_EQ(result.mEvent.noteOff.velocity, c.mValue);
            }
            else
            {
                EXPECT_EQ(result.mEvent.polyPressure.channel, c.mChannel);
                EXPECT_EQ(result.mEvent.polyPressure.pitch, c.mPitch);
                EXPECT_FLOAT_EQ(result.mEvent.polyPressure.pressure, c.mValue);
            }
        }
    }
}

TEST(HostStreamerMidi, ModulationWheelPairsPerChannel)
{
    Sylo::HostStreamer streamer(nullptr);
    // CC 1 = 64 then CC 33 = 0 on channel 3: 8192/16383 both times.
    EXPECT_FLOAT_EQ(streamer.ConvertMidiMessage(Midi({0xB3, 1, 64})).mValue, 8192.0f / 16383.0f);
    const Conversion low = streamer.ConvertMidiMessage(Midi({0xB3, 33, 0}));
    EXPECT_EQ(low.mController, 1);
    EXPECT_FLOAT_EQ(low.mValue, 8192.0f / 16383.0f);
    // The low part stays with its channel.
    EXPECT_FLOAT_EQ(streamer.ConvertMidiMessage(Midi({0xB3, 33, 127})).mValue, (64.0f * 128 + 127) / 16383.0f);
    // 0xB3, 33, 127 combines with channel 3's stored high part 64: 64*128 + 127 = 8319. Channel 4
    // (0xB4) has its own low part, still 0, so 64 gives 8192 again.
    EXPECT_FLOAT_EQ(streamer.ConvertMidiMessage(Midi({0xB4, 1, 64})).mValue, 8192.0f / 16383.0f);
}

TEST_F(HostStreamerBlocks, ConnectSetsUpAndStartsTheProcessorOnTheAudioThread)
{
    ASSERT_EQ(mLoaded, 0);
    // Not connected yet: silence, no process call.
    EXPECT_TRUE(All(Block(256), 0.0f));
    EXPECT_EQ(Config().mProcessCalls, 0);

    ConnectNow();
    EXPECT_EQ(mConnectOutput, "Connecting to : Test Device\n\tsamplerate : 48000\n\tbuffersize : 256\n");
    // The plug-in is set up at the device rate, then activated, then started, in that order.
    EXPECT_EQ(Config().TakeLog(), (std::vector<std::string>{"component.setupProcessing 48000 32768",
                                                             "component.setActive on", "component.setProcessing on"}));
    const auto outputs = Block(256);
    EXPECT_EQ(Config().mProcessCalls, 1);
    EXPECT_EQ(Config().mLastNumSamples, 256);
    // 0.5 in every sample on both channels shows that the whole block came from process.
    EXPECT_TRUE(All(outputs, 0.5f));
}

TEST_F(HostStreamerBlocks, NotesAndControllersReachTheProcessorInTheirBlock)
{
    ConnectNow();
    // 60 note-ons and two controllers arrive in one block. Only 50 events reach process, the
    // earliest first, since pitch 30 leads.
    for (int i = 0; i < 60; ++i)
        mStreamer->handleIncomingMidiMessage(nullptr, Midi({0x90, 30 + i, 100}));
    mStreamer->handleIncomingMidiMessage(nullptr, Midi({0xB0, MockVst3::kMappedController, 127}));
    mStreamer->handleIncomingMidiMessage(nullptr, Midi({0xB0, 8, 127})); // not mapped
    Block(512);
    ASSERT_EQ(Config().mLastEvents.size(), 50u);
    for (const Event& e : Config().mLastEvents)
    {
        EXPECT_EQ(e.type, Event::kNoteOnEvent);
        EXPECT_GE(e.sampleOffset, 0);
        EXPECT_LT(e.sampleOffset, 512);
        EXPECT_EQ(e.flags, 0);
    }
    EXPECT_EQ(Config().mLastEvents.front().noteOn.pitch, 30);
    ASSERT_EQ(Config().mLastChanges.size(), 1u);
    // The mapped controller becomes a single parameter change, with 127 mapped to 1.0. Unmapped
    // controller 8 produces nothing.
    EXPECT_EQ(Config().mLastChanges[0].first, MockVst3::kFirstParamId);
    EXPECT_EQ(Config().mLastChanges[0].second, 1.0);

    // The next block starts empty.
    Block(512);
    EXPECT_TRUE(Config().mLastEvents.empty());
    EXPECT_TRUE(Config().mLastChanges.empty());
}

TEST_F(HostStreamerBlocks, BlocksThatCannotBeProcessedAreSilent)
{
    ConnectNow();
    // AssertCapture counts failed assertions by their text, so the test can check them without
    // stopping.
    Sylo::TestSupport::AssertCapture asserts;
    const int calls = Config().mProcessCalls;
    // 40000 samples is over kMaxBlockSize. The block is silenced, process is skipped, and the
    // assertion fires once.
    EXPECT_TRUE(All(Block(40000), 0.0f));
    EXPECT_EQ(Config().mProcessCalls, calls);
    EXPECT_EQ(asserts.CountOf("numSamples <= kMaxBlockSize"), 1);

    // An exception from process: one line, silence, and the queued commands still run.
    Config().mThrowInProcess = true;
    // The disconnect is queued before the throwing block, to show that commands still run after
    // process fails.
    ASSERT_TRUE(mStreamer->PushCommand(Sylo::HostStreamer::kDisconnect));
    testing::internal::CaptureStdout();
    const auto outputs = Block(256);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("process failure"), std::string::npos) << printed;
    EXPECT_NE(printed.find("HostStreamer.cpp"), std::string::npos) << printed;
    EXPECT_TRUE(All(outputs, 0.0f));
    EXPECT_FALSE(mStreamer->IsConnected());
}

TEST_F(HostStreamerBlocks, ReconnectSetsUpTheSameInstanceAtTheNewRate)
{
    ConnectNow();
    Config().TakeLog();
    ASSERT_TRUE(mStreamer->PushCommand(Sylo::HostStreamer::kDisconnect));
    Block(256);
    EXPECT_FALSE(mStreamer->IsConnected());
    const int calls = Config().mProcessCalls;
    // Notes played while disconnected are dropped, not replayed after the change.
    mStreamer->handleIncomingMidiMessage(nullptr, Midi({0x90, 60, 100}));
    EXPECT_TRUE(All(Block(256), 0.0f));
    EXPECT_EQ(Config().mProcessCalls, calls);

    // The rate is changed on a copy of the setup. The reconnect command applies it on the audio
    // thread.
    juce::AudioDeviceManager::AudioDeviceSetup setup = mStreamer->GetDeviceSetup();
    setup.sampleRate = 96000;
    mStreamer->SetDeviceSetup(setup);
    ASSERT_TRUE(mStreamer->PushCommand(Sylo::HostStreamer::kReconnect));
    testing::internal::CaptureStdout();
    Block(256);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(mStreamer->IsConnected());
    EXPECT_EQ(mStreamer->GetProcessSetup().sampleRate, 96000);
    // Still active: set up again and started, never deactivated in between.
    EXPECT_EQ(Config().TakeLog(), (std::vector<std::string>{"component.setupProcessing 96000 32768",
                                                             "component.setActive on", "component.setProcessing on"}));
    Block(256);
    EXPECT_TRUE(Config().mLastEvents.empty());
}

// The device goes away while keys and the pedal are down, and their releases come while it is
// away (lost: drained while nothing is connected, or dropped with the collector when the device
// starts again). When it plays again, every note it was given is released, a few per block, and
// the pedal is let go; a key pressed again at once keeps its new note.
TEST_F(HostStreamerBlocks, NotesHeldWhileTheDeviceIsAwayEndWhenItPlaysAgain)
{
    struct Case
    {
        const char* mName;
        bool mDeviceRestarts; // else the plug-in is taken off the audio thread and put back
    };
    for (const Case& c : {Case{"a settings change (disconnect, reconnect)", false},
                          Case{"the device stops and starts again (a JACK server restarted)", true}})
    {
        SCOPED_TRACE(c.mName);
        const juce::AudioDeviceManager::AudioDeviceSetup setup = mStreamer->GetDeviceSetup();
        // A fresh streamer keeps the device setup but starts with no held notes left over from the
        // previous case.
        mStreamer = std::make_unique<Sylo::HostStreamer>(mHost.GetPlugin());
        mStreamer->SetDeviceSetup(setup);
        ConnectNow();
        // Keys 60 to 79 are pressed and the pedal goes down; the first block delivers all 20
        // note-ons.
        for (int key = 60; key < 80; ++key)
            mStreamer->handleIncomingMidiMessage(nullptr, Midi({0x90, key, 100}));
        mStreamer->handleIncomingMidiMessage(nullptr, Midi({0xB0, MockVst3::kMappedPedal, 127}));
        Block(512);
        ASSERT_EQ(Config().mLastEvents.size(), 20u);
        // Key 60 is released while the device plays, so it is no longer held.
        mStreamer->handleIncomingMidiMessage(nullptr, Midi({0x80, 60, 0})); // ended while the device plays
        Block(512);
        ASSERT_EQ(Config().mLastEvents.size(), 1u);

        StandaloneTest::TestAudioDevice device("Test Device");
        device.open({}, 3, 48000, 256);
        // For a settings change, the disconnect takes effect in this block, before the releases
        // arrive.
        if (!c.mDeviceRestarts)
        {
            ASSERT_TRUE(mStreamer->PushCommand(Sylo::HostStreamer::kDisconnect));
            Block(512);
        }
        // Releases for keys 61 to 79 and the pedal arrive while the device is away and are lost.
        for (int key = 61; key < 80; ++key)
            mStreamer->handleIncomingMidiMessage(nullptr, Midi({0x80, key, 0}));
        mStreamer->handleIncomingMidiMessage(nullptr, Midi({0xB0, MockVst3::kMappedPedal, 0}));
        if (c.mDeviceRestarts)
        {
            device.start(mStreamer.get());
        }
        else
        {
            // This block drains the lost releases while nothing is connected; the next block
            // reconnects.
            Block(512);
            ASSERT_TRUE(mStreamer->PushCommand(Sylo::HostStreamer::kReconnect));
            testing::internal::CaptureStdout();
            Block(512);
            testing::internal::GetCapturedStdout();
        }
        ASSERT_TRUE(mStreamer->IsConnected());
        // Key 70 is pressed before any block runs, so its note-on lands among the forced releases.
        mStreamer->handleIncomingMidiMessage(nullptr, Midi({0x90, 70, 90})); // pressed again at once

        std::vector<int> released;
        int blocks = 0;
        bool pedalUp = false;
        bool key70Again = false;
        // Runs at most ten blocks and stops at the first block with no events.
        for (; blocks < 10; ++blocks)
        {
            Block(512);
            const std::vector<Event> events = Config().mLastEvents;
            for (const auto& change : Config().mLastChanges)
                if (change.first == MockVst3::kPedalParamId)
                {
                    EXPECT_EQ(blocks, 0) << "the pedal goes up with the first notes' release";
                    EXPECT_EQ(change.second, 0.0);
                    pedalUp = true;
                }
            if (events.empty())
                break;
            // Eight releases, and the key pressed again with its own release before it.
            EXPECT_LE(events.size(), 10u) << "block " << blocks;
            for (const Event& e : events)
            {
                if (e.type == Event::kNoteOnEvent)
                {
                    EXPECT_EQ(e.noteOn.pitch, 70);
                    // The new note-on for key 70 must follow that key's forced release.
                    EXPECT_TRUE(std::count(released.begin(), released.end(), 70)) << "its release comes first";
                    key70Again = true;
                    continue;
                }
                ASSERT_EQ(e.type, Event::kNoteOffEvent);
                EXPECT_EQ(e.noteOff.channel, 0);
                released.push_back(e.noteOff.pitch);
            }
        }
        EXPECT_TRUE(pedalUp);
        EXPECT_TRUE(key70Again);
        std::sort(released.begin(), released.end());
        std::vector<int> expected;
        for (int key = 61; key < 80; ++key)
            expected.push_back(key);
        EXPECT_EQ(released, expected) << "each held note once; 60 had ended";
        // 19 releases at eight per block arrive as 8, 8 and 3, so the loop breaks at index 3,
        // within 4.
        EXPECT_LE(blocks, 4);
        // The key played again is held like any other: a later restart releases it.
        mStreamer->audioDeviceAboutToStart(&device);
        Block(512);
        ASSERT_EQ(Config().mLastEvents.size(), 1u);
        EXPECT_EQ(Config().mLastEvents[0].noteOff.pitch, 70);
        device.close();
    }
}

TEST_F(HostStreamerBlocks, AOneChannelDeviceIsServedWithoutASecondChannel)
{
    ConnectNow();
    // A single output channel gets all 128 samples from process, and no second channel is written.
    const auto outputs = Block(128, 1);
    EXPECT_TRUE(All(outputs, 0.5f));
    EXPECT_EQ(Config().mLastNumSamples, 128);
}

TEST_F(HostStreamerBlocks, AFailedActivationLeavesItDisconnected)
{
    // With activation failing, the connect leaves the streamer disconnected, silent and never
    // processing.
    Config().mFailSetActive = true;
    ASSERT_TRUE(mStreamer->PushCommand(Sylo::HostStreamer::kConnect));
    testing::internal::CaptureStdout();
    Block(256);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(mStreamer->IsConnected());
    EXPECT_TRUE(All(Block(256), 0.0f));
    EXPECT_EQ(Config().mProcessCalls, 0);
}

TEST_F(HostStreamerBlocks, AFullCommandQueueRefusesThe33rdCommand)
{
    Sylo::TestSupport::AssertCapture asserts;
    // The queue holds 32 commands. The 33rd is refused, and the full-queue assertion fires once.
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(mStreamer->PushCommand(Sylo::HostStreamer::kDisconnect)) << i;
    EXPECT_FALSE(mStreamer->PushCommand(Sylo::HostStreamer::kConnect));
    EXPECT_EQ(asserts.CountOf("!mCommandFifo.IsFull()"), 1);
    // An unknown command is reported and its item given back.
    Block(64);
    ASSERT_TRUE(mStreamer->PushCommand(7));
    Block(64);
    EXPECT_EQ(asserts.CountOf("known command"), 1);
    // 32 pushes succeeding again shows that the unknown command's slot was returned and the queue
    // is empty.
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(mStreamer->PushCommand(Sylo::HostStreamer::kDisconnect)) << i;
}
