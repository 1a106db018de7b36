#pragma once
// The voice's output stage (module kind 7, voice slot 3): DC blocking, a noise floor, gain
// smoothing, click-free start and stop ramps and quadratic panning of the voice into the stereo
// voice mix.
//
// Inputs: 0 audio (its connection gain is the input gain), 1 amplitude (1 when unconnected),
// 2 level modulation (0 when unconnected), 3 pan modulation.
// Outputs: 0 left, 1 right; the voice is added into these buffers (the voice mix).
// Ramp byte (low byte of the header word, set by the voice): 1 fades the block in along a raised
// cosine and clears the byte, 2 fades it out.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleIo.h"
#include "AudioFramework/generated/SyloModulePoolTable.h"

#include <cstdint>

namespace Sylo
{
struct Vca
{
    // Ports as connections name them.
    enum Input : int
    {
        kInputAudio = 0,
        kInputAmplitude = 1,
        kInputLevel = 2,
        kInputPan = 3,
    };
    enum Output : int
    {
        kOutputLeft = 0,
        kOutputRight = 1,
    };
    static constexpr int kInputCount = 4;
    static constexpr int kOutputCount = 2;
    static constexpr uint32_t kRampStart = 1;
    static constexpr uint32_t kRampStop = 2;

    ModuleHeader mHeader;
    LcgNoise mNoise;             // per voice
    float mSpread;               // per-voice spread factor 0..2
    float mHighPass;             // DC blocker state
    float mHighPassCoefficient;  // c = 4^(-64/sr)
    float mHighPassComplement;   // 1 - c
    float mGain;                 // smoothed gain
    float mPreviousTarget;       // the previous block's target gain
    float mLeftGain;             // pan gains of the previous block
    float mRightGain;
    float mTarget;               // the block's target gain and pan gains, from BeginBlock
    float mLeftTarget;
    float mRightTarget;

    // What the sample loop of one block needs and changes: the input, the smoothing, the DC
    // blocker and gain states and both noise generators. Apart from the module so that the loops
    // of several voices can run side by side.
    struct Lane
    {
        const float* mInput;
        Vca* mOwner;
        float mInputGain;
        float mCoefficient;          // the DC blocker's c and 1 - c
        float mComplement;
        float mSpread;
        float mPreviousTarget;       // the gain ramp: start and step
        float mTargetStep;
        float mHighPass;             // states in and out
        float mGain;
        uint32_t mNoise;             // the voice's generator, in and out
        uint32_t mSharedNoise;       // the shared generator's state before this block's run
    };
    static constexpr int kLanesPerGroup = 8;

    // Called when a voice takes the module: the noise generator is seeded through one generator
    // step and gives the voice's spread factor. A fresh start clears the DC blocker and centres
    // the pan; a keep-state start only restarts the gain ramp.
    void Init(KernelGlobals* globals, VcaParameters* parameters, int instance, uint32_t noiseSeed);
    void Process(const ModuleInputs& inputs, ModuleOutputs& outputs);

    // The block in three steps, for running the loops of several voices together: the block's
    // controls (false: the VCA is off or has no input, and the block ends there), the sample loop
    // writing the voice's mono block, and the ramps and panning into the voice mix. The steps of
    // several VCAs keep the order their Process calls would have: each BeginBlock takes the next
    // run of the shared generator.
    bool BeginBlock(const ModuleInputs& inputs, Lane& lane);
    static void RunLane(Lane& lane, float* mono);
    // The loops of up to kLanesPerGroup lanes (four per SSE register, two registers interleaved),
    // each with the same result as RunLane.
    static void RunLanes(Lane* const* lanes, float* const* mono, int count);
    void FinishBlock(const Lane& lane, float* mono, ModuleOutputs& outputs);

    // The state of the generator shared by every VCA, for checks that replay blocks bit for bit.
    static uint32_t SharedNoiseState();
    static void SetSharedNoiseState(uint32_t state);
};
static_assert(sizeof(Vca) <= kModulePoolRecordBytes[1], "VCA fits its pool element");

// Quadratic pan law for p in -0.5..0.5: left 1 - (p + 0.5)^2, right 1 - (p - 0.5)^2.
inline float VcaLeftGain(float pan)
{
    return 1.0f - (pan + 0.5f) * (pan + 0.5f);
}
inline float VcaRightGain(float pan)
{
    return 1.0f - (pan - 0.5f) * (pan - 0.5f);
}
} // namespace Sylo
