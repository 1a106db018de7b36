/*
 * Each voice owns one module instance for each entry of its VoiceLayout, taken from the kernel
 * pools, initialised from the program's parameter records and rendered block by block. A packed
 * voice word holds the index, the program slot, the note, the velocity and a no-modules bit, and
 * modules are given its address. BuildModules or ReassignModules set a voice up. Each block then
 * runs ProcessBegin, PrepareEnd and FinishEnd in that order (Process runs all three). Module
 * inputs are gathered from a compiled plan when the ops provide one, and through mProcessModule
 * otherwise. FinishEnd moves the voice state on after each block.
 */
#include "AudioFramework/LumoV2/src/Common/Kernel/SyloVoice.h"

#include "AudioFramework/LumoV2/src/Common/Connections/Connection.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/AnalogBufferPool.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelPools.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ParameterRecordHeader.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModuleCommon.h"

#include <cstring>
#include <emmintrin.h>
#include <new>
#include <type_traits>
#include <utility>

namespace Sylo
{
namespace
{
// Clears whole vectors in straight stores (a loop here is turned into a string store, which
// costs more than the clearing itself at this size).
template <size_t... kIndex>
inline void ZeroVectors(__m128i* vectors, std::index_sequence<kIndex...>)
{
    // One aligned 16-byte store per index: a 64-byte record expands to four stores, at offsets 0,
    // 16, 32 and 48. The target must be 16-byte aligned.
    const __m128i zero = _mm_setzero_si128();
    (_mm_store_si128(vectors + kIndex, zero), ...);
}
ModuleHeader* HeaderOf(void* module)
{
    return static_cast<ModuleHeader*>(module);
}

// A source value turned by its connection's polarity: bipolar as it is, unipolar lifted by the
// buffer's offset, inverted and lifted (polarity 3 does not occur and reads as bipolar).
inline float SignedTerm(float v, uint32_t polarity, float offset)
{
    // Take v of 0.25 and an offset of 0.5: unipolar gives 0.75, inverted gives -0.25 + 0.5 = 0.25,
    // and bipolar gives 0.25.
    switch (polarity)
    {
    case kPolarity_Unipolar: return 1.0f * v + offset;
    case kPolarity_Inverted: return -1.0f * v + (1.0f - offset);
    default: return 1.0f * v + 0.0f;
    }
}

bool IsVcaSlot(int moduleSlot)
{
    // Both tests index kModuleSlotTable directly, so the slot must be a valid table index.
    return kModuleSlotTable[moduleSlot].mKind == ModuleKind::kVca;
}

bool IsEnvelopeSlot(int moduleSlot)
{
    return kModuleSlotTable[moduleSlot].mKind == ModuleKind::kEnvelope;
}
} // namespace

ResourceSnapshot VoiceLayout::Request() const
{
    // mCounts[0] and mCounts[1] are the buffer needs; from index 2 on there is one count per
    // module pool. Slots outside the voice range, and kinds that map to no pool (a negative
    // value), add nothing. Two modules of a pool-1 kind give mCounts[3] = 2.
    ResourceSnapshot request = {};
    request.mCounts[0] = mAudioBuffers;
    request.mCounts[1] = mControlBuffers;
    for (int i = 0; i < mCount; ++i)
    {
        const int slot = mSlots[i];
        if (slot < 0 || slot >= kFirstProgramModuleSlot)
            continue;
        const int pool = ModulePoolForKind(kModuleSlotTable[slot].mKind);
        if (pool >= 0)
            ++request.mCounts[2 + pool];
    }
    return request;
}

int VoiceLayout::PositionOf(int moduleSlot) const
{
    // Returns the first position holding the slot, or -1; a slot listed twice is found at its
    // first place.
    for (int i = 0; i < mCount; ++i)
        if (mSlots[i] == moduleSlot)
            return i;
    return -1;
}

SyloVoice::SyloVoice()
{
    // The index bits stay 0 until Setup; the voice starts with no program slot and is flagged as
    // holding no modules.
    mVoiceWord = (static_cast<uint32_t>(kNoProgramSlot) << kSlotShift) | kNoModulesBit;
}

void SyloVoice::Setup(KernelGlobals* globals, KernelPools* pools, const VoiceModuleOps* ops, void** modules,
                      SignalBuffer** connectionSources, int index)
{
    mGlobals = globals;
    mPools = pools;
    mOps = ops;
    mModules = modules;
    mConnectionSources = connectionSources;
    // The index is masked into its field, and the slot is mirrored in mGlobals->mVoiceSlot, which
    // SetSlot keeps in step.
    mVoiceWord = (static_cast<uint32_t>(index) & kIndexMask) | (static_cast<uint32_t>(kNoProgramSlot) << kSlotShift)
               | kNoModulesBit;
    SetState(kVoiceState_FREE);
    mVoiceFlags = 0;
    mBlocksRendered = 0;
    mDeferredStart = 0;
    if (mGlobals != nullptr)
        mGlobals->mVoiceSlot[Index()] = kNoProgramSlot;
}

KernelPools* SyloVoice::Pools() const
{
    // The pools are made after the voices: read them from the globals when not given.
    return mPools != nullptr ? mPools : mGlobals->mPools;
}

void SyloVoice::SetSlot(int slot)
{
    // The slot field is 5 bits, so the word holds slot & 31 while mVoiceSlot gets the unmasked
    // value. The plan is marked invalid so the next block compiles it again for the new slot.
    mVoiceWord = (mVoiceWord & ~(0x1Fu << kSlotShift)) | ((static_cast<uint32_t>(slot) & 0x1F) << kSlotShift);
    mPlan.mValid = false;
    if (mGlobals != nullptr)
        mGlobals->mVoiceSlot[Index()] = slot;
}

void SyloVoice::SetNoteWord(int note, int velocity)
{
    // Note and velocity keep 7 bits each; note 130 is stored as 2.
    mVoiceWord = (mVoiceWord & ~((0x7Fu << kNoteShift) | (0x7Fu << kVelocityShift)))
               | ((static_cast<uint32_t>(note) & 0x7F) << kNoteShift)
               | ((static_cast<uint32_t>(velocity) & 0x7F) << kVelocityShift);
}

void SyloVoice::DeferStart(int note, int velocity)
{
    // The note goes in the low byte of mVoiceFlags and the velocity in the next byte, with the
    // upper bits untouched. The voice goes from PRE_START here to RESTART at the end of its next
    // block, and ProcessBegin reads these bytes back in the block after.
    mVoiceFlags = (mVoiceFlags & ~0xFFFFu) | (static_cast<uint32_t>(note) & 0xFF) | ((static_cast<uint32_t>(velocity) & 0xFF) << 8);
    mDeferredStart = 1;
    SetState(kVoiceState_PRE_START);
}

void* SyloVoice::ModuleForSlot(int moduleSlot) const
{
    if (mLayout == nullptr || mModules == nullptr)
        return nullptr;
    const int position = mLayout->PositionOf(moduleSlot);
    return position >= 0 ? mModules[position] : nullptr;
}

int SyloVoice::BuildModules(const VoiceLayout* layout, int note, int velocity, int slot, bool mode5, bool prepared)
{
    // The counters are reset and the slot cleared before any module is taken; the real slot is set
    // only after the connections succeed, just before InitModules looks records up by it.
    mBlocksRendered = 0;
    mDeferredStart = 0;
    SetNoteWord(note, velocity);
    SetSlot(kNoProgramSlot);
    // Replaces all flags, including any deferred note bytes left by DeferStart.
    mVoiceFlags = (mode5 ? kFlagMode5 : 0u) | (prepared ? kFlagPrepared : 0u);
    mLayout = layout;
    mVoiceWord &= ~kNoModulesBit;
    // Positions past MAX_VOICE_MODULES are not built. On any failure, FreeModules returns
    // everything taken so far and leaves the voice GOING_FREE.
    for (int i = 0; i < layout->mCount && i < MAX_VOICE_MODULES; ++i)
    {
        const int moduleSlot = layout->mSlots[i];
        void* module = (moduleSlot >= 0 && moduleSlot < kFirstProgramModuleSlot)
                     ? Pools()->AllocateForKind(kModuleSlotTable[moduleSlot].mKind) : nullptr;
        if (module == nullptr)
        {
            mGlobals->RaiseKernelError(kKernelError_VoiceModulesUnavailable);
            FreeModules();
            return -1;
        }
        mModules[i] = module;
        ModuleHeader* header = HeaderOf(module);
        // The header word holds only the kind; every other header bit starts at zero.
        header->mHeaderWord = static_cast<uint32_t>(kModuleSlotTable[moduleSlot].mKind) << ModuleHeader::kKindShift;
        header->mKeepState = 0;
    }
    if (mOps != nullptr && mOps->mConnectVoice != nullptr && mOps->mConnectVoice(*this) != 0)
    {
        mGlobals->RaiseKernelError(kKernelError_VoiceConnectFailed);
        FreeModules();
        return -1;
    }
    SetSlot(slot);
    if (InitModules(false) != 0)
    {
        FreeModules();
        return -1;
    }
    SetState(kVoiceState_IDLE_ASSIGNED);
    return 0;
}

int SyloVoice::ReassignModules(int note, int velocity, int slot, bool mode5)
{
    SetNoteWord(note, velocity);
    SetSlot(slot);
    // Only the mode-5 flag is rewritten; all other flags stay.
    mVoiceFlags = (mVoiceFlags & ~kFlagMode5) | (mode5 ? kFlagMode5 : 0u);
    if (mLayout == nullptr)
    {
        mGlobals->RaiseKernelError(kKernelError_VoiceModuleMissing);
        return -1;
    }
    // Modules are reused in place: each gets the first-block bit, this voice's index in its
    // instance field and the keep-state flag, and InitModules(true) then reinitialises them. A
    // missing module returns -1 without freeing the others.
    for (int i = 0; i < mLayout->mCount; ++i)
    {
        if (mModules[i] == nullptr)
        {
            mGlobals->RaiseKernelError(kKernelError_VoiceModuleMissing);
            return -1;
        }
        ModuleHeader* header = HeaderOf(mModules[i]);
        header->mHeaderWord = (header->mHeaderWord & ~ModuleHeader::kInstanceMask) | ModuleHeader::kFirstBlockBit
                            | ((static_cast<uint32_t>(Index()) << ModuleHeader::kInstanceShift) & ModuleHeader::kInstanceMask);
        header->mKeepState |= ModuleHeader::kKeepStateFlag;
    }
    return InitModules(true);
}

int SyloVoice::InitModules(bool keepState)
{
    mPlan.mValid = false;
    if (mLayout == nullptr)
        return 0;
    GlobalProgramData* data = mGlobals->mProgramData;
    // Records are looked up by a 1-based program slot number, so slot 0 searches program slot 1.
    const int programSlotNumber = Slot() + 1;
    for (int i = 0; i < mLayout->mCount; ++i)
    {
        const int moduleSlot = mLayout->mSlots[i];
        void* record = data != nullptr ? data->FindParameterRecord(programSlotNumber, moduleSlot) : nullptr;
        void* module = mModules[i];
        // A missing record or module stops the loop at that position; modules before it stay
        // initialised.
        if (record == nullptr || module == nullptr)
        {
            mGlobals->RaiseKernelError(kKernelError_ModuleMissing);
            return -1;
        }
        const ModuleKind kind = kModuleSlotTable[moduleSlot].mKind;
        // Only the ops path receives keepState; HeaderOf(module)->Init takes no such argument.
        if (mOps != nullptr && mOps->mInitModule != nullptr)
            mOps->mInitModule(module, kind, record, Index(), mGlobals, keepState);
        else
            HeaderOf(module)->Init(mGlobals, record, kind, Index());
        // Each module keeps the address of mVoiceWord, so later note, velocity and slot changes
        // can be read from it without another call.
        if (mOps != nullptr && mOps->mAttachVoiceWord != nullptr)
            mOps->mAttachVoiceWord(module, kind, &mVoiceWord);
    }
    return 0;
}

void SyloVoice::FreeModules()
{
    if (mLayout != nullptr && mModules != nullptr)
    {
        for (int i = 0; i < MAX_VOICE_MODULES; ++i)
        {
            void* module = mModules[i];
            if (module == nullptr)
                continue;
            if (mGlobals->mErrorState != 0)
                break;
            if (mOps != nullptr && mOps->mReleaseModule != nullptr)
                mOps->mReleaseModule(module, mGlobals);
            Pools()->Release(module);
            mModules[i] = nullptr;
        }
    }
    // Both pointer arrays are cleared in full, whatever the loop above released.
    if (mModules != nullptr)
        std::memset(mModules, 0, sizeof(void*) * MAX_VOICE_MODULES);
    if (mConnectionSources != nullptr)
        std::memset(mConnectionSources, 0, sizeof(SignalBuffer*) * kVoiceConnectionSources);
    mLayout = nullptr;
    // The note is zeroed but the velocity is kept.
    SetNoteWord(0, Velocity());
    SetSlot(kNoProgramSlot);
    mVoiceWord |= kNoModulesBit;
    SetState(kVoiceState_GOING_FREE);
}

void SyloVoice::ResetAfterNonFinite()
{
    if (mLayout == nullptr)
        return;
    // Modules are reinitialised without keepState, and the voice goes back to GOING_IDLE_ASSIGNED
    // with its block counters cleared.
    InitModules(false);
    SetState(kVoiceState_GOING_IDLE_ASSIGNED);
    mBlocksRendered = 0;
    mDeferredStart = 0;
    // Relaxed ordering: the count itself is atomic, but the add orders no other memory access.
    if (mGlobals != nullptr)
        __atomic_fetch_add(&mGlobals->mNonFiniteResets, 1u, __ATOMIC_RELAXED);
}

void SyloVoice::SetRamp(uint8_t ramp)
{
    // Walks every module slot number from kModuleSlot_Vca to kModuleSlot_MultiModeFilter
    // inclusive, skipping absent ones; only the ramp bits of each header change.
    for (int slot = kModuleSlot_Vca; slot <= kModuleSlot_MultiModeFilter; ++slot)
    {
        void* module = ModuleForSlot(slot);
        if (module != nullptr)
        {
            ModuleHeader* header = HeaderOf(module);
            header->mHeaderWord = (header->mHeaderWord & ~ModuleHeader::kRampMask) | ramp;
        }
    }
}

void SyloVoice::SetVoiceNote(int note, int velocity)
{
    SetNoteWord(note, velocity);
    void* keyboard = KeyboardModule();
    if (keyboard != nullptr && mOps != nullptr && mOps->mKeyboardSetNote != nullptr)
        mOps->mKeyboardSetNote(keyboard, note, velocity);
}

void SyloVoice::MoveNoteTarget(int note)
{
    SetNoteWord(note, Velocity());
    void* keyboard = KeyboardModule();
    if (keyboard != nullptr && mOps != nullptr && mOps->mKeyboardSetNote != nullptr)
        mOps->mKeyboardSetNote(keyboard, note, Velocity());
}

void SyloVoice::GateVoice(bool on, bool retrigger)
{
    void* keyboard = KeyboardModule();
    const bool haveGate = keyboard != nullptr && mOps != nullptr && mOps->mKeyboardGate != nullptr;
    if (on)
    {
        // A retriggered gate leaves the ramp off, while a fresh one asks for a start ramp.
        // FinishEnd turns NOTE_ON into PLAYING at the end of the next rendered block.
        SetState(kVoiceState_NOTE_ON);
        if (haveGate)
            mOps->mKeyboardGate(keyboard, Note(), true, 1);
        SetRamp(retrigger ? kRampNone : kRampStart);
    }
    else
    {
        GateOff();
    }
}

void SyloVoice::GateOff()
{
    // NOTE_OFF becomes RELEASING at the end of the next rendered block.
    SetState(kVoiceState_NOTE_OFF);
    void* keyboard = KeyboardModule();
    if (keyboard != nullptr && mOps != nullptr && mOps->mKeyboardGate != nullptr)
        mOps->mKeyboardGate(keyboard, Note(), false, 0);
    SetRamp(kRampNone);
}

bool SyloVoice::FirstEnvelopeEnded(int position) const
{
    const void* envelope = position >= 0 && mModules != nullptr ? mModules[position] : nullptr;
    // A missing envelope, or no op to ask, counts as ended, so such a voice goes idle in the first
    // block it spends releasing.
    if (envelope == nullptr || mOps == nullptr || mOps->mEnvelopeEnded == nullptr)
        return true;
    return mOps->mEnvelopeEnded(envelope);
}

bool SyloVoice::EnsurePlan()
{
    if (mOps == nullptr || mOps->mCompilePlan == nullptr || mOps->mPlanCurrent == nullptr)
        return false;
    // The plan is recompiled when it is marked invalid or when mPlanCurrent reports it stale.
    // Without all three ops the voice never uses a plan.
    if (!mPlan.mValid || !mOps->mPlanCurrent(*this, mPlan))
        mPlan.mValid = mOps->mCompilePlan(*this, mPlan);
    return mPlan.mValid;
}

int SyloVoice::ProcessPlanned(int position)
{
    void* module = mModules[position];
    if (module == nullptr)
    {
        mGlobals->RaiseKernelError(kKernelError_ModuleMissing);
        return -1;
    }
    PlannedModule& planned = mPlan.mModules[position];
    // A module that writes the voice mix always renders, with the voice's two mix channels as its
    // outputs; any other module renders only when its record has leaving connections.
    if (planned.mWritesVoiceMix)
    {
        planned.mOutputs.mBuffer[0] = mMixData != nullptr ? mMixData[0] : nullptr;
        planned.mOutputs.mBuffer[1] = mMixData != nullptr ? mMixData[1] : nullptr;
    }
    else if (planned.mRecord == nullptr || (planned.mRecord->mHeaderWord & ParameterRecordHeader::kLeavingMask) == 0)
    {
        return 0; // a module that feeds no connection has nothing to render
    }
    // Deferral needs both grouped mode for this block and a begin function for this module.
    const bool defer = mDeferGrouped && planned.mBeginGrouped != nullptr;

    // Each input's value is the sum of its connections' source values, signed, offset and scaled
    // by their amounts in list order; its gate state asks whether some or every source is above 0;
    // an audio-rate input also gets its first audio source's block and amount.
    // A plain zeroed record: its member initialisers would clear it with a slow string store.
    alignas(16) unsigned char inputBytes[sizeof(ModuleInputs)];
    static_assert(sizeof(ModuleInputs) % 16 == 0 && std::is_trivially_copyable_v<ModuleInputs>);
    ZeroVectors(reinterpret_cast<__m128i*>(inputBytes), std::make_index_sequence<sizeof(ModuleInputs) / 16>());
    ModuleInputs& inputs = *std::launder(reinterpret_cast<ModuleInputs*>(inputBytes));
    const PlannedSource* source = mPlan.mSources + planned.mFirstSource;
    // -0.5 marks no per-voice value; without the array, pressure sources keep their own buffer
    // value.
    const float voicePressure = mGlobals->mPerVoiceValuesA != nullptr ? mGlobals->mPerVoiceValuesA[Index()] : -0.5f;
    for (int input = 0; input < planned.mInputSpan; ++input)
    {
        const int count = planned.mCounts[input];
        inputs.mConnections[input] = count;
        // An audio-only input takes only its first audio source's block and amount; its value and
        // gates stay zero and its sources are stepped over.
        if ((planned.mAudioOnlyInputs >> input) & 1u)
        {
            const int first = planned.mFirstAudioSource[input];
            if (first >= 0)
            {
                const PlannedSource& audio = mPlan.mSources[planned.mFirstSource + first];
                inputs.mAudio[input] = audio.mSource->mData;
                inputs.mAudioGain[input] = static_cast<float>(audio.mConnection->mAmountA) * kConnectionAmountScale;
            }
            source += count;
            continue;
        }
        float sum = 0.0f;
        bool anyOn = false;
        // With no connections allOn starts false, so an input with zero sources never reads as all
        // on.
        bool allOn = count > 0;
        for (int k = 0; k < count; ++k, ++source)
        {
            const SignalBuffer* buffer = source->mSource;
            if (buffer == nullptr)
            {
                allOn = false;
                continue;
            }
            const Connection& c = *source->mConnection;
            float v;
            // Fast path: a plain control source contributes its first sample.
            if (__builtin_expect(source->mRole == kPlannedSource_Plain && !source->mAudio, 1))
            {
                v = buffer->mData[0];
                const bool on = v > 0.0f;
                anyOn = anyOn || on;
                allOn = allOn && on;
            }
            else
            {
                // Audio sources enter as their block mean. The gate bits use this value before any
                // substitution below, so a pressure source's gate comes from its buffer rather
                // than the per-voice value. An absent optional source still counts in both gates
                // while adding nothing to the sum.
                v = source->mAudio ? BlockMean(*buffer) : buffer->mData[0];
                const bool on = v > 0.0f;
                anyOn = anyOn || on;
                allOn = allOn && on;
                if (source->mAudio && inputs.mAudio[input] == nullptr)
                {
                    inputs.mAudio[input] = buffer->mData;
                    inputs.mAudioGain[input] = static_cast<float>(c.mAmountA) * kConnectionAmountScale;
                }
                if (source->mRole == kPlannedSource_VoicePressure)
                {
                    if (voicePressure != -0.5f)
                        v = voicePressure;
                }
                else if (source->mRole == kPlannedSource_Optional && v == kAbsentSourceValue)
                {
                    continue;
                }
            }
            // Two plain sources, 0.5 bipolar with amount a and 0.2 unipolar on offset 0.5 with
            // amount b, give (0.5a + 0.7b) × kConnectionAmountScale; both are above 0, so anyOn
            // and allOn are true.
            sum += SignedTerm(v, c.Polarity(), buffer->mOffset) * (static_cast<float>(c.mAmountA) * kConnectionAmountScale);
        }
        inputs.mValue[input] = sum;
        inputs.mGateAnyOn[input] = anyOn;
        inputs.mGateAllOn[input] = allOn;
    }
    inputs.mProgram = mProgramWide;
    if (defer)
    {
        // The grouped runner (or, for the end stage, FinishEnd) finishes the block and ends it;
        // the next steps wait for it. A block that ends in its first part waits for nothing.
        if (planned.mBeginGrouped(module, inputs, mPlan.mGroupScratch))
        {
            // The pending position tells PrepareEnd that this module's block is still open and
            // must be finished before the end stage.
            mPlan.mPendingPosition = static_cast<int8_t>(position);
            mPlan.mGroupBlockReady = false;
        }
        else
        {
            HeaderOf(module)->EndBlock();
        }
        return mGlobals->mErrorState != 0 ? -1 : 0;
    }
    planned.mProcess(module, inputs, planned.mOutputs); // ends the module's block
    return mGlobals->mErrorState != 0 ? -1 : 0;
}

int SyloVoice::ProcessOne(int position)
{
    if (mUsePlan)
        return ProcessPlanned(position);
    const int moduleSlot = mLayout->mSlots[position];
    void* module = mModules[position];
    if (module == nullptr)
    {
        mGlobals->RaiseKernelError(kKernelError_ModuleMissing);
        return -1;
    }
    // Without a plan, VCAs always render, while other modules skip when their record has no
    // leaving connections. A negative result from mProcessModule returns before EndBlock.
    if (!IsVcaSlot(moduleSlot))
    {
        // A module that feeds no connection has nothing to render.
        const ParameterRecordHeader* record = static_cast<const ParameterRecordHeader*>(
            mGlobals->mProgramData->FindParameterRecord(Slot() + 1, moduleSlot));
        if (record == nullptr || (record->mHeaderWord & ParameterRecordHeader::kLeavingMask) == 0)
            return 0;
    }
    if (mOps != nullptr && mOps->mProcessModule != nullptr)
    {
        if (mOps->mProcessModule(module, moduleSlot, *this) < 0)
            return -1;
    }
    HeaderOf(module)->EndBlock();
    return mGlobals->mErrorState != 0 ? -1 : 0;
}

int SyloVoice::Process(SignalBuffer* const* mixBuffers, float* const* mixData)
{
    const int begun = ProcessBegin(mixBuffers, mixData, false);
    // ProcessBegin gives -1 on error and 0 for a voice that renders nothing this block (free,
    // idle-assigned, restarting or without a layout); only 1 leads on to the end stage.
    return begun <= 0 ? begun : ProcessEnd();
}

int SyloVoice::ProcessBegin(SignalBuffer* const* mixBuffers, float* const* mixData, bool deferGrouped)
{
    mPlan.mPendingPosition = -1;
    const int state = State();
    // The state at block start is kept for PrepareEnd, because State() can change before
    // PrepareEnd runs.
    mBlockState = state;
    if (state == kVoiceState_FREE || state == kVoiceState_IDLE_ASSIGNED || mLayout == nullptr)
        return 0;
    if (state == kVoiceState_RESTART)
    {
        // RESTART spends a whole block on reinitialising: modules are reset, the deferred note and
        // velocity stored in mVoiceFlags become the voice note, and the keyboard is gated on.
        // Nothing renders until the next block.
        InitModules(false);
        SetState(kVoiceState_NOTE_ON);
        SetNoteWord(static_cast<int>(mVoiceFlags & 0xFF), static_cast<int>((mVoiceFlags >> 8) & 0xFF));
        void* keyboard = KeyboardModule();
        if (keyboard != nullptr && mOps != nullptr && mOps->mKeyboardGate != nullptr)
            mOps->mKeyboardGate(keyboard, Note(), true, 5);
        SetRamp(kRampNone);
        SetVoiceNote(Note(), Velocity());
        mDeferredStart = 0;
        return 0;
    }

    mMixBuffers = mixBuffers;
    mMixData = mixData;
    mUsePlan = EnsurePlan();
    if (mUsePlan)
        mProgramWide = ReadProgramWideInputs(*mGlobals); // no module writes them during the block
    // Grouping needs a plan and a grouped runner in the ops; otherwise every module finishes
    // inside its own ProcessPlanned call.
    mDeferGrouped = deferGrouped && mUsePlan && mOps->mRunGroupedModules != nullptr;
    ++mBlocksRendered;

    const RenderOrder& order = CurrentRenderOrder();
    for (int k = 0; k < order.mBeginCount; ++k)
    {
        const int position = order.mBegin[k];
        // The voice modulator is told the current state just before it renders.
        if (position == order.mModulator && mOps != nullptr && mOps->mSetVoiceState != nullptr
            && mModules[position] != nullptr)
            mOps->mSetVoiceState(mModules[position], State());
        if (ProcessOne(position) < 0)
            return -1;
    }
    return 1;
}

// The keyboard, the voice modulator, the envelopes, then the others in layout order, except the
// oscillators, the mixer and the filter, which come last in that order (a slot met twice renders
// at its last position); the VCAs after the grouped modules, in ProcessEnd.
const SyloVoice::RenderOrder& SyloVoice::CurrentRenderOrder()
{
    const int count = mLayout->mCount < MAX_VOICE_MODULES ? mLayout->mCount : MAX_VOICE_MODULES;
    // The cached order is rebuilt only when the layout pointer, the clipped count or the slot
    // contents differ from what it was built for.
    if (mOrder.mLayout == mLayout && mOrder.mCount == count
        && std::memcmp(mOrder.mSlots, mLayout->mSlots, sizeof(mOrder.mSlots)) == 0)
        return mOrder;

    RenderOrder order;
    order.mLayout = mLayout;
    order.mCount = count;
    std::memcpy(order.mSlots, mLayout->mSlots, sizeof(order.mSlots));
    auto begin = [&order](int position) { order.mBegin[order.mBeginCount++] = static_cast<int8_t>(position); };
    const int keyboard = mLayout->PositionOf(kModuleSlot_Keyboard);
    if (keyboard >= 0)
        begin(keyboard);
    const int modulator = mLayout->PositionOf(kModuleSlot_VoiceModulator);
    order.mModulator = static_cast<int8_t>(modulator);
    if (modulator >= 0)
        begin(modulator);
    for (int i = 0; i < count; ++i)
        if (IsEnvelopeSlot(mLayout->mSlots[i]))
            begin(i);
    // Each special slot keeps the last position seen, so a repeated special slot renders once, at
    // its later place.
    int special[kSpecialCount] = {-1, -1, -1, -1, -1};
    for (int i = 0; i < count; ++i)
    {
        const int moduleSlot = mLayout->mSlots[i];
        if (moduleSlot == kModuleSlot_Keyboard || moduleSlot == kModuleSlot_VoiceModulator || IsEnvelopeSlot(moduleSlot)
            || IsVcaSlot(moduleSlot))
            continue;
        bool isSpecial = false;
        for (int s = 0; s < kSpecialCount; ++s)
            if (kSpecialSlots[s] == moduleSlot)
            {
                special[s] = i;
                isSpecial = true;
            }
        if (!isSpecial)
            begin(i);
    }
    // For slots [a special one, a plain module, keyboard, an envelope, a VCA], the begin order is
    // positions 2, 3, 1, 0 and the end order is 4.
    for (int s = 0; s < kSpecialCount; ++s)
        if (special[s] >= 0)
            begin(special[s]);
    for (int i = 0; i < count; ++i)
        if (IsVcaSlot(mLayout->mSlots[i]))
            order.mEnd[order.mEndCount++] = static_cast<int8_t>(i);
    order.mEnvelope1 = static_cast<int8_t>(mLayout->PositionOf(kModuleSlot_Envelope1));
    mOrder = order;
    return mOrder;
}

int SyloVoice::ProcessEnd()
{
    return PrepareEnd(false) < 0 ? -1 : FinishEnd();
}

int SyloVoice::PrepareEnd(bool deferGrouped)
{
    if (mPlan.mPendingPosition >= 0)
    {
        // Not run with a group: on its own.
        SyloVoice* self = this;
        mOps->mRunGroupedModules(&self, 1);
        if (mGlobals->mErrorState != 0)
            return -1;
    }
    const int state = mBlockState;
    if (state == kVoiceState_PRE_START)
        SetRamp(kRampStop);
    // A lone VCA can leave its loop to a group: it is finished in FinishEnd, in the voice's turn.
    const RenderOrder& order = CurrentRenderOrder();
    // Replaces the begin-stage value of mDeferGrouped; the end stage defers only with exactly one
    // VCA, a plan and a grouped end op.
    mDeferGrouped = deferGrouped && mUsePlan && order.mEndCount == 1 && mOps->mFinishGroupedEnd != nullptr;
    // The lone VCA's first part runs now; if its begin function leaves it open, FinishEnd hands it
    // to mFinishGroupedEnd.
    if (mDeferGrouped && ProcessOne(order.mEnd[0]) < 0)
        return -1;
    return 0;
}

int SyloVoice::FinishEnd()
{
    const RenderOrder& order = CurrentRenderOrder();
    if (mDeferGrouped)
    {
        mDeferGrouped = false;
        // A VCA that finished in its first part leaves nothing pending, so only the error check
        // remains.
        if (mPlan.mPendingPosition >= 0)
            mOps->mFinishGroupedEnd(*this);
        if (mGlobals->mErrorState != 0)
            return -1;
    }
    else
    {
        for (int k = 0; k < order.mEndCount; ++k)
            if (ProcessOne(order.mEnd[k]) < 0)
                return -1;
    }

    // Follow-up of the block.
    const bool ended = FirstEnvelopeEnded(order.mEnvelope1);
    switch (State())
    {
    case kVoiceState_NOTE_ON:
        SetState(kVoiceState_PLAYING);
        break;
    case kVoiceState_NOTE_OFF:
        SetState(kVoiceState_RELEASING);
        break;
    case kVoiceState_PRE_START:
        // A PRE_START voice without a deferred start raises an error; with one, it waits in
        // RESTART for the next ProcessBegin.
        if (mDeferredStart != 0)
            SetState(kVoiceState_RESTART);
        else
            mGlobals->RaiseKernelError(kKernelError_ModuleMissing);
        break;
    default:
        break;
    }
    // A mode-5 voice moves to RELEASING once its first envelope ends, even while the note is held,
    // so the next check can take it on in the same block.
    if ((mVoiceFlags & kFlagMode5) != 0 && ended
        && (State() == kVoiceState_PLAYING || State() == kVoiceState_NOTE_ON))
        SetState(kVoiceState_RELEASING);
    // A NOTE_OFF voice whose first envelope has already ended goes to RELEASING and then
    // GOING_IDLE_ASSIGNED within one FinishEnd, with its ramp set to stop and its block count
    // reset.
    if (State() == kVoiceState_RELEASING && ended)
    {
        SetState(kVoiceState_GOING_IDLE_ASSIGNED);
        SetRamp(kRampStop);
        mBlocksRendered = 0;
    }
    return 0;
}
} // namespace Sylo
