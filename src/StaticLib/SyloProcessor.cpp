#include "src/StaticLib/SyloProcessor.h"

#include "src/StaticLib/SyloFactory.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
SyloProcessor::SyloProcessor()
{
    setControllerClass(kSyloControllerUID);
}

tresult PLUGIN_API SyloProcessor::initialize(FUnknown* context)
{
    const tresult result = AudioEffect::initialize(context);
    if (result != kResultOk)
        return result;
    AddAudioOutput(STR16("Stereo Out"), SpeakerArr::kStereo);
    AddEventInput(STR16("Midi In"), 16);
    return kResultOk;
}

tresult PLUGIN_API SyloProcessor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                     SpeakerArrangement* outputs, int32 numOuts)
{
    // No audio input; one stereo output.
    if (numIns != 0 || numOuts != 1 || outputs == nullptr || outputs[0] != SpeakerArr::kStereo)
        return kResultFalse;
    return AudioEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
}

tresult PLUGIN_API SyloProcessor::setProcessing(TBool)
{
    return kResultOk;
}

tresult PLUGIN_API SyloProcessor::process(ProcessData& data)
{
    if (data.numSamples <= 0 || data.outputs == nullptr)
        return kResultOk;
    for (int32 bus = 0; bus < data.numOutputs; ++bus)
    {
        AudioBusBuffers& out = data.outputs[bus];
        if (out.channelBuffers32 == nullptr)
            continue;
        for (int32 c = 0; c < out.numChannels; ++c)
            if (out.channelBuffers32[c] != nullptr)
                std::memset(out.channelBuffers32[c], 0, sizeof(float) * static_cast<size_t>(data.numSamples));
        out.silenceFlags = out.numChannels >= 64 ? ~uint64(0) : ((uint64(1) << out.numChannels) - 1);
    }
    return kResultOk;
}

tresult PLUGIN_API SyloProcessor::setState(IBStream*)
{
    return kResultOk;
}

tresult PLUGIN_API SyloProcessor::getState(IBStream*)
{
    return kResultOk;
}
} // namespace Sylo
