// The product's processor as hosts drive it: parameter flushes, big chords, block cuttings that
// vary from call to call, and dense automation across processing sessions.
#include "ProcessorRig.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/VoiceInfoList.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModulator.h"
#include "src/StaticLib/Mapping/SyloProcessorParamMapping.h"
#include "src/StaticLib/SyloParamIds.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/AudioAnalysis.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <set>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
namespace
{
using TestSupport::Owned;
using TestSupport::RigProcessor;
using TestSupport::Signal;

constexpr double kRate = 48000.0;

// Something a host sends at a frame of the timeline.
struct TimedInput
{
    int64_t mFrame;
    enum Kind
    {
        kNoteOn,
        kNoteOff,
        kParam
    } mKind;
    int32 mKeyOrId;
    double mValue; // velocity or normalised value
};

// Drives a processor over a timeline in host blocks of the sizes that `nextSize` gives, putting
// every input into the block that holds its frame; returns the left channel.
template <class P>
Signal Drive(P& processor, HostProcessData& host, const std::vector<TimedInput>& inputs, int64_t total,
             const std::function<int32(void)>& nextSize)
{
    Signal left;
    left.reserve(static_cast<size_t>(total));
    size_t next = 0;
    for (int64_t pos = 0; pos < total;)
    {
        const int32 n = static_cast<int32>(std::min<int64_t>(nextSize(), total - pos));
        host.mInputEvents.Clear();
        host.mInputChanges.Clear();
        for (; next < inputs.size() && inputs[next].mFrame < pos + n; ++next)
        {
            const TimedInput& in = inputs[next];
            const int32 offset = static_cast<int32>(in.mFrame - pos);
            if (in.mKind == TimedInput::kNoteOn)
                EXPECT_TRUE(host.mInputEvents.AddNoteOn(offset, 0, static_cast<int16>(in.mKeyOrId), static_cast<float>(in.mValue)));
            else if (in.mKind == TimedInput::kNoteOff)
                EXPECT_TRUE(host.mInputEvents.AddNoteOff(offset, 0, static_cast<int16>(in.mKeyOrId)));
            else
                EXPECT_TRUE(host.mInputChanges.AddChange(static_cast<ParamID>(in.mKeyOrId), offset, in.mValue));
        }
        ProcessData& data = host.Prepare(n);
        EXPECT_EQ(processor.process(data), kResultOk);
        left.insert(left.end(), host.Channel(0), host.Channel(0) + n);
        pos += n;
    }
    return left;
}

// Overlapping notes, a held key struck again harder, a note-off and a note-on of one key at one
// sample, and filter automation with two points close together.
std::vector<TimedInput> Phrase()
{
    using K = TimedInput;
    return {
        {100, K::kNoteOn, 60, 100 / 127.0},
        {1000, K::kNoteOn, 64, 90 / 127.0},
        {2000, K::kParam, SyloParamIds::kVcfFreq, 0.3},
        {2001, K::kParam, SyloParamIds::kVcfFreq, 0.35},
        {3001, K::kNoteOn, 60, 1.0},
        {5003, K::kNoteOff, 64, 0.0},
        {5003, K::kNoteOn, 64, 80 / 127.0},
        {6000, K::kParam, SyloParamIds::kVcfFreq, 0.5},
        {8010, K::kNoteOff, 60, 0.0},
        {9017, K::kNoteOff, 64, 0.0},
    };
}
constexpr int64_t kPhraseFrames = 14000;

std::vector<std::pair<std::string, std::function<int32(void)>>> Cuttings()
{
    std::vector<std::pair<std::string, std::function<int32(void)>>> out;
    for (int32 size : {32, 1, 7, 100, 512})
        out.push_back({"fixed " + std::to_string(size), [size] { return size; }});
    for (unsigned seed : {1u, 2u, 3u})
    {
        auto random = std::make_shared<std::mt19937>(seed);
        out.push_back({"random, seed " + std::to_string(seed), [random] {
                           return std::uniform_int_distribution<int32>(1, 512)(*random);
                       }});
    }
    return out;
}

// The kernel's input, block by block, is the same whatever sizes the host cuts its blocks into:
// the same MIDI words in the same kernel blocks and the same values reaching the mapper before
// the same blocks.
TEST(ProcessorHostFlow, KernelInputDoesNotDependOnTheHostsBlockSizes)
{
    std::vector<std::vector<uint32_t>> referenceEvents;
    std::vector<TestSupport::MapperCall> referenceCalls;
    for (const auto& [name, cutting] : Cuttings())
    {
        Owned<RigProcessor> processor;
        ASSERT_EQ(processor->initialize(nullptr), kResultOk);
        processor->Mapper().mAttached = false;
        processor->ApplyRestoredVstValues();
        processor->Mapper().mAttached = true;
        HostProcessData host(512);
        Drive(*processor, host, Phrase(), kPhraseFrames, cutting);

        const auto& events = processor->Kernel().mBlockEvents;
        const auto& calls = processor->Mapper().mCalls;
        if (referenceEvents.empty())
        {
            referenceEvents = events;
            referenceCalls = calls;
            // Block 94 starts at frame 3008: the first block starting at or after frame 3001.
            ASSERT_GT(referenceEvents.size(), 94u);
            EXPECT_EQ(referenceEvents[94].size(), 1u);
            continue;
        }
        const size_t blocks = std::min(events.size(), referenceEvents.size());
        ASSERT_GE(blocks, static_cast<size_t>(kPhraseFrames / 32)) << name;
        for (size_t b = 0; b < blocks; ++b)
            ASSERT_EQ(events[b], referenceEvents[b]) << name << ", kernel block " << b;
        ASSERT_EQ(calls.size(), referenceCalls.size()) << name;
        for (size_t i = 0; i < calls.size(); ++i)
        {
            EXPECT_EQ(calls[i].mId, referenceCalls[i].mId) << name << ", change " << i;
            EXPECT_EQ(calls[i].mValue, referenceCalls[i].mValue) << name << ", change " << i;
            EXPECT_EQ(calls[i].mNextBlock, referenceCalls[i].mNextBlock) << name << ", change " << i;
        }
    }
}

// The product's processor: settles after initialize (the kernel restarts its program with the
// initial state's voice settings) and renders with the kernel's floating-point mode.
class Player
{
public:
    explicit Player(int32 maxFrames = 4096, bool settle = true) : mHost(maxFrames)
    {
        EXPECT_EQ(mProcessor->initialize(nullptr), kResultOk);
        Setup(maxFrames);
        mHost.mContext.sampleRate = kRate;
        if (settle)
            Settle();
    }

    void Setup(int32 maxFrames)
    {
        ProcessSetup setup{kRealtime, kSample32, maxFrames, kRate};
        EXPECT_EQ(mProcessor->setupProcessing(setup), kResultOk);
        EXPECT_EQ(mProcessor->setActive(true), kResultOk);
    }

    // Blocks until every host value reached the engine and the kernel carried out its commands.
    void Settle()
    {
        for (int i = 0; i < 200 && !Settled(); ++i)
            Process(32);
        EXPECT_TRUE(Settled());
    }
    bool Settled()
    {
        SoftwareAudioKernel& kernel = *mProcessor->GetKernel();
        AudioThreadIOCommunicator& queues = mProcessor->GetCommunicator();
        return mProcessor->GetPendingVstValueCount() == 0 && queues.VstParamsToAudioFifo().IsEmpty()
               && queues.InternalParamsToAudioFifo().IsEmpty() && kernel.CommandFifo().ReadableWords() == 0
               && kernel.SlotIsPlaying(0);
    }

    void Process(int32 frames)
    {
        ProcessData& data = mHost.Prepare(frames);
        EXPECT_EQ(mProcessor->process(data), kResultOk);
        mHost.mInputEvents.Clear();
        mHost.mInputChanges.Clear();
    }

    Signal Render(int32 frames, int32 block = 256)
    {
        Signal left;
        for (int32 done = 0; done < frames; done += block)
        {
            Process(block);
            left.insert(left.end(), mHost.Channel(0), mHost.Channel(0) + block);
        }
        return left;
    }

    // A parameter flush: no samples, no buffers, only changes.
    void Flush(const std::vector<std::pair<ParamID, double>>& values)
    {
        HostParameterChanges changes;
        for (const auto& [id, value] : values)
            EXPECT_TRUE(changes.AddChange(id, 0, value));
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = 0;
        data.inputParameterChanges = &changes;
        EXPECT_EQ(mProcessor->process(data), kResultOk);
    }

    int CountVoicesHoldingKeys(std::set<int>* keys = nullptr)
    {
        int count = 0;
        for (int v = 0; v < kKernelVoiceCount; ++v)
        {
            const SyloVoice* voice = mProcessor->GetKernel()->VoiceAt(v);
            const int state = voice->State();
            if (state == kVoiceState_NOTE_ON || state == kVoiceState_PLAYING || state == kVoiceState_PRE_START
                || state == kVoiceState_RESTART)
            {
                ++count;
                if (keys != nullptr)
                    keys->insert(voice->Note());
            }
        }
        return count;
    }

    SyloProcessorParamMapping& Mapping() { return *dynamic_cast<SyloProcessorParamMapping*>(mProcessor->GetParamMapper()); }

    Owned<SyloProcessor> mProcessor;
    HostProcessData mHost;
};

double SpectralCentroid(const Signal& signal)
{
    size_t fftSize = 0;
    const std::vector<double> magnitude = TestSupport::MagnitudeSpectrum(signal, &fftSize);
    double weighted = 0.0;
    double sum = 0.0;
    for (size_t k = 1; k < magnitude.size(); ++k)
    {
        const double hz = static_cast<double>(k) * kRate / static_cast<double>(fftSize);
        weighted += hz * magnitude[k];
        sum += magnitude[k];
    }
    return sum > 0.0 ? weighted / sum : 0.0;
}

// The product's engine renders the same samples for every cutting of the same phrase.
TEST(ProcessorHostFlow, TheSoundDoesNotDependOnTheHostsBlockSizes)
{
    Signal reference;
    for (const auto& [name, cutting] : Cuttings())
    {
        // The voice programmer's random source is process-wide: seeded alike for every run.
        VoiceModulator::SeedRandom(12345);
        Player player(512);
        const Signal out = Drive(*player.mProcessor, player.mHost, Phrase(), kPhraseFrames, cutting);
        ASSERT_EQ(out.size(), static_cast<size_t>(kPhraseFrames));
        if (reference.empty())
        {
            reference = out;
            // The held key struck again at velocity 127 is louder than before.
            const double before = TestSupport::Rms(TestSupport::Slice(out, 2000, 3000));
            const double after = TestSupport::Rms(TestSupport::Slice(out, 3600, 4600));
            EXPECT_GT(TestSupport::PeakAbs(out), 0.01);
            EXPECT_GT(after, before);
            continue;
        }
        // Two instances never render identical samples: the oscillators, filters and VCAs seed their
        // noise and phases from the clock. The level envelope is compared instead, window by
        // window; a note or a velocity in another kernel block shows as a step of a decibel or
        // so in some window (seed-dependent beating between the voices stays within a few tenths).
        for (int64_t start = 0; start + 2048 <= kPhraseFrames; start += 1024)
        {
            const double a = TestSupport::Rms(TestSupport::Slice(reference, start, start + 2048));
            const double b = TestSupport::Rms(TestSupport::Slice(out, start, start + 2048));
            if (a < 1e-4 && b < 1e-4)
                continue;
            EXPECT_NEAR(TestSupport::ToDb(b / a), 0.0, 0.5) << name << ", window at " << start;
        }
    }
}

// A flush (process without samples) stores and maps its values: they are in the state, a fresh
// instance restored from it has them, and the next rendered block sounds with them.
TEST(ProcessorHostFlow, FlushStoresAndMapsItsValues)
{
    Player player;
    player.Flush({{VstParamIds::kBypass, 1.0}, {SyloParamIds::kVcfFreq, 0.1}});
    EXPECT_EQ(player.mProcessor->GetVstValue(VstParamIds::kBypass), 1.0f);
    EXPECT_FLOAT_EQ(player.mProcessor->GetVstValue(SyloParamIds::kVcfFreq), 0.1f);
    // Mapped at once, as before a kernel block.
    EXPECT_EQ(player.mProcessor->GetPendingVstValueCount(), 0);
    EXPECT_EQ(player.Mapping().GetMapper().GetVstIndex(VstParamIds::kBypass), 1);

    MemoryStream state;
    ASSERT_EQ(player.mProcessor->getState(&state), kResultOk);
    Player restored;
    state.seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(restored.mProcessor->setState(&state), kResultOk);
    EXPECT_EQ(restored.mProcessor->GetVstValue(VstParamIds::kBypass), 1.0f);
    EXPECT_FLOAT_EQ(restored.mProcessor->GetVstValue(SyloParamIds::kVcfFreq), 0.1f);

    // Bypassed: a note played now is silent in both.
    for (Player* p : {&player, &restored})
    {
        p->Settle();
        p->mHost.mInputEvents.AddNoteOn(0, 0, 57, 0.9f);
        EXPECT_LT(TestSupport::PeakAbs(p->Render(4096)), 1e-4);
        p->mHost.mInputEvents.AddNoteOff(0, 0, 57);
        p->Render(48000);
    }

    // Not bypassed (by another flush): the filtered sound is darker than the same note with the
    // filter at its initial frequency.
    Player open;
    restored.Flush({{VstParamIds::kBypass, 0.0}});
    Signal notes[2];
    Player* players[2] = {&restored, &open};
    for (int i = 0; i < 2; ++i)
    {
        players[i]->Settle();
        players[i]->mHost.mInputEvents.AddNoteOn(0, 0, 45, 0.9f);
        notes[i] = TestSupport::Slice(players[i]->Render(16384), 4096, 16384);
        EXPECT_GT(TestSupport::Rms(notes[i]), 1e-3) << i;
    }
    EXPECT_LT(SpectralCentroid(notes[0]), 0.7 * SpectralCentroid(notes[1]));
}

// A flush touches no output buffer (a host may pass none, or buffers it does not expect written).
TEST(ProcessorHostFlow, FlushTouchesNoOutput)
{
    Player player;
    ProcessData& data = player.mHost.Prepare(64);
    std::fill(player.mHost.Channel(0), player.mHost.Channel(0) + 64, 1234.5f);
    data.numSamples = 0;
    data.outputs[0].silenceFlags = 0x5A;
    player.mHost.mInputChanges.AddChange(SyloParamIds::kVcfFreq, 0, 0.2);
    player.mHost.mInputEvents.AddNoteOn(0, 0, 60, 1.0f);
    const int32_t held = player.mProcessor->GetHeldBackCount();
    EXPECT_EQ(player.mProcessor->process(data), kResultOk);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(player.mHost.Channel(0)[i], 1234.5f);
    EXPECT_EQ(data.outputs[0].silenceFlags, 0x5Au);
    EXPECT_EQ(player.mProcessor->GetHeldBackCount(), held);
    // The note waits for the next kernel block.
    EXPECT_EQ(player.mProcessor->GetPendingEventCount(), 1);
}

// 32 note-ons at one sample offset: 32 voices sound; 32 note-offs at one offset release them all.
TEST(ProcessorHostFlow, ThirtyTwoNoteChordPlaysEveryNoteAndReleasesEveryNote)
{
    Player player(512);
    // All 32 voices: "Polyphony Limit" at its last value.
    const float all = 1.0f;
    ASSERT_GE(player.mProcessor->GetParamMapper()->SetInternalParam(InternalParamIds::kPolyphonyLimit, 4, &all), 0);
    player.Settle();

    for (int16 key = 40; key < 72; ++key)
        ASSERT_TRUE(player.mHost.mInputEvents.AddNoteOn(10, 0, key, 0.8f));
    player.Render(512, 64);
    std::set<int> keys;
    EXPECT_EQ(player.CountVoicesHoldingKeys(&keys), 32);
    ASSERT_EQ(keys.size(), 32u);
    EXPECT_EQ(*keys.begin(), 40);
    EXPECT_EQ(*keys.rbegin(), 71);
    EXPECT_EQ(player.mProcessor->GetDroppedEvents(), 0u);

    for (int16 key = 40; key < 72; ++key)
        ASSERT_TRUE(player.mHost.mInputEvents.AddNoteOff(10, 0, key));
    player.Render(512, 64);
    EXPECT_EQ(player.CountVoicesHoldingKeys(), 0);
    EXPECT_EQ(player.mProcessor->GetPendingEventCount(), 0);
}

// Notes that arrive while the kernel loads or restarts its program (the first blocks of a new
// instance) wait for it instead of being dropped.
TEST(ProcessorHostFlow, NotesOfTheFirstBlocksOfANewInstanceAreNotLost)
{
    Player player(512, false);
    for (int16 key : {48, 52, 55, 60})
        ASSERT_TRUE(player.mHost.mInputEvents.AddNoteOn(key, 0, key, 0.8f));
    const Signal out = player.Render(4096, 512);
    std::set<int> keys;
    EXPECT_EQ(player.CountVoicesHoldingKeys(&keys), 4);
    EXPECT_EQ(keys, (std::set<int>{48, 52, 55, 60}));
    EXPECT_GT(TestSupport::Rms(TestSupport::Slice(out, 2048, 4096)), 1e-3);
}

// Every host parameter changed on every sample of 512-frame blocks, with notes, over several
// processing sessions of one instance (stopped and started again, with another block size): no
// value is lost (the engine ends on the last values), nothing is reported, the output is finite.
TEST(ProcessorHostFlow, DenseAutomationLosesNoValueAcrossSessions)
{
    TestSupport::AssertCapture asserts(true);
    const unsigned droppedBefore = DroppedDeferredReports();
    Player player(512);
    constexpr int32 kBlock = 512;
    constexpr int kPatterns = 4;
    // Prebuilt host changes: every parameter, every sample.
    std::vector<std::unique_ptr<HostParameterChanges>> patterns;
    for (int k = 0; k < kPatterns; ++k)
    {
        patterns.push_back(std::make_unique<HostParameterChanges>(VstParamIds::kNumParams, kBlock));
        for (int32 id = 0; id < static_cast<int32>(VstParamIds::kNumParams); ++id)
            for (int32 s = 0; s < kBlock; ++s)
                ASSERT_TRUE(patterns.back()->AddChange(static_cast<ParamID>(id), s, ((s * 7 + id * 13 + k * 31) % 101) / 100.0));
    }

    bool finite = true;
    int blockCount = 0;
    const int blocksPerSession = static_cast<int>(10.0 * kRate / kBlock / 3);
    for (int session = 0; session < 3; ++session)
    {
        if (session > 0)
        {
            EXPECT_EQ(player.mProcessor->setProcessing(false), kNotImplemented);
            EXPECT_EQ(player.mProcessor->setActive(false), kResultOk);
            player.Setup(session == 1 ? 1024 : kBlock);
            player.mProcessor->setProcessing(true);
        }
        for (int b = 0; b < blocksPerSession; ++b, ++blockCount)
        {
            ProcessData& data = player.mHost.Prepare(kBlock);
            data.inputParameterChanges = patterns[static_cast<size_t>(blockCount % kPatterns)].get();
            player.mHost.mInputEvents.Clear();
            if (b % 8 == 0)
                player.mHost.mInputEvents.AddNoteOn(b % kBlock, 0, static_cast<int16>(48 + b % 24), 0.8f);
            if (b % 8 == 5)
                player.mHost.mInputEvents.AddNoteOff(0, 0, static_cast<int16>(48 + (b - 5) % 24));
            EXPECT_EQ(player.mProcessor->process(data), kResultOk);
            for (int i = 0; i < kBlock && finite; ++i)
                finite = std::isfinite(player.mHost.Channel(0)[i]) && std::isfinite(player.mHost.Channel(1)[i]);
        }
    }
    EXPECT_TRUE(finite);

    // The engine ends on the last values: those of the last point of the last block.
    player.mHost.mInputEvents.Clear();
    player.Settle();
    Player reference;
    Sylo2LumoParamMapper& engine = player.Mapping().GetMapper();
    Sylo2LumoParamMapper& expected = reference.Mapping().GetMapper();
    const int k = (blockCount - 1) % kPatterns;
    for (int32 id = 0; id < static_cast<int32>(VstParamIds::kNumParams); ++id)
    {
        const float value = static_cast<float>(((int32(kBlock - 1) * 7 + id * 13 + k * 31) % 101) / 100.0);
        EXPECT_EQ(player.mProcessor->GetVstValue(static_cast<ParamId>(id)), value) << "parameter " << id;
        EXPECT_EQ(engine.GetVstValue(static_cast<ParamId>(id)).ui32,
                  expected.SetVstParamNormalized(static_cast<ParamId>(id), value).ui32)
            << "parameter " << id;
    }
    EXPECT_EQ(player.mProcessor->GetFailedMapperCalls(), 0u);
    EXPECT_EQ(asserts.Count(), 0);
    EXPECT_EQ(DeferredReportCount(), 0);
    EXPECT_EQ(DroppedDeferredReports(), droppedBefore);
}
} // namespace
} // namespace Sylo

namespace Sylo
{
namespace
{
// Values a rounding step outside 0..1, not a number or infinite, by automation and in a state
// chunk: they are clamped (or refused), the output stays finite, and good values bring the normal
// sound back.
TEST(ProcessorHostFlow, OutOfRangeValuesAreClampedAndTheSoundRecovers)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    Player player(512);
    auto renderChord = [&](double seconds) {
        for (int16 key : {48, 52, 55, 59, 60, 64, 67, 71})
            player.mHost.mInputEvents.AddNoteOn(0, 0, key, 0.8f);
        const Signal out = player.Render(static_cast<int32>(seconds * kRate), 512);
        for (int16 key : {48, 52, 55, 59, 60, 64, 67, 71})
            player.mHost.mInputEvents.AddNoteOff(0, 0, key);
        player.Render(static_cast<int32>(1.0 * kRate), 512);
        return out;
    };
    auto finite = [](const Signal& s) {
        for (float v : s)
            if (!std::isfinite(v))
                return false;
        return true;
    };
    const double normal = TestSupport::Rms(renderChord(0.5));
    ASSERT_GT(normal, 1e-3);

    // "Master Volume" a rounding step above 1 and below 0, then not a number and infinite.
    for (double value : {1.0 + 1e-7, -1e-7, kNaN, kInf, -kInf})
    {
        player.mHost.mInputChanges.AddChange(VstParamIds::kMasterVolume, 0, value);
        const Signal out = renderChord(0.3);
        EXPECT_TRUE(finite(out)) << value;
        const float stored = player.mProcessor->GetVstValue(VstParamIds::kMasterVolume);
        EXPECT_TRUE(stored >= 0.0f && stored <= 1.0f) << value;
    }
    EXPECT_GT(player.mProcessor->GetRefusedParamValues(), 0u);

    // A state holding "Master Volume" 2.0 and -1.0 for "VCF Freq".
    MemoryStream state;
    ASSERT_EQ(player.mProcessor->getState(&state), kResultOk);
    std::vector<uint8_t> bytes(static_cast<size_t>(state.getSize()));
    std::memcpy(bytes.data(), state.getData(), bytes.size());
    const float two = 2.0f;
    const float minusOne = -1.0f;
    std::memcpy(&bytes[8 + 4 * VstParamIds::kMasterVolume], &two, 4);
    std::memcpy(&bytes[8 + 4 * SyloParamIds::kVcfFreq], &minusOne, 4);
    MemoryStream bad(bytes.data(), static_cast<TSize>(bytes.size()));
    ASSERT_EQ(player.mProcessor->setState(&bad), kResultOk);
    EXPECT_EQ(player.mProcessor->GetVstValue(VstParamIds::kMasterVolume), 1.0f);
    EXPECT_EQ(player.mProcessor->GetVstValue(SyloParamIds::kVcfFreq), 0.0f);
    EXPECT_TRUE(finite(renderChord(0.3)));

    // Back to the initial values: the normal sound again.
    Player fresh(512);
    MemoryStream initial;
    ASSERT_EQ(fresh.mProcessor->getState(&initial), kResultOk);
    initial.seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(player.mProcessor->setState(&initial), kResultOk);
    player.Settle();
    // (Within a few decibels: the effects' tails of the earlier chords still ring.)
    const double recovered = TestSupport::Rms(renderChord(0.5));
    EXPECT_NEAR(TestSupport::ToDb(recovered / normal), 0.0, 3.0);
}
} // namespace
} // namespace Sylo

namespace Sylo
{
namespace
{
// Mutated processor chunks (flipped bits, random words, odd sizes): each is taken or refused as a
// whole, and what is taken renders only finite audio.
TEST(ProcessorHostFlow, MutatedStateChunksRenderOnlyFiniteAudio)
{
    Player player(512);
    MemoryStream good;
    ASSERT_EQ(player.mProcessor->getState(&good), kResultOk);
    const std::vector<uint8_t> original(static_cast<const uint8_t*>(static_cast<void*>(good.getData())),
                                        static_cast<const uint8_t*>(static_cast<void*>(good.getData())) + good.getSize());
    std::mt19937 random(20261213);
    int taken = 0;
    for (int round = 0; round < 150; ++round)
    {
        std::vector<uint8_t> bytes = original;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e)
        {
            const size_t at = random() % bytes.size();
            switch (random() % 4)
            {
            case 0: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
            case 1:
            {
                const uint32_t word = static_cast<uint32_t>(random());
                std::memcpy(&bytes[at / 4 * 4], &word, 4);
                break;
            }
            case 2:
            {
                const float value = std::uniform_real_distribution<float>(-3.0f, 3.0f)(random);
                std::memcpy(&bytes[at / 4 * 4], &value, 4);
                break;
            }
            default: bytes.resize(at); break;
            }
            if (bytes.empty())
                break;
        }
        MemoryStream chunk(bytes.data(), static_cast<TSize>(bytes.size()));
        if (player.mProcessor->setState(&chunk) == kResultOk)
            ++taken;
        player.mHost.mInputEvents.AddNoteOn(0, 0, static_cast<int16>(48 + round % 24), 0.9f);
        const Signal out = player.Render(2048, 512);
        player.mHost.mInputEvents.AddNoteOff(0, 0, static_cast<int16>(48 + round % 24));
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE(std::isfinite(out[i])) << "round " << round << ", sample " << i;
    }
    EXPECT_GT(taken, 10);
}
} // namespace
} // namespace Sylo
