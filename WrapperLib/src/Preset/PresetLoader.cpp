/*
 * Runs the initial program load in two phases. LoadProgram resets the report, checks that the
 * kernel has a program store and has the generator fill its inactive copy. SendProgramToKernel
 * then queues the stop command and pumps kernel blocks until the stop is acknowledged, and only
 * after that queues the start command and pumps again. Every failure goes through Fail, which
 * writes the status, slot word and kernel error pair into mReport and prints them, so LastReport()
 * names the step where the load ended.
 */
#include "WrapperLib/src/Preset/PresetLoader.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelMessages.h"
#include "SharedSources/SyloAssert.h"
#include "SharedSources/SyloReportTexts.h"

#include <cstdio>
#include <cstring>

#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86)
#include <xmmintrin.h>
// Without this macro the guard below has no members and restores nothing, so only SSE-capable
// targets get the control state back.
#define SYLO_LOADER_HAS_MXCSR 1
#endif

namespace Sylo
{
namespace
{
// Restores the calling thread's floating-point control state (flush-to-zero, denormals-are-zero,
// rounding, exception masks) on scope exit: the kernel's blocks switch the thread to
// flush-to-zero, which must not leak into the host thread that builds the processor.
class FloatingPointStateGuard
{
public:
#if defined(SYLO_LOADER_HAS_MXCSR)
    // The control register is read when the guard is constructed, so the state restored is the one
    // the thread had before the first pump.
    FloatingPointStateGuard() : mSaved(_mm_getcsr()) {}
    ~FloatingPointStateGuard() { _mm_setcsr(mSaved); }

private:
    unsigned int mSaved;
#endif
};
} // namespace

PresetLoader::PresetLoader(std::unique_ptr<LumoPresetGenerator> generator) : mGenerator(std::move(generator)) {}

PresetLoader::~PresetLoader() = default;

const char* PresetLoader::StatusText(Status status)
{
    switch (status)
    {
    case Status::kNotRun: return "not run";
    case Status::kLoaded: return "loaded";
    case Status::kNoGenerator: return "no program generator";
    case Status::kGeneratorFailed: return "the program generator failed";
    case Status::kNoKernelStore: return "the kernel has no program store";
    case Status::kNoFreeMessage: return "no free message for a kernel command";
    case Status::kCommandNotQueued: return "a kernel command could not be queued";
    case Status::kNoStopAnswer: return "the kernel did not acknowledge the stop of its program slot";
    case Status::kNoStartAnswer: return "the kernel did not acknowledge the start of the program";
    }
    return "unknown";
}

bool PresetLoader::LoadProgram(AudioThreadIOCommunicator& communicator, SoftwareAudioKernel& kernel)
{
    // Resetting the whole report sets the status back to kNotRun and zeroes the kernel error
    // fields, so values from an earlier call never survive a failure that happens before the
    // kernel is reached.
    mReport = Report();
    KernelGlobals* globals = kernel.Globals();
    // Fail is still given the kernel here; it calls Globals() again, so with no globals the kernel
    // error fields stay 0.
    if (globals == nullptr || globals->mProgramData == nullptr)
        return Fail(Status::kNoKernelStore, kernel);
    // The copy that is not active: the kernel swaps it in when the program starts.
    ProgramCopy& target = globals->mProgramData->Inactive();
    if (!mGenerator)
        return Fail(Status::kNoGenerator, kernel);
    if (!mGenerator->GenerateProgram(target))
        return Fail(Status::kGeneratorFailed, kernel);
    return SendProgramToKernel(communicator, kernel);
}

bool PresetLoader::SendProgramToKernel(AudioThreadIOCommunicator& communicator, SoftwareAudioKernel& kernel)
{
    // The guard is the first object of the scope, so its destructor runs after the last pump on
    // every return path, including the returns through Fail.
    const FloatingPointStateGuard floatingPointState;
    mReport.mStopPumps = 0;
    mReport.mStartPumps = 0;
    mReport.mStrayMessages = 0;

    // The pump counters and stray-message count are cleared above, so a failed stop leaves
    // mStartPumps at 0, which shows that the start was never tried.
    const uint32_t stop[] = {kStopAllSlotsWord};
    if (!SendCommand(communicator, stop, 1, kernel))
        return false;
    if (!PumpUntil(communicator, kernel, kKernelMsg_SlotStopped, mReport.mStopPumps))
        return Fail(Status::kNoStopAnswer, kernel);

    const uint32_t start[] = {kStartProgramWord, 0};
    if (!SendCommand(communicator, start, 2, kernel))
        return false;
    if (!PumpUntil(communicator, kernel, kKernelMsg_SlotStarted, mReport.mStartPumps))
        return Fail(Status::kNoStartAnswer, kernel);

    mReport.mStatus = Status::kLoaded;
    mReport.mSlotWord = kernel.SlotWord(0);
    return true;
}

bool PresetLoader::SendCommand(AudioThreadIOCommunicator& communicator, const uint32_t* words, int count,
                               SoftwareAudioKernel& kernel)
{
    AudioThreadIOCommunicator::Queue& queue = communicator.InternalParamsToAudioFifo();
    // The allocation is sized to the payload; for example, the two start words need 2 * 4 = 8
    // bytes.
    const size_t bytes = static_cast<size_t>(count) * sizeof(uint32_t);
    AudioThreadIOMessage* message = AudioThreadIOCommunicator::AllocateMessage(queue, static_cast<uint32_t>(bytes));
    if (message == nullptr)
        return Fail(Status::kNoFreeMessage, kernel);
    std::memcpy(message->mPayload, words, bytes);
    message->mSize = static_cast<int32_t>(bytes);
    // A refused message goes back to its pool inside the push.
    if (!communicator.PushToAudioThread(message, true))
        return Fail(Status::kCommandNotQueued, kernel);
    return true;
}

bool PresetLoader::PumpUntil(AudioThreadIOCommunicator& communicator, SoftwareAudioKernel& kernel, uint16_t awaitedKind,
                             int& pumps)
{
    AudioThreadIOCommunicator::Queue& notify = communicator.NotifyFifo();
    // Counting starts at 1, so an answer that arrives during the first block records 1 pump.
    for (pumps = 1; pumps <= kMaxPumpsPerStep; ++pumps)
    {
        kernel.ProcessBlock(nullptr);
        // Every pass empties the queue, so a message that arrives with the answer is taken too.
        bool answered = false;
        AudioThreadIOMessage* message = nullptr;
        // The inner loop ends on an empty queue or on a null message.
        while (notify.Pop(message) && message != nullptr)
        {
            if (KernelMessageKindOf(message->Words()[0]) == awaitedKind)
            {
                answered = true;
            }
            else
            {
                ++mReport.mStrayMessages;
                SYLO_ASSERT(0);
            }
            SYLO_ASSERT(notify.GiveBackItem(message));
        }
        if (answered)
            return true;
    }
    // When no answer arrives the loop leaves pumps at kMaxPumpsPerStep + 1 (101), so it is set
    // back to the number of blocks actually run.
    pumps = kMaxPumpsPerStep;
    return false;
}

bool PresetLoader::Fail(Status status, SoftwareAudioKernel& kernel)
{
    mReport.mStatus = status;
    // The slot word is read at the moment of failure, so the report shows how far the kernel's
    // slot got.
    mReport.mSlotWord = kernel.SlotWord(0);
    if (const KernelGlobals* globals = kernel.Globals())
    {
        mReport.mKernelErrorFirst = globals->mKernelError.mFirst;
        mReport.mKernelErrorSecond = globals->mKernelError.mSecond;
    }
    std::printf("Initial program not loaded: %s (stop pumps %d, start pumps %d, slot word 0x%08X, kernel error "
                "%d/%d)\n",
                StatusText(status), mReport.mStopPumps, mReport.mStartPumps, static_cast<unsigned>(mReport.mSlotWord),
                mReport.mKernelErrorFirst, mReport.mKernelErrorSecond);
    std::fflush(stdout);
    // The printf line and the stdout flush come before the assertion report, so the reason and
    // counters are already on standard output when the report is raised.
    ReportAssertion(ReportTexts::kInitialProgramLoaded, __FILE__, __LINE__);
    return false;
}
} // namespace Sylo
