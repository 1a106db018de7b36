#pragma once
// Host-side implementations of the VST3 process-call interfaces: parameter-change queues, event
// lists and a process-data record that owns its buffers. Used by our own hosts and by tests.
// Capacities are fixed at construction, so filling them never allocates.
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <vector>

namespace Sylo
{
class HostParamValueQueue : public Steinberg::Vst::IParamValueQueue
{
public:
    explicit HostParamValueQueue(Steinberg::int32 capacity = 64) { mPoints.reserve(capacity); }
    virtual ~HostParamValueQueue() = default;
    // Copies keep the room for points (a list that grows copies its queues).
    HostParamValueQueue(const HostParamValueQueue& other) { *this = other; }
    HostParamValueQueue& operator=(const HostParamValueQueue& other)
    {
        if (this != &other)
        {
            mParamId = other.mParamId;
            mPoints.reserve(other.mPoints.capacity());
            mPoints = other.mPoints;
        }
        return *this;
    }

    void SetParamId(Steinberg::Vst::ParamID id) { mParamId = id; }
    void Clear() { mPoints.clear(); }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() SMTG_OVERRIDE { return mParamId; }
    Steinberg::int32 PLUGIN_API getPointCount() SMTG_OVERRIDE { return static_cast<Steinberg::int32>(mPoints.size()); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) SMTG_OVERRIDE;

    // Not reference counted: owned by its parameter-change list.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
    struct Point
    {
        Steinberg::int32 mOffset;
        Steinberg::Vst::ParamValue mValue;
    };
    Steinberg::Vst::ParamID mParamId = 0;
    std::vector<Point> mPoints;
};

class HostParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
    explicit HostParameterChanges(Steinberg::int32 maxParams = 512, Steinberg::int32 pointsPerParam = 64);
    virtual ~HostParameterChanges() = default;

    void Clear();
    // Convenience: adds one point for a parameter (creating its queue if needed).
    bool AddChange(Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value);
    // Adds a queue for a parameter that the caller knows has none in this list yet, without
    // searching the used queues; past the capacity given at construction the list grows by one
    // queue (which allocates). Null only when memory runs out.
    Steinberg::Vst::IParamValueQueue* AppendParameterData(Steinberg::Vst::ParamID id, Steinberg::int32& index);
    // Queues that can be used without allocating.
    Steinberg::int32 Capacity() const { return static_cast<Steinberg::int32>(mQueues.size()); }

    Steinberg::int32 PLUGIN_API getParameterCount() SMTG_OVERRIDE { return mUsed; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) SMTG_OVERRIDE;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) SMTG_OVERRIDE;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
    std::vector<HostParamValueQueue> mQueues;
    Steinberg::int32 mUsed = 0;
    Steinberg::int32 mPointsPerParam = 64;
};

class HostEventList : public Steinberg::Vst::IEventList
{
public:
    explicit HostEventList(Steinberg::int32 capacity = 1024) { mEvents.reserve(capacity); mCapacity = capacity; }
    virtual ~HostEventList() = default;

    void Clear() { mEvents.clear(); }
    bool AddNoteOn(Steinberg::int32 offset, Steinberg::int16 channel, Steinberg::int16 pitch, float velocity);
    bool AddNoteOff(Steinberg::int32 offset, Steinberg::int16 channel, Steinberg::int16 pitch, float velocity = 0.0f);

    Steinberg::int32 PLUGIN_API getEventCount() SMTG_OVERRIDE { return static_cast<Steinberg::int32>(mEvents.size()); }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) SMTG_OVERRIDE;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
    std::vector<Steinberg::Vst::Event> mEvents;
    Steinberg::int32 mCapacity;
};

// A process call's data with its own output buffers (one stereo output bus by default).
class HostProcessData
{
public:
    HostProcessData(Steinberg::int32 maxFrames, Steinberg::int32 outputChannels = 2);

    // Prepares the record for a call of numFrames frames (at most maxFrames).
    Steinberg::Vst::ProcessData& Prepare(Steinberg::int32 numFrames);

    float* Channel(Steinberg::int32 channel) { return mChannelPointers[static_cast<size_t>(channel)]; }
    Steinberg::int32 NumChannels() const { return static_cast<Steinberg::int32>(mChannelPointers.size()); }

    HostParameterChanges mInputChanges;
    HostParameterChanges mOutputChanges;
    HostEventList mInputEvents;
    Steinberg::Vst::ProcessContext mContext{};
    Steinberg::Vst::ProcessData mData{};
    Steinberg::Vst::AudioBusBuffers mOutputBus{};

private:
    std::vector<float> mStorage;
    std::vector<float*> mChannelPointers;
    Steinberg::int32 mMaxFrames;
};
} // namespace Sylo
