// The mapping paths that run while audio plays: no heap allocation on the host-parameter path, and
// both producers at once with the kernel's side draining the queues.
#include "src/StaticLib/Mapping/SyloProcessorParamMapping.h"
#include "tests/support/AllocationCounter.h"
#include "tests/unit/mapping/MappingRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <thread>

namespace Sylo
{
namespace
{
using namespace TestSupport;

TEST(RealtimeMapping, HostParameterChangesAllocateNothing)
{
    AudioThreadIOCommunicator communicator;
    SyloKernelGlobals globals;
    SyloProcessorParamMapping mapping(&globals, &communicator);
    mapping.InitAllParams();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);

    auto drain = [&] {
        for (auto* queue : {&communicator.VstParamsToAudioFifo(), &communicator.InternalParamsToAudioFifo()})
        {
            AudioThreadIOMessage* m = nullptr;
            while (queue->Pop(m))
                queue->GiveBackItem(m);
        }
    };
    drain();

    uint64_t allocations = 0;
    int sent = 0;
    for (int round = 0; round < 20; ++round)
    {
        const uint64_t before = AllocationCounter::Count();
        for (ParamId id = 0; id < 290; ++id)
            sent += mapping.GetMapper().MapVstParam(id, mapping.GetMapper().SetVstParamNormalized(id, unit(random)));
        globals.SetRateFields(round % 2 == 0 ? 48000.0f : 44100.0f);
        sent += mapping.RefreshSampleRateDependentParams();
        allocations += AllocationCounter::Count() - before;
        drain();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(sent, 20 * 150); // the 128 MIDI-controller forwarding parameters send nothing
}

// The mapper raises when a queue is full, so each producer here waits for room as its counterpart
// in the processor does: the audio thread keeps a host value for a later block while its queue has
// fewer free messages than one change can send, and the controller holds its values back once the
// processor says the internal pool runs low. Without that, a kernel thread that the scheduler
// keeps off the core (a busy machine, a single core) lets a queue fill and the test aborts.
TEST(RealtimeMapping, BothProducersAtOnceKeepTheirQueuesAndState)
{
    constexpr uint32_t kMessagesPerHostChange = 128;
    auto waitForRoom = [](AudioThreadIOCommunicator::Queue& queue, uint32_t room) {
        while (AudioThreadIOCommunicator::FreeMessageCount(queue) < room)
            std::this_thread::yield();
    };
    MappingRig rig;
    rig.mMapper->InitAllParams();
    rig.DrainAll();
    std::atomic<bool> done{false};
    std::atomic<int> consumed{0};

    std::thread kernel([&] {
        while (!done.load())
        {
            for (bool internal : {false, true})
            {
                auto& queue = internal ? rig.mCommunicator.InternalParamsToAudioFifo() : rig.mCommunicator.VstParamsToAudioFifo();
                AudioThreadIOMessage* m = nullptr;
                while (queue.Pop(m))
                {
                    consumed.fetch_add(1, std::memory_order_relaxed);
                    queue.GiveBackItem(m);
                }
            }
        }
    });
    std::thread controller([&] {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < 3000; ++i)
        {
            const float x = unit(random);
            const uint32_t which = static_cast<uint32_t>(i) % 5;
            const ParamId id = which == 0   ? InternalParamIds::kMatrixSource + (i % 8)
                             : which == 1   ? InternalParamIds::kMatrixDestination + (i % 8)
                             : which == 2   ? InternalParamIds::kVoiceProgrammerAssignParam + (i % 6)
                             : which == 3   ? InternalParamIds::kVoiceProgrammerParamMin + (i % 6)
                                            : InternalParamIds::kKbdFollowParamMax + (i % 6);
            waitForRoom(rig.mCommunicator.InternalParamsToAudioFifo(), kAudioThreadIOLowWaterMark);
            rig.mMapper->SetInternalParam(id, 4, &x);
        }
    });
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 6000; ++i)
    {
        const ParamId id = 71 + static_cast<ParamId>(i % 81); // bars, boards, rows, matrix switch and amounts
        waitForRoom(rig.mCommunicator.VstParamsToAudioFifo(), kMessagesPerHostChange);
        rig.mMapper->MapVstParam(id, rig.mMapper->SetVstParamNormalized(id, unit(random)));
    }
    controller.join();
    done.store(true);
    kernel.join();
    rig.DrainAll();
    EXPECT_GT(consumed.load(), 6000);
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(rig.mMapper->GetVoiceProgrammerDestination(r),
                  rig.mMapper->GetInternalValue(InternalParamIds::kVoiceProgrammerAssignParam + r).i32);
}
} // namespace
} // namespace Sylo
