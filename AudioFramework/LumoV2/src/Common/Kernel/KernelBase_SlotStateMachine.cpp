// The program slot state machine. Every change of the slot's program first fades the program out
// for four blocks (the program keeps rendering while its fading flag is set, so the fade is
// heard), then releases the voices, waits until every voice has gone, and only then clears, loads
// or restarts the program.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelBase.h"

#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/Program.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/VoiceModuleDispatch.h"
#include "SharedSources/SyloAssert.h"

#include <cstring>

namespace Sylo
{
namespace
{
constexpr uint32_t kFadeBlocks = 4;

uint32_t StateOf(uint32_t word)
{
    return word & kSlotStateMask;
}

uint32_t WithState(uint32_t word, uint32_t state)
{
    return (word & ~static_cast<uint32_t>(kSlotStateMask)) | (state & kSlotStateMask);
}

uint32_t WithCountdown(uint32_t word, uint32_t countdown)
{
    return (word & ~static_cast<uint32_t>(kSlotCountdownMask)) | ((countdown << kSlotCountdownShift) & kSlotCountdownMask);
}

uint32_t CountdownOf(uint32_t word)
{
    return (word & kSlotCountdownMask) >> kSlotCountdownShift;
}

// Play mode of the live Multi record (bits 24-27 of its voice word); 2..6 are the mono modes.
bool IsMonoPlayMode(GlobalProgramData& data)
{
    const MultiParameters* multi = static_cast<const MultiParameters*>(data.mLiveTop->Record(kModuleSlot_Multi));
    const uint32_t mode = (multi->mVoiceWord >> 24) & 0xFu;
    return mode >= 2 && mode <= 6;
}

void AddRecordToSnapshot(ResourceSnapshot& total, const ResourceRecord& record)
{
    uint16_t counts[12];
    std::memcpy(counts, record.mWords, sizeof(counts));
    for (int i = 0; i < 12; ++i)
        total.mCounts[i] = static_cast<uint16_t>(total.mCounts[i] + counts[i]);
}
} // namespace

bool KernelBase::SlotHasActiveVoices(int slotIndex)
{
    // A drain waits for the voices that still hold modules (sounding, releasing or idle with
    // their modules). A voice taken in the block that started the fade has no modules yet: its
    // start command waits behind the slot in the ring and runs once the slot plays again, so it
    // must not hold the drain, or the slot would wait for it forever.
    for (int v = 0; v < kKernelVoiceCount; ++v)
    {
        const SyloVoice* voice = mVoiceState.mVoiceObjects[v].get();
        if (voice != nullptr && voice->Slot() == slotIndex && voice->HasModules())
            return true;
    }
    return false;
}

SlotStepResult KernelBase::StepSlotStateMachine()
{
    SlotStepResult result;
    GlobalProgramData& data = *mGlobals->mProgramData;
    for (int s = 0; s < mSlotCount; ++s)
    {
        uint32_t& word = mSlotWord[s];
        Program* program = mProgram[s];
        const uint32_t slotNumber = static_cast<uint32_t>(s + 1);
        switch (StateOf(word))
        {
        case kSlotState_FadeOutToStop:
        case kSlotState_FadeOutToRestart:
        case kSlotState_FadeOutToReset:
        {
            uint32_t countdown = CountdownOf(word);
            if (countdown > 0)
                --countdown;
            word = WithCountdown(word, countdown);
            if (countdown != 0)
                break;
            const uint32_t state = StateOf(word);
            word = WithState(word, state == kSlotState_FadeOutToStop      ? kSlotState_DrainToStop
                                 : state == kSlotState_FadeOutToRestart ? kSlotState_DrainToRestart
                                                                        : kSlotState_DrainAfterReset);
            if (program != nullptr)
                program->EndFade();
            result.mChanged = true;
            // Release every voice of the slot in this block's commands.
            ReleaseSlotVoices(s);
            mResourceChanged = true;
            break;
        }
        case kSlotState_DrainToStop:
        case kSlotState_DrainToRestart:
        case kSlotState_DrainAfterReset:
        {
            if (SlotHasActiveVoices(s))
                break;
            if (StateOf(word) == kSlotState_DrainToStop)
            {
                const uint32_t clear = MakeCommandWord(kDspCmd_ClearProgram, slotNumber, 1);
                SYLO_ASSERT(mCommandFifo->WriteFront(&clear, 1) == 0);
                word = WithState(word, kSlotState_WaitStopped);
            }
            else if (IsMonoPlayMode(data))
            {
                const uint32_t prepare = MakeCommandWord(kDspCmd_PrepareMonoVoices, slotNumber);
                SYLO_ASSERT(mCommandFifo->WriteFront(&prepare, 1) == 0);
                word = WithState(word, kSlotState_Starting);
            }
            else
            {
                word = WithState(word, kSlotState_Running) | kSlotFlag_Running;
            }
            result.mChanged = true;
            break;
        }
        case kSlotState_WaitStopped:
            if (program == nullptr || program->IsReleased())
            {
                word = WithState(word, kSlotState_Stopped);
                mReservedRecord[s] = ResourceRecord();
                result.mChanged = true;
                result.mStoppedMask |= 1u << s;
            }
            break;
        case kSlotState_Stopped:
            if ((word & kSlotFlag_Unload) != 0)
            {
                word = WithState(word, kSlotState_Idle);
                result.mChanged = true;
                result.mStarted = true;
            }
            else if ((word & kSlotFlag_Reload) != 0)
            {
                word = WithState(word, kSlotState_Loaded);
                result.mChanged = true;
            }
            break;
        case kSlotState_Loaded:
            if ((word & kSlotFlag_ProgramPresent) != 0)
            {
                if (IsMonoPlayMode(data))
                {
                    word = WithState(word, kSlotState_Starting);
                }
                else
                {
                    word = WithState(word, kSlotState_Running) | kSlotFlag_Running;
                    mSlotStopPending = false;
                    result.mStarted = true;
                }
                result.mChanged = true;
            }
            break;
        case kSlotState_Starting:
            if ((word & kSlotPendingVoiceMask) == 0)
            {
                word = WithState(word, kSlotState_Running) | kSlotFlag_Running;
                result.mChanged = true;
                if (mLoadInProgress || mSlotStopPending)
                    result.mStarted = true;
                mSlotStopPending = false;
            }
            break;
        case kSlotState_Idle:
        case kSlotState_Running:
            break;
        default:
            SYLO_ASSERT(0);
            break;
        }
        // Keys pressed with the restart sound now, before the notes that waited for the slot
        // (their note-offs among them) reach it in the next block.
        const bool takesNotes = Sylo::SlotIsPlaying(word) && !mLoadInProgress && !mSlotStopPending;
        if (takesNotes && mVoiceState.mKeysToPressAgain[s].mCount > 0)
            PressKeysAgain(s);
    }
    return result;
}

void KernelBase::StopSlot(int slotNumber, int, int)
{
    if (slotNumber < 0 || slotNumber > mSlotCount)
        return;
    // A slot that is neither running nor idle keeps its state and its flags.
    for (int s = 0; s < mSlotCount; ++s)
    {
        if (slotNumber != 0 && s != slotNumber - 1)
            continue;
        const uint32_t state = StateOf(mSlotWord[s]);
        if (state != kSlotState_Running && state != kSlotState_Idle)
        {
            RaiseKernelError(slotNumber > 0 ? kKernelError_StopOneSlotWrongState : kKernelError_StopAllSlotsWrongState);
            return;
        }
    }
    for (int s = 0; s < mSlotCount; ++s)
        if (slotNumber == 0 || s == slotNumber - 1)
            mCurrentSnapshot[s] = TakeResourceSnapshot();
    if (slotNumber > 0)
    {
        mSlotStopPending = true;
        mLoadInProgress = false;
    }
    else
    {
        mLoadInProgress = true;
        mSlotStopPending = false;
    }
    for (int s = 0; s < mSlotCount; ++s)
    {
        if (slotNumber != 0 && s != slotNumber - 1)
            continue;
        uint32_t word = mSlotWord[s];
        word &= ~(kSlotFlag_PendingMaskGiven | kSlotFlag_ProgramPresent | kSlotFlag_Cleared | kSlotFlag_Reload
                  | kSlotFlag_Unload | kSlotFlag_Running);
        mSustain[s] = SustainState();
        mVoiceState.mKeysToPressAgain[s].mCount = 0;
        word = WithCountdown(WithState(word, kSlotState_FadeOutToStop), kFadeBlocks);
        mSlotWord[s] = word;
        if (Program* program = mProgram[s])
        {
            program->StartFade();
            program->SetSlotIndex(s);
        }
        mReleaseRecord[s] = mReservedRecord[s];
    }
}

void KernelBase::ResetSlot(int slotNumber)
{
    for (int s = 0; s < mSlotCount; ++s)
    {
        if (slotNumber != 0 && s != slotNumber - 1)
            continue;
        if (!SlotIsPlaying(s))
            continue;
        Program* program = mProgram[s];
        if (program != nullptr)
        {
            program->ResetArpeggiator();
            program->SetKeyTrigger(0);
            program->ResetKeyEventList();
            program->StartFade();
        }
        // A reset lets every key go: none is pressed again, not even one pressed with it.
        ResetKeyEvents(s, false);
        mVoiceState.mKeysToPressAgain[s].mCount = 0;
        mSlotWord[s] = WithCountdown(WithState(mSlotWord[s] & ~static_cast<uint32_t>(kSlotFlag_Running),
                                               kSlotState_FadeOutToReset),
                                     kFadeBlocks);
    }
}

void KernelBase::RestartSlot(int slotIndex, bool pressKeysAgain)
{
    if (slotIndex < 0 || slotIndex >= mSlotCount)
        return;
    uint32_t word = mSlotWord[slotIndex] & ~(kSlotFlag_Running | kSlotFlag_PendingMaskGiven);
    mSlotWord[slotIndex] = WithCountdown(WithState(word, kSlotState_FadeOutToRestart), kFadeBlocks);
    if (Program* program = mProgram[slotIndex])
    {
        program->ResetKeyEventList();
        program->StartFade();
    }
    // The slot's keys start over with it: a key event of the old play mode would never find its
    // note-off in the new one (a mono note change is no key of a polyphonic list), and its note
    // would ring on. The fade releases every voice; keys pressed in this block, whose voices have
    // not started, may be pressed again in the new play mode once the slot plays.
    ResetKeyEvents(slotIndex, pressKeysAgain);
}

int KernelBase::LoadProgramIntoSlot(int slotNumber, int)
{
    if (slotNumber > 0 && slotNumber <= mSlotCount)
    {
        const int s = slotNumber - 1;
        ResourceRecord own = {};
        if (mProgram[s] != nullptr)
            mProgram[s]->AddResourceRequest(own);
        mReservedRecord[s] = own;
        const uint32_t step = MakeCommandWord(kDspCmd_LoadStep, 0, static_cast<uint32_t>(slotNumber));
        if (mCommandFifo->WriteFront(&step, 1) != 0)
        {
            RaiseKernelError(kKernelError_LoadStepNoRoom);
            return -1;
        }
        mSlotWord[s] = WithState(mSlotWord[s], kSlotState_Loaded);
    }
    mResourceChanged = true;
    return 0;
}

void KernelBase::LoadProgramStep(int slotIndex)
{
    if (slotIndex < 0 || slotIndex >= mSlotCount || mProgram[slotIndex] == nullptr)
        return;
    Program& program = *mProgram[slotIndex];
    std::memset(mSlotConnectionSources[slotIndex], 0, sizeof(mSlotConnectionSources[slotIndex]));
    const int init = program.Init(mTopModules, mSlotConnectionSources[slotIndex]);
    // A program that could not be built does not play: the slot stays loaded.
    if (init != 0 || mGlobals->mErrorState != 0)
        return;
    if (SwapVoiceMixBuffers(slotIndex, program.Graph().NeedsOwnVoiceMix()) == 0xFFFF)
        return;
    SetVoiceLayout(slotIndex, VoiceLayoutFromGraph(program.Graph()));
    mSlotWord[slotIndex] = (mSlotWord[slotIndex] | kSlotFlag_ProgramPresent) & ~static_cast<uint32_t>(kSlotPendingVoiceMask);
    if (IsMonoPlayMode(*mGlobals->mProgramData))
    {
        const uint32_t prepare = MakeCommandWord(kDspCmd_PrepareMonoVoices, static_cast<uint32_t>(slotIndex + 1));
        ExecuteVoiceCommand(&prepare, 1);
    }
}

int KernelBase::SwapVoiceMixBuffers(int slotIndex, bool needsNow)
{
    SignalBuffer** pair = mVoiceMixBuffers[slotIndex];
    const bool hasOwn = pair[0] != &mDefaultVoiceMixRecord;
    if (needsNow == hasOwn)
        return 0;
    if (hasOwn)
    {
        for (int c = 0; c < 2; ++c)
        {
            if (mBufferPool && pair[c] != nullptr && pair[c] != &mDefaultVoiceMixRecord)
                mBufferPool->Release(pair[c]);
            pair[c] = &mDefaultVoiceMixRecord;
            mVoiceMixData[slotIndex][c] = mVoiceMixBlock;
        }
        return 0;
    }
    SignalBuffer* left = mBufferPool ? mBufferPool->AllocateAudio() : nullptr;
    SignalBuffer* right = mBufferPool ? mBufferPool->AllocateAudio() : nullptr;
    if (left == nullptr || right == nullptr)
    {
        if (left != nullptr)
            mBufferPool->Release(left);
        if (right != nullptr)
            mBufferPool->Release(right);
        RaiseKernelError(kKernelError_VoiceMixBuffers);
        return 0xFFFF;
    }
    SignalBuffer* taken[2] = {left, right};
    for (int c = 0; c < 2; ++c)
    {
        taken[c]->mFlags = (taken[c]->mFlags & ~SignalBuffer::kUserMask) | ((taken[c]->Users() + 1) & SignalBuffer::kUserMask);
        pair[c] = taken[c];
        mVoiceMixData[slotIndex][c] = taken[c]->mData;
    }
    return 2;
}

void KernelBase::ClearProgram(int slotNumber)
{
    if (slotNumber < 1 || slotNumber > mSlotCount)
        return;
    const int s = slotNumber - 1;
    mSlotWord[s] |= kSlotFlag_Cleared;
    Program* program = mProgram[s];
    if (program != nullptr)
        program->Reset();
    SetVoiceLayout(s, VoiceLayout());
    if (SwapVoiceMixBuffers(s, false) == 0xFFFF)
        return;
    AddRecordToSnapshot(mFreeTotal, mReleaseRecord[s]);
    if (program != nullptr)
        program->SetSlotIndex(s);
    mSlotWord[s] &= ~static_cast<uint32_t>(kSlotFlag_ProgramPresent);
    ProgramParameterBlock& block = *mGlobals->mProgramData->mLiveBlock;
    ClearProgramBlock(block);
    void* owner = program;
    std::memcpy(static_cast<uint8_t*>(block.Record(kModuleSlot_Connections)) + kConnectionsOwnerOffset, &owner, sizeof(owner));
    mResourceChanged = true;
}

void KernelBase::UnloadSlot(int slotNumber)
{
    if (slotNumber < 1 || slotNumber > mSlotCount)
        return;
    const int s = slotNumber - 1;
    mSlotWord[s] |= kSlotFlag_Unload;
    mReservedRecord[s] = ResourceRecord();
    Program* program = mProgram[s];
    if (program != nullptr)
        program->SetSlotIndex(s);
    mSlotWord[s] &= ~static_cast<uint32_t>(kSlotFlag_ProgramPresent);
    ProgramParameterBlock& block = *mGlobals->mProgramData->mLiveBlock;
    ClearProgramBlock(block);
    void* owner = program;
    std::memcpy(static_cast<uint8_t*>(block.Record(kModuleSlot_Connections)) + kConnectionsOwnerOffset, &owner, sizeof(owner));
    mResourceChanged = true;
}
} // namespace Sylo
