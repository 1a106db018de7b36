/*
 * Instantiates and maintains one level of a program's module graph at run time. Modules come from
 * their kind pools or from the embedded table. They go into a table indexed by render position
 * relative to the level's first position. Each output port that feeds connections gets a signal
 * buffer whose low 16 flag bits count the connections sharing it, and each connection's source
 * buffer is recorded by connection index. A live graph change needs GraphSnapshot::Take before the
 * ConnectionManager changes, then MoveModules and per-connection attach or detach; PrepareInputs
 * reads the recorded sources to fill one module's inputs.
 */
#include "AudioFramework/LumoV2/src/Common/Connections/ModuleGraphRuntime.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelPools.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ProgramParameterBlock.h"
#include "SharedSources/SyloAssert.h"

#include <cstring>

namespace Sylo
{
namespace
{
int LevelIndex(ModuleLevel level)
{
    return static_cast<int>(level);
}

int LevelCount(const ConnectionManager& graph, ModuleLevel level)
{
    switch (level)
    {
    case ModuleLevel::kVoice: return graph.VoiceModuleCount();
    case ModuleLevel::kProgram: return graph.ProgramModuleCount();
    // Any level other than voice and program counts as the top level.
    default: return graph.TopModuleCount();
    }
}

bool IsEmbedded(EmbeddedModules embedded, int slot, const void* module)
{
    // A module counts as embedded only when this slot's own entry is that module; a null table or
    // an out-of-range slot gives false.
    return embedded != nullptr && slot >= 0 && slot < kModuleSlotCount && embedded[slot] == module;
}

void AddUser(SignalBuffer* buffer)
{
    const int32_t users = buffer->Users() + 1;
    // Only the low 16 user-count bits change; the kind, free and pool bits above them are kept.
    buffer->mFlags = (buffer->mFlags & ~SignalBuffer::kUserMask) | (users & SignalBuffer::kUserMask);
}

void RaiseError(ModuleContext& context, KernelErrorPair pair)
{
    // Without globals the error is dropped and only the caller's own -1 reports the failure.
    if (context.mGlobals != nullptr)
        context.mGlobals->RaiseKernelError(pair);
}

// Takes one module for a slot, sets its outputs up and initialises it from its live record.
void* TakeModule(ModuleContext& context, int slot, const ModuleSetRef& set, ProgramParameterBlock& liveBlock,
                 EmbeddedModules embedded)
{
    const ModuleKind kind = kModuleSlotTable[slot].mKind;
    void* module = nullptr;
    // Kinds with a pool (index >= 0) come from the kind pools; the rest must already be in the
    // embedded table at this slot, and a null entry there fails the take.
    if (ModulePoolForKind(kind) >= 0)
        module = context.mPools != nullptr ? context.mPools->AllocateForKind(kind) : nullptr;
    else if (embedded != nullptr)
        module = embedded[slot];
    if (module == nullptr)
        return nullptr;
    SetUpOutputs(context, module, kind);
    // Voice modules take the set's voice index as their instance; other levels use the instance
    // fixed for the slot in the slot table.
    const int instance = set.mLevel == ModuleLevel::kVoice ? set.mInstance : kModuleSlotTable[slot].mInstance;
    InitModule(context, module, kind, liveBlock.Record(slot), instance);
    return module;
}

// A port's buffer for one more connection: the existing pool buffer or a new one.
SignalBuffer* PortBuffer(ModuleContext& context, void* module, int port, bool& allocatedAudio, bool& failed)
{
    // failed is cleared here but allocatedAudio is written only when a new buffer is requested, so
    // callers set it to false beforehand.
    failed = false;
    SignalBuffer** table = GetOutputTable(context, module);
    const ModuleKind kind = KindOf(module);
    if (table == nullptr || !SYLO_ASSERT(port < ModuleOutputCount(kind)))
    {
        failed = true;
        return nullptr;
    }
    SignalBuffer* buffer = table[port];
    // A port already holding a pool buffer shares it with one more user and no allocation; a null
    // entry or a buffer without the pool bit is replaced by a fresh pool buffer.
    if (buffer != nullptr && buffer->InPool())
    {
        AddUser(buffer);
        return buffer;
    }
    allocatedAudio = IsAudioRatePort(kind, port);
    buffer = context.mBuffers == nullptr ? nullptr
           : allocatedAudio              ? context.mBuffers->AllocateAudio()
                                         : context.mBuffers->AllocateControl();
    if (buffer == nullptr)
    {
        failed = true;
        return nullptr;
    }
    // The new buffer starts with exactly one user, the connection asking for it.
    buffer->mFlags = (buffer->mFlags & ~SignalBuffer::kUserMask) | 1;
    // A gate is 0 or 1 already: read unipolar it stays as it is, so that a closed gate reads 0
    // and the gate falls (with the offset of 0.5 a closed gate would read 0.5 and never close).
    if (ModuleOutputPortType(kind, port) == kPortType_Gate)
        buffer->mOffset = 0.0f;
    // Storing it in the output table lets the next connection from this port find and share it.
    table[port] = buffer;
    return buffer;
}
} // namespace

void* ModuleOfSlot(const ConnectionManager& graph, const ModuleSetRef& set, int slot)
{
    // Slots of another level have no entry in this set's table.
    if (slot < 0 || slot >= kModuleSlotCount || ModuleLevelOfSlot(slot) != set.mLevel)
        return nullptr;
    const int position = graph.PositionOf(slot);
    if (position == kNoPosition)
        return nullptr;
    // Positions run across all levels while the table is relative: with the level starting at
    // position 5, a slot at position 7 is entry 2.
    const int index = position - graph.FirstPositionOf(set.mLevel);
    if (index < 0 || index >= set.mCapacity)
        return nullptr;
    return set.mModules[index];
}

int TakeModules(ModuleContext& context, const ConnectionManager& graph, ModuleSetRef& set, ProgramParameterBlock& liveBlock,
                EmbeddedModules embedded)
{
    const int first = graph.FirstPositionOf(set.mLevel);
    const int count = LevelCount(graph, set.mLevel);
    for (int i = 0; i < count; ++i)
    {
        if (!SYLO_ASSERT(i < set.mCapacity))
            return -1;
        // Entry i is filled from the slot at render position first + i, so the table ends up in
        // render order.
        void* module = TakeModule(context, graph.SlotAt(first + i), set, liveBlock, embedded);
        if (module == nullptr)
            return -1;
        set.mModules[i] = module;
    }
    return 0;
}

int ConnectBuffers(ModuleContext& context, const ConnectionManager& graph, ModuleSetRef& set,
                   SignalBuffer* const* otherLevelSources)
{
    // mSources is indexed by connection index, the same indexing otherLevelSources uses.
    for (int i = 0; i < graph.ConnectionCount(); ++i)
    {
        const Connection& c = graph.At(i);
        const int source = c.SourceSlot();
        // Sources in another level, or beyond the slot range, are not this set's to allocate; the
        // entry is copied from otherLevelSources or, without it, left as it was.
        if (source >= kModuleSlotCount || ModuleLevelOfSlot(source) != set.mLevel)
        {
            set.mSources[i] = otherLevelSources != nullptr ? otherLevelSources[i] : set.mSources[i];
            continue;
        }
        void* module = ModuleOfSlot(graph, set, source);
        if (module == nullptr)
        {
            RaiseError(context, kKernelError_SourceModuleMissing);
            return -1;
        }
        // audio stays false unless PortBuffer reached the allocation, and it selects which of the
        // two buffer errors is raised.
        bool audio = false;
        bool failed = false;
        SignalBuffer* buffer = PortBuffer(context, module, c.SourcePort(), audio, failed);
        if (failed)
        {
            RaiseError(context, audio ? kKernelError_AudioSourceBuffer : kKernelError_ControlSourceBuffer);
            return -1;
        }
        set.mSources[i] = buffer;
    }
    return 0;
}

void ReleaseModules(ModuleContext& context, const ConnectionManager&, ModuleSetRef& set, EmbeddedModules embedded)
{
    for (int i = 0; i < set.mCapacity; ++i)
    {
        void* module = set.mModules[i];
        if (module == nullptr)
            continue;
        ReleaseModule(context, module);
        bool isEmbedded = false;
        // An embedded module goes through ReleaseModule but is not given back to a pool; the
        // search compares against every slot's entry, not only the module's own slot.
        for (int s = 0; s < kModuleSlotCount && embedded != nullptr; ++s)
            isEmbedded = isEmbedded || embedded[s] == module;
        if (!isEmbedded && context.mPools != nullptr)
            context.mPools->Release(module);
        set.mModules[i] = nullptr;
    }
    // All MAX_CONNECTIONS_PER_VOICE entries become null, including those copied from other levels.
    if (set.mSources != nullptr)
        std::memset(set.mSources, 0, sizeof(SignalBuffer*) * MAX_CONNECTIONS_PER_VOICE);
}

namespace
{
// A source's own value for a block: its value lane, or the block mean of an audio buffer.
float SourceValue(const SignalBuffer& source)
{
    return source.Kind() == SignalBuffer::kKindAudio ? BlockMean(source) : source.mData[0];
}
} // namespace

void PrepareInputs(const ConnectionManager& graph, int slot, SignalBuffer* const* sources,
                   const ModulationContext& modulation, ModuleInputs& inputs)
{
    // Inputs start from their defaults, and a slot with no connections returns with them.
    inputs = ModuleInputs();
    const int first = graph.FirstConnectionOf(slot);
    if (first == kNoConnection)
        return;
    // Inputs past kMaxInputs are dropped along with their connections.
    int span = graph.InputSpanOf(slot);
    if (span > ModuleInputs::kMaxInputs)
        span = ModuleInputs::kMaxInputs;
    // A slot's connections are contiguous from first and grouped by input: with counts {2, 0, 1}
    // input 0 reads connections first and first+1, input 1 none, input 2 first+2; index advances
    // only in the inner loop to follow this.
    const uint8_t* counts = graph.InputCountsOf(slot);
    float lanes[kMaxModuleInputs][kModulationLanes];
    SumModulation(&graph.At(first), sources + first, counts, span, lanes, false, modulation);
    int index = first;
    for (int input = 0; input < span; ++input)
    {
        inputs.mValue[input] = lanes[input][0];
        inputs.mConnections[input] = counts[input];
        bool anyOn = false;
        // With no connections allOn starts false, so an unconnected input is never all-on, and
        // anyOn stays false too.
        bool allOn = counts[input] > 0;
        for (int k = 0; k < counts[input]; ++k, ++index)
        {
            const SignalBuffer* source = sources[index];
            // A connection is on when its source value is above 0; a missing source counts as off.
            const bool on = source != nullptr && SourceValue(*source) > 0.0f;
            anyOn = anyOn || on;
            allOn = allOn && on;
            // Only the first audio-rate source of an input is passed through as a block, scaled by
            // that connection's amount A.
            if (inputs.mAudio[input] == nullptr && source != nullptr && source->Kind() == SignalBuffer::kKindAudio)
            {
                inputs.mAudio[input] = source->mData;
                inputs.mAudioGain[input] = static_cast<float>(graph.At(index).mAmountA) * kConnectionAmountScale;
            }
        }
        inputs.mGateAnyOn[input] = anyOn;
        inputs.mGateAllOn[input] = allOn;
    }
}

void GraphSnapshot::Take(const ConnectionManager& graph)
{
    // Must be taken before the ConnectionManager changes, since MoveModules reads the old
    // positions only from here.
    for (int s = 0; s < kModuleSlotCount; ++s)
        mPosition[s] = static_cast<uint8_t>(graph.PositionOf(s));
    // Three levels, indexed by the ModuleLevel value as LevelIndex does.
    for (int l = 0; l < 3; ++l)
        mFirstPosition[l] = graph.FirstPositionOf(static_cast<ModuleLevel>(l));
}

int MoveModules(ModuleContext& context, const GraphSnapshot& before, const ConnectionManager& graph, ModuleSetRef& set,
                ProgramParameterBlock& liveBlock, EmbeddedModules embedded)
{
    // moved is the new table, indexed by new relative position and built apart from set.mModules,
    // so old and new positions may overlap.
    void* moved[kModuleSlotCount] = {};
    const int oldFirst = before.mFirstPosition[LevelIndex(set.mLevel)];
    const int newFirst = graph.FirstPositionOf(set.mLevel);
    int result = 0;
    for (int slot = 0; slot < kModuleSlotCount; ++slot)
    {
        if (ModuleLevelOfSlot(slot) != set.mLevel || before.mPosition[slot] == kNoPosition)
            continue;
        const int oldIndex = before.mPosition[slot] - oldFirst;
        if (oldIndex < 0 || oldIndex >= set.mCapacity)
            continue;
        void* module = set.mModules[oldIndex];
        // Each old entry is cleared as it is read, so each module is moved or released once.
        set.mModules[oldIndex] = nullptr;
        if (module == nullptr)
            continue;
        const int newPosition = graph.PositionOf(slot);
        // A slot still in the graph keeps its module at its new relative position; a slot that
        // left is released and, unless it is its embedded module, returned to its pool.
        if (newPosition != kNoPosition && newPosition - newFirst < set.mCapacity)
        {
            moved[newPosition - newFirst] = module;
            continue;
        }
        ReleaseModule(context, module);
        if (!IsEmbedded(embedded, slot, module) && context.mPools != nullptr)
            context.mPools->Release(module);
    }
    // Empty positions are slots that joined and get a fresh module; a failure sets the result to
    // -1, but the loop goes on and fills the other slots.
    const int count = LevelCount(graph, set.mLevel);
    for (int i = 0; i < count && i < set.mCapacity; ++i)
    {
        if (moved[i] == nullptr)
        {
            moved[i] = TakeModule(context, graph.SlotAt(newFirst + i), set, liveBlock, embedded);
            if (moved[i] == nullptr)
                result = -1;
        }
    }
    for (int i = 0; i < set.mCapacity; ++i)
        set.mModules[i] = i < kModuleSlotCount ? moved[i] : nullptr;
    return result;
}

int AttachConnectionSource(ModuleContext& context, const ConnectionManager& graph, ModuleSetRef& set, int index)
{
    const Connection& c = graph.At(index);
    void* module = ModuleOfSlot(graph, set, c.SourceSlot());
    // Unlike ConnectBuffers, no kernel error is raised here; the caller gets only -1.
    if (module == nullptr)
        return -1;
    bool audio = false;
    bool failed = false;
    SignalBuffer* buffer = PortBuffer(context, module, c.SourcePort(), audio, failed);
    if (failed)
        return -1;
    set.mSources[index] = buffer;
    return 0;
}

void DetachConnectionSource(ModuleContext& context, ModuleSetRef&, const Connection& removed, SignalBuffer* source,
                            void* sourceModule)
{
    // Only pool buffers carry a user count; a buffer outside the pools is left untouched.
    if (source == nullptr || !source->InPool())
        return;
    const int32_t users = source->Users();
    // With other users left, the count drops by one and the buffer stays on the port.
    if (users > 1)
    {
        source->mFlags = (source->mFlags & ~SignalBuffer::kUserMask) | (users - 1);
        return;
    }
    // Last user: the count is cleared before the buffer goes back to the pool.
    source->mFlags &= ~SignalBuffer::kUserMask;
    if (sourceModule != nullptr)
    {
        SignalBuffer** table = GetOutputTable(context, sourceModule);
        const int port = removed.SourcePort();
        const ModuleKind kind = KindOf(sourceModule);
        // The port is reset only if it still points at this buffer: audio ports become null and
        // other ports get the shared zero value, so a later PortBuffer takes a fresh buffer for
        // either.
        if (table != nullptr && port < ModuleOutputCount(kind) && table[port] == source)
            table[port] = IsAudioRatePort(kind, port) ? nullptr : SharedZeroValue();
    }
    if (context.mBuffers != nullptr)
        context.mBuffers->Release(source);
}
} // namespace Sylo
