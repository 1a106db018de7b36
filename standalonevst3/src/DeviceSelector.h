#pragma once
// The device settings page of the settings dialog: device type, output device, buffer size and
// sample rate of the audio device, and the list of MIDI inputs with a check box each. Every change
// applies at once (the plug-in is taken off the audio thread meanwhile) and is saved at once.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace Sylo
{
class HostIOManager;
class MidiDeviceList;

// One MIDI input: a check box and the input's name; a press anywhere on the row toggles it.
class MidiDeviceItem : public juce::Component
{
public:
    MidiDeviceItem(MidiDeviceList& list, const juce::MidiDeviceInfo& input, bool enabled);
    ~MidiDeviceItem() override;

    // Enables or disables the input, then saves the list.
    void Toggle();
    bool IsEnabled() const { return mEnabled; }
    const juce::MidiDeviceInfo& GetInput() const { return mInput; }
    juce::Label& GetLabel() { return mName; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;

private:
    bool mEnabled;
    juce::Label mName;
    MidiDeviceList& mList;
    juce::MidiDeviceInfo mInput;
};

class MidiDeviceList : public juce::Component
{
public:
    static constexpr int kRowHeight = 20;

    explicit MidiDeviceList(juce::PropertiesFile* settings);
    ~MidiDeviceList() override;

    void SetHostIOManager(HostIOManager* manager);
    HostIOManager* GetHostIOManager() const { return mIOManager; }
    // One row per MIDI input of the system, or the "No MIDI devices detected" line.
    void Refresh();
    // The enabled inputs as "MidiDevice_1", "MidiDevice_2", ... (higher keys emptied), saved at once.
    void SaveMidiDevices();

    int GetRowCount() const { return mItems.size(); }
    MidiDeviceItem* GetRow(int index) const { return mItems[index]; }
    juce::Label& GetNoDeviceLabel() { return mNoDevice; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::PropertiesFile* mSettings;
    HostIOManager* mIOManager = nullptr;
    juce::OwnedArray<MidiDeviceItem> mItems;
    juce::Label mNoDevice;
};

class DeviceSelector : public juce::Component,
                       public juce::ComboBox::Listener,
                       public juce::Button::Listener,
                       private juce::ChangeListener,
                       private juce::Timer
{
public:
    static constexpr const char* kFailedText = "Failed to change the audio setup.";
    static constexpr const char* kFailedTryAnotherText = "Failed to change the audio setup: please try another one";
    static constexpr const char* kFailedUsingLastText =
        "Failed to change the audio setup: using last working device by default";

    DeviceSelector(HostIOManager* manager, juce::PropertiesFile* settings);
    ~DeviceSelector() override;

    void SetHostIOManager(HostIOManager* manager);
    // Fills "Device Types", then the three device boxes.
    void UpdateDeviceTypes();
    // Output devices of the current type, and the open device's buffer sizes and rates.
    void UpdateFromDevice();
    void ShowStatus(const juce::String& text);
    // No device is open after a change: the page waits (without blocking) until one runs; the
    // plug-in's queued disconnect and reconnect wait for the audio thread meanwhile.
    void WaitForDevice();
    bool IsWaitingForDevice() const { return mWaitingForDevice; }
    void SaveSettings();

    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;
    void visibilityChanged() override;
    void resized() override;

    juce::ComboBox& GetDeviceTypes() { return mDeviceTypes; }
    juce::ComboBox& GetOutputDevices() { return mOutputDevices; }
    juce::ComboBox& GetBufferSizes() { return mBufferSizes; }
    juce::ComboBox& GetSampleRates() { return mSampleRates; }
    juce::Label& GetStatus() { return mStatus; }
    juce::TextButton& GetControlPanelButton() { return mControlPanel; }
    MidiDeviceList& GetMidiList() { return mMidiList; }
    juce::Viewport& GetViewport() { return mViewport; }

private:
    void timerCallback() override;
    // The device manager changed its device (the device watch opened one, a JACK server went
    // away): the page shows what is in use, which is what closing the dialog keeps.
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void UpdateControlPanelButton();
    void SelectItemWithText(juce::ComboBox& box, const juce::String& text);

    juce::PropertiesFile* mSettings;
    bool mWaitingForDevice = false;
    juce::ComboBox mDeviceTypes{"Device Types"};
    juce::ComboBox mOutputDevices{"Output Channels"};
    juce::ComboBox mBufferSizes{"Buffer Sizes"};
    juce::ComboBox mSampleRates{"Sample Rates"};
    juce::Label mStatus;
    juce::Label mDeviceLabel{{}, "Device"};
    juce::Label mBufferSizeLabel{{}, "Buffer size"};
    juce::Label mSampleRateLabel{{}, "Sample rate"};
    juce::Label mMidiLabel{{}, "MIDI Devices"};
    MidiDeviceList mMidiList;
    juce::TextButton mControlPanel{"Show Control Panel"};
    HostIOManager* mIOManager = nullptr;
    juce::Viewport mViewport{"midi devies wiewport"};
    bool mShowingStatus = false;
};
} // namespace Sylo
