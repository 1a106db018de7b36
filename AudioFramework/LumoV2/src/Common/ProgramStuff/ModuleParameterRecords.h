#pragma once
// The parameter records of every module kind, as they lie in the program parameter block (module
// slots 0-26) and in the top area (slots 27-31). Each record begins with the 16-byte record header;
// its parameters are 32-bit words counted from the record's start, so the first parameter is word
// 4. The parameter mappers write them word by word and the modules read them once per block.
//
// Each member's type is the type of its word, and both sides go through it: a module reads the
// member, and a module parameter mapper names the member it writes and must hand it a value of
// that type (FieldList in ModuleParamMappers.cpp refuses to compile otherwise). Switches and
// indexes are integers (int32_t), levels, times and factors are floats, packed words uint32_t.
// Words that no module, mapper or kernel path reads are named mReservedN after their word index;
// the default program still fills them, so stored programs keep their bytes.
// The kernel runs with flush-to-zero and denormals-are-zero, so an integer 1 read as a float is
// 0: a word's declared type is what keeps a switch audible.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ParameterRecordHeader.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ProgramParameterBlock.h"

#include <cstddef>
#include <cstdint>

namespace Sylo
{
using Float32 = float;

// Word index of a member (the member's offset in 32-bit words): how module-parameter commands and
// tests name a record word.
#define SYLO_RECORD_WORD(Record, member) static_cast<uint32_t>(offsetof(Record, member) / 4)

// Slot 0: the keyboard's note zones.
struct KeyboardParameters
{
    struct Zone
    {
        uint32_t mZoneWord;   // bits 0-7 low note, 8-15 high note, 16-23 reference note, 24 add bend, 25 soft knee
        Float32 mSlope;       // slope, or upper slope 0..1 in soft-knee mode
        Float32 mLowerSlope;  // lower slope 0..1 (soft-knee mode)
    };
    ParameterRecordHeader mHeader;
    uint32_t mReserved4;
    uint32_t mReserved5;
    uint32_t mReserved6;
    Zone mZones[4];           // words 7-18
    uint32_t mSpare;
};

// Slots 1 and 2: ENV1 and ENV2.
struct EnvelopeParameters
{
    ParameterRecordHeader mHeader;
    int32_t mMode;                 // 4: 2 = two-level mode
    Float32 mAttack;               // 5: ms
    Float32 mDecay;                // 6: ms
    Float32 mRelease;              // 7: ms
    Float32 mSustain;              // 8: gain 0..1
    Float32 mAttackCurve;          // 9
    Float32 mBreakLevel;           // 10: break level fraction, or start level (two-level)
    Float32 mBreakTime;            // 11: ms, or second level (two-level)
    int32_t mInverted;             // 12
    Float32 mReleaseCurve;         // 13
    Float32 mDelay;                // 14: ms
    int32_t mNoSustain;            // 15
    Float32 mDecayCurve;           // 16
    uint32_t mSpare;
};

// Slot 3.
struct VcaParameters
{
    ParameterRecordHeader mHeader;
    Float32 mLevel;                // 4
    Float32 mPan;                  // 5: -0.5 left .. 0.5 right
    uint32_t mWords6To9[4];
    int32_t mOn;                   // 10
    uint32_t mSpare;
};

// Slots 4 (LFO1) and 16 (LFO2).
struct LfoParameters
{
    ParameterRecordHeader mHeader;
    int32_t mReserved4;            // -1 in the default program
    int32_t mWaveform;             // 5: 0 saw, 1 square, 2 sine, 3 triangle, 4 random, 12 offset ramp
    int32_t mTempoSync;            // 6
    int32_t mFreeRun;              // 7
    Float32 mRate;                 // 8: Hz
    Float32 mSyncRatio;            // 9: cycles per beat
    Float32 mReserved10;           // 0.5 in the default program
    Float32 mFadeDelay;            // 11: s
    Float32 mFadeTime;             // 12: s
    uint32_t mReserved13;
};

// Slot 5.
struct MiniMixerParameters
{
    ParameterRecordHeader mHeader;
    uint32_t mReserved4;
    Float32 mLevels[5];            // 5-9: levels of inputs 0-4
};

// Slot 6.
struct MultiModeFilterParameters
{
    ParameterRecordHeader mHeader;
    Float32 mCutoff;               // 4: Hz
    Float32 mResonance;            // 5: 0..1
    Float32 mMorph;                // 6: 0 low-pass, 0.5 notch, 1 high-pass
    int32_t mFilterSwitch;         // 7: 0 band-pass, 1 the morph
};

// Slot 7: sixteen 128-note curves.
struct KbdFollowTransformerParameters
{
    static constexpr int kOutputCount = 16;
    static constexpr int kCurveLength = 128;
    ParameterRecordHeader mHeader;
    int32_t mOn;                                  // 4
    int32_t mOutputOn[kOutputCount];              // 5-20
    Float32 mCurves[kOutputCount][kCurveLength];  // 21-2068, each value -0.5..0.5
    uint32_t mLastWord;                           // 2069
};

// Slot 8: the voice programmer's eight boards of sixteen rows and its shared run-time words.
struct VoiceModulatorParameters
{
    static constexpr int kBoardCount = 8;
    static constexpr int kRowCount = 16;
    ParameterRecordHeader mHeader;
    Float32 mValues[kBoardCount][kRowCount];      // 4-131: board b row r at 4 + 16b + r
    int32_t mOn;                                  // 132
    int32_t mPlayingMode;                         // 133
    int32_t mBoardOn[kBoardCount];                // 134-141
    int32_t mRowOn[kRowCount];                    // 142-157
    uint32_t mCursorWord;                         // 158
    int32_t mVoiceBoard[32];                      // 159-190
    int32_t mBoardUseCount[kBoardCount];          // 191-198
    uint32_t mSpare;                              // 199
};

// Slots 9, 25 and 30: header only.
struct FakeDestinationParameters
{
    ParameterRecordHeader mHeader;
};

// Slots 10 and 11.
struct CVModulatorParameters
{
    ParameterRecordHeader mHeader;
    Float32 mScale;                // 4
    Float32 mOffset;               // 5: 0.5 = none
    Float32 mBias;                 // 6
    Float32 mFadeRate;             // 7
};

// Slots 12-14: VCO1, VCO2 and the sub-oscillator.
struct SyloOscillatorParameters
{
    ParameterRecordHeader mHeader;
    Float32 mPulseWidth;           // 4: 0.1..0.9, the fraction of the period the pulse is high
    Float32 mOctaveSemitones;      // 5: octave x 12
    Float32 mFineRatio;            // 6: R(fine semitones)
    Float32 mSemitoneRatio;        // 7: R(semitone)
    Float32 mMix;                  // 8: -1..1, sign chooses the waveform, magnitude the level
    int32_t mWaveform;             // 9: 0..3
    int32_t mHardSync;             // 10
    Float32 mBaseFrequency;        // 11: Hz = 8.175799 x R(word 5) x word 7 x word 6
};

// Slot 15.
struct KeyTriggParameters
{
    ParameterRecordHeader mHeader;
    Float32 mTrigger;              // 4
    uint32_t mSpare;
};

// Slot 17.
struct ChorusParameters
{
    ParameterRecordHeader mHeader;
    uint32_t mReserved4;
    Float32 mDryWet;               // 5
    Float32 mRate;                 // 6: Hz
    Float32 mSyncFactor;           // 7
    Float32 mDepth;                // 8
    int32_t mShape;                // 9: 0 sine, other noise (the "Chorus shape" index)
    Float32 mFeedback;             // 10
    uint32_t mReserved11;
    Float32 mSpread;               // 12
    Float32 mOutputShaping;        // 13
    Float32 mBaseDelay;            // 14: samples at 44.1 kHz (the module converts to its rate)
    int32_t mTempoSync;            // 15: nonzero = synced
};

// Slot 18.
struct DelayParameters
{
    ParameterRecordHeader mHeader;
    Float32 mTime[2];              // 4, 5: samples
    Float32 mSyncFactor[2];        // 6, 7
    Float32 mFeedback[2];          // 8, 9
    uint32_t mWords10To11[2];
    Float32 mDamping;              // 12
    int32_t mLink;                 // 13: nonzero = the right side takes the left time and feedback
    int32_t mTempoSync;            // 14: nonzero = synced
    int32_t mPingPong;             // 15: nonzero = ping-pong
    Float32 mDryWet;               // 16
    uint32_t mSpare;
};

// Slot 19 ("Overdrive").
struct DistortionParameters
{
    ParameterRecordHeader mHeader;
    Float32 mDrive;                // 4
    Float32 mDamping;              // 5
    int32_t mMode;                 // 6
    Float32 mDryWet;               // 7
    Float32 mOutputGain;           // 8: linear
    uint32_t mSpare;
};

// Slot 20.
struct SynthOutputParameters
{
    ParameterRecordHeader mHeader;
    Float32 mOutputGain;           // 4: linear
    uint32_t mFlags;               // 5: bit 0 limiter, bit 1 clip, bits 2-3 limiter variant
};

// Slot 21.
struct ProgramHeaderParameters
{
    ParameterRecordHeader mHeader;
    uint32_t mFlags;               // 4: bits 0-2, 10, 11-15, 18 single trigger, 20 glide, 25-26 glide mode
    Float32 mGlideTime;            // 5
    Float32 mOscillatorSpread;     // 6
    Float32 mVcaSpread;            // 7
    Float32 mBendOffset;           // 8: semitones
    Float32 mSecondBendOffset;     // 9
};

// Slot 22.
struct ProgInputsParameters
{
    ParameterRecordHeader mHeader;
    uint32_t mModeWord;            // 4
    Float32 mModWheel;             // 5
    Float32 mPitchBend;            // 6
    Float32 mAftertouch;           // 7
    Float32 mSpareControl;         // 8
    uint32_t mSpare;
};

// Slot 23: the program's connections (the internal 24-byte layout).
struct ConnectionsParameters
{
    static constexpr int kMaxConnections = 80;
    static constexpr int kConnectionWords = 6;
    ParameterRecordHeader mHeader;
    void* mOwner;                                           // the program that owns the block
    uint32_t mConnections[kMaxConnections][kConnectionWords];
};

// Slot 24.
struct ArpeggioParameters
{
    ParameterRecordHeader mHeader;
    Float32 mSyncedRate;           // 4: steps per beat
    Float32 mFreeRate;             // 5: 15 x steps per second
    uint32_t mFlags;               // 6: bit 0 on, 1 sync, 2-4 mode, 5-7 octaves, 11 hold
    uint32_t mSpare;
};

// Slot 26.
struct TuningParameters
{
    static constexpr int kValueCount = 64;
    ParameterRecordHeader mHeader;
    uint32_t mValues[kValueCount]; // 4-67
};

// Slot 27.
struct ZonesConfigParameters
{
    ParameterRecordHeader mHeader;
    uint32_t mWords4To9[6];
    uint32_t mZoneWord;            // 10
    uint32_t mReserved11;
};

// Slot 28.
struct MultiParameters
{
    ParameterRecordHeader mHeader;
    uint32_t mWords4To7[4];
    uint32_t mVoiceWord;           // 8: bits 16 , 17-23 voice count, 24-27 play mode
    uint32_t mBendWord;            // 9: bit 24 bend on, 25-31 bend range
    Float32 mReserved10;
    uint32_t mReserved11;
};

// Slot 29.
struct GlobalKernelLevelsParameters
{
    ParameterRecordHeader mHeader;
    Float32 mLevels[3];            // 4-6
    uint32_t mSpare;
};

// Slot 31.
struct GlobalKernelSettingsParameters
{
    ParameterRecordHeader mHeader;
    Float32 mTempo;                // 4: beats per minute
    Float32 mTuningRatio;          // 5: master tune / 440 Hz
    uint32_t mReserved6;
    int32_t mTransposition;        // 7: semitones
    uint32_t mFollowHostTempo;     // 8
    uint32_t mWords9To11[3];
};

// Every record has exactly the size that its slot has in the program block or the top area.
static_assert(sizeof(KeyboardParameters) == kProgramRecordSizes[kModuleSlot_Keyboard]);
static_assert(sizeof(EnvelopeParameters) == kProgramRecordSizes[kModuleSlot_Envelope1]);
static_assert(sizeof(EnvelopeParameters) == kProgramRecordSizes[kModuleSlot_Envelope2]);
static_assert(sizeof(VcaParameters) == kProgramRecordSizes[kModuleSlot_Vca]);
static_assert(sizeof(LfoParameters) == kProgramRecordSizes[kModuleSlot_VoiceLfo]);
static_assert(sizeof(LfoParameters) == kProgramRecordSizes[kModuleSlot_ProgramLfo]);
static_assert(sizeof(MiniMixerParameters) == kProgramRecordSizes[kModuleSlot_MiniMixer]);
static_assert(sizeof(MultiModeFilterParameters) == kProgramRecordSizes[kModuleSlot_MultiModeFilter]);
static_assert(sizeof(KbdFollowTransformerParameters) == kProgramRecordSizes[kModuleSlot_KbdFollowTransformer]);
static_assert(sizeof(KbdFollowTransformerParameters) == 8280);
static_assert(sizeof(VoiceModulatorParameters) == kProgramRecordSizes[kModuleSlot_VoiceModulator]);
static_assert(sizeof(FakeDestinationParameters) == kProgramRecordSizes[kModuleSlot_VoiceFakeDestination]);
static_assert(sizeof(FakeDestinationParameters) == kProgramRecordSizes[kModuleSlot_ProgramFakeDestination]);
static_assert(sizeof(FakeDestinationParameters) == kTopRecordSizes[kModuleSlot_TopFakeDestination - kFirstTopModuleSlot]);
static_assert(sizeof(CVModulatorParameters) == kProgramRecordSizes[kModuleSlot_CVModulator1]);
static_assert(sizeof(CVModulatorParameters) == kProgramRecordSizes[kModuleSlot_CVModulator2]);
static_assert(sizeof(SyloOscillatorParameters) == kProgramRecordSizes[kModuleSlot_Oscillator1]);
static_assert(sizeof(SyloOscillatorParameters) == kProgramRecordSizes[kModuleSlot_Oscillator3]);
static_assert(sizeof(KeyTriggParameters) == kProgramRecordSizes[kModuleSlot_KeyTrigg]);
static_assert(sizeof(ChorusParameters) == kProgramRecordSizes[kModuleSlot_Chorus]);
static_assert(sizeof(DelayParameters) == kProgramRecordSizes[kModuleSlot_Delay]);
static_assert(sizeof(DistortionParameters) == kProgramRecordSizes[kModuleSlot_Distortion]);
static_assert(sizeof(SynthOutputParameters) == kProgramRecordSizes[kModuleSlot_SynthOutput]);
static_assert(sizeof(ProgramHeaderParameters) == kProgramRecordSizes[kModuleSlot_ProgramHeader]);
static_assert(sizeof(ProgInputsParameters) == kProgramRecordSizes[kModuleSlot_ProgInputs]);
static_assert(sizeof(ConnectionsParameters) == kProgramRecordSizes[kModuleSlot_Connections]);
static_assert(sizeof(ArpeggioParameters) == kProgramRecordSizes[kModuleSlot_Arpeggio]);
static_assert(sizeof(TuningParameters) == kProgramRecordSizes[kModuleSlot_Tuning]);
static_assert(sizeof(ZonesConfigParameters) == kTopRecordSizes[kModuleSlot_ZonesConfig - kFirstTopModuleSlot]);
static_assert(sizeof(MultiParameters) == kTopRecordSizes[kModuleSlot_Multi - kFirstTopModuleSlot]);
static_assert(sizeof(GlobalKernelLevelsParameters) == kTopRecordSizes[kModuleSlot_GlobalKernelLevels - kFirstTopModuleSlot]);
static_assert(sizeof(GlobalKernelSettingsParameters) == kTopRecordSizes[kModuleSlot_GlobalKernelSettings - kFirstTopModuleSlot]);

// The words that the mappers and modules address by number.
static_assert(SYLO_RECORD_WORD(KeyboardParameters, mZones) == 7);
static_assert(SYLO_RECORD_WORD(EnvelopeParameters, mAttack) == 5);
static_assert(SYLO_RECORD_WORD(EnvelopeParameters, mDecayCurve) == 16);
static_assert(SYLO_RECORD_WORD(VcaParameters, mOn) == 10);
static_assert(SYLO_RECORD_WORD(LfoParameters, mRate) == 8);
static_assert(SYLO_RECORD_WORD(LfoParameters, mFadeTime) == 12);
static_assert(SYLO_RECORD_WORD(MiniMixerParameters, mLevels) == 5);
static_assert(SYLO_RECORD_WORD(MultiModeFilterParameters, mFilterSwitch) == 7);
static_assert(SYLO_RECORD_WORD(KbdFollowTransformerParameters, mOutputOn) == 5);
static_assert(SYLO_RECORD_WORD(KbdFollowTransformerParameters, mCurves) == 21);
static_assert(SYLO_RECORD_WORD(VoiceModulatorParameters, mOn) == 132);
static_assert(SYLO_RECORD_WORD(VoiceModulatorParameters, mRowOn) == 142);
static_assert(SYLO_RECORD_WORD(VoiceModulatorParameters, mCursorWord) == 158);
static_assert(SYLO_RECORD_WORD(VoiceModulatorParameters, mBoardUseCount) == 191);
static_assert(SYLO_RECORD_WORD(CVModulatorParameters, mFadeRate) == 7);
static_assert(SYLO_RECORD_WORD(SyloOscillatorParameters, mPulseWidth) == 4);
static_assert(SYLO_RECORD_WORD(SyloOscillatorParameters, mBaseFrequency) == 11);
static_assert(SYLO_RECORD_WORD(ChorusParameters, mDryWet) == 5);
static_assert(SYLO_RECORD_WORD(ChorusParameters, mTempoSync) == 15);
static_assert(SYLO_RECORD_WORD(DelayParameters, mFeedback) == 8);
static_assert(SYLO_RECORD_WORD(DelayParameters, mDryWet) == 16);
static_assert(SYLO_RECORD_WORD(DistortionParameters, mOutputGain) == 8);
static_assert(SYLO_RECORD_WORD(SynthOutputParameters, mFlags) == 5);
static_assert(SYLO_RECORD_WORD(ProgramHeaderParameters, mOscillatorSpread) == 6);
static_assert(SYLO_RECORD_WORD(ProgramHeaderParameters, mSecondBendOffset) == 9);
static_assert(SYLO_RECORD_WORD(ProgInputsParameters, mSpareControl) == 8);
static_assert(offsetof(ConnectionsParameters, mConnections) == 24);
static_assert(SYLO_RECORD_WORD(ArpeggioParameters, mFlags) == 6);
static_assert(SYLO_RECORD_WORD(TuningParameters, mValues) == 4);
static_assert(SYLO_RECORD_WORD(ZonesConfigParameters, mZoneWord) == 10);
static_assert(SYLO_RECORD_WORD(MultiParameters, mVoiceWord) == 8);
static_assert(SYLO_RECORD_WORD(GlobalKernelSettingsParameters, mTuningRatio) == 5);
static_assert(SYLO_RECORD_WORD(GlobalKernelSettingsParameters, mTransposition) == 7);

} // namespace Sylo
