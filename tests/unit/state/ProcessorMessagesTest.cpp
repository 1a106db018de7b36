// The processor's side of the messages: notifications and their handshake, internal values from the
// controller, feedback values to it, and the release of every message received.
#include "SharedSources/SyloReportTexts.h"
#include "StateRig.h"

#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

namespace Sylo
{
namespace
{
using namespace TestSupport;
using namespace Steinberg;

class Processor : public SyloProcessor
{
public:
    using BaseProcessor::QueueInternalCommandWords;
    using BaseProcessor::SendInternalParamToController;
};

class ProcessorMessages : public ::testing::Test
{
protected:
    // Initialization must succeed before connecting. Connecting to mPeer makes the RecordingPeer
    // the receiver of everything the processor sends, so each test reads the processor's outgoing
    // messages from mPeer.Received().
    void SetUp() override
    {
        mHostApp = new TestHostApplication;
        mProcessor = new Processor;
        ASSERT_EQ(mProcessor->initialize(mHostApp), kResultOk);
        mProcessor->connect(&mPeer);
    }
    // Undoes SetUp in reverse order: the peer is disconnected before terminate, and the processor
    // is released before its host application is deleted.
    void TearDown() override
    {
        mProcessor->disconnect(&mPeer);
        mProcessor->terminate();
        mProcessor->release();
        delete mHostApp; // the host application of the SDK is not reference counted
    }

    // Wraps the raw bytes in a message built by MakeMessage and returns what notify answers, which
    // is the result the tests check for acceptance or refusal.
    tresult Send(const char* attribute, const void* bytes, uint32_t size)
    {
        return mProcessor->notify(MakeMessage(attribute, bytes, size));
    }
    // Sends a four-byte int32 code, the payload size the notification handshake uses;
    // SendCode(attr, 0) sends the four bytes of the value 0.
    tresult SendCode(const char* attribute, int32_t code) { return Send(attribute, &code, 4); }

    TestHostApplication* mHostApp = nullptr;
    Processor* mProcessor = nullptr;
    RecordingPeer mPeer;
};

// A notification with code 0 must produce exactly one controller notification with a four-byte
// code of 1. The destroyed count rises by 2 because the processor releases the message it received
// and the peer releases the answer.
TEST_F(ProcessorMessages, PresetAppliedIsAnsweredWithExactlyOneAcknowledgement)
{
    const int destroyedBefore = CountingMessage::sDestroyed.load();
    EXPECT_EQ(SendCode(Vst3Messages::kProcessorNotification, 0), kResultOk);
    const auto received = mPeer.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].mAttribute, Vst3Messages::kControllerNotification);
    EXPECT_EQ(received[0].mBytes.size(), 4u);
    EXPECT_EQ(received[0].Code(), 1);
    // The message received and the answer are both released by their receivers.
    EXPECT_EQ(CountingMessage::sDestroyed.load(), destroyedBefore + 2);
}

// Code 2 is sent before the capture starts, so its acceptance adds no report to the counts below.
TEST_F(ProcessorMessages, FollowUpIsAcceptedAndUnknownCodesAreReportedAndIgnored)
{
    EXPECT_EQ(SendCode(Vst3Messages::kProcessorNotification, 2), kResultOk);
    AssertCapture capture;
    const int destroyedBefore = CountingMessage::sDestroyed.load();
    for (int32_t code : {1, 3, 7, -1})
        EXPECT_NE(SendCode(Vst3Messages::kProcessorNotification, code), kResultOk) << code;
    EXPECT_EQ(capture.CountOf(ReportTexts::kUnknownNotification), 4);
    EXPECT_EQ(CountingMessage::sDestroyed.load(), destroyedBefore + 4);
    EXPECT_TRUE(mPeer.Received().empty());
    // A message of another id is not ours: it stays its sender's.
    Vst::IMessage* other = MakeMessage(Vst3Messages::kProcessorNotification, "\0\0\0\0", 4, "Other");
    // The trailing argument gives this message a different id. The processor refuses it without
    // releasing it, so the destroyed count must not change until the test's own release.
    const int destroyedBeforeOther = CountingMessage::sDestroyed.load();
    EXPECT_NE(mProcessor->notify(other), kResultOk);
    EXPECT_EQ(CountingMessage::sDestroyed.load(), destroyedBeforeOther);
    // The test still owns the message, and the count rising by one here proves the message was
    // still alive after notify.
    other->release();
    EXPECT_EQ(CountingMessage::sDestroyed.load(), destroyedBeforeOther + 1);
}

TEST_F(ProcessorMessages, InternalValuesAreTakenOnlyForKnownIdsWithTheirSize)
{
    const float value = 0.625f;
    const ParamId id = InternalParamIds::kMatrixSource + 2;
    std::vector<uint8_t> good = InternalPayload(id, &value, 4);
    // The accepted payload is 12 bytes: an eight-byte header and the four-byte float.
    EXPECT_EQ(Send(Vst3Messages::kInternalParamToProcessor, good.data(), 12), kResultOk);
    int32_t size = 0;
    const uint8_t* stored = mProcessor->GetInternalValue(id, size);
    ASSERT_EQ(size, 4);
    EXPECT_EQ(FloatAt(std::vector<uint8_t>(stored, stored + 4), 0), value);

    AssertCapture capture;
    const float other = 0.125f;
    // Pairs a label, printed when an expectation fails, with a payload that must be refused.
    struct Case
    {
        const char* mName;
        std::vector<uint8_t> mPayload;
    };
    std::vector<float> curve(128, 0.25f);
    // Every case below targets either the id stored above or an id that must not be taken. After
    // each refusal, the stored value must still be 0.625.
    const std::vector<Case> refused = {
        {"wrong size for the id", InternalPayload(id, curve.data(), 8)},
        {"unknown internal id", InternalPayload(0x80000200u, &other, 4)},
        {"host id", InternalPayload(17, &other, 4)},
        {"size past the payload", InternalPayload(id, &other, 4, 64)},
        {"negative size", InternalPayload(id, &other, 4, -4)},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 6)},
    };
    for (const Case& c : refused)
    {
        EXPECT_NE(Send(Vst3Messages::kInternalParamToProcessor, c.mPayload.data(),
                       static_cast<uint32_t>(c.mPayload.size())),
                  kResultOk)
            << c.mName;
        stored = mProcessor->GetInternalValue(id, size);
        // Re-reading after every case shows that a refused payload never overwrites a value taken
        // earlier, whichever check refuses it.
        EXPECT_EQ(FloatAt(std::vector<uint8_t>(stored, stored + 4), 0), value) << c.mName;
    }
    // Only two of the six refusals raise the too-large report; the other four are refused without
    // it.
    EXPECT_EQ(capture.CountOf(ReportTexts::kMessageDataTooLarge), 2);

    // A 512-byte value with its own size is taken.
    const std::vector<uint8_t> row = InternalPayload(InternalParamIds::kKbdFollowValues, curve.data(), 512);
    // kKbdFollowValues takes 512 bytes, which is 128 floats of 0.25. Reading the float at byte
    // offset 508 checks the last of them.
    EXPECT_EQ(Send(Vst3Messages::kInternalParamToProcessor, row.data(), static_cast<uint32_t>(row.size())), kResultOk);
    stored = mProcessor->GetInternalValue(InternalParamIds::kKbdFollowValues, size);
    ASSERT_EQ(size, 512);
    EXPECT_EQ(FloatAt(std::vector<uint8_t>(stored, stored + 512), 508), 0.25f);
}

TEST_F(ProcessorMessages, LowInternalQueueAsksTheControllerToWait)
{
    const float value = 0.5f;
    const std::vector<uint8_t> payload = InternalPayload(InternalParamIds::kMatrixSource, &value, 4);
    ASSERT_EQ(Send(Vst3Messages::kInternalParamToProcessor, payload.data(), 12), kResultOk);
    // While the queue still has plenty of free slots, taking a value must not send any controller
    // notification.
    for (const auto& m : mPeer.Received())
        EXPECT_NE(m.mAttribute, Vst3Messages::kControllerNotification);

    // Nothing drains the queue here: fill its pool down to the low-water mark.
    const uint32_t word = 0;
    // This is the queue that carries internal values towards the audio thread, and nothing in this
    // test drains it.
    auto& queue = mProcessor->GetCommunicator().InternalParamsToAudioFifo();
    // Queues one-word commands until the free count falls below kAudioThreadIOLowWaterMark. The
    // next value taken then finds the queue low.
    while (AudioThreadIOCommunicator::FreeMessageCount(queue) >= kAudioThreadIOLowWaterMark)
        ASSERT_TRUE(mProcessor->QueueInternalCommandWords(&word, 1));
    // Clearing the peer's record leaves only the answer to the next send to inspect.
    mPeer.Clear();
    ASSERT_EQ(Send(Vst3Messages::kInternalParamToProcessor, payload.data(), 12), kResultOk);
    const auto received = mPeer.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].mAttribute, Vst3Messages::kControllerNotification);
    // Code 3 is the notification the test name describes as asking the controller to wait.
    EXPECT_EQ(received[0].Code(), 3);
}

TEST_F(ProcessorMessages, FeedbackValuesAndFailedSends)
{
    // The feedback message is 12 bytes: the id at offset 0, the size 4 at offset 4 and the float
    // at offset 8.
    ASSERT_TRUE(mProcessor->SendInternalParamToController(0.75f, InternalParamIds::kFirstNoteStatus + 60));
    auto received = mPeer.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].mAttribute, Vst3Messages::kInternalParamToController);
    ASSERT_EQ(received[0].mBytes.size(), 12u);
    EXPECT_EQ(static_cast<uint32_t>(IntAt(received[0].mBytes, 0)), InternalParamIds::kFirstNoteStatus + 60);
    EXPECT_EQ(IntAt(received[0].mBytes, 4), 4);
    EXPECT_EQ(FloatAt(received[0].mBytes, 8), 0.75f);

    // A value of another size cannot be fed back.
    {
        AssertCapture capture;
        // kKbdFollowValues expects 512 bytes, so a single float fails the size assertion, which
        // the capture matches by its text.
        EXPECT_FALSE(mProcessor->SendInternalParamToController(0.5f, InternalParamIds::kKbdFollowValues));
        EXPECT_EQ(capture.CountOf("inDataByteSize == InternalParamIds::GetParamSize(inId)"), 1);
    }
    // A peer that refuses: the value is dropped and reported; a notification send reports too.
    mPeer.mAnswer = kResultFalse;
    const int destroyedBefore = CountingMessage::sDestroyed.load();
    // Refused sends print their reports to stdout, so stdout is captured to check the texts.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(mProcessor->SendInternalParamToController(1.0f, InternalParamIds::kFirstBoardTriggered));
    {
        AssertCapture capture;
        EXPECT_FALSE(mProcessor->SendNotification(1));
        EXPECT_EQ(capture.CountOf("SendVst3MessageToPeer(id,buffer,bytesize)"), 1);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Message non envoyé : setInternalParam to Controller 12"), std::string::npos) << out;
    // 1065353216 is the bit pattern of 1.0f read as an int32, so the report prints the raw bits of
    // the value.
    EXPECT_NE(out.find("Feedback non envoyé : param id 800000cf data 1065353216"), std::string::npos) << out;
    EXPECT_NE(out.find("Message non envoyé : Controller Notification 4"), std::string::npos) << out;
    // The refusing peer still released both messages it was given.
    EXPECT_EQ(CountingMessage::sDestroyed.load(), destroyedBefore + 2); // the receiver released them

    // Without a peer nothing is allocated or written.
    mProcessor->disconnect(&mPeer);
    testing::internal::CaptureStdout();
    // With no peer, the send fails and prints nothing, since no message is allocated.
    EXPECT_FALSE(mProcessor->SendInternalParamToController(1.0f, InternalParamIds::kFirstBoardTriggered));
    EXPECT_TRUE(testing::internal::GetCapturedStdout().empty());
    // Reconnecting keeps TearDown's disconnect matched.
    mProcessor->connect(&mPeer);
}

TEST_F(ProcessorMessages, DebugMessageResetsTheSlotsThroughTheInternalQueue)
{
    auto& queue = mProcessor->GetCommunicator().InternalParamsToAudioFifo();
    const uint32_t freeBefore = AudioThreadIOCommunicator::FreeMessageCount(queue);
    // Debug code 1 places one command in the internal queue, so one slot is used.
    EXPECT_EQ(SendCode(Vst3Messages::kDebugMessageForProcessor, 1), kResultOk);
    EXPECT_EQ(AudioThreadIOCommunicator::FreeMessageCount(queue), freeBefore - 1);
    EXPECT_EQ(SendCode(Vst3Messages::kDebugMessageForProcessor, 5), kResultOk);
    // Code 5 adds nothing to the queue, so the free count stays one below its starting value.
    EXPECT_EQ(AudioThreadIOCommunicator::FreeMessageCount(queue), freeBefore - 1);
}
} // namespace
} // namespace Sylo
