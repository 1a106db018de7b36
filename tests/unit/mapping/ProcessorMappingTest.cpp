// The product's processor with its parameter mapping: host changes reach the program store
// through the mapper, and the delay times follow the sample rate the kernel runs at.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/ILumoParamMapper.h"
#include "PlatformLayers/vst3/HostSupport.h"
#include "src/StaticLib/Mapping/SyloProcessorParamMapping.h"
#include "src/StaticLib/SyloParamIds.h"
#include "src/StaticLib/SyloProcessor.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/AudioAnalysis.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
namespace
{
constexpr uint32_t kOsc1Address = MakeModuleAddress(ModuleKind::kSyloOscillator, ModuleLevel::kVoice, 0, 1);
constexpr uint32_t kDelayAddress = MakeModuleAddress(ModuleKind::kDelay, ModuleLevel::kProgram, 0, 1);

class ProcessorMapping : public ::testing::Test
{
protected:
    ProcessorMapping() : mProcessor(new SyloProcessor()) {}
    ~ProcessorMapping() override { mProcessor->release(); }

    void SetUp() override
    {
        ASSERT_EQ(mProcessor->initialize(nullptr), kResultOk);
        mMapping = dynamic_cast<SyloProcessorParamMapping*>(mProcessor->GetParamMapper());
        ASSERT_NE(mMapping, nullptr);
        ASSERT_TRUE(mMapping->IsAttached());
        // The host values of the initial state reach the mapper once the kernel has restarted its
        // program with the initial state's voice settings (it holds commands back meanwhile).
        Setup(44100.0);
        for (int i = 0; i < 64 && (i == 0 || mProcessor->GetPendingVstValueCount() > 0
                                   || mProcessor->GetKernel()->CommandFifo().ReadableWords() > 0);
             ++i)
            Process(32);
        ASSERT_EQ(mProcessor->GetPendingVstValueCount(), 0);
    }

    void Setup(double rate)
    {
        // The host's process context carries the same rate.
        mHost.mContext.sampleRate = rate;
        ProcessSetup setup{kRealtime, kSample32, 4096, rate};
        ASSERT_EQ(mProcessor->setupProcessing(setup), kResultOk);
    }
    void Process(int32 frames)
    {
        ProcessData& data = mHost.Prepare(frames);
        ASSERT_EQ(mProcessor->process(data), kResultOk);
        mHost.mInputChanges.Clear();
    }
    // A word of a module's record in the program store the mappers write.
    float RecordFloat(uint32_t address, int field)
    {
        auto& mapper = static_cast<LumoParamMapperBase&>(mMapping->GetManager().GetMapper(address & 0xFFFF));
        const uint32_t word = LoadRecordWord(mapper.FindModuleParams(address), field);
        float f;
        std::memcpy(&f, &word, sizeof(f));
        return f;
    }

    SyloProcessor* mProcessor;
    SyloProcessorParamMapping* mMapping = nullptr;
    HostProcessData mHost{4096};
};

TEST_F(ProcessorMapping, HostChangesGoThroughTheMapper)
{
    Setup(44100.0);
    ASSERT_TRUE(mHost.mInputChanges.AddChange(SyloParamIds::kVco1Pw, 0, 0.25));
    Process(64);
    EXPECT_FLOAT_EQ(mMapping->GetMapper().GetVstPlain(SyloParamIds::kVco1Pw), 0.3f);
    EXPECT_FLOAT_EQ(RecordFloat(kOsc1Address, SYLO_RECORD_WORD(SyloOscillatorParameters, mPulseWidth)), 0.3f);
}

TEST_F(ProcessorMapping, DelayTimesFollowTheKernelsSampleRate)
{
    const float ms = mMapping->GetMapper().GetVstPlain(SyloParamIds::kDelayTimeLeft);
    ASSERT_GT(ms, 0.0f);
    // Set at initialisation, at the kernel's first rate.
    EXPECT_FLOAT_EQ(RecordFloat(kDelayAddress, SYLO_RECORD_WORD(DelayParameters, mTime[0])), ms * 0.001f * 44100.0f);

    Setup(48000.0);
    Process(32);
    EXPECT_FLOAT_EQ(RecordFloat(kDelayAddress, SYLO_RECORD_WORD(DelayParameters, mTime[0])), ms * 0.001f * 48000.0f);
    EXPECT_FLOAT_EQ(RecordFloat(kDelayAddress, SYLO_RECORD_WORD(DelayParameters, mTime[1])),
                    mMapping->GetMapper().GetVstPlain(SyloParamIds::kDelayTimeRight) * 0.001f * 48000.0f);
}
TEST_F(ProcessorMapping, NoteA4PlaysAt440HzThroughTheProcessorAt48kHz)
{
    Setup(48000.0);
    // VCO1 alone: VCO2 and the sub-oscillator/noise mixed out, voice programmer and keyboard
    // follow off.
    for (ParamId id : {SyloParamIds::kVco2Mix, SyloParamIds::kSubOscNoiseMix})
        ASSERT_TRUE(mHost.mInputChanges.AddChange(id, 0, 0.5));
    for (ParamId id : {SyloParamIds::kVoiceProgrammerOnOff, SyloParamIds::kKbdFollowOnOff})
        ASSERT_TRUE(mHost.mInputChanges.AddChange(id, 0, 0.0));
    Process(512);
    ASSERT_TRUE(mHost.mInputEvents.AddNoteOn(0, 0, 69, 100.0f / 127.0f));
    TestSupport::Signal left;
    for (int block = 0; block < 100; ++block)
    {
        Process(256);
        mHost.mInputEvents.Clear();
        left.insert(left.end(), mHost.Channel(0), mHost.Channel(0) + 256);
    }
    const double f = TestSupport::FrequencyByZeroCrossings(TestSupport::Slice(left, left.size() / 4, left.size()), 48000.0, 0.01);
    EXPECT_LT(std::fabs(1200.0 * std::log2(f / 440.0)), 1.0) << f;
}
} // namespace
} // namespace Sylo
