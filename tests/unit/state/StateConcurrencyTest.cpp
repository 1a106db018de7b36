// A host restores state while audio runs and the controller's messages arrive: no queue gets a
// second producer (run under the thread sanitizer), and the last restored values are the ones the
// engine ends with.
#include "StateRig.h"

#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "src/StaticLib/Mapping/SyloProcessorParamMapping.h"
#include "src/StaticLib/SyloParamIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Sylo
{
namespace
{
using namespace TestSupport;
using namespace Steinberg;

TEST(StateConcurrency, RestoreDuringPlaybackAndMessages)
{
    auto* hostApp = new TestHostApplication;
    auto* processor = new SyloProcessor;
    RecordingPeer peer;
    ASSERT_EQ(processor->initialize(hostApp), kResultOk);
    processor->connect(&peer);
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 256, 44100.0};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);

    Chunk saved;
    ASSERT_EQ(processor->getState(saved.Stream()), kResultOk);
    const std::vector<uint8_t> base = saved.Bytes();

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        HostProcessData host(256);
        int block = 0;
        while (!stop.load())
        {
            Vst::ProcessData& data = host.Prepare(100);
            host.mInputChanges.AddChange(SyloParamIds::kVco1Pw, 10, (block % 10) / 10.0);
            if (block % 8 == 0)
                host.mInputEvents.AddNoteOn(5, 0, static_cast<int16>(48 + block % 24), 0.8f);
            if (block % 8 == 4)
                host.mInputEvents.AddNoteOff(5, 0, static_cast<int16>(48 + (block - 4) % 24));
            processor->process(data);
            host.mInputChanges.Clear();
            host.mInputEvents.Clear();
            ++block;
        }
    });
    std::thread messages([&] {
        for (int i = 0; i < 400 && !stop.load(); ++i)
        {
            const float value = static_cast<float>(i % 8) / 7.0f;
            const std::vector<uint8_t> payload = InternalPayload(InternalParamIds::kMatrixSource + i % 8, &value, 4);
            processor->notify(MakeMessage(Vst3Messages::kInternalParamToProcessor, payload.data(), 12));
            std::this_thread::yield();
        }
    });

    float last = 0.0f;
    for (int i = 0; i < 60; ++i)
    {
        std::vector<uint8_t> chunk = base;
        last = static_cast<float>(i % 20) / 20.0f;
        PutFloat(chunk, kVstValuesAt + 4 * 17, last);
        Chunk restore(chunk);
        EXPECT_EQ(processor->setState(restore.Stream()), kResultOk);
        Chunk check;
        EXPECT_EQ(processor->getState(check.Stream()), kResultOk);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    messages.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.store(true);
    audio.join();
    // A restore is mapped by the next block, and host values wait while the engine holds its
    // commands back: a few more blocks (on this thread now) take the last restore, however late
    // the audio thread was stopped on a loaded machine.
    HostProcessData host(256);
    for (int i = 0; i < 400 && (i < 4 || processor->GetPendingVstValueCount() > 0); ++i)
        processor->process(host.Prepare(100));
    EXPECT_EQ(processor->GetPendingVstValueCount(), 0);

    EXPECT_EQ(processor->GetVstValue(17), last);
    auto* mapping = dynamic_cast<SyloProcessorParamMapping*>(processor->GetParamMapper());
    ASSERT_NE(mapping, nullptr);
    const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(17);
    EXPECT_FLOAT_EQ(mapping->GetMapper().GetVstPlain(17), mapping->GetMapper().ConvertNormalized(d, last).f32);

    processor->disconnect(&peer);
    processor->terminate();
    processor->release();
    delete hostApp; // the host application of the SDK is not reference counted
}
} // namespace
} // namespace Sylo
