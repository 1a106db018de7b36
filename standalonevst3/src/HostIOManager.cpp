#include "standalonevst3/src/HostIOManager.h"

#include "SharedSources/SyloAssert.h"

#include <cmath>
#include <cstdio>

namespace Sylo
{
namespace
{
juce::String MidiKey(int number)
{
    return juce::String(HostIOManager::kMidiKeyPrefix) + "_" + juce::String(number);
}

// The number of a "MidiDevice_n" key, or 0 for any other key.
int MidiKeyNumber(const juce::String& key)
{
    if (key.upToFirstOccurrenceOf("_", false, false) != HostIOManager::kMidiKeyPrefix || !key.containsChar('_'))
        return 0;
    return key.fromFirstOccurrenceOf("_", false, false).getIntValue();
}
} // namespace

std::unique_ptr<juce::PropertiesFile> HostIOManager::OpenSettingsFile(const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    file.getParentDirectory().createDirectory();
    return std::make_unique<juce::PropertiesFile>(file, options);
}

HostIOManager::HostIOManager(juce::PropertiesFile* settings, Vst3Plugin* plugin)
    : mSettings(settings), mStreamer(plugin)
{
    mAudioDeviceManager.addAudioCallback(&mStreamer);
    LoadSettings();
}

HostIOManager::~HostIOManager()
{
    mAudioDeviceManager.removeAudioCallback(&mStreamer);
    for (const juce::String& identifier : mMidiCallbackIdentifiers)
        mAudioDeviceManager.removeMidiInputDeviceCallback(identifier, &mStreamer);
    mMidiCallbackIdentifiers.clear();
    mAudioDeviceManager.closeAudioDevice();
}

void HostIOManager::LoadSettings()
{
    if (mSettings != nullptr)
    {
        mDeviceType = mSettings->getValue(kKeyDeviceType);
        mOutputDeviceName = mSettings->getValue(kKeyOutputName);
        mSampleRate = mSettings->getValue(kKeySampleRate).getIntValue();
        mBufferSize = mSettings->getValue(kKeyBufferSize).getIntValue();
    }
    if (mSampleRate <= 0)
        mSampleRate = kDefaultSampleRate;
    if (mBufferSize <= 0)
        mBufferSize = kDefaultBufferSize;

    juce::AudioDeviceManager::AudioDeviceSetup setup = mStreamer.GetDeviceSetup();
    setup.sampleRate = mSampleRate;
    setup.bufferSize = mBufferSize;
    mStreamer.SetDeviceSetup(setup);

    const juce::StringArray enabledNames = mSettings != nullptr ? MidiInputNamesFromSettings(*mSettings) : juce::StringArray();
    for (const juce::MidiDeviceInfo& input : juce::MidiInput::getAvailableDevices())
        EnableMidiInput(input, enabledNames.contains(input.name));
}

bool HostIOManager::Initialise()
{
    mAudioDeviceManager.getAvailableDeviceTypes(); // scans the types once
    if (mDeviceType.isNotEmpty())
        mAudioDeviceManager.setCurrentAudioDeviceType(mDeviceType, true);

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = mOutputDeviceName;
    setup.sampleRate = mSampleRate;
    setup.bufferSize = mBufferSize;
    juce::String error = mAudioDeviceManager.initialise(0, 2, nullptr, true, {}, &setup);
    if (error.isNotEmpty())
        error = mAudioDeviceManager.initialise(0, 2, nullptr, true);
    return error.isEmpty() && mAudioDeviceManager.getCurrentAudioDevice() != nullptr;
}

bool HostIOManager::IsMidiInputEnabled() const
{
    for (const juce::MidiDeviceInfo& input : juce::MidiInput::getAvailableDevices())
        if (mAudioDeviceManager.isMidiInputDeviceEnabled(input.identifier))
            return true;
    return false;
}

bool HostIOManager::Apply(const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    return mAudioDeviceManager.setAudioDeviceSetup(setup, true).isEmpty();
}

int HostIOManager::SetBufferSize(int size)
{
    mStreamer.PushCommand(HostStreamer::kDisconnect);
    juce::AudioDeviceManager::AudioDeviceSetup setup = mAudioDeviceManager.getAudioDeviceSetup();
    const int previous = setup.bufferSize;
    setup.bufferSize = size;
    if (!Apply(setup))
    {
        setup.bufferSize = previous;
        if (!Apply(setup))
            ReportAssertion("String::empty == mAudioDeviceManager.setAudioDeviceSetup(s,true)", __FILE__, __LINE__);
    }
    mStreamer.PushCommand(HostStreamer::kReconnect);
    // What the device really runs at: the manager may have picked a size near the one asked for.
    if (juce::AudioIODevice* device = mAudioDeviceManager.getCurrentAudioDevice())
        return device->getCurrentBufferSizeSamples();
    return mAudioDeviceManager.getAudioDeviceSetup().bufferSize;
}

int HostIOManager::SetSampleRate(int rate)
{
    mStreamer.PushCommand(HostStreamer::kDisconnect);
    juce::AudioDeviceManager::AudioDeviceSetup setup = mAudioDeviceManager.getAudioDeviceSetup();
    const double previous = setup.sampleRate;
    setup.sampleRate = rate;
    if (!Apply(setup))
    {
        setup.sampleRate = previous;
        Apply(setup);
    }
    mStreamer.PushCommand(HostStreamer::kReconnect);
    if (juce::AudioIODevice* device = mAudioDeviceManager.getCurrentAudioDevice())
        return juce::roundToInt(device->getCurrentSampleRate());
    return juce::roundToInt(mAudioDeviceManager.getAudioDeviceSetup().sampleRate);
}

juce::String HostIOManager::SetOutputDeviceName(const juce::String& name)
{
    mStreamer.PushCommand(HostStreamer::kDisconnect);
    juce::AudioDeviceManager::AudioDeviceSetup setup = mAudioDeviceManager.getAudioDeviceSetup();
    const juce::String previous = setup.outputDeviceName;
    setup.outputDeviceName = name;
    if (!Apply(setup))
    {
        setup.outputDeviceName = previous;
        if (!Apply(setup))
            return {};
    }
    mStreamer.PushCommand(HostStreamer::kReconnect);
    if (juce::AudioIODevice* device = mAudioDeviceManager.getCurrentAudioDevice())
        return device->getName();
    return {};
}

juce::String HostIOManager::SetDeviceType(const juce::String& type)
{
    mStreamer.PushCommand(HostStreamer::kDisconnect);
    const juce::String previous = mAudioDeviceManager.getCurrentAudioDeviceType();
    mAudioDeviceManager.setCurrentAudioDeviceType(type, true);
    juce::String current = mAudioDeviceManager.getCurrentAudioDeviceType();
    if (current != type)
    {
        mAudioDeviceManager.setCurrentAudioDeviceType(previous, true);
        current = mAudioDeviceManager.getCurrentAudioDeviceType();
        if (current != previous)
            return {};
    }
    mStreamer.PushCommand(HostStreamer::kReconnect);
    return current;
}

void HostIOManager::EnableMidiInput(const juce::MidiDeviceInfo& input, bool enabled)
{
    mAudioDeviceManager.setMidiInputDeviceEnabled(input.identifier, enabled);
    if (enabled && !mMidiCallbackIdentifiers.contains(input.identifier))
    {
        mAudioDeviceManager.addMidiInputDeviceCallback(input.identifier, &mStreamer);
        mMidiCallbackIdentifiers.add(input.identifier);
    }
}

void HostIOManager::SetMidiInputEnabled(const juce::MidiDeviceInfo& input, bool enabled)
{
    EnableMidiInput(input, enabled);
    SaveMidiDevices();
}

void HostIOManager::SaveAudioSettings()
{
    if (mSettings == nullptr)
        return;
    mSettings->setValue(kKeyDeviceType, mAudioDeviceManager.getCurrentAudioDeviceType());
    if (juce::AudioIODevice* device = mAudioDeviceManager.getCurrentAudioDevice())
    {
        mSettings->setValue(kKeyOutputName, device->getName());
        mSettings->setValue(kKeySampleRate, juce::String(juce::roundToInt(device->getCurrentSampleRate())));
        mSettings->setValue(kKeyBufferSize, juce::String(device->getCurrentBufferSizeSamples()));
        mSettings->saveIfNeeded();
    }
}

void HostIOManager::SaveMidiDevices()
{
    if (mSettings == nullptr)
        return;
    juce::StringArray enabledNames;
    for (const juce::MidiDeviceInfo& input : juce::MidiInput::getAvailableDevices())
        if (mAudioDeviceManager.isMidiInputDeviceEnabled(input.identifier))
            enabledNames.add(input.name);
    WriteMidiInputNames(*mSettings, enabledNames);
    mSettings->saveIfNeeded();
}

juce::StringArray HostIOManager::MidiInputNamesFromSettings(juce::PropertiesFile& settings)
{
    juce::StringArray names;
    const juce::StringPairArray& values = settings.getAllProperties();
    for (int i = 0; i < values.size(); ++i)
        if (MidiKeyNumber(values.getAllKeys()[i]) > 0 && values.getAllValues()[i].isNotEmpty())
            names.add(values.getAllValues()[i]);
    return names;
}

void HostIOManager::WriteMidiInputNames(juce::PropertiesFile& settings, const juce::StringArray& enabledNames)
{
    for (int i = 0; i < enabledNames.size(); ++i)
        settings.setValue(MidiKey(i + 1), enabledNames[i]);
    const juce::StringArray keys = settings.getAllProperties().getAllKeys();
    for (const juce::String& key : keys)
    {
        const int number = MidiKeyNumber(key);
        if (number != 0 && number > enabledNames.size())
            settings.setValue(key, juce::String());
    }
}

juce::String HostIOManager::BufferSizeText(int size, double sampleRate)
{
    const float milliseconds = sampleRate > 0 ? static_cast<float>(size * 1000.0 / sampleRate) : 0.0f;
    char text[64];
    if (milliseconds < 100.0f)
        std::snprintf(text, sizeof(text), "%.1f", static_cast<double>(std::floor(milliseconds * 10.0f + 0.5f) / 10.0f));
    else
        std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(milliseconds));
    return juce::String(size) + " samples (" + juce::String(text) + " ms)";
}

juce::Array<int> HostIOManager::BufferSizesToList(const juce::Array<int>& sizes, int currentSize)
{
    if (sizes.size() < 5)
        return sizes;
    juce::Array<int> listed;
    for (int size : sizes)
        if (size == currentSize || juce::isPowerOfTwo(size))
            listed.add(size);
    return listed;
}
} // namespace Sylo
