// The controller's state (its own chunk and the processor's) and its side of the messages.
#include "SharedSources/SyloReportTexts.h"
#include "StateRig.h"

#include "WrapperLib/src/Params/CurveGuiSaveStruct.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "src/StaticLib/SyloController.h"
#include "src/StaticLib/SyloDefaultStates.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

namespace Sylo
{
namespace
{
using namespace TestSupport;
using namespace Steinberg;

// Each test gets a fresh controller initialised with a TestHostApplication and connected to a
// RecordingPeer, so every message the controller sends lands in mPeer.
class ControllerState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mHostApp = new TestHostApplication;
        mController = new SyloController;
        // ASSERT inside SetUp ends the test body on failure, but TearDown still runs on the
        // half-built controller.
        ASSERT_EQ(mController->initialize(mHostApp), kResultOk);
        mController->connect(&mPeer);
    }
    void TearDown() override
    {
        // Teardown undoes SetUp in reverse: disconnect, terminate, then release drops the
        // fixture's reference.
        mController->disconnect(&mPeer);
        mController->terminate();
        mController->release();
        delete mHostApp; // the host application of the SDK is not reference counted
    }

    // Writes the controller's chunk into a Chunk memory stream and returns its bytes; EXPECT
    // rather than ASSERT lets a failed call still return whatever was written.
    std::vector<uint8_t> GetState()
    {
        Chunk chunk;
        EXPECT_EQ(mController->getState(chunk.Stream()), kResultOk);
        return chunk.Bytes();
    }
    tresult SetState(const std::vector<uint8_t>& bytes)
    {
        Chunk chunk(bytes);
        return mController->setState(chunk.Stream());
    }
    tresult SetComponentState(const std::vector<uint8_t>& bytes)
    {
        Chunk chunk(bytes);
        return mController->setComponentState(chunk.Stream());
    }
    std::u16string Text(ParamId id)
    {
        // The parameter must exist and hold a string value; the result is converted to UTF-16 for
        // comparison.
        return mController->GetParameter(id)->GetValue().GetString32()->ToU16String();
    }
    float Float(ParamId id) { return mController->GetParameter(id)->GetValue().GetFloat(); }
    // Clears the 64-byte text field at offset and copies the UTF-16 code units without a
    // terminator, so the zeros left behind end the text; a text must fit in 32 code units to stay
    // inside its field.
    static void PutText(std::vector<uint8_t>& b, size_t offset, const std::u16string& text)
    {
        std::memset(&b[offset], 0, 64);
        std::memcpy(&b[offset], text.data(), 2 * text.size());
    }

    TestHostApplication* mHostApp = nullptr;
    SyloController* mController = nullptr;
    RecordingPeer mPeer;
};

TEST_F(ControllerState, InitialStatesAndChunkLayout)
{
    EXPECT_EQ(SyloDefaultStates::GetControllerState().size(), SyloDefaultStates::kControllerStateSize);
    EXPECT_EQ(Text(InternalParamIds::kPresetType), u"Brass");
    EXPECT_EQ(Text(InternalParamIds::kLastLoadedPresetName), u"");
    EXPECT_EQ(Float(InternalParamIds::kPresetModified), 0.0f);
    const CurveGuiSaveStruct def = MakeDefaultCurveGuiSaveStruct();
    // The six curve GUI records must each be 384 bytes and equal the default record byte for byte.
    for (uint32_t k = 0; k < 6; ++k)
    {
        const ParamValue& record = mController->GetParameter(InternalParamIds::kKeyboardFollow_param_1_GUI_save + k)->GetValue();
        ASSERT_EQ(record.GetDataSize(), 384u);
        EXPECT_EQ(std::memcmp(record.GetData(), &def, 384), 0) << k;
    }
    // The processor's embedded chunk, as the controller shows it.
    EXPECT_FLOAT_EQ(static_cast<float>(mController->getParamNormalized(17)), 0.452f);
    EXPECT_EQ(mController->getParamNormalized(VstParamIds::kPitchBend), 0.5);
    EXPECT_FLOAT_EQ(Float(InternalParamIds::kVoiceProgrammerAssignParam), 7.0f / 23.0f);
    EXPECT_EQ(Float(InternalParamIds::kPolyphonyLimit), 0.5f);

    // Layout checked here: version 7 at byte 0, first block size 2368 at byte 4, the first block
    // itself, then the second block's size 132 at 8 + 2368 = 2376; 2376 + 4 + 132 = 2512 bytes in
    // all.
    const std::vector<uint8_t> chunk = GetState();
    ASSERT_EQ(chunk.size(), 2512u);
    EXPECT_EQ(IntAt(chunk, 0), 7);
    EXPECT_EQ(IntAt(chunk, 4), 2368);
    EXPECT_EQ(IntAt(chunk, 8 + 2368), 132);
}

TEST_F(ControllerState, GetSetGetIsByteIdentical)
{
    std::vector<uint8_t> chunk = GetState();
    // The preset type text starts the first block; the second block's data starts at 2380 with a
    // text, then a second text 64 bytes on, then the modified flag as a float at +128.
    PutText(chunk, 8, u"Lead");
    PutText(chunk, 8 + 2368 + 4, u"Warm Pad");
    PutText(chunk, 8 + 2368 + 4 + 64, u"User");
    PutFloat(chunk, 8 + 2368 + 4 + 128, 1.0f);
    ASSERT_EQ(SetState(chunk), kResultOk);
    EXPECT_EQ(Text(InternalParamIds::kPresetType), u"Lead");
    EXPECT_EQ(Text(InternalParamIds::kLastLoadedPresetName), u"Warm Pad");
    EXPECT_EQ(Float(InternalParamIds::kPresetModified), 1.0f);
    // The chunk read back equals the edited bytes exactly, so setState keeps every byte and
    // getState writes them back unchanged.
    EXPECT_EQ(GetState(), chunk);
}

TEST_F(ControllerState, ChunkWithoutItsSecondBlockEmptiesNameBankAndFlag)
{
    std::vector<uint8_t> chunk = GetState();
    PutText(chunk, 8 + 2368 + 4, u"Warm Pad");
    PutFloat(chunk, 8 + 2368 + 4 + 128, 1.0f);
    ASSERT_EQ(SetState(chunk), kResultOk);
    // Cut to the header plus the first block, the older form without a second block, which is
    // accepted and clears the name, bank and flag.
    chunk.resize(8 + 2368);
    ASSERT_EQ(SetState(chunk), kResultOk);
    EXPECT_EQ(Text(InternalParamIds::kLastLoadedPresetName), u"");
    EXPECT_EQ(Text(InternalParamIds::kLastLoadedPresetBank), u"");
    EXPECT_EQ(Float(InternalParamIds::kPresetModified), 0.0f);
}

TEST_F(ControllerState, Version6ChunkCarriesNameBankAndFlagInItsPresetBlock)
{
    // A version-6 chunk holds a single block of 2500 bytes: three 64-byte texts, a float flag at
    // 192 and six 384-byte records starting at 196.
    std::vector<uint8_t> chunk(8 + 64 * 3 + 4 + 6 * 384, 0);
    PutInt(chunk, 0, 6);
    PutInt(chunk, 4, 64 * 3 + 4 + 6 * 384);
    PutText(chunk, 8, u"Bass");
    PutText(chunk, 8 + 64, u"Deep One");
    PutText(chunk, 8 + 128, u"Factory A");
    PutFloat(chunk, 8 + 192, 1.0f);
    const CurveGuiSaveStruct def = MakeDefaultCurveGuiSaveStruct();
    for (int k = 0; k < 6; ++k)
        std::memcpy(&chunk[8 + 196 + 384 * k], &def, 384);
    ASSERT_EQ(SetState(chunk), kResultOk);
    EXPECT_EQ(Text(InternalParamIds::kPresetType), u"Bass");
    EXPECT_EQ(Text(InternalParamIds::kLastLoadedPresetName), u"Deep One");
    EXPECT_EQ(Text(InternalParamIds::kLastLoadedPresetBank), u"Factory A");
    EXPECT_EQ(Float(InternalParamIds::kPresetModified), 1.0f);
}

TEST_F(ControllerState, RefusedChunks)
{
    const std::vector<uint8_t> good = GetState();
    // Each case edits its own copy of the valid chunk, so one case's damage never carries into the
    // next.
    auto with = [&](auto edit) {
        std::vector<uint8_t> b = good;
        edit(b);
        return b;
    };
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"version 8", with([](auto& b) { PutInt(b, 0, 8); })},
        {"version 0", with([](auto& b) { PutInt(b, 0, 0); })},
        {"oversized first block", with([](auto& b) { PutInt(b, 4, 100001); })},
        {"first block past the end", with([](auto& b) { PutInt(b, 4, 3000); })},
        {"second block past the end", with([](auto& b) { PutInt(b, 8 + 2368, 200); })},
        {"negative second block", with([](auto& b) { PutInt(b, 8 + 2368, -1); })},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 5)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetState(c.second), kResultFalse) << c.first;
    // After all the refusals the controller still writes a full 2512-byte chunk.
    EXPECT_EQ(GetState().size(), 2512u);
}

// A host that reads every value again when it is told that values changed (as Ardour does).
class ReadingHandler : public Vst::IComponentHandler
{
public:
    explicit ReadingHandler(SyloController& controller) : mController(controller) {}
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
    // Only kParamValuesChanged triggers a read: every parameter is fetched by index and its
    // normalised value is stored under its id, and mReads counts how many full reads took place.
    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        if ((flags & Vst::kParamValuesChanged) != 0)
        {
            ++mReads;
            for (int32 i = 0; i < mController.getParameterCount(); ++i)
            {
                Vst::ParameterInfo info{};
                mController.getParameterInfo(i, info);
                mShown[info.id] = mController.getParamNormalized(info.id);
            }
        }
        return kResultOk;
    }
    // The handler offers no interfaces; addRef and release return 1 and never delete, because the
    // handler lives on the test's stack.
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    SyloController& mController;
    int mReads = 0;
    std::map<Vst::ParamID, double> mShown;
};

// A host shows the declared defaults until it reads the values; it is told to read them when it
// gives its handler and whenever it hands the processor's chunk over, so that it shows the values
// that sound (the initial state's, not the declared defaults).
TEST_F(ControllerState, HostIsToldToShowTheValuesThatSound)
{
    // The handler is a stack object, so it must be taken back from the controller before the test
    // ends.
    ReadingHandler host(*mController);
    ASSERT_EQ(mController->setComponentHandler(&host), kResultOk);
    // Giving the handler triggers exactly one full read.
    EXPECT_EQ(host.mReads, 1);
    // One entry per VST parameter shows that the ids from getParameterInfo are distinct and that
    // all kNumParams of them were read.
    ASSERT_EQ(host.mShown.size(), static_cast<size_t>(VstParamIds::kNumParams));
    int differing = 0;
    for (const auto& [id, shown] : host.mShown)
    {
        EXPECT_EQ(shown, mController->getParamNormalized(id));
        // Counts the parameters whose shown value differs from the declared default by more than
        // 1e-6.
        if (std::fabs(shown - ParameterDescriptors::GetDescriptor(id).mDefault) > 1e-6)
            ++differing;
    }
    // "VCF Freq" sounds at 0.452 of its range, not at its declared default.
    EXPECT_NEAR(host.mShown[17], 0.452, 1e-6);
    EXPECT_GT(differing, 40);

    // A processor's chunk with another filter frequency, handed over by the host.
    Chunk processorChunk;
    // A separate processor, initialised without a host and never connected, is used only to
    // produce a valid processor chunk.
    auto* processor = new SyloProcessor;
    EXPECT_EQ(processor->initialize(nullptr), kResultOk);
    EXPECT_EQ(processor->getState(processorChunk.Stream()), kResultOk);
    processor->terminate();
    processor->release();
    std::vector<uint8_t> bytes = processorChunk.Bytes();
    // Parameter 17's float sits 4 * 17 bytes into the chunk's VST values.
    PutFloat(bytes, kVstValuesAt + 4 * 17, 0.25f);
    ASSERT_EQ(SetComponentState(bytes), kResultOk);
    // Handing over the processor's chunk triggers the second read, which picks up the edited 0.25.
    EXPECT_EQ(host.mReads, 2);
    EXPECT_EQ(host.mShown[17], 0.25);
    ASSERT_EQ(mController->setComponentHandler(nullptr), kResultOk);
}

// Every truncation of a valid chunk is refused and changes nothing: the controller's own chunk (a
// chunk that ends right after its first block is the older form, which is taken, with an empty
// second block) and the processor's chunk as the controller shows it (an empty one changes nothing).
TEST_F(ControllerState, EveryTruncationIsRefusedAndChangesNothing)
{
    // The reference state carries "Pad" and every cut carries "Lead", so a cut that is partly
    // applied would change the state read back.
    std::vector<uint8_t> own = GetState();
    PutText(own, 8, u"Pad");
    ASSERT_EQ(SetState(own), kResultOk);
    const std::vector<uint8_t> before = GetState();
    std::vector<uint8_t> other = before;
    PutText(other, 8, u"Lead");
    for (size_t length = 0; length < other.size(); ++length)
    {
        const std::vector<uint8_t> cut(other.begin(), other.begin() + static_cast<std::ptrdiff_t>(length));
        // 2376 bytes is the header plus the first block, the older form that is accepted, so this
        // length is skipped.
        if (length == 8 + 2368)
            continue; // the older chunk without its second block
        ASSERT_EQ(SetState(cut), kResultFalse) << "cut at " << length;
        ASSERT_EQ(GetState(), before) << "cut at " << length;
    }

    Chunk processorChunk;
    auto* processor = new SyloProcessor;
    EXPECT_EQ(processor->initialize(nullptr), kResultOk);
    EXPECT_EQ(processor->getState(processorChunk.Stream()), kResultOk);
    processor->terminate();
    processor->release();
    std::vector<uint8_t> component = processorChunk.Bytes();
    PutFloat(component, kVstValuesAt + 4 * 17, 0.25f);
    std::vector<double> shown;
    for (ParamId id = 0; id < VstParamIds::kNumParams; ++id)
        shown.push_back(mController->getParamNormalized(id));
    // Length 0 is skipped because an empty stream is accepted and changes nothing.
    for (size_t length = 1; length < component.size(); ++length)
    {
        const std::vector<uint8_t> cut(component.begin(), component.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_EQ(SetComponentState(cut), kResultFalse) << "cut at " << length;
        // Each shown value must match exactly, not just approximately.
        for (ParamId id = 0; id < VstParamIds::kNumParams; ++id)
            ASSERT_EQ(mController->getParamNormalized(id), shown[id]) << "cut at " << length << ", parameter " << id;
    }
}

TEST_F(ControllerState, ComponentStateShowsTheProcessorsValues)
{
    // An empty stream changes nothing.
    const double before = mController->getParamNormalized(17);
    EXPECT_EQ(SetComponentState({}), kResultOk);
    EXPECT_EQ(mController->getParamNormalized(17), before);

    // A hand-made processor chunk of 4464 bytes: version 10, a VST block of 1160 bytes (290
    // floats), then a processed block with version 7 and size 3288 at kProcessedHeaderAt.
    std::vector<uint8_t> chunk(4464, 0);
    PutInt(chunk, 0, 10);
    PutInt(chunk, 4, 1160);
    PutFloat(chunk, kVstValuesAt + 4 * 17, 0.25f);
    PutFloat(chunk, kVstValuesAt + 4 * VstParamIds::kPitchBend, 0.9f);
    PutInt(chunk, kProcessedHeaderAt, 7);
    PutInt(chunk, kProcessedHeaderAt + 4, 3288);
    PutFloat(chunk, ProcessedOffset(InternalParamIds::kMatrixSource + 1), 0.375f);
    ASSERT_EQ(SetComponentState(chunk), kResultOk);
    EXPECT_EQ(mController->getParamNormalized(17), 0.25);
    // The chunk says 0.9 for pitch bend, but the test expects the controller to keep showing 0.5.
    EXPECT_EQ(mController->getParamNormalized(VstParamIds::kPitchBend), 0.5);
    EXPECT_EQ(Float(InternalParamIds::kMatrixSource + 1), 0.375f);

    // Version 11 is refused, and the 0.75 written with it is not applied.
    PutInt(chunk, 0, 11);
    PutFloat(chunk, kVstValuesAt + 4 * 17, 0.75f);
    EXPECT_EQ(SetComponentState(chunk), kResultFalse);
    EXPECT_EQ(mController->getParamNormalized(17), 0.25);
}

TEST_F(ControllerState, DamagedChunksNeverCrash)
{
    // Captures assertion reports so that damaged input which trips an assert does not end the run;
    // the test only requires each call to return kResultOk or kResultFalse.
    AssertCapture capture;
    const std::vector<uint8_t> own = GetState();
    const std::vector<uint8_t>& processor = SyloDefaultStates::GetProcessorState();
    // A fixed seed of 99 makes the damage the same on every run.
    std::mt19937 random(99);
    for (int round = 0; round < 200; ++round)
    {
        for (const std::vector<uint8_t>* source : {&own, &processor})
        {
            std::vector<uint8_t> bytes = *source;
            // The rounds cycle through three kinds of damage: truncation to a random length from 0
            // to the full size, four random ints from -100000 to 199999 written at 4-byte-aligned
            // offsets, or every byte randomised.
            if (round % 3 == 0)
                bytes.resize(random() % (bytes.size() + 1));
            else if (round % 3 == 1)
                for (int k = 0; k < 4; ++k)
                    PutInt(bytes, (random() % (bytes.size() / 4)) * 4, static_cast<int32_t>(random() % 300000) - 100000);
            else
                for (auto& b : bytes)
                    b = static_cast<uint8_t>(random());
            // Each damaged buffer is fed to both readers, whichever chunk it came from.
            const tresult r1 = SetState(bytes);
            const tresult r2 = SetComponentState(bytes);
            EXPECT_TRUE(r1 == kResultOk || r1 == kResultFalse);
            EXPECT_TRUE(r2 == kResultOk || r2 == kResultFalse);
        }
    }
    // After 400 damaged inputs the controller still produces a full-size chunk of its own.
    EXPECT_EQ(GetState().size(), 2512u);
}

TEST_F(ControllerState, NotificationsAndFeedbackFromTheProcessor)
{
    const int32_t acknowledged = 1;
    // Code 1 makes the controller answer its peer with one processor notification carrying code 2.
    EXPECT_EQ(mController->notify(MakeMessage(Vst3Messages::kControllerNotification, &acknowledged, 4)), kResultOk);
    auto received = mPeer.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].mAttribute, Vst3Messages::kProcessorNotification);
    EXPECT_EQ(received[0].Code(), 2);

    const int32_t low = 3;
    EXPECT_FALSE(mController->IsBackPressureSet());
    // Code 3 sets the back-pressure state.
    EXPECT_EQ(mController->notify(MakeMessage(Vst3Messages::kControllerNotification, &low, 4)), kResultOk);
    EXPECT_TRUE(mController->IsBackPressureSet());

    const float velocity = 0.5f;
    const ParamId note = InternalParamIds::kFirstNoteStatus + 64;
    // A 12-byte internal-value message sets note status 64 to 0.5 on the controller.
    std::vector<uint8_t> payload = InternalPayload(note, &velocity, 4);
    EXPECT_EQ(mController->notify(MakeMessage(Vst3Messages::kInternalParamToController, payload.data(), 12)), kResultOk);
    EXPECT_EQ(Float(note), 0.5f);

    AssertCapture capture;
    const float other = 0.25f;
    std::vector<float> row(128, 0.0f);
    // Each of the four bad payloads must be refused, and the note stays at 0.5; exactly one
    // refusal is reported as data too large and exactly one with the unknown-id text.
    for (const auto& bad : {InternalPayload(note, &other, 4, 40), InternalPayload(17, &other, 4),
                            InternalPayload(0x80000300u, &other, 4), InternalPayload(note, row.data(), 8)})
        EXPECT_NE(mController->notify(MakeMessage(Vst3Messages::kInternalParamToController, bad.data(),
                                                  static_cast<uint32_t>(bad.size()))),
                  kResultOk);
    EXPECT_EQ(Float(note), 0.5f);
    EXPECT_EQ(capture.CountOf(ReportTexts::kMessageDataTooLarge), 1);
    EXPECT_EQ(capture.CountOf("Id de feedback inconnue"), 1);
    const int32_t unknown = 9;
    // An unknown notification code 9 is refused.
    EXPECT_NE(mController->notify(MakeMessage(Vst3Messages::kControllerNotification, &unknown, 4)), kResultOk);
}

// Processor and controller connected to each other, as a host that connects them directly.
TEST(ControllerProcessorConnection, PresetHandshakeAndInternalValues)
{
    // The processor and controller are each connected to the other directly, with no host-side
    // proxy between them.
    auto* hostApp = new TestHostApplication;
    auto* processor = new SyloProcessor;
    auto* controller = new SyloController;
    ASSERT_EQ(processor->initialize(hostApp), kResultOk);
    ASSERT_EQ(controller->initialize(hostApp), kResultOk);
    processor->connect(controller);
    controller->connect(processor);

    const int destroyedBefore = CountingMessage::sDestroyed.load();
    EXPECT_TRUE(controller->SendNotification(IControllerProcessorNotifier::kPresetApplied));
    // 0 -> 1 -> 2, each message released by its receiver.
    EXPECT_EQ(CountingMessage::sDestroyed.load(), destroyedBefore + 3);

    // Setting the value on the controller reaches the processor's internal store during this call,
    // as 4 raw bytes holding the float.
    controller->SetParamValue(ChangeSources::kController, InternalParamIds::kMatrixSource + 4, ParamValue(0.875f));
    int32_t size = 0;
    const uint8_t* stored = processor->GetInternalValue(InternalParamIds::kMatrixSource + 4, size);
    ASSERT_EQ(size, 4);
    float value = 0.0f;
    std::memcpy(&value, stored, 4);
    EXPECT_EQ(value, 0.875f);

    // Both directions are disconnected before either side terminates; release comes last, after
    // terminate.
    controller->disconnect(processor);
    processor->disconnect(controller);
    controller->terminate();
    processor->terminate();
    controller->release();
    processor->release();
    delete hostApp; // the host application of the SDK is not reference counted
}
} // namespace
} // namespace Sylo
