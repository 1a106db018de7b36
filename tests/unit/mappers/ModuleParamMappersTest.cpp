/*
 * Tests the per-module parameter mappers. The fixture builds one mapper for each mapped module
 * kind, all sharing one KernelGlobals. Each test stores a parameter by module address and id, then
 * checks three things: which record fields are named, which words come back, and what lands in the
 * active program copy. Word and SetWord reach the record memory directly through FindModuleParams,
 * so a test can preset or inspect words without going through conversion. The tests cover value
 * laws, sync tables, bit-field packing, refused ids and their report texts, the assertions for bad
 * addresses and indices, non-finite input and the factory.
 */
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/ModuleParamMappers.h"
#include "SharedSources/SyloReportTexts.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace Sylo
{
namespace
{
using TestSupport::AssertCapture;

// Module addresses of the one program slot (voice and program modules) and of the top level.
constexpr uint32_t Voice(ModuleKind kind, int instance = 0) { return MakeModuleAddress(kind, ModuleLevel::kVoice, instance, 1); }
// Program modules take instance 0 and program slot number 1. Top modules carry slot number 0; the
// tests below expect a top address with slot 1 to assert.
constexpr uint32_t Program(ModuleKind kind) { return MakeModuleAddress(kind, ModuleLevel::kProgram, 0, 1); }
constexpr uint32_t Top(ModuleKind kind) { return MakeModuleAddress(kind, ModuleLevel::kTop, 0, 0); }

// kLfo1 and kLfo2 share a kind but differ in level, so one mapper serves both and resolves them to
// different records.
constexpr uint32_t kOsc1 = Voice(ModuleKind::kSyloOscillator, 0), kOsc2 = Voice(ModuleKind::kSyloOscillator, 1),
                   kEnv1 = Voice(ModuleKind::kEnvelope), kFilter = Voice(ModuleKind::kMultiModeFilter),
                   kLfo1 = Voice(ModuleKind::kLfo), kLfo2 = Program(ModuleKind::kLfo),
                   kKbdFollow = Voice(ModuleKind::kKbdFollowTransformer), kVoiceMod = Voice(ModuleKind::kVoiceModulator),
                   kChorus = Program(ModuleKind::kChorus), kDelay = Program(ModuleKind::kDelay),
                   kDistortion = Program(ModuleKind::kDistortion), kSynthOut = Program(ModuleKind::kSynthOutput),
                   kProgramHeader = Program(ModuleKind::kProgramHeader), kProgInputs = Program(ModuleKind::kProgInputs),
                   kArpeggio = Program(ModuleKind::kArpeggio), kSettings = Top(ModuleKind::kGlobalKernelSettings),
                   kMulti = Top(ModuleKind::kMulti), kMixer = Voice(ModuleKind::kMiniMixer),
                   kTuning = Program(ModuleKind::kTuning);
// The addresses the kernel expects for two of them, as a check on the helpers.
static_assert(kOsc2 == 0x01040059 && kSettings == 0x00020041);

// Gives each test fresh globals and a fresh set of mappers, so records start from the program
// store's defaults.
class MapperTest : public ::testing::Test
{
protected:
    // Only kinds listed in kMappedModuleKinds get a mapper; every other entry of the array stays
    // empty.
    MapperTest()
    {
        for (ModuleKind kind : kMappedModuleKinds)
            mMappers[static_cast<int>(kind)] = CreateModuleParamMapper(kind, &mGlobals);
    }

    // Chooses by the kind encoded in the address, so every instance and level of a kind goes
    // through the same mapper object.
    ILumoParamMapper& Mapper(uint32_t address) { return *mMappers[ModuleAddressKind(address)]; }

    // The word of a record in the active copy, as the mappers see it.
    uint32_t Word(uint32_t address, int field)
    {
        // FindModuleParams is reached through the base class; it resolves the address to its
        // record in the active copy, and field counts 4-byte words from the record start.
        auto* base = static_cast<LumoParamMapperBase*>(&Mapper(address));
        // memcpy reads the word whatever its declared type in the record (float or integer)
        // without aliasing or alignment concerns.
        uint32_t word;
        std::memcpy(&word, static_cast<uint8_t*>(base->FindModuleParams(address)) + 4 * field, 4);
        return word;
    }
    // Writes past the mapper's conversion; the bit-field test uses it to clear words that hold
    // defaults.
    void SetWord(uint32_t address, int field, uint32_t word)
    {
        auto* base = static_cast<LumoParamMapperBase*>(&Mapper(address));
        std::memcpy(static_cast<uint8_t*>(base->FindModuleParams(address)) + 4 * field, &word, 4);
    }
    // Reinterprets the stored bits as a float, for records whose fields are declared float.
    float FloatWord(uint32_t address, int field)
    {
        const uint32_t w = Word(address, field);
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }

    // The two lists come from separate calls and may differ in length: an out-of-table index still
    // names its field but stores no value.
    struct Result
    {
        std::vector<int> mFields;
        std::vector<uint32_t> mValues;
    };
    // Asks for the field list first, then converts and stores; either call may assert or throw on
    // its own, which is why some tests count two assertions for one Store.
    Result Store(uint32_t address, uint32_t id, LumoParamValue value)
    {
        ILumoParamMapper& mapper = Mapper(address);
        // Both arrays are sized for the largest field set; only the first n and m entries are
        // copied out.
        uint8_t fields[kMaxAffectedFields];
        uint32_t values[kMaxAffectedFields];
        const int n = mapper.GetAffectedFields(id, fields);
        const int m = mapper.ConvertAndStore(LumoParam::ModuleParam(address, id, value), values);
        Result r;
        r.mFields.assign(fields, fields + n);
        r.mValues.assign(values, values + m);
        return r;
    }
    Result StoreFloat(uint32_t address, uint32_t id, float v)
    {
        // Only the f32 member is set; the mapper decides from the record's declared type how to
        // read it.
        LumoParamValue value;
        value.f32 = v;
        return Store(address, id, value);
    }
    Result StoreInt(uint32_t address, uint32_t id, int32_t v)
    {
        LumoParamValue value;
        value.i32 = v;
        return Store(address, id, value);
    }

    // Declared before mMappers, so it exists when the constructor hands its address to each
    // mapper.
    KernelGlobals mGlobals;
    // Indexed by kind value; every kind used here, such as 0x59, falls below 128.
    std::unique_ptr<ILumoParamMapper> mMappers[128];
};

// Turns a returned word back into the float it encodes.
float AsFloat(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

TEST_F(MapperTest, OscillatorPitchKeepsTheBaseFrequencyConsistent)
{
    // Octave 5 and note 9 are preset so that a fine value of 0 gives 440 Hz.
    StoreInt(kOsc1, 6, 5);
    StoreInt(kOsc1, 5, 9);
    // A fine-pitch store names fields 6 and 11; the second value is the base frequency, recomputed
    // from all three stored pitch ids.
    const Result fine = StoreFloat(kOsc1, 4, 0.0f);
    EXPECT_EQ(fine.mFields, (std::vector<int>{6, 11}));
    ASSERT_EQ(fine.mValues.size(), 2u);
    EXPECT_NEAR(AsFloat(fine.mValues[1]), 440.0f, 0.01f);
    EXPECT_EQ(fine.mValues[1], Word(kOsc1, 11)) << "returned as stored";
    EXPECT_EQ(FloatWord(kOsc1, 5), 60.0f);

    // One semitone of fine pitch: 440 × 2^(1/12) ≈ 466.16 Hz.
    EXPECT_NEAR(AsFloat(StoreFloat(kOsc1, 4, 1.0f).mValues[1]), 466.1638f, 0.01f);
    // Whichever pitch id changes, the others stay as stored.
    EXPECT_NEAR(AsFloat(StoreInt(kOsc1, 6, 4).mValues[1]), 233.0819f, 0.01f);
    // Going from note 9 to note 0 at octave 4 drops nine semitones: 233.08 × 2^(-9/12) ≈ 138.59
    // Hz.
    EXPECT_NEAR(AsFloat(StoreInt(kOsc1, 5, 0).mValues[1]), 138.5913f, 0.01f);
    // Another instance has its own record.
    EXPECT_EQ(Word(kOsc2, 11), 0u);
}

TEST_F(MapperTest, StoresIntoTheActiveCopyOnly)
{
    GlobalProgramData& data = *mGlobals.mProgramData;
    // With copy 1 active, FindModuleParams and the stores must resolve to copy 1's block. Copy 0
    // and the live block keep their zero cutoff.
    data.mActiveCopy = 1;
    StoreFloat(kFilter, 5, 1234.0f);
    auto cutoff = [&](int copy) {
        return static_cast<MultiModeFilterParameters*>(data.mCopies[copy].mBlock->Record(kModuleSlot_MultiModeFilter))->mCutoff;
    };
    EXPECT_EQ(cutoff(1), 1234.0f);
    EXPECT_EQ(cutoff(0), 0.0f);
    EXPECT_EQ(static_cast<MultiModeFilterParameters*>(data.mLiveBlock->Record(kModuleSlot_MultiModeFilter))->mCutoff, 0.0f);
}

TEST_F(MapperTest, ConvertsValues)
{
    struct Case
    {
        const char* mName;
        uint32_t mAddress, mId;
        float mValue;
        int mField;
        float mExpected, mTolerance;
    };
    // The delay cases convert milliseconds to samples at this rate: 500 ms × 48 samples per ms =
    // 24000.
    mGlobals.SetRateFields(48000.0f);
    // Worked laws: -60 dB sustain gives 10^(-60/20) = 0.001; curves map x to 1 + 9x (0.5 gives
    // 5.5); master tune 420 gives 420/440 ≈ 0.954545; -6 dB gain gives ≈ 0.501187. Cases with zero
    // tolerance are copied unchanged.
    const Case cases[] = {
        {"sustain -60 dB", kEnv1, 11, -60.0f, 8, 0.001f, 1e-6f},
        {"sustain 0 dB", kEnv1, 11, 0.0f, 8, 1.0f, 1e-6f},
        {"attack curve", kEnv1, 12, 0.5f, 9, 5.5f, 1e-6f},
        {"release curve", kEnv1, 16, 1.0f, 13, 10.0f, 1e-6f},
        {"decay curve", kEnv1, 19, 0.0f, 16, 1.0f, 1e-6f},
        {"attack ms", kEnv1, 8, 12.5f, 5, 12.5f, 0.0f},
        {"delay 500 ms at 48 kHz", kDelay, 9, 500.0f, 4, 24000.0f, 0.01f},
        {"delay right", kDelay, 10, 250.0f, 5, 12000.0f, 0.01f},
        {"master tune 440", kSettings, 6, 440.0f, 5, 1.0f, 1e-6f},
        {"master tune 420", kSettings, 6, 420.0f, 5, 0.954545f, 1e-6f},
        {"overdrive gain 0 dB", kDistortion, 4, 0.0f, 8, 1.0f, 1e-6f},
        {"overdrive gain -6 dB", kDistortion, 4, -6.0f, 8, 0.501187f, 1e-5f},
        {"lfo rate", kLfo2, 8, 3.5f, 8, 3.5f, 0.0f},
        {"chorus feedback", kChorus, 14, 0.25f, 10, 0.25f, 0.0f},
        {"filter resonance", kFilter, 6, 0.7f, 5, 0.7f, 0.0f},
        {"program input bend", kProgInputs, 15, -0.25f, 6, -0.25f, 0.0f},
        {"output gain", kSynthOut, 3, 0.5f, 4, 0.5f, 0.0f},
        {"mixer level", kMixer, 9, 0.3f, 7, 0.3f, 0.0f},
    };
    // Each case names exactly one field, and the returned word is the one left in the record.
    for (const Case& c : cases)
    {
        const Result r = StoreFloat(c.mAddress, c.mId, c.mValue);
        ASSERT_EQ(r.mFields, std::vector<int>{c.mField}) << c.mName;
        ASSERT_EQ(r.mValues.size(), 1u) << c.mName;
        EXPECT_NEAR(AsFloat(r.mValues[0]), c.mExpected, c.mTolerance) << c.mName;
        EXPECT_EQ(Word(c.mAddress, c.mField), r.mValues[0]) << c.mName;
    }
}

TEST_F(MapperTest, SyncTablesByIndex)
{
    struct Case
    {
        uint32_t mAddress, mId;
        int32_t mIndex;
        int mField;
        float mExpected;
    };
    // Integer indices select table entries. LFO index 18 (value 16) and arpeggio index 19 (value
    // 64) are the last entries; the chorus table starts below zero at -16.
    const Case cases[] = {
        {kLfo1, 12, 0, 9, 0.03125f},  {kLfo1, 12, 11, 9, 1.0f},     {kLfo1, 12, 18, 9, 16.0f},
        {kArpeggio, 12, 0, 4, 0.125f}, {kArpeggio, 12, 19, 4, 64.0f}, {kChorus, 16, 0, 7, -16.0f},
        {kChorus, 16, 16, 7, 2.0f},    {kDelay, 21, 0, 6, 32.0f},     {kDelay, 22, 16, 7, 0.25f},
    };
    for (const Case& c : cases)
    {
        const Result r = StoreInt(c.mAddress, c.mId, c.mIndex);
        ASSERT_EQ(r.mFields, std::vector<int>{c.mField});
        ASSERT_EQ(r.mValues.size(), 1u);
        EXPECT_FLOAT_EQ(AsFloat(r.mValues[0]), c.mExpected) << c.mId << " index " << c.mIndex;
    }
}

TEST_F(MapperTest, IndexBeyondASyncTableAssertsAndStoresNothing)
{
    struct Case
    {
        uint32_t mAddress, mId;
        int32_t mIndex;
        int mField;
        const char* mAssertion;
    };
    // Each index is one past the valid range found above: 19 LFO entries, 20 arpeggio, 17 chorus
    // and 17 delay entries. A delay index of -1 is refused too.
    const Case cases[] = {
        {kLfo1, 12, 19, 9, nullptr},
        {kArpeggio, 12, 20, 4, "inParam.mValue.ui32 < 20"},
        {kChorus, 16, 17, 7, "inParam.mValue.ui32 < sizeof(kChorusRateSyncTable)/sizeof(Float32)"},
        {kDelay, 21, 17, 6, nullptr},
        {kDelay, 22, -1, 7, nullptr},
    };
    for (const Case& c : cases)
    {
        // Collects the assertions raised while in scope, so a failing check does not stop the
        // test.
        AssertCapture capture;
        const Result r = StoreInt(c.mAddress, c.mId, c.mIndex);
        EXPECT_EQ(r.mFields.size(), 1u) << "the field is still named";
        EXPECT_TRUE(r.mValues.empty());
        EXPECT_EQ(capture.Count(), 1);
        // Only cases with an assertion text check the exact text; the others check only the count.
        if (c.mAssertion != nullptr)
        {
            EXPECT_EQ(capture.CountOf(c.mAssertion), 1);
        }
        // The record word stays at its initial zero, so nothing partial is written.
        EXPECT_EQ(Word(c.mAddress, c.mField), 0u);
    }
}

TEST_F(MapperTest, BitFieldsChangeOnlyTheirBits)
{
    struct Step
    {
        uint32_t mAddress, mId;
        uint32_t mValue;
        int mField;
        uint32_t mWord; // the whole word after the step
    };
    // Steps run in order and each expected word includes the bits of earlier steps. Program header
    // id 4 keeps only its three low bits (0xFF gives 0x7), and a later id 4 of 2 replaces them.
    // Arpeggio id 7 of 0 clears bit 0 and leaves the other fields.
    const Step steps[] = {
        // Multi, program slot 0: voice count, then play mode, then the flag; bend on and range.
        {kMulti, 7, 8, 8, 8u << 17},
        {kMulti, 14, 4, 8, (8u << 17) | (4u << 24)},
        {kMulti, 7, 127, 8, (127u << 17) | (4u << 24)},
        {kMulti, 15, 1, 8, (127u << 17) | (4u << 24) | (1u << 16)},
        {kMulti, 16, 1, 9, 1u << 24},
        {kMulti, 17, 2, 9, (1u << 24) | (2u << 25)},
        // Program header flags and glide.
        {kProgramHeader, 4, 0xFF, 4, 0x7},
        {kProgramHeader, 11, 1, 4, 0x7 | (1u << 20)},
        {kProgramHeader, 7, 31, 4, 0x7 | (1u << 20) | (31u << 11)},
        {kProgramHeader, 6, 1, 4, 0x7 | (1u << 20) | (31u << 11) | (1u << 10)},
        {kProgramHeader, 4, 2, 4, 0x2 | (1u << 20) | (31u << 11) | (1u << 10)},
        // Program inputs mode word.
        {kProgInputs, 12, 1, 4, 1u << 31},
        {kProgInputs, 8, 2, 4, (1u << 31) | (2u << 24)},
        {kProgInputs, 5, 3, 4, (1u << 31) | (2u << 24) | 3u},
        {kProgInputs, 10, 3, 4, (1u << 31) | (2u << 24) | 3u | (3u << 19)},
        {kProgInputs, 11, 2, 4, (1u << 31) | (2u << 24) | 3u | (3u << 19) | (2u << 21)},
        {kProgInputs, 9, 1, 4, (1u << 31) | (2u << 24) | 3u | (3u << 19) | (2u << 21) | (1u << 23)},
        // Arpeggiator flags.
        {kArpeggio, 7, 1, 6, 1u},
        {kArpeggio, 9, 3, 6, 1u | (3u << 2)},
        {kArpeggio, 10, 2, 6, 1u | (3u << 2) | (2u << 5)},
        {kArpeggio, 8, 1, 6, 1u | (3u << 2) | (2u << 5) | (1u << 11)},
        {kArpeggio, 13, 1, 6, 1u | (3u << 2) | (2u << 5) | (1u << 11) | 2u},
        {kArpeggio, 7, 0, 6, (3u << 2) | (2u << 5) | (1u << 11) | 2u},
        // Output stage flags.
        {kSynthOut, 5, 1, 5, 2u},
        {kSynthOut, 4, 1, 5, 3u},
        {kSynthOut, 6, 3, 5, 3u | (3u << 2)},
    };
    // Start every word from zero: the program store holds the Multi defaults (the voice word
    // 0x01200100 and 0x05000000) in these words.
    for (const Step& s : steps)
        SetWord(s.mAddress, s.mField, 0u);
    // Every step uses the raw ui32 member; the mapper masks and shifts it into place within the
    // shared word.
    for (const Step& s : steps)
    {
        LumoParamValue v;
        v.ui32 = s.mValue;
        const Result r = Store(s.mAddress, s.mId, v);
        ASSERT_EQ(r.mFields, std::vector<int>{s.mField}) << s.mId;
        ASSERT_EQ(r.mValues.size(), 1u);
        EXPECT_EQ(r.mValues[0], s.mWord) << std::hex << s.mAddress << " id " << std::dec << s.mId;
        EXPECT_EQ(Word(s.mAddress, s.mField), s.mWord);
    }
}

TEST_F(MapperTest, FieldNumbersOfTheWordMappers)
{
    struct Case
    {
        uint32_t mAddress, mId;
        int mField;
    };
    const Case cases[] = {
        {kOsc1, 3, 4},        {kOsc1, 7, 8},        {kOsc1, 8, 9},          {kOsc1, 9, 10},
        {kMixer, 7, 5},       {kMixer, 11, 9},      {kEnv1, 9, 6},          {kEnv1, 10, 7},
        {kEnv1, 13, 10},      {kEnv1, 14, 11},      {kLfo1, 9, 5},          {kLfo1, 11, 6},
        {kLfo1, 15, 7},       {kLfo1, 14, 12},      {kSettings, 5, 7},      {kFilter, 3, 7},
        {kFilter, 4, 6},      {kFilter, 5, 4},      {kProgramHeader, 12, 5}, {kProgInputs, 13, 5},
        {kProgInputs, 14, 7}, {kProgInputs, 16, 8}, {kArpeggio, 14, 5},     {kDistortion, 3, 7},
        {kDistortion, 5, 5},  {kDistortion, 6, 4},  {kDistortion, 7, 6},    {kChorus, 7, 5},
        {kChorus, 9, 6},      {kChorus, 10, 8},     {kChorus, 11, 9},       {kChorus, 12, 12},
        {kChorus, 13, 14},    {kChorus, 15, 15},    {kDelay, 7, 16},        {kDelay, 11, 8},
        {kDelay, 12, 9},      {kDelay, 16, 12},     {kDelay, 18, 13},       {kDelay, 19, 14},
        {kDelay, 20, 15},     {kKbdFollow, 3, 4},   {kKbdFollow, 2052, 5},  {kKbdFollow, 2067, 20},
        {kVoiceMod, 3, 4},    {kVoiceMod, 130, 131}, {kVoiceMod, 131, 134}, {kVoiceMod, 139, 142},
        {kVoiceMod, 154, 157}, {kVoiceMod, 155, 133}, {kVoiceMod, 156, 132}, {kTuning, 3, 4},
        {kTuning, 66, 67},
    };
    for (const Case& c : cases)
    {
        // The same integer comes back and is stored bit for bit, so these ids copy the word
        // without conversion. The voice-modulator ids show that field numbers need not follow id
        // order.
        const Result r = StoreInt(c.mAddress, c.mId, 0x12345);
        EXPECT_EQ(r.mFields, std::vector<int>{c.mField}) << std::hex << c.mAddress << std::dec << " id " << c.mId;
        ASSERT_EQ(r.mValues.size(), 1u);
        EXPECT_EQ(r.mValues[0], 0x12345u) << "stored unchanged";
        EXPECT_EQ(Word(c.mAddress, c.mField), 0x12345u);
    }
    // A voice-programmer switch changes its own field only.
    EXPECT_EQ(Word(kVoiceMod, 143), 0u);
    EXPECT_EQ(Word(kVoiceMod, 135), 0u);
}

TEST_F(MapperTest, UnknownIdsAreRefusedWithTheirTexts)
{
    struct Case
    {
        uint32_t mAddress, mId;
        const char* mText; // the same for the field list and the store
    };
    const Case cases[] = {
        {kOsc1, 2, ReportTexts::kOscillatorIdUnknown},
        {kOsc1, 10, ReportTexts::kOscillatorIdUnknown},
        {kChorus, 8, ReportTexts::kChorusIdNotImplemented},
        {kChorus, 17, ReportTexts::kChorusIdUnknown},
        {kDelay, 13, ReportTexts::kDelayIdNotImplemented},
        {kDelay, 17, ReportTexts::kDelayIdNotImplemented},
        {kDelay, 23, ReportTexts::kDelayIdUnknown},
        {kLfo1, 10, ReportTexts::kCaseNotImplemented},
        {kLfo1, 16, ReportTexts::kLfoIdUnknown},
        {kEnv1, 15, ReportTexts::kEnvelopeIdUnimplemented},
        {kEnv1, 20, ReportTexts::kEnvelopeIdUnknown},
        {kDistortion, 8, ReportTexts::kDistortionIdUnknown},
        {kMixer, 6, ReportTexts::kNotImplemented},
        {kMixer, 12, ReportTexts::kMiniMixerIdUnknown},
        {kFilter, 2, ReportTexts::kNotImplemented},
        {kFilter, 7, ReportTexts::kFilterIdUnknown},
        {kProgramHeader, 5, ReportTexts::kCaseNotImplemented},
        {kProgramHeader, 28, ReportTexts::kCaseNotImplemented},
        {kProgramHeader, 29, ReportTexts::kProgramHeaderIdUnknown},
        {kSettings, 4, ReportTexts::kCaseNotImplemented},
        {kSettings, 12, ReportTexts::kGlobalKernelSettingsIdUnknown},
        {kVoiceMod, 2, ReportTexts::kVoiceModulatorIdUnknown},
        {kVoiceMod, 157, ReportTexts::kVoiceModulatorIdUnknown},
        {kKbdFollow, 4, ReportTexts::kKbdFollowIdUnknown},
        {kKbdFollow, 2068, ReportTexts::kKbdFollowIdUnknown},
        {kSynthOut, 7, ReportTexts::kSynthOutputIdUnknown},
        {kArpeggio, 11, ReportTexts::kCaseNotImplemented},
        {kArpeggio, 15, ReportTexts::kArpeggioIdUnknown},
        {kMulti, 4 + 4, ReportTexts::kCaseNotImplemented},
    };
    for (const Case& c : cases)
    {
        // Both calls must refuse the same id with the same std::out_of_range text. Ids inside a
        // module's range can carry a not-implemented text, while ids past it carry the unknown
        // text.
        ILumoParamMapper& mapper = Mapper(c.mAddress);
        uint8_t fields[kMaxAffectedFields];
        uint32_t values[kMaxAffectedFields];
        try
        {
            mapper.GetAffectedFields(c.mId, fields);
            ADD_FAILURE() << "fields of id " << c.mId << " not refused";
        }
        catch (const std::out_of_range& e)
        {
            // Compared as strings: the exception text must match the report text exactly.
            EXPECT_STREQ(e.what(), c.mText) << c.mId;
        }
        try
        {
            mapper.ConvertAndStore(LumoParam::ModuleParamInt(c.mAddress, c.mId, 1), values);
            ADD_FAILURE() << "store of id " << c.mId << " not refused";
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ(e.what(), c.mText) << c.mId;
        }
    }
}

TEST_F(MapperTest, IdsWithoutFieldsStoreNothing)
{
    {
        // Program inputs id 4 has no field and asserts once in each of the two calls, so nothing
        // is returned or stored.
        AssertCapture capture;
        const Result r = StoreInt(kProgInputs, 4, 7);
        EXPECT_TRUE(r.mFields.empty());
        EXPECT_TRUE(r.mValues.empty());
        EXPECT_EQ(capture.Count(), 2) << "asserted for the field list and for the store";
        EXPECT_EQ(Word(kProgInputs, 4), 0u);
    }
    {
        // Tuning id 67 has no field either, but raises no assertion.
        AssertCapture capture;
        const Result r = StoreInt(kTuning, 67, 7);
        EXPECT_TRUE(r.mFields.empty());
        EXPECT_TRUE(r.mValues.empty());
        EXPECT_EQ(capture.Count(), 0);
    }
}

TEST_F(MapperTest, AddressesWithoutARecordAssertAndStoreNothing)
{
    struct Case
    {
        uint32_t mAddress;
        const char* mAssertion;
    };
    const Case cases[] = {
        {0x010C0059, "module_id != -1"},               // a fourth oscillator
        {0x01010006, "module_id != -1"},               // an envelope at program level
        {0x00000059, "pm != 0"},                       // a voice module with program slot number 0
        {0x02000059, "pm != 0"},                       // a second program slot
        {0x01020041, "pm != 0"},                       // a top module with program slot number 1
    };
    for (const Case& c : cases)
    {
        AssertCapture capture;
        uint32_t values[kMaxAffectedFields];
        auto& mapper = *mMappers[ModuleAddressKind(c.mAddress)];
        // Oscillator addresses use id 3 and the others id 6; the store must return 0 values and
        // raise the named assertion once.
        EXPECT_EQ(mapper.ConvertAndStore(LumoParam::ModuleParam(c.mAddress, ModuleAddressKind(c.mAddress) == 0x59 ? 3 : 6, 0.5f), values), 0);
        EXPECT_EQ(capture.CountOf(c.mAssertion), 1) << std::hex << c.mAddress;
    }
}

TEST_F(MapperTest, MultiFieldsOfOtherProgramSlotsAreNotWrittenPastTheRecord)
{
    // Slot 1's voice word would be field 16 of a 12-word record: the next record's words.
    auto* levels = static_cast<GlobalKernelLevelsParameters*>(
        mGlobals.mProgramData->Active().mTop->Record(kModuleSlot_GlobalKernelLevels));
    // Snapshot of the record that follows the Multi record, taken to show the store leaves it
    // unchanged.
    const GlobalKernelLevelsParameters before = *levels;
    AssertCapture capture;
    // Slot 0's voice-count id 7 names field 8; the same parameter 14 ids later names field 16,
    // past the 12-word record. The field is named, but the store asserts and writes nothing.
    const Result r = StoreInt(kMulti, 4 + 14 + 3, 8);
    EXPECT_EQ(r.mFields, std::vector<int>{16});
    EXPECT_TRUE(r.mValues.empty());
    EXPECT_EQ(capture.Count(), 1);
    EXPECT_EQ(std::memcmp(&before, levels, sizeof(before)), 0);
}

TEST_F(MapperTest, ValuesAreConvertedToTheTypeTheRecordDeclares)
{
    // A switch sent as an integer lands in its integer word; the same switch sent as a float is
    // converted to the nearest integer; a float parameter sent as an integer becomes that float.
    auto intOf = [](uint32_t w) { return static_cast<int32_t>(w); };
    uint32_t values[kMaxAffectedFields];
    // Each store must return exactly one value; the lambda hands that word back for
    // reinterpretation.
    auto store = [&](uint32_t address, uint32_t id, const LumoParam& p) {
        EXPECT_EQ(Mapper(address).ConvertAndStore(p, values), 1);
        return values[0];
    };
    EXPECT_EQ(intOf(store(kDelay, 20, LumoParam::ModuleParamInt(kDelay, 20, 1))), 1);       // ping-pong
    EXPECT_EQ(intOf(store(kDelay, 18, LumoParam::ModuleParam(kDelay, 18, 1.0f))), 1);       // link, as a float
    // 0.4 goes to an integer word as the nearest integer, 0.
    EXPECT_EQ(intOf(store(kDelay, 19, LumoParam::ModuleParam(kDelay, 19, 0.4f))), 0);       // tempo sync
    EXPECT_EQ(intOf(store(kChorus, 11, LumoParam::ModuleParamInt(kChorus, 11, 1))), 1);     // shape
    EXPECT_EQ(intOf(store(kChorus, 15, LumoParam::ModuleParam(kChorus, 15, 1.0f))), 1);     // tempo sync
    // An integer 1000 sent to a float field arrives as 1000.0f.
    EXPECT_EQ(AsFloat(store(kChorus, 13, LumoParam::ModuleParamInt(kChorus, 13, 1000))), 1000.0f); // delay
    EXPECT_EQ(AsFloat(store(kDelay, 11, LumoParam::ModuleParamInt(kDelay, 11, 1))), 1.0f);  // feedback
    EXPECT_EQ(intOf(store(kOsc1, 8, LumoParam::ModuleParam(kOsc1, 8, 2.0f))), 2);           // waveform
}

TEST_F(MapperTest, NonFiniteFloatsAreStoredAsZero)
{
    // A smoothed module would keep a NaN or an infinity in its state for good.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float v : bad)
    {
        EXPECT_EQ(StoreFloat(kSynthOut, 3, v).mValues, std::vector<uint32_t>{0u}) << v;        // output gain
        // 1e30 dB overflows 10^(x/20) to infinity, which must also be stored as 0.
        EXPECT_EQ(StoreFloat(kDistortion, 4, 1e30f).mValues, std::vector<uint32_t>{0u});       // 10^(1e30/20)
        EXPECT_EQ(StoreFloat(kChorus, 14, v).mValues, std::vector<uint32_t>{0u}) << v;         // feedback
        // The base frequency must stay finite even when the fine pitch is NaN or infinite.
        EXPECT_TRUE(std::isfinite(AsFloat(StoreFloat(kOsc1, 4, v).mValues[1]))) << v;        // base frequency
        // A later octave store recomputes the frequency from the stored pitch ids, so a bad fine
        // value must not reach that recomputation either.
        const Result octave = StoreInt(kOsc1, 6, 5);
        EXPECT_TRUE(std::isfinite(AsFloat(octave.mValues[1])));
        // An integer word from a non-finite float: 0.
        LumoParam p = LumoParam::ModuleParam(kDelay, 20, v);
        uint32_t values[kMaxAffectedFields];
        EXPECT_EQ(Mapper(kDelay).ConvertAndStore(p, values), 1);
        EXPECT_EQ(values[0], 0u) << v;
    }
}

TEST_F(MapperTest, MixerLevelLaw)
{
    // A mixer built on its own, to call its level law directly rather than through a store.
    MiniMixerParamMapper mixer(&mGlobals);
    EXPECT_FLOAT_EQ(mixer.LevelLaw(1.0f), 1.0f);
    EXPECT_NEAR(mixer.LevelLaw(0.0f), 0.001f, 1e-7f);
    // The law is linear in decibels from -60 dB at 0 to 0 dB at 1, so 0.5 gives 10^(-30/20) ≈
    // 0.0316228.
    EXPECT_NEAR(mixer.LevelLaw(0.5f), 0.0316228f, 1e-6f);
}

// The factory returns a mapper for every listed kind and null for kinds outside the list, checked
// here with kVca and kCVModulator.
TEST(ModuleParamMapperFactory, HasAMapperForEachMappedKindOnly)
{
    KernelGlobals globals;
    for (ModuleKind kind : kMappedModuleKinds)
        EXPECT_NE(CreateModuleParamMapper(kind, &globals), nullptr) << static_cast<int>(kind);
    EXPECT_EQ(CreateModuleParamMapper(ModuleKind::kVca, &globals), nullptr);
    EXPECT_EQ(CreateModuleParamMapper(ModuleKind::kCVModulator, &globals), nullptr);
}
} // namespace
} // namespace Sylo
