/*
 * Implements the fixed-capacity process-call objects. A parameter queue keeps its points sorted by
 * sample offset, the change list hands out pre-built queues and reuses them after Clear, and the
 * event list appends only up to its reserved capacity. HostProcessData wires these into one
 * ProcessData with its own channel buffers. Prepare neither clears the lists nor zeroes the
 * buffers, so the caller must do both between calls.
 */
#include "PlatformLayers/vst3/HostSupport.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
namespace
{
// Answers only for Interface and FUnknown, handing back self without an addRef. That suits these
// objects, whose addRef does nothing.
template <class Interface>
tresult QueryOne(const TUID iid, void** obj, Interface* self)
{
    if (FUnknownPrivate::iidEqual(iid, Interface::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
} // namespace

tresult PLUGIN_API HostParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= getPointCount())
        return kResultFalse;
    sampleOffset = mPoints[static_cast<size_t>(index)].mOffset;
    value = mPoints[static_cast<size_t>(index)].mValue;
    return kResultOk;
}

tresult PLUGIN_API HostParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // Points are kept in offset order; a point at an existing offset replaces it.
    auto it = std::lower_bound(mPoints.begin(), mPoints.end(), sampleOffset,
                               [](const Point& p, int32 o) { return p.mOffset < o; });
    // A point at an existing offset is overwritten even when the queue is full. Example: with
    // points at 0 and 64, adding 32 inserts at index 1, and adding 64 again then replaces the
    // value at index 2.
    if (it != mPoints.end() && it->mOffset == sampleOffset)
    {
        it->mValue = value;
        index = static_cast<int32>(it - mPoints.begin());
        return kResultOk;
    }
    // Refusing at capacity keeps insert from reallocating, so filling a queue never allocates. The
    // capacity is the amount reserved at construction or carried over by a copy.
    if (mPoints.size() == mPoints.capacity())
        return kResultFalse;
    it = mPoints.insert(it, Point{sampleOffset, value});
    index = static_cast<int32>(it - mPoints.begin());
    return kResultOk;
}

tresult PLUGIN_API HostParamValueQueue::queryInterface(const TUID iid, void** obj)
{
    return QueryOne<IParamValueQueue>(iid, obj, this);
}

HostParameterChanges::HostParameterChanges(int32 maxParams, int32 pointsPerParam) : mPointsPerParam(pointsPerParam)
{
    // Reserving first lets the emplace_back loop build maxParams queues without moving any, each
    // with room for pointsPerParam points.
    mQueues.reserve(static_cast<size_t>(maxParams));
    for (int32 i = 0; i < maxParams; ++i)
        mQueues.emplace_back(pointsPerParam);
}

void HostParameterChanges::Clear()
{
    for (int32 i = 0; i < mUsed; ++i)
        mQueues[static_cast<size_t>(i)].Clear();
    mUsed = 0;
}

bool HostParameterChanges::AddChange(Vst::ParamID id, int32 sampleOffset, Vst::ParamValue value)
{
    int32 index = 0;
    IParamValueQueue* queue = addParameterData(id, index);
    if (queue == nullptr)
        return false;
    int32 pointIndex = 0;
    // Returns false when no queue is free, or when the queue's points are full and the offset is
    // new.
    return queue->addPoint(sampleOffset, value, pointIndex) == kResultOk;
}

IParamValueQueue* PLUGIN_API HostParameterChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= mUsed)
        return nullptr;
    return &mQueues[static_cast<size_t>(index)];
}

IParamValueQueue* PLUGIN_API HostParameterChanges::addParameterData(const Vst::ParamID& id, int32& index)
{
    // A linear search, so a second change for the same id goes into the queue that id already has.
    for (int32 i = 0; i < mUsed; ++i)
    {
        if (mQueues[static_cast<size_t>(i)].getParameterId() == id)
        {
            index = i;
            return &mQueues[static_cast<size_t>(i)];
        }
    }
    if (mUsed >= static_cast<int32>(mQueues.size()))
        return nullptr;
    index = mUsed++;
    auto& queue = mQueues[static_cast<size_t>(index)];
    queue.Clear();
    queue.SetParamId(id);
    return &queue;
}

IParamValueQueue* HostParameterChanges::AppendParameterData(Vst::ParamID id, int32& index)
{
    if (mUsed >= static_cast<int32>(mQueues.size()))
    {
        try
        {
            // Growing may reallocate mQueues and move every queue, so queue pointers handed out
            // earlier must not be used afterwards.
            mQueues.emplace_back(mPointsPerParam);
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
    }
    index = mUsed++;
    auto& queue = mQueues[static_cast<size_t>(index)];
    queue.Clear();
    queue.SetParamId(id);
    return &queue;
}

tresult PLUGIN_API HostParameterChanges::queryInterface(const TUID iid, void** obj)
{
    return QueryOne<IParameterChanges>(iid, obj, this);
}

bool HostEventList::AddNoteOn(int32 offset, int16 channel, int16 pitch, float velocity)
{
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.sampleOffset = offset;
    e.noteOn.channel = channel;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    e.noteOn.noteId = -1;
    return addEvent(e) == kResultOk;
}

bool HostEventList::AddNoteOff(int32 offset, int16 channel, int16 pitch, float velocity)
{
    Event e{};
    e.type = Event::kNoteOffEvent;
    e.sampleOffset = offset;
    e.noteOff.channel = channel;
    e.noteOff.pitch = pitch;
    e.noteOff.velocity = velocity;
    e.noteOff.noteId = -1;
    return addEvent(e) == kResultOk;
}

tresult PLUGIN_API HostEventList::getEvent(int32 index, Event& e)
{
    if (index < 0 || index >= getEventCount())
        return kResultFalse;
    e = mEvents[static_cast<size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API HostEventList::addEvent(Event& e)
{
    // Compares against mCapacity rather than the vector's own capacity, so push_back never grows
    // past the reserved storage.
    if (static_cast<int32>(mEvents.size()) >= mCapacity)
        return kResultFalse;
    mEvents.push_back(e);
    return kResultOk;
}

tresult PLUGIN_API HostEventList::queryInterface(const TUID iid, void** obj)
{
    return QueryOne<IEventList>(iid, obj, this);
}

HostProcessData::HostProcessData(int32 maxFrames, int32 outputChannels)
    : mStorage(static_cast<size_t>(std::max(maxFrames, 1) * std::max(outputChannels, 1)), 0.0f),
      mMaxFrames(std::max(maxFrames, 1))
{
    // Channel c starts c * mMaxFrames floats into one zeroed block. With 512 frames and 2
    // channels, the block holds 1024 floats and channel 1 starts at 512.
    for (int32 c = 0; c < outputChannels; ++c)
        mChannelPointers.push_back(mStorage.data() + static_cast<size_t>(c) * static_cast<size_t>(mMaxFrames));
    mContext.sampleRate = 44100.0;
    mContext.tempo = 120.0;
    // Only tempo is flagged valid; the other context fields stay zero from value-initialisation
    // and carry no valid flag.
    mContext.state = ProcessContext::kTempoValid;
}

ProcessData& HostProcessData::Prepare(int32 numFrames)
{
    // Clamped to 0..mMaxFrames: with 512 frames, a request of 2000 gives 512 and a request of -5
    // gives 0.
    numFrames = std::min(std::max(numFrames, 0), mMaxFrames);
    mOutputBus.numChannels = NumChannels();
    mOutputBus.silenceFlags = 0;
    mOutputBus.channelBuffers32 = mChannelPointers.data();
    mData.processMode = kRealtime;
    mData.symbolicSampleSize = kSample32;
    mData.numSamples = numFrames;
    mData.numInputs = 0;
    mData.numOutputs = 1;
    mData.inputs = nullptr;
    // The record points at this object's own members, so it stays valid only while this object is
    // neither moved nor destroyed.
    mData.outputs = &mOutputBus;
    mData.inputParameterChanges = &mInputChanges;
    mData.outputParameterChanges = &mOutputChanges;
    mData.inputEvents = &mInputEvents;
    mData.outputEvents = nullptr;
    mData.processContext = &mContext;
    return mData;
}
} // namespace Sylo
