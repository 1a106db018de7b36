// Host-visible parameters: the command words that each mapping queues, byte for byte, and the
// compound mappings that read other parameters' stored values.
#include "tests/support/AssertCapture.h"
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

// SetModuleParams with one field: program slot number, module slot, field, value.
Words Module1(uint32_t programSlot, uint32_t moduleSlot, uint32_t field, uint32_t value)
{
    return {0xD4u | (programSlot << 8) | (moduleSlot << 16) | (1u << 24), field, value, 0u};
}
Words Option(uint32_t option, uint32_t value) { return {0x000C01D3u, option, value}; }

struct VstCase
{
    const char* mName;
    ParamId mId;
    LumoParamValue mPlain;
    std::vector<Words> mExpected;
};

class VstTableTest : public ::testing::TestWithParam<VstCase>
{
};

TEST_P(VstTableTest, QueuesExactlyTheseWordsOnTheHostQueue)
{
    MappingRig rig;
    const VstCase& c = GetParam();
    const int sent = rig.mMapper->MapVstParam(c.mId, c.mPlain);
    EXPECT_EQ(sent, static_cast<int>(c.mExpected.size()));
    EXPECT_EQ(rig.DrainVst(), c.mExpected);
    EXPECT_TRUE(rig.DrainInternal().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, VstTableTest,
    ::testing::Values(
        VstCase{"Vco1PulseWidth", 4, PlainF(0.25f), {Module1(1, 12, 4, Bits(0.25f))}},
        VstCase{"Vco2PulseWidth", 8, PlainF(0.75f), {Module1(1, 13, 4, Bits(0.75f))}},
        VstCase{"SubPulseWidth", 30, PlainF(0.5f), {Module1(1, 14, 4, Bits(0.5f))}},
        VstCase{"Vco1Mix", 21, PlainF(-0.5f), {Module1(1, 12, 8, Bits(-0.5f))}},
        VstCase{"HardSync", 10, PlainI(1), {Module1(1, 13, 10, 1)}},
        VstCase{"SubWaveSin", 31, PlainI(0), {Module1(1, 14, 9, 3)}},
        VstCase{"SubWaveSqr", 31, PlainI(2), {Module1(1, 14, 9, 2)}},
        VstCase{"Env1Attack", 11, PlainF(250.0f), {Module1(1, 1, 5, Bits(250.0f))}},
        VstCase{"Env2Decay", 15, PlainF(500.0f), {Module1(1, 2, 6, Bits(500.0f)), Module1(1, 2, 7, Bits(500.0f))}},
        VstCase{"Env1SustainZeroDb", 13, PlainF(0.0f), {Module1(1, 1, 8, Bits(1.0f))}},
        VstCase{"VcfFreq", 17, PlainF(1000.0f), {Module1(1, 6, 4, Bits(1000.0f))}},
        VstCase{"VcfRes", 19, PlainF(0.3f), {Module1(1, 6, 5, Bits(0.3f))}},
        VstCase{"VcfModeBandPass", 18, PlainF(0.0874f), {Module1(1, 6, 7, 0), Module1(1, 6, 6, Bits(0.0f))}},
        VstCase{"VcfModeLowPass", 18, PlainF(0.0875f), {Module1(1, 6, 7, 1), Module1(1, 6, 6, Bits(0.0f))}},
        VstCase{"VcfModeLowPassEdge", 18, PlainF(0.175f), {Module1(1, 6, 7, 1), Module1(1, 6, 6, Bits(0.0f))}},
        VstCase{"VcfModeHighPass", 18, PlainF(1.0f), {Module1(1, 6, 7, 1), Module1(1, 6, 6, Bits(0.825f * 1.2121212f))}},
        VstCase{"Lfo1Freq", 24, PlainF(2.5f), {Module1(1, 4, 8, Bits(2.5f))}},
        VstCase{"Lfo2Sync", 36, PlainI(1), {Module1(1, 16, 6, 1)}},
        VstCase{"Lfo2WaveSin", 35, PlainI(0), {Module1(1, 16, 5, 2)}},
        VstCase{"Lfo2WaveSaw", 35, PlainI(1), {Module1(1, 16, 5, 0)}},
        VstCase{"Lfo2FadeIn", 152, PlainF(2000.0f), {Module1(1, 16, 12, Bits(2000.0f * 0.001f))}},
        VstCase{"Lfo2RetrigOn", 153, PlainI(0), {Module1(1, 16, 7, 1)}},
        VstCase{"Lfo2RetrigOff", 153, PlainI(1), {Module1(1, 16, 7, 0)}},
        VstCase{"TransposeUp2", 37, PlainI(26), {Module1(0, 31, 7, 2)}},
        VstCase{"TransposeDown24", 37, PlainI(0), {Module1(0, 31, 7, static_cast<uint32_t>(-24))}},
        VstCase{"PortamentoTime", 39, PlainF(120.0f), {Module1(1, 21, 5, Bits(120.0f))}},
        VstCase{"ArpRate", 42, PlainF(0.5f), {Module1(1, 24, 5, Bits(7.5f))}},
        VstCase{"OverdriveDrive", 46, PlainF(0.5f), {Module1(1, 19, 4, Bits(0.5f))}},
        VstCase{"OverdriveDryWet", 47, PlainF(0.25f), {Module1(1, 19, 7, Bits(0.25f))}},
        VstCase{"OverdriveDamping", 154, PlainF(0.5f), {Module1(1, 19, 5, Bits(0.5f))}},
        VstCase{"OverdriveOn", 48, PlainI(1), {Option(1, 1)}},
        VstCase{"ChorusOff", 58, PlainI(0), {Option(0, 0)}},
        VstCase{"DelayOn", 70, PlainI(1), {Option(2, 1)}},
        VstCase{"SustainOn", 158, PlainI(1), {Option(3, 1)}},
        VstCase{"ChorusRate", 49, PlainF(0.8f), {Module1(1, 17, 6, Bits(0.8f))}},
        VstCase{"ChorusFeedback", 52, PlainF(0.2f), {Module1(1, 17, 10, Bits(0.2f))}},
        VstCase{"ChorusShape", 51, PlainI(1), {Module1(1, 17, 9, 1)}},
        VstCase{"DelayFeedbackRight", 64, PlainF(0.4f), {Module1(1, 18, 9, Bits(0.4f))}},
        VstCase{"DelayDryWet", 69, PlainF(0.3f), {Module1(1, 18, 16, Bits(0.3f))}},
        VstCase{"DelayPingPong", 65, PlainI(1), {Module1(1, 18, 15, 1)}},
        VstCase{"DelayLink", 66, PlainI(1), {Module1(1, 18, 13, 1)}},
        VstCase{"BoardOn", 120, PlainI(1), {Module1(1, 8, 135, 1)}},
        VstCase{"PlayingModeRandom", 139, PlainI(3), {Module1(1, 8, 133, 5)}},
        VstCase{"PlayingModeReassign", 139, PlainI(4), {Module1(1, 8, 133, 3)}},
        VstCase{"VoiceProgrammerOn", 140, PlainI(1), {Module1(1, 8, 132, 1)}},
        VstCase{"KbdFollowOff", 141, PlainI(0), {Module1(1, 7, 4, 0)}},
        VstCase{"PitchBendUp", 155, PlainF(0.75f), {Module1(1, 22, 6, Bits(0.25f))}},
        VstCase{"ModWheel", 156, PlainF(1.0f), {Module1(1, 22, 5, Bits(0.5f))}},
        VstCase{"Aftertouch", 157, PlainF(0.0f), {Module1(1, 22, 7, Bits(-0.5f))}},
        VstCase{"AllSoundsOff", 287, PlainF(0.0f), {Words{49u}}},
        VstCase{"AllNotesOff", 288, PlainF(1.0f), {Words{49u}}},
        VstCase{"MidiCcHelperFirst", 159, PlainF(0.5f), {}},
        VstCase{"MidiCcHelperLast", 286, PlainF(0.5f), {}},
        VstCase{"BeyondTheTable", 290, PlainF(0.5f), {}}),
    [](const ::testing::TestParamInfo<VstCase>& info) { return std::string(info.param.mName); });

class VstMappingTest : public ::testing::Test
{
protected:
    MappingRig mRig;
    Sylo2LumoParamMapper& M() { return *mRig.mMapper; }
};

TEST_F(VstMappingTest, BypassSilencesTheOutputAndMasterVolumeFollowsWhenItIsOff)
{
    M().MapVstParam(0, PlainF(0.0f));
    EXPECT_EQ(mRig.DrainVst(), std::vector<Words>{Module1(1, 20, 4, Bits(1.0f))}); // 0 dB is exactly 1.0

    M().MapVstParam(289, PlainI(1));
    EXPECT_EQ(mRig.DrainVst(), std::vector<Words>{Module1(1, 20, 4, Bits(0.0f))});
    M().MapVstParam(0, PlainF(-6.0f)); // still bypassed
    EXPECT_EQ(mRig.DrainVst(), std::vector<Words>{Module1(1, 20, 4, Bits(0.0f))});

    M().MapVstParam(289, PlainI(0));
    const auto words = mRig.DrainVst();
    ASSERT_EQ(words.size(), 1u);
    EXPECT_NEAR(FloatOf(words[0][2]), 0.501187f, 1e-5f);
}

TEST_F(VstMappingTest, CoarseTuningSetsSemitoneAndOctaveAndCarriesTheSubOscillator)
{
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
        M().MapVstParam(32, PlainI(c.mSubOctaveIndex));
        mRig.DrainVst();
        EXPECT_EQ(M().MapVstParam(3, PlainI(c.mCoarse)), 4);
        const auto words = mRig.DrainVst();
        ASSERT_EQ(words.size(), 4u);
        // VCO1 semitone (fields 7 and 11), VCO1 octave (5, 11), sub octave, sub semitone.
        EXPECT_EQ(words[0][0], 0x020C01D4u);
        EXPECT_EQ(words[0][1], 0x0B07u);
        EXPECT_EQ(words[1][1], 0x0B05u);
        EXPECT_EQ(FloatOf(words[1][2]), c.mOctave * 12.0f) << c.mCoarse;
        EXPECT_EQ(words[2][0], 0x020E01D4u);
        EXPECT_EQ(FloatOf(words[2][2]), c.mSubOctave * 12.0f) << c.mCoarse << " " << c.mSubOctaveIndex;
        EXPECT_EQ(words[3][1], 0x0B07u);
    }
}

TEST_F(VstMappingTest, CoarseIndex24PlaysA440OnVco1)
{
    M().MapVstParam(2, PlainF(0.0f));
    mRig.DrainVst();
    M().MapVstParam(3, PlainI(24));
    const auto words = mRig.DrainVst();
    // The VCO1 octave record carries the recomputed base frequency in its second value.
    ASSERT_EQ(words.size(), 4u);
    EXPECT_NEAR(FloatOf(words[1][3]), 440.0f, 0.01f);
}

TEST_F(VstMappingTest, Vco1ModulationSplitsTheAmountIntoPitchAndPulseWidth)
{
    // Source menu: all twelve connections, the chosen source's with their values.
    M().MapVstParam(5, PlainF(0.0f));
    EXPECT_EQ(M().MapVstParam(27, PlainI(0)), 12);
    mRig.DrainVst();

    EXPECT_EQ(M().MapVstParam(5, PlainF(-0.5f)), 4);
    const int16_t envNegative = static_cast<int16_t>(static_cast<int32_t>(0.5f * (7.0f / 24.0f) * 16256.0f));
    const uint32_t neg = static_cast<uint32_t>(static_cast<int32_t>(envNegative)) << 8;
    const std::vector<Words> expected = {
        {0x001000D3u, 0x101u, 0x000C0001u, neg},  // ENV1 -> VCO1 pitch
        {0x001000D3u, 0x101u, 0x020C0001u, 0u},   // ENV1 -> VCO1 pulse width
        {0x001000D3u, 0x101u, 0x000E0001u, neg},  // ENV1 -> sub pitch
        {0x001000D3u, 0x101u, 0x020E0001u, 0u},   // ENV1 -> sub pulse width
    };
    EXPECT_EQ(mRig.DrainVst(), expected);

    M().MapVstParam(5, PlainF(0.5f));
    const auto positive = mRig.DrainVst();
    ASSERT_EQ(positive.size(), 4u);
    EXPECT_EQ(positive[0][3], 0u);
    EXPECT_EQ(positive[1][3], 8128u << 8);

    // LFO1: the negative scale is 1/12; the other sources are sent with 0.
    M().MapVstParam(5, PlainF(-0.5f));
    mRig.DrainVst();
    EXPECT_EQ(M().MapVstParam(27, PlainI(1)), 12);
    const auto all = mRig.DrainVst();
    ASSERT_EQ(all.size(), 12u);
    const int32_t lfoNegative = static_cast<int16_t>(static_cast<int32_t>(0.5f * (1.0f / 12.0f) * 16256.0f));
    for (int i = 0; i < 12; ++i)
    {
        const uint32_t sourceSlot = all[i][2] & 0xFF;
        EXPECT_EQ(sourceSlot, (i < 4 ? 1u : i < 8 ? 4u : 10u)) << i;
        const uint32_t expectedAmount = (i == 4 || i == 6) ? static_cast<uint32_t>(lfoNegative) << 8 : 0u;
        EXPECT_EQ(all[i][3], expectedAmount) << i;
    }
}

TEST_F(VstMappingTest, FilterModulationCarriesTheSignedAmountOfTheChosenSource)
{
    M().MapVstParam(29, PlainI(0));
    mRig.DrainVst();
    EXPECT_EQ(M().MapVstParam(20, PlainF(-0.5f)), 3);
    const std::vector<Words> expected = {
        {0x001000D3u, 0x101u, 0x01060002u, 0xFFE04000u}, // ENV2, -8128 sign-extended
        {0x001000D3u, 0x101u, 0x01060004u, 0u},          // LFO1
        {0x001000D3u, 0x101u, 0x0106000Au, 0u},          // LFO2's voice image
    };
    EXPECT_EQ(mRig.DrainVst(), expected);
}

TEST_F(VstMappingTest, RefusedIndicesRaiseTheirErrors)
{
    auto expectOutOfRange = [&](ParamId id, int32_t index, const char* text) {
        try
        {
            M().MapVstParam(id, PlainI(index));
            ADD_FAILURE() << id;
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ(e.what(), text);
        }
    };
    expectOutOfRange(27, 3, "Case does not exist");
    expectOutOfRange(29, -1, "Case does not exist");
    expectOutOfRange(32, 2, "Case does not exist");
    expectOutOfRange(139, 6, "cette valeur est inconnue");
}

TEST_F(VstMappingTest, DelayTimesAreResentInSamplesOfTheRateTheKernelRunsAt)
{
    ASSERT_EQ(mRig.mGlobals.mSampleRate, 44100.0f);
    M().MapVstParam(59, PlainF(500.0f));
    M().MapVstParam(61, PlainF(250.0f));
    auto words = mRig.DrainVst();
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(FloatOf(words[0][2]), 500.0f * 0.001f * 44100.0f);

    // Nothing to do while the rate stays.
    EXPECT_EQ(M().RefreshSampleRateDependentParams(), 0);

    mRig.mGlobals.SetRateFields(48000.0f);
    EXPECT_EQ(M().RefreshSampleRateDependentParams(), 2);
    words = mRig.DrainVst();
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], Module1(1, 18, 4, Bits(24000.0f)));
    EXPECT_EQ(words[1], Module1(1, 18, 5, Bits(12000.0f)));
    EXPECT_EQ(M().RefreshSampleRateDependentParams(), 0);

    // A change of one delay time before the refresh leaves the other one to it.
    mRig.mGlobals.SetRateFields(96000.0f);
    M().MapVstParam(59, PlainF(100.0f));
    EXPECT_EQ(M().RefreshSampleRateDependentParams(), 1);
    words = mRig.DrainVst();
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[1], Module1(1, 18, 5, Bits(24000.0f)));

    // A refresh whose messages could not be queued is tried again.
    mRig.mGlobals.SetRateFields(44100.0f);
    AudioThreadIOCommunicator::Queue& queue = mRig.mCommunicator.VstParamsToAudioFifo();
    std::vector<AudioThreadIOMessage*> taken;
    while (AudioThreadIOMessage* m = queue.TakeFreeItem())
        taken.push_back(m);
    {
        AssertCapture capture;
        EXPECT_THROW(M().RefreshSampleRateDependentParams(), std::runtime_error);
    }
    for (AudioThreadIOMessage* m : taken)
        queue.GiveBackItem(m);
    EXPECT_EQ(M().RefreshSampleRateDependentParams(), 2);
}

TEST_F(VstMappingTest, NormalisedValuesBecomeIndicesAndCurvedPlainValues)
{
    // Stepped: min(int(n x), n - 1).
    EXPECT_EQ(M().SetVstParamNormalized(3, 0.5f).i32, 24);
    EXPECT_EQ(M().SetVstParamNormalized(3, 1.0f).i32, 48);
    EXPECT_EQ(M().SetVstParamNormalized(3, 0.0f).i32, 0);
    // Continuous, linear curve: Master Tune 420..460.
    EXPECT_FLOAT_EQ(M().SetVstParamNormalized(1, 1.0f).f32, 460.0f);
    EXPECT_FLOAT_EQ(M().SetVstParamNormalized(1, 0.5f).f32, 440.0f);
    // Master Volume's own curve puts 0 dB at 10/13.
    EXPECT_NEAR(M().SetVstParamNormalized(0, 10.0f / 13.0f).f32, 0.0f, 1e-3f);
    EXPECT_EQ(M().GetVstIndex(3), 0);
}

TEST_F(VstMappingTest, NonFiniteNormalisedValuesNeverReachACurve)
{
    // A NaN or an infinity from a host leaves the stored value as it was, stepped or continuous,
    // host or internal.
    M().SetVstParamNormalized(0, 10.0f / 13.0f);
    M().SetVstParamNormalized(3, 0.5f);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()})
    {
        EXPECT_NEAR(M().SetVstParamNormalized(0, bad).f32, 0.0f, 1e-3f);
        EXPECT_NEAR(M().GetVstValue(0).f32, 0.0f, 1e-3f);
        EXPECT_EQ(M().SetVstParamNormalized(3, bad).i32, 24);
        EXPECT_EQ(M().SetInternalParam(InternalParamIds::kMonoPoly, 4, &bad), 0);
    }
}
} // namespace
} // namespace Sylo
