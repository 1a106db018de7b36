/*
 * Runs the plug-in's audio processing inside the device callback and turns collected MIDI into
 * VST3 events. The GUI thread queues connect, disconnect and reconnect commands into a
 * single-producer FIFO, and the audio thread pops them after each block, so Connect activates the
 * processor on that thread. Each block zeroes the device outputs and sends releases left over from
 * a device stop or a disconnect. It then converts the collector's messages into the event list or
 * controller values, maps the output buses onto device channels or scratch memory, and calls
 * process. The held-note and pedal bitsets record what the plug-in was sent, so the next blocks it
 * plays can end those notes.
 */
#include "standalonevst3/src/HostStreamer.h"

#include "SharedSources/SyloAssert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
namespace
{
// A key's place in the streamer's note sets: channel x 128 + pitch.
size_t KeyIndex(int16 channel, int16 pitch)
{
    // The masks keep the index inside the 16 x 128 bitsets for any input: channel 2, pitch 60
    // gives 2 x 128 + 60 = 316.
    return static_cast<size_t>(channel & 0x0F) * 128 + static_cast<size_t>(pitch & 0x7F);
}

void ZeroOutputs(float* const* outputChannelData, int numOutputChannels, int numSamples)
{
    // Null data or a count of zero or less leaves the buffers untouched, and null channel pointers
    // are skipped.
    if (outputChannelData == nullptr || numSamples <= 0)
        return;
    for (int c = 0; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            std::memset(outputChannelData[c], 0, sizeof(float) * static_cast<size_t>(numSamples));
}
} // namespace

// The remembered instance starts as the one to host: a reconnect after a start without a working
// device (where no connect was ever queued) connects it as soon as a device runs.
HostStreamer::HostStreamer(Vst3Plugin* pendingPlugin) : mPendingPlugin(pendingPlugin), mRememberedPlugin(pendingPlugin)
{
    // Defaults until a device starts: 32-bit realtime processing at 44100 Hz, with blocks of up to
    // kMaxBlockSize samples.
    mProcessData.processMode = kRealtime;
    mProcessData.symbolicSampleSize = kSample32;
    mProcessSetup.processMode = kRealtime;
    mProcessSetup.symbolicSampleSize = kSample32;
    mProcessSetup.maxSamplesPerBlock = kMaxBlockSize;
    mProcessSetup.sampleRate = kDefaultSampleRate;
    mDeviceSetup.sampleRate = kDefaultSampleRate;
    mDeviceSetup.bufferSize = 512;
    // Room for a busy block of MIDI, so taking it from the collector does not allocate.
    mBlockMidi.ensureSize(8192);
    mCollector.ensureStorageAllocated(8192);
    // The collector needs a rate to turn message times into sample positions before any device has
    // run.
    mCollector.reset(kDefaultSampleRate);
}

HostStreamer::~HostStreamer()
{
    ReleaseBusBuffers();
}

bool HostStreamer::PushCommand(int32 command)
{
    // A full FIFO and a missing free item both give the same report and return false; nothing is
    // queued.
    if (mCommandFifo.IsFull())
    {
        ReportAssertion("!mCommandFifo.IsFull()", __FILE__, __LINE__);
        return false;
    }
    int32* msg = mCommandFifo.TakeFreeItem();
    if (msg == nullptr)
    {
        ReportAssertion("!mCommandFifo.IsFull()", __FILE__, __LINE__);
        return false;
    }
    *msg = command;
    // A failed push is reported and returns false.
    if (!SYLO_ASSERT(mCommandFifo.Push(msg)))
        return false;
    return true;
}

void HostStreamer::ProcessCommands()
{
    int32* item = nullptr;
    // Every queued command runs in order, and each item goes back to the pool after its command.
    while (mCommandFifo.Pop(item))
    {
        switch (*item)
        {
        case kConnect:
            Connect();
            break;
        case kDisconnect:
            // A disconnect while nothing is connected keeps the instance to reconnect.
            if (mPlugin != nullptr)
                mRememberedPlugin = mPlugin;
            // Held notes become pending releases before the instance is dropped, so they are ended
            // once a plug-in plays again.
            ReleaseHeldNotes();
            mPlugin = nullptr;
            // This also clears the bus pointers in mProcessData.
            ReleaseBusBuffers();
            // The processor is not told: it stays active and processing until reconnected.
            mConnected = false;
            break;
        case kReconnect:
            // The instance kept by the last disconnect, or the constructor's one, becomes the one
            // to connect.
            mPendingPlugin = mRememberedPlugin;
            Connect();
            break;
        default:
            ReportAssertion("known command", __FILE__, __LINE__);
            break;
        }
        mCommandFifo.GiveBackItem(item);
    }
}

bool HostStreamer::Connect()
{
    // With no pending instance nothing happens; if it is already the current one, nothing is
    // redone.
    if (mPendingPlugin == nullptr)
        return false;
    if (mPendingPlugin == mPlugin)
        return true;
    // The old instance is deactivated only if it was connected, and only after the new one is set
    // up.
    Vst3Plugin* previous = mConnected ? mPlugin : nullptr;
    mConnected = false;
    mPlugin = mPendingPlugin;
    // On a failure here or below, mConnected stays false, so the device callback only drains MIDI.
    if (!mPlugin->isValid() || mDeviceSetup.sampleRate <= 0)
        return false;

    std::printf("Connecting to : %s\n\tsamplerate : %g\n\tbuffersize : %d\n",
                mDeviceSetup.outputDeviceName.toRawUTF8(), mDeviceSetup.sampleRate, mDeviceSetup.bufferSize);
    std::fflush(stdout);

    IComponent* component = mPlugin->GetComponent();
    // The buses are set up before setupProcessing, from the component's bus infos.
    AllocateBusBuffers(component);
    mEventList.Clear();
    mProcessData.inputEvents = &mEventList;
    mProcessData.inputParameterChanges = mPlugin->GetInputParameterChanges();

    FUnknownPtr<IAudioProcessor> processor(component);
    if (!processor)
        return false;
    mProcessSetup.sampleRate = mDeviceSetup.sampleRate;
    mProcessSetup.processMode = kRealtime;
    mProcessSetup.symbolicSampleSize = kSample32;
    mProcessSetup.maxSamplesPerBlock = kMaxBlockSize;
    processor->setupProcessing(mProcessSetup);

    // setActive(false) follows only a successful setProcessing(false).
    if (previous != nullptr && previous != mPlugin && previous->isValid())
    {
        FUnknownPtr<IAudioProcessor> previousProcessor(previous->GetComponent());
        if (previousProcessor && previousProcessor->setProcessing(false) == kResultOk)
            previous->GetComponent()->setActive(false);
    }

    // Processed only once it is active.
    if (component->setActive(true) != kResultOk)
        return false;
    processor->setProcessing(true);
    mConnected = true;
    return true;
}

void HostStreamer::AllocateBusBuffers(IComponent* component)
{
    ReleaseBusBuffers();
    int32 outputChannels = 0;
    for (BusDirection direction : {kInput, kOutput})
    {
        BusBuffers& buffers = direction == kInput ? mInputBuses : mOutputBuses;
        // A negative bus count counts as zero.
        const int32 count = std::max(component->getBusCount(kAudio, direction), 0);
        buffers.mBuses.assign(static_cast<size_t>(count), AudioBusBuffers{});
        buffers.mChannelPointers.assign(static_cast<size_t>(count), {});
        for (int32 b = 0; b < count; ++b)
        {
            BusInfo info{};
            // A bus whose info fails keeps zero channels and no channel array.
            if (component->getBusInfo(kAudio, direction, b, info) != kResultOk)
                continue;
            buffers.mChannelPointers[static_cast<size_t>(b)].assign(static_cast<size_t>(std::max(info.channelCount, 0)), nullptr);
            buffers.mBuses[static_cast<size_t>(b)].numChannels = info.channelCount;
            // channelBuffers32 points into that bus's inner vector, which keeps its storage until
            // ReleaseBusBuffers replaces the vectors.
            buffers.mBuses[static_cast<size_t>(b)].channelBuffers32 = buffers.mChannelPointers[static_cast<size_t>(b)].data();
            if (direction == kOutput)
                outputChannels += std::max(info.channelCount, 0);
        }
    }
    // One lane of kMaxBlockSize samples per output bus channel: two stereo buses give 4 x 32768
    // floats.
    mScratch.assign(static_cast<size_t>(outputChannels) * kMaxBlockSize, 0.0f);
    mProcessData.numInputs = static_cast<int32>(mInputBuses.mBuses.size());
    mProcessData.inputs = mInputBuses.mBuses.empty() ? nullptr : mInputBuses.mBuses.data();
    mProcessData.numOutputs = static_cast<int32>(mOutputBuses.mBuses.size());
    mProcessData.outputs = mOutputBuses.mBuses.empty() ? nullptr : mOutputBuses.mBuses.data();
}

void HostStreamer::ReleaseBusBuffers()
{
    // Assigning empty values frees the vectors, so no bus keeps a pointer into them.
    mInputBuses = {};
    mOutputBuses = {};
    mScratch = {};
    mProcessData.numInputs = 0;
    mProcessData.inputs = nullptr;
    mProcessData.numOutputs = 0;
    mProcessData.outputs = nullptr;
}

void HostStreamer::MapOutputs(float* const* outputChannelData, int numOutputChannels)
{
    // The device is opened with two outputs: they are the first bus's left and right.
    const int usable = outputChannelData != nullptr ? std::min(numOutputChannels, 2) : 0;
    int deviceChannel = 0;
    size_t scratchChannel = 0;
    for (std::vector<float*>& pointers : mOutputBuses.mChannelPointers)
    {
        for (float*& pointer : pointers)
        {
            // scratchChannel counts every bus channel, even those given a device channel, so a
            // lane's index equals the flat bus-channel index.
            if (deviceChannel < usable && outputChannelData[deviceChannel] != nullptr)
                pointer = outputChannelData[deviceChannel];
            else
                pointer = mScratch.data() + scratchChannel * kMaxBlockSize;
            ++deviceChannel;
            ++scratchChannel;
        }
    }
}

void HostStreamer::audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputChannelData,
                                                    int numOutputChannels, int numSamples,
                                                    const juce::AudioIODeviceCallbackContext&)
{
    // Whatever the processor does not overwrite stays silent: no stale buffer is ever replayed.
    ZeroOutputs(outputChannelData, numOutputChannels, numSamples);
    if (mPlugin != nullptr && mConnected)
    {
        // MIDI is taken from the collector before the size check, so even an oversized block uses
        // up its messages.
        ProcessMidi(numSamples);
        SYLO_ASSERT(mPlugin!=0 && mPlugin->isValid());
        if (SYLO_ASSERT(numSamples <= kMaxBlockSize) && numSamples > 0)
        {
            MapOutputs(outputChannelData, numOutputChannels);

            // The context is the same on every block: tempo 120 at sample 0, with no transport
            // position advanced.
            mProcessContext = {};
            mProcessContext.state = ProcessContext::kTempoValid;
            mProcessContext.sampleRate = mProcessSetup.sampleRate;
            mProcessContext.projectTimeSamples = 0;
            mProcessContext.tempo = 120.0;

            mProcessData.processMode = kRealtime;
            mProcessData.symbolicSampleSize = kSample32;
            mProcessData.numSamples = numSamples;
            // Processing gets no inputs and at most the first output bus, even when the component
            // declares more.
            mProcessData.numInputs = 0;
            mProcessData.inputs = nullptr;
            mProcessData.numOutputs = std::min<int32>(1, static_cast<int32>(mOutputBuses.mBuses.size()));
            mProcessData.outputs = mOutputBuses.mBuses.empty() ? nullptr : mOutputBuses.mBuses.data();
            mProcessData.inputParameterChanges = mPlugin->GetInputParameterChanges();
            mProcessData.outputParameterChanges = nullptr;
            mProcessData.inputEvents = &mEventList;
            mProcessData.outputEvents = nullptr;
            mProcessData.processContext = &mProcessContext;

            bool ok = false;
            FUnknownPtr<IAudioProcessor> processor(mPlugin->GetComponent());
            try
            {
                // A result other than kResultOk, or an exception, leaves ok false, and the outputs
                // are zeroed again so that partial writes are not heard.
                ok = processor && processor->process(mProcessData) == kResultOk;
            }
            catch (const std::exception& e)
            {
                std::printf("%s:%d %s\n", __FILE__, __LINE__, e.what());
                std::fflush(stdout);
            }
            catch (...)
            {
                std::printf("%s:%d unknown exception\n", __FILE__, __LINE__);
                std::fflush(stdout);
            }
            if (!ok)
                ZeroOutputs(outputChannelData, numOutputChannels, numSamples);
            // The events were for this block only.
            mEventList.Clear();
        }
    }
    else
    {
        // Nothing collected while disconnected is played later: no note hangs after a change.
        DrainMidi(numSamples);
    }
    // Commands run after the block, so a connect or disconnect never changes the plug-in during a
    // process call.
    ProcessCommands();
}

void HostStreamer::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;
    mDeviceSetup.outputDeviceName = device->getName();
    mDeviceSetup.sampleRate = device->getCurrentSampleRate();
    mDeviceSetup.bufferSize = device->getCurrentBufferSizeSamples();
    // A rate of zero keeps the collector's previous rate.
    if (mDeviceSetup.sampleRate > 0)
        mCollector.reset(mDeviceSetup.sampleRate);
    ReleaseHeldNotes();
}

void HostStreamer::ReleaseHeldNotes()
{
    // The OR keeps the releases still pending from an earlier stop.
    mReleasePending |= mHeldNotes;
    mHeldNotes.reset();
    mPedalReleasePending |= mPedalDown;
    mPedalDown.reset();
}

bool HostStreamer::AddNoteOff(int16 channel, int16 pitch, int32 sampleOffset)
{
    Event event{};
    event.busIndex = 0;
    event.type = Event::kNoteOffEvent;
    event.sampleOffset = sampleOffset;
    event.noteOff.channel = channel;
    event.noteOff.pitch = pitch;
    event.noteOff.velocity = 0.0f;
    event.noteOff.noteId = -1;
    return mEventList.addEvent(event) == kResultOk;
}

void HostStreamer::SendPendingReleases()
{
    if (mPedalReleasePending.any())
    {
        // Before the notes: a note-off under a pressed pedal would only be held by it.
        for (int16 channel = 0; channel < 16; ++channel)
            if (mPedalReleasePending[static_cast<size_t>(channel)])
                mPlugin->SetMidiControllerValue(channel, kCtrlSustainOnOff, 0.0f);
        mPedalReleasePending.reset();
    }
    if (mReleasePending.none())
        return;
    int sent = 0;
    // At most kReleasesPerBlock note-offs go out per block, in key order and at offset 0: 20
    // pending keys take three blocks (8, 8 and 4).
    for (size_t key = 0; key < mReleasePending.size() && sent < kReleasesPerBlock; ++key)
    {
        if (!mReleasePending[key])
            continue;
        if (!AddNoteOff(static_cast<int16>(key / 128), static_cast<int16>(key % 128), 0))
            break; // the list is full: the rest goes with the next block
        mReleasePending.reset(key);
        ++sent;
    }
}

void HostStreamer::SendPendingReleaseOf(int16 channel, int16 pitch, int32 sampleOffset)
{
    const size_t key = KeyIndex(channel, pitch);
    // If the list is full, the release stays pending for SendPendingReleases.
    if (mReleasePending[key] && AddNoteOff(channel, pitch, sampleOffset))
        mReleasePending.reset(key);
}

void HostStreamer::TrackNote(const Event& event)
{
    if (event.type == Event::kNoteOnEvent)
        mHeldNotes.set(KeyIndex(event.noteOn.channel, event.noteOn.pitch));
    else if (event.type == Event::kNoteOffEvent)
        mHeldNotes.reset(KeyIndex(event.noteOff.channel, event.noteOff.pitch));
}

void HostStreamer::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    // MIDI input thread: the collector timestamps the message and hands it to the audio thread.
    mCollector.addMessageToQueue(message);
}

void HostStreamer::DrainMidi(int numSamples)
{
    if (numSamples <= 0)
        return;
    // This block's messages are taken and dropped, so they do not pile up while nothing is
    // connected.
    mCollector.removeNextBlockOfMessages(mBlockMidi, numSamples);
    mBlockMidi.clear();
}

void HostStreamer::ProcessMidi(int numSamples)
{
    if (numSamples <= 0)
        return;
    SendPendingReleases();
    mCollector.removeNextBlockOfMessages(mBlockMidi, numSamples);
    for (const juce::MidiMessageMetadata metadata : mBlockMidi)
    {
        MidiConversion conversion = ConvertMidiMessage(metadata.getMessage());
        if (conversion.mKind == MidiConversion::kEvent)
        {
            Event& event = conversion.mEvent;
            // Positions outside the block are clamped into it: with 512 samples, a message at 600
            // lands at 511 and a negative one at 0.
            event.sampleOffset = std::clamp(metadata.samplePosition, 0, std::max(numSamples - 1, 0));
            event.flags = 0;
            if (event.type == Event::kNoteOnEvent)
                SendPendingReleaseOf(event.noteOn.channel, event.noteOn.pitch, event.sampleOffset);
            else if (event.type == Event::kNoteOffEvent)
                SendPendingReleaseOf(event.noteOff.channel, event.noteOff.pitch, event.sampleOffset);
            // Beyond the list's room the event is lost (and a lost note-on is not followed).
            if (mEventList.addEvent(event) == kResultOk)
                TrackNote(event);
        }
        else if (conversion.mKind == MidiConversion::kController)
        {
            if (conversion.mController == kCtrlSustainOnOff)
                mPedalDown[static_cast<size_t>(conversion.mChannel & 0x0F)] = conversion.mValue >= 0.5f;
            // Controllers go to the plug-in directly, not through the event list.
            mPlugin->SetMidiControllerValue(conversion.mChannel, conversion.mController, conversion.mValue);
        }
    }
    mBlockMidi.clear();
}

HostStreamer::MidiConversion HostStreamer::ConvertMidiMessage(const juce::MidiMessage& message)
{
    MidiConversion result;
    const int size = message.getRawDataSize();
    // Only two- and three-byte messages convert; system exclusive and one-byte messages give
    // kNothing.
    if (size != 2 && size != 3)
        return result;
    const uint8* data = message.getRawData();
    const uint8 status = data[0];
    const int16 channel = static_cast<int16>(status & 0x0F);
    const uint8 d1 = data[1];
    // A two-byte message reads its second data byte as 0.
    const uint8 d2 = size == 3 ? data[2] : 0;
    const size_t c = static_cast<size_t>(channel);

    auto event = [&](Event::EventTypes type) {
        result.mKind = MidiConversion::kEvent;
        result.mEvent = {};
        result.mEvent.busIndex = 0;
        result.mEvent.type = static_cast<uint16>(type);
    };
    auto controller = [&](CtrlNumber number, float value) {
        result.mKind = MidiConversion::kController;
        result.mChannel = channel;
        result.mController = number;
        result.mValue = value;
    };

    switch (status & 0xF0)
    {
    case 0x90:
        // A note-on with velocity 0 falls through to the note-off case.
        if (d2 > 0)
        {
            event(Event::kNoteOnEvent);
            result.mEvent.noteOn.channel = channel;
            result.mEvent.noteOn.pitch = d1;
            result.mEvent.noteOn.velocity = static_cast<float>(d2) / 127.0f;
            result.mEvent.noteOn.noteId = -1;
            break;
        }
        [[fallthrough]]; // a note-on of velocity 0 is a note-off
    case 0x80:
        event(Event::kNoteOffEvent);
        result.mEvent.noteOff.channel = channel;
        result.mEvent.noteOff.pitch = d1;
        result.mEvent.noteOff.velocity = static_cast<float>(d2) / 127.0f;
        result.mEvent.noteOff.noteId = -1;
        break;
    case 0xA0:
        event(Event::kPolyPressureEvent);
        result.mEvent.polyPressure.channel = channel;
        result.mEvent.polyPressure.pitch = d1;
        result.mEvent.polyPressure.pressure = static_cast<float>(d2) / 127.0f;
        result.mEvent.polyPressure.noteId = -1;
        break;
    case 0xB0:
        if (d1 == 1 || d1 == 33)
        {
            // The modulation wheel in 14 bits: controller 1 the high part, 33 the low part.
            (d1 == 1 ? mControllerMsb : mControllerLsb)[c] = d2;
            // Both parts are kept per channel, and either message sends the combination: MSB 64
            // with LSB 0 gives 8192/16383 ≈ 0.5.
            controller(1, static_cast<float>(mControllerMsb[c] * 128 + mControllerLsb[c]) / 16383.0f);
        }
        else
        {
            controller(d1, static_cast<float>(d2) / 127.0f);
        }
        break;
    case 0xD0:
        // Channel pressure carries its value in the first data byte.
        controller(kAfterTouch, static_cast<float>(d1) / 127.0f);
        break;
    case 0xE0:
        // The first byte holds the low seven bits: 0x00, 0x40 gives 8192/16383 ≈ 0.5, the centre.
        controller(kPitchBend, static_cast<float>(d2 * 128 + d1) / 16383.0f);
        break;
    // Program change and any other status give kNothing.
    default:
        break;
    }
    return result;
}
} // namespace Sylo
