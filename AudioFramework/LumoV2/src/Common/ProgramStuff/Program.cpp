/*
 * Builds, runs and tears down a program's program-level modules. Attach stores the slot index and
 * the kernel's stores. SoftwareProgram::Init sorts the connection list inside the live parameter
 * block, builds the graph and writes each record's arriving and leaving counts; Program::Init then
 * takes the modules, appends the top modules to the module table and connects the buffers.
 * ProcessModules runs, pass by pass, the modules whose record carries that pass number, and
 * applies the fade after pass 1. Reset returns the modules and clears the graph, and the released,
 * set-up and fading bits of the program word decide which calls act.
 */
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/Program.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelPools.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "SharedSources/SyloAssert.h"

#include <cstring>

namespace Sylo
{
namespace
{
// Adds delta to one 6-bit count of the header word and clamps the result to 0-63, so it never
// spills into the next field. Example: a leaving count of 3 (bits 6-11 holding 0x0C0) plus 1 gives
// 4, written back as 0x100; a count already at 63 stays 63.
void AddToCount(ParameterRecordHeader* header, uint32_t mask, int shift, int delta)
{
    const int value = static_cast<int>((header->mHeaderWord & mask) >> shift) + delta;
    const uint32_t clamped = static_cast<uint32_t>(value < 0 ? 0 : (value > 63 ? 63 : value));
    header->mHeaderWord = (header->mHeaderWord & ~mask) | (clamped << shift);
}
} // namespace

// A new program has slot index 15 (none) and is released but not set up, so Reset and
// ProcessModules do nothing until Init succeeds.
Program::Program()
    : mProgramWord(kFlag_Released | static_cast<uint32_t>(kNoSlotIndex))
    , mPortStore(new ModulePortStore())
{
    mContext.mPorts = mPortStore.get();
}

Program::~Program() = default;

// SetSlotIndex keeps only the low 4 bits, so an index of 16 becomes 0. OnAttach runs last so the
// hook sees every stored pointer.
void Program::Attach(int slotIndex, Voice** voices, void** moduleTable, void** topModuleCopy, void** kernelTopModules,
                     KernelGlobals* globals, KernelPools* pools, AnalogBufferPool* buffers)
{
    SetSlotIndex(slotIndex);
    mVoices = voices;
    mModuleTable = moduleTable;
    mTopModuleCopy = topModuleCopy;
    mKernelTopModules = kernelTopModules;
    mGlobals = globals;
    mPools = pools;
    mContext.mGlobals = globals;
    mContext.mPools = pools;
    mContext.mBuffers = buffers;
    mPortStore->SetPools(pools);
    OnAttach();
}

ProgramParameterBlock* Program::LiveBlock() const
{
    return mGlobals != nullptr && mGlobals->mProgramData != nullptr ? mGlobals->mProgramData->mLiveBlock : nullptr;
}

ModuleSetRef Program::ProgramModules(SignalBuffer** slotSources)
{
    ModuleSetRef set;
    set.mModules = mModuleTable;
    set.mCapacity = ConnectionManager::MAX_PROG_MODULES;
    set.mSources = slotSources;
    set.mLevel = ModuleLevel::kProgram;
    set.mInstance = 0;
    return set;
}

int Program::Init(void** topModules, SignalBuffer** slotSources)
{
    ProgramParameterBlock* block = LiveBlock();
    if (!SYLO_ASSERT(block != nullptr && mModuleTable != nullptr))
        return -1;
    mProgramWord &= ~kFlag_Fading;
    mFadeGain = 1.0f;
    mModulationMsb = mModulationLsb = mFootMsb = mFootLsb = 0;
    mSlotSources = slotSources;
    // Clears every entry, including the top modules appended by an earlier Init, before
    // TakeModules fills in the program modules.
    std::memset(mModuleTable, 0, sizeof(void*) * MAX_PROGRAM_MODULE_TABLE);
    // The program's modules and buffers change: whatever voices compiled from the graph is stale.
    mGraph.Touch();

    ModuleSetRef set = ProgramModules(slotSources);
    if (TakeModules(mContext, mGraph, set, *block, mEmbedded) != 0)
    {
        mGlobals->RaiseKernelError(kKernelError_ProgramModulesUnavailable);
        return -1;
    }
    // The top modules of the list follow the program's modules (the list stays empty here).
    int next = mGraph.ProgramModuleCount();
    // The top-module copy gets each entry up to and including the first null, which ends the list.
    // The table's last entry is never filled: with 12 program modules, five top modules land at
    // entries 12-16 and entry 17 stays null.
    for (int i = 0; i < kTopModuleCount; ++i)
    {
        void* top = topModules != nullptr ? topModules[i] : nullptr;
        if (mTopModuleCopy != nullptr)
            mTopModuleCopy[i] = top;
        if (top == nullptr)
            break;
        if (next < MAX_PROGRAM_MODULE_TABLE - 1)
            mModuleTable[next++] = top;
    }
    if (ConnectBuffers(mContext, mGraph, set, nullptr) != 0)
    {
        mGlobals->RaiseKernelError(kKernelError_ProgramBuffersUnavailable);
        return -1;
    }
    OnSetUp();
    // If OnSetUp or an earlier step left a kernel error, the flags stay as they were and the
    // program is not marked set up, but 0 is still returned.
    if (mGlobals->mErrorState == 0)
    {
        mProgramWord = (mProgramWord | kFlag_SetUp) & ~kFlag_Released;
        ResetKeyEventList();
    }
    return 0;
}

void Program::Reset()
{
    if (!IsSetUp())
        return;
    OnRelease();
    ModuleSetRef set = ProgramModules(mSlotSources);
    const int count = mGraph.ProgramModuleCount();
    // Only the graph's program modules are released; the top modules appended after them are just
    // dropped from the table by the memset below.
    for (int i = 0; i < count && i < ConnectionManager::MAX_PROG_MODULES; ++i)
    {
        void* module = mModuleTable[i];
        if (module == nullptr)
            continue;
        ReleaseModule(mContext, module);
        // An error raised while releasing stops the teardown at once: the remaining modules stay
        // in the table and the flags do not change.
        if (mGlobals != nullptr && mGlobals->mErrorState != 0)
            return;
        bool embedded = false;
        // Modules held in mEmbedded do not come from the pools, so they are not handed back to
        // them.
        for (void* e : mEmbedded)
            embedded = embedded || e == module;
        if (!embedded && mPools != nullptr)
            mPools->Release(module);
        mModuleTable[i] = nullptr;
    }
    (void)set;
    std::memset(mModuleTable, 0, sizeof(void*) * MAX_PROGRAM_MODULE_TABLE);
    mGraph.Clear();
    ResetKeyEventList();
    mProgramWord = (mProgramWord & ~(kFlag_SetUp | kFlag_Fading)) | kFlag_Released;
}

void Program::EndFade()
{
    mProgramWord &= ~kFlag_Fading;
    mFadeGain = 1.0f;
}

void Program::ApplyFadeStep(float* left, float* right)
{
    if (!IsFading())
        return;
    float gain = mFadeGain;
    // The gain falls before each sample. From 1.0, the first sample is scaled by 127/128; after
    // 128 samples the gain is 0, and it stays there until EndFade.
    for (int i = 0; i < kKernelBlockSize; ++i)
    {
        gain -= kFadeStep;
        if (gain < 0.0f)
            gain = 0.0f;
        left[i] *= gain;
        // With a mono output both pointers name the same block, which must be scaled only once.
        if (right != left)
            right[i] *= gain;
    }
    mFadeGain = gain;
}

void Program::ProcessModules(int pass, SignalBuffer** slotSources, const VoiceMixPair&)
{
    ProgramParameterBlock* block = LiveBlock();
    if (block == nullptr || !IsSetUp())
        return;
    // Graph positions, starting from the first program-level one, map to table entry i, the order
    // in which TakeModules filled the table.
    const int first = mGraph.FirstPositionOf(ModuleLevel::kProgram);
    const int count = mGraph.ProgramModuleCount();
    ModulationContext modulation;
    for (int i = 0; i < count && i < ConnectionManager::MAX_PROG_MODULES; ++i)
    {
        const int slot = mGraph.SlotAt(first + i);
        const ParameterRecordHeader* record = block->Header(slot);
        // Each record's flag byte holds a pass number, so a module runs only in the pass that
        // matches it.
        if (record == nullptr || record->PassNumber() != pass)
            continue;
        void* module = mModuleTable[i];
        if (module == nullptr)
        {
            // A listed module with no instance ends this pass: the modules after it do not run and
            // the fade is skipped.
            mGlobals->RaiseKernelError(kKernelError_ProgramModuleMissing);
            return;
        }
        ModuleInputs inputs;
        PrepareInputs(mGraph, slot, slotSources, modulation, inputs);
        ModuleOutputs outputs;
        FillModuleOutputs(mContext, module, outputs);
        const ModuleKind kind = KindOf(module);
        ProcessModule(mContext, module, inputs, outputs);
        // A module that made a NaN or an infinity starts over, and the values it gave are 0: one
        // bad block instead of a program that stays silent or NaN for good.
        if (!ModuleOutputsFinite(kind, outputs))
        {
            ResetModuleState(mContext, module);
            ScrubModuleOutputs(kind, outputs);
        }
    }
    // The fade comes after pass 1's modules so that it scales what they wrote to the output.
    if (pass == 1)
    {
        float* left = nullptr;
        float* right = nullptr;
        GetOutputData(&left, &right);
        if (left != nullptr && right != nullptr)
            ApplyFadeStep(left, right);
    }
}

void Program::SetKeyTrigger(int on)
{
    void* module = GetModule(kModuleSlot_KeyTrigg);
    // The kind is checked first, so a module of another kind in that slot is never written to as a
    // KeyTrigg.
    if (module != nullptr && KindOf(module) == ModuleKind::kKeyTrigg)
        static_cast<KeyTriggModule*>(module)->mTrigger = on != 0 ? 1.0f : 0.0f;
}

bool CountModuleConnections(KernelGlobals* globals, ProgramParameterBlock& block, const ConnectionManager& graph)
{
    // Every connection is checked before any count is written, so a bad slot leaves all records'
    // counts untouched.
    for (int i = 0; i < graph.ConnectionCount(); ++i)
    {
        const Connection& c = graph.At(i);
        if (c.DestinationSlot() >= kProgramBlockRecordCount || c.SourceSlot() >= kModuleSlotCount)
        {
            if (globals != nullptr)
                globals->RaiseKernelError(kKernelError_ConnectionSlotOutOfRange);
            return false;
        }
    }
    for (int i = 0; i < graph.ConnectionCount(); ++i)
    {
        const Connection& c = graph.At(i);
        // Counts add to whatever the headers already hold; ParameterRecordHeader::Set is what
        // zeroes them. Destinations must be block slots 0-26. Sources may be top slots 27-31, but
        // their records are not in this block and get no leaving count.
        AddToCount(block.Header(c.DestinationSlot()), ParameterRecordHeader::kArrivingMask, 0, 1);
        if (c.SourceSlot() < kProgramBlockRecordCount)
            AddToCount(block.Header(c.SourceSlot()), ParameterRecordHeader::kLeavingMask, ParameterRecordHeader::kLeavingShift, 1);
    }
    return true;
}

int SoftwareProgram::SetUpConnections()
{
    ProgramParameterBlock* block = LiveBlock();
    if (block == nullptr)
        return -1;
    // n must lie between 0 and MAX_CONNECTIONS_PER_VOICE - 1; any other value fails before the
    // block is touched.
    const int n = GetNumConnectionsPerVoice();
    if (!SYLO_ASSERT(n>=0 && n<MAX_CONNECTIONS_PER_VOICE))
        return -1;
    ConnectionsParameters* record = static_cast<ConnectionsParameters*>(block->Record(kModuleSlot_Connections));
    Connection* list = reinterpret_cast<Connection*>(record->mConnections);
    // The list is sorted in place in the live block before the graph takes it, so the graph and
    // the stored record share one order.
    SortConnections(list, n);
    mGraph.SetSingleSlot(mSingleSlot);
    mGraph.Attach(list, n);
    mGraph.BuildModuleGraph(nullptr, SlotIndex());
    if (!CountModuleConnections(mGlobals, *block, mGraph))
        return -1;
    return 0;
}

int SoftwareProgram::Init(void** topModules, SignalBuffer** slotSources)
{
    // Connections come first because Program::Init reads the graph's module count and connects
    // buffers through the graph.
    if (SetUpConnections() != 0)
        return -1;
    return Program::Init(topModules, slotSources);
}
} // namespace Sylo
