/*
 * Fills one program copy with a fixed default patch: three oscillators through a mixer, filter and
 * VCA, with envelopes and LFOs as modulation. GenerateProgram first resolves a pointer for every
 * module slot through Records::Find, which checks each program-block offset against the block's
 * bounds and alignment, so a malformed copy is refused before any byte is written. WriteTopRecords
 * then sets the top-area records, and WriteProgramRecords sets each module's record field by
 * field, ending with the routing table kGraph written into the connections record. Packed words
 * are changed through masks, so bits outside the written fields keep whatever the copy already
 * held.
 */
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloLumoPresetGenerator.h"

#include "AudioFramework/LumoV2/src/Common/Connections/Connection.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleDispatch.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/CVModulator.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Envelope.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Keyboard.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Lfo.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/MultiModeFilter.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ProgInputs.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyloOscillator.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Vca.h"
#include "SharedSources/SyloAssert.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace Sylo
{
namespace
{
// ---------------------------------------------------------------------------------------------
// Word helpers.

// A float given by its bits, for values that must be exactly those of the reference program.
float FloatOfBits(uint32_t bits)
{
    // Copying the bytes with memcpy reinterprets the bit pattern without breaking aliasing rules;
    // the static_assert near the end of the namespace ensures float and uint32_t are both four
    // bytes, so the whole pattern is copied.
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Only the bits of the mask change; the others keep what they hold.
uint32_t WithMaskedBits(uint32_t word, uint32_t mask, uint32_t bits)
{
    // Example: word 0xF0000000, mask 0x0FFFFFFF and bits 0xF1EB1480 give 0xF1EB1480, and bits
    // 0x01EB1480 give the same; bits set in bits but outside the mask are dropped.
    return (word & ~mask) | (bits & mask);
}

// ---------------------------------------------------------------------------------------------
// The module graph.

constexpr uint8_t U = kPolarity_Unipolar;
// Single-letter polarity aliases keep the rows of kGraph short.
constexpr uint8_t B = kPolarity_Bipolar;

// One row of the default routing, in the shape WriteConnection copies into a connection record:
// source slot and output port, destination slot and input, polarity, and the signed fixed-point
// amount.
struct GraphConnection
{
    uint8_t mSourceSlot;
    uint8_t mSourcePort;
    uint8_t mDestinationSlot;
    uint8_t mDestinationInput;
    uint8_t mPolarity;
    int16_t mAmount; // amount A, 16256 = 1.0
};

// Amounts are scaled so that kOne is full depth; kLfo1Cutoff is a quarter of it (4 × 4064 =
// 16256), and kLfoPitch times 12 is 16248, just short of kOne.
constexpr int16_t kOne = 16256;
constexpr int16_t kEnvelopePitch = 4741; // about 7/24
constexpr int16_t kLfoPitch = 1354;      // about 1/12
constexpr int16_t kLfo1Cutoff = 4064;

// The three oscillators feed the mixer, the mixer the filter, the filter the VCA (whose level
// follows ENV1). ENV1 reaches pitch and pulse width of oscillators 1 and 3, ENV2 those of
// oscillator 2 and the cutoff; LFO1 and the voice image of LFO2 (CV modulator 1) reach pitch and
// pulse width of all three oscillators and the cutoff; LFO1 through CV modulator 2 is a vibrato
// whose depth follows aftertouch; oscillator 1 can hard-sync oscillator 2.
// Ports by their modules' names; the mixer's audio inputs 0-2 and the key trigger's and the
// keyboard-follow transformer's single ports have no names of their own.
using Osc = SyloOscillator;
using Env = Envelope;
using Filter = MultiModeFilter;
using Cv = CVModulator;
using Kbd = Keyboard;
using Inputs = ProgInputs;

// Row i goes to connection i of the record. Rows 0 and 40 have amount 0, so the key trigger into
// the program LFO's gate and aftertouch into CV modulator 2's depth are routed but scaled to
// nothing until an amount is set. The unipolar rows are the keyboard gates and the envelope
// outputs; every other row is bipolar.
constexpr GraphConnection kGraph[kDefaultProgramConnectionCount] = {
    {kModuleSlot_KeyTrigg, 0, kModuleSlot_ProgramLfo, Lfo::kInputGate, B, 0}, // 0
    {kModuleSlot_Keyboard, Kbd::kOutputGate, kModuleSlot_Envelope1, Env::kInputGate, U, kOne}, // 1
    {kModuleSlot_Keyboard, Kbd::kOutputGate, kModuleSlot_Envelope2, Env::kInputGate, U, kOne}, // 2
    {kModuleSlot_Keyboard, Kbd::kOutputFirstZonePitch, kModuleSlot_Oscillator1, Osc::kInputKeyboardPitch, B, kOne}, // 3
    {kModuleSlot_Keyboard, Kbd::kOutputFirstZonePitch, kModuleSlot_Oscillator2, Osc::kInputKeyboardPitch, B, kOne}, // 4
    {kModuleSlot_Keyboard, Kbd::kOutputFirstZonePitch, kModuleSlot_Oscillator3, Osc::kInputKeyboardPitch, B, kOne}, // 5
    {kModuleSlot_Keyboard, Kbd::kOutputFirstZonePitch, kModuleSlot_KbdFollowTransformer, 0, B, kOne}, // 6
    {kModuleSlot_Envelope1, Env::kOutputControl, kModuleSlot_Vca, Vca::kInputAmplitude, U, kOne}, // 7
    {kModuleSlot_Envelope1, Env::kOutputControl, kModuleSlot_Oscillator1, Osc::kInputPulseWidth, U, kOne}, // 8
    {kModuleSlot_Envelope1, Env::kOutputControl, kModuleSlot_Oscillator1, Osc::kInputPitch, U, kEnvelopePitch}, // 9
    {kModuleSlot_Envelope1, Env::kOutputControl, kModuleSlot_Oscillator3, Osc::kInputPulseWidth, U, kOne}, // 10
    {kModuleSlot_Envelope1, Env::kOutputControl, kModuleSlot_Oscillator3, Osc::kInputPitch, U, kEnvelopePitch}, // 11
    {kModuleSlot_Envelope2, Env::kOutputControl, kModuleSlot_Oscillator2, Osc::kInputPulseWidth, U, kOne}, // 12
    {kModuleSlot_Envelope2, Env::kOutputControl, kModuleSlot_Oscillator2, Osc::kInputPitch, U, kEnvelopePitch}, // 13
    {kModuleSlot_Envelope2, Env::kOutputControl, kModuleSlot_MultiModeFilter, Filter::kInputCutoff, U, kOne}, // 14
    {kModuleSlot_Oscillator1, Osc::kOutputAudio, kModuleSlot_MiniMixer, 0, B, kOne}, // 15
    {kModuleSlot_Oscillator2, Osc::kOutputAudio, kModuleSlot_MiniMixer, 1, B, kOne}, // 16
    {kModuleSlot_Oscillator3, Osc::kOutputAudio, kModuleSlot_MiniMixer, 2, B, kOne}, // 17
    {kModuleSlot_MultiModeFilter, Filter::kOutputAudio, kModuleSlot_Vca, Vca::kInputAudio, B, kOne}, // 18
    {kModuleSlot_VoiceLfo, Lfo::kOutputControl, kModuleSlot_Oscillator1, Osc::kInputPulseWidth, B, kOne}, // 19
    {kModuleSlot_VoiceLfo, Lfo::kOutputControl, kModuleSlot_Oscillator1, Osc::kInputPitch, B, kLfoPitch}, // 20
    {kModuleSlot_VoiceLfo, Lfo::kOutputControl, kModuleSlot_Oscillator2, Osc::kInputPulseWidth, B, kOne}, // 21
    {kModuleSlot_VoiceLfo, Lfo::kOutputControl, kModuleSlot_Oscillator2, Osc::kInputPitch, B, kLfoPitch}, // 22
    {kModuleSlot_VoiceLfo, Lfo::kOutputControl, kModuleSlot_MultiModeFilter, Filter::kInputCutoff, B, kLfo1Cutoff}, // 23
    {kModuleSlot_ProgramLfo, Lfo::kOutputControl, kModuleSlot_CVModulator1, Cv::kInputSignal, B, kOne}, // 24
    {kModuleSlot_CVModulator1, Cv::kOutputControl, kModuleSlot_Oscillator1, Osc::kInputPulseWidth, B, kOne}, // 25
    {kModuleSlot_CVModulator1, Cv::kOutputControl, kModuleSlot_Oscillator1, Osc::kInputPitch, B, kLfoPitch}, // 26
    {kModuleSlot_CVModulator1, Cv::kOutputControl, kModuleSlot_Oscillator2, Osc::kInputPulseWidth, B, kOne}, // 27
    {kModuleSlot_CVModulator1, Cv::kOutputControl, kModuleSlot_Oscillator2, Osc::kInputPitch, B, kLfoPitch}, // 28
    {kModuleSlot_CVModulator1, Cv::kOutputControl, kModuleSlot_MultiModeFilter, Filter::kInputCutoff, B, kOne}, // 29
    {kModuleSlot_VoiceLfo, Lfo::kOutputControl, kModuleSlot_Oscillator3, Osc::kInputPulseWidth, B, kOne}, // 30
    {kModuleSlot_VoiceLfo, Lfo::kOutputControl, kModuleSlot_Oscillator3, Osc::kInputPitch, B, kLfoPitch}, // 31
    {kModuleSlot_CVModulator1, Cv::kOutputControl, kModuleSlot_Oscillator3, Osc::kInputPulseWidth, B, kOne}, // 32
    {kModuleSlot_CVModulator1, Cv::kOutputControl, kModuleSlot_Oscillator3, Osc::kInputPitch, B, kLfoPitch}, // 33
    {kModuleSlot_VoiceLfo, Lfo::kOutputControl, kModuleSlot_CVModulator2, Cv::kInputSignal, B, kOne}, // 34
    {kModuleSlot_CVModulator2, Cv::kOutputControl, kModuleSlot_Oscillator1, Osc::kInputPitch, B, kOne}, // 35
    {kModuleSlot_CVModulator2, Cv::kOutputControl, kModuleSlot_Oscillator2, Osc::kInputPitch, B, kOne}, // 36
    {kModuleSlot_CVModulator2, Cv::kOutputControl, kModuleSlot_Oscillator3, Osc::kInputPitch, B, kOne}, // 37
    {kModuleSlot_MiniMixer, 0, kModuleSlot_MultiModeFilter, Filter::kInputAudio, B, kOne}, // 38
    {kModuleSlot_Oscillator1, Osc::kOutputSync, kModuleSlot_Oscillator2, Osc::kInputSync, B, kOne}, // 39
    {kModuleSlot_ProgInputs, Inputs::kAftertouch, kModuleSlot_CVModulator2, Cv::kInputDepth, B, 0}, // 40
};

// Connection word of a graph connection: bits 0-2 the type of the source's output port, bits
// 4-5 polarity, bits 10-17 source slot, 18-25 source port; the flag (bit 3) and the sub-index
// (bits 6-9) are 0. Bits 26-31 keep what they hold.
constexpr uint32_t kConnectionWordMask = 0x03FFFFFFu;

// Builds the low 26 bits of the connection word. The source port's type is not stored in the
// table; it is looked up from the module kind that kModuleSlotTable gives the source slot, then
// clipped to the field width with kFieldMask. Polarity and the two source indices are shifted into
// place with the Connection constants.
uint32_t ConnectionWord(const GraphConnection& c)
{
    const uint32_t portType =
        static_cast<uint32_t>(ModuleOutputPortType(kModuleSlotTable[c.mSourceSlot].mKind, c.mSourcePort))
        & Connection::kFieldMask;
    return portType | (static_cast<uint32_t>(c.mPolarity) << Connection::kPolarityShift)
         | (static_cast<uint32_t>(c.mSourceSlot) << Connection::kSourceSlotShift)
         | (static_cast<uint32_t>(c.mSourcePort) << Connection::kSourcePortShift);
}

// Writes the connection word, the destination and the amounts (A = the amount, B = 0); the other
// bytes of the 24 keep what they hold.
void WriteConnection(ConnectionsParameters& record, int index, const GraphConnection& c)
{
    // The stored connection is raw bytes, so it is copied into a local Connection, edited there
    // and copied back; this read-modify-write is what lets the bytes and word bits this function
    // does not set survive.
    Connection connection;
    std::memcpy(&connection, record.mConnections[index], sizeof(connection));
    // Only bits 0-25 are replaced; bits 26-31 of the existing word are carried over unchanged.
    connection.mWord = (connection.mWord & ~kConnectionWordMask) | ConnectionWord(c);
    connection.mDestinationSlot = c.mDestinationSlot;
    connection.mDestinationInput = c.mDestinationInput;
    connection.mAmountA = c.mAmount;
    connection.mAmountB = 0;
    std::memcpy(record.mConnections[index], &connection, sizeof(connection));
}

// The memcpy calls above move sizeof(Connection) bytes into and out of one element of
// mConnections, so the two sizes must match or a copy would spill into the next connection or
// leave bytes unset.
static_assert(sizeof(Connection) == sizeof(ConnectionsParameters::mConnections[0]));

// ---------------------------------------------------------------------------------------------
// Records.

// Every record of the copy, checked to lie inside its area before anything is written.
struct Records
{
    // Zero-initialised, so any slot not reached by a failed Find holds nullptr.
    void* mSlot[kModuleSlotCount] = {};

    // Returns false at the first problem, so a partly filled table only ever goes with a false
    // result.
    bool Find(ProgramCopy& target)
    {
        if (target.mTop == nullptr || target.mBlock == nullptr)
            return false;
        for (int slot = 0; slot < kProgramBlockRecordCount; ++slot)
        {
            const uint64_t offset = target.mBlock->mRecordOffsets[slot];
            // A record must start past the block header, end inside the parameter block and be
            // 4-byte aligned; an offset of kProgramBlockHeaderBytes + 2 fails only the alignment
            // test, while an aligned one leaving fewer than ParameterRecordSize(slot) bytes before
            // the block's end fails the bounds test.
            if (offset < kProgramBlockHeaderBytes || offset + ParameterRecordSize(slot) > kProgramParameterBlockBytes
                || offset % 4 != 0)
                return false;
            mSlot[slot] = target.mBlock->Record(slot);
        }
        // Slots from kFirstTopModuleSlot up are resolved through the top area rather than through
        // the block's offset table.
        for (int slot = kFirstTopModuleSlot; slot < kModuleSlotCount; ++slot)
            mSlot[slot] = target.mTop->Record(slot);
        return true;
    }
    // Returns the pointer Find stored; meaningful only after Find has returned true.
    void* operator[](int slot) const { return mSlot[slot]; }
};

template <typename Record>
Record& RecordAt(const Records& r, int slot)
{
    // The caller must name the record type that belongs to the slot; the cast itself does not
    // check it.
    return *static_cast<Record*>(r[slot]);
}

template <typename T, size_t N>
void Fill(T (&words)[N], T value)
{
    // N is deduced from the array reference, so the whole array is filled; T is deduced from both
    // arguments, so the value must match the element type exactly, hence literals such as 0u and
    // 0.0f at the call sites.
    std::fill(words, words + N, value);
}

void WriteTopRecords(const Records& r)
{
    auto& levels = RecordAt<GlobalKernelLevelsParameters>(r, kModuleSlot_GlobalKernelLevels);
    levels.mLevels[0] = 0.0f;
    levels.mLevels[1] = 1.0f;
    levels.mLevels[2] = 1.0f;

    auto& settings = RecordAt<GlobalKernelSettingsParameters>(r, kModuleSlot_GlobalKernelSettings);
    settings.mTempo = 120.0f;
    settings.mTuningRatio = 1.0f;
    settings.mReserved6 = 0;
    settings.mTransposition = 0;
    settings.mFollowHostTempo = 0;
    Fill(settings.mWords9To11, 0u);

    auto& zones = RecordAt<ZonesConfigParameters>(r, kModuleSlot_ZonesConfig);
    // The zone word here, like the voice and bend words below, is written whole, so unlike the
    // masked program-record words none of its earlier bits survive.
    zones.mZoneWord = 0x7F7F0001u;
    zones.mReserved11 = 0;

    auto& multi = RecordAt<MultiParameters>(r, kModuleSlot_Multi);
    multi.mVoiceWord = 0x01400100u; // play mode 1, 32 voices
    multi.mBendWord = 0x05000000u;  // pitch bend on, range 2 semitones
    multi.mReserved10 = 1.0f;
}

void WriteProgramRecords(const Records& r)
{
    // Flags: single trigger, glide, glide mode and bits 0-2 off; the top nibble kept.
    auto& header = RecordAt<ProgramHeaderParameters>(r, kModuleSlot_ProgramHeader);
    // With a stored value of 0xA0000000 the result is 0xA1EB1480; only the top four bits can
    // differ between copies.
    header.mFlags = WithMaskedBits(header.mFlags, 0x0FFFFFFFu, 0x01EB1480u);
    header.mGlideTime = 0.0f;
    header.mOscillatorSpread = 0.0f;
    header.mVcaSpread = 0.0f;
    header.mBendOffset = 0.0f;
    header.mSecondBendOffset = 0.0f;

    auto& inputs = RecordAt<ProgInputsParameters>(r, kModuleSlot_ProgInputs);
    inputs.mModeWord = 0x80000000u;
    inputs.mModWheel = 0.0f;
    inputs.mPitchBend = 0.5f;
    inputs.mAftertouch = 0.0f;
    inputs.mSpareControl = 0.0f;

    auto& output = RecordAt<SynthOutputParameters>(r, kModuleSlot_SynthOutput);
    output.mOutputGain = 1.0f;
    // Only the low four bits are cleared; the other flag bits keep their stored values.
    output.mFlags = WithMaskedBits(output.mFlags, 0xFu, 0); // limiter and clip off

    // Four zones: notes 0-127, reference note 69, pitch bend added, soft knee off; slope 1.0.
    auto& keyboard = RecordAt<KeyboardParameters>(r, kModuleSlot_Keyboard);
    keyboard.mReserved4 = 0;
    keyboard.mReserved5 = 0;
    keyboard.mReserved6 = 0;
    for (KeyboardParameters::Zone& zone : keyboard.mZones)
    {
        // Bits 26-31 of each zone word are kept; every zone in the array gets the same low bits,
        // slope and lower slope.
        zone.mZoneWord = WithMaskedBits(zone.mZoneWord, 0x03FFFFFFu, 0x01457F00u);
        zone.mSlope = 1.0f;
        zone.mLowerSlope = FloatOfBits(0x3B727BB3u); // 0.0037
    }

    // Arpeggiator off, not synced, mode "UP", octave field 2, hold off.
    auto& arpeggio = RecordAt<ArpeggioParameters>(r, kModuleSlot_Arpeggio);
    arpeggio.mSyncedRate = 0.0f;
    arpeggio.mFreeRate = 0.0f;
    // Bits 12 and up of the arpeggio flags are kept; within the low twelve, 0x040 sets bit 6
    // alone.
    arpeggio.mFlags = WithMaskedBits(arpeggio.mFlags, 0xFFFu, 0x040u);

    // The three oscillators get identical records, so any difference between them in the patch
    // comes from the routing in kGraph, such as oscillator 1's sync into oscillator 2 and the
    // split of envelope sources.
    for (int slot : {kModuleSlot_Oscillator1, kModuleSlot_Oscillator2, kModuleSlot_Oscillator3})
    {
        auto& osc = RecordAt<SyloOscillatorParameters>(r, slot);
        osc.mPulseWidth = 0.5f;
        osc.mOctaveSemitones = 0.0f;
        osc.mFineRatio = 1.0f;
        osc.mSemitoneRatio = 0.0f;
        osc.mMix = -1.0f;
        osc.mWaveform = 0;
        osc.mHardSync = 0;
        osc.mBaseFrequency = 440.0f;
    }

    for (int slot : {kModuleSlot_CVModulator1, kModuleSlot_CVModulator2})
    {
        auto& cv = RecordAt<CVModulatorParameters>(r, slot);
        cv.mScale = 1.0f;
        cv.mOffset = 0.5f;
        cv.mBias = 0.5f;
        cv.mFadeRate = 0.0f;
    }

    // Both envelopes get the same shape; they differ only in what kGraph connects them to.
    for (int slot : {kModuleSlot_Envelope1, kModuleSlot_Envelope2})
    {
        auto& env = RecordAt<EnvelopeParameters>(r, slot);
        env.mMode = 0;
        env.mAttack = 0.0f;
        env.mDecay = 0.1f;
        env.mRelease = 0.2f;
        env.mSustain = 0.7f;
        env.mAttackCurve = FloatOfBits(0x3FD78D50u); // 1.684
        env.mBreakLevel = 1.0f;
        env.mBreakTime = 0.0f;
        env.mInverted = 0;
        env.mReleaseCurve = FloatOfBits(0x404E630Bu); // 3.2248
        env.mDelay = 0.0f;
        env.mNoSustain = 0;
        env.mDecayCurve = FloatOfBits(0x40410625u); // 3.016
    }

    auto& vca = RecordAt<VcaParameters>(r, kModuleSlot_Vca);
    vca.mLevel = 1.0f;
    vca.mPan = 0.0f;
    Fill(vca.mWords6To9, 0u);
    vca.mOn = 1;

    // Inputs 0-2 carry the three oscillators; 3 and 4 are silent.
    auto& mixer = RecordAt<MiniMixerParameters>(r, kModuleSlot_MiniMixer);
    mixer.mLevels[0] = 1.0f;
    mixer.mLevels[1] = 1.0f;
    mixer.mLevels[2] = 1.0f;
    mixer.mLevels[3] = 0.0f;
    mixer.mLevels[4] = 0.0f;

    // Both LFOs share one setup except mFreeRun; the low 16 bits of mReserved13 are cleared and
    // its upper half kept.
    for (int slot : {kModuleSlot_VoiceLfo, kModuleSlot_ProgramLfo})
    {
        auto& lfo = RecordAt<LfoParameters>(r, slot);
        lfo.mReserved4 = -1;
        lfo.mWaveform = Lfo::kSine;
        lfo.mTempoSync = 0;
        lfo.mFreeRun = slot == kModuleSlot_ProgramLfo ? 1 : 0; // LFO2 only
        lfo.mRate = 10.0f;                                      // Hz
        lfo.mSyncRatio = 0.0f;
        lfo.mReserved10 = 0.5f;
        lfo.mFadeDelay = 0.0f;
        lfo.mFadeTime = 0.0f;
        lfo.mReserved13 = WithMaskedBits(lfo.mReserved13, 0xFFFFu, 0);
    }

    auto& distortion = RecordAt<DistortionParameters>(r, kModuleSlot_Distortion);
    distortion.mDrive = 0.0f;
    distortion.mDamping = 1.0f;
    distortion.mMode = 4;
    distortion.mDryWet = 1.0f;
    distortion.mOutputGain = 1.0f;

    auto& chorus = RecordAt<ChorusParameters>(r, kModuleSlot_Chorus);
    chorus.mReserved4 = 0;
    chorus.mDryWet = 1.0f;
    chorus.mRate = 0.0f;
    chorus.mSyncFactor = 0.0f;
    chorus.mDepth = 0.0f;
    chorus.mShape = 0;
    chorus.mFeedback = 0.0f;
    chorus.mReserved11 = 0;
    chorus.mSpread = 0.0f;
    chorus.mOutputShaping = 1.0f;
    chorus.mBaseDelay = 0.0f;
    chorus.mTempoSync = 0;

    auto& delay = RecordAt<DelayParameters>(r, kModuleSlot_Delay);
    Fill(delay.mTime, 0.0f);
    Fill(delay.mSyncFactor, 0.0f);
    Fill(delay.mFeedback, 0.0f);
    delay.mDamping = 0.0f;
    delay.mLink = 0;
    delay.mTempoSync = 0;
    delay.mPingPong = 0;
    delay.mDryWet = 1.0f;

    auto& filter = RecordAt<MultiModeFilterParameters>(r, kModuleSlot_MultiModeFilter);
    filter.mCutoff = 15000.0f; // Hz
    filter.mResonance = 0.0f;
    filter.mMorph = 0.0f;
    filter.mFilterSwitch = 0;

    // Voice programmer: everything off, and no board chosen by any voice.
    auto& modulator = RecordAt<VoiceModulatorParameters>(r, kModuleSlot_VoiceModulator);
    // Each board is an inner array, so Fill is applied per board to zero every value.
    for (auto& board : modulator.mValues)
        Fill(board, 0.0f);
    modulator.mOn = 0;
    modulator.mPlayingMode = 0;
    Fill(modulator.mBoardOn, 0);
    Fill(modulator.mRowOn, 0);
    modulator.mCursorWord = 0x80000000u;
    Fill(modulator.mVoiceBoard, -1);
    Fill(modulator.mBoardUseCount, 0);

    // Keyboard follow: switch, output switches and all curves off.
    auto& kbdFollow = RecordAt<KbdFollowTransformerParameters>(r, kModuleSlot_KbdFollowTransformer);
    kbdFollow.mOn = 0;
    Fill(kbdFollow.mOutputOn, 0);
    for (auto& curve : kbdFollow.mCurves)
        Fill(curve, 0.0f);

    // Same requirement as RecordAt: the connections slot must hold a ConnectionsParameters record.
    ConnectionsParameters& connections = *static_cast<ConnectionsParameters*>(r[kModuleSlot_Connections]);
    // Each call touches only connection i, so the descending order does not change the result;
    // connections at kDefaultProgramConnectionCount and beyond are not written and keep their
    // previous contents.
    for (int i = kDefaultProgramConnectionCount - 1; i >= 0; --i)
        WriteConnection(connections, i, kGraph[i]);
}

// FloatOfBits and every 32-bit mask in this file rely on these four-byte sizes.
static_assert(sizeof(float) == 4 && sizeof(uint32_t) == 4);
// Guarantees that every index written by the connection loop lies inside the record's connection
// array.
static_assert(kDefaultProgramConnectionCount < ConnectionsParameters::kMaxConnections);
} // namespace

bool SyloLumoPresetGenerator::GenerateProgram(ProgramCopy& target)
{
    // Find runs before any write, so a copy with a null area or a bad offset makes this return
    // false with its memory left exactly as it was.
    Records records;
    if (!SYLO_ASSERT(records.Find(target)))
        return false;
    // Top records go first, then the program block; neither writer can fail once Find has
    // succeeded, so reaching this point always ends in true.
    WriteTopRecords(records);
    WriteProgramRecords(records);
    return true;
}
} // namespace Sylo
