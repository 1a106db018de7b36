// The processor's state chunk: layout, the embedded initial state, round trips, refusals, and the
// hand-over of restored values to the engine's threads.
#include "StateRig.h"

#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "src/StaticLib/SyloDefaultStates.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include <random>
#include <thread>

namespace Sylo
{
namespace
{
using namespace TestSupport;
using namespace Steinberg;

// The product processor with a mapper that records which thread calls it.
class SpyProcessor : public SyloProcessor
{
public:
    // Records every call along with the id of the calling thread. The mutex is needed because
    // calls come both from the test thread during setState and from the audio thread during
    // process.
    struct Mapper : IProcessorParamMapper
    {
        bool IsAttached() const override { return true; }
        void InitAllParams() override {}
        void ApplyVstParam(ParamId id, float value) override
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mVstCalls.push_back({id, value, std::this_thread::get_id()});
        }
        // Records only the id and the thread; the value field is left at 0. Returns 1 for every
        // id.
        int SetInternalParam(ParamId id, int32_t, const void*) override
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mInternalCalls.push_back({id, 0.0f, std::this_thread::get_id()});
            return 1;
        }
        struct Call
        {
            ParamId mId;
            float mValue;
            std::thread::id mThread;
        };
        std::mutex mMutex;
        std::vector<Call> mVstCalls;
        std::vector<Call> mInternalCalls;
    };

    // Keeps a raw pointer before ownership moves into SetParamMapper, so Spy() can still reach the
    // mapper after the unique_ptr has been moved away.
    SpyProcessor()
    {
        auto mapper = std::make_unique<Mapper>();
        mMapper = mapper.get();
        SetParamMapper(std::move(mapper));
    }
    Mapper& Spy() { return *mMapper; }
    using BaseProcessor::QueueInternalCommandWords;
    using BaseProcessor::SendInternalParamToController;

private:
    Mapper* mMapper = nullptr;
};

// The fixture is templated on the processor type so that SyloProcessor and SpyProcessor share the
// same set-up, tear-down and state helpers.
template <typename P>
class ProcessorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mHostApp = new TestHostApplication;
        mProcessor = new P;
        ASSERT_EQ(mProcessor->initialize(mHostApp), kResultOk);
        mProcessor->connect(&mPeer);
    }
    void TearDown() override
    {
        mProcessor->disconnect(&mPeer);
        mProcessor->terminate();
        mProcessor->release();
        delete mHostApp; // the host application of the SDK is not reference counted
    }

    // Serializes the processor through a Chunk stream and returns the written bytes; a failing
    // getState is reported but the bytes are still returned.
    std::vector<uint8_t> GetState()
    {
        Chunk chunk;
        EXPECT_EQ(mProcessor->getState(chunk.Stream()), kResultOk);
        return chunk.Bytes();
    }
    // Feeds a copy of the bytes to setState and returns its result unchanged, so the tests can
    // tell kResultOk from kResultFalse.
    tresult SetState(const std::vector<uint8_t>& bytes)
    {
        Chunk chunk(bytes);
        return mProcessor->setState(chunk.Stream());
    }

    TestHostApplication* mHostApp = nullptr;
    P* mProcessor = nullptr;
    RecordingPeer mPeer;
};

using ProcessorState = ProcessorFixture<SyloProcessor>;
using ProcessorStateThreads = ProcessorFixture<SpyProcessor>;

TEST_F(ProcessorState, ChunkLayoutAndInitialSound)
{
    const std::vector<uint8_t> chunk = GetState();
    // The layout is 8 header bytes plus 1160 bytes (290 floats), then an 8-byte processed header
    // plus 3288 bytes, which gives 8 + 1160 + 8 + 3288 = 4464.
    ASSERT_EQ(chunk.size(), 4464u);
    EXPECT_EQ(IntAt(chunk, 0), 10);
    EXPECT_EQ(IntAt(chunk, 4), 1160);
    EXPECT_EQ(IntAt(chunk, kProcessedHeaderAt), 7);
    EXPECT_EQ(IntAt(chunk, kProcessedHeaderAt + 4), 3288);

    // The embedded initial state, upgraded from versions 7 and 5.
    EXPECT_EQ(SyloDefaultStates::GetProcessorState().size(), SyloDefaultStates::kProcessorStateSize);
    EXPECT_FLOAT_EQ(FloatAt(chunk, kVstValuesAt + 4 * 0), 0.796f);
    EXPECT_FLOAT_EQ(FloatAt(chunk, kVstValuesAt + 4 * 17), 0.452f);
    EXPECT_FLOAT_EQ(FloatAt(chunk, kVstValuesAt + 4 * 154), 0.448f);
    // Every host parameter flagged to reset on load must hold its reset value in a freshly written
    // chunk.
    for (uint32_t id = 0; id < VstParamIds::kNumParams; ++id)
    {
        const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(id);
        if (d.mResetOnLoad)
        {
            EXPECT_EQ(FloatAt(chunk, kVstValuesAt + 4 * id), d.mResetValue) << id;
        }
    }
    // These ids must hold their descriptor defaults in the initial state.
    for (uint32_t id : {1u, 2u, 10u, 18u, 139u, 141u, 289u})
        EXPECT_EQ(FloatAt(chunk, kVstValuesAt + 4 * id), ParameterDescriptors::GetDescriptor(id).mDefault) << id;

    EXPECT_FLOAT_EQ(FloatAt(chunk, ProcessedOffset(InternalParamIds::kVoiceProgrammerAssignParam)), 7.0f / 23.0f);
    EXPECT_FLOAT_EQ(FloatAt(chunk, ProcessedOffset(InternalParamIds::kKbdFollowValues) + 4 * 127), 0.4603f);
    EXPECT_FLOAT_EQ(FloatAt(chunk, ProcessedOffset(InternalParamIds::kMatrixDestination + 3)), 12.0f / 13.0f);
    // The block lacks Mono/Poly: its default; Polyphony Limit comes from the upgrade.
    EXPECT_EQ(FloatAt(chunk, ProcessedOffset(InternalParamIds::kMonoPoly)),
              ParameterDescriptors::GetDescriptor(InternalParamIds::kMonoPoly).mDefault);
    EXPECT_EQ(FloatAt(chunk, ProcessedOffset(InternalParamIds::kPolyphonyLimit)), 0.5f);
}

// Edits one host value and one processed value, then requires two set/get cycles to give back the
// same bytes, so loading and saving do not drift.
TEST_F(ProcessorState, GetSetGetIsByteIdentical)
{
    std::vector<uint8_t> chunk = GetState();
    PutFloat(chunk, kVstValuesAt + 4 * 17, 0.125f);
    PutFloat(chunk, ProcessedOffset(InternalParamIds::kMatrixSource + 5), 0.75f);
    ASSERT_EQ(SetState(chunk), kResultOk);
    const std::vector<uint8_t> first = GetState();
    EXPECT_EQ(first, chunk);
    ASSERT_EQ(SetState(first), kResultOk);
    EXPECT_EQ(GetState(), first);
}

TEST_F(ProcessorState, ParametersThatResetOnLoadTakeTheirResetValues)
{
    std::vector<uint8_t> chunk = GetState();
    // Each value written here is overridden on load: pitch bend reads back 0.5, the mod wheel 0,
    // the CC helper -1 and All Notes Off 0.
    PutFloat(chunk, kVstValuesAt + 4 * VstParamIds::kPitchBend, 0.9f);
    PutFloat(chunk, kVstValuesAt + 4 * VstParamIds::kModWheel, 0.7f);
    PutFloat(chunk, kVstValuesAt + 4 * (VstParamIds::kFirstMidiCcHelper + 3), 0.3f);
    PutFloat(chunk, kVstValuesAt + 4 * VstParamIds::kAllNotesOff, 1.0f);
    ASSERT_EQ(SetState(chunk), kResultOk);
    EXPECT_EQ(mProcessor->GetVstValue(VstParamIds::kPitchBend), 0.5f);
    EXPECT_EQ(mProcessor->GetVstValue(VstParamIds::kModWheel), 0.0f);
    EXPECT_EQ(mProcessor->GetVstValue(VstParamIds::kFirstMidiCcHelper + 3), -1.0f);
    EXPECT_EQ(mProcessor->GetVstValue(VstParamIds::kAllNotesOff), 0.0f);
}

// A refused chunk changes nothing: the whole chunk is checked before any value is applied, so
// also a chunk whose second block is bad leaves the host values as they were.
TEST_F(ProcessorState, RefusedChunksChangeNothing)
{
    const std::vector<uint8_t> good = GetState();
    struct Case
    {
        const char* mName;
        std::vector<uint8_t> mBytes;
    };
    std::vector<Case> cases;
    // Copies the good chunk and applies one edit to the copy, leaving good untouched for the next
    // case.
    auto with = [&](auto edit) {
        std::vector<uint8_t> b = good;
        edit(b);
        return b;
    };
    // Parameter 17 is 0.452 in the good chunk, so setting it to 0.0625 makes any partial
    // application visible through GetVstValue(17).
    auto marked = [&](std::vector<uint8_t> b) {
        PutFloat(b, kVstValuesAt + 4 * 17, 0.0625f);
        return b;
    };
    cases.push_back({"host version 11", marked(with([](auto& b) { PutInt(b, 0, 11); }))});
    cases.push_back({"host version 0", marked(with([](auto& b) { PutInt(b, 0, 0); }))});
    cases.push_back({"negative size", marked(with([](auto& b) { PutInt(b, 4, -4); }))});
    cases.push_back({"oversized block", marked(with([](auto& b) { PutInt(b, 4, 100001); }))});
    cases.push_back({"size past the end", marked(with([](auto& b) { PutInt(b, 4, 50000); }))});
    cases.push_back({"empty", {}});
    // Six bytes leave the host block's size field incomplete.
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 6)});
    cases.push_back({"processed version 8", marked(with([](auto& b) { PutInt(b, kProcessedHeaderAt, 8); }))});
    cases.push_back({"processed version 0", marked(with([](auto& b) { PutInt(b, kProcessedHeaderAt, 0); }))});
    // Dropping the last byte damages only the processed block, so only a check of the whole chunk
    // before applying it can keep the host values unchanged.
    cases.push_back({"processed cut short", marked(std::vector<uint8_t>(good.begin(), good.end() - 1))});
    cases.push_back({"processed oversized", marked(with([](auto& b) { PutInt(b, kProcessedHeaderAt + 4, 100001); }))});
    for (const Case& c : cases)
    {
        // Restoring the good chunk before each case means every case starts from the same state
        // and compares against the same bytes.
        ASSERT_EQ(SetState(good), kResultOk);
        EXPECT_EQ(SetState(c.mBytes), kResultFalse) << c.mName;
        EXPECT_NE(mProcessor->GetVstValue(17), 0.0625f) << c.mName;
        EXPECT_EQ(GetState(), good) << c.mName;
    }
}

// Every truncation of a valid chunk is refused and leaves the state byte-identical.
TEST_F(ProcessorState, EveryTruncationIsRefusedAndChangesNothing)
{
    // Applying an edited state first makes before differ from the initial state, so a partial
    // application of other would show up in the comparison.
    std::vector<uint8_t> edited = GetState();
    PutFloat(edited, kVstValuesAt + 4 * 17, 0.0625f);
    PutFloat(edited, kVstValuesAt + 4 * 4, 0.75f);
    ASSERT_EQ(SetState(edited), kResultOk);
    const std::vector<uint8_t> before = GetState();
    std::vector<uint8_t> other = GetState();
    PutFloat(other, kVstValuesAt + 4 * 17, 0.5f);
    PutFloat(other, ProcessedOffset(InternalParamIds::kMatrixSource + 1), 0.375f);
    // Tries every length from 0 up to one byte short of the full chunk.
    for (size_t length = 0; length < other.size(); ++length)
    {
        const std::vector<uint8_t> cut(other.begin(), other.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_EQ(SetState(cut), kResultFalse) << "cut at " << length;
        ASSERT_EQ(GetState(), before) << "cut at " << length;
    }
}

// Normalised values outside 0..1 are clamped; one that is not a number keeps the current value.
TEST_F(ProcessorState, StoredValuesAreClampedAndNotANumberIsRefused)
{
    std::vector<uint8_t> chunk = GetState();
    // Reads the current value before NaN is written in, since NaN must leave that value unchanged.
    const float current = mProcessor->GetVstValue(4);
    PutFloat(chunk, kVstValuesAt + 4 * 0, 2.0f);
    PutFloat(chunk, kVstValuesAt + 4 * 17, -1e-7f);
    PutFloat(chunk, kVstValuesAt + 4 * 4, std::numeric_limits<float>::quiet_NaN());
    // Infinity is clamped to 1.0 like any other value above the range.
    PutFloat(chunk, kVstValuesAt + 4 * 19, std::numeric_limits<float>::infinity());
    // Processed values are clamped as well: 1.5 is stored as 1.0.
    PutFloat(chunk, ProcessedOffset(InternalParamIds::kMatrixSource + 1), 1.5f);
    ASSERT_EQ(SetState(chunk), kResultOk);
    EXPECT_EQ(mProcessor->GetVstValue(0), 1.0f);
    EXPECT_EQ(mProcessor->GetVstValue(17), 0.0f);
    EXPECT_EQ(mProcessor->GetVstValue(4), current);
    EXPECT_EQ(mProcessor->GetVstValue(19), 1.0f);
    int32_t size = 0;
    const uint8_t* source = mProcessor->GetInternalValue(InternalParamIds::kMatrixSource + 1, size);
    ASSERT_NE(source, nullptr);
    float stored = 0.0f;
    std::memcpy(&stored, source, 4);
    EXPECT_EQ(stored, 1.0f);
}

TEST_F(ProcessorState, ShortBlocksOfTheCurrentVersionGetDefaults)
{
    std::vector<uint8_t> chunk = GetState();
    // A host block of 289 values (no Bypass) followed by the processed block.
    std::vector<uint8_t> shortChunk(chunk.begin(), chunk.begin() + 8 + 4 * 289);
    // The size field must match the shortened block: 4 × 289 = 1156.
    PutInt(shortChunk, 4, 4 * 289);
    // The processed block is appended unchanged, header included.
    shortChunk.insert(shortChunk.end(), chunk.begin() + kProcessedHeaderAt, chunk.end());
    PutFloat(shortChunk, kVstValuesAt + 4 * 17, 0.25f);
    ASSERT_EQ(SetState(shortChunk), kResultOk);
    EXPECT_EQ(mProcessor->GetVstValue(17), 0.25f);
    // The missing trailing value takes its descriptor default.
    EXPECT_EQ(mProcessor->GetVstValue(VstParamIds::kBypass),
              ParameterDescriptors::GetDescriptor(VstParamIds::kBypass).mDefault);
}

// Random damage to a good chunk: every call returns, nothing is read or written out of bounds
// (run under the address sanitizer), and the processor still writes a whole chunk.
TEST_F(ProcessorState, DamagedChunksNeverCrash)
{
    AssertCapture capture;
    const std::vector<uint8_t> good = GetState();
    // A fixed seed makes every run produce the same 300 damaged chunks.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round)
    {
        std::vector<uint8_t> bytes = good;
        // The four kinds of damage rotate: truncation to a random length, four random words, one
        // size field set in -50000..149999, and every byte replaced.
        const int kind = round % 4;
        if (kind == 0)
            bytes.resize(random() % (good.size() + 1));
        else if (kind == 1)
            for (int k = 0; k < 4; ++k)
                PutInt(bytes, (random() % (bytes.size() / 4)) * 4, static_cast<int32_t>(random()));
        else if (kind == 2)
            PutInt(bytes, (random() % 2) ? 4 : kProcessedHeaderAt + 4, static_cast<int32_t>(random() % 200000) - 50000);
        else
            for (auto& b : bytes)
                b = static_cast<uint8_t>(random());
        const tresult result = SetState(bytes);
        EXPECT_TRUE(result == kResultOk || result == kResultFalse) << round;
    }
    // After all the damage, the processor still writes a full 4464-byte chunk.
    EXPECT_EQ(GetState().size(), 4464u);
}

// The restored host values reach the mapper on the thread that processes, at the start of its next
// block; the internal values reach it during setState, the apply-last ones at the end.
TEST_F(ProcessorStateThreads, RestoredValuesReachTheEngineFromTheRightThreads)
{
    std::vector<uint8_t> chunk = GetState();
    PutFloat(chunk, kVstValuesAt + 4 * 17, 0.375f);
    {
        std::lock_guard<std::mutex> lock(mProcessor->Spy().mMutex);
        mProcessor->Spy().mVstCalls.clear();
        mProcessor->Spy().mInternalCalls.clear();
    }
    ASSERT_EQ(SetState(chunk), kResultOk);
    // setState itself must not call ApplyVstParam; host values are passed on later, during
    // process.
    EXPECT_TRUE(mProcessor->Spy().mVstCalls.empty());
    const auto& internal = mProcessor->Spy().mInternalCalls;
    // 60 internal calls are made, with Mono/Poly and Polyphony Limit coming last as the apply-last
    // values.
    ASSERT_EQ(internal.size(), 60u);
    EXPECT_EQ(internal[58].mId, InternalParamIds::kMonoPoly);
    EXPECT_EQ(internal[59].mId, InternalParamIds::kPolyphonyLimit);
    EXPECT_EQ(internal[0].mId, InternalParamIds::kVoiceProgrammerAssignParam);

    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 512, 44100.0};
    // Processing must be set up before process is called.
    ASSERT_EQ(mProcessor->setupProcessing(setup), kResultOk);
    HostProcessData host(64);
    std::thread::id audioThread;
    // Running process on a separate thread gives the audio calls a thread id different from the
    // test thread's.
    std::thread audio([&] {
        audioThread = std::this_thread::get_id();
        mProcessor->process(host.Prepare(64));
        mProcessor->process(host.Prepare(64));
    });
    audio.join();
    const auto& vst = mProcessor->Spy().mVstCalls;
    // Index 17 carries the edited value 0.375, and every one of the 290 calls came from the audio
    // thread.
    ASSERT_EQ(vst.size(), 290u); // once, not again in the second block
    for (const auto& call : vst)
        EXPECT_EQ(call.mThread, audioThread);
    EXPECT_EQ(vst[17].mValue, 0.375f);
}
} // namespace
} // namespace Sylo
