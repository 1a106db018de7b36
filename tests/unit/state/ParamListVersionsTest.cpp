// Upgrades of stored parameter blocks from the older list versions.
#include "WrapperLib/src/Params/CurveGuiSaveStruct.h"
#include "WrapperLib/src/Params/ParamListVersions.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "WrapperLib/src/PotardMappings/PotardMapping.h"
#include "src/StaticLib/PotardMappings/SyloPotardMappingFactory.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Sylo
{
namespace
{
using TestSupport::AssertCapture;

// Value i is (i % 100) / 100 + 0.001, for example 0.571 at index 157; values are never zero and
// repeat every 100, so inserted zeros and defaults stand out from copied values.
std::vector<float> Ramp(uint32_t count)
{
    std::vector<float> v(count);
    for (uint32_t i = 0; i < count; ++i)
        v[i] = static_cast<float>(i % 100) / 100.0f + 0.001f;
    return v;
}

// The size passed is in bytes, 4 per value; the destination is prefilled with 0xAA, so the zero
// check on every 997th byte past the VST values shows the conversion wrote that whole region.
std::vector<float> ConvertVst(const std::vector<float>& block, int32_t version)
{
    std::vector<uint8_t> out(kConversionBufferSize, 0xAA);
    EXPECT_TRUE(VstParamIds::ConvertToCurrentVersion(block.data(), out.data(),
                                                     static_cast<uint32_t>(4 * block.size()), version));
    // The destination receives all its bytes: the block, then zeros.
    for (size_t i = 4 * VstParamIds::kNumParams; i < out.size(); i += 997)
        EXPECT_EQ(out[i], 0) << i;
    std::vector<float> values(VstParamIds::kNumParams);
    std::memcpy(values.data(), out.data(), 4 * values.size());
    return values;
}

// Conversions read the parameter descriptors and the potard mappings, so both are created before
// each test.
class VstUpgradeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ParameterDescriptors::FillDescriptors();
        SyloPotardMappingFactory::GetOrCreateInstance();
    }
};

TEST_F(VstUpgradeTest, Version9GainsTheAllOffParametersAndMovesBypass)
{
    // A version-9 block has 288 values with Bypass last, at 287.
    std::vector<float> block = Ramp(288);
    block[287] = 1.0f; // Bypass
    const std::vector<float> v = ConvertVst(block, 9);
    for (uint32_t i = 0; i < 287; ++i)
        ASSERT_EQ(v[i], block[i]) << i;
    EXPECT_EQ(v[287], 0.0f);
    EXPECT_EQ(v[288], 0.0f);
    EXPECT_EQ(v[289], 1.0f);
}

TEST_F(VstUpgradeTest, Version7GainsSustainAndSixPlayingModes)
{
    std::vector<float> block = Ramp(287);
    block[139] = 0.5f; // index 2 of 4
    block[158] = 0.77f;
    block[286] = 0.33f;
    // Sustain goes in at 158, moving old values 158 to 286 up by one; the version-9 step then puts
    // two zeros before Bypass, so old 286 lands on 289.
    const std::vector<float> v = ConvertVst(block, 7);
    EXPECT_EQ(v[158], 0.0f);                 // Sustain
    EXPECT_FLOAT_EQ(v[139], 0.4f);           // index 2 of 6
    EXPECT_EQ(v[159], 0.77f);                // old 158 moves up by one
    EXPECT_EQ(v[287], 0.0f);
    EXPECT_EQ(v[288], 0.0f);
    EXPECT_EQ(v[289], 0.33f);                // old 286 (Bypass) ends on 289
    // A value below every insertion point stays where it was.
    EXPECT_EQ(v[57], block[57]);
}

TEST_F(VstUpgradeTest, Version5MasterVolumeZeroBecomesThreeQuarters)
{
    struct Case
    {
        float mVolume;
        float mExpected;
    };
    // Only a master volume of exactly 0 is replaced; 0.3 and 1.0 pass through unchanged.
    for (const Case c : {Case{0.0f, 0.75f}, Case{0.3f, 0.3f}, Case{1.0f, 1.0f}})
    {
        std::vector<float> block = Ramp(162);
        block[0] = c.mVolume;
        // The test expects old value 157, at 0.25, to come out at 154 as 0.75.
        block[157] = 0.25f;
        const std::vector<float> v = ConvertVst(block, 5);
        EXPECT_EQ(v[0], c.mExpected) << c.mVolume;
        EXPECT_EQ(v[154], 0.75f); // Overdrive damping, inverted by step 5 to 6
        for (uint32_t i = 159; i <= 286; ++i)
            ASSERT_EQ(v[i], 0.0f) << i; // forwarding parameters
    }
}

TEST_F(VstUpgradeTest, Version6ChorusRateGainsOneSyncEntry)
{
    struct Case
    {
        float mOld;
        float mExpected;
    };
    // In both cases the old rate comes out 1/16 higher: 15/16 becomes 1, and 0 becomes 1/16.
    for (const Case c : {Case{15.0f / 16.0f, 1.0f}, Case{0.0f, 1.0f / 16.0f}})
    {
        std::vector<float> block = Ramp(290);
        block[50] = c.mOld;
        block[142] = 0.11f;
        block[146] = 0.22f;
        block[289] = 0.44f;
        const std::vector<float> v = ConvertVst(block, 6);
        EXPECT_FLOAT_EQ(v[50], c.mExpected);
        // With three old values dropped, old 142 comes down to 140 and old 146 to 143, while 289
        // keeps its place.
        EXPECT_EQ(v[140], 0.11f); // old 140 and 141 dropped
        EXPECT_EQ(v[143], 0.22f); // old 145 dropped
        EXPECT_EQ(v[289], 0.44f);
    }
}

TEST_F(VstUpgradeTest, Version2ComesOutWithFixedMasterVolumeAndConvertedCurves)
{
    // A version-2 block of 148 values goes through every later step in turn.
    std::vector<float> block = Ramp(148);
    block[0] = 0.2f;
    block[17] = 1.0f;  // VCF Freq at the top of the old 18 kHz range
    block[31] = 0.3f;  // SubOsc Waveshape
    block[139] = 1.0f; // Playing Modes, index 2 of 3
    block[147] = 0.9f;
    const std::vector<float> v = ConvertVst(block, 2);
    uint32_t volumeBits;
    std::memcpy(&volumeBits, &v[0], 4);
    // The exact bit pattern is compared, so any change in the float rounding of the volume fix
    // fails the test.
    EXPECT_EQ(volumeBits, 0x3F44EC4Fu);
    EXPECT_NEAR(v[17], 1.0f, 1e-5f); // limited to 15 kHz, the top of the new range
    EXPECT_EQ(v[31], 0.5f);
    // Index 2 of 4 after step 2 to 3, then 2 of 6 after step 8 to 9.
    EXPECT_FLOAT_EQ(v[139], 0.4f);
    // The attack curve: curve 10 of curve 8 of the old value.
    const ExponentialPotardMapping c8(3.0f);
    const ExponentialPotardMapping c10(6.5f);
    // The old value is mapped through curve 8 to its real value and unmapped with curve 10, so the
    // attack sounds as it did before.
    EXPECT_FLOAT_EQ(v[11], c10.Unmap(c8.Map(block[11])));
    EXPECT_EQ(v[143], 1.0f); // Modulation Matrix On/Off
    EXPECT_EQ(v[144], 0.5f); // Modulation 1 Amount
    EXPECT_EQ(v[152], 0.0f); // LFO2 Fade In
    EXPECT_EQ(v[154], 0.5f); // Overdrive damping
    EXPECT_EQ(v[289], 0.0f); // Bypass
}

TEST_F(VstUpgradeTest, Version1ShiftsItsValuesDownByOne)
{
    // Every version-1 value moves down one index, so old 6 comes out at 5.
    std::vector<float> block = Ramp(148);
    block[6] = 0.123f;
    const std::vector<float> v = ConvertVst(block, 1);
    EXPECT_EQ(v[5], 0.123f);
}

TEST_F(VstUpgradeTest, VersionsOutsideTheListAreRefused)
{
    AssertCapture capture;
    std::vector<float> block = Ramp(290);
    std::vector<uint8_t> out(kConversionBufferSize);
    // The block size is 1160 bytes, 290 floats; versions 0 and 11 lie outside the list and are
    // refused.
    EXPECT_FALSE(VstParamIds::ConvertToCurrentVersion(block.data(), out.data(), 1160, 0));
    EXPECT_FALSE(VstParamIds::ConvertToCurrentVersion(block.data(), out.data(), 1160, 11));
    // Each refused version produces exactly one report.
    EXPECT_EQ(capture.CountOf("0"), 1);
    EXPECT_EQ(capture.CountOf("sourceVersion <= V"), 1);
    // A size larger than the conversion buffer is refused even for a valid version.
    EXPECT_FALSE(VstParamIds::ConvertToCurrentVersion(block.data(), out.data(), kConversionBufferSize + 1, 9));
}

// An empty block may come without any bytes (an empty buffer's address is null): every value
// gets its default, of the current and of an older version.
TEST_F(VstUpgradeTest, EmptyBlockWithoutBytesGetsDefaults)
{
    float values[VstParamIds::kNumParams];
    for (int32_t version : {VstParamIds::kCurrentVersion, 7})
    {
        // A null address with size 0 is accepted, and value 17 takes its declared default, for the
        // current version and for version 7.
        ASSERT_TRUE(ParamBlocks::ReadVstBlock(nullptr, 0, version, values)) << version;
        EXPECT_EQ(values[17], ParameterDescriptors::GetDescriptor(17).mDefault) << version;
    }
    // The output is sized for the current version's processed block, and the empty input is read
    // with both the current and an old version.
    const uint32_t size = InternalParamIds::GetBlockSizeOfVersion(InternalParamIds::kCurrentVersion, ParamBlockKinds::kProcessed);
    std::vector<uint8_t> processed(size);
    ConversionHandOver handOver;
    for (int32_t version : {InternalParamIds::kCurrentVersion, 5})
        EXPECT_TRUE(ParamBlocks::ReadInternalBlock(nullptr, 0, version, ParamBlockKinds::kProcessed, processed.data(), handOver))
            << version;
}

TEST_F(VstUpgradeTest, ShortBlockGetsDefaultsForWhatItLacks)
{
    // 4 * 200 + 2 bytes are 200 whole values plus two stray bytes, which do not make a value.
    std::vector<float> block = Ramp(200); // a version-7 block cut after 200 values
    float values[VstParamIds::kNumParams];
    ASSERT_TRUE(ParamBlocks::ReadVstBlock(block.data(), 4 * 200 + 2, 7, values));
    EXPECT_EQ(values[157], block[157]);
    // The last whole value, 199, moves to 200 past the inserted Sustain, and ids from 201 on fall
    // back to their defaults.
    EXPECT_EQ(values[200], block[199]); // moved up by one past Sustain
    for (uint32_t id : {201u, 250u, 286u, 289u})
        EXPECT_EQ(values[id], ParameterDescriptors::GetDescriptor(id).mDefault) << id;
    EXPECT_EQ(values[158], 0.0f); // inserted by the upgrade
}

// --- Internal lists ----------------------------------------------------------------------------

class InternalUpgradeTest : public ::testing::Test
{
protected:
    void SetUp() override { ParameterDescriptors::FillDescriptors(); }

    // A zero-filled block of the exact size the given version and kind have.
    static std::vector<uint8_t> Block(int32_t version, int32_t kind)
    {
        return std::vector<uint8_t>(InternalParamIds::GetBlockSizeOfVersion(version, kind), 0);
    }
    // The output is prefilled with 0xAA, converted, then cut to the version-7 size of the kind,
    // which is the layout the tests read.
    static std::vector<uint8_t> Convert(const std::vector<uint8_t>& block, int32_t version, int32_t kind,
                                        ConversionHandOver& handOver)
    {
        std::vector<uint8_t> out(kConversionBufferSize, 0xAA);
        EXPECT_TRUE(InternalParamIds::ConvertToCurrentVersion(block.data(), out.data(),
                                                              static_cast<uint32_t>(block.size()), version, kind,
                                                              handOver));
        out.resize(InternalParamIds::GetBlockSizeOfVersion(7, kind));
        return out;
    }
    static void PutFloat(std::vector<uint8_t>& b, uint32_t offset, float f) { std::memcpy(&b[offset], &f, 4); }
    static float GetFloat(const std::vector<uint8_t>& b, uint32_t offset)
    {
        float f;
        std::memcpy(&f, &b[offset], 4);
        return f;
    }
    static uint32_t GetWord(const std::vector<uint8_t>& b, uint32_t offset)
    {
        uint32_t w;
        std::memcpy(&w, &b[offset], 4);
        return w;
    }
    // A default record with its point count and first y replaced.
    static void PutRecord(std::vector<uint8_t>& b, uint32_t offset, int32_t pointCount, float y = 0.5f)
    {
        CurveGuiSaveStruct r = MakeDefaultCurveGuiSaveStruct();
        r.mNbOfPoints = pointCount;
        r.mY[0] = y;
        r.mShape[0] = 0.7f; // tells a kept record from the default one
        std::memcpy(&b[offset], &r, sizeof(r));
    }
    // Compares all sizeof(CurveGuiSaveStruct) bytes, so any kept field makes the result false.
    static bool IsDefaultRecord(const std::vector<uint8_t>& b, uint32_t offset)
    {
        const CurveGuiSaveStruct d = MakeDefaultCurveGuiSaveStruct();
        return std::memcmp(&b[offset], &d, sizeof(d)) == 0;
    }
};

TEST_F(InternalUpgradeTest, LayoutSizes)
{
    using namespace ParamBlockKinds;
    EXPECT_EQ(InternalParamIds::GetBlockSizeOfVersion(7, kProcessed), 3288u);
    EXPECT_EQ(InternalParamIds::GetBlockSizeOfVersion(5, kProcessed), 3284u);
    EXPECT_EQ(InternalParamIds::GetBlockSizeOfVersion(7, kPresetUiParam), 2368u);
    EXPECT_EQ(InternalParamIds::GetBlockSizeOfVersion(5, kPresetUiParam), 2500u);
    EXPECT_EQ(InternalParamIds::GetBlockSizeOfVersion(7, kStateUiParam), 132u);
    EXPECT_EQ(InternalParamIds::GetBlockSizeOfVersion(6, kStateUiParam), 0u);
    // A version-1 processed block is 36 floats followed by six 512-byte curves: 144 + 3072 = 3216
    // bytes.
    EXPECT_EQ(InternalParamIds::GetBlockSizeOfVersion(1, kProcessed), 36u * 4 + 6u * 512);
    // The preferences block loses one word from version 6 to version 7, the value the version-6
    // test drops.
    EXPECT_EQ(InternalParamIds::GetBlockSizeOfVersion(6, kPrefsUiParam), 132u * 4);
    EXPECT_EQ(InternalParamIds::GetBlockSizeOfVersion(7, kPrefsUiParam), 131u * 4);
}

TEST_F(InternalUpgradeTest, Version1ProcessedDestinationsAreReindexed)
{
    std::vector<uint8_t> block = Block(1, ParamBlockKinds::kProcessed);
    // IndexToNormalized(i, n) encodes index i among n entries; destinations grow from 21 entries
    // to 24 and their indices are remapped.
    PutFloat(block, 0, IndexToNormalized(0, 21));       // VP destination 0: index 0 -> 7
    PutFloat(block, 4, IndexToNormalized(5, 21));       // index 5 -> 0
    PutFloat(block, 4 * 6, 0.66f);                      // VP minimum copied
    PutFloat(block, 4 * 18, IndexToNormalized(20, 21)); // KF destination 0: index 20 -> 11
    PutFloat(block, 4 * 36 + 512 * 5 + 4 * 127, 0.9f);  // last curve value
    ConversionHandOver handOver;
    const std::vector<uint8_t> v = Convert(block, 1, ParamBlockKinds::kProcessed, handOver);
    EXPECT_FLOAT_EQ(GetFloat(v, 0), IndexToNormalized(7, 24));
    EXPECT_EQ(GetFloat(v, 4), 0.0f);
    EXPECT_EQ(GetFloat(v, 4 * 6), 0.66f);
    EXPECT_FLOAT_EQ(GetFloat(v, 4 * 18), IndexToNormalized(11, 24));
    EXPECT_EQ(GetFloat(v, 4 * 36 + 512 * 5 + 4 * 127), 0.9f);
    // Past the curves the test expects 16 zero matrix values, then Mono/Poly at 1 and Polyphony
    // Limit at 0.5.
    const uint32_t afterCurves = 4 * 36 + 512 * 6;
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(GetFloat(v, afterCurves + 4 * k), 0.0f); // matrix sources and destinations
    EXPECT_EQ(GetFloat(v, afterCurves + 64), 1.0f);       // Mono/Poly
    EXPECT_EQ(GetFloat(v, afterCurves + 68), 0.5f);       // Polyphony Limit
}

TEST_F(InternalUpgradeTest, Version3MatrixDestinationsGainOneEntry)
{
    std::vector<uint8_t> block = Block(3, ParamBlockKinds::kProcessed);
    // The destinations start after 36 floats, six curves and 8 source floats: 144 + 3072 + 32 =
    // 3248.
    const uint32_t destinations = 4 * 36 + 512 * 6 + 4 * 8;
    PutFloat(block, destinations, IndexToNormalized(25, 26));
    PutFloat(block, destinations + 4, IndexToNormalized(13, 26));
    ConversionHandOver handOver;
    const std::vector<uint8_t> v = Convert(block, 3, ParamBlockKinds::kProcessed, handOver);
    // The indices stay the same while the entry count grows from 26 to 27.
    EXPECT_FLOAT_EQ(GetFloat(v, destinations), IndexToNormalized(25, 27));
    EXPECT_FLOAT_EQ(GetFloat(v, destinations + 4), IndexToNormalized(13, 27));
}

TEST_F(InternalUpgradeTest, Version4RecordsWithBadPointCountsBecomeDefault)
{
    std::vector<uint8_t> block = Block(4, ParamBlockKinds::kPresetUiParam);
    // In the version-4 preset block the records start after three 64-byte texts and a float, at
    // 196; in the converted block they start at 64.
    const uint32_t records = 64 * 3 + 4;
    for (uint32_t k = 0; k < 6; ++k)
        PutRecord(block, records + 384 * k, 4);
    // Records with 1 and 33 points become default, while records with 4 points are kept.
    PutRecord(block, records + 384 * 1, 1);
    PutRecord(block, records + 384 * 2, 33);
    ConversionHandOver handOver;
    const std::vector<uint8_t> v = Convert(block, 4, ParamBlockKinds::kPresetUiParam, handOver);
    EXPECT_FALSE(IsDefaultRecord(v, 64 + 384 * 0));
    EXPECT_TRUE(IsDefaultRecord(v, 64 + 384 * 1));
    EXPECT_TRUE(IsDefaultRecord(v, 64 + 384 * 2));
    EXPECT_FALSE(IsDefaultRecord(v, 64 + 384 * 3));
}

TEST_F(InternalUpgradeTest, Version5ChecksOnlyTheSixthRecord)
{
    std::vector<uint8_t> block = Block(5, ParamBlockKinds::kPresetUiParam);
    const uint32_t records = 64 * 3 + 4;
    for (uint32_t k = 0; k < 6; ++k)
        PutRecord(block, records + 384 * k, 4);
    PutRecord(block, records + 384 * 1, 1);
    PutRecord(block, records + 384 * 5, 4, 1.5f); // a point above the top
    ConversionHandOver handOver;
    const std::vector<uint8_t> v = Convert(block, 5, ParamBlockKinds::kPresetUiParam, handOver);
    EXPECT_FALSE(IsDefaultRecord(v, 64 + 384 * 1));
    // The record keeps its point count of 1, which sits in the record's first word.
    EXPECT_EQ(GetWord(v, 64 + 384 * 1), 1u);
    // A first point at y = 1.5 makes the sixth record default.
    EXPECT_TRUE(IsDefaultRecord(v, 64 + 384 * 5));
}

TEST_F(InternalUpgradeTest, Version6NameBankAndFlagMoveToTheStateBlockOfTheSameChunk)
{
    // Only the first UTF-16 unit of the name is written, and the rest of the field stays zero.
    auto presetBlock = [&](char16_t letter) {
        std::vector<uint8_t> block = Block(6, ParamBlockKinds::kPresetUiParam);
        std::memcpy(&block[64], &letter, 2);
        std::memcpy(&block[128], u"B", 2);
        PutFloat(block, 192, 1.0f);
        for (uint32_t k = 0; k < 6; ++k)
            PutRecord(block, 196 + 384 * k, 4);
        return block;
    };
    // Two chunks converted at once, each with its own hand-over record.
    ConversionHandOver first;
    ConversionHandOver second;
    const std::vector<uint8_t> presetA = Convert(presetBlock(u'A'), 6, ParamBlockKinds::kPresetUiParam, first);
    // The second conversion fills its own hand-over record, so it does not overwrite the first
    // chunk's name, bank and flag.
    Convert(presetBlock(u'Z'), 6, ParamBlockKinds::kPresetUiParam, second);
    EXPECT_FALSE(IsDefaultRecord(presetA, 64));

    // Converting the state block with no input bytes takes the name, bank and flag from the
    // hand-over filled by that chunk's preset block, and leaves mReady false once they are used.
    const std::vector<uint8_t> stateA = Convert({}, 6, ParamBlockKinds::kStateUiParam, first);
    EXPECT_EQ(stateA[0], 'A');
    EXPECT_EQ(stateA[64], 'B');
    EXPECT_EQ(GetFloat(stateA, 128), 1.0f);
    EXPECT_FALSE(first.mReady);
    EXPECT_EQ(Convert({}, 6, ParamBlockKinds::kStateUiParam, second)[0], 'Z');

    // Without the preset block first: reported, and the record's contents are used.
    AssertCapture capture;
    // Reusing a hand-over that is no longer ready is reported once.
    Convert({}, 6, ParamBlockKinds::kStateUiParam, first);
    EXPECT_EQ(capture.CountOf("presetnamebankandmodifieddataready"), 1);
}

TEST_F(InternalUpgradeTest, Version1PreferencesComeOutUnassigned)
{
    // 600 bytes of 0x42: none of the old contents survive the conversion.
    std::vector<uint8_t> block(600, 0x42);
    ConversionHandOver handOver;
    const std::vector<uint8_t> v = Convert(block, 1, ParamBlockKinds::kPrefsUiParam, handOver);
    EXPECT_EQ(GetFloat(v, 0), 0.0f); // sound-design mode
    for (uint32_t n = 0; n < 130; ++n)
        ASSERT_EQ(GetWord(v, 4 + 4 * n), 0xFFFFFFFFu) << n;
}

TEST_F(InternalUpgradeTest, Version6PreferencesDropTheirFirstValue)
{
    std::vector<uint8_t> block = Block(6, ParamBlockKinds::kPrefsUiParam);
    PutFloat(block, 0, 0.3f);
    PutFloat(block, 4, 1.0f);
    // The 130 assignment words follow the two leading floats and are all set to all-ones, except
    // word 74, which holds 17.
    std::memset(&block[8], 0xFF, 130 * 4);
    const uint32_t assigned = 17;
    std::memcpy(&block[8 + 4 * 74], &assigned, 4);
    ConversionHandOver handOver;
    const std::vector<uint8_t> v = Convert(block, 6, ParamBlockKinds::kPrefsUiParam, handOver);
    // The first float, 0.3, is dropped; the second moves to 0 and every assignment word moves 4
    // bytes down.
    EXPECT_EQ(GetFloat(v, 0), 1.0f);
    EXPECT_EQ(GetWord(v, 4 + 4 * 74), 17u);
    EXPECT_EQ(GetWord(v, 4 + 4 * 73), 0xFFFFFFFFu);
}

TEST_F(InternalUpgradeTest, ShortVersion5BlocksGetTheirMissingValues)
{
    ConversionHandOver handOver;
    // The processed block without its last value (Mono/Poly).
    std::vector<uint8_t> processed = Block(5, ParamBlockKinds::kProcessed);
    // Cut from 3284 to 3280 bytes, which removes the last value, Mono/Poly.
    processed.resize(3280);
    std::vector<uint8_t> out(3288);
    ASSERT_TRUE(ParamBlocks::ReadInternalBlock(processed.data(), 3280, 5, ParamBlockKinds::kProcessed, out.data(),
                                               handOver));
    // The missing Mono/Poly value takes its declared default, and the upgrade still appends
    // Polyphony Limit after it, giving the 3288-byte version-7 layout.
    EXPECT_EQ(GetFloat(out, 3280), ParameterDescriptors::GetDescriptor(InternalParamIds::kMonoPoly).mDefault);
    EXPECT_EQ(GetFloat(out, 3284), 0.5f); // Polyphony Limit, appended by the upgrade

    // The preset-UI block without its sixth record.
    std::vector<uint8_t> preset = Block(5, ParamBlockKinds::kPresetUiParam);
    for (uint32_t k = 0; k < 6; ++k)
        PutRecord(preset, 196 + 384 * k, 4);
    // 196 + 5 * 384 = 2116 bytes, which leaves out the whole sixth record.
    preset.resize(2116);
    std::vector<uint8_t> presetOut(2368);
    ASSERT_TRUE(ParamBlocks::ReadInternalBlock(preset.data(), 2116, 5, ParamBlockKinds::kPresetUiParam,
                                               presetOut.data(), handOver));
    EXPECT_FALSE(IsDefaultRecord(presetOut, 64 + 384 * 4));
    EXPECT_TRUE(IsDefaultRecord(presetOut, 64 + 384 * 5));
}

TEST_F(InternalUpgradeTest, ReadersRefuseWhatTheyCannotRead)
{
    AssertCapture capture;
    ConversionHandOver handOver;
    std::vector<uint8_t> block(3288, 0);
    std::vector<uint8_t> out(3288, 0x5A);
    // Versions 0 and 8, a size beyond the conversion buffer, and the kShared kind are all refused.
    EXPECT_FALSE(ParamBlocks::ReadInternalBlock(block.data(), 3288, 0, ParamBlockKinds::kProcessed, out.data(), handOver));
    EXPECT_FALSE(ParamBlocks::ReadInternalBlock(block.data(), 3288, 8, ParamBlockKinds::kProcessed, out.data(), handOver));
    EXPECT_FALSE(ParamBlocks::ReadInternalBlock(block.data(), kConversionBufferSize + 1, 7, ParamBlockKinds::kProcessed,
                                                out.data(), handOver));
    EXPECT_FALSE(ParamBlocks::ReadInternalBlock(block.data(), 3288, 7, ParamBlockKinds::kShared, out.data(), handOver));
    // The first byte of the output is still 0x5A, so the refused reads did not write there.
    EXPECT_EQ(out[0], 0x5A);
    float values[VstParamIds::kNumParams];
    // VST versions 11 and -3 are refused as well.
    EXPECT_FALSE(ParamBlocks::ReadVstBlock(block.data(), 1160, 11, values));
    EXPECT_FALSE(ParamBlocks::ReadVstBlock(block.data(), 1160, -3, values));
}
} // namespace
} // namespace Sylo
