/*
 * Sets up the kernel's shared state. The constructor creates the command FIFO and points both
 * voice-mix entries of every slot at one default record and block. PostConstruct needs mGlobals
 * and its program data. It writes the top-module defaults into the live top area, registers this
 * object as kernel and messenger, and sets the top modules' headers. It then takes a resource
 * snapshot as the baseline for the free totals and for every current and reference snapshot.
 * Because that snapshot comes before CreatePrograms, it holds the counts from before programs are
 * created.
 */
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelBase.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/FXMemoryMgr.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelPools.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelRecordFields.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "SharedSources/SyloAssert.h"

#include <cstring>

namespace Sylo
{
KernelBase::KernelBase(AudioThreadIOCommunicator* communicator)
    : mCommandFifo(new DspCommandFifo())
    , mCommunicator(communicator)
{
    for (uint32_t& word : mSlotWord)
        word = kSlotWordAtConstruction;
    mDefaultVoiceMixRecord.InitStandalone(SignalBuffer::kKindAudio);
    for (int s = 0; s < kKernelSlotCount; ++s)
    {
        mVoiceMixBuffers[s][0] = mVoiceMixBuffers[s][1] = &mDefaultVoiceMixRecord;
        mVoiceMixData[s][0] = mVoiceMixData[s][1] = mVoiceMixBlock;
    }
}

KernelBase::~KernelBase() = default;

// The base makes no message and gives null to every caller.
AudioThreadIOMessage* KernelBase::NewMessageToProcessor(uint32_t)
{
    return nullptr;
}

AudioThreadIOMessage* KernelBase::NewTaggedMessage(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint16_t)
{
    return nullptr;
}

void KernelBase::RaiseKernelError(KernelErrorPair pair)
{
    // Without globals, a kernel error only asserts.
    if (mGlobals)
        mGlobals->RaiseKernelError(pair);
    else
        SYLO_ASSERT(0);
}

ResourceSnapshot KernelBase::TakeResourceSnapshot() const
{
    // Zeroed, so any count whose pool is absent stays 0. Index 0 is free audio buffers, 1 is free
    // control buffers, and from 2 on come the module pools in order.
    ResourceSnapshot snapshot = {};
    if (mBufferPool)
    {
        snapshot.mCounts[0] = static_cast<uint16_t>(mBufferPool->AudioFreeCount());
        snapshot.mCounts[1] = static_cast<uint16_t>(mBufferPool->ControlFreeCount());
    }
    if (mPools)
        for (int p = 0; p < kModulePoolCount; ++p)
            snapshot.mCounts[2 + p] = static_cast<uint16_t>(mPools->FreeCount(p));
    return snapshot;
}

void KernelBase::PostConstruct()
{
    KernelGlobals& globals = *mGlobals;
    // Top-module defaults in the live top area.
    TopArea& live = *globals.mProgramData->mLiveTop;
    // The float's bytes are copied into the record field rather than stored through a float
    // pointer.
    auto writeFloat = [](void* record, int field, float value) { std::memcpy(RecordField(record, field), &value, sizeof(float)); };
    void* levels = live.Record(kModuleSlot_GlobalKernelLevels);
    writeFloat(levels, kLevelsFirstField, 0.0f);
    writeFloat(levels, kLevelsFirstField + 1, 1.0f);
    writeFloat(levels, kLevelsFirstField + 2, 1.0f);
    void* settings = live.Record(kModuleSlot_GlobalKernelSettings);
    // Clears every parameter after the header first; tempo and tuning ratio must be written after
    // this clear or it would wipe them.
    std::memset(RecordField(settings, kFirstParameterField), 0,
                sizeof(GlobalKernelSettingsParameters) - sizeof(ParameterRecordHeader));
    writeFloat(settings, kSettingsTempoField, kDefaultTempo);
    writeFloat(settings, kSettingsTuningRatioField, 1.0f);

    // Points every slot back at the default voice-mix record and block, as the constructor did.
    for (int s = 0; s < kKernelSlotCount; ++s)
    {
        mVoiceMixBuffers[s][0] = mVoiceMixBuffers[s][1] = &mDefaultVoiceMixRecord;
        mVoiceMixData[s][0] = mVoiceMixData[s][1] = mVoiceMixBlock;
    }
    globals.mKernel = this;
    globals.mKernelMessenger = this;
    InitTopModules();

    // The same first snapshot seeds the free totals and every current and reference snapshot.
    const ResourceSnapshot first = TakeResourceSnapshot();
    mFreeTotal = first;
    for (ResourceSnapshot& s : mCurrentSnapshot)
        s = first;
    for (ResourceSnapshot& s : mReferenceSnapshot)
        s = first;

    CreatePrograms();
    for (SustainState& s : mSustain)
        s = SustainState();
    std::memset(mProgramModuleTable, 0, sizeof(mProgramModuleTable));
}

void KernelBase::InitTopModules()
{
    TopArea& live = *mGlobals->mProgramData->mLiveTop;
    for (int slot = kFirstTopModuleSlot; slot < kModuleSlotCount; ++slot)
    {
        const ModuleSlotInfo& info = kModuleSlotTable[slot];
        // Every slot from kFirstTopModuleSlot to the end gets a top-level header with the kind and
        // instance from the slot table.
        live.Header(slot)->Set(mGlobals.get(), info.mKind, info.mInstance, ModuleLevel::kTop, slot, 0);
    }
}

void KernelBase::RebuildRecordHeader(void* record, int moduleSlot, int programSlotNumber, uint32_t instanceBits)
{
    ParameterRecordHeader* header = static_cast<ParameterRecordHeader*>(record);
    // The arriving and leaving counts belong to the live graph, not to the record that was
    // written over it: they are kept, or a module whose record is rewritten (the keyboard-follow
    // curves) would count as feeding nothing and stop rendering.
    instanceBits &= ParameterRecordHeader::kInstanceMask | ParameterRecordHeader::kArrivingMask
                  | ParameterRecordHeader::kLeavingMask;
    const ModuleSlotInfo& info = kModuleSlotTable[moduleSlot];
    header->mGlobals = mGlobals.get();
    // Only the kept instance, arriving and leaving bits stay; the kind from the slot table is
    // placed above them at kKindShift.
    header->mHeaderWord = instanceBits | (static_cast<uint32_t>(info.mKind) << ParameterRecordHeader::kKindShift);
    // OR keeps the record's other flags and only adds the present flag.
    header->mFlags |= ParameterRecordHeader::kFlagPresent;
    header->mLevel = static_cast<uint8_t>(info.mLevel);
    header->mModuleSlot = static_cast<uint8_t>(moduleSlot);
    header->mProgramSlotNumber = static_cast<uint8_t>(programSlotNumber);
}
} // namespace Sylo
