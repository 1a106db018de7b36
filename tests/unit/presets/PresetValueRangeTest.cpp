// A preset file may hold any float: what reaches the host (its edits and what it reads back) is
// a normalised value all the same.
#include "tests/unit/controller/ControllerFixture.h"
#include "tests/unit/presets/PresetRig.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace Sylo::TestSupport
{
namespace
{
using Bytes = std::vector<uint8_t>;

// Offsets of a preset file written by the manager, and of the blocks inside its zlib stream.
constexpr size_t kZlibAt = 2404;
constexpr size_t kVstValuesAt = 12;
constexpr size_t kProcValuesAt = 1184;

Bytes Inflate(const Bytes& file)
{
    Bytes out(8192);
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, file.data() + kZlibAt, uLong(file.size() - kZlibAt)), Z_OK);
    out.resize(size);
    return out;
}

// The file with its zlib stream replaced by the given data (the declared sizes stay right: they
// count the uncompressed data, whose length does not change).
Bytes WithInner(const Bytes& file, const Bytes& inner)
{
    Bytes z(compressBound(uLong(inner.size())));
    uLongf size = z.size();
    EXPECT_EQ(compress2(z.data(), &size, inner.data(), uLong(inner.size()), 6), Z_OK);
    Bytes out(kZlibAt + size);
    std::memcpy(out.data(), file.data(), kZlibAt);
    std::memcpy(out.data() + kZlibAt, z.data(), size);
    return out;
}

void PutFloat(Bytes& b, size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }

bool IsNormalised(double v) { return v >= 0.0 && v <= 1.0; }
} // namespace

class PresetValueRange : public PresetTest
{
protected:
    Bytes SaveCurrent()
    {
        EXPECT_EQ(mController->SavePresetToFile(mHome.Path("saved.qrmp").c_str()), Steinberg::kResultOk);
        EXPECT_TRUE(mController->WaitIdle());
        return ReadFileBytes(mHome.Path("saved.qrmp"));
    }

    // Loads the file into a fresh controller whose host records every edit; the edits in order.
    std::vector<RecordingComponentHandler::Edit> LoadIntoFresh(const Bytes& file, RecordingComponentHandler& host,
                                                               Steinberg::IPtr<PresetController>& fresh)
    {
        WriteFileBytes(mHome.Path("crafted.qrmp"), file);
        fresh = MakeController();
        fresh->setComponentHandler(&host);
        host.Clear();
        EXPECT_EQ(fresh->LoadPresetFromFile(mHome.Path("crafted.qrmp").c_str()), Steinberg::kResultOk);
        EXPECT_TRUE(fresh->WaitIdle());
        EXPECT_TRUE(fresh->Errors().empty());
        return host.Edits();
    }

    // Every VST value the host can read back from the controller.
    void ExpectHostReadsNormalisedValues(PresetController& c)
    {
        for (ParamId id = 0; id < VstParamIds::kNumParams; ++id)
            EXPECT_TRUE(IsNormalised(c.getParamNormalized(id))) << id << " reads " << c.getParamNormalized(id);
    }
};

TEST_F(PresetValueRange, StoredValuesOutsideZeroToOneReachTheHostClamped)
{
    const Bytes saved = SaveCurrent();
    Bytes inner = Inflate(saved);
    ASSERT_EQ(inner.size(), 1172u + 3300u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        ParamId mId;
        float mStored;
        float mExpected; // what the host gets and reads back
    };
    const std::vector<Case> cases = {
        {0, 1.5f, 1.0f},           // "Master Volume"
        {3, 7.0f, 1.0f},           // "VCO1 Freq (coarse)"
        {17, -0.5f, 0.0f},         // "VCF Freq"
        {18, 1e30f, 1.0f},
        {19, -1e30f, 0.0f},
        {4, 0.25f, 0.25f},         // in range: unchanged
        {5, nan, ParameterDescriptors::GetDescriptor(5).mDefault},
        {6, inf, ParameterDescriptors::GetDescriptor(6).mDefault},
        {VstParamIds::kPitchBend, 3.0f, 0.5f},                  // reset on load
        {VstParamIds::kFirstMidiCcHelper + 74, 0.7f, 0.0f},     // "no value yet" stays inside
    };
    for (const Case& c : cases)
        PutFloat(inner, kVstValuesAt + 4 * c.mId, c.mStored);
    // A normalised value of the processed block: clamped as well.
    const ParamId programmerMin = InternalParamIds::GetFirstParamId(ParamBlockKinds::kProcessed) + 6;
    ASSERT_EQ(ParameterDescriptors::GetDescriptor(programmerMin).mDataType, kFloat);
    PutFloat(inner, kProcValuesAt + 4 * 6, 3.0f);

    RecordingComponentHandler host;
    Steinberg::IPtr<PresetController> fresh;
    const auto edits = LoadIntoFresh(WithInner(saved, inner), host, fresh);
    ASSERT_FALSE(edits.empty());
    std::map<Steinberg::Vst::ParamID, double> last;
    for (const auto& e : edits)
    {
        EXPECT_TRUE(IsNormalised(e.mValue)) << "performEdit(" << e.mId << ", " << e.mValue << ")";
        last[e.mId] = e.mValue;
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "id " << c.mId << " stored " << c.mStored);
        ASSERT_EQ(last.count(c.mId), 1u);
        EXPECT_FLOAT_EQ(float(last[c.mId]), c.mExpected);
        EXPECT_FLOAT_EQ(float(fresh->getParamNormalized(c.mId)), c.mExpected);
    }
    EXPECT_FLOAT_EQ(fresh->FloatOf(programmerMin), 1.0f);
    ExpectHostReadsNormalisedValues(*fresh);
    Close(fresh);
}

TEST_F(PresetValueRange, CraftedFileWithHugeValuesEverywhereGivesTheHostOnlyNormalisedValues)
{
    const Bytes saved = SaveCurrent();
    Bytes inner = Inflate(saved);
    ASSERT_EQ(inner.size(), 1172u + 3300u);
    for (ParamId id = 0; id < VstParamIds::kNumParams; ++id)
        PutFloat(inner, kVstValuesAt + 4 * id, 1e30f);
    // Every 4-byte value of the processed block too (list indices, limits and note rows alike).
    for (size_t at = kProcValuesAt; at + 4 <= inner.size(); at += 4)
        PutFloat(inner, at, 1e30f);

    RecordingComponentHandler host;
    Steinberg::IPtr<PresetController> fresh;
    const auto edits = LoadIntoFresh(WithInner(saved, inner), host, fresh);
    // Every host parameter is edited once by the load, each within 0..1.
    std::map<Steinberg::Vst::ParamID, int> count;
    for (const auto& e : edits)
    {
        EXPECT_TRUE(IsNormalised(e.mValue)) << "performEdit(" << e.mId << ", " << e.mValue << ")";
        ++count[e.mId];
    }
    EXPECT_EQ(count.size(), size_t(VstParamIds::kNumParams));
    ExpectHostReadsNormalisedValues(*fresh);
    for (ParamId id = VstParamIds::kFirstMidiCcHelper; id <= VstParamIds::kLastMidiCcHelper; ++id)
        EXPECT_EQ(fresh->getParamNormalized(id), 0.0) << id;
    Close(fresh);
}

namespace
{
// A host that, like some do, hands a performed edit back to the controller when the controller's
// own value differs from it.
class EchoingHost : public RecordingComponentHandler
{
public:
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) SMTG_OVERRIDE
    {
        RecordingComponentHandler::performEdit(id, value);
        if (mController != nullptr && mController->getParamNormalized(id) != value)
            mController->setParamNormalized(id, value);
        return Steinberg::kResultOk;
    }
    Steinberg::Vst::IEditController* mController = nullptr;
};
} // namespace

TEST_F(PresetValueRange, APresetLoadLearnsNoControllerWhileTheAssignModeIsOn)
{
    const Bytes saved = SaveCurrent();
    WriteFileBytes(mHome.Path("plain.qrmp"), saved);
    Steinberg::IPtr<PresetController> fresh = MakeController();
    EchoingHost host;
    host.mController = fresh.get();
    fresh->setComponentHandler(&host);
    // "VCF Freq" waits for the next controller that moves.
    fresh->SetParamValue(ChangeSources::kFirstGuiListener, InternalParamIds::kMidiAssignMode, ParamValue(1.0f));
    fresh->SelectParamForMidiAssign(17, false);
    ASSERT_EQ(fresh->GetCcAssignedToParam(17), -1);

    ASSERT_EQ(fresh->LoadPresetFromFile(mHome.Path("plain.qrmp").c_str()), Steinberg::kResultOk);
    ASSERT_TRUE(fresh->WaitIdle());
    // The load reset the forwarders without moving a controller: nothing was learned.
    EXPECT_EQ(fresh->GetCcAssignedToParam(17), -1);
    for (ParamId id = VstParamIds::kFirstMidiCcHelper; id <= VstParamIds::kLastMidiCcHelper; ++id)
        EXPECT_EQ(fresh->getParamNormalized(id), 0.0) << id;
    // A controller that does move is still learned.
    fresh->setParamNormalized(VstParamIds::kFirstMidiCcHelper + 74, 0.5);
    EXPECT_EQ(fresh->GetCcAssignedToParam(17), 74);
    fresh->setComponentHandler(nullptr);
    Close(fresh);
}
} // namespace Sylo::TestSupport
