#pragma once
// The voice's oscillator (module kind 89, voice slots 12-14): a band-limited sawtooth and pulse
// built from minimum-phase band-limited steps, a sine and white noise, with hard sync, a per-voice
// detune term, an analog-style tone filter and smoothing of every control. One 32-sample block
// per call; no allocation.
//
// Inputs: 0 pitch (48 semitones per unit), 1 amplitude (1 when unconnected, else max(value, 0)),
// 2 pulse-width modulation, 3 mix modulation, 4 keyboard pitch (254 semitones per unit, ignored
// when unconnected), 5 sync in (another oscillator's sync out, audio rate).
// Outputs: 0 audio; 1 sync out (0, or at a sample where the phase wrapped the time since the wrap
// in 1/64 of a sample).
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleIo.h"
#include "AudioFramework/generated/SyloModulePoolTable.h"

#include <cstdint>

namespace Sylo
{
// The record's waveform word: the pair of shapes that the mix crossfades, the first heard at
// negative mix, the second at positive mix.
enum class OscillatorWaveform : int32_t
{
    kSawtoothPulse = 0,
    kSawtoothNoise = 1,
    kPulseNoise = 2,
    kSineNoise = 3,
};

struct SyloOscillator
{
    static constexpr int kRingSize = 64;
    // Ports as connections name them.
    enum Input : int
    {
        kInputPitch = 0,         // 48 semitones per unit
        kInputAmplitude = 1,
        kInputPulseWidth = 2,
        kInputMix = 3,
        kInputKeyboardPitch = 4, // 254 semitones per unit
        kInputSync = 5,
    };
    enum Output : int
    {
        kOutputAudio = 0,
        kOutputSync = 1,
    };
    static constexpr int kInputCount = 6;
    static constexpr int kOutputCount = 2;
    // Header-word bit asking for a phase derived from the block counter at a fresh start.
    static constexpr uint32_t kRandomPhaseBit = 1u << 28;
    static constexpr float kFreshFrequency = 20.0f;
    static constexpr float kMinFrequency = 0.5f;
    static constexpr float kMaxFrequency = 18000.0f;

    ModuleHeader mHeader;
    float mPhase;                  // 0..1
    float mPulseLevel;             // +0.5 or -0.5
    float mSawRing[kRingSize];     // naive sawtooth plus band-limited step residues
    float mPulseRing[kRingSize];
    int32_t mRingIndex;            // write index of the block's first sample
    float mFrequency;              // smoothed, Hz
    float mPreviousFrequency;      // the previous block's smoothed frequency
    float mThreshold;              // smoothed pulse threshold (1 - pulse width)
    float mMix;                    // smoothed mix
    float mAmplitude;              // amplitude at the end of the last block
    float mFilterA;                // tone filter states
    float mFilterB;
    float mFilterD;
    LcgNoise mNoise;
    float mToneRate;               // the rate the tone filter's poles were computed for, 0 none
    float mToneBodyCoefficient;
    float mToneEdgeCoefficient;
    float mPulseSawCoefficient;
    int32_t mLastBlock;            // block counter of the instance's last block
    int32_t mElapsedSamples;       // samples since then, on a keep-phase start

    // Called when a voice takes the module. The keep-state byte of the header decides between a
    // fresh start (phase 0, or derived from the block counter with kRandomPhaseBit) and a start
    // that runs on from the instance's last block. The noise seed is used on a fresh start
    // (NoiseSeedFromClock in the kernel, a fixed value in tests).
    void Init(KernelGlobals* globals, SyloOscillatorParameters* parameters, int instance, uint32_t noiseSeed);
    // The program-wide inputs (spread, tuning) come with the inputs.
    void Process(const ModuleInputs& inputs, ModuleOutputs& outputs);
    void ResetForSampleRate();

private:
    // What a block's control step hands to the sample loops: the mix at both ends of the block
    // and the phase increment of its first sample with its per-sample change.
    struct BlockControls
    {
        float mMixStart;
        float mMixEnd;
        float mIncrementStart;
        float mIncrementStep;
    };
    // The level of a shaped sample, ramping across the block.
    struct LevelRamp
    {
        float mLevel;
        float mLevelStep;
        float mAmplitude;
        float mAmplitudeStep;
    };

    // The shape heard in a block: one of the waveform pair's, chosen by the mix's side.
    enum class Shape
    {
        kSawtooth,
        kPulse,
        kSine,
        kNoise,
        kNone, // a waveform word that names no shapes
    };

    BlockControls UpdateControls(const ModuleInputs& inputs, const SyloOscillatorParameters& parameters, bool firstBlock);
    float TargetFrequency(const ModuleInputs& inputs, float baseFrequency) const;
    // The sine (into `sine` when it is heard, else nullptr) and the sync-out.
    void RenderSine(float* sine, float* syncOut, bool syncOn, const BlockControls& controls);
    // Runs the phase through the block: writes the sync-out, adds the band-limited steps of the
    // edges to the rings and hands each sample's phase and pulse level to `sample` once its own
    // edge's steps are in. The ring entries of the block itself get no naive values here, and
    // those of a ring that the block does not hear no steps either: nothing reads them.
    template <bool kSawHeard, bool kPulseHeard, typename SampleFn>
    void RunPhase(int blockStart, const float* syncIn, float* syncOut, const BlockControls& controls, SampleFn&& sample);
    // The band-limited render of a block that hears neither ring.
    void RenderUnheard(int blockStart, const float* syncIn, float* syncOut, const BlockControls& controls);
    // Writes the block heard for the shape; the sawtooth and the pulse render their rings as they go.
    void WriteShaped(float* out, Shape shape, int blockStart, const float* sine, const float* syncIn, float* syncOut,
                     const ModuleInputs& inputs, const BlockControls& controls);
    void RenderSawtooth(float* out, int blockStart, const float* syncIn, float* syncOut, const BlockControls& controls,
                        LevelRamp ramp);
    void RenderPulse(float* out, int blockStart, const float* syncIn, float* syncOut, const BlockControls& controls,
                     LevelRamp ramp);
    void ShapeNoise(float* out, LevelRamp ramp);
    // The tone filter's poles follow the sample rate; they are computed again only when it changes.
    void UpdateTonePoles();
};
static_assert(sizeof(SyloOscillator) <= kModulePoolRecordBytes[4], "oscillator fits its pool element");

// Frequency of an oscillator record: 8.175799 x R(octave semitones) x semitone ratio x fine ratio.
float OscillatorBaseFrequency(float octaveSemitones, float semitoneRatio, float fineRatio);
} // namespace Sylo
