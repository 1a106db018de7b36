/*
 * Checks the parameter descriptor table in several ways. The whole table is compared with a stored
 * text dump, unknown ids are probed, consistency rules are applied to every row, and specific rows
 * are checked for their defaults, flags, curves and value names. AllIds lists host ids then
 * internal ids, in the same order as the dump. AssertCapture counts the reports raised while it
 * exists. This lets tests require exactly one report for each bounds error and none for valid
 * lookups.
 */
#include "WrapperLib/src/Params/CurveGuiSaveStruct.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "src/StaticLib/PotardMappings/SyloPotardMappingFactory.h"
#include "src/StaticLib/SyloParamIds.h"
#include "tests/unit/descriptors/DescriptorDump.h"

#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace Sylo
{
namespace
{
// Narrows each UTF-16 unit to one char, so only ASCII text comes through unchanged. A null pointer
// yields an empty string, so a missing title fails the comparison instead of crashing.
std::string ToUtf8(const char16_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += static_cast<char>(*text);
    return out;
}

const ParamDescriptor& Desc(ParamId id) { return ParameterDescriptors::GetDescriptor(id); }

std::vector<ParamId> AllIds()
{
    std::vector<ParamId> ids;
    for (ParamId id = 0; id < ParameterDescriptors::kNumVstDescriptors; ++id)
        ids.push_back(id);
    for (uint32_t i = 0; i < ParameterDescriptors::kNumInternalDescriptors; ++i)
        ids.push_back(InternalParamIds::kFirstInternalParamId | i);
    return ids;
}
} // namespace

// The golden and output paths come from the macros SYLO_DESCRIPTORS_GOLDEN and
// SYLO_DESCRIPTORS_ACTUAL. On a mismatch, the whole actual dump is written out and the first
// differing line is reported.
TEST(ParameterDescriptors, WholeTableMatchesTheReviewedGoldenDump)
{
    const std::string actual = TestSupport::DumpParameterDescriptors();
    std::ifstream golden(SYLO_DESCRIPTORS_GOLDEN, std::ios::binary);
    ASSERT_TRUE(golden.good()) << "missing " << SYLO_DESCRIPTORS_GOLDEN;
    std::stringstream expected;
    expected << golden.rdbuf();
    if (actual != expected.str())
    {
        std::ofstream(SYLO_DESCRIPTORS_ACTUAL, std::ios::binary) << actual;
        std::istringstream a(actual), e(expected.str());
        std::string lineA, lineE;
        int line = 1;
        // The count starts at 1. The loop stops at the first differing line or at the end of
        // either text.
        while (std::getline(a, lineA) && std::getline(e, lineE) && lineA == lineE)
            ++line;
        FAIL() << "dump differs from the golden file at line " << line << "\n  golden: " << lineE
               << "\n  actual: " << lineA << "\n(whole dump written to " << SYLO_DESCRIPTORS_ACTUAL << ")";
    }
}

// Two more fills must leave the dump byte for byte as it was. Filling must therefore not append,
// reorder or alter any row.
TEST(ParameterDescriptors, SecondFillLeavesTheTableUnchanged)
{
    const std::string before = TestSupport::DumpParameterDescriptors();
    ParameterDescriptors::FillDescriptors();
    ParameterDescriptors::FillDescriptors();
    EXPECT_EQ(TestSupport::DumpParameterDescriptors(), before);
}

TEST(ParameterDescriptors, UnknownIdsReportAndThrowOutOfRange)
{
    // 290 follows the last host row 289, and 0x80000159 follows the last internal row 0x80000158.
    // The other ids lie far beyond both halves.
    const ParamId unknown[] = {290, 291, 0x7FFFFFFF, 0x80000159, 0x80000200, 0xFFFFFFFF};
    for (const ParamId id : unknown)
    {
        // A fresh capture per id counts each bad lookup on its own. GetDescriptor must throw
        // std::out_of_range with its fixed message, and exactly one captured report must count
        // under "0".
        TestSupport::AssertCapture capture;
        EXPECT_FALSE(ParameterDescriptors::IsValidId(id));
        try
        {
            ParameterDescriptors::GetDescriptor(id);
            ADD_FAILURE() << "no error for id " << id;
        }
        catch (const std::out_of_range& error)
        {
            EXPECT_STREQ(error.what(), "l'id n'existe pas");
        }
        EXPECT_EQ(capture.CountOf("0"), 1) << id;
    }
    // The last entry of each half is there.
    EXPECT_EQ(ToUtf8(Desc(289).mTitle), "Bypass");
    EXPECT_EQ(ToUtf8(Desc(0x80000158).mTitle), "Dummy");
}

// Every row must be initialised, have a curve kind the factory can build, and have a normalised
// host default in [0, 1]. Discrete rows need at least two non-empty names; continuous rows have
// exactly one value and no name table. The capture must stay empty for the whole walk.
TEST(ParameterDescriptors, EveryDescriptorIsCompleteAndConsistent)
{
    TestSupport::AssertCapture capture;
    SyloPotardMappingFactory curves;
    for (const ParamId id : AllIds())
    {
        SCOPED_TRACE(::testing::Message() << std::hex << "id 0x" << id);
        const ParamDescriptor& d = Desc(id);
        EXPECT_TRUE(d.IsInitialized());
        EXPECT_NE(curves.Create(d.mCurveKind), nullptr);
        EXPECT_GE(d.GetHostDefaultNormalized(), 0.0f);
        EXPECT_LE(d.GetHostDefaultNormalized(), 1.0f);
        EXPECT_GE(d.mUnit, ParamUnits::kRoot);
        EXPECT_LT(d.mUnit, ParamUnits::kNumUnits);
        if (d.mIsDiscrete)
        {
            EXPECT_GE(d.mValsNumber, 2);
            ASSERT_NE(d.mValueNames, nullptr);
            for (int32_t i = 0; i < d.mValsNumber; ++i)
                EXPECT_NE(d.GetValueName(i)[0], 0) << "empty name " << i;
        }
        else
        {
            EXPECT_EQ(d.mValsNumber, 1);
            EXPECT_EQ(d.mValueNames, nullptr);
        }
        if (InternalParamIds::IsInternal(id))
        {
            // The value type agrees with the internal size table; default data fills the value.
            const int32_t size = InternalParamIds::GetParamSize(id);
            // Opaque data rows must carry default data of exactly the internal size. Other types
            // must serialise to that size, and a kFloatArray128 row must also carry default data.
            if (d.mDataType == kData)
            {
                EXPECT_EQ(d.mDefaultDataSize, static_cast<uint32_t>(size));
            }
            else
            {
                EXPECT_EQ(GetSerialisedSize(d.mDataType), static_cast<uint32_t>(size));
            }
            if (d.mDataType == kData || d.mDataType == kFloatArray128)
            {
                EXPECT_NE(d.mDefaultData, nullptr);
            }
            if (d.mDefaultData != nullptr)
            {
                EXPECT_EQ(d.mDefaultDataSize, static_cast<uint32_t>(size));
            }
        }
        else
        {
            // Every host row is a plain float with no default data.
            EXPECT_EQ(d.mDataType, kFloat);
            EXPECT_EQ(d.mDefaultData, nullptr);
        }
    }
    EXPECT_EQ(capture.Count(), 0);
}

TEST(ParameterDescriptors, HostFlagsAndLoadRules)
{
    EXPECT_EQ(Desc(VstParamIds::kBypass).mHostFlags, 0x10001);
    EXPECT_EQ(ToUtf8(Desc(289).GetValueName(0)), "OFF");
    EXPECT_EQ(ToUtf8(Desc(289).GetValueName(1)), "ON");
    // The rows from pitch bend through all-notes-off have no host flags and reset on load to their
    // default. They are also locked against modification, except for MIDI CC helper rows. Helper
    // rows, and only they, use the MIDI CC unit. Every other host row has flags 1, except row 289
    // with 0x10001.
    for (ParamId id = 0; id < ParameterDescriptors::kNumVstDescriptors; ++id)
    {
        const ParamDescriptor& d = Desc(id);
        const bool performance = id >= VstParamIds::kPitchBend && id <= VstParamIds::kAllNotesOff;
        const bool helper = id >= VstParamIds::kFirstMidiCcHelper && id <= VstParamIds::kLastMidiCcHelper;
        EXPECT_EQ(d.mHostFlags, performance ? 0 : (id == 289 ? 0x10001 : 1)) << id;
        EXPECT_EQ(d.mResetOnLoad, performance) << id;
        EXPECT_EQ(d.mNoModify, performance && !helper) << id;
        EXPECT_EQ(d.mUnit == ParamUnits::kMidiCc, helper) << id;
        if (d.mResetOnLoad)
        {
            EXPECT_EQ(d.mResetValue, d.mDefault) << id;
        }
        if (helper)
        {
            // "No value yet" stays in the descriptor; hosts only ever see a normalised default.
            EXPECT_EQ(d.mDefault, -1.0f);
            EXPECT_EQ(d.GetHostDefaultNormalized(), 0.0f);
            // Helper titles number from the id minus 159, e.g. id 161 must be titled "MIDICC 2
            // Assignment Helper".
            EXPECT_EQ(ToUtf8(d.mTitle), "MIDICC " + std::to_string(id - 159) + " Assignment Helper");
        }
        else
        {
            // For every other host row, the normalised host default is the stored default itself.
            EXPECT_EQ(d.GetHostDefaultNormalized(), d.mDefault) << id;
        }
    }
    // The internal rows that state loads treat specially.
    EXPECT_TRUE(Desc(InternalParamIds::kMonoPoly).mApplyLast);
    EXPECT_TRUE(Desc(InternalParamIds::kPolyphonyLimit).mApplyLast);
    EXPECT_TRUE(Desc(InternalParamIds::kPresetModified).mNoModify);
    // Row 129 after the first MIDI CC assignment row must exist as an unsigned integer. The first
    // assignment row and the selected-parameter row default to 0xFFFFFFFF, while the changed row
    // starts at 0.
    EXPECT_EQ(Desc(InternalParamIds::kFirstMidiCcAssignment + 129).mDataType, kUInt);
    EXPECT_EQ(Desc(InternalParamIds::kFirstMidiCcAssignment).GetDefaultUInt(), 0xFFFFFFFFu);
    EXPECT_EQ(Desc(InternalParamIds::kMidiAssignSelectedParam).GetDefaultUInt(), 0xFFFFFFFFu);
    EXPECT_EQ(Desc(InternalParamIds::kMidiAssignmentChanged).GetDefaultUInt(), 0u);
}

// The default 10/13 passed through curve 4099 must land exactly on 0 dB, and so on a gain of
// exactly 1. The curve's ends must map to -80 and 24 dB. Exact equality allows no rounding
// anywhere along this path.
TEST(ParameterDescriptors, MasterVolumeDefaultsToZeroDecibels)
{
    const ParamDescriptor& d = Desc(VstParamIds::kMasterVolume);
    EXPECT_EQ(d.mDefault, 10.0f / 13.0f);
    EXPECT_EQ(d.mResetValue, 10.0f / 13.0f);
    EXPECT_TRUE(d.mDoubleClickReset);
    EXPECT_EQ(d.mCurveKind, 4099u);
    EXPECT_EQ(ToUtf8(UnitLabels::GetText(d.mUnitLabel)), "dB");
    SyloPotardMappingFactory curves;
    const auto curve = curves.Create(d.mCurveKind);
    const float dB = NormalizedToRange(curve->Map(d.mDefault), d.mDisplayMin, d.mDisplayMax);
    EXPECT_EQ(dB, 0.0f);
    EXPECT_EQ(DbToGain(dB), 1.0f);
    EXPECT_EQ(NormalizedToRange(curve->Map(0.0f), d.mDisplayMin, d.mDisplayMax), -80.0f);
    EXPECT_EQ(NormalizedToRange(curve->Map(1.0f), d.mDisplayMin, d.mDisplayMax), 24.0f);
}

TEST(ParameterDescriptors, ChorusDelayShowsTheMillisecondsItDelays)
{
    // The engine takes the plain value as samples at 44.1 kHz; the display shows that time in ms
    // at every knob position (230 samples are 5.2 ms, 2500 samples 56.7 ms).
    const ParamDescriptor& d = Desc(SyloParamIds::kChorusDelay);
    EXPECT_EQ(ToUtf8(UnitLabels::GetText(d.mUnitLabel)), "ms");
    for (float knob : {0.0f, 0.4f, 1.0f})
    {
        // One knob position is converted through both ranges. They agree at 0, 0.4 and 1 only if
        // the display bounds are the engine bounds divided by 44.1.
        const float samples = NormalizedToRange(knob, d.mEngineMin, d.mEngineMax);
        const float ms = NormalizedToRange(knob, d.mDisplayMin, d.mDisplayMax);
        EXPECT_NEAR(ms, samples / 44.1f, 1e-3f) << knob;
    }
    EXPECT_NEAR(d.mDisplayMin, 5.2154f, 1e-3f);
    EXPECT_NEAR(d.mDisplayMax, 56.6893f, 1e-3f);
}

// Each discrete default is turned into an index by NormalizedToIndex over its value count, and
// must name the listed value. This catches a default that lands one step off.
TEST(ParameterDescriptors, DiscreteDefaultsLandOnTheirNamedValues)
{
    struct Case
    {
        ParamId id;
        const char* name;
    };
    const Case cases[] = {
        {3, "0"},          {7, "0"},           {37, "0"},         {26, "1/4"},      {34, "1/4"},
        {43, "1/16"},      {50, "Tempo / 16"}, {60, "Tempo * 4"}, {62, "Tempo * 4"}, {31, "SQR"},
        {65, "ON"},        {119, "ON"},        {139, "FWD"},      {40, "OFF"},      {289, "OFF"},
        {0x80000093, "VCF freq"}, {0x80000094, "VCF reso"}, {0x80000095, "VCF mode"},
        {0x80000096, "VCO1+2 coarse"}, {0x80000097, "Env1 decay"}, {0x80000098, "VCA pan"},
        {0x800000A5, "VCF freq"}, {0x800000A6, "VCF reso"}, {0x800000A7, "VCF mode"},
        {0x800000A8, "VCO2 coarse"}, {0x800000A9, "VCO2 fine"}, {0x800000AA, "LFO1 freq"},
        {0x800000BD, "Off"},  {0x800000CC, "Off"},  {0x800000CD, "POLY"}, {0x800000CE, "8"},
        {0x8000008E, "Overdrive"},
    };
    for (const Case& c : cases)
    {
        const ParamDescriptor& d = Desc(c.id);
        ASSERT_TRUE(d.mIsDiscrete) << c.id;
        EXPECT_EQ(ToUtf8(d.GetValueName(NormalizedToIndex(d.mDefault, d.mValsNumber))), c.name)
            << std::hex << "id 0x" << c.id;
    }
    // Pins the exact stored defaults. For 0x800000CE, 0.5 must select "8". For 0x80000093, the
    // default must equal IndexToNormalized(7, 24), so "VCF freq" sits at index 7.
    EXPECT_EQ(Desc(0x800000CE).mDefault, 0.5f);
    EXPECT_EQ(Desc(0x80000093).mDefault, IndexToNormalized(7, 24));
}

TEST(ParameterDescriptors, VcoMixDefaultDiffersFromItsResetValue)
{
    // Row 21 starts at 0 but double-click resets it to 0.5. It is not among the rows reset on
    // load.
    const ParamDescriptor& d = Desc(21);
    EXPECT_EQ(d.mDefault, 0.0f);
    EXPECT_EQ(d.mResetValue, 0.5f);
    EXPECT_TRUE(d.mDoubleClickReset);
    EXPECT_FALSE(d.mResetOnLoad);
}

// Each keyboard-follow curve block has five points at x = 0, 0.25, 0.5, 0.75, 1, all at y 0.5,
// with zero shapes and the unused point slots zeroed. Its values block is 512 bytes, read as 128
// floats, all 0.5.
TEST(ParameterDescriptors, DefaultDataBlocks)
{
    for (uint32_t row = 0; row < InternalParamIds::kAdvKbdFollow_ModulableParamsNb; ++row)
    {
        const ParamDescriptor& gui = Desc(InternalParamIds::kKeyboardFollow_param_1_GUI_save + row);
        ASSERT_EQ(gui.mDefaultDataSize, sizeof(CurveGuiSaveStruct));
        CurveGuiSaveStruct curve;
        std::memcpy(&curve, gui.mDefaultData.get(), sizeof(curve));
        EXPECT_EQ(curve.mNbOfPoints, 5);
        for (int32_t i = 0; i < kAdvKbdFollow_MaxPointNb; ++i)
        {
            EXPECT_EQ(curve.mX[i], i < 5 ? 0.25f * i : 0.0f) << i;
            EXPECT_EQ(curve.mY[i], i < 5 ? 0.5f : 0.0f) << i;
        }
        for (const float shape : curve.mShape)
            EXPECT_EQ(shape, 0.0f);

        const ParamDescriptor& values = Desc(InternalParamIds::kKbdFollowValues + row);
        ASSERT_EQ(values.mDefaultDataSize, 512u);
        float notes[128];
        std::memcpy(notes, values.mDefaultData.get(), sizeof(notes));
        for (const float v : notes)
            EXPECT_EQ(v, 0.5f);
    }
    // The preset-type row holds 64 zero bytes.
    const ParamDescriptor& presetType = Desc(InternalParamIds::kPresetType);
    ASSERT_EQ(presetType.mDefaultDataSize, 64u);
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(presetType.mDefaultData[i], 0);
}

TEST(ParameterDescriptors, UnitLabelsAndValueNameBounds)
{
    // Labels 0 to 7 are the known texts, with the last one empty.
    const char* expected[] = {"Hz", "%", "ms", "dB", "semitones", "cents", "octaves", ""};
    for (int32_t i = 0; i < UnitLabels::kNumLabels; ++i)
        EXPECT_EQ(ToUtf8(UnitLabels::GetText(i)), expected[i]);
    TestSupport::AssertCapture capture;
    // Label 8 and the value-name indices 2 and -1 on row 10 are out of range: each returns empty
    // or null and reports once, three reports in all. Asking a continuous row for a name returns
    // null without a report.
    EXPECT_EQ(ToUtf8(UnitLabels::GetText(8)), "");
    EXPECT_EQ(Desc(10).GetValueName(2), nullptr);
    EXPECT_EQ(Desc(10).GetValueName(-1), nullptr);
    EXPECT_EQ(capture.Count(), 3);
    EXPECT_EQ(Desc(0).GetValueName(0), nullptr); // continuous: no names, nothing to report
    EXPECT_EQ(capture.Count(), 3);
}
} // namespace Sylo

namespace Sylo
{
// VoiceProgrammerCell takes board and param counted from zero, while titles count from one. For
// example, VoiceProgrammerCell(7, 5) is titled "Voice Progr board 8 param 6".
TEST(SyloParamIds, NamedIdentifiersPointAtTheirRows)
{
    using namespace SyloParamIds;
    const std::pair<ParamId, const char*> cases[] = {
        {kVco1FreqCoarse, "VCO1 Freq (coarse)"}, {kVco2ModAmount, "VCO2 Modulation Amount"},
        {kEnv2Sustain, "ENV2 Sustain"},           {kSubOscNoiseMix, "SubOsc/Noise Mix"},
        {kVcfModSource, "VCF Modulation Source"}, {kLfo2Sync, "LFO2 Sync"},
        {kArpeggiatorOctave, "Arpeggiator octave"}, {kChorusOnOff, "Chorus On/Off"},
        {kDelayOnOff, "Delay On/Off"},           {VoiceProgrammerCell(0, 0), "Voice Progr board 1 param 1"},
        {VoiceProgrammerCell(7, 5), "Voice Progr board 8 param 6"}, {VoiceProgrammerCell(2, 3), "Voice Progr board 3 param 4"},
        {kFirstBoardOnOff + 7, "Board 8 On/Off"}, {kFirstVoiceProgrammerParamOnOff, "Voice Programmer param 1 On/Off"},
        {kFirstKbdFollowParamOnOff + 5, "Keyboard Follow param 6 On/Off"}, {kPlayingModes, "Playing Modes"},
        {kModulationMatrixOnOff, "Modulation Matrix On/Off"}, {kFirstModulationAmount + 7, "Modulation 8 Amount"},
        {kLfo2FadeIn, "LFO2 Fade In"},           {kOverdriveDamping, "Overdrive damping"},
        {kSustain, "Sustain"},                   {kBypass, "Bypass"},
    };
    for (const auto& [id, title] : cases)
        EXPECT_EQ(ToUtf8(Desc(id).mTitle), title) << id;
}
} // namespace Sylo
