// Listening to parameters: the default program in a real kernel, every parameter pushed through
// the processor's mapping (factory, manager, product mapper) and each change heard in the output.
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloLumoPresetGenerator.h"
#include "src/StaticLib/Mapping/SyloProcessorParamMapping.h"
#include "src/StaticLib/PotardMappings/SyloPotardMappingFactory.h"
#include "src/StaticLib/SyloParamIds.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/KernelRig.h"
#include "tests/support/AllocationCounter.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Preset/PresetLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace Sylo
{
namespace
{
using TestSupport::Signal;
using namespace SyloParamIds;

float IndexNormalized(int index, int count) { return (static_cast<float>(index) + 0.5f) / static_cast<float>(count); }

class MappedSound : public ::testing::Test
{
protected:
    // The default program at the given rate, every parameter at its default, then VCO1 alone:
    // VCO2 and the sub-oscillator/noise mixed out, voice programmer and keyboard follow off.
    void Start(float sampleRate)
    {
        mRate = sampleRate;
        mRig = std::make_unique<TestSupport::KernelRig>();
        PresetLoader loader(std::make_unique<SyloLumoPresetGenerator>());
        ASSERT_TRUE(loader.LoadProgram(mRig->Communicator(), mRig->Kernel()))
            << PresetLoader::StatusText(loader.LastReport().mStatus);
        mMapping = std::make_unique<SyloProcessorParamMapping>(&mRig->Globals(), &mRig->Communicator());
        ASSERT_TRUE(mMapping->IsAttached());
        mMapping->InitAllParams();
        // As the processor does: the rate reaches the kernel, then the rate-dependent values follow.
        mRig->Kernel().SetSampleRate(sampleRate);
        mMapping->RefreshSampleRateDependentParams();
        Set(kVco2Mix, 0.5f);
        Set(kSubOscNoiseMix, 0.5f);
        Set(kVoiceProgrammerOnOff, 0.0f);
        Set(kKbdFollowOnOff, 0.0f);
        Render(20);
    }

    void Set(ParamId id, float normalized) { mMapping->ApplyVstParam(id, normalized); }

    Signal Render(int blocks)
    {
        Signal left;
        for (int b = 0; b < blocks; ++b)
        {
            mRig->RenderBlock(2);
            left.insert(left.end(), mRig->Output(0), mRig->Output(0) + kKernelBlockSize);
            mRig->DiscardMessages();
        }
        return left;
    }
    Signal Note(int key, int blocks)
    {
        mRig->AddMidiEvent(0x90, static_cast<uint8_t>(key), 100);
        Signal s = Render(blocks);
        mRig->AddMidiEvent(0x80, static_cast<uint8_t>(key), 0);
        Render(400);
        return s;
    }
    // Pitch of a held note, measured after its attack.
    double Pitch(int key = 69)
    {
        const Signal s = Note(key, 800);
        return TestSupport::FrequencyByZeroCrossings(TestSupport::Slice(s, s.size() / 4, s.size()), mRate, 0.01);
    }
    static double Cents(double f, double reference) { return 1200.0 * std::log2(f / reference); }

    float mRate = 44100.0f;
    std::unique_ptr<TestSupport::KernelRig> mRig;
    std::unique_ptr<SyloProcessorParamMapping> mMapping;
};

TEST_F(MappedSound, NoteA4PlaysAt440HzAtBothRates)
{
    for (float rate : {44100.0f, 48000.0f})
    {
        Start(rate);
        const double f = Pitch();
        EXPECT_LT(std::fabs(Cents(f, 440.0)), 1.0) << rate << " Hz: " << f;
    }
}

TEST_F(MappedSound, MasterTuneAndCoarseTuneMoveThePitch)
{
    Start(44100.0f);
    Set(kMasterTune, 1.0f); // 460 Hz
    double f = Pitch();
    EXPECT_LT(std::fabs(Cents(f, 460.0)), 1.0) << f;

    Set(kMasterTune, 0.5f);
    Set(kVco1FreqCoarse, IndexNormalized(36, 49)); // +12
    f = Pitch();
    EXPECT_LT(std::fabs(Cents(f, 880.0)), 1.0) << f;
}

double Centroid(const Signal& s, double rate)
{
    size_t n = 0;
    const std::vector<double> spectrum = TestSupport::MagnitudeSpectrum(s, &n);
    double weighted = 0.0, total = 0.0;
    for (size_t k = 1; k < spectrum.size(); ++k)
    {
        weighted += spectrum[k] * static_cast<double>(k) * rate / static_cast<double>(n);
        total += spectrum[k];
    }
    return total > 0.0 ? weighted / total : 0.0;
}

TEST_F(MappedSound, FilterFrequencyMovesTheSpectralCentroid)
{
    Start(44100.0f);
    double previous = 0.0;
    for (float knob : {0.3f, 0.6f, 1.0f})
    {
        Set(kVcfFreq, knob);
        const Signal s = Note(45, 600);
        const double centroid = Centroid(TestSupport::Slice(s, s.size() / 2, s.size()), mRate);
        EXPECT_GT(centroid, previous * 1.2) << "knob " << knob;
        previous = centroid;
    }
}

TEST_F(MappedSound, MasterVolumeChangesTheLevelByItsCurve)
{
    Start(44100.0f);
    auto curve = SyloPotardMappingFactory::GetOrCreateInstance()->Create(SyloPotardMappingKinds::kMasterVolume);
    auto knobFor = [&](float dB) { return curve->Unmap((dB + 80.0f) / 104.0f); };

    Set(kMasterVolume, knobFor(0.0f));
    Signal s = Note(69, 600);
    const double reference = TestSupport::Rms(TestSupport::Slice(s, s.size() / 2, s.size()));
    ASSERT_GT(reference, 1e-3);
    for (float dB : {-12.0f, -24.0f})
    {
        Set(kMasterVolume, knobFor(dB));
        s = Note(69, 600);
        const double level = TestSupport::Rms(TestSupport::Slice(s, s.size() / 2, s.size()));
        EXPECT_NEAR(TestSupport::ToDb(level / reference), dB, 0.5) << dB;
    }
    // "Bypass" turns the output gain to 0 whatever "Master Volume" says.
    Set(kBypass, 1.0f);
    s = Note(69, 600);
    const double bypassed = TestSupport::Rms(TestSupport::Slice(s, s.size() / 2, s.size()));
    EXPECT_LT(TestSupport::ToDb(bypassed / reference), -60.0) << bypassed << " against " << reference;
}

TEST_F(MappedSound, DelayEchoesAtTheSetTimeAt48kHz)
{
    Start(48000.0f);
    Set(kDelayOnOff, 1.0f);
    Set(kDelayTempoSync, 0.0f);
    Set(kDelayLink, 0.0f);
    Set(kDelayPingPong, 0.0f);
    Set(kDelayFeedbackLeft, 0.0f);
    Set(kDelayFeedbackRight, 0.0f);
    Set(kDelayDryWet, 0.5f);
    // The knob position whose time is 500 ms.
    const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(kDelayTimeLeft);
    auto curve = SyloPotardMappingFactory::GetOrCreateInstance()->Create(d.mCurveKind);
    Set(kDelayTimeLeft, curve->Unmap((500.0f - d.mEngineMin) / (d.mEngineMax - d.mEngineMin)));
    // The delay line opens after its start countdown.
    Render(480000 / kKernelBlockSize + 10);

    // A short note, then silence: its echo comes 24,000 samples later.
    mRig->AddMidiEvent(0x90, 69, 127);
    Signal s = Render(20);
    mRig->AddMidiEvent(0x80, 69, 0);
    const Signal rest = Render(1500);
    s.insert(s.end(), rest.begin(), rest.end());
    auto onset = [&](size_t from) {
        for (size_t i = from; i < s.size(); ++i)
            if (std::fabs(s[i]) > 0.02f)
                return i;
        return s.size();
    };
    const size_t first = onset(0);
    ASSERT_LT(first, s.size());
    const size_t echo = onset(first + 12000);
    ASSERT_LT(echo, s.size()) << "no echo";
    EXPECT_NEAR(static_cast<double>(echo - first), 24000.0, 64.0);
}

// Ten minutes of random automation of every parameter: the output stays finite, nothing is
// allocated, and the program slot always comes back to running (with this seed it once stayed
// in its drain for good, waiting for a voice whose start command waited behind the slot).
TEST_F(MappedSound, RandomAutomationOfEveryParameterStaysFiniteAndAllocatesNothing)
{
    Start(44100.0f);
    TestSupport::AssertCapture capture;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> key(24, 96);
    bool finite = true;
    // Ten minutes of audio: a change of a random parameter every block, a note every 64 blocks.
    const int blocks = static_cast<int>(600.0f * 44100.0f / kKernelBlockSize);
    const uint64_t allocationsBefore = TestSupport::AllocationCounter::Count();
    for (int b = 0; b < blocks && finite; ++b)
    {
        Set(static_cast<ParamId>(random() % 290), unit(random));
        if (b % 64 == 0)
            mRig->AddMidiEvent(0x90, static_cast<uint8_t>(key(random)), 100);
        if (b % 64 == 40)
            mRig->AddMidiEvent(0x80, static_cast<uint8_t>(key(random)), 0);
        mRig->RenderBlock(2);
        mRig->DiscardMessages();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kKernelBlockSize; ++i)
                finite = finite && std::isfinite(mRig->Output(c)[i]);
    }
    EXPECT_TRUE(finite);
    EXPECT_EQ(TestSupport::AllocationCounter::Count() - allocationsBefore, 0u);
    // Left alone for a moment, the slot runs again.
    for (int b = 0; b < 200; ++b)
    {
        mRig->RenderBlock(2);
        mRig->DiscardMessages();
    }
    EXPECT_EQ(mRig->SlotWord() & kSlotFlag_Running, kSlotFlag_Running) << std::hex << mRig->SlotWord();
}
} // namespace
} // namespace Sylo
