#pragma once
// The product's program: the module graph of its 41 connections, and the effect chain that runs
// on the voice sum (Distortion, Chorus, Delay, then the output stage into the program's two output
// buffers), each effect blended in and out by its switch with a smoothed share.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/Program.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Arpeggio.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Chorus.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Delay.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Distortion.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SynthOutput.h"

#include <cstdint>

namespace Sylo
{
class SyloProgram : public SoftwareProgram
{
public:
    static constexpr int kConnectionsPerVoice = 41;
    // Effect switches, in the order of their fields.
    enum EffectIndex
    {
        kEffect_Delay = 0,
        kEffect_Distortion = 1,
        kEffect_Chorus = 2,
        kEffectCount = 3,
    };
    // Program options 0, 1, 2 switch Chorus, Distortion, Delay.
    static constexpr int kOptionToEffect[kEffectCount] = {kEffect_Chorus, kEffect_Distortion, kEffect_Delay};
    static constexpr float kShareSmoothing = 0.001f;

    SyloProgram();

    int Init(void** topModules, SignalBuffer** slotSources) override;
    void OnSetUp() override;
    int OnRelease() override;
    void GetOutputBuffers(SignalBuffer** left, SignalBuffer** right) override;
    void GetOutputData(float** left, float** right) override;
    void AddResourceRequest(ResourceRecord& record) override;
    // Pass 0: the program's modules; pass 1: the effect chain on the voice-mix pair, then the fade.
    void ProcessModules(int pass, SignalBuffer** slotSources, const VoiceMixPair& mix) override;
    void* GetModule(int slot) override;
    int GetNumConnectionsPerVoice() const override { return kConnectionsPerVoice; }

    // Writes the header of every record of the live block and of the active copy.
    void SetUpModuleHeaders();
    // The effect chain's modules from their records.
    void InitProgramModules();

    // Program option 0-2 (value reduced to 0/1); false for another option.
    bool SetEffectOption(int option, int value);
    uint8_t EffectSwitch(int effect) const { return mEffectSwitch[effect]; }

    // The program's arpeggiator, on the live Arpeggio record: emptied when the program is set up
    // and when the slot is reset.
    void ResetArpeggiator() override;
    Arpeggio& GetArpeggio() { return mArpeggio; }
    float EffectShare(int effect) const { return mEffectShare[effect]; }

private:
    // Runs one effect of the chain on in (both channels) into out, blending by its share.
    void RunEffect(int effect, void* module, ModuleKind kind, int slot, int mixField, const float* inLeft, const float* inRight,
                   float* outLeft, float* outRight);

    // The effect chain's modules live in the program.
    Distortion mDistortion{};
    Chorus mChorus{};
    Delay mDelay{};
    SynthOutput mSynthOutput{};
    SignalBuffer mOutputs[2];
    SignalBuffer* mSynthOutputPorts[kMaxModuleOutputs] = {};
    uint8_t mEffectSwitch[kEffectCount] = {};
    Arpeggio mArpeggio = {};
    float mEffectShare[kEffectCount] = {};
};
} // namespace Sylo
