// The initial program loader: the stop and start handshake against a scripted kernel (limits,
// stray messages, what is sent), and the load timeline against the real kernel.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelMessages.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Software/AudioThreadIOCommunicator.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloLumoPresetGenerator.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloSoftwareAudioKernel.h"
#include "WrapperLib/src/Preset/PresetLoader.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace Sylo
{
namespace
{
using Status = PresetLoader::Status;

// A kernel whose pumps follow a script: it takes the commands sent to it, answers the stop at
// its Nth pump after receiving it and the start likewise (0 = never), and can post one message of
// another kind in the same pump as an answer. Like the real kernel, every pump switches the
// thread to flush-to-zero.
class ScriptedKernel : public SyloSoftwareAudioKernel
{
public:
    struct Script
    {
        int mStopAnswerPump = 1;
        int mStartAnswerPump = 1;
        bool mStrayWithStopAnswer = false;
    };

    ScriptedKernel(AudioThreadIOCommunicator* communicator, Script script)
        : SyloSoftwareAudioKernel(communicator), mScript(script), mCommunicatorRef(communicator)
    {
    }

    void ProcessBlock(const KernelBlockIo* blockIo) override
    {
        SetDenormalMode();
        if (blockIo != nullptr)
            return;
        ++mPumps;
        auto& queue = mCommunicatorRef->InternalParamsToAudioFifo();
        AudioThreadIOMessage* message = nullptr;
        while (queue.Pop(message))
        {
            const int words = message->mSize / 4;
            mCommands.emplace_back(message->Words(), message->Words() + words);
            queue.GiveBackItem(message);
            mPumpsSinceCommand = 0;
        }
        ++mPumpsSinceCommand;
        const size_t received = mCommands.size();
        if (received == 1 && mPumpsSinceCommand == mScript.mStopAnswerPump)
        {
            PostSlotStopped(1);
            if (mScript.mStrayWithStopAnswer)
                PostPlayedNote(1, 0x7F3C9000u);
        }
        if (received == 2 && mPumpsSinceCommand == mScript.mStartAnswerPump)
            PostSlotStarted();
        FlushMessagesToProcessor();
    }

    int mPumps = 0;
    std::vector<std::vector<uint32_t>> mCommands;

private:
    Script mScript;
    AudioThreadIOCommunicator* mCommunicatorRef;
    int mPumpsSinceCommand = 0;
};

class FailingGenerator : public LumoPresetGenerator
{
public:
    bool GenerateProgram(ProgramCopy&) override { return false; }
};

unsigned ReadFloatingPointControl()
{
#if defined(__SSE__)
    return _mm_getcsr();
#else
    return 0;
#endif
}

void WriteFloatingPointControl(unsigned value)
{
#if defined(__SSE__)
    _mm_setcsr(value);
#else
    (void)value;
#endif
}

// Flush-to-zero and denormals-are-zero.
constexpr unsigned kFlushBits = 0x8040u;
// The power-on state of the control register: all exceptions masked, round to nearest.
constexpr unsigned kDefaultControl = 0x1F80u;

void ExpectPoolsFull(AudioThreadIOCommunicator& communicator)
{
    EXPECT_EQ(communicator.InternalParamsToAudioFifo().FreeCount(), kAudioThreadIOQueueCapacity);
    EXPECT_EQ(communicator.NotifyFifo().FreeCount(), kAudioThreadIOQueueCapacity);
    EXPECT_EQ(communicator.AudioLibToProcessorFifo().FreeCount(), kAudioThreadIOQueueCapacity);
    EXPECT_EQ(communicator.VstParamsToAudioFifo().FreeCount(), kAudioThreadIOQueueCapacity);
}

TEST(PresetLoader, HandshakeAgainstAScriptedKernel)
{
    struct Case
    {
        const char* mName;
        ScriptedKernel::Script mScript;
        bool mLoaded;
        Status mStatus;
        int mStopPumps;
        int mStartPumps;
        size_t mCommandsSent;
        int mStray;
    };
    const Case cases[] = {
        {"answers at once", {1, 1, false}, true, Status::kLoaded, 1, 1, 2, 0},
        {"answers after a fade", {7, 2, false}, true, Status::kLoaded, 7, 2, 2, 0},
        {"answers the stop at the last allowed pump", {100, 1, false}, true, Status::kLoaded, 100, 1, 2, 0},
        {"never answers the stop", {0, 0, false}, false, Status::kNoStopAnswer, 100, 0, 1, 0},
        {"answers the stop one pump too late", {101, 1, false}, false, Status::kNoStopAnswer, 100, 0, 1, 0},
        {"never answers the start", {1, 0, false}, false, Status::kNoStartAnswer, 1, 100, 2, 0},
        {"a stray message with the stop answer", {3, 1, true}, true, Status::kLoaded, 3, 1, 2, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        AudioThreadIOCommunicator communicator;
        ScriptedKernel kernel(&communicator, c.mScript);
        PresetLoader loader(std::make_unique<SyloLumoPresetGenerator>());
        TestSupport::AssertCapture capture;

        WriteFloatingPointControl(kDefaultControl);
        const bool loaded = loader.LoadProgram(communicator, kernel);
        const unsigned controlAfter = ReadFloatingPointControl();
        WriteFloatingPointControl(kDefaultControl);

        EXPECT_EQ(loaded, c.mLoaded);
        const PresetLoader::Report& report = loader.LastReport();
        EXPECT_EQ(report.mStatus, c.mStatus);
        EXPECT_EQ(report.mStopPumps, c.mStopPumps);
        EXPECT_EQ(report.mStartPumps, c.mStartPumps);
        EXPECT_EQ(report.mStrayMessages, c.mStray);
        EXPECT_EQ(kernel.mPumps, c.mStopPumps + c.mStartPumps) << "pumps run in all";

        // The stop word alone, then the start word and 0; the start only after the stop answer.
        ASSERT_EQ(kernel.mCommands.size(), c.mCommandsSent);
        EXPECT_EQ(kernel.mCommands[0], (std::vector<uint32_t>{0x8021u}));
        if (c.mCommandsSent == 2)
        {
            EXPECT_EQ(kernel.mCommands[1], (std::vector<uint32_t>{0x81A3u, 0u}));
        }

        // A stray message asserts "0" once; a failed load is reported once; nothing else.
        EXPECT_EQ(capture.CountOf("0"), c.mStray);
        EXPECT_EQ(capture.Count(), c.mStray + (c.mLoaded ? 0 : 1));
        ExpectPoolsFull(communicator);
        EXPECT_EQ(controlAfter & kFlushBits, 0u) << "the thread is left in flush-to-zero mode";
        EXPECT_EQ(controlAfter, kDefaultControl);
    }
}

TEST(PresetLoader, RefusesToStartWithoutAProgram)
{
    struct Case
    {
        const char* mName;
        std::unique_ptr<LumoPresetGenerator> (*mMake)();
        Status mStatus;
    };
    const Case cases[] = {
        {"no generator", [] { return std::unique_ptr<LumoPresetGenerator>(); }, Status::kNoGenerator},
        {"generator fails",
         [] { return std::unique_ptr<LumoPresetGenerator>(std::make_unique<FailingGenerator>()); },
         Status::kGeneratorFailed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        AudioThreadIOCommunicator communicator;
        ScriptedKernel kernel(&communicator, {});
        PresetLoader loader(c.mMake());
        TestSupport::AssertCapture capture;
        EXPECT_FALSE(loader.LoadProgram(communicator, kernel));
        EXPECT_EQ(loader.LastReport().mStatus, c.mStatus);
        EXPECT_EQ(capture.Count(), 1);
        EXPECT_EQ(kernel.mPumps, 0);
        EXPECT_TRUE(kernel.mCommands.empty());
        EXPECT_EQ(communicator.InternalParamsToAudioFifo().Count(), 0u) << "nothing may be sent";
    }
}

TEST(PresetLoader, ReportsACommandThatCannotBeHad)
{
    AudioThreadIOCommunicator communicator;
    ScriptedKernel kernel(&communicator, {});
    auto& queue = communicator.InternalParamsToAudioFifo();
    std::vector<AudioThreadIOMessage*> taken;
    while (AudioThreadIOMessage* m = queue.TakeFreeItem())
        taken.push_back(m);

    PresetLoader loader(std::make_unique<SyloLumoPresetGenerator>());
    TestSupport::AssertCapture capture;
    EXPECT_FALSE(loader.LoadProgram(communicator, kernel));
    EXPECT_EQ(loader.LastReport().mStatus, Status::kNoFreeMessage);
    EXPECT_EQ(kernel.mPumps, 0) << "no point waiting for an answer to a command never sent";
    EXPECT_GE(capture.Count(), 1);
    for (AudioThreadIOMessage* m : taken)
        queue.GiveBackItem(m);
}

// ---------------------------------------------------------------------------------------------
// The real kernel.

struct RealKernel
{
    std::unique_ptr<AudioThreadIOCommunicator> mCommunicator = std::make_unique<AudioThreadIOCommunicator>();
    std::unique_ptr<SyloSoftwareAudioKernel> mKernel = std::make_unique<SyloSoftwareAudioKernel>(mCommunicator.get());
    PresetLoader mLoader{std::make_unique<SyloLumoPresetGenerator>()};

    bool Load() { return mLoader.LoadProgram(*mCommunicator, *mKernel); }
    GlobalProgramData& Store() { return *mKernel->Globals()->mProgramData; }
};

// Stop from idle: four fade blocks, the drain (the program is cleared), then "stopped" in the
// next step: the 7th pump. Start: the program is swapped in and built in the first pump's
// commands and reported running in the second.
TEST(PresetLoader, LoadTimelineWithTheRealKernel)
{
    RealKernel rig;
    ASSERT_EQ(rig.Store().mActiveCopy, 0);
    TestSupport::AssertCapture capture;
    WriteFloatingPointControl(kDefaultControl);

    const bool loaded = rig.Load();
    const unsigned controlAfter = ReadFloatingPointControl();
    WriteFloatingPointControl(kDefaultControl);
    const PresetLoader::Report& report = rig.mLoader.LastReport();
    ASSERT_TRUE(loaded) << PresetLoader::StatusText(report.mStatus);
    EXPECT_EQ(report.mStopPumps, 7);
    EXPECT_EQ(report.mStartPumps, 2);
    EXPECT_EQ(report.mStrayMessages, 0);
    EXPECT_EQ(capture.Count(), 0);

    const uint32_t slotWord = rig.mKernel->SlotWord(0);
    EXPECT_EQ(slotWord & kSlotStateMask, static_cast<uint32_t>(kSlotState_Running));
    EXPECT_TRUE(SlotIsPlaying(slotWord)) << std::hex << slotWord;
    EXPECT_EQ(slotWord & kSlotFlag_Unload, 0u);
    // Running, program present, and the cleared and reload flags that the stop and the load step
    // left behind (nothing clears them).
    EXPECT_EQ(slotWord, static_cast<uint32_t>(kSlotState_Running | kSlotFlag_ProgramPresent | kSlotFlag_Cleared
                                              | kSlotFlag_Reload | kSlotFlag_Running))
        << std::hex << slotWord;
    EXPECT_EQ(report.mSlotWord, slotWord);
    EXPECT_FALSE(rig.mKernel->LoadInProgress());
    EXPECT_EQ(rig.mKernel->Globals()->mKernelErrorCount, 0);
    EXPECT_EQ(rig.mKernel->Globals()->mBlockCounter, 0) << "pumps render nothing";

    // The generated copy became the active one and the live areas hold the default program.
    GlobalProgramData& store = rig.Store();
    EXPECT_EQ(store.mActiveCopy, 1);
    const auto* osc = static_cast<const SyloOscillatorParameters*>(store.mLiveBlock->Record(kModuleSlot_Oscillator2));
    EXPECT_EQ(osc->mBaseFrequency, 440.0f);
    const auto* multi = static_cast<const MultiParameters*>(store.mLiveTop->Record(kModuleSlot_Multi));
    EXPECT_EQ(multi->mVoiceWord, 0x01400100u);

    ExpectPoolsFull(*rig.mCommunicator);
    EXPECT_EQ(controlAfter, kDefaultControl) << "floating-point control state not restored";
}

// A message of another kind that reaches the notify queue while the loader waits is taken out,
// reported once and given back; the load goes on.
TEST(PresetLoader, StrayKernelMessageDuringTheRealLoad)
{
    RealKernel rig;
    auto& fromKernel = rig.mCommunicator->AudioLibToProcessorFifo();
    AudioThreadIOMessage* stray = fromKernel.TakeFreeItem();
    ASSERT_NE(stray, nullptr);
    const uint32_t played[] = {kKernelMsgFirstWord_PlayedNote, 1, 0x7F3C9000u};
    std::memcpy(stray->mPayload, played, sizeof(played));
    stray->mSize = sizeof(played);
    ASSERT_TRUE(rig.mCommunicator->SendFromAudioLibToProcessor(stray));

    TestSupport::AssertCapture capture;
    const bool loaded = rig.Load();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(rig.mLoader.LastReport().mStrayMessages, 1);
    EXPECT_EQ(capture.CountOf("0"), 1);
    EXPECT_EQ(capture.Count(), 1);
    ExpectPoolsFull(*rig.mCommunicator);
}
} // namespace
} // namespace Sylo
