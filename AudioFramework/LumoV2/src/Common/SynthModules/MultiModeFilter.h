#pragma once
// The voice's multimode filter (module kind 11, voice slot 6): a resonant two-pole state-variable
// filter run at twice the sample rate with tanh in its feedback path. Its output is either
// band-pass or a continuous blend from low-pass (morph 0) through notch (0.5) to high-pass (1).
// The cutoff follows the keyboard and a modulation input; a slight 50 Hz-modulated smoothing
// follows the filter.
//
// Inputs: 0 audio, 1 cutoff modulation (80 semitones per unit), 2 resonance modulation, 3 keyboard
// tracking (254 semitones per unit), 4 morph modulation. Output 0: audio.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleIo.h"
#include "AudioFramework/generated/SyloModulePoolTable.h"

namespace Sylo
{
struct MultiModeFilter
{
    // Ports as connections name them.
    enum Input : int
    {
        kInputAudio = 0,
        kInputCutoff = 1,        // 80 semitones per unit
        kInputResonance = 2,
        kInputKeyboard = 3,      // 254 semitones per unit
        kInputMorph = 4,
    };
    enum Output : int
    {
        kOutputAudio = 0,
    };
    static constexpr int kInputCount = 5;
    static constexpr int kOutputCount = 1;
    static constexpr float kMinCutoff = 20.0f;
    static constexpr float kMaxCutoff = 20000.0f;
    // Cutoffs are also held below this fraction of the sample rate: below 22.2 kHz, 20 kHz would put
    // tan(pi f / (2 sr)) past its pole and make the filter unstable.
    static constexpr float kMaxCutoffPerRate = 0.9f;
    static constexpr float kMinDamping = 0.036358833f;
    static constexpr float kMaxDamping = 2.0f;

    ModuleHeader mHeader;
    float mCutoff;           // smoothed cutoff word, Hz
    float mG;                // smoothed integrator coefficient
    float mK;                // smoothed damping
    float mMorph;            // smoothed morph
    float mBandWeight;       // smoothed band-pass weight
    float mBand;             // integrator states: band s1, low s2
    float mLow;
    float mPreviousInput;    // the previous sub-step's input
    float mPhase50;          // phase of the 50 Hz modulation, 0..2 pi
    float mPreviousOutput;   // the last y before the final stage
    LcgNoise mNoise;
    // The block's start of the 50 Hz sine (its value one sample before and at the first sample)
    // and the step of its recursion, 2 cos(omega), kept for the rate it was computed at.
    float mSinPrevious;
    float mSinCurrent;
    float mTwoCos;
    float mTwoCosRate;

    // What the sample loop of one block needs and changes: the input, the ramps of the smoothed
    // values and the integrator states. Apart from the module so that the loops of several voices
    // can run side by side. With an owner, the loop also runs the owner's final stage (the 50 Hz
    // smoothing), so that it too runs side by side; without one, it leaves the filter's own output.
    struct Lane
    {
        const float* mInput;
        MultiModeFilter* mOwner;
        float mG, mK, mMorph, mWeight;               // ramps: start values
        float mGStep, mKStep, mMorphStep, mWeightStep; // and steps
        float mCompensation;
        float mBand, mLow, mPreviousInput;           // integrator states, in and out
    };
    // Lanes per group: sixteen (eight per AVX register, two registers interleaved) where the
    // processor has AVX, else run as groups of eight (four per SSE register).
    static constexpr int kLanesPerGroup = 16;
    static constexpr int kNarrowLanesPerGroup = 8;

    // Called when a voice takes the module. A fresh start (keep-state flag clear) silences the
    // filter and seeds its noise (NoiseSeedFromClock in the kernel, a fixed value in tests); a
    // keep-state start lets a ringing filter continue. Every start takes the cutoff word at once.
    void Init(KernelGlobals* globals, MultiModeFilterParameters* parameters, int instance, uint32_t noiseSeed);
    void Process(const ModuleInputs& inputs, ModuleOutputs& outputs);

    // The block in three steps, for running the loops of several voices together: the block's
    // controls and smoothing (the lane, owned by this filter), the sample loop with the final
    // stage, and the end that writes the output and keeps the states.
    void BeginBlock(const ModuleInputs& inputs, Lane& lane);
    static void RunLane(Lane& lane, float* y);
    // The loops of up to kLanesPerGroup lanes, each with the same result as RunLane. Narrow: in
    // SSE registers only, whatever the processor has.
    static void RunLanes(Lane* const* lanes, float* const* y, int count);
    static void RunLanesNarrow(Lane* const* lanes, float* const* y, int count);
    void FinishBlock(const Lane& lane, const float* y, ModuleOutputs& outputs);
};
static_assert(sizeof(MultiModeFilter) <= kModulePoolRecordBytes[6], "filter fits its pool element");

// The loops of up to MultiModeFilter::kLanesPerGroup lanes in AVX registers (built for AVX in a
// unit of its own: call it only where the processor has AVX).
void RunFilterLanesWide(MultiModeFilter::Lane* const* lanes, float* const* y, int count, bool guarded, bool sameGains);
} // namespace Sylo
