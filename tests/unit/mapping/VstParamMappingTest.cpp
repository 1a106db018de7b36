// Host-visible parameters: the command words that each mapping queues, byte for byte, and the
// compound mappings that read other parameters' stored values.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "SharedSources/SyloReportTexts.h"
#include "tests/support/AssertCapture.h"
#include "src/StaticLib/SyloParamIds.h"
#include "tests/unit/mapping/MappingRig.h"

#include <gtest/gtest.h>

#include <limits>

#include <stdexcept>
#include <string>

namespace Sylo
{
namespace
{
using namespace TestSupport;
using namespace SyloParamIds;

// The records whose words the cases name.
using OscR = SyloOscillatorParameters;
using EnvR = EnvelopeParameters;
using LfoR = LfoParameters;
using FilterR = MultiModeFilterParameters;
using KbdFollowR = KbdFollowTransformerParameters;
using VoiceModR = VoiceModulatorParameters;
using ChorusR = ChorusParameters;
using DelayR = DelayParameters;
using DistortionR = DistortionParameters;
using OutputR = SynthOutputParameters;
using HeaderR = ProgramHeaderParameters;
using InputsR = ProgInputsParameters;
using ArpR = ArpeggioParameters;
using SettingsR = GlobalKernelSettingsParameters;

// SetModuleParams with one field: module slot, record word, value. Top-level modules (slots 27-31)
// are addressed with program slot number 0, the others with the one program slot, 1.
Words Module1(ModuleSlot moduleSlot, uint32_t field, uint32_t value)
{
    const uint32_t programSlot = moduleSlot >= kFirstTopModuleSlot ? 0u : 1u;
    // Word 0 packs the 0xD4 command in the low byte, the program slot in byte 1, the module slot
    // in byte 2 and 1 in the top byte. In the coarse-tuning test below, a two-field record reads
    // 0x020C01D4 and packs its field numbers 7 and 11 into word 1 as 0x0B07, so the top byte
    // counts fields. Module1 always sends one field and ends with a zero word.
    return {0xD4u | (programSlot << 8) | (static_cast<uint32_t>(moduleSlot) << 16) | (1u << 24), field, value, 0u};
}
// Option commands have a fixed header and no trailing zero word. The option number picks the
// switch: the table uses 0 for chorus, 1 for overdrive, 2 for delay and 3 for sustain.
Words Option(uint32_t option, uint32_t value) { return {0x000C01D3u, option, value}; }

// One table row: the mapping is fed the plain value directly, so no normalised-to-plain curve is
// involved, and the expected words are compared in order.
struct VstCase
{
    // Becomes the suffix of the generated test name, so each row needs a unique name made only of
    // letters, digits and underscores.
    const char* mName;
    ParamId mId;
    LumoParamValue mPlain;
    // An empty list means the mapping must queue nothing, as for the MIDI controller helpers and
    // an id past the table.
    std::vector<Words> mExpected;
};

class VstTableTest : public ::testing::TestWithParam<VstCase>
{
};

// Each row gets a fresh rig, so earlier rows leave no stored values that compound mappings could
// read.
TEST_P(VstTableTest, QueuesExactlyTheseWordsOnTheHostQueue)
{
    MappingRig rig;
    const VstCase& c = GetParam();
    const int sent = rig.mMapper->MapVstParam(c.mId, c.mPlain);
    // The count MapVstParam returns must match the number of messages it actually queued.
    EXPECT_EQ(sent, static_cast<int>(c.mExpected.size()));
    EXPECT_EQ(rig.DrainVst(), c.mExpected);
    // A host parameter must never write to the queue that internal parameters use.
    EXPECT_TRUE(rig.DrainInternal().empty());
}

// Several rows check conversions rather than copies. Sub waveform index 0 is sent as 3, and LFO2
// index 1 as 0. Env2 Decay writes both decay and release. Sustain 0 dB becomes gain 1.0. Filter
// mode switches at 0.0875. Fade-in goes from ms to s. Retrig is inverted into free-run. Transpose
// index 26 becomes +2. Pitch bend 0.75 becomes 0.25. The arpeggiator rate 0.5 becomes 7.5.
INSTANTIATE_TEST_SUITE_P(
    Table, VstTableTest,
    ::testing::Values(
        VstCase{"Vco1PulseWidth", kVco1Pw, PlainF(0.25f),
                {Module1(kModuleSlot_Oscillator1, SYLO_RECORD_WORD(OscR, mPulseWidth), Bits(0.25f))}},
        VstCase{"Vco2PulseWidth", kVco2Pw, PlainF(0.75f),
                {Module1(kModuleSlot_Oscillator2, SYLO_RECORD_WORD(OscR, mPulseWidth), Bits(0.75f))}},
        VstCase{"SubPulseWidth", kSubOscPulseWidth, PlainF(0.5f),
                {Module1(kModuleSlot_Oscillator3, SYLO_RECORD_WORD(OscR, mPulseWidth), Bits(0.5f))}},
        VstCase{"Vco1Mix", kVco1Mix, PlainF(-0.5f),
                {Module1(kModuleSlot_Oscillator1, SYLO_RECORD_WORD(OscR, mMix), Bits(-0.5f))}},
        VstCase{"HardSync", kVcoHardSync, PlainI(1),
                {Module1(kModuleSlot_Oscillator2, SYLO_RECORD_WORD(OscR, mHardSync), 1)}},
        VstCase{"SubWaveSin", kSubOscWaveshape, PlainI(0),
                {Module1(kModuleSlot_Oscillator3, SYLO_RECORD_WORD(OscR, mWaveform), 3)}},
        VstCase{"SubWaveSqr", kSubOscWaveshape, PlainI(2),
                {Module1(kModuleSlot_Oscillator3, SYLO_RECORD_WORD(OscR, mWaveform), 2)}},
        VstCase{"Env1Attack", kEnv1Attack, PlainF(250.0f),
                {Module1(kModuleSlot_Envelope1, SYLO_RECORD_WORD(EnvR, mAttack), Bits(250.0f))}},
        VstCase{"Env2Decay", kEnv2Decay, PlainF(500.0f),
                {Module1(kModuleSlot_Envelope2, SYLO_RECORD_WORD(EnvR, mDecay), Bits(500.0f)),
                 Module1(kModuleSlot_Envelope2, SYLO_RECORD_WORD(EnvR, mRelease), Bits(500.0f))}},
        VstCase{"Env1SustainZeroDb", kEnv1Sustain, PlainF(0.0f),
                {Module1(kModuleSlot_Envelope1, SYLO_RECORD_WORD(EnvR, mSustain), Bits(1.0f))}},
        VstCase{"VcfFreq", kVcfFreq, PlainF(1000.0f),
                {Module1(kModuleSlot_MultiModeFilter, SYLO_RECORD_WORD(FilterR, mCutoff), Bits(1000.0f))}},
        VstCase{"VcfRes", kVcfRes, PlainF(0.3f),
                {Module1(kModuleSlot_MultiModeFilter, SYLO_RECORD_WORD(FilterR, mResonance), Bits(0.3f))}},
        VstCase{"VcfModeBandPass", kVcfMode, PlainF(0.0874f),
                {Module1(kModuleSlot_MultiModeFilter, SYLO_RECORD_WORD(FilterR, mFilterSwitch), 0),
                 Module1(kModuleSlot_MultiModeFilter, SYLO_RECORD_WORD(FilterR, mMorph), Bits(0.0f))}},
        VstCase{"VcfModeLowPass", kVcfMode, PlainF(0.0875f),
                {Module1(kModuleSlot_MultiModeFilter, SYLO_RECORD_WORD(FilterR, mFilterSwitch), 1),
                 Module1(kModuleSlot_MultiModeFilter, SYLO_RECORD_WORD(FilterR, mMorph), Bits(0.0f))}},
        VstCase{"VcfModeLowPassEdge", kVcfMode, PlainF(0.175f),
                {Module1(kModuleSlot_MultiModeFilter, SYLO_RECORD_WORD(FilterR, mFilterSwitch), 1),
                 Module1(kModuleSlot_MultiModeFilter, SYLO_RECORD_WORD(FilterR, mMorph), Bits(0.0f))}},
        VstCase{"VcfModeHighPass", kVcfMode, PlainF(1.0f),
                {Module1(kModuleSlot_MultiModeFilter, SYLO_RECORD_WORD(FilterR, mFilterSwitch), 1),
                 Module1(kModuleSlot_MultiModeFilter, SYLO_RECORD_WORD(FilterR, mMorph), Bits(0.825f * 1.2121212f))}},
        VstCase{"Lfo1Freq", kLfo1Freq, PlainF(2.5f),
                {Module1(kModuleSlot_VoiceLfo, SYLO_RECORD_WORD(LfoR, mRate), Bits(2.5f))}},
        VstCase{"Lfo2Sync", kLfo2Sync, PlainI(1),
                {Module1(kModuleSlot_ProgramLfo, SYLO_RECORD_WORD(LfoR, mTempoSync), 1)}},
        VstCase{"Lfo2WaveSin", kLfo2Waveshape, PlainI(0),
                {Module1(kModuleSlot_ProgramLfo, SYLO_RECORD_WORD(LfoR, mWaveform), 2)}},
        VstCase{"Lfo2WaveSaw", kLfo2Waveshape, PlainI(1),
                {Module1(kModuleSlot_ProgramLfo, SYLO_RECORD_WORD(LfoR, mWaveform), 0)}},
        VstCase{"Lfo2FadeIn", kLfo2FadeIn, PlainF(2000.0f),
                {Module1(kModuleSlot_ProgramLfo, SYLO_RECORD_WORD(LfoR, mFadeTime), Bits(2000.0f * 0.001f))}},
        VstCase{"Lfo2RetrigOn", kLfo2Retrig, PlainI(0),
                {Module1(kModuleSlot_ProgramLfo, SYLO_RECORD_WORD(LfoR, mFreeRun), 1)}},
        VstCase{"Lfo2RetrigOff", kLfo2Retrig, PlainI(1),
                {Module1(kModuleSlot_ProgramLfo, SYLO_RECORD_WORD(LfoR, mFreeRun), 0)}},
        VstCase{"TransposeUp2", kTranspose, PlainI(26),
                {Module1(kModuleSlot_GlobalKernelSettings, SYLO_RECORD_WORD(SettingsR, mTransposition), 2)}},
        VstCase{"TransposeDown24", kTranspose, PlainI(0),
                {Module1(kModuleSlot_GlobalKernelSettings, SYLO_RECORD_WORD(SettingsR, mTransposition), static_cast<uint32_t>(-24))}},
        VstCase{"PortamentoTime", kPortamentoTime, PlainF(120.0f),
                {Module1(kModuleSlot_ProgramHeader, SYLO_RECORD_WORD(HeaderR, mGlideTime), Bits(120.0f))}},
        VstCase{"ArpRate", kArpeggiatorRate, PlainF(0.5f),
                {Module1(kModuleSlot_Arpeggio, SYLO_RECORD_WORD(ArpR, mFreeRate), Bits(7.5f))}},
        VstCase{"OverdriveDrive", kOverdriveDrive, PlainF(0.5f),
                {Module1(kModuleSlot_Distortion, SYLO_RECORD_WORD(DistortionR, mDrive), Bits(0.5f))}},
        VstCase{"OverdriveDryWet", kOverdriveDryWet, PlainF(0.25f),
                {Module1(kModuleSlot_Distortion, SYLO_RECORD_WORD(DistortionR, mDryWet), Bits(0.25f))}},
        VstCase{"OverdriveDamping", kOverdriveDamping, PlainF(0.5f),
                {Module1(kModuleSlot_Distortion, SYLO_RECORD_WORD(DistortionR, mDamping), Bits(0.5f))}},
        VstCase{"OverdriveOn", kOverdriveOnOff, PlainI(1), {Option(1, 1)}},
        VstCase{"ChorusOff", kChorusOnOff, PlainI(0), {Option(0, 0)}},
        VstCase{"DelayOn", kDelayOnOff, PlainI(1), {Option(2, 1)}},
        VstCase{"SustainOn", kSustain, PlainI(1), {Option(3, 1)}},
        VstCase{"ChorusRate", kChorusRate, PlainF(0.8f),
                {Module1(kModuleSlot_Chorus, SYLO_RECORD_WORD(ChorusR, mRate), Bits(0.8f))}},
        VstCase{"ChorusFeedback", kChorusFeedback, PlainF(0.2f),
                {Module1(kModuleSlot_Chorus, SYLO_RECORD_WORD(ChorusR, mFeedback), Bits(0.2f))}},
        VstCase{"ChorusShape", kChorusShape, PlainI(1),
                {Module1(kModuleSlot_Chorus, SYLO_RECORD_WORD(ChorusR, mShape), 1)}},
        VstCase{"DelayFeedbackRight", kDelayFeedbackRight, PlainF(0.4f),
                {Module1(kModuleSlot_Delay, SYLO_RECORD_WORD(DelayR, mFeedback[1]), Bits(0.4f))}},
        VstCase{"DelayDryWet", kDelayDryWet, PlainF(0.3f),
                {Module1(kModuleSlot_Delay, SYLO_RECORD_WORD(DelayR, mDryWet), Bits(0.3f))}},
        VstCase{"DelayPingPong", kDelayPingPong, PlainI(1),
                {Module1(kModuleSlot_Delay, SYLO_RECORD_WORD(DelayR, mPingPong), 1)}},
        VstCase{"DelayLink", kDelayLink, PlainI(1), {Module1(kModuleSlot_Delay, SYLO_RECORD_WORD(DelayR, mLink), 1)}},
        VstCase{"BoardOn", kFirstBoardOnOff + 1, PlainI(1),
                {Module1(kModuleSlot_VoiceModulator, SYLO_RECORD_WORD(VoiceModR, mBoardOn[1]), 1)}},
        VstCase{"PlayingModeRandom", kPlayingModes, PlainI(3),
                {Module1(kModuleSlot_VoiceModulator, SYLO_RECORD_WORD(VoiceModR, mPlayingMode), 5)}},
        VstCase{"PlayingModeReassign", kPlayingModes, PlainI(4),
                {Module1(kModuleSlot_VoiceModulator, SYLO_RECORD_WORD(VoiceModR, mPlayingMode), 3)}},
        VstCase{"VoiceProgrammerOn", kVoiceProgrammerOnOff, PlainI(1),
                {Module1(kModuleSlot_VoiceModulator, SYLO_RECORD_WORD(VoiceModR, mOn), 1)}},
        VstCase{"KbdFollowOff", kKbdFollowOnOff, PlainI(0),
                {Module1(kModuleSlot_KbdFollowTransformer, SYLO_RECORD_WORD(KbdFollowR, mOn), 0)}},
        VstCase{"PitchBendUp", kPitchBend, PlainF(0.75f),
                {Module1(kModuleSlot_ProgInputs, SYLO_RECORD_WORD(InputsR, mPitchBend), Bits(0.25f))}},
        VstCase{"ModWheel", kModWheel, PlainF(1.0f),
                {Module1(kModuleSlot_ProgInputs, SYLO_RECORD_WORD(InputsR, mModWheel), Bits(0.5f))}},
        VstCase{"Aftertouch", kAftertouch, PlainF(0.0f),
                {Module1(kModuleSlot_ProgInputs, SYLO_RECORD_WORD(InputsR, mAftertouch), Bits(-0.5f))}},
        VstCase{"AllSoundsOff", kAllSoundsOff, PlainF(0.0f), {Words{49u}}},
        VstCase{"AllNotesOff", kAllNotesOff, PlainF(1.0f), {Words{49u}}},
        VstCase{"MidiCcHelperFirst", kFirstMidiCcHelper, PlainF(0.5f), {}},
        VstCase{"MidiCcHelperLast", kFirstMidiCcHelper + 127, PlainF(0.5f), {}},
        VstCase{"BeyondTheTable", VstParamIds::kNumParams, PlainF(0.5f), {}}),
    [](const ::testing::TestParamInfo<VstCase>& info) { return std::string(info.param.mName); });

// Fixture for the mappings whose result depends on other parameters' stored values or on the
// sample rate.
class VstMappingTest : public ::testing::Test
{
protected:
    // Gives each test its own mapper, host and internal queues, and kernel globals, starting at
    // 44100 Hz.
    MappingRig mRig;
    Sylo2LumoParamMapper& M() { return *mRig.mMapper; }
};

TEST_F(VstMappingTest, BypassSilencesTheOutputAndMasterVolumeFollowsWhenItIsOff)
{
    // The comparison is exact, so the dB-to-gain conversion must give exactly 1.0 at 0 dB.
    M().MapVstParam(kMasterVolume, PlainF(0.0f));
    EXPECT_EQ(mRig.DrainVst(), std::vector<Words>{Module1(kModuleSlot_SynthOutput, SYLO_RECORD_WORD(OutputR, mOutputGain), Bits(1.0f))}); // 0 dB is exactly 1.0

    // Bypass on overrides the volume and sends an output gain of 0.
    M().MapVstParam(kBypass, PlainI(1));
    EXPECT_EQ(mRig.DrainVst(), std::vector<Words>{Module1(kModuleSlot_SynthOutput, SYLO_RECORD_WORD(OutputR, mOutputGain), Bits(0.0f))});
    // A volume change while bypassed still queues one message, but with gain 0. The new dB value
    // is stored for later.
    M().MapVstParam(kMasterVolume, PlainF(-6.0f)); // still bypassed
    EXPECT_EQ(mRig.DrainVst(), std::vector<Words>{Module1(kModuleSlot_SynthOutput, SYLO_RECORD_WORD(OutputR, mOutputGain), Bits(0.0f))});

    // Bypass off resends the gain from the stored -6 dB: 10^(-6/20) ≈ 0.501187.
    M().MapVstParam(kBypass, PlainI(0));
    const auto words = mRig.DrainVst();
    ASSERT_EQ(words.size(), 1u);
    EXPECT_NEAR(FloatOf(words[0][2]), 0.501187f, 1e-5f);
}

TEST_F(VstMappingTest, CoarseTuningSetsSemitoneAndOctaveAndCarriesTheSubOscillator)
{
    // One case: the coarse index, the sub-octave menu index, and the octaves expected for VCO1 and
    // the sub-oscillator.
    struct Case
    {
        int32_t mCoarse;
        int32_t mSubOctaveIndex;
        float mOctave, mSubOctave;
    };
    // Index 24 is 0 semitones (octave 5, semitone 9 = A); the sub-oscillator sits one or two
    // octaves below and never below octave 0.
    for (const Case& c : {Case{24, 1, 5, 4}, Case{0, 0, 3, 1}, Case{48, 0, 7, 5}, Case{0, 1, 3, 2}})
    {
        // The sub-octave index is set first, and its words are dropped. The coarse change must
        // then read the stored index to place the sub-oscillator. Index 0 sits two octaves below
        // and index 1 one octave below: coarse 24 with index 1 gives 5 and 4.
        M().MapVstParam(kSubOscOctave, PlainI(c.mSubOctaveIndex));
        mRig.DrainVst();
        // Each coarse change sends exactly four records, whatever the sub-octave setting.
        EXPECT_EQ(M().MapVstParam(kVco1FreqCoarse, PlainI(c.mCoarse)), 4);
        const auto words = mRig.DrainVst();
        ASSERT_EQ(words.size(), 4u);
        // VCO1 semitone (fields 7 and 11), VCO1 octave (5, 11), sub octave, sub semitone.
        EXPECT_EQ(words[0][0], 0x020C01D4u);
        EXPECT_EQ(words[0][1], 0x0B07u);
        EXPECT_EQ(words[1][1], 0x0B05u);
        // Octaves are sent in semitones. Coarse 0 is 24 semitones below index 24, which drops
        // octave 5 to 3, so the value is 36.
        EXPECT_EQ(FloatOf(words[1][2]), c.mOctave * 12.0f) << c.mCoarse;
        // Slot 0x0E is the sub-oscillator, the same slot the modulation tests address as "sub
        // pitch".
        EXPECT_EQ(words[2][0], 0x020E01D4u);
        EXPECT_EQ(FloatOf(words[2][2]), c.mSubOctave * 12.0f) << c.mCoarse << " " << c.mSubOctaveIndex;
        EXPECT_EQ(words[3][1], 0x0B07u);
    }
}

TEST_F(VstMappingTest, CoarseIndex24PlaysA440OnVco1)
{
    // Fine tune is zeroed first, so the base frequency depends only on the coarse index.
    M().MapVstParam(kVco1FreqFine, PlainF(0.0f));
    mRig.DrainVst();
    M().MapVstParam(kVco1FreqCoarse, PlainI(24));
    const auto words = mRig.DrainVst();
    // The VCO1 octave record carries the recomputed base frequency in its second value.
    ASSERT_EQ(words.size(), 4u);
    // The frequency is word 3 of the octave record, after its semitone value.
    EXPECT_NEAR(FloatOf(words[1][3]), 440.0f, 0.01f);
}

TEST_F(VstMappingTest, Vco1ModulationSplitsTheAmountIntoPitchAndPulseWidth)
{
    // Source menu: all twelve connections, the chosen source's with their values.
    M().MapVstParam(kVco1ModAmount, PlainF(0.0f));
    // Choosing a source resends all twelve connections: four for each of the three sources.
    EXPECT_EQ(M().MapVstParam(kVco1ModSource, PlainI(0)), 12);
    mRig.DrainVst();

    // An amount change sends only the chosen source's four connections.
    EXPECT_EQ(M().MapVstParam(kVco1ModAmount, PlainF(-0.5f)), 4);
    // A negative amount goes to pitch, scaled by 7/24 for ENV1 against the full scale 16256: 0.5 ×
    // 7/24 × 16256 = 2370.67, which truncates to 2370.
    const int16_t envNegative = static_cast<int16_t>(static_cast<int32_t>(0.5f * (7.0f / 24.0f) * 16256.0f));
    // The amount sits above the low 8 bits of word 3.
    const uint32_t neg = static_cast<uint32_t>(static_cast<int32_t>(envNegative)) << 8;
    // Word 2 packs the source slot, port, destination slot and input from the low byte up. Input 0
    // is pitch and input 2 is pulse width.
    const std::vector<Words> expected = {
        {0x001000D3u, 0x101u, 0x000C0001u, neg},  // ENV1 -> VCO1 pitch
        {0x001000D3u, 0x101u, 0x020C0001u, 0u},   // ENV1 -> VCO1 pulse width
        {0x001000D3u, 0x101u, 0x000E0001u, neg},  // ENV1 -> sub pitch
        {0x001000D3u, 0x101u, 0x020E0001u, 0u},   // ENV1 -> sub pulse width
    };
    EXPECT_EQ(mRig.DrainVst(), expected);

    M().MapVstParam(kVco1ModAmount, PlainF(0.5f));
    const auto positive = mRig.DrainVst();
    ASSERT_EQ(positive.size(), 4u);
    EXPECT_EQ(positive[0][3], 0u);
    // A positive amount goes to pulse width at full scale: 0.5 × 16256 = 8128, and pitch gets 0.
    EXPECT_EQ(positive[1][3], 8128u << 8);

    // LFO1: the negative scale is 1/12; the other sources are sent with 0.
    M().MapVstParam(kVco1ModAmount, PlainF(-0.5f));
    mRig.DrainVst();
    EXPECT_EQ(M().MapVstParam(kVco1ModSource, PlainI(1)), 12);
    const auto all = mRig.DrainVst();
    ASSERT_EQ(all.size(), 12u);
    // LFO1's negative scale is 1/12: 0.5 × 16256 / 12 = 677.3, which truncates to 677.
    const int32_t lfoNegative = static_cast<int16_t>(static_cast<int32_t>(0.5f * (1.0f / 12.0f) * 16256.0f));
    for (int i = 0; i < 12; ++i)
    {
        const uint32_t sourceSlot = all[i][2] & 0xFF;
        // Connections come in source order: ENV1 (slot 1), LFO1 (slot 4), then slot 10.
        EXPECT_EQ(sourceSlot, (i < 4 ? 1u : i < 8 ? 4u : 10u)) << i;
        // Within each group of four, entries 0 and 2 are the pitch inputs, so only LFO1's entries
        // 4 and 6 carry the amount.
        const uint32_t expectedAmount = (i == 4 || i == 6) ? static_cast<uint32_t>(lfoNegative) << 8 : 0u;
        EXPECT_EQ(all[i][3], expectedAmount) << i;
    }
}

TEST_F(VstMappingTest, FilterModulationCarriesTheSignedAmountOfTheChosenSource)
{
    M().MapVstParam(kVcfModSource, PlainI(0));
    mRig.DrainVst();
    // Filter modulation has one connection per source, all to slot 6 input 1, and an amount change
    // sends all three.
    EXPECT_EQ(M().MapVstParam(kVcfModAmount, PlainF(-0.5f)), 3);
    // Unlike VCO1, the filter keeps the sign and full scale: -0.5 × 16256 = -8128, and -8128 << 8
    // reads 0xFFE04000.
    const std::vector<Words> expected = {
        {0x001000D3u, 0x101u, 0x01060002u, 0xFFE04000u}, // ENV2, -8128 sign-extended
        {0x001000D3u, 0x101u, 0x01060004u, 0u},          // LFO1
        {0x001000D3u, 0x101u, 0x0106000Au, 0u},          // LFO2's voice image
    };
    EXPECT_EQ(mRig.DrainVst(), expected);
}

TEST_F(VstMappingTest, RefusedIndicesRaiseTheirErrors)
{
    // Passes only if the mapping throws std::out_of_range with exactly the given report text.
    auto expectOutOfRange = [&](ParamId id, int32_t index, const char* text) {
        try
        {
            M().MapVstParam(id, PlainI(index));
            // Reached only when no exception was thrown.
            ADD_FAILURE() << id;
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ(e.what(), text);
        }
    };
    // Index 3 is past the three sources, -1 is below them, and 2 is past the two sub-octave
    // choices. An unknown playing mode has its own text.
    expectOutOfRange(kVco1ModSource, 3, ReportTexts::kCaseDoesNotExist);
    expectOutOfRange(kVcfModSource, -1, ReportTexts::kCaseDoesNotExist);
    expectOutOfRange(kSubOscOctave, 2, ReportTexts::kCaseDoesNotExist);
    expectOutOfRange(kPlayingModes, 6, ReportTexts::kPlayingModeUnknown);
}

TEST_F(VstMappingTest, DelayTimesAreResentInSamplesOfTheRateTheKernelRunsAt)
{
    // The conversion to samples uses the globals' rate, not a rate passed in.
    ASSERT_EQ(mRig.mGlobals.mSampleRate, 44100.0f);
    M().MapVstParam(kDelayTimeLeft, PlainF(500.0f));
    M().MapVstParam(kDelayTimeRight, PlainF(250.0f));
    auto words = mRig.DrainVst();
    ASSERT_EQ(words.size(), 2u);
    // 500 ms at 44100 Hz is 22050 samples.
    EXPECT_EQ(FloatOf(words[0][2]), 500.0f * 0.001f * 44100.0f);

    // Nothing to do while the rate stays.
    EXPECT_EQ(M().RefreshSampleRateDependentParams(), 0);

    mRig.mGlobals.SetRateFields(48000.0f);
    // At 48000 Hz both times are resent: 500 ms becomes 24000 samples and 250 ms becomes 12000.
    EXPECT_EQ(M().RefreshSampleRateDependentParams(), 2);
    words = mRig.DrainVst();
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], Module1(kModuleSlot_Delay, SYLO_RECORD_WORD(DelayR, mTime[0]), Bits(24000.0f)));
    EXPECT_EQ(words[1], Module1(kModuleSlot_Delay, SYLO_RECORD_WORD(DelayR, mTime[1]), Bits(12000.0f)));
    // Once resent at a rate, a second refresh at that rate has nothing left to send.
    EXPECT_EQ(M().RefreshSampleRateDependentParams(), 0);

    // A change of one delay time before the refresh leaves the other one to it.
    mRig.mGlobals.SetRateFields(96000.0f);
    // A direct change converts at the current rate (96000 Hz), so the refresh resends only the
    // right time.
    M().MapVstParam(kDelayTimeLeft, PlainF(100.0f));
    EXPECT_EQ(M().RefreshSampleRateDependentParams(), 1);
    words = mRig.DrainVst();
    ASSERT_EQ(words.size(), 2u);
    // Word 1 comes from the refresh: 250 ms at 96000 Hz is 24000 samples. Word 0 is the left
    // time's own message.
    EXPECT_EQ(words[1], Module1(kModuleSlot_Delay, SYLO_RECORD_WORD(DelayR, mTime[1]), Bits(24000.0f)));

    // A refresh whose messages could not be queued is tried again.
    mRig.mGlobals.SetRateFields(44100.0f);
    AudioThreadIOCommunicator::Queue& queue = mRig.mCommunicator.VstParamsToAudioFifo();
    std::vector<AudioThreadIOMessage*> taken;
    // Taking every free message leaves the refresh no room to queue.
    while (AudioThreadIOMessage* m = queue.TakeFreeItem())
        taken.push_back(m);
    {
        AssertCapture capture;
        // A full queue makes the mapper raise std::runtime_error. The pending rate change must
        // stay marked as not yet sent.
        EXPECT_THROW(M().RefreshSampleRateDependentParams(), std::runtime_error);
    }
    // The messages go back before the retry, otherwise it would fail again.
    for (AudioThreadIOMessage* m : taken)
        queue.GiveBackItem(m);
    // Both times are still pending at 44100 Hz, so the retry sends two.
    EXPECT_EQ(M().RefreshSampleRateDependentParams(), 2);
}

TEST_F(VstMappingTest, NormalisedValuesBecomeIndicesAndCurvedPlainValues)
{
    // Stepped: min(int(n x), n - 1).
    EXPECT_EQ(M().SetVstParamNormalized(kVco1FreqCoarse, 0.5f).i32, 24);
    EXPECT_EQ(M().SetVstParamNormalized(kVco1FreqCoarse, 1.0f).i32, 48);
    EXPECT_EQ(M().SetVstParamNormalized(kVco1FreqCoarse, 0.0f).i32, 0);
    // Continuous, linear curve: Master Tune 420..460.
    EXPECT_FLOAT_EQ(M().SetVstParamNormalized(kMasterTune, 1.0f).f32, 460.0f);
    // Linear from 420 to 460: 420 + 0.5 × 40 = 440.
    EXPECT_FLOAT_EQ(M().SetVstParamNormalized(kMasterTune, 0.5f).f32, 440.0f);
    // Master Volume's own curve puts 0 dB at 10/13.
    EXPECT_NEAR(M().SetVstParamNormalized(kMasterVolume, 10.0f / 13.0f).f32, 0.0f, 1e-3f);
    // Setting a normalised value stores it, so the index reads back 0 from the last call.
    EXPECT_EQ(M().GetVstIndex(kVco1FreqCoarse), 0);
}

TEST_F(VstMappingTest, NonFiniteNormalisedValuesNeverReachACurve)
{
    // A NaN or an infinity from a host leaves the stored value as it was, stepped or continuous,
    // host or internal.
    M().SetVstParamNormalized(kMasterVolume, 10.0f / 13.0f);
    M().SetVstParamNormalized(kVco1FreqCoarse, 0.5f);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()})
    {
        // The call returns the value already stored, not one computed from the bad input.
        EXPECT_NEAR(M().SetVstParamNormalized(kMasterVolume, bad).f32, 0.0f, 1e-3f);
        EXPECT_NEAR(M().GetVstValue(kMasterVolume).f32, 0.0f, 1e-3f);
        EXPECT_EQ(M().SetVstParamNormalized(kVco1FreqCoarse, bad).i32, 24);
        // A non-finite internal value queues no message.
        EXPECT_EQ(M().SetInternalParam(InternalParamIds::kMonoPoly, 4, &bad), 0);
    }
}
} // namespace
} // namespace Sylo
