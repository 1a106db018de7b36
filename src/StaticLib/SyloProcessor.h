#pragma once
// The instrument's audio processor: a stereo output bus "Stereo Out" and an event input bus
// "Midi In", 32-bit samples only. It builds the product's kernel and turns the kernel's feedback
// (the triggered voice-programmer board, the played notes) into values for the controller.
#include "WrapperLib/src/Preset/PresetLoader.h"
#include "WrapperLib/src/VST3/BaseProcessor.h"

#include <memory>

namespace Sylo
{
class SyloProcessor : public BaseProcessor
{
public:
    // Throws when the processor cannot be built; nothing is left half-built.
    SyloProcessor();
    ~SyloProcessor() override;

    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;

    Steinberg::tresult DoProcessing(Steinberg::Vst::ProcessData& data) override;
    // Kind 0: the triggered voice-programmer board; kind 1: a played note. Any other kind is
    // not handled (false).
    bool HandleAudioThreadMessage(const AudioThreadIOMessage& message) override;

    // "Debug message for Processor": code 1 resets the kernel's program slots (SyloProcessorMessages.cpp).
    bool HandleProductMessage(const char* attributeId, const void* data, uint32_t size) override;

    // The loader that put the initial program into the kernel (its report tells how that went).
    const PresetLoader* GetPresetLoader() const { return mPresetLoader.get(); }

protected:
    // The same processor on another kernel (test rigs).
    explicit SyloProcessor(const KernelMaker& kernelMaker);

private:
    // Reads the embedded default state through setState (SyloProcessorMessages.cpp).
    void RestoreDefaultState();

    std::unique_ptr<PresetLoader> mPresetLoader;
};
} // namespace Sylo
