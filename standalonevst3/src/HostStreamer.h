#pragma once
// The audio-device and MIDI-input callbacks of the standalone program. Every device block turns
// the MIDI collected since the last block into note events and controller values, hands the
// processor the component handler's parameter changes and the device's output buffers, and then
// carries out what the GUI thread queued (connect, disconnect, reconnect). Connecting a plug-in,
// i.e. setting up processing and activating it, therefore happens on the audio thread.
#include "standalonevst3/src/Vst3Plugin.h"

#include "PlatformLayers/vst3/HostSupport.h"
#include "SharedSources/SPSCLockFreeFIFO.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <bitset>
#include <vector>

namespace Sylo
{
class HostStreamer : public juce::AudioIODeviceCallback, public juce::MidiInputCallback
{
public:
    enum Command : Steinberg::int32
    {
        kConnect = 0,
        kDisconnect = 1,
        kReconnect = 2,
    };

    static constexpr Steinberg::int32 kMaxBlockSize = 32768;
    static constexpr Steinberg::int32 kMaxEventsPerBlock = 50;
    static constexpr int kDefaultSampleRate = 44100;
    // Note-offs that end the notes held across a device stop go out this many per block, at its
    // start: the instrument takes 16 note events per 32 samples, and the block's own MIDI needs
    // room beside them.
    static constexpr int kReleasesPerBlock = 8;

    // One MIDI message as the plug-in receives it: a note event, a controller value (128 for
    // channel pressure, 129 for pitch bend) or nothing.
    struct MidiConversion
    {
        enum Kind
        {
            kNothing,
            kEvent,
            kController,
        };
        Kind mKind = kNothing;
        Steinberg::Vst::Event mEvent{};
        Steinberg::int16 mChannel = 0;
        Steinberg::Vst::CtrlNumber mController = 0;
        float mValue = 0.0f;
    };

    // The instance to connect at the first kConnect (not owned).
    explicit HostStreamer(Vst3Plugin* pendingPlugin);
    ~HostStreamer() override;

    // GUI thread. False (and an assertion report) when the queue is full: the command is not
    // queued and the caller may try again.
    bool PushCommand(Steinberg::int32 command);
    // Audio thread, at the end of every device block.
    void ProcessCommands();

    // The device that the next connect sets the processor up for (GUI thread while the device
    // is stopped; the device's own values replace it when it starts).
    void SetDeviceSetup(const juce::AudioDeviceManager::AudioDeviceSetup& setup) { mDeviceSetup = setup; }
    const juce::AudioDeviceManager::AudioDeviceSetup& GetDeviceSetup() const { return mDeviceSetup; }

    // juce::AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                          float* const* outputChannelData, int numOutputChannels, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    // Takes the running device's real name, rate and block size, and runs the MIDI collector at
    // that rate (what it held is dropped). The notes that were held when the device stopped are
    // released in the first blocks the plug-in plays (ReleaseHeldNotes).
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    // juce::MidiInputCallback: MIDI input thread.
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

    // The conversion of one message (keeps the controller 1 / 33 pairs of each channel).
    MidiConversion ConvertMidiMessage(const juce::MidiMessage& message);

    bool IsConnected() const { return mConnected; }
    Vst3Plugin* GetConnectedPlugin() const { return mPlugin; }
    const Steinberg::Vst::ProcessSetup& GetProcessSetup() const { return mProcessSetup; }

private:
    struct BusBuffers
    {
        std::vector<Steinberg::Vst::AudioBusBuffers> mBuses;
        std::vector<std::vector<float*>> mChannelPointers;
    };

    bool Connect();
    void ProcessMidi(int numSamples);
    // The device stopped or the plug-in left the audio thread: the note-offs and the pedal's
    // release that come meanwhile are lost (the collector is reset when the device starts again,
    // and drained while nothing is connected), so every note that the plug-in was given and not
    // yet told to end is released when it plays again, and a pressed sustain pedal is let go.
    // No note that the keyboard no longer holds rings on after a restart; a key still held then
    // sounds again at its next press. Not concurrent with ProcessMidi (the device is stopped, or
    // this is the audio thread).
    void ReleaseHeldNotes();
    // Audio thread, connected: sends the pending releases, kReleasesPerBlock at most.
    void SendPendingReleases();
    // A note event for the key: a release still pending for it goes first, so that it cannot end
    // the key's new note in a later block.
    void SendPendingReleaseOf(Steinberg::int16 channel, Steinberg::int16 pitch, Steinberg::int32 sampleOffset);
    bool AddNoteOff(Steinberg::int16 channel, Steinberg::int16 pitch, Steinberg::int32 sampleOffset);
    // Follows what the plug-in was given: keys on, and the sustain pedal per channel.
    void TrackNote(const Steinberg::Vst::Event& event);
    void DrainMidi(int numSamples);
    void AllocateBusBuffers(Steinberg::Vst::IComponent* component);
    void ReleaseBusBuffers();
    // Points the output buses at the device's channels; bus channels beyond them get scratch
    // buffers, so the plug-in never writes through a stale or null pointer.
    void MapOutputs(float* const* outputChannelData, int numOutputChannels);

    SPSCLockFreeFIFOAndPool<Steinberg::int32, 32> mCommandFifo;
    juce::AudioDeviceManager::AudioDeviceSetup mDeviceSetup;
    Vst3Plugin* mPendingPlugin = nullptr;
    Vst3Plugin* mPlugin = nullptr;
    Vst3Plugin* mRememberedPlugin = nullptr;
    Steinberg::uint8 mControllerLsb[16] = {};
    Steinberg::uint8 mControllerMsb[16] = {};
    // Keys (channel x 128 + pitch) that the plug-in was given a note-on for and no note-off yet,
    // and those to release because the device stopped meanwhile.
    std::bitset<16 * 128> mHeldNotes;
    std::bitset<16 * 128> mReleasePending;
    std::bitset<16> mPedalDown;
    std::bitset<16> mPedalReleasePending;
    bool mConnected = false;
    Steinberg::Vst::ProcessData mProcessData{};
    Steinberg::Vst::ProcessContext mProcessContext{};
    Steinberg::Vst::ProcessSetup mProcessSetup{};
    juce::MidiBuffer mBlockMidi;
    juce::MidiMessageCollector mCollector;
    HostEventList mEventList{kMaxEventsPerBlock};
    BusBuffers mInputBuses;
    BusBuffers mOutputBuses;
    std::vector<float> mScratch; // kMaxBlockSize per bus channel that has no device channel
};
} // namespace Sylo
