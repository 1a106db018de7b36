/*
 * Collects the controller's edits into two parameter-change lists and hands them to the processor
 * block by block. performEdit writes, under the write lock, into the list at 1 - mReadIndex,
 * finding each parameter's queue through a sorted id-to-index map or appending one;
 * restartComponent resends every controller value through performEdit. SwapParameterChanges
 * empties the list just read and flips mReadIndex, so the edits gathered since then become the
 * read list.
 */
#include "standalonevst3/src/Vst3PluginHandler.h"

#include "SharedSources/SyloAssert.h"

#include <algorithm>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
// One point per parameter and block: every edit lands at sample offset 0.
ParameterChangesBuffer::ParameterChangesBuffer() : mChanges(kReservedQueues, 1)
{
    mIndexMap.reserve(static_cast<size_t>(kReservedQueues));
}

// A binary search over the sorted map: with {(3,0),(7,1)}, id 7 gives 1, and id 5 stops at (7,1)
// and gives -1.
int32 ParameterChangesBuffer::FindQueue(ParamID id) const
{
    auto it = std::lower_bound(mIndexMap.begin(), mIndexMap.end(), id,
                               [](const std::pair<ParamID, int32>& entry, ParamID key) { return entry.first < key; });
    return it != mIndexMap.end() && it->first == id ? it->second : -1;
}

// Inserting at the lower bound keeps the map sorted; the id must not be there yet, which
// performEdit ensures by calling this only after FindQueue gave -1.
void ParameterChangesBuffer::InsertQueue(ParamID id, int32 index)
{
    auto it = std::lower_bound(mIndexMap.begin(), mIndexMap.end(), id,
                               [](const std::pair<ParamID, int32>& entry, ParamID key) { return entry.first < key; });
    mIndexMap.insert(it, {id, index});
}

void ParameterChangesBuffer::Clear()
{
    mChanges.Clear();
    // The map is cleared with the list because its indices point at queues of that list.
    mIndexMap.clear();
}

Vst3PluginHandler::Vst3PluginHandler() = default;

tresult PLUGIN_API Vst3PluginHandler::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IComponentHandler::iid))
    {
        addRef();
        *obj = static_cast<IComponentHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API Vst3PluginHandler::addRef()
{
    return static_cast<uint32>(++mRefCount);
}

uint32 PLUGIN_API Vst3PluginHandler::release()
{
    const int32 count = --mRefCount;
    if (count == 0)
        delete this;
    return static_cast<uint32>(count);
}

tresult PLUGIN_API Vst3PluginHandler::performEdit(ParamID id, ParamValue valueNormalized)
{
    const juce::ScopedWriteLock lock(mLock);
    // mReadIndex changes only under this lock, so the half chosen here cannot become the read half
    // during the edit.
    ParameterChangesBuffer& buffer = mBuffers[1 - mReadIndex];
    int32 index = buffer.FindQueue(id);
    IParamValueQueue* queue = nullptr;
    if (index < 0)
    {
        queue = buffer.mChanges.AppendParameterData(id, index);
        if (!SYLO_ASSERT(queue != nullptr))
            return kOutOfMemory;
        buffer.InsertQueue(id, index);
    }
    else
    {
        queue = buffer.mChanges.getParameterData(index);
    }
    int32 pointIndex = 0;
    if (!SYLO_ASSERT(queue != nullptr && queue->addPoint(0, valueNormalized, pointIndex) == kResultOk))
        return kResultFalse;
    return kResultOk;
}

tresult PLUGIN_API Vst3PluginHandler::restartComponent(int32 flags)
{
    if (flags == kMidiCCAssignmentChanged)
        return kResultOk;
    if (flags != kParamValuesChanged)
        return kResultFalse;
    IEditController* controller = mController.load();
    if (controller == nullptr)
        return kResultFalse;
    // Each edit takes the lock on its own: holding it across the controller's calls would order
    // it before any lock of the controller's, against writers that hold that one first.
    const int32 count = controller->getParameterCount();
    for (int32 i = 0; i < count; ++i)
    {
        ParameterInfo info{};
        if (!SYLO_ASSERT(controller->getParameterInfo(i, info) == Steinberg::kResultOk))
            continue;
        const ParamValue value = controller->getParamNormalized(info.id);
        SYLO_ASSERT(performEdit(info.id, value) == Steinberg::kResultOk);
    }
    return kResultOk;
}

bool Vst3PluginHandler::SwapParameterChanges()
{
    // Only tried, so the audio thread never waits for a writer.
    if (!mLock.tryEnterWrite())
        return false;
    // The list the processor read in the last block is emptied before it becomes the one writers
    // fill.
    mBuffers[mReadIndex].Clear();
    mReadIndex = 1 - mReadIndex;
    mLock.exitWrite();
    return true;
}
} // namespace Sylo
