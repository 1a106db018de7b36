/*
 * Tests the preset file format by building files by hand with zlib instead of going through the
 * product's streams. A file is a RIFF header tagged VTQM, an optional PRUI block, and a LIST
 * header tagged ZIYP followed by the zlib-compressed VSTP and PROC blocks. Split cuts a file the
 * manager wrote into its three payloads at fixed offsets, and MakePresetFile reassembles them, so
 * each test can alter one block at a time. ApplyCode sends the result through the loader-saver and
 * reports the caught exception's code, or -1 when reading and applying both succeed.
 */
#include "WrapperLib/src/Params/ParamListVersions.h"
#include "WrapperLib/src/Preset/FileExceptions.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/presets/PresetRig.h"

#include <zlib.h>

#include <cstring>

namespace Sylo::TestSupport
{
namespace
{
using Bytes = std::vector<uint8_t>;

// memcpy avoids an unaligned read. The value comes out in host byte order, the same order Put32
// writes in.
int32_t Int32At(const Bytes& b, size_t at)
{
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

std::string IdAt(const Bytes& b, size_t at)
{
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

// The zlib data from offset 2404, decompressed with zlib itself (not through the product's streams).
Bytes Inflate(const Bytes& file)
{
    // The output buffer is fixed at 8192 bytes, and uncompress fails when the inflated data is
    // larger; a current file inflates to 4472 bytes. Offset 2404 is 12 (RIFF, size, VTQM) plus 8 +
    // 2372 for the PRUI block plus 12 for LIST, its size and ZIYP.
    Bytes out(8192);
    uLongf size = out.size();
    const int result = uncompress(out.data(), &size, file.data() + 2404, uLong(file.size() - 2404));
    EXPECT_EQ(result, Z_OK);
    out.resize(size);
    return out;
}

Bytes Deflate(const Bytes& raw)
{
    // compressBound gives zlib's worst-case output size, so compress2 cannot run out of room; the
    // buffer is then trimmed to the real length.
    Bytes out(compressBound(uLong(raw.size())));
    uLongf size = out.size();
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), uLong(raw.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

void Put32(Bytes& b, int32_t v)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + 4);
}

void PutId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// A preset file from its three block payloads (version word included).
Bytes MakePresetFile(const Bytes* prui, const Bytes& vstp, const Bytes& proc)
{
    // The inner stream is VSTP then PROC, each as a four-byte id, a host-order size and the
    // payload; it is compressed only at the end.
    Bytes inner;
    PutId(inner, "VSTP");
    Put32(inner, int32_t(vstp.size()));
    inner.insert(inner.end(), vstp.begin(), vstp.end());
    PutId(inner, "PROC");
    Put32(inner, int32_t(proc.size()));
    inner.insert(inner.end(), proc.begin(), proc.end());
    Bytes file;
    PutId(file, "RIFF");
    // The RIFF size counts everything after its own field and uses the uncompressed inner length.
    // For the golden file: 4 (VTQM) + 8 + 2372 (PRUI) + 12 (LIST header) + 4472 = 6868, the value
    // the layout test expects.
    Put32(file, int32_t(4 + (prui ? 8 + prui->size() : 0) + 12 + inner.size()));
    PutId(file, "VTQM");
    if (prui != nullptr)
    {
        PutId(file, "PRUI");
        Put32(file, int32_t(prui->size()));
        file.insert(file.end(), prui->begin(), prui->end());
    }
    PutId(file, "LIST");
    // The LIST size is likewise 4 for ZIYP plus the uncompressed inner length, 4 + 4472 = 4476 in
    // the golden file.
    Put32(file, int32_t(4 + inner.size()));
    PutId(file, "ZIYP");
    const Bytes z = Deflate(inner);
    file.insert(file.end(), z.begin(), z.end());
    return file;
}

struct Blocks
{
    Bytes mPrui, mVstp, mProc;
};

// The three payloads of a file written by the manager.
Blocks Split(const Bytes& file)
{
    Blocks b;
    // These offsets hold only for the current layout. PRUI data sits at 20 for 2372 bytes; in the
    // inner stream VSTP data runs from 8 for 1164 bytes, and PROC's id and size sit at 1172 and
    // 1176, so its data starts at 1180.
    b.mPrui.assign(file.begin() + 20, file.begin() + 20 + 2372);
    const Bytes inner = Inflate(file);
    b.mVstp.assign(inner.begin() + 8, inner.begin() + 8 + 1164);
    b.mProc.assign(inner.begin() + 1180, inner.begin() + 1180 + 3292);
    return b;
}

// The block is taken by value, so only the returned copy has its leading version word replaced.
Bytes WithVersion(Bytes block, int32_t version)
{
    std::memcpy(block.data(), &version, 4);
    return block;
}
} // namespace

class PresetFileTest : public PresetTest
{
protected:
    Bytes SaveCurrent(const std::string& relative)
    {
        // Waiting for the manager's preset jobs before reading back means the bytes read are those
        // of the finished save.
        EXPECT_EQ(mController->SavePresetToFile(mHome.Path(relative).c_str()), Steinberg::kResultOk);
        EXPECT_TRUE(mController->WaitIdle());
        return ReadFileBytes(mHome.Path(relative));
    }
    // Applies a file with the loader-saver directly; the exception's code or -1.
    template <class E>
    int ApplyCode(const Bytes& file)
    {
        // Only exceptions of type E are caught; any other type leaves the function and fails the
        // test.
        WriteFileBytes(mHome.Path("t.qrmp"), file);
        LoaderSaverInFile* ls = mController->GetPresetManager()->GetLoaderSaver();
        try
        {
            ls->ReadPresetFile(P("t.qrmp"));
            ls->ApplyPreset();
            return -1;
        }
        catch (const E& e)
        {
            // Whatever the failed read or apply left pending is discarded, so the next case starts
            // with no pending tree.
            ls->DeletePendingTree();
            return e.GetCode();
        }
    }
};

TEST_F(PresetFileTest, PresetAndPreferencesFilesHaveTheGoldenLayout)
{
    Randomise(*mController, 7);
    const Bytes file = SaveCurrent("a.qrmp");
    ASSERT_GT(file.size(), 2404u);
    EXPECT_EQ(IdAt(file, 0), "RIFF");
    EXPECT_EQ(Int32At(file, 4), 6868);
    EXPECT_EQ(IdAt(file, 8), "VTQM");
    EXPECT_EQ(IdAt(file, 12), "PRUI");
    EXPECT_EQ(Int32At(file, 16), 2372);
    // The first word of the PRUI payload is its version word.
    EXPECT_EQ(Int32At(file, 20), 7);
    EXPECT_EQ(std::memcmp(file.data() + 24, u"Type H", 12), 0); // seed 7: 'A' + 7
    EXPECT_EQ(file[24 + 12], 0);
    // Six curve records of 384 bytes from 88; a fresh controller holds the default curve (5 points).
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(Int32At(file, 88 + 384 * k), 5) << k;
    // 20 + 2372 = 2392, so the LIST header follows the PRUI data directly.
    EXPECT_EQ(IdAt(file, 2392), "LIST");
    EXPECT_EQ(Int32At(file, 2396), 4476);
    EXPECT_EQ(IdAt(file, 2400), "ZIYP");
    EXPECT_EQ(file[2404], 0x78);
    EXPECT_EQ(file[2405], 0x9C);

    const Bytes inner = Inflate(file);
    // 1172 is VSTP's 8-byte header plus 1164 data bytes; 3300 is PROC's 8-byte header plus 3292.
    ASSERT_EQ(inner.size(), 1172u + 3300u);
    EXPECT_EQ(IdAt(inner, 0), "VSTP");
    EXPECT_EQ(Int32At(inner, 4), 1164);
    EXPECT_EQ(Int32At(inner, 8), 10);
    for (ParamId id = 0; id < VstParamIds::kNumParams; ++id)
    {
        float stored;
        // Each host value is stored as one float at 12 + 4 * id, after VSTP's id, size and version
        // word.
        std::memcpy(&stored, inner.data() + 12 + 4 * id, 4);
        ASSERT_EQ(stored, mController->FloatOf(id)) << id;
    }
    EXPECT_EQ(IdAt(inner, 1172), "PROC");
    EXPECT_EQ(Int32At(inner, 1176), 3292);
    EXPECT_EQ(Int32At(inner, 1180), 7);
    float monoPoly;
    // PROC values start at 1184, after its header and version word, and span 3288 bytes, so this
    // reads the second-to-last float of the block.
    std::memcpy(&monoPoly, inner.data() + 1184 + 3288 - 8, 4);
    EXPECT_EQ(monoPoly, mController->FloatOf(InternalParamIds::kMonoPoly));

    // The same sound saved twice gives the same bytes.
    EXPECT_EQ(SaveCurrent("b.qrmp"), file);

    // Preferences: exactly 548 bytes.
    mController->GetPresetManager()->SavePreferences();
    ASSERT_TRUE(mController->WaitIdle());
    // Preferences go to a fixed path under the test's home folder. 548 bytes is 8 for RIFF and its
    // size plus 540; 540 is 4 for VTQM plus 8 for the PREF header plus 528.
    const Bytes prefs = ReadFileBytes(mHome.Path("Melvora/Vantorin Qorm V/plugin.pref"));
    ASSERT_EQ(prefs.size(), 548u);
    EXPECT_EQ(IdAt(prefs, 0), "RIFF");
    EXPECT_EQ(Int32At(prefs, 4), 540);
    EXPECT_EQ(IdAt(prefs, 8), "VTQM");
    EXPECT_EQ(IdAt(prefs, 12), "PREF");
    EXPECT_EQ(Int32At(prefs, 16), 528);
    EXPECT_EQ(Int32At(prefs, 20), 7);
    EXPECT_TRUE(mController->Errors().empty());
}

TEST_F(PresetFileTest, RoundTripRestoresEveryValueInTheApplyOrder)
{
    Randomise(*mController, 3);
    SaveCurrent("x.qrmp");
    // The host values come first, at indices 0 to kNumParams - 1, then the processed block. The
    // loops below advance k across both groups in the same order, which keeps saved[k] aligned.
    std::vector<ParamValue> saved;
    for (ParamId id = 0; id < VstParamIds::kNumParams; ++id)
        saved.push_back(mController->ValueOf(id));
    for (ParamId id = InternalParamIds::GetFirstParamId(ParamBlockKinds::kProcessed);
         id <= InternalParamIds::GetLastParamId(ParamBlockKinds::kProcessed); ++id)
        saved.push_back(mController->ValueOf(id));
    const ParamValue type = mController->ValueOf(InternalParamIds::kPresetType);

    // A fresh controller loads the file.
    auto fresh = MakeController();
    // Recording starts before the load, so every set the load makes is captured.
    fresh->StartRecording();
    ASSERT_EQ(fresh->LoadPresetFromFile(mHome.Path("x.qrmp").c_str()), Steinberg::kResultOk);
    ASSERT_TRUE(fresh->WaitIdle());
    EXPECT_TRUE(fresh->Errors().empty());
    size_t k = 0;
    for (ParamId id = 0; id < VstParamIds::kNumParams; ++id, ++k)
    {
        // Reset-on-load values (controllers, pitch bend, sustain...) are checked below.
        if (!ParameterDescriptors::GetDescriptor(id).mResetOnLoad)
        {
            ASSERT_EQ(fresh->ValueOf(id), saved[k]) << id;
        }
    }
    for (ParamId id = InternalParamIds::GetFirstParamId(ParamBlockKinds::kProcessed);
         id <= InternalParamIds::GetLastParamId(ParamBlockKinds::kProcessed); ++id, ++k)
        ASSERT_EQ(fresh->ValueOf(id), saved[k]) << std::hex << id;
    EXPECT_EQ(fresh->ValueOf(InternalParamIds::kPresetType), type);
    // Pitch bend and the modulation wheel were saved away from their reset values and come back
    // at them.
    for (ParamId id : {ParamId(VstParamIds::kPitchBend), ParamId(VstParamIds::kModWheel)})
    {
        const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(id);
        ASSERT_TRUE(d.mResetOnLoad);
        // saved[id] works here because host values occupy the first kNumParams entries.
        EXPECT_NE(saved[id].GetFloat(), d.mResetValue);
        EXPECT_EQ(fresh->FloatOf(id), d.mResetValue) << id;
    }

    // Order: the preset-UI block, the processed block, the host block, then Mono/Poly and
    // Polyphony Limit; every value with the preset-load source.
    const auto sets = fresh->Sets();
    std::vector<ParamId> order;
    for (const auto& s : sets)
    {
        EXPECT_EQ(s.mSource, ChangeSources::kPresetLoad) << std::hex << s.mId;
        // Consecutive sets of the same id collapse into one entry, so only the order of first
        // appearance is compared.
        if (order.empty() || order.back() != s.mId)
            order.push_back(s.mId);
    }
    std::vector<ParamId> expected;
    for (ParamId id = InternalParamIds::GetFirstParamId(ParamBlockKinds::kPresetUiParam);
         id <= InternalParamIds::GetLastParamId(ParamBlockKinds::kPresetUiParam); ++id)
        expected.push_back(id);
    for (ParamId id = InternalParamIds::GetFirstParamId(ParamBlockKinds::kProcessed);
         id <= InternalParamIds::GetLastParamId(ParamBlockKinds::kProcessed); ++id)
        if (id != InternalParamIds::kMonoPoly && id != InternalParamIds::kPolyphonyLimit)
            expected.push_back(id);
    for (ParamId id = 0; id < VstParamIds::kNumParams; ++id)
        expected.push_back(id);
    expected.push_back(InternalParamIds::kMonoPoly);
    expected.push_back(InternalParamIds::kPolyphonyLimit);
    // Only the ids the loader set itself (the controller's own follow-ups are not in the list).
    std::vector<ParamId> loaderOrder;
    // The controller's own follow-up sets are dropped, leaving only ids in the expected list, in
    // the order they were set.
    for (ParamId id : order)
        if (std::find(expected.begin(), expected.end(), id) != expected.end())
            loaderOrder.push_back(id);
    EXPECT_EQ(loaderOrder, expected);
    // The processor was told, and the manager is idle again.
    const auto notes = fresh->Notifications();
    EXPECT_NE(std::find(notes.begin(), notes.end(), 0), notes.end());
    // No busy flag remains once the load and the processor's answer are done.
    EXPECT_EQ(fresh->GetPresetManager()->GetBusyFlags(), 0u);
    Close(fresh);
}

TEST_F(PresetFileTest, VersionsAndLengthsTable)
{
    Randomise(*mController, 11);
    const Blocks good = Split(SaveCurrent("good.qrmp"));
    // As a baseline, the unmodified blocks reassembled by MakePresetFile must apply without any
    // exception.
    ASSERT_EQ(ApplyCode<ECantLoadInvalidData>(MakePresetFile(&good.mPrui, good.mVstp, good.mProc)), -1);

    struct Case
    {
        const char* what;
        Bytes file;
        int invalidDataCode; // -1: not this exception
        int paramsCode;      // -1: not this exception
    };
    const Bytes shortProc(good.mProc.begin(), good.mProc.end() - 4);
    const Bytes shortVstp(good.mVstp.begin(), good.mVstp.end() - 4);
    const Bytes shortPrui(good.mPrui.begin(), good.mPrui.begin() + 2);
    const Bytes badPrui = WithVersion(good.mPrui, -1);
    const Bytes longVstp = [&] { Bytes b = good.mVstp; b.resize(b.size() + 4); return b; }();
    // A version-6 PROC block of 100008 bytes, its data all zeros.
    const Bytes hugeOld = [&] { Bytes b(4 + 100004, 0); int32_t v = 6; std::memcpy(b.data(), &v, 4); return b; }();
    const std::vector<Case> cases = {
        {"VSTP version 11", MakePresetFile(&good.mPrui, WithVersion(good.mVstp, 11), good.mProc), -1, 2},
        {"VSTP version 0", MakePresetFile(&good.mPrui, WithVersion(good.mVstp, 0), good.mProc), -1, 2},
        {"VSTP version -1", MakePresetFile(&good.mPrui, WithVersion(good.mVstp, -1), good.mProc), -1, 2},
        {"PROC version 8", MakePresetFile(&good.mPrui, good.mVstp, WithVersion(good.mProc, 8)), -1, 0},
        {"PROC version 0", MakePresetFile(&good.mPrui, good.mVstp, WithVersion(good.mProc, 0)), -1, 0},
        {"PRUI version -1", MakePresetFile(&badPrui, good.mVstp, good.mProc), -1, 0},
        {"no PRUI", MakePresetFile(nullptr, good.mVstp, good.mProc), 7, -1},
        {"short PROC", MakePresetFile(&good.mPrui, good.mVstp, shortProc), 7, -1},
        {"short VSTP", MakePresetFile(&good.mPrui, shortVstp, good.mProc), 7, -1},
        {"PRUI without its values", MakePresetFile(&shortPrui, good.mVstp, good.mProc), 7, -1},
        {"VSTP longer than its layout", MakePresetFile(&good.mPrui, longVstp, good.mProc), 7, -1},
        {"old PROC larger than the work buffer", MakePresetFile(&good.mPrui, good.mVstp, hugeOld), -1, 1},
    };
    TestSupport::AssertCapture capture;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The case's non-negative code selects which exception type ApplyCode catches; the other
        // code stays -1.
        if (c.invalidDataCode >= 0)
            EXPECT_EQ(ApplyCode<ECantLoadInvalidData>(c.file), c.invalidDataCode);
        else
            EXPECT_EQ(ApplyCode<ECantLoadParams>(c.file), c.paramsCode);
    }
}

TEST_F(PresetFileTest, RefusedHostBlockComesAfterTheOtherBlocksWereApplied)
{
    Randomise(*mController, 5);
    const Blocks good = Split(SaveCurrent("good.qrmp"));
    // The value comes from seed 5. Randomising again with seed 6 changes it, so finding seed 5's
    // value afterwards shows the processed block was applied before the host block was refused.
    const float savedMono = mController->FloatOf(InternalParamIds::kVoiceProgrammerParamMin);
    Randomise(*mController, 6);
    mController->StartRecording();
    EXPECT_EQ(ApplyCode<ECantLoadParams>(MakePresetFile(&good.mPrui, WithVersion(good.mVstp, 11), good.mProc)), 2);
    // The type block and the processed block were applied; no roll-back.
    EXPECT_EQ(mController->FloatOf(InternalParamIds::kVoiceProgrammerParamMin), savedMono);
    // "Type F" is 'A' + 5, the type name from the seed-5 save.
    EXPECT_EQ(mController->ValueOf(InternalParamIds::kPresetType).GetString32()->ToU16String(), u"Type F");
    // The delayed values were dropped, not applied.
    for (const auto& s : mController->Sets())
        EXPECT_NE(s.mId, InternalParamIds::kPolyphonyLimit);
    EXPECT_TRUE(mController->GetPresetManager()->GetLoaderSaver()->IsDelayedParamsListEmpty());

    // Without "PRUI" nothing at all is set.
    mController->StartRecording();
    EXPECT_EQ(ApplyCode<ECantLoadInvalidData>(MakePresetFile(nullptr, good.mVstp, good.mProc)), 7);
    EXPECT_TRUE(mController->Sets().empty());
    NameString type;
    WriteFileBytes(mHome.Path("noprui.qrmp"), MakePresetFile(nullptr, good.mVstp, good.mProc));
    // Without a PRUI block the type cannot be read either.
    EXPECT_FALSE(mController->GetPresetManager()->GetLoaderSaver()->ReadPresetType(P("noprui.qrmp"), type));
}

TEST_F(PresetFileTest, OlderBlocksAreUpgradedBeforeTheyAreApplied)
{
    Randomise(*mController, 9);
    const Blocks good = Split(SaveCurrent("good.qrmp"));
    // Version-6 blocks: the layouts of version 6, holding the current bytes as far as they reach.
    auto old = [](const Bytes& current, uint32_t valueBytes, int32_t version) {
        // The block is zero-filled at the old size, takes the current values as far as both sizes
        // allow, and then gets the old version word.
        Bytes b(4 + valueBytes, 0);
        std::memcpy(b.data() + 4, current.data() + 4, std::min<size_t>(valueBytes, current.size() - 4));
        return WithVersion(b, version);
    };
    const Bytes prui6 = old(good.mPrui, InternalParamIds::GetBlockSizeOfVersion(6, ParamBlockKinds::kPresetUiParam), 6);
    const Bytes proc6 = old(good.mProc, InternalParamIds::GetBlockSizeOfVersion(6, ParamBlockKinds::kProcessed), 6);
    // The VSTP block is built at version 9's value count of four-byte floats.
    const Bytes vstp9 = old(good.mVstp, VstParamIds::GetValueCount(9) * 4, 9);
    ASSERT_GT(prui6.size(), 4u);
    ASSERT_GT(proc6.size(), 4u);
    EXPECT_EQ(ApplyCode<ECantLoadInvalidData>(MakePresetFile(&prui6, vstp9, proc6)), -1);
    // "Type J" is 'A' + 9, from the seed-9 save; it shows the upgraded PRUI block was applied.
    EXPECT_EQ(mController->ValueOf(InternalParamIds::kPresetType).GetString32()->ToU16String(), u"Type J");
    // A short old block is refused as well.
    const Bytes proc6Short(proc6.begin(), proc6.end() - 4);
    EXPECT_EQ(ApplyCode<ECantLoadInvalidData>(MakePresetFile(&prui6, vstp9, proc6Short)), 7);
    NameString type;
    WriteFileBytes(mHome.Path("old.qrmp"), MakePresetFile(&prui6, vstp9, proc6));
    EXPECT_TRUE(mController->GetPresetManager()->GetLoaderSaver()->ReadPresetType(P("old.qrmp"), type));
    EXPECT_EQ(type.ToU16String(), u"Type J");
}

TEST_F(PresetFileTest, BadCurveRecordsGetTheDefaultCurve)
{
    Randomise(*mController, 2);
    Blocks good = Split(SaveCurrent("good.qrmp"));
    // Record 0: 40 points; record 1: a NaN coordinate; record 2: x beyond 1.
    const int32_t tooMany = 40;
    // 4 for the version word plus 64 puts curve record 0 at 88 in the file (20 + 4 + 64), where
    // the layout test finds the point counts. The count is the record's first word.
    std::memcpy(good.mPrui.data() + 4 + 64, &tooMany, 4);
    const float nan = std::nanf("");
    // Record 1 starts 384 bytes later; the float after its count is overwritten.
    std::memcpy(good.mPrui.data() + 4 + 64 + 384 + 4, &nan, 4);
    const float two = 2.0f;
    std::memcpy(good.mPrui.data() + 4 + 64 + 2 * 384 + 8, &two, 4);
    EXPECT_EQ(ApplyCode<ECantLoadInvalidData>(MakePresetFile(&good.mPrui, good.mVstp, good.mProc)), -1);
    for (uint32_t k = 0; k < 3; ++k)
    {
        // Curve records follow the type at ids kPresetType + 1 onward, and each bad record is
        // expected back at the default of 5 points.
        const ParamValue record = mController->ValueOf(InternalParamIds::kPresetType + 1 + k);
        int32_t points;
        std::memcpy(&points, record.GetData(), 4);
        EXPECT_EQ(points, 5) << k;
    }
}

TEST_F(PresetFileTest, EveryTruncationFailsCleanly)
{
    const Bytes file = SaveCurrent("good.qrmp");
    LoaderSaverInFile* ls = mController->GetPresetManager()->GetLoaderSaver();
    // Every length up to 2500 is tried, covering each cut through the header, the PRUI block and
    // the start of the zlib data. Past that the step is 7 to keep the run short.
    for (size_t length = 0; length < file.size(); length += (length < 2500 ? 1 : 7))
    {
        WriteFileBytes(mHome.Path("cut.qrmp"), Bytes(file.begin(), file.begin() + length));
        EXPECT_THROW(ls->ReadPresetFile(P("cut.qrmp")), ECantLoadInvalidData) << length;
        EXPECT_FALSE(ls->HasPendingTree());
        // The type needs only the first block and the list header after it.
        NameString type;
        // The type is readable from length 2404 on, which is 20 + 2372 + 12: the PRUI block and
        // the LIST header are whole even when the zlib data is cut.
        EXPECT_EQ(ls->ReadPresetType(P("cut.qrmp"), type), length >= 2404) << length;
    }
}
} // namespace Sylo::TestSupport
