// Every host parameter at the values hosts really send at the edges of, and outside, 0..1 (a
// rounding step beyond either end, NaN, infinities), delivered by automation in process and inside
// a processor state chunk, with eight notes held: the output stays finite and bounded, and the
// parameter's good value brings the normal sound back. (The controller's setParamNormalized path
// is covered by the controller's own tests.)
#include "public.sdk/source/common/memorystream.h"
#include "src/StaticLib/SyloParamIds.h"
#include "tests/unit/enginesound/EngineSoundRig.h"
#include "WrapperLib/src/Params/ParamIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <cstdio>
#include <string>
#include <vector>

namespace Sylo
{
namespace
{
using namespace SyloParamIds;
using TestSupport::EngineSoundRig;
using TestSupport::Finite;
using TestSupport::Peak;
using TestSupport::Stereo;

constexpr ParamId kParamCount = VstParamIds::kNumParams;
constexpr ParamId kParamsPerCase = 58;
constexpr double kPeakBound = 16.0;
// The host values lie in the chunk after its first block's version and size.
constexpr int64_t kHostValuesOffset = 8;

const float kBadValues[] = {0.0f,
                            1.0f,
                            -1e-7f,
                            1.0f + 1e-7f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};

enum class Path
{
    kAutomation,
    kStateChunk
};

struct Case
{
    double mRate;
    Path mPath;
    ParamId mFirst;
};

double Rms(const Stereo& s) { return std::max(TestSupport::Rms(s.mLeft), TestSupport::Rms(s.mRight)); }

std::vector<uint8_t> StateBytes(SyloProcessor& processor)
{
    Steinberg::MemoryStream stream;
    EXPECT_EQ(processor.getState(&stream), Steinberg::kResultOk);
    const auto* data = reinterpret_cast<const uint8_t*>(stream.getData());
    return std::vector<uint8_t>(data, data + stream.getSize());
}

Steinberg::tresult Restore(SyloProcessor& processor, const std::vector<uint8_t>& bytes)
{
    Steinberg::MemoryStream stream;
    stream.write(const_cast<uint8_t*>(bytes.data()), static_cast<Steinberg::int32>(bytes.size()), nullptr);
    stream.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    return processor.setState(&stream);
}

float HostValue(const std::vector<uint8_t>& state, ParamId id)
{
    float value = 0.0f;
    std::memcpy(&value, state.data() + kHostValuesOffset + 4 * id, 4);
    return value;
}

void PrintTo(const Case& c, std::ostream* out)
{
    *out << (c.mPath == Path::kAutomation ? "automation" : "state chunk") << " at " << c.mRate << " Hz from "
         << c.mFirst;
}

class EngineSafetyBadValues : public ::testing::TestWithParam<Case>
{
};

TEST_P(EngineSafetyBadValues, OutputStaysFiniteAndBoundedAndTheGoodValueBringsTheSoundBack)
{
    const Case c = GetParam();
    const ParamId last = std::min<ParamId>(c.mFirst + kParamsPerCase, kParamCount);
    const double rate = c.mRate;
    // Short renders: 512 samples at the bad value, 512 to settle back, 512 measured. One
    // instance plays the whole range, so that what a bad value leaves behind meets the next one.
    const double block = 512.0 / rate;
    // The plain sound holds its level while the notes are held, so that any loss is heard.
    EngineSoundRig rig(rate);
    rig.PlainSound();
    rig.Render(block);
    const std::vector<uint8_t> initial = StateBytes(rig.Processor());
    ASSERT_GE(initial.size(), static_cast<size_t>(kHostValuesOffset + 4 * kParamCount));
    const int keys[] = {48, 52, 55, 60, 64, 67, 71, 72};
    auto strike = [&rig, &keys]() {
        for (int key : keys)
            rig.NoteOff(key);
        for (int key : keys)
            rig.NoteOn(key, 0.8f, 1);
    };
    for (int key : keys)
        rig.NoteOn(key);
    rig.Render(block);
    const double normal = Rms(rig.Render(block));
    ASSERT_GT(normal, 1e-3) << "the default sound is silent";
    double worst = 0.0;
    for (ParamId id = c.mFirst; id < last; ++id)
    {
        const float defaultValue = HostValue(initial, id);
        for (float value : kBadValues)
        {
            SCOPED_TRACE("parameter " + std::to_string(id) + " at " + std::to_string(value));
            if (c.mPath == Path::kAutomation)
            {
                rig.Set(id, value);
            }
            else
            {
                std::vector<uint8_t> state = initial;
                std::memcpy(state.data() + kHostValuesOffset + 4 * id, &value, 4);
                ASSERT_EQ(Restore(rig.Processor(), state), Steinberg::kResultOk);
                strike();
            }
            const Stereo during = rig.Render(block);
            ASSERT_TRUE(Finite(during)) << "non-finite output";
            worst = std::max(worst, Peak(during));
            EXPECT_LT(Peak(during), kPeakBound);

            if (c.mPath == Path::kAutomation)
                rig.Set(id, defaultValue);
            else
                ASSERT_EQ(Restore(rig.Processor(), initial), Steinberg::kResultOk);
            // Restoring a state ends the notes that were sounding, "All Sounds Off" and "All Notes
            // Off" end them by design, and keys held while the arpeggiator played stay silent once
            // it is switched off: the keys are struck again.
            if (c.mPath == Path::kStateChunk || id == kArpeggiator || id == VstParamIds::kAllSoundsOff
                || id == VstParamIds::kAllNotesOff)
                strike();
            const Stereo settling = rig.Render(block);
            ASSERT_TRUE(Finite(settling)) << "non-finite output after the good value";
            worst = std::max(worst, Peak(settling));
            EXPECT_LT(Peak(settling), kPeakBound);
            const Stereo after = rig.Render(block);
            ASSERT_TRUE(Finite(after)) << "non-finite output after the good value";
            worst = std::max(worst, Peak(after));
            EXPECT_LT(Peak(after), kPeakBound);
            EXPECT_GT(Rms(after), 0.25 * normal) << "the good value does not bring the sound back";
        }
    }
    RecordProperty("worst_peak", std::to_string(worst));
    std::printf("worst peak over parameters %u..%u: %.3f\n", static_cast<unsigned>(c.mFirst),
                static_cast<unsigned>(last - 1), worst);
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (double rate : {44100.0, 96000.0})
        for (Path path : {Path::kAutomation, Path::kStateChunk})
            for (ParamId first = 0; first < kParamCount; first += kParamsPerCase)
                cases.push_back({rate, path, first});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    const Case& c = info.param;
    return std::string(c.mPath == Path::kAutomation ? "Automation" : "StateChunk") + "At"
           + std::to_string(static_cast<int>(c.mRate / 1000.0)) + "kHzFrom" + std::to_string(c.mFirst);
}

INSTANTIATE_TEST_SUITE_P(EveryParameter, EngineSafetyBadValues, ::testing::ValuesIn(AllCases()), CaseName);
} // namespace
} // namespace Sylo
