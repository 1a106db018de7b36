#include "tests/support/AllocationCounter.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/KernelRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>

using namespace Sylo;
using namespace Sylo::TestSupport;

namespace
{
// Host notes become played-note messages inside the block, so that rendering exercises the
// message path (pool, queue, transfer) as well.
class NotingKernel : public SyloSoftwareAudioKernel
{
public:
    using SyloSoftwareAudioKernel::SyloSoftwareAudioKernel;
    void HandleMidiMessage(const KernelEvent& event) override
    {
        NoteEvent(event.mType | (uint32_t(event.mBytes[0]) << 8) | (uint32_t(event.mBytes[1]) << 16) | (uint32_t(event.mBytes[2]) << 24), 0);
    }
};
} // namespace

TEST(KernelRealtime, RenderingAllocatesNothing)
{
    KernelRigT<NotingKernel> rig;
    rig.SetPlaying();
    // Warm up, then count.
    rig.RenderBlocks(10);
    rig.DiscardMessages();
    const uint32_t command[2] = {MakeCommandWord(kDspCmd_ControllerValue), 100u};
    const uint64_t before = AllocationCounter::Count();
    int messages = 0;
    for (int block = 0; block < 20000; ++block)
    {
        rig.AddMidiEvent(0x90, static_cast<uint8_t>(block % 128), 100);
        rig.PushCommand(command, 2, block % 2 == 0);
        rig.RenderBlock();
        if (block % 7 == 0)
            rig.Pump();
        messages += rig.DiscardMessages();
    }
    const uint64_t allocations = AllocationCounter::Count() - before;
    EXPECT_EQ(allocations, 0u) << (AllocationCounter::CountsMalloc() ? "new and malloc counted" : "new counted");
    EXPECT_EQ(messages, 20000);
    EXPECT_EQ(rig.BlockCounter(), 20010);
    EXPECT_EQ(rig.ErrorCount(), 0);
}

TEST(KernelRealtime, FailedConstructionThrowsAndLeavesNothingBehind)
{
    AssertCapture capture;
    AudioThreadIOCommunicator communicator;
    int failures = 0;
    bool built = false;
    for (uint64_t n = 1; n < 200 && !built; ++n)
    {
        AllocationCounter::FailAfter(n);
        try
        {
            SyloSoftwareAudioKernel kernel(&communicator);
            built = true;
        }
        catch (const std::bad_alloc&)
        {
            ++failures;
        }
        AllocationCounter::FailAfter(0);
    }
    EXPECT_TRUE(built);
    EXPECT_GT(failures, 3);
    // Each failure after the command ring's allocation (the first one) was reported by
    // assertion before it reached the caller.
    EXPECT_GE(capture.CountOf("0"), failures - 1);
}

// The processor's constructing or controller thread fills the internal queue while the audio
// thread renders: run under ThreadSanitizer.
TEST(KernelRealtime, CommandsFromAnotherThreadWhileRendering)
{
    KernelRig rig;
    constexpr int kCommands = 30000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        int sent = 0;
        while (sent < kCommands)
        {
            const uint32_t words[2] = {MakeCommandWord(kDspCmd_ControllerValue), static_cast<uint32_t>(sent + 1)};
            auto& queue = rig.Communicator().InternalParamsToAudioFifo();
            AudioThreadIOMessage* m = queue.TakeFreeItem();
            if (m == nullptr)
            {
                std::this_thread::yield();
                continue;
            }
            std::memcpy(m->mPayload, words, sizeof(words));
            m->mSize = sizeof(words);
            rig.Communicator().PushToAudioThread(m, true);
            ++sent;
        }
        done = true;
    });
    float last = -1.0f;
    bool ordered = true;
    while (!done.load() || rig.Communicator().InternalParamsToAudioFifo().Count() > 0)
    {
        rig.RenderBlock();
        const float value = rig.Globals().mControllerValues[6];
        if (value == 0.0f)
            continue; // nothing arrived yet
        ordered = ordered && value >= last;
        last = value;
    }
    rig.RenderBlock();
    producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_FLOAT_EQ(rig.Globals().mControllerValues[6], kCommands / 16256.0f - 0.5f);
    EXPECT_EQ(rig.Communicator().InternalParamsToAudioFifo().FreeCount(), 8192u);
}

// Two instances rendering at the same moment on two threads share no scratch block, retry
// counter or error state (run under ThreadSanitizer as well).
TEST(KernelRealtime, TwoKernelsOnTwoThreadsKeepTheirOwnState)
{
    AssertCapture capture;
    KernelRig retrying;
    KernelRig calm;
    retrying.SetSlotWord(kSlotState_FadeOutToStop); // its StopSlot is retried every block
    retrying.PushCommand({0x8021u});
    calm.SetPlaying();
    auto render = [](KernelRig& rig) {
        for (int i = 0; i < 3000; ++i)
            rig.RenderBlock();
    };
    std::thread a(render, std::ref(retrying));
    std::thread b(render, std::ref(calm));
    a.join();
    b.join();
    EXPECT_EQ(retrying.Kernel().StopSlotRetries(), 3000);
    EXPECT_EQ(retrying.ErrorCount(), 1);
    EXPECT_TRUE(retrying.Globals().mKernelErrorOccurred);
    EXPECT_EQ(calm.Kernel().StopSlotRetries(), 0);
    EXPECT_EQ(calm.ErrorCount(), 0);
    EXPECT_FALSE(calm.Globals().mKernelErrorOccurred);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kKernelBlockSize; ++i)
            EXPECT_EQ(calm.Output(c)[i], 0.0f);
}
