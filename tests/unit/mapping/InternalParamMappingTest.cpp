// Internal parameters: voice-programmer and keyboard-follow rows and their connections, the
// keyboard-follow curves, the modulation matrix, voices, notes; queue choice and initialisation.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "SharedSources/SyloReportTexts.h"
#include "src/StaticLib/SyloParamIds.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/mapping/MappingRig.h"
#include "WrapperLib/src/Params/ParamIds.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Sylo
{
namespace
{
using namespace TestSupport;
using namespace InternalParamIds;

// The 48-byte AddConnection message of a VoiceModulator (or transformer) row output to a module.
Words AddWords(uint32_t sourceKind, uint32_t sourcePort, uint32_t destKind, uint32_t destInstance, uint32_t destInput,
               int16_t amount, uint32_t polarity = 1, uint32_t portKind = 0)
{
    Words w(12, 0u);
    w[0] = 0xFF00018Fu;
    uint8_t bytes[16] = {0, 0, static_cast<uint8_t>(sourceKind), 0, static_cast<uint8_t>(sourcePort),
                         static_cast<uint8_t>(portKind), static_cast<uint8_t>(polarity), 0, static_cast<uint8_t>(destKind),
                         static_cast<uint8_t>(destInstance), static_cast<uint8_t>(destInput), 0,
                         static_cast<uint8_t>(static_cast<uint16_t>(amount) & 0xFF),
                         static_cast<uint8_t>(static_cast<uint16_t>(amount) >> 8), 0, 0};
    std::memcpy(&w[1], bytes, 16);
    return w;
}
Words RemoveWords(uint32_t sourceSlot, uint32_t sourcePort, uint32_t destSlot, uint32_t destInput, uint32_t tag = 0)
{
    return {0x001000D3u, 1u, (destInput << 24) | (destSlot << 16) | (sourcePort << 8) | sourceSlot, tag};
}
// SetModuleParams with one field of a voice module: module slot, record word, value.
Words Module1(ModuleSlot moduleSlot, uint32_t field, uint32_t value)
{
    return {0xD4u | (1u << 8) | (static_cast<uint32_t>(moduleSlot) << 16) | (1u << 24), field, value, 0u};
}

constexpr uint32_t kVoiceModulatorKind = static_cast<uint32_t>(ModuleKind::kVoiceModulator);
constexpr uint32_t kKbdFollowKind = static_cast<uint32_t>(ModuleKind::kKbdFollowTransformer);
constexpr uint32_t kOscKind = static_cast<uint32_t>(ModuleKind::kSyloOscillator);
constexpr uint32_t kEnvKind = static_cast<uint32_t>(ModuleKind::kEnvelope);
using VoiceModR = VoiceModulatorParameters;
using KbdFollowR = KbdFollowTransformerParameters;

class InternalMappingTest : public ::testing::Test
{
protected:
    MappingRig mRig;
    Sylo2LumoParamMapper& M() { return *mRig.mMapper; }
    int MapIndex(ParamId id, int32_t index) { return M().MapInternalParam(id, 4, &index); }
};

TEST_F(InternalMappingTest, AssigningARowConnectsItsDestinationAndExtraRowsOnTheInternalQueue)
{
    // "VCO1+2 coarse": the row's own connection, then extra 4 (sub-oscillator) and 3 (VCO2).
    EXPECT_EQ(MapIndex(kVoiceProgrammerAssignParam + 2, 0), 6);
    const std::vector<Words> expected = {
        AddWords(kVoiceModulatorKind, 2, kOscKind, 0, 0, 16256),
        AddWords(kVoiceModulatorKind, 10, kOscKind, 2, 4, 3072),
        AddWords(kVoiceModulatorKind, 9, kOscKind, 1, 4, 3072),
    };
    const auto words = mRig.DrainInternal();
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[0], expected[0]);
    EXPECT_EQ(words[1], expected[1]);
    EXPECT_EQ(words[2], expected[2]);
    // The row switch and the extra rows' switches (rows 10 and 9), with the switch's stored index.
    const int32_t on = M().GetVstIndex(SyloParamIds::kFirstVoiceProgrammerParamOnOff + 2);
    EXPECT_EQ(words[3], Module1(kModuleSlot_VoiceModulator, SYLO_RECORD_WORD(VoiceModR, mRowOn[2]), static_cast<uint32_t>(on)));
    EXPECT_EQ(words[4], Module1(kModuleSlot_VoiceModulator, SYLO_RECORD_WORD(VoiceModR, mRowOn[10]), static_cast<uint32_t>(on)));
    EXPECT_EQ(words[5], Module1(kModuleSlot_VoiceModulator, SYLO_RECORD_WORD(VoiceModR, mRowOn[9]), static_cast<uint32_t>(on)));
    EXPECT_TRUE(mRig.DrainVst().empty());
    EXPECT_EQ(M().GetVoiceProgrammerDestination(2), 0);

    // The same destination again changes nothing.
    EXPECT_EQ(MapIndex(kVoiceProgrammerAssignParam + 2, 0), 0);
    EXPECT_TRUE(mRig.DrainInternal().empty());

    // "Env1 decay": the old connections go, then the new row and its release row.
    EXPECT_EQ(MapIndex(kVoiceProgrammerAssignParam + 2, 14), 3 + 2 + 2);
    const auto changed = mRig.DrainInternal();
    ASSERT_EQ(changed.size(), 7u);
    EXPECT_EQ(changed[0], RemoveWords(8, 2, 12, 0));
    EXPECT_EQ(changed[1], RemoveWords(8, 10, 14, 4));
    EXPECT_EQ(changed[2], RemoveWords(8, 9, 13, 4));
    EXPECT_EQ(changed[3], AddWords(kVoiceModulatorKind, 2, kEnvKind, 0, 2, 16256));
    EXPECT_EQ(changed[4], AddWords(kVoiceModulatorKind, 8, kEnvKind, 0, 3, 16256));
    EXPECT_EQ(changed[6], Module1(kModuleSlot_VoiceModulator, SYLO_RECORD_WORD(VoiceModR, mRowOn[8]), static_cast<uint32_t>(on)));
}

TEST_F(InternalMappingTest, AnInvalidDestinationLeavesTheRowConnectedAsItWas)
{
    MapIndex(kVoiceProgrammerAssignParam + 1, 7);
    mRig.DrainInternal();
    try
    {
        MapIndex(kVoiceProgrammerAssignParam + 1, 24);
        ADD_FAILURE();
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), ReportTexts::kConnectionUnknown);
    }
    EXPECT_TRUE(mRig.DrainInternal().empty()); // nothing removed
    EXPECT_EQ(M().GetVoiceProgrammerDestination(1), 7);

    MapIndex(kKbdFollowAssignParam + 1, 3);
    mRig.DrainInternal();
    try
    {
        MapIndex(kKbdFollowAssignParam + 1, -2);
        ADD_FAILURE();
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), ReportTexts::kKbdFollowConnectionUnknown);
    }
    EXPECT_TRUE(mRig.DrainInternal().empty());
    EXPECT_EQ(M().GetKbdFollowDestination(1), 3);
}

TEST_F(InternalMappingTest, KeyboardFollowRowsConnectFromTheTransformer)
{
    EXPECT_EQ(MapIndex(kKbdFollowAssignParam + 4, 2), 2 + 2);
    const auto words = mRig.DrainInternal();
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0], AddWords(kKbdFollowKind, 4, kOscKind, 0, 0, 677));
    EXPECT_EQ(words[1], AddWords(kKbdFollowKind, 6, kOscKind, 2, 4, 128));
    const uint32_t on = static_cast<uint32_t>(M().GetVstIndex(SyloParamIds::kFirstKbdFollowParamOnOff + 4));
    EXPECT_EQ(words[2], Module1(kModuleSlot_KbdFollowTransformer, SYLO_RECORD_WORD(KbdFollowR, mOutputOn[4]), on));
    EXPECT_EQ(words[3], Module1(kModuleSlot_KbdFollowTransformer, SYLO_RECORD_WORD(KbdFollowR, mOutputOn[6]), on)); // extra
}

TEST_F(InternalMappingTest, VoiceProgrammerBarsScaleByTheRowRange)
{
    // Row 0 "VCO1 fine" (dest 2): the extra row 6 (b x 16 + 9) first, then the row itself.
    MapIndex(kVoiceProgrammerAssignParam, 2);
    mRig.DrainInternal();
    const float minNormalized = 0.25f; // -0.5 on -1..1
    const float maxNormalized = 1.0f;  // 1.0
    M().SetInternalParam(kVoiceProgrammerParamMin, 4, &minNormalized);
    M().SetInternalParam(kVoiceProgrammerParamMax, 4, &maxNormalized);
    EXPECT_EQ(mRig.DrainInternal().size(), 2u * 8u * 2u); // each re-runs the eight boards' bars
    EXPECT_TRUE(mRig.DrainVst().empty());

    EXPECT_EQ(M().MapVstParam(SyloParamIds::VoiceProgrammerCell(3, 0), PlainF(0.0f)), 2); // bar centred
    const float d = 0.5f * (-0.5f + 1.5f * 0.5f);
    const std::vector<Words> expected = {Module1(kModuleSlot_VoiceModulator, SYLO_RECORD_WORD(VoiceModR, mValues[3][6]), Bits(d)),
                                         Module1(kModuleSlot_VoiceModulator, SYLO_RECORD_WORD(VoiceModR, mValues[3][0]), Bits(d))};
    EXPECT_EQ(mRig.DrainVst(), expected);
}

TEST_F(InternalMappingTest, KeyboardFollowCurvesAreScaledAndSentAsTheWholeRecord)
{
    // The range of row 1 changes before its curve is ever stored: the default curve is there.
    const float minNormalized = 0.0f; // -1
    EXPECT_EQ(M().SetInternalParam(kKbdFollowParamMin + 1, 4, &minNormalized), 1);
    auto words = mRig.DrainInternal();
    ASSERT_EQ(words.size(), 1u);
    ASSERT_EQ(words[0].size(), 8292u / 4u);
    EXPECT_EQ(words[0][0], 0x00010019u);
    EXPECT_EQ(words[0][1], 7u);
    EXPECT_EQ(words[0][2], 8280u);

    // Row 1 on "VCO1 coarse" also drives extra curve 7.
    MapIndex(kKbdFollowAssignParam + 1, 1);
    mRig.DrainInternal();
    float curve[128];
    for (int i = 0; i < 128; ++i)
        curve[i] = static_cast<float>(i) / 127.0f;
    EXPECT_EQ(M().SetInternalParam(kKbdFollowValues + 1, sizeof(curve), curve), 2);
    words = mRig.DrainInternal();
    ASSERT_EQ(words.size(), 2u);
    const float max = M().GetInternalValue(kKbdFollowParamMax + 1).f32;
    for (int curveIndex : {1, 7})
    {
        const uint32_t* record = &words[1][3];
        for (int i : {0, 64, 127})
            EXPECT_FLOAT_EQ(FloatOf(record[21 + curveIndex * 128 + i]), 0.5f * (-1.0f + (max + 1.0f) * curve[i]))
                << curveIndex << " " << i;
    }

    AssertCapture capture;
    EXPECT_EQ(M().MapInternalParam(kKbdFollowValues, 16, curve), 0);
    EXPECT_EQ(capture.Count(), 1);
}

TEST_F(InternalMappingTest, MatrixSlotsFollowTheSwitchAndTheirStoredAmounts)
{
    M().MapVstParam(SyloParamIds::kModulationMatrixOnOff, PlainI(0));
    EXPECT_TRUE(mRig.DrainVst().empty());

    // Slot 2: "LFO 1" to "VCO 1+2 FM" while the matrix is off: three connections with amount 0.
    EXPECT_EQ(MapIndex(kMatrixSource + 2, 7), 0);
    EXPECT_EQ(MapIndex(kMatrixDestination + 2, 1), 3);
    auto added = mRig.DrainInternal();
    ASSERT_EQ(added.size(), 3u);
    Words first = AddWords(4 /* no use */, 0, kOscKind, 0, 0, 0);
    // Source: the voice LFO (level 0, kind 8), output 0, bipolar, tag 3.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&first[1]);
    bytes[2] = 8;
    bytes[11] = 3;
    EXPECT_EQ(added[0], first);

    // An amount while the matrix is off is only stored.
    EXPECT_EQ(M().MapVstParam(SyloParamIds::kFirstModulationAmount + 2, PlainF(0.5f)), 0);
    EXPECT_TRUE(mRig.DrainVst().empty());

    // Switching on sends the stored amount of every slot with a source.
    EXPECT_EQ(M().MapVstParam(SyloParamIds::kModulationMatrixOnOff, PlainI(1)), 3);
    const std::vector<Words> expected = {
        {0x001000D3u, 0x101u, 0x000C0004u, (8128u << 8) | 3u},
        {0x001000D3u, 0x101u, 0x000D0004u, (8128u << 8) | 3u},
        {0x001000D3u, 0x101u, 0x000E0004u, (8128u << 8) | 3u},
    };
    EXPECT_EQ(mRig.DrainVst(), expected);

    // A new destination removes the old connections and adds the new one with the live amount.
    EXPECT_EQ(MapIndex(kMatrixDestination + 2, 8), 4);
    auto edited = mRig.DrainInternal();
    ASSERT_EQ(edited.size(), 4u);
    EXPECT_EQ(edited[0], RemoveWords(4, 0, 12, 0, 3));
    Words filter = AddWords(8, 0, 11, 0, 1, 8128);
    reinterpret_cast<uint8_t*>(&filter[1])[11] = 3;
    EXPECT_EQ(edited[3], filter);

    // Not allowed: a voice source to "LFO 2 FM".
    EXPECT_EQ(MapIndex(kMatrixSource + 5, 5), 0);
    EXPECT_EQ(MapIndex(kMatrixDestination + 5, 22), 0);
    EXPECT_TRUE(mRig.DrainInternal().empty());
}

TEST_F(InternalMappingTest, VoicesNotesAndIgnoredParameters)
{
    // Mono: play mode 4 in bits 24-27 of the Multi's voice word; the voice count in bits 17-23.
    const float mono = 0.0f;
    EXPECT_EQ(M().SetInternalParam(kMonoPoly, 4, &mono), 1);
    auto words = mRig.DrainInternal();
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0][0], 0x011C00D4u);
    EXPECT_EQ((words[0][2] >> 24) & 0xF, 4u);

    const int32_t voices[9] = {2, 3, 4, 6, 8, 12, 16, 24, 32};
    for (int index = 0; index < 9; ++index)
    {
        const float normalized = (static_cast<float>(index) + 0.5f) / 9.0f;
        EXPECT_EQ(M().SetInternalParam(kPolyphonyLimit, 4, &normalized), 1);
        words = mRig.DrainInternal();
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ((words[0][2] >> 17) & 0x7F, static_cast<uint32_t>(voices[index])) << index;
    }

    const float velocity100 = 100.0f / 127.0f, off = 0.0f;
    EXPECT_EQ(M().SetInternalParam(kFirstNoteStatus + 60, 4, &velocity100), 1);
    EXPECT_EQ(M().SetInternalParam(kFirstNoteStatus + 61, 4, &off), 1);
    const std::vector<Words> notes = {{0x643C9012u}, {0x003D8012u}};
    EXPECT_EQ(mRig.DrainInternal(), notes);

    const float half = 0.5f;
    EXPECT_EQ(M().SetInternalParam(kDummy, 4, &half), 0);
    EXPECT_EQ(M().SetInternalParam(kFirstBoardTriggered, 4, &half), -1);
    EXPECT_EQ(M().SetInternalParam(kAudioCallback, 4, &half), -1);
    EXPECT_EQ(M().SetInternalParam(kMidiAssignSelectedParam, 4, &half), -1);
    EXPECT_TRUE(mRig.DrainInternal().empty());
    EXPECT_THROW(M().MapInternalParam(0x80000159u, 4, &half), std::out_of_range);
}

TEST_F(InternalMappingTest, RefusedWithoutAKernelOrWithAWrongSize)
{
    MappingRig noKernel(false);
    const float half = 0.5f;
    EXPECT_EQ(noKernel.mMapper->SetInternalParam(kMonoPoly, 4, &half), -1);
    EXPECT_TRUE(noKernel.DrainInternal().empty());

    AssertCapture capture;
    EXPECT_EQ(M().SetInternalParam(kKbdFollowValues, 4, &half), -1);
    EXPECT_EQ(capture.CountOf("value.mSize == inDataByteSize"), 1);
    EXPECT_EQ(M().SetInternalParam(5, 4, &half), -1);
    EXPECT_EQ(capture.CountOf("inParamId & InternalParamIds::kFirstInternalParamId"), 1);
}

TEST(MapperInitialisation, InitAllParamsSendsInternalValuesOnTheirQueueAndEveryHostParameter)
{
    MappingRig rig;
    rig.mMapper->InitAllParams();
    const auto internal = rig.DrainInternal();
    const auto host = rig.DrainVst();

    // 128 note-offs among the internal records; the default rows are connected.
    int noteOffs = 0;
    for (const Words& w : internal)
        if (w.size() == 1 && (w[0] & 0xFFFF) == 0x8012)
            ++noteOffs;
    EXPECT_EQ(noteOffs, 128);
    for (int r = 0; r < 6; ++r)
    {
        // Each row connected to its default destination.
        EXPECT_EQ(rig.mMapper->GetVoiceProgrammerDestination(r), rig.mMapper->GetInternalValue(kVoiceProgrammerAssignParam + r).i32);
        EXPECT_EQ(rig.mMapper->GetKbdFollowDestination(r), rig.mMapper->GetInternalValue(kKbdFollowAssignParam + r).i32);
        EXPECT_NE(rig.mMapper->GetKbdFollowDestination(r), -1);
    }
    // Every host record is on the host queue; both commands 49 (AllSoundsOff, AllNotesOff) too.
    int releaseAll = 0;
    for (const Words& w : host)
        if (w.size() == 1 && w[0] == 49u)
            ++releaseAll;
    EXPECT_EQ(releaseAll, 2);
    EXPECT_GT(host.size(), 150u);
}
} // namespace
} // namespace Sylo
