/*
 * Lets unit tests drive JUCE audio device code through a fake device type. The device list, rates
 * and sizes come from one shared script object that tests edit beforehand and restore with Reset.
 * TestAudioDeviceType creates TestAudioDevice objects by name from the script, and open checks the
 * script's refusal lists. start calls audioDeviceAboutToStart and then keeps the callback, and
 * Pump delivers a single block synchronously into fresh buffers. Every device reads the singleton
 * script at call time, so edits to it also reach devices that already exist.
 */
#pragma once
// An audio device type for the tests, "Null/Test": two output devices with scripted rates and
// block sizes, scripted refusals, and blocks pumped by the test itself (no thread), so that the
// device callback runs where and when the test says.
#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

namespace StandaloneTest
{
// The script every test device and device type reads; edit it before the code under test scans or
// opens, and Reset it afterwards so one test's script cannot leak into the next.
struct TestDeviceScript
{
    // The first name is the default output, because getDefaultDeviceIndex returns 0 and
    // createDevice with an empty name takes names[0].
    juce::StringArray mDeviceNames{"Test Out A", "Test Out B"};
    juce::Array<double> mRates{44100.0, 48000.0, 96000.0};
    juce::Array<int> mSizes{64, 96, 128, 192, 256, 512};
    // open fails for any rate in this list; the match uses exact double equality, so 48000.0
    // refuses only 48000.0.
    juce::Array<double> mRefusedRates;
    // open fails for a device whose name is in this list, whatever the rate.
    juce::StringArray mRefusedDevices;

    // A function-local static, so the whole process shares one script.
    static TestDeviceScript& Get()
    {
        static TestDeviceScript script;
        return script;
    }
    // Assigning a default-constructed script restores all five lists at once.
    void Reset() { *this = TestDeviceScript(); }
};

class TestAudioDevice : public juce::AudioIODevice
{
public:
    explicit TestAudioDevice(const juce::String& name) : juce::AudioIODevice(name, "Null/Test") {}
    // close stops first, so a callback that is still attached gets audioDeviceStopped before the
    // device goes away.
    ~TestAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return {"Out 1", "Out 2"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    // Copied from the script on every call, so a test's edits show up without a rescan.
    juce::Array<double> getAvailableSampleRates() override { return TestDeviceScript::Get().mRates; }
    juce::Array<int> getAvailableBufferSizes() override { return TestDeviceScript::Get().mSizes; }
    // Fixed, not taken from the script's size list.
    int getDefaultBufferSize() override { return 256; }

    // The input mask is ignored and the size is stored without checking it against
    // getAvailableBufferSizes; a refusal returns a non-empty error and leaves the previous rate,
    // size and open state as they were.
    juce::String open(const juce::BigInteger&, const juce::BigInteger& outputs, double rate, int size) override
    {
        const TestDeviceScript& script = TestDeviceScript::Get();
        if (script.mRefusedDevices.contains(getName()) || script.mRefusedRates.contains(rate))
            return "refused by the test device";
        mRate = rate;
        mSize = size;
        mOutputs = outputs;
        mOpen = true;
        return {};
    }
    void close() override
    {
        // Stopping before clearing mOpen means an attached callback still sees an open device when
        // it is told it stopped.
        stop();
        mOpen = false;
    }
    bool isOpen() override { return mOpen; }
    void start(juce::AudioIODeviceCallback* callback) override
    {
        // A second start while a callback runs is ignored, so the first callback stays attached.
        if (callback == nullptr || mCallback != nullptr)
            return;
        // The callback is stored only after audioDeviceAboutToStart returns, so isPlaying is false
        // inside that call.
        callback->audioDeviceAboutToStart(this);
        mCallback = callback;
    }
    void stop() override
    {
        if (mCallback != nullptr)
        {
            auto* callback = mCallback;
            // Cleared before the callback is told, so isPlaying is false inside audioDeviceStopped
            // and a re-entrant stop does nothing.
            mCallback = nullptr;
            callback->audioDeviceStopped();
        }
    }
    bool isPlaying() override { return mCallback != nullptr; }
    juce::String getLastError() override { return {}; }
    // Zero until an open succeeds.
    int getCurrentBufferSizeSamples() override { return mSize; }
    double getCurrentSampleRate() override { return mRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return mOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // One device block of the current size (or the given one); returns what was played.
    std::vector<std::vector<float>> Pump(int numSamples = 0)
    {
        // A zero or negative request means the current size; before any open that size is 0 and
        // the block is empty.
        const int n = numSamples > 0 ? numSamples : mSize;
        // Every sample starts at 9.0f, so a sample the callback leaves unwritten stays visible as
        // 9 in the result.
        std::vector<std::vector<float>> outputs(2, std::vector<float>(static_cast<size_t>(n), 9.0f));
        float* pointers[2] = {outputs[0].data(), outputs[1].data()};
        // Without a started callback the untouched 9.0f buffers come back, which lets a test tell
        // "not running" from "wrote silence".
        if (mCallback != nullptr)
            mCallback->audioDeviceIOCallbackWithContext(nullptr, 0, pointers, 2, n, {});
        return outputs;
    }

private:
    juce::AudioIODeviceCallback* mCallback = nullptr;
    double mRate = 0;
    int mSize = 0;
    juce::BigInteger mOutputs;
    bool mOpen = false;
};

// The device type the tests register; its names come from the script at call time, and it has no
// input devices.
class TestAudioDeviceType : public juce::AudioIODeviceType
{
public:
    TestAudioDeviceType() : juce::AudioIODeviceType("Null/Test") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : TestDeviceScript::Get().mDeviceNames;
    }
    // Output index 0 is returned even when the script's name list is empty.
    int getDefaultDeviceIndex(bool forInput) const override { return forInput ? -1 : 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override
    {
        // Looks the name up in the current script, so a device whose name was removed from the
        // script after creation gets -1.
        return asInput || device == nullptr ? -1 : TestDeviceScript::Get().mDeviceNames.indexOf(device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // The input name is ignored; the caller owns the newly allocated device.
    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String&) override
    {
        const juce::StringArray& names = TestDeviceScript::Get().mDeviceNames;
        if (outputName.isEmpty())
            return names.isEmpty() ? nullptr : new TestAudioDevice(names[0]);
        return names.contains(outputName) ? new TestAudioDevice(outputName) : nullptr;
    }
};
} // namespace StandaloneTest
