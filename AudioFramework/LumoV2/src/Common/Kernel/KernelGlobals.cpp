/*
 * Builds the shared kernel record. It owns a fresh program store and points mProgramData at it,
 * marks every voice as having no slot, takes the steady-clock start in nanoseconds and fills the
 * rate fields for 44,100 Hz.
 */
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"

#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "SharedSources/SyloAssert.h"

#include <chrono>

namespace Sylo
{
KernelGlobals::KernelGlobals()
    : mOwnedProgramData(new GlobalProgramData())
{
    mProgramData = mOwnedProgramData.get();
    for (int32_t& slot : mVoiceSlot)
        slot = kNoProgramSlot;
    mTimerStart = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch()).count();
    mTimerFrequency = 1000000000;
    SetRateFields(kDefaultSampleRate);
}

KernelGlobals::~KernelGlobals() = default;

void KernelGlobals::SetRateFields(float rate)
{
    mSampleRate = rate;
    mInvSampleRate = 1.0f / rate;
    // At 44,100 Hz a 32-sample block lasts 32 / 44100 ≈ 0.000726 s, and a sample lasts ≈ 0.0227
    // ms.
    mSecondsPerBlock = static_cast<float>(kKernelBlockSize) / rate;
    mMsPerSample = 1000.0f / rate;
}

void KernelGlobals::RaiseKernelError(KernelErrorPair pair)
{
    mKernelError.mFirst = static_cast<int16_t>(pair.mFirst);
    mKernelError.mSecond = static_cast<int16_t>(pair.mSecond);
    SYLO_ASSERT(0);
    mKernelErrorOccurred = true;
    ++mKernelErrorCount;
}
} // namespace Sylo
