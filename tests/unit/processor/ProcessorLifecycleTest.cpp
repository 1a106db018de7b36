// The processor as a host sees it: construction, initialisation, buses, processing setup, silence
// flags, the kernel's feedback, the load report and failures inside a block.
#include "ProcessorRig.h"

#include "SharedSources/SyloReportTexts.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/VST3/ProcessorInfo.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
namespace
{
using TestSupport::Owned;
using TestSupport::RigProcessor;

// Drives the Sylo processor through the VST3 calls a host makes and checks the state each call
// leaves behind. Tests that need the kernel, its mapper or the values sent to the controller use
// the rig processor from ProcessorRig, and tests that need the real kernel use SyloProcessor. Each
// test owns its processor through Owned, so construction and release happen inside the test and
// the live processor count can be compared before and after. Output buffers are filled with a
// sentinel before a block, so a frame the processor never writes shows up as that value rather
// than as a plausible sample. Reports raised on failure are counted through AssertCapture by their
// report text.
constexpr float kSentinel = 1234.5f;

// A host context that offers no interface; enough for initialize to store one.
class NullHostContext : public FUnknown
{
public:
    // Every query gets a null out pointer and kNoInterface, so any code that asks this context for
    // a host interface has to cope with getting none.
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // Reference counting does nothing and returns 1, because the context lives on the test's stack
    // and must not be deleted when a reference is released.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

TEST(ProcessorLifecycle, ConstructionCountsMeasuresAndReleases)
{
    // ConstructionPauseMs is a static query, so it can be checked before any processor is built.
    EXPECT_EQ(ProcessorClock::ConstructionPauseMs(), 1u);
    // The live count is read relative to processors that already exist, so the test does not
    // assume it starts at zero.
    const int32_t before = BaseProcessor::GetLiveProcessorCount();
    {
        Owned<SyloProcessor> processor;
        EXPECT_EQ(BaseProcessor::GetLiveProcessorCount(), before + 1);
        // A time-stamp counter runs at hundreds of cycles per microsecond at least.
        EXPECT_GT(processor->GetClockRate(), 10.0);
        // CpuInfo is shared rather than per processor, and after a construction it must exist and
        // hold a measured clock rate as well.
        ASSERT_NE(CpuInfo::Get(), nullptr);
        EXPECT_GT(CpuInfo::Get()->LastClockRate(), 10.0);
        // A fresh processor has held back no frames and has reported no load.
        EXPECT_EQ(processor->GetHeldBackCount(), 0);
        EXPECT_EQ(processor->GetCpuLoad(), 0.0f);
    }
    // Leaving the scope releases the processor, which must bring the live count back to its
    // starting value.
    EXPECT_EQ(BaseProcessor::GetLiveProcessorCount(), before);
}

TEST(ProcessorLifecycle, InitializeGivesDefaultsAddsBusesOnce)
{
    Owned<RigProcessor> processor;
    NullHostContext context;
    // A non-null context is passed so that initialize has one to store, and the mapper must be
    // initialised exactly once.
    ASSERT_EQ(processor->initialize(&context), kResultOk);
    EXPECT_EQ(processor->Mapper().mInitCalls, 1);
    // The embedded initial state is restored: its own master volume, the reset values of the
    // parameters that reset on load, and defaults where the state says nothing else.
    EXPECT_FLOAT_EQ(processor->GetVstValue(0), 0.796f);
    for (ParamId id : {ParamId(VstParamIds::kPitchBend), ParamId(VstParamIds::kFirstMidiCcHelper),
                       ParamId(VstParamIds::kBypass)})
        EXPECT_EQ(processor->GetVstValue(id), ParameterDescriptors::GetDescriptor(id).mDefault) << id;
    int32_t size = 0;
    // Internal parameters come back as raw bytes plus a size, and mono/poly is a 4-byte float, so
    // it is copied out with memcpy rather than read through a cast pointer.
    const uint8_t* bytes = processor->GetInternalValue(InternalParamIds::kMonoPoly, size);
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(size, 4);
    float monoPoly = -1.0f;
    std::memcpy(&monoPoly, bytes, 4);
    EXPECT_EQ(monoPoly, ParameterDescriptors::GetDescriptor(InternalParamIds::kMonoPoly).mDefault);

    // The expected layout is one stereo audio output, no audio input and one event input.
    EXPECT_EQ(processor->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(processor->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(processor->getBusCount(kEvent, kInput), 1);
    BusInfo info{};
    ASSERT_EQ(processor->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
    // VST3 bus names are UTF-16 strings, so the name is viewed as char16_t to compare it with a
    // u-literal.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.name)), u"Stereo Out");
    EXPECT_EQ(info.channelCount, 2);
    ASSERT_EQ(processor->getBusInfo(kEvent, kInput, 0, info), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.name)), u"Midi In");

    // A second initialize is refused and adds nothing.
    EXPECT_EQ(processor->initialize(&context), kResultFalse);
    EXPECT_EQ(processor->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(processor->Mapper().mInitCalls, 1);
    // terminate still succeeds after the refused second initialize.
    EXPECT_EQ(processor->terminate(), kResultOk);
}

TEST(ProcessorLifecycle, SetupAndArrangements)
{
    Owned<RigProcessor> processor;
    ASSERT_EQ(processor->initialize(nullptr), kResultOk);
    // A 64-bit sample setup is refused, and the kernel keeps its starting rate of 44,100 Hz, so a
    // refused setup changes nothing.
    ProcessSetup setup64{kRealtime, kSample64, 512, 96000.0};
    EXPECT_EQ(processor->setupProcessing(setup64), kResultFalse);
    EXPECT_EQ(processor->Kernel().Globals()->mSampleRate, 44100.0f);
    ProcessSetup setup32{kRealtime, kSample32, 512, 48000.0};
    // A 32-bit setup at 48 kHz is accepted, and the rate reaches the kernel's globals as a float.
    EXPECT_EQ(processor->setupProcessing(setup32), kResultOk);
    EXPECT_EQ(processor->Kernel().Globals()->mSampleRate, 48000.0f);
    EXPECT_EQ(processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(processor->canProcessSampleSize(kSample64), kResultFalse);

    SpeakerArrangement stereo = SpeakerArr::kStereo;
    SpeakerArrangement mono = SpeakerArr::kMono;
    SpeakerArrangement surround = SpeakerArr::k51;
    // Only the shape "no audio inputs, exactly one stereo output" is accepted; mono, 5.1 and any
    // audio input all get kResultFalse.
    EXPECT_EQ(processor->setBusArrangements(nullptr, 0, &stereo, 1), kResultOk);
    EXPECT_EQ(processor->setBusArrangements(nullptr, 0, &mono, 1), kResultFalse);
    EXPECT_EQ(processor->setBusArrangements(nullptr, 0, &surround, 1), kResultFalse);
    EXPECT_EQ(processor->setBusArrangements(&mono, 1, &stereo, 1), kResultFalse);
    // A null input array with a count of 1 is a malformed call, so it gets kInvalidArgument rather
    // than a plain refusal.
    EXPECT_EQ(processor->setBusArrangements(nullptr, 1, &stereo, 1), kInvalidArgument);
    EXPECT_EQ(processor->setActive(true), kResultOk);
    EXPECT_EQ(processor->setProcessing(true), kNotImplemented);
    EXPECT_EQ(processor->getLatencySamples(), 0u);
    EXPECT_EQ(processor->getTailSamples(), 0u);
}

// A sample rate the engine cannot run is refused and the previous setup stays, also when a host's
// process context carries it.
TEST(ProcessorLifecycle, SetupRefusesSampleRatesTheEngineCannotRun)
{
    Owned<RigProcessor> processor;
    ASSERT_EQ(processor->initialize(nullptr), kResultOk);
    ProcessSetup good{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(processor->setupProcessing(good), kResultOk);
    // The refused rates are zero, negative, NaN, infinite, huge, and just outside the bounds
    // (7,999 and 384,001), and each one must leave the 48 kHz setup in place.
    for (double rate : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1e12, 7999.0, 384001.0,
                        std::numeric_limits<double>::infinity()})
    {
        ProcessSetup bad{kRealtime, kSample32, 1024, rate};
        EXPECT_EQ(processor->setupProcessing(bad), kInvalidArgument) << rate;
        EXPECT_EQ(processor->Kernel().Globals()->mSampleRate, 48000.0f) << rate;
    }
    // Both bounds, 8,000 and 384,000 Hz, are accepted, so the range is inclusive at each end.
    for (double rate : {8000.0, 44100.0, 192000.0, 384000.0})
    {
        ProcessSetup ok{kRealtime, kSample32, 512, rate};
        EXPECT_EQ(processor->setupProcessing(ok), kResultOk) << rate;
        EXPECT_EQ(processor->Kernel().Globals()->mSampleRate, static_cast<float>(rate)) << rate;
    }
    HostProcessData host(64);
    // The context claims 1e12 Hz, yet after the block the kernel runs at 384,000 Hz, the last
    // accepted setup, so a bad rate from the host's context is ignored too.
    host.mContext.sampleRate = 1e12;
    ASSERT_EQ(processor->process(host.Prepare(64)), kResultOk);
    EXPECT_EQ(processor->Kernel().Globals()->mSampleRate, 384000.0f);
}

// The kernel renders with flush-to-zero and denormals-are-zero; the host's thread gets its own
// floating-point mode back when process returns.
TEST(ProcessorLifecycle, ProcessRestoresTheHostThreadsFloatingPointMode)
{
#if defined(__SSE__) || defined(__x86_64__)
    Owned<SyloProcessor> processor;
    ASSERT_EQ(processor->initialize(nullptr), kResultOk);
    HostProcessData host(256);
    // MXCSR holds the SSE floating-point mode, and the original value is kept so the test can put
    // it back at the end.
    const unsigned int before = _mm_getcsr();
    // Clearing 0x8040 turns off flush-to-zero and denormals-are-zero, so the host's mode differs
    // from the kernel's rendering mode and a missing restore would be visible.
    _mm_setcsr(before & ~0x8040u);
    const unsigned int hostMode = _mm_getcsr();
    ASSERT_EQ(processor->process(host.Prepare(256)), kResultOk);
    // The register is read before the test restores it, so the comparison sees what process left
    // behind and not the test's own restore.
    const unsigned int after = _mm_getcsr();
    _mm_setcsr(before);
    EXPECT_EQ(after, hostMode);
#endif
}

// A channel is flagged silent only when every one of its samples is silent.
TEST(ProcessorLifecycle, SilenceFlagsNeedEverySampleSilent)
{
    Owned<RigProcessor> processor;
    ASSERT_EQ(processor->initialize(nullptr), kResultOk);
    // While the output bus is inactive, no flag is set even though every sample is zero.
    HostProcessData inactive(100);
    std::fill(inactive.Channel(0), inactive.Channel(0) + 100, 0.0f);
    processor->UpdateSilenceFlags(inactive.Prepare(100));
    EXPECT_EQ(inactive.mData.outputs[0].silenceFlags, 0u) << "inactive bus";
    ASSERT_EQ(processor->activateBus(kAudio, kOutput, 0, true), kResultOk);
    struct Case
    {
        const char* mName;
        int32 mLoudFrame; // -1: none
        float mLevel;
        bool mSilent;
    };
    // Frames 5, 13 and 99 are not multiples of ten, so a check that sampled every tenth frame
    // would miss them. Frames 0 and 99 cover both ends of the block. NaN must not count as silent,
    // because every comparison with NaN is false.
    const Case cases[] = {
        {"all zero", -1, 0.0f, true},
        {"below the threshold", 7, 0.0001f, true},
        {"loud between every tenth frame", 5, 0.8f, false},
        {"loud on the last frame", 99, -0.8f, false},
        {"loud on frame 0", 0, 0.5f, false},
        {"not a number", 13, std::nanf(""), false},
    };
    for (const Case& c : cases)
    {
        HostProcessData host(100);
        ProcessData& data = host.Prepare(100);
        std::fill(host.Channel(0), host.Channel(0) + 100, 0.0f);
        // Channel 1 is loud throughout, so its bit stays clear and an expected flag of exactly 1
        // tests channel 0 on its own.
        std::fill(host.Channel(1), host.Channel(1) + 100, 0.5f);
        if (c.mLoudFrame >= 0)
            host.Channel(0)[c.mLoudFrame] = c.mLevel;
        processor->UpdateSilenceFlags(data);
        EXPECT_EQ(data.outputs[0].silenceFlags, c.mSilent ? 1u : 0u) << c.mName;
    }
}

// The product's kernel behind the processor at block sizes that do and do not divide into kernel
// blocks: every frame is written and finite, and a channel is flagged silent exactly when all of
// its samples are.
TEST(ProcessorLifecycle, ProductKernelWritesEveryFrameAndFlagsSilenceTruthfully)
{
    Owned<SyloProcessor> processor;
    ASSERT_EQ(processor->initialize(nullptr), kResultOk);
    ASSERT_EQ(processor->activateBus(kAudio, kOutput, 0, true), kResultOk);
    // One 600-frame buffer is reused across block sizes from a single frame up to the whole
    // buffer, so the calls alternate between partial kernel blocks and leftovers carried between
    // calls.
    HostProcessData host(600);
    for (int32 n : {1, 37, 64, 513, 600, 5})
    {
        ProcessData& data = host.Prepare(n);
        for (int32 c = 0; c < 2; ++c)
            std::fill(host.Channel(c), host.Channel(c) + n, kSentinel);
        ASSERT_EQ(processor->process(data), kResultOk);
        for (int32 c = 0; c < 2; ++c)
        {
            bool silent = true;
            for (int32 i = 0; i < n; ++i)
            {
                const float v = host.Channel(c)[i];
                // A frame still at the sentinel was never written by process.
                ASSERT_TRUE(std::isfinite(v) && v != kSentinel) << "block " << n << " channel " << c << " frame " << i;
                // The expected flag is recomputed from the written samples, using the processor's
                // own threshold.
                silent = silent && std::fabs(v) <= BaseProcessor::kSilenceThreshold;
            }
            // Bit c of silenceFlags belongs to channel c.
            EXPECT_EQ((data.outputs[0].silenceFlags >> c) & 1u, silent ? 1u : 0u) << "block " << n << " channel " << c;
        }
    }
}

TEST(ProcessorFeedback, KernelMessagesBecomeControllerValues)
{
    struct Case
    {
        const char* mName;
        std::vector<uint32_t> mWords;
        std::vector<std::pair<ParamId, float>> mSent;
        int mAsserts;
    };
    // The third word packs the value 18 in the low byte, then status, key and velocity in the next
    // three bytes; for example, note(0x90, 60, 127) gives 18 | 0x9000 | 0x3C0000 | 0x7F000000.
    auto note = [](uint32_t status, uint32_t key, uint32_t velocity) {
        return std::vector<uint32_t>{kKernelMsgFirstWord_PlayedNote, 1,
                                     18u | (status << 8) | (key << 16) | (velocity << 24)};
    };
    // For a voice board, the index sits in the upper 16 bits: 3 sends a trigger for board 3,
    // 0xFFFF sends nothing, and 8 sends nothing but raises one assert. A note-on with any channel
    // nibble sends velocity/127 to that key's status (64 gives about 0.504). Velocity 0 and
    // note-off both send 0, and keys 200 and 255 send nothing and raise nothing.
    const Case cases[] = {
        {"board 3", {kKernelMsgFirstWord_VoiceBoard, 1u | (3u << 16)}, {{InternalParamIds::kFirstBoardTriggered + 3, 1.0f}}, 0},
        {"no board", {kKernelMsgFirstWord_VoiceBoard, 1u | (0xFFFFu << 16)}, {}, 0},
        {"board 8", {kKernelMsgFirstWord_VoiceBoard, 1u | (8u << 16)}, {}, 1},
        {"note on", note(0x90, 60, 127), {{InternalParamIds::kFirstNoteStatus + 60, 1.0f}}, 0},
        {"note on, velocity 64", note(0x93, 0, 64), {{InternalParamIds::kFirstNoteStatus, 64.0f / 127.0f}}, 0},
        {"note on, velocity 0", note(0x90, 127, 0), {{InternalParamIds::kFirstNoteStatus + 127, 0.0f}}, 0},
        {"note off", note(0x80, 61, 100), {{InternalParamIds::kFirstNoteStatus + 61, 0.0f}}, 0},
        {"key 255", note(0x90, 255, 100), {}, 0},
        {"key 200", note(0x90, 200, 100), {}, 0},
    };
    for (const Case& c : cases)
    {
        // Each case gets a fresh, uninitialised rig, so Sent holds only what this one message
        // caused.
        Owned<RigProcessor> processor;
        TestSupport::AssertCapture asserts;
        ASSERT_TRUE(processor->InjectKernelMessage(c.mWords));
        processor->DispatchAudioThreadMessages();
        ASSERT_EQ(processor->Sent().size(), c.mSent.size()) << c.mName;
        for (size_t i = 0; i < c.mSent.size(); ++i)
        {
            EXPECT_EQ(processor->Sent()[i].first, c.mSent[i].first) << c.mName;
            EXPECT_FLOAT_EQ(processor->Sent()[i].second, c.mSent[i].second) << c.mName;
        }
        EXPECT_EQ(asserts.Count(), c.mAsserts) << c.mName;
        // After dispatch, every slot is back in the notify FIFO, whether the message was used,
        // ignored or rejected.
        EXPECT_EQ(processor->GetCommunicator().NotifyFifo().FreeCount(), kAudioThreadIOQueueCapacity) << c.mName;
    }
}

// An unknown kind goes back to its pool, is reported, and the host block is still rendered.
TEST(ProcessorFeedback, UnknownKernelMessageIsReportedAndTheBlockGoesOn)
{
    Owned<RigProcessor> processor;
    ASSERT_EQ(processor->initialize(nullptr), kResultOk);
    TestSupport::AssertCapture asserts;
    ASSERT_TRUE(processor->InjectKernelMessage({kKernelMsgFirstWord_SlotStarted, 5}));
    // Three messages go in and only the voice board is expected to send a value, so both the
    // slot-started message and this raw word count as unknown, which gives the count of 2 below.
    // Because the unknown word sits between known messages, the test also shows that handling goes
    // on past it.
    ASSERT_TRUE(processor->InjectKernelMessage({0x0004BEEFu}));
    ASSERT_TRUE(processor->InjectKernelMessage({kKernelMsgFirstWord_VoiceBoard, 1u | (2u << 16)}));
    HostProcessData host(100);
    ProcessData& data = host.Prepare(100);
    std::fill(host.Channel(0), host.Channel(0) + 100, kSentinel);
    EXPECT_EQ(processor->process(data), kResultOk);
    for (int32 i = 0; i < 100; ++i)
        ASSERT_EQ(host.Channel(0)[i], static_cast<float>(i));
    EXPECT_EQ(processor->GetUnknownKernelMessages(), 2u);
    EXPECT_EQ(asserts.CountOf(ReportTexts::kUnknownKernelMessage), 2);
    ASSERT_EQ(processor->Sent().size(), 1u);
    EXPECT_EQ(processor->Sent()[0].first, InternalParamIds::kFirstBoardTriggered + 2);
    EXPECT_EQ(processor->GetCommunicator().NotifyFifo().FreeCount(), kAudioThreadIOQueueCapacity);
}

// The load is measured on every block and sent twice per second of audio: after 22,050 frames at
// 44,100 Hz, not before.
TEST(ProcessorFeedback, LoadIsReportedEveryHalfSecondOfAudio)
{
    Owned<RigProcessor> processor;
    ASSERT_EQ(processor->initialize(nullptr), kResultOk);
    HostProcessData host(441);
    // Forty-nine blocks of 441 frames make 21,609 frames, still short of 22,050, so nothing is
    // sent; the fiftieth block reaches exactly 22,050.
    for (int call = 0; call < 49; ++call)
        ASSERT_EQ(processor->process(host.Prepare(441)), kResultOk);
    EXPECT_TRUE(processor->Sent().empty());
    EXPECT_EQ(processor->GetSamplesSinceReport(), 49u * 441u);
    ASSERT_EQ(processor->process(host.Prepare(441)), kResultOk);
    ASSERT_EQ(processor->Sent().size(), 1u);
    EXPECT_EQ(processor->Sent()[0].first, ParamId(InternalParamIds::kAudioCallback));
    EXPECT_EQ(processor->GetSamplesSinceReport(), 0u);
    // Exactly one value is sent, the audio-callback load, and it is expected to lie strictly
    // between 0 and 1.
    const float load = processor->Sent()[0].second;
    EXPECT_TRUE(std::isfinite(load));
    EXPECT_GT(load, 0.0f);
    EXPECT_LT(load, 1.0f);
}

// A kernel block that throws: process reports it and returns an error, no exception leaves it,
// every host frame is written (silence from the failed block on), and the next call goes on
// with the same held-back count.
TEST(ProcessorFeedback, FailedKernelBlockLeavesNoFrameUnwritten)
{
    Owned<RigProcessor> processor;
    ASSERT_EQ(processor->initialize(nullptr), kResultOk);
    TestSupport::AssertCapture asserts;
    HostProcessData host(200);
    // The rig kernel throws at its block 2. The test expects the ramp on frames 0 to 63, silence
    // from frame 64 on, and 28 frames held back, so the silence from the failed block also reaches
    // into the next call.
    processor->Kernel().mThrowAtBlock = 2;
    ProcessData& data = host.Prepare(100);
    for (int32 c = 0; c < 2; ++c)
        std::fill(host.Channel(c), host.Channel(c) + 100, kSentinel);
    tresult result = kResultOk;
    // EXPECT_NO_THROW wraps process, so an exception that escapes fails the test instead of ending
    // the run.
    EXPECT_NO_THROW(result = processor->process(data));
    EXPECT_EQ(result, kInternalError);
    EXPECT_EQ(asserts.CountOf(ReportTexts::kDoProcessingFailed), 1);
    // The failure is counted once and reported once by its text.
    EXPECT_EQ(processor->GetFailedBlocks(), 1u);
    for (int32 i = 0; i < 64; ++i)
        ASSERT_EQ(host.Channel(0)[i], static_cast<float>(i));
    for (int32 c = 0; c < 2; ++c)
        for (int32 i = 64; i < 100; ++i)
            ASSERT_EQ(host.Channel(c)[i], 0.0f) << "channel " << c << " frame " << i;
    EXPECT_EQ(processor->GetHeldBackCount(), 28);

    // Setting -1 stops the rig kernel from throwing.
    processor->Kernel().mThrowAtBlock = -1;
    ProcessData& next = host.Prepare(60);
    std::fill(host.Channel(0), host.Channel(0) + 60, kSentinel);
    EXPECT_EQ(processor->process(next), kResultOk);
    // The 28 held-back silent frames come out first. The ramp then resumes from wherever the
    // kernel has reached, so only its step of one per frame is checked, not its start.
    for (int32 i = 0; i < 28; ++i)
        ASSERT_EQ(host.Channel(0)[i], 0.0f) << "held-back frame " << i;
    for (int32 i = 28; i < 60; ++i)
        ASSERT_EQ(host.Channel(0)[i], host.Channel(0)[28] + static_cast<float>(i - 28)) << "frame " << i;
    // The 60-frame call uses up all 28 held-back frames, leaving none.
    EXPECT_EQ(processor->GetHeldBackCount(), 0);
}
} // namespace
} // namespace Sylo
