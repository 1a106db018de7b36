#pragma once
// The audio and MIDI devices of the standalone program and their settings in "Standalone.pref":
// owns the toolkit's device manager and the streamer, opens the stored devices at start-up and
// changes type, output device, rate and block size on request, taking the plug-in off the audio
// thread (disconnect) while the device is reconfigured and putting it back (reconnect) after.
// Everything here runs on the GUI thread.
#include "standalonevst3/src/HostStreamer.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace Sylo
{
class HostIOManager : private juce::Timer
{
public:
    static constexpr const char* kKeyDeviceType = "AudioDeviceOutputType";
    static constexpr const char* kKeyOutputName = "AudioDeviceOutputName";
    static constexpr const char* kKeySampleRate = "AudioDeviceOutputSampleRate";
    static constexpr const char* kKeyBufferSize = "AudioDeviceOutputBufferSize";
    static constexpr const char* kMidiKeyPrefix = "MidiDevice";
    static constexpr int kDefaultSampleRate = 44100;
    static constexpr int kDefaultBufferSize = 32768;
    // How often the device is looked at (WatchDevice).
    static constexpr int kDeviceWatchMs = 1500;
    static constexpr const char* kNoDeviceText = "No audio device is open: the instrument is silent until one "
                                                 "appears (a sound card, or a JACK server that starts).";

    // "Standalone.pref" at the path: XML, keys compared with case, saved 3 s after the last
    // change (and when deleted); the toolkit replaces the file through a temporary one, flushed
    // before the rename, and the folder is flushed after it, so that a save survives a power cut.
    static std::unique_ptr<juce::PropertiesFile> OpenSettingsFile(const juce::File& file);
    // Writes the settings' pending changes now (durable as above).
    static void SaveSettingsNow(juce::PropertiesFile& settings);

    // Registers the streamer for the device's audio and reads the settings (not owned).
    HostIOManager(juce::PropertiesFile* settings, Vst3Plugin* plugin);
    // Detaches the streamer from the audio device and from every MIDI input it was given.
    ~HostIOManager() override;
    HostIOManager(const HostIOManager&) = delete;
    HostIOManager& operator=(const HostIOManager&) = delete;

    // Reads the device keys and enables the MIDI inputs named by the "MidiDevice_n" keys.
    void LoadSettings();
    // Opens the stored device, else the toolkit's default one. True when a device is open.
    bool Initialise();
    bool IsMidiInputEnabled() const;

    // Keeps the chosen device playing: the device of the settings (or, without one, the device
    // that opened) is looked at every kDeviceWatchMs on the message thread. When it has stopped
    // (the JACK server went away) or is not the one in use (it was missing at start), it is
    // looked for and opened again as soon as its type lists it (the JACK server is back or has
    // started), and the plug-in is put back on the audio thread. With nothing chosen and nothing
    // open (a first start while no JACK server runs), the default device is looked for: the
    // first type, in the toolkit's order, that lists a device opens its default one (a JACK
    // server that starts is joined). Each change is said in the status line.
    void WatchDevice();
    // The settings dialog was closed: the device type and device it showed are the ones kept.
    // A change made on the page was saved with it; this is for a dialog closed without one while
    // the settings name no device type yet (a first start): the type in use and its open device,
    // if any, are written and become the device to keep playing. Nothing is written while no
    // type is in use (the default is then still looked for).
    void KeepShownDevice();
    // One look at the device (the timer's work).
    void CheckDevice();
    // The status line: what the program wants the user to know about its audio device; empty
    // when there is nothing to say. The listener hears every change (message thread).
    const juce::String& GetStatus() const { return mStatus; }
    void SetStatusListener(std::function<void(const juce::String&)> listener) { mStatusListener = std::move(listener); }

    // Each returns the value in effect afterwards (the device's own, read back), or for the
    // device and its type the empty text when neither the new nor the previous one opens.
    int SetBufferSize(int size);
    int SetSampleRate(int rate);
    juce::String SetOutputDeviceName(const juce::String& name);
    juce::String SetDeviceType(const juce::String& type);

    // Enables or disables one MIDI input (the streamer receives the enabled ones) and saves the
    // list of enabled inputs.
    void SetMidiInputEnabled(const juce::MidiDeviceInfo& input, bool enabled);
    // The device keys from the open device (only the type without one); saved at once.
    void SaveAudioSettings();
    // "MidiDevice_1", "MidiDevice_2", ... = the enabled inputs in the system's order; higher
    // numbered keys are emptied; saved at once.
    void SaveMidiDevices();

    // The input names that the "MidiDevice_n" keys enable (empty values enable nothing).
    static juce::StringArray MidiInputNamesFromSettings(juce::PropertiesFile& settings);
    // Numbers the enabled names from 1 and empties every higher-numbered key.
    static void WriteMidiInputNames(juce::PropertiesFile& settings, const juce::StringArray& enabledNames);

    // A buffer-size item of the settings page: "256 samples (5.8 ms)".
    static juce::String BufferSizeText(int size, double sampleRate);
    // With 5 or more sizes only the powers of two and the current size are offered.
    static juce::Array<int> BufferSizesToList(const juce::Array<int>& sizes, int currentSize);

    juce::AudioDeviceManager& GetAudioDeviceManager() { return mAudioDeviceManager; }
    HostStreamer& GetStreamer() { return mStreamer; }
    juce::PropertiesFile* GetSettings() const { return mSettings; }

private:
    void timerCallback() override { CheckDevice(); }
    void SetStatus(const juce::String& status);
    // The chosen type's device list, scanned again (a JACK server may have come or gone).
    juce::StringArray ScanOutputDevices(const juce::String& type);
    // Closes what is left of the device and opens the named one of the type; true when it runs.
    bool ReopenDevice(const juce::String& type, const juce::String& name);
    // "The audio device "x" (type)" in the status texts.
    juce::String DescribeWanted() const;
    // A device the user chose on the settings page becomes the one to keep playing.
    void ChoseDevice();
    // The chosen device does not run: says what plays instead, if anything.
    void SayWantedIsMissing();
    // Nothing chosen and nothing open: opens the first device any type lists, if one does; true
    // when it runs.
    bool OpenDefaultDevice();
    // The device runs again, or for the first time: says through what it plays.
    void SayPlaying(const juce::String& type, const juce::String& name);
    void EnableMidiInput(const juce::MidiDeviceInfo& input, bool enabled);
    // The setup applied as the user's choice; true when the device manager took it.
    bool Apply(const juce::AudioDeviceManager::AudioDeviceSetup& setup);

    juce::AudioDeviceManager mAudioDeviceManager;
    juce::PropertiesFile* mSettings;
    HostStreamer mStreamer;
    juce::String mDeviceType;
    juce::String mOutputDeviceName;
    int mSampleRate = kDefaultSampleRate;
    int mBufferSize = kDefaultBufferSize;
    // The inputs the streamer was registered with, so that it is taken off every one of them.
    juce::StringArray mMidiCallbackIdentifiers;
    // The device the user chose (type and output name), kept while it does not run.
    juce::String mWantedType;
    juce::String mWantedName;
    // The plug-in was taken off the audio thread because the device stopped.
    bool mHeldOffForWatch = false;
    // The device stopped, or the chosen one was missing: its return is said.
    bool mMissingWanted = false;
    juce::String mStatus;
    std::function<void(const juce::String&)> mStatusListener;
};
} // namespace Sylo
