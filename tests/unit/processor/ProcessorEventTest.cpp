// Note events from the host as the kernel receives them: MIDI bytes, the bypass rule, the limit of
// 16 events per kernel block and the events that are refused.
#include "ProcessorRig.h"

#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
namespace
{
using TestSupport::Owned;
using TestSupport::RigProcessor;

class ProcessorEvents : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(mProcessor->initialize(nullptr), kResultOk); }

    // Runs one 32-frame block and returns the MIDI words the kernel got in it.
    std::vector<uint32_t> RunBlock()
    {
        ProcessData& data = mHost.Prepare(32);
        EXPECT_EQ(mProcessor->process(data), kResultOk);
        mHost.mInputEvents.Clear();
        mHost.mInputChanges.Clear();
        const auto& blocks = mProcessor->Kernel().mBlockEvents;
        return blocks.empty() ? std::vector<uint32_t>{} : blocks.back();
    }

    static uint32_t Word(uint8_t status, uint8_t data1, uint8_t data2)
    {
        return KernelEventList::kTypeMidi | (uint32_t(status) << 8) | (uint32_t(data1) << 16) | (uint32_t(data2) << 24);
    }

    void Add(Event e)
    {
        ASSERT_EQ(mHost.mInputEvents.addEvent(e), kResultOk);
    }

    Owned<RigProcessor> mProcessor;
    HostProcessData mHost{64};
};

TEST_F(ProcessorEvents, EventsBecomeMidiBytes)
{
    struct Case
    {
        const char* mName;
        Event mEvent;
        uint32_t mWord;
    };
    auto noteOn = [](int16 channel, int16 pitch, float velocity) {
        Event e{};
        e.type = Event::kNoteOnEvent;
        e.noteOn.channel = channel;
        e.noteOn.pitch = pitch;
        e.noteOn.velocity = velocity;
        return e;
    };
    auto noteOff = [](int16 channel, int16 pitch, float velocity) {
        Event e{};
        e.type = Event::kNoteOffEvent;
        e.noteOff.channel = channel;
        e.noteOff.pitch = pitch;
        e.noteOff.velocity = velocity;
        return e;
    };
    Event pressure{};
    pressure.type = Event::kPolyPressureEvent;
    pressure.polyPressure.channel = 2;
    pressure.polyPressure.pitch = 64;
    pressure.polyPressure.pressure = 0.5f;
    const Case cases[] = {
        {"note on", noteOn(0, 60, 1.0f), Word(0x90, 60, 127)},
        {"note on, channel 3, half velocity", noteOn(3, 61, 0.5f), Word(0x93, 61, 63)},
        // The channel is masked to four bits: it never spills into the status kind.
        {"note on, channel 17", noteOn(17, 62, 0.5f), Word(0x91, 62, 63)},
        {"note on, channel -1", noteOn(-1, 62, 0.5f), Word(0x9F, 62, 63)},
        {"note on, velocity above 1", noteOn(0, 63, 1.5f), Word(0x90, 63, 127)},
        {"note on, negative velocity", noteOn(0, 63, -0.5f), Word(0x90, 63, 0)},
        {"note on, velocity 0", noteOn(0, 63, 0.0f), Word(0x90, 63, 0)},
        // Struck softer than one step of 127: still a note on, never read as a note off.
        {"note on, velocity 1/254", noteOn(0, 63, 1.0f / 254.0f), Word(0x90, 63, 1)},
        {"note on, smallest velocity", noteOn(0, 63, 1e-30f), Word(0x90, 63, 1)},
        {"note off, velocity 1/254", noteOff(0, 63, 1.0f / 254.0f), Word(0x80, 63, 0)},
        {"note off, channel 300", noteOff(300, 40, 0.25f), Word(0x8C, 40, 31)},
        {"poly pressure", pressure, Word(0xA2, 64, 63)},
    };
    for (const Case& c : cases)
    {
        Event e = c.mEvent;
        Add(e);
        const std::vector<uint32_t> words = RunBlock();
        ASSERT_EQ(words.size(), 1u) << c.mName;
        EXPECT_EQ(words[0], c.mWord) << c.mName << std::hex << ": got " << words[0];
    }
}

TEST_F(ProcessorEvents, RefusedEventsNeverReachTheKernel)
{
    TestSupport::AssertCapture asserts;
    Event reserved{};
    reserved.type = Event::kNoteOnEvent;
    reserved.flags = 0x4000;
    reserved.noteOn.pitch = 60;
    reserved.noteOn.velocity = 1.0f;
    Add(reserved);
    Event badPitch{};
    badPitch.type = Event::kNoteOnEvent;
    badPitch.noteOn.pitch = 128;
    badPitch.noteOn.velocity = 1.0f;
    Add(badPitch);
    Event data{};
    data.type = Event::kDataEvent;
    Add(data);
    EXPECT_TRUE(RunBlock().empty());
    EXPECT_EQ(asserts.CountOf("0"), 1);
}

TEST_F(ProcessorEvents, BypassDropsNoteOnsButLetsNoteOffsThrough)
{
    mHost.mInputChanges.AddChange(VstParamIds::kBypass, 0, 1.0);
    mHost.mInputEvents.AddNoteOn(0, 0, 60, 1.0f);
    mHost.mInputEvents.AddNoteOff(0, 0, 60, 0.0f);
    EXPECT_EQ(RunBlock(), std::vector<uint32_t>{Word(0x80, 60, 0)});

    mHost.mInputChanges.AddChange(VstParamIds::kBypass, 0, 0.0);
    mHost.mInputEvents.AddNoteOn(0, 0, 60, 1.0f);
    EXPECT_EQ(RunBlock(), std::vector<uint32_t>{Word(0x90, 60, 127)});
}

// The kernel's list takes 16 events per block; the rest follow in the next blocks, in order.
TEST_F(ProcessorEvents, EventsBeyondSixteenFollowInTheNextBlock)
{
    for (int16 i = 0; i < 17; ++i)
        mHost.mInputEvents.AddNoteOn(0, 0, static_cast<int16>(40 + i), 1.0f);
    std::vector<uint32_t> words = RunBlock();
    ASSERT_EQ(words.size(), 16u);
    EXPECT_EQ(words.front(), Word(0x90, 40, 127));
    EXPECT_EQ(words.back(), Word(0x90, 55, 127));
    EXPECT_EQ(mProcessor->GetPendingEventCount(), 1);
    words = RunBlock();
    EXPECT_EQ(words, std::vector<uint32_t>{Word(0x90, 56, 127)});
    EXPECT_EQ(mProcessor->GetDroppedEvents(), 0u);
}

// Events that fall in frames already rendered wait in the list for the next kernel block, also
// across calls that render nothing.
TEST_F(ProcessorEvents, EventsInHeldBackFramesWaitForTheNextBlock)
{
    ProcessData& first = mHost.Prepare(40);
    ASSERT_EQ(mProcessor->process(first), kResultOk); // renders 2 blocks, 24 frames wait
    mHost.mInputEvents.AddNoteOn(3, 1, 70, 1.0f);
    ProcessData& second = mHost.Prepare(10);
    ASSERT_EQ(mProcessor->process(second), kResultOk);
    mHost.mInputEvents.Clear();
    EXPECT_EQ(mProcessor->Kernel().mRendered, 2);
    EXPECT_EQ(mProcessor->GetPendingEventCount(), 1);
    ProcessData& third = mHost.Prepare(20);
    ASSERT_EQ(mProcessor->process(third), kResultOk);
    ASSERT_EQ(mProcessor->Kernel().mRendered, 3);
    EXPECT_EQ(mProcessor->Kernel().mBlockEvents.back(), std::vector<uint32_t>{Word(0x91, 70, 127)});
}
} // namespace
} // namespace Sylo
