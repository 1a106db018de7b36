/*
 * Implements the audio-processor half of the effect base. Buses created here go into the
 * component's bus lists, and the arrangement calls read and write those lists. setupProcessing
 * records the host's setup, but only after accepting its sample size, and only 32-bit is accepted.
 */
#include "PlatformLayers/vst3/AudioEffect.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
// Defaults used until the host calls setupProcessing successfully: realtime mode, 32-bit samples,
// up to 1024 samples per block at 44100 Hz.
AudioEffect::AudioEffect()
{
    mProcessSetup.processMode = kRealtime;
    mProcessSetup.symbolicSampleSize = kSample32;
    mProcessSetup.maxSamplesPerBlock = 1024;
    mProcessSetup.sampleRate = 44100.0;
}

AudioBus* AudioEffect::AddAudioOutput(const TChar* name, SpeakerArrangement arrangement, BusType busType,
                                      int32 flags)
{
    // An IPtr built with false adopts the new object's initial reference, so the bus list holds
    // the only reference. The returned pointer stays valid as long as the list keeps the bus.
    auto* bus = new AudioBus(name, busType, flags, arrangement);
    audioOutputs.push_back(IPtr<Vst::Bus>(bus, false));
    return bus;
}

EventBus* AudioEffect::AddEventInput(const TChar* name, int32 channels, BusType busType, int32 flags)
{
    auto* bus = new EventBus(name, busType, flags, channels);
    eventInputs.push_back(IPtr<Vst::Bus>(bus, false));
    return bus;
}

tresult PLUGIN_API AudioEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts)
{
    if (numIns < 0 || numOuts < 0)
        return kInvalidArgument;
    // Asking for more buses than were declared is refused. Asking for fewer updates only the first
    // numIns and numOuts buses and leaves the rest unchanged.
    if (numIns > static_cast<int32>(audioInputs.size()) || numOuts > static_cast<int32>(audioOutputs.size()))
        return kResultFalse;
    for (int32 i = 0; i < numIns; ++i)
        if (auto* bus = FCast<AudioBus>(audioInputs.at(i)))
            bus->setArrangement(inputs[i]);
    for (int32 i = 0; i < numOuts; ++i)
        if (auto* bus = FCast<AudioBus>(audioOutputs.at(i)))
            bus->setArrangement(outputs[i]);
    return kResultTrue;
}

tresult PLUGIN_API AudioEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    BusList* list = getBusList(kAudio, dir);
    if (list == nullptr || index < 0 || index >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    if (auto* bus = FCast<AudioBus>(list->at(index)))
    {
        arr = bus->getArrangement();
        return kResultTrue;
    }
    return kResultFalse;
}

tresult PLUGIN_API AudioEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API AudioEffect::setupProcessing(ProcessSetup& setup)
{
    // A 64-bit setup is rejected, and the previous mProcessSetup is kept.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    mProcessSetup = setup;
    return kResultOk;
}

tresult PLUGIN_API AudioEffect::setProcessing(TBool)
{
    return kNotImplemented;
}

tresult PLUGIN_API AudioEffect::process(ProcessData&)
{
    return kNotImplemented;
}
} // namespace Sylo
