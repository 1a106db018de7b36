/*
 * Manages the standalone program's audio and MIDI devices, its settings file, and a watch that
 * keeps one wanted output device playing. The constructor reads the stored device keys and enables
 * the stored MIDI inputs. Initialise then opens the stored device, and WatchDevice starts the
 * timer that runs CheckDevice. Reconfiguring a device sends kDisconnect before the change and
 * kReconnect after it, so the plug-in is off the audio thread in between. The wanted type and
 * name, mMissingWanted and mHeldOffForWatch are shared by the watch and the setters, and
 * ChoseDevice resets all four after a user choice.
 */
#include "standalonevst3/src/HostIOManager.h"

#include "standalonevst3/src/StandalonePaths.h"

#include "SharedSources/SyloAssert.h"

#include <cmath>
#include <cstdio>

#include <dlfcn.h>

namespace Sylo
{
namespace
{
juce::String MidiKey(int number)
{
    // Numbers the keys from 1 as WriteMidiInputNames does, so MidiKey(3) gives "MidiDevice_3".
    return juce::String(HostIOManager::kMidiKeyPrefix) + "_" + juce::String(number);
}

// The JACK library prints lines of its own (on standard error) each time it looks for a server
// and finds none, which the device watch does every few seconds while JACK is chosen and not
// running; the status line says it in words instead. The library stays loaded: the toolkit's
// JACK device type opens the same one.
void QuietJackLibrary()
{
    // Static, so the library is opened and silenced once per process however many managers are
    // built.
    static bool sDone = false;
    if (sDone)
        return;
    sDone = true;
    void* jack = dlopen("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (jack == nullptr)
        return;
    using MessageFunction = void (*)(const char*);
    using SetMessageFunction = void (*)(MessageFunction);
    // A lambda with no capture converts to the plain function pointer the JACK setters take.
    const MessageFunction quiet = [](const char*) {};
    // Each setter is called only when dlsym finds it, so a library lacking one still has the other
    // set.
    for (const char* setter : {"jack_set_error_function", "jack_set_info_function"})
        if (auto set = reinterpret_cast<SetMessageFunction>(dlsym(jack, setter)))
            set(quiet);
}

// The number of a "MidiDevice_n" key, or 0 for any other key.
int MidiKeyNumber(const juce::String& key)
{
    // A key with no underscore comes back whole from upToFirstOccurrenceOf, so a bare "MidiDevice"
    // would match the prefix; the containsChar test excludes it.
    if (key.upToFirstOccurrenceOf("_", false, false) != HostIOManager::kMidiKeyPrefix || !key.containsChar('_'))
        return 0;
    return key.fromFirstOccurrenceOf("_", false, false).getIntValue();
}
} // namespace

namespace
{
// The settings file whose every save (its own 3 s timer, its deletion, SaveSettingsNow) ends with
// the folder flushed: the toolkit flushes the new file before renaming it over the old one, but
// not the folder, so the rename itself could be lost.
class SettingsFile : public juce::PropertiesFile
{
public:
    SettingsFile(const juce::File& file, const Options& options) : juce::PropertiesFile(file, options) {}
    // Writes any changes still pending at destruction, so the folder flush also covers the final
    // save.
    ~SettingsFile() override { Save(); }

    void Save()
    {
        // With nothing changed, no write and no folder flush happen at all.
        if (!needsToBeSaved())
            return;
        // The folder is flushed only when the write succeeded.
        if (saveIfNeeded())
            StandalonePaths::FlushFolderOf(getFile().getFullPathName().toStdString());
    }

private:
    // Overrides the toolkit's own save timer, so a delayed save also ends with the folder flush.
    void timerCallback() override { Save(); }
};
} // namespace

void HostIOManager::SaveSettingsNow(juce::PropertiesFile& settings)
{
    // A file not made by OpenSettingsFile is still saved, but its folder is not flushed.
    if (auto* file = dynamic_cast<SettingsFile*>(&settings))
        file->Save();
    else
        settings.saveIfNeeded();
}

std::unique_ptr<juce::PropertiesFile> HostIOManager::OpenSettingsFile(const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    // Makes the folder, so that the first save has somewhere to write the file.
    file.getParentDirectory().createDirectory();
    return std::make_unique<SettingsFile>(file, options);
}

HostIOManager::HostIOManager(juce::PropertiesFile* settings, Vst3Plugin* plugin)
    : mSettings(settings), mStreamer(plugin)
{
    QuietJackLibrary();
    // The streamer is registered before LoadSettings adds it as a MIDI callback.
    mAudioDeviceManager.addAudioCallback(&mStreamer);
    LoadSettings();
}

HostIOManager::~HostIOManager()
{
    // Stopped first so that CheckDevice cannot reopen a device during teardown.
    stopTimer();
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
        // Missing keys read as empty text, so their numbers become 0 and fall to the defaults
        // below, for example a missing rate giving 44100.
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
    // The streamer's own setup takes the stored rate and block size before any device opens.
    mStreamer.SetDeviceSetup(setup);

    const juce::StringArray enabledNames = mSettings != nullptr ? MidiInputNamesFromSettings(*mSettings) : juce::StringArray();
    // Inputs are matched by name, not identifier, and every input not listed is disabled
    // explicitly.
    for (const juce::MidiDeviceInfo& input : juce::MidiInput::getAvailableDevices())
        EnableMidiInput(input, enabledNames.contains(input.name));
}

bool HostIOManager::Initialise()
{
    mAudioDeviceManager.getAvailableDeviceTypes(); // scans the types once
    // Passing true treats the stored type as the user's choice.
    if (mDeviceType.isNotEmpty())
        mAudioDeviceManager.setCurrentAudioDeviceType(mDeviceType, true);

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = mOutputDeviceName;
    setup.sampleRate = mSampleRate;
    setup.bufferSize = mBufferSize;
    // Zero inputs and two outputs, falling back to a default device when the stored setup fails;
    // if that call still reports an error, the second call retries with the manager's plain
    // defaults.
    juce::String error = mAudioDeviceManager.initialise(0, 2, nullptr, true, {}, &setup);
    if (error.isNotEmpty())
        error = mAudioDeviceManager.initialise(0, 2, nullptr, true);
    // True only with no error and a device object present.
    return error.isEmpty() && mAudioDeviceManager.getCurrentAudioDevice() != nullptr;
}

bool HostIOManager::IsMidiInputEnabled() const
{
    // Only inputs listed now are counted; an enabled input that has disappeared does not make this
    // true.
    for (const juce::MidiDeviceInfo& input : juce::MidiInput::getAvailableDevices())
        if (mAudioDeviceManager.isMidiInputDeviceEnabled(input.identifier))
            return true;
    return false;
}

void HostIOManager::WatchDevice()
{
    juce::AudioIODevice* device = mAudioDeviceManager.getCurrentAudioDevice();
    const bool running = device != nullptr && device->isOpen();
    // The stored type is wanted even while it is not running; otherwise whatever opened at start
    // becomes the device to keep.
    if (mDeviceType.isNotEmpty())
    {
        mWantedType = mDeviceType;
        mWantedName = mOutputDeviceName;
    }
    else if (running)
    {
        mWantedType = mAudioDeviceManager.getCurrentAudioDeviceType();
        mWantedName = device->getName();
    }
    else
    {
        // Nothing chosen and nothing opened: the default device is looked for (CheckDevice).
        mMissingWanted = true;
        SetStatus(kNoDeviceText);
        startTimer(kDeviceWatchMs);
        return;
    }
    const bool isWanted = running && mAudioDeviceManager.getCurrentAudioDeviceType() == mWantedType
                          && (mWantedName.isEmpty() || device->getName() == mWantedName);
    if (!isWanted)
        SayWantedIsMissing();
    startTimer(kDeviceWatchMs);
}

void HostIOManager::SayWantedIsMissing()
{
    // Set here so that CheckDevice does not replace this text with a "stopped" one.
    mMissingWanted = true;
    juce::AudioIODevice* device = mAudioDeviceManager.getCurrentAudioDevice();
    const juce::String instead = device != nullptr && device->isOpen()
                                     ? "playing through " + mAudioDeviceManager.getCurrentAudioDeviceType() + " \""
                                           + device->getName() + "\""
                                     : juce::String("the instrument is silent");
    SetStatus(mWantedType == "JACK" ? "The JACK server is not running: " + instead + " until it starts."
                                    : DescribeWanted() + " cannot be opened: " + instead + " until it can.");
}

void HostIOManager::KeepShownDevice()
{
    // A type already in the settings is the user's choice and is left alone.
    if (mSettings == nullptr || mSettings->getValue(kKeyDeviceType).isNotEmpty())
        return;
    const juce::String type = mAudioDeviceManager.getCurrentAudioDeviceType();
    if (type.isEmpty())
        return;
    juce::AudioIODevice* device = mAudioDeviceManager.getCurrentAudioDevice();
    mDeviceType = type;
    mOutputDeviceName = device != nullptr ? device->getName() : juce::String();
    SaveAudioSettings();
    // SaveAudioSettings saves at once only with a device open; this also saves the type alone.
    SaveSettingsNow(*mSettings);
    // A wanted device set by the watch or by a choice is kept.
    if (mWantedType.isEmpty())
    {
        mWantedType = mDeviceType;
        mWantedName = mOutputDeviceName;
    }
    if (!isTimerRunning())
        startTimer(kDeviceWatchMs);
}

bool HostIOManager::OpenDefaultDevice()
{
    for (juce::AudioIODeviceType* type : mAudioDeviceManager.getAvailableDeviceTypes())
    {
        type->scanForDevices();
        const juce::StringArray names = type->getDeviceNames(false);
        if (names.isEmpty())
            continue;
        // A default index of -1 is clamped to 0, so the first listed name is tried.
        const juce::String name = names[juce::jmax(0, type->getDefaultDeviceIndex(false))];
        // A device that fails to open sends the search on to the next type.
        if (!ReopenDevice(type->getTypeName(), name))
            continue;
        // From now on this is the device to keep playing (a server that stops is waited for), but
        // it is not written: the user did not choose it.
        mWantedType = type->getTypeName();
        mWantedName = name;
        return true;
    }
    return false;
}

void HostIOManager::SayPlaying(const juce::String& type, const juce::String& name)
{
    mMissingWanted = false;
    SetStatus(type == "JACK" ? "Connected to the JACK server: playing through \"" + name + "\"."
                             : "Playing through " + type + " \"" + name + "\".");
}

void HostIOManager::CheckDevice()
{
    if (mWantedType.isEmpty())
    {
        juce::AudioIODevice* device = mAudioDeviceManager.getCurrentAudioDevice();
        // Only tried while nothing is open, so a device already playing is not closed.
        if ((device == nullptr || !device->isOpen()) && OpenDefaultDevice())
            SayPlaying(mWantedType, mWantedName);
        return;
    }
    juce::AudioIODevice* device = mAudioDeviceManager.getCurrentAudioDevice();
    // Unlike WatchDevice, this also needs the device to be playing, which catches a server that
    // stopped under an open device.
    const bool running = device != nullptr && device->isOpen() && device->isPlaying();
    const bool isWanted = running && mAudioDeviceManager.getCurrentAudioDeviceType() == mWantedType
                          && (mWantedName.isEmpty() || device->getName() == mWantedName);
    if (isWanted)
        return;
    // mMissingWanted makes the "stopped" text be said once per outage, not on every tick.
    if (!running && !mMissingWanted)
    {
        mMissingWanted = true;
        SetStatus(mWantedType == "JACK" ? juce::String("The JACK server stopped: the instrument is silent until it is back.")
                                        : DescribeWanted() + " stopped: the instrument is silent until it is back.");
    }
    const juce::StringArray names = ScanOutputDevices(mWantedType);
    // With no wanted name, the first device the type lists is used.
    const juce::String name = mWantedName.isNotEmpty() ? mWantedName : names[0];
    // Returns while the device is not listed, so nothing is closed and reopened every 1.5 s while
    // it is absent.
    if (name.isEmpty() || !names.contains(name))
        return;
    if (!ReopenDevice(mWantedType, name))
        return;
    SayPlaying(mWantedType, name);
}

juce::StringArray HostIOManager::ScanOutputDevices(const juce::String& typeName)
{
    for (juce::AudioIODeviceType* type : mAudioDeviceManager.getAvailableDeviceTypes())
        if (type->getTypeName() == typeName)
        {
            type->scanForDevices();
            // An unknown type name gives an empty list.
            return type->getDeviceNames(false);
        }
    return {};
}

bool HostIOManager::ReopenDevice(const juce::String& type, const juce::String& name)
{
    // The plug-in leaves the audio thread until the device runs again; with the device closed no
    // audio thread runs, so the queue is carried out here.
    if (!mHeldOffForWatch && mStreamer.PushCommand(HostStreamer::kDisconnect))
        mHeldOffForWatch = true;
    mAudioDeviceManager.closeAudioDevice();
    mStreamer.ProcessCommands();
    if (mAudioDeviceManager.getCurrentAudioDeviceType() != type)
        mAudioDeviceManager.setCurrentAudioDeviceType(type, true);
    juce::AudioDeviceManager::AudioDeviceSetup setup = mAudioDeviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = name;
    // The input name is cleared, so only the output device is opened.
    setup.inputDeviceName = {};
    // An empty error text from the manager means the setup was taken.
    const bool opened = mAudioDeviceManager.setAudioDeviceSetup(setup, true).isEmpty();
    juce::AudioIODevice* device = mAudioDeviceManager.getCurrentAudioDevice();
    if (!opened || device == nullptr || !device->isOpen())
        return false;
    if (mHeldOffForWatch && mStreamer.PushCommand(HostStreamer::kReconnect))
        mHeldOffForWatch = false;
    return true;
}

juce::String HostIOManager::DescribeWanted() const
{
    // Falls back to the type when no name is wanted, giving for example "The audio device "JACK"
    // (JACK)".
    return "The audio device \"" + (mWantedName.isNotEmpty() ? mWantedName : mWantedType) + "\" (" + mWantedType + ")";
}

void HostIOManager::SetStatus(const juce::String& status)
{
    // The timer sets the same text on many ticks; only changes are printed and passed on.
    if (status == mStatus)
        return;
    mStatus = status;
    std::printf("%s\n", status.toRawUTF8());
    // Flushed so that each line shows at once when standard output goes to a pipe or file.
    std::fflush(stdout);
    if (mStatusListener)
        mStatusListener(mStatus);
}

bool HostIOManager::Apply(const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    // Passing true makes the setup count as the user's choice.
    return mAudioDeviceManager.setAudioDeviceSetup(setup, true).isEmpty();
}

int HostIOManager::SetBufferSize(int size)
{
    mStreamer.PushCommand(HostStreamer::kDisconnect);
    juce::AudioDeviceManager::AudioDeviceSetup setup = mAudioDeviceManager.getAudioDeviceSetup();
    // Kept so that a size the device refuses can be put back.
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
    // Kept so that a rate the device refuses can be put back.
    const double previous = setup.sampleRate;
    setup.sampleRate = rate;
    if (!Apply(setup))
    {
        setup.sampleRate = previous;
        Apply(setup);
    }
    mStreamer.PushCommand(HostStreamer::kReconnect);
    // The device's double rate is rounded, so 44100.0 becomes 44100.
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
    // If the new name fails, the previous device is reopened.
    if (!Apply(setup))
    {
        setup.outputDeviceName = previous;
        if (!Apply(setup))
            return {};
    }
    mStreamer.PushCommand(HostStreamer::kReconnect);
    // The open device becomes the wanted one, and its real name is returned.
    if (juce::AudioIODevice* device = mAudioDeviceManager.getCurrentAudioDevice())
    {
        ChoseDevice();
        return device->getName();
    }
    return {};
}

juce::String HostIOManager::SetDeviceType(const juce::String& type)
{
    mStreamer.PushCommand(HostStreamer::kDisconnect);
    const juce::String previous = mAudioDeviceManager.getCurrentAudioDeviceType();
    // Its devices as they are now: a JACK server may have started since the last look.
    if (type != previous)
        ScanOutputDevices(type);
    mAudioDeviceManager.setCurrentAudioDeviceType(type, true);
    juce::String current = mAudioDeviceManager.getCurrentAudioDeviceType();
    // A type the manager could not switch to is reverted; the empty text means the previous type
    // could not be restored either.
    if (current != type)
    {
        mAudioDeviceManager.setCurrentAudioDeviceType(previous, true);
        current = mAudioDeviceManager.getCurrentAudioDeviceType();
        if (current != previous)
            return {};
    }
    mStreamer.PushCommand(HostStreamer::kReconnect);
    // Falling back to the previous type is not a new choice, so the wanted device is left
    // unchanged.
    if (current == type)
        ChoseDevice();
    return current;
}

void HostIOManager::ChoseDevice()
{
    // The user's choice is the device to keep playing from now on, and it needs no words.
    juce::AudioIODevice* device = mAudioDeviceManager.getCurrentAudioDevice();
    mWantedType = mAudioDeviceManager.getCurrentAudioDeviceType();
    mWantedName = device != nullptr ? device->getName() : juce::String();
    mMissingWanted = false;
    // Cleared along with the missing flag, so the watch starts from the new choice.
    mHeldOffForWatch = false;
    if (device != nullptr && device->isOpen())
        SetStatus({});
    else
        SayWantedIsMissing();
    if (!isTimerRunning())
        startTimer(kDeviceWatchMs);
}

void HostIOManager::EnableMidiInput(const juce::MidiDeviceInfo& input, bool enabled)
{
    mAudioDeviceManager.setMidiInputDeviceEnabled(input.identifier, enabled);
    // mMidiCallbackIdentifiers keeps one registration per input; disabling keeps the registration,
    // which the destructor removes.
    if (enabled && !mMidiCallbackIdentifiers.contains(input.identifier))
    {
        mAudioDeviceManager.addMidiInputDeviceCallback(input.identifier, &mStreamer);
        mMidiCallbackIdentifiers.add(input.identifier);
    }
}

void HostIOManager::SetMidiInputEnabled(const juce::MidiDeviceInfo& input, bool enabled)
{
    EnableMidiInput(input, enabled);
    // Each toggle is written at once, not after the 3 s delay.
    SaveMidiDevices();
}

void HostIOManager::SaveAudioSettings()
{
    if (mSettings == nullptr)
        return;
    // The type is written even with no device; the device keys and the save need an open device.
    mSettings->setValue(kKeyDeviceType, mAudioDeviceManager.getCurrentAudioDeviceType());
    if (juce::AudioIODevice* device = mAudioDeviceManager.getCurrentAudioDevice())
    {
        mSettings->setValue(kKeyOutputName, device->getName());
        // The device's own values are stored, so a rate of 48000.0 is written as "48000".
        mSettings->setValue(kKeySampleRate, juce::String(juce::roundToInt(device->getCurrentSampleRate())));
        mSettings->setValue(kKeyBufferSize, juce::String(device->getCurrentBufferSizeSamples()));
        SaveSettingsNow(*mSettings);
    }
}

void HostIOManager::SaveMidiDevices()
{
    if (mSettings == nullptr)
        return;
    juce::StringArray enabledNames;
    // Stores names in the system's order, matching how LoadSettings compares them.
    for (const juce::MidiDeviceInfo& input : juce::MidiInput::getAvailableDevices())
        if (mAudioDeviceManager.isMidiInputDeviceEnabled(input.identifier))
            enabledNames.add(input.name);
    WriteMidiInputNames(*mSettings, enabledNames);
    SaveSettingsNow(*mSettings);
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
        // Continuing that example, a leftover MidiDevice_3 gets the empty text, which
        // MidiInputNamesFromSettings then ignores; the key itself stays in the file.
        if (number != 0 && number > enabledNames.size())
            settings.setValue(key, juce::String());
    }
}

juce::String HostIOManager::BufferSizeText(int size, double sampleRate)
{
    // A rate of zero or less gives 0 ms and prints "0.0".
    const float milliseconds = sampleRate > 0 ? static_cast<float>(size * 1000.0 / sampleRate) : 0.0f;
    char text[64];
    // 256 samples at 44100 Hz is 5.805 ms: floor(58.05 + 0.5) / 10 gives 5.8, printed "5.8"; from
    // 100 ms up, the value is printed with up to nine significant digits.
    if (milliseconds < 100.0f)
        std::snprintf(text, sizeof(text), "%.1f", static_cast<double>(std::floor(milliseconds * 10.0f + 0.5f) / 10.0f));
    else
        std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(milliseconds));
    return juce::String(size) + " samples (" + juce::String(text) + " ms)";
}

juce::Array<int> HostIOManager::BufferSizesToList(const juce::Array<int>& sizes, int currentSize)
{
    // Short lists are offered whole.
    if (sizes.size() < 5)
        return sizes;
    juce::Array<int> listed;
    // For example {64, 96, 128, 192, 256} with current 96 gives {64, 96, 128, 256}: 192 is dropped
    // as not a power of two.
    for (int size : sizes)
        if (size == currentSize || juce::isPowerOfTwo(size))
            listed.add(size);
    return listed;
}
} // namespace Sylo
