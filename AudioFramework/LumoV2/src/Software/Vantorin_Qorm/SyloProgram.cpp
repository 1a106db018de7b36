/*
 * Builds the product's single program around its module graph and runs the effect chain on the
 * summed voices. Init first writes the record headers of the live and active blocks. It then sets
 * up Distortion, Chorus, Delay and the output stage from the live block's records, and only then
 * calls SoftwareProgram::Init. Pass 1 of ProcessModules sends the voice mix through the three
 * effects and the output stage into mOutputs. Each effect is mixed in by a share that glides
 * towards its switch times its record's mix level. SetEffectOption and OnSetUp write the switches,
 * and mEffectShare carries each share from one block to the next.
 */
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloProgram.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"

#include <cmath>
#include <cstring>

namespace Sylo
{
// The two output buffers stand alone. The output stage is registered with the port store as an
// external module whose two ports are those buffers.
SyloProgram::SyloProgram()
{
    mSingleSlot = true;
    mOutputs[0].InitStandalone(SignalBuffer::kKindAudio);
    mOutputs[1].InitStandalone(SignalBuffer::kKindAudio);
    mSynthOutputPorts[0] = &mOutputs[0];
    mSynthOutputPorts[1] = &mOutputs[1];
    mPortStore->RegisterExternal(&mSynthOutput, mSynthOutputPorts);
    mEmbedded[kModuleSlot_SynthOutput] = &mSynthOutput;
}

void SyloProgram::SetUpModuleHeaders()
{
    GlobalProgramData& data = *mGlobals->mProgramData;
    // Headers go into both the live block and the active copy's block; if both pointers name the
    // same block, it is simply written twice.
    ProgramParameterBlock* blocks[2] = {data.mLiveBlock, data.Active().mBlock};
    // Record headers carry the 1-based slot number, so slot index 0 is written as 1.
    const int programSlotNumber = SlotIndex() + 1;
    for (ProgramParameterBlock* block : blocks)
    {
        for (int slot = 0; slot < kProgramBlockRecordCount; ++slot)
        {
            const ModuleSlotInfo& info = kModuleSlotTable[slot];
            block->Header(slot)->Set(mGlobals, info.mKind, info.mInstance, info.mLevel, slot, programSlotNumber);
        }
        // The Connections record points back at the program that owns the block.
        void* owner = this;
        // Copied bytewise, so the pointer lands at kConnectionsOwnerOffset whatever the alignment
        // of that spot in the record.
        std::memcpy(static_cast<uint8_t*>(block->Record(kModuleSlot_Connections)) + kConnectionsOwnerOffset, &owner,
                    sizeof(owner));
    }
}

void SyloProgram::InitProgramModules()
{
    // Each stage reads its start values from the live block, so the headers must already be set;
    // Init calls SetUpModuleHeaders first for this reason.
    ProgramParameterBlock& block = *LiveBlock();
    struct Stage
    {
        void* mModule;
        ModuleKind mKind;
        int mSlot;
    };
    const Stage stages[] = {
        {&mDistortion, ModuleKind::kDistortion, kModuleSlot_Distortion},
        {&mChorus, ModuleKind::kChorus, kModuleSlot_Chorus},
        {&mDelay, ModuleKind::kDelay, kModuleSlot_Delay},
        {&mSynthOutput, ModuleKind::kSynthOutput, kModuleSlot_SynthOutput},
    };
    for (const Stage& stage : stages)
    {
        SetUpOutputs(mContext, stage.mModule, stage.mKind);
        InitModule(mContext, stage.mModule, stage.mKind, block.Record(stage.mSlot), 0);
    }
    // The output stage writes the program's own two buffers.
    mSynthOutputPorts[0] = &mOutputs[0];
    mSynthOutputPorts[1] = &mOutputs[1];
}

int SyloProgram::Init(void** topModules, SignalBuffer** slotSources)
{
    SetUpModuleHeaders();
    InitProgramModules();
    // The base Init runs last, after the effect chain already exists.
    return SoftwareProgram::Init(topModules, slotSources);
}

void SyloProgram::OnSetUp()
{
    // After a load the effects stay off until their switches are set again.
    for (int e = 0; e < kEffectCount; ++e)
    {
        mEffectSwitch[e] = 0;
        // A share of 0 means each effect fades in from fully dry once its switch is set again.
        mEffectShare[e] = 0.0f;
    }
    ResetArpeggiator();
}

void SyloProgram::ResetArpeggiator()
{
    // Without globals or program data, the arpeggiator gets no record.
    auto* record = mGlobals != nullptr && mGlobals->mProgramData != nullptr
                       ? static_cast<ArpeggioParameters*>(LiveBlock()->Record(kModuleSlot_Arpeggio))
                       : nullptr;
    // The random state runs on from one sequence to the next.
    if (mArpeggio.mHeader.mGlobals == nullptr)
        mArpeggio.Init(mGlobals, record);
    else
        mArpeggio.Reset();
    // Re-pointed on every call, so a reset also picks up the current live record.
    mArpeggio.mHeader.mParameters = record;
}

int SyloProgram::OnRelease()
{
    // The chorus and the delay give their delay blocks back.
    mChorus.Release();
    mDelay.Release();
    return 0;
}

void SyloProgram::GetOutputBuffers(SignalBuffer** left, SignalBuffer** right)
{
    *left = &mOutputs[0];
    *right = &mOutputs[1];
}

void SyloProgram::GetOutputData(float** left, float** right)
{
    *left = mOutputs[0].mData;
    *right = mOutputs[1].mData;
}

void SyloProgram::AddResourceRequest(ResourceRecord&)
{
}

void* SyloProgram::GetModule(int slot)
{
    // The effect chain's modules are the program's own, outside its module graph.
    switch (slot)
    {
    case kModuleSlot_SynthOutput:
        return &mSynthOutput;
    case kModuleSlot_Distortion:
        return &mDistortion;
    case kModuleSlot_Chorus:
        return &mChorus;
    case kModuleSlot_Delay:
        return &mDelay;
    default:
        break;
    }
    // Other slots resolve only at program level. The graph position minus the first program-level
    // position gives the index into mModuleTable. For example, first position 10 and position 13
    // give entry 3. Anything outside the table gives null.
    if (slot < kFirstProgramModuleSlot || slot >= kFirstTopModuleSlot || mModuleTable == nullptr)
        return nullptr;
    const int position = mGraph.PositionOf(slot);
    if (position == kNoPosition)
        return nullptr;
    const int index = position - mGraph.FirstPositionOf(ModuleLevel::kProgram);
    return index >= 0 && index < ConnectionManager::MAX_PROG_MODULES ? mModuleTable[index] : nullptr;
}

bool SyloProgram::SetEffectOption(int option, int value)
{
    // For example, option 0 with value 5 sets the Chorus switch to 1, while option 3 or -1 changes
    // nothing.
    if (option < 0 || option >= kEffectCount)
        return false;
    mEffectSwitch[kOptionToEffect[option]] = value != 0 ? 1 : 0;
    return true;
}

void SyloProgram::RunEffect(int effect, void* module, ModuleKind kind, int slot, int mixField, const float* inLeft,
                            const float* inRight, float* outLeft, float* outRight)
{
    float wetLeft[kKernelBlockSize];
    float wetRight[kKernelBlockSize];
    // The wet signal goes into stack buffers, so the input is never overwritten and the dry signal
    // stays available for the blend.
    ProcessEffectStage(mContext, module, kind, inLeft, inRight, wetLeft, wetRight);
    // An effect that made a NaN or an infinity starts over with silent lines; this block its wet
    // signal is 0 where it was not finite.
    if (!AllFinite(wetLeft, kKernelBlockSize) || !AllFinite(wetRight, kKernelBlockSize))
    {
        ResetModuleState(mContext, module);
        ScrubNonFinite(wetLeft, kKernelBlockSize);
        ScrubNonFinite(wetRight, kKernelBlockSize);
    }
    float mix;
    // The mix level is read bytewise from the effect's own record on every block, so an edit to
    // that field applies from the next block.
    std::memcpy(&mix, RecordField(LiveBlock()->Record(slot), mixField), sizeof(float));
    const float on = static_cast<float>(mEffectSwitch[effect]);
    // A non-finite share or mix counts as 0, so one bad value cannot stay in mEffectShare.
    float share = std::isfinite(mEffectShare[effect]) ? mEffectShare[effect] : 0.0f;
    if (!std::isfinite(mix))
        mix = 0.0f;
    // Switched off, the target is 0 whatever the mix; switched on with a mix of 0.5, the share
    // glides towards 0.5.
    const float target = on * mix;
    const float next = RecursionState(SmoothTowards(share, target, kShareSmoothing));
    // Bitwise comparison: the share counts as settled when one smoothing step leaves it unchanged.
    if (std::memcmp(&next, &share, sizeof(share)) == 0)
    {
        // The share has settled (fully faded out, or at the dry/wet level): every sample mixes
        // at the same share, and the loop needs no chain from one sample to the next.
        const float dry = 1.0f - share;
        const float wet = on * share;
        for (int i = 0; i < kKernelBlockSize; ++i)
        {
            outLeft[i] = dry * inLeft[i] + wet * wetLeft[i];
            outRight[i] = dry * inRight[i] + wet * wetRight[i];
        }
        mEffectShare[effect] = share;
        return;
    }
    // While gliding, the share moves one smoothing step per sample, and the value reached is kept
    // for the next block. The wet term is multiplied by the switch, so with the switch off the wet
    // signal stops at once while the dry gain climbs back from 1 - share.
    for (int i = 0; i < kKernelBlockSize; ++i)
    {
        share = RecursionState(SmoothTowards(share, target, kShareSmoothing));
        outLeft[i] = (1.0f - share) * inLeft[i] + on * share * wetLeft[i];
        outRight[i] = (1.0f - share) * inRight[i] + on * share * wetRight[i];
    }
    mEffectShare[effect] = share;
}

void SyloProgram::ProcessModules(int pass, SignalBuffer** slotSources, const VoiceMixPair& mix)
{
    if (pass == 0)
    {
        Program::ProcessModules(0, slotSources, mix);
        return;
    }
    // Pass 1 does nothing until the program is set up and both voice-mix channels exist; any other
    // pass number is ignored.
    if (pass != 1 || !IsSetUp() || mix.mData[0] == nullptr || mix.mData[1] == nullptr)
        return;
    // Two stereo scratch pairs are used in turn. Distortion writes A, Chorus writes B, Delay
    // writes A again, and the output stage reads A into mOutputs.
    float stageA[2][kKernelBlockSize];
    float stageB[2][kKernelBlockSize];
    RunEffect(kEffect_Distortion, &mDistortion, ModuleKind::kDistortion, kModuleSlot_Distortion, 7, mix.mData[0], mix.mData[1], stageA[0], stageA[1]);
    RunEffect(kEffect_Chorus, &mChorus, ModuleKind::kChorus, kModuleSlot_Chorus, 5, stageA[0], stageA[1], stageB[0], stageB[1]);
    RunEffect(kEffect_Delay, &mDelay, ModuleKind::kDelay, kModuleSlot_Delay, 16, stageB[0], stageB[1], stageA[0], stageA[1]);
    ProcessEffectStage(mContext, &mSynthOutput, ModuleKind::kSynthOutput, stageA[0], stageA[1], mOutputs[0].mData,
                       mOutputs[1].mData);
    // The same non-finite guard as in RunEffect covers the output stage.
    if (!AllFinite(mOutputs[0].mData, kKernelBlockSize) || !AllFinite(mOutputs[1].mData, kKernelBlockSize))
    {
        ResetModuleState(mContext, &mSynthOutput);
        ScrubNonFinite(mOutputs[0].mData, kKernelBlockSize);
        ScrubNonFinite(mOutputs[1].mData, kKernelBlockSize);
    }
    // The fade step runs last, on the final output buffers.
    ApplyFadeStep(mOutputs[0].mData, mOutputs[1].mData);
}
} // namespace Sylo
