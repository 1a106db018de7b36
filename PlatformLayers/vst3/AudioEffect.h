/*
 * Base class for an effect whose component object also answers as its audio processor, so one
 * object serves both interfaces with one reference count. Subclasses declare their buses with
 * AddAudioOutput and AddEventInput. The host negotiates arrangements and sample size through the
 * IAudioProcessor methods, and the accepted setup is left in mProcessSetup for the subclass to
 * read.
 */
#pragma once
// Audio-effect base: a VST3 component that is also its own audio processor, with audio and
// event buses. Our stand-in for the SDK's helper of the same role, which the SDK package here
// does not ship.
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vstcomponent.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace Sylo
{
class AudioEffect : public Steinberg::Vst::Component, public Steinberg::Vst::IAudioProcessor
{
public:
    AudioEffect();

    // Appends to the component's audio output list. That list owns the returned bus, so the caller
    // must not release it.
    Steinberg::Vst::AudioBus* AddAudioOutput(const Steinberg::Vst::TChar* name,
                                             Steinberg::Vst::SpeakerArrangement arrangement,
                                             Steinberg::Vst::BusType busType = Steinberg::Vst::kMain,
                                             Steinberg::int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
    // Appends an event input with 16 channels unless told otherwise; ownership works as for
    // AddAudioOutput.
    Steinberg::Vst::EventBus* AddEventInput(const Steinberg::Vst::TChar* name, Steinberg::int32 channels = 16,
                                            Steinberg::Vst::BusType busType = Steinberg::Vst::kMain,
                                            Steinberg::int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                    Steinberg::Vst::SpeakerArrangement& arr) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) SMTG_OVERRIDE;
    // Reports no latency, so a subclass that delays its output has to override this.
    Steinberg::uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE { return 0; }
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE { return Steinberg::Vst::kNoTail; }

    // queryInterface answers IAudioProcessor here and passes every other iid on to Component.
    // Reference counting is also Component's, so both interfaces share one count.
    OBJ_METHODS(AudioEffect, Steinberg::Vst::Component)
    DEFINE_INTERFACES
        DEF_INTERFACE(Steinberg::Vst::IAudioProcessor)
    END_DEFINE_INTERFACES(Steinberg::Vst::Component)
    REFCOUNT_METHODS(Steinberg::Vst::Component)

protected:
    // Holds the last setup accepted by setupProcessing, or the constructor's defaults until then.
    Steinberg::Vst::ProcessSetup mProcessSetup{};
};
} // namespace Sylo
