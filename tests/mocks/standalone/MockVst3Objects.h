/*
 * Provides the in-process mock plug-in objects: a factory, components tagged A or B, a controller
 * and a view. Each object writes its calls into the test program's config log and reads the
 * failure switches from it on every call. The factory makes objects from a class id and hands each
 * one out through queryInterface. Reference counts follow the usual VST3 rule: a new object starts
 * at 1, and the last release deletes it. Config() is looked up lazily. Without that export, the
 * objects fall back to built-in defaults and log nothing.
 */
#pragma once
// A small VST3 plug-in for the standalone host's tests: a factory with one or more component
// classes and one controller class, objects that record every call the host makes into a log,
// and switches for the failures a host must survive. The log and the switches live in the test
// program, which exports SyloMockVst3Config(); the mock module finds it with dlsym, so the log
// outlives the module's unloading.
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Lives in the test program and is reached from the module through Config(). The mock objects read
// the switches at call time, so a change takes effect on the next call. mLogLock guards mLog for
// Log and TakeLog, and Reset holds it while restoring every field.
struct MockVst3Config
{
    // What InitDll returns; false makes the host's Load fail at that hook.
    bool mInitDllResult = true;
    // Makes GetPluginFactory return null instead of a factory.
    bool mNullFactory = false;
    // With 1, the factory lists only class A; with 2, it lists A and B. Index 0 is always A, and
    // every later component index is B.
    int mNumComponentClasses = 1;
    bool mFailComponentInitialize = false;
    bool mFailControllerInitialize = false;
    // getState writes the text "partial" and then reports failure.
    bool mFailComponentGetState = false;
    // Read in MockController's constructor, so it must be set before the controller is created.
    Steinberg::int32 mNumParameters = 4;
    // process throws after it has filled the outputs and recorded its inputs.
    bool mThrowInProcess = false;
    // Fails only setActive(true); deactivation still succeeds.
    bool mFailSetActive = false;
    // Text that component getState writes.
    std::string mComponentState = "p-initial";

    // What the last process call was given (the tests call the device callback themselves).
    int mProcessCalls = 0;
    // numSamples of the last process call.
    Steinberg::int32 mLastNumSamples = 0;
    // Events of the last call, copied in queue order.
    std::vector<Steinberg::Vst::Event> mLastEvents;
    // For each changed parameter, the value of its last point.
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> mLastChanges;
    // Text that controller getState writes.
    std::string mControllerState = "c-initial";

    std::mutex mLogLock;
    std::vector<std::string> mLog;

    // Restores each field to the default given in its declaration and empties the log.
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mLogLock);
        mInitDllResult = true;
        mNullFactory = false;
        mNumComponentClasses = 1;
        mFailComponentInitialize = false;
        mFailControllerInitialize = false;
        mFailComponentGetState = false;
        mThrowInProcess = false;
        mFailSetActive = false;
        mProcessCalls = 0;
        mLastNumSamples = 0;
        mLastEvents.clear();
        mLastChanges.clear();
        mNumParameters = 4;
        mComponentState = "p-initial";
        mControllerState = "c-initial";
        mLog.clear();
    }
    // Swapping hands back every entry and leaves the log empty, so the next call sees only newer
    // calls.
    std::vector<std::string> TakeLog()
    {
        std::lock_guard<std::mutex> lock(mLogLock);
        std::vector<std::string> log;
        log.swap(mLog);
        return log;
    }
};

namespace MockVst3
{
using namespace Steinberg;
using namespace Steinberg::Vst;

// Parameter ids of the mock controller and the controllers it maps on channel 0: CC 7 to the
// first parameter, the sustain pedal (CC 64) to the second.
constexpr ParamID kFirstParamId = 100;
constexpr CtrlNumber kMappedController = 7;
constexpr CtrlNumber kMappedPedal = 64;
// 100 + 1 gives 101, the second parameter.
constexpr ParamID kPedalParamId = kFirstParamId + 1;

// dlsym with RTLD_DEFAULT searches the global scope, where the test program's export is found. The
// static caches the lookup for this loaded module. Null means no such export, and every caller
// then uses defaults.
inline MockVst3Config* Config()
{
    using Proc = MockVst3Config* (*)();
    static Proc proc = reinterpret_cast<Proc>(dlsym(RTLD_DEFAULT, "SyloMockVst3Config"));
    return proc != nullptr ? proc() : nullptr;
}

// Without a config, the entry is dropped.
inline void Log(const std::string& entry)
{
    if (MockVst3Config* config = Config())
    {
        std::lock_guard<std::mutex> lock(config->mLogLock);
        config->mLog.push_back(entry);
    }
}

// Reads 256-byte chunks until read fails or returns 0 bytes. For example, a 300-byte state arrives
// as 256, then 44, then a 0-byte read that ends the loop. A null stream yields an empty string.
inline std::string ReadAll(IBStream* stream)
{
    std::string text;
    char chunk[256];
    int32 got = 0;
    while (stream != nullptr && stream->read(chunk, sizeof(chunk), &got) == kResultOk && got > 0)
        text.append(chunk, static_cast<size_t>(got));
    return text;
}

// A state the mock objects refuse, as the instrument refuses a damaged one: it starts "corrupt",
// or it is empty.
inline bool IsRefusedState(const std::string& text)
{
    // rfind at position 0 is a prefix test. "corrupt-x" is refused, "p-corrupt" is accepted, and
    // "" is refused.
    return text.empty() || text.rfind("corrupt", 0) == 0;
}

// Fails on a null stream, a write error or a short write. Empty text writes 0 bytes and succeeds
// when write returns kResultOk.
inline bool WriteAll(IBStream* stream, const std::string& text)
{
    int32 written = 0;
    return stream != nullptr
           && stream->write(const_cast<char*>(text.data()), static_cast<int32>(text.size()), &written) == kResultOk
           && written == static_cast<int32>(text.size());
}

// Sixteen characters plus the terminator fill 17 bytes; only the first 16 are used as the class
// id.
inline const char kComponentCidA[17] = "MockComponent--A";
inline const char kComponentCidB[17] = "MockComponent--B";
inline const char kControllerCid[17] = "MockController--";

// Gives each mock class a count that starts at 1 for whoever created the object. The release that
// reaches 0 deletes the object and returns 0. The atomic keeps calls from different threads from
// losing counts.
#define MOCK_REFCOUNT(Name)                                                                                  \
    std::atomic<uint32> mRefCount{1};                                                                       \
    uint32 PLUGIN_API addRef() override { return ++mRefCount; }                                              \
    uint32 PLUGIN_API release() override                                                                     \
    {                                                                                                        \
        const uint32 count = --mRefCount;                                                                    \
        if (count == 0)                                                                                      \
            delete this;                                                                                     \
        return count;                                                                                        \
    }

// A view that reports support only for the X11 embed platform and cannot be resized. Attach,
// removal, resizes and frame changes go into the log.
class MockView final : public IPlugView
{
public:
    MOCK_REFCOUNT(MockView)
    ~MockView() { Log("view.destroyed"); }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        // A successful query adds a reference that the caller must release.
        if (FUnknownPrivate::iidEqual(iid, IPlugView::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<IPlugView*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override
    {
        return std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
    }
    tresult PLUGIN_API attached(void*, FIDString type) override
    {
        Log(std::string("view.attached ") + type);
        return kResultOk;
    }
    tresult PLUGIN_API removed() override
    {
        Log("view.removed");
        return kResultOk;
    }
    tresult PLUGIN_API onWheel(float) override { return kResultFalse; }
    tresult PLUGIN_API onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return kResultFalse; }
    // Reports the stored size, which is 640 by 480 until onSize changes it.
    tresult PLUGIN_API getSize(ViewRect* size) override
    {
        *size = mSize;
        return kResultOk;
    }
    // Stores the new rectangle and logs, for example, "view.onSize 800x600" for a rectangle of
    // width 800 and height 600.
    tresult PLUGIN_API onSize(ViewRect* newSize) override
    {
        mSize = *newSize;
        Log("view.onSize " + std::to_string(newSize->getWidth()) + "x" + std::to_string(newSize->getHeight()));
        return kResultOk;
    }
    tresult PLUGIN_API onFocus(TBool) override { return kResultOk; }
    // Keeps the frame pointer without taking a reference; null is logged separately.
    tresult PLUGIN_API setFrame(IPlugFrame* frame) override
    {
        mFrame = frame;
        Log(frame != nullptr ? "view.setFrame" : "view.setFrame null");
        return kResultOk;
    }
    tresult PLUGIN_API canResize() override { return kResultFalse; }
    tresult PLUGIN_API checkSizeConstraint(ViewRect*) override { return kResultOk; }

    // Left, top, right and bottom, so the width is 640 and the height is 480.
    ViewRect mSize{0, 0, 640, 480};
    IPlugFrame* mFrame = nullptr;
};

// The controller keeps one normalized value per parameter id in mValues. It maps two MIDI
// controllers to parameters and logs its lifecycle, state and connection calls.
class MockController final : public IEditController, public IMidiMapping, public IConnectionPoint
{
public:
    MOCK_REFCOUNT(MockController)
    MockController()
    {
        // With 4 parameters, ids 100 to 103 each start at 0.5. Without a config, 4 is used as
        // well.
        const int32 count = Config() != nullptr ? Config()->mNumParameters : 4;
        for (int32 i = 0; i < count; ++i)
            mValues[kFirstParamId + static_cast<ParamID>(i)] = 0.5;
    }
    ~MockController() { Log("controller.destroyed"); }

    // The IEditController, IPluginBase and FUnknown ids all return the IEditController face. A
    // reference is added only on success.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, IEditController::iid) || FUnknownPrivate::iidEqual(iid, IPluginBase::iid)
            || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
            *obj = static_cast<IEditController*>(this);
        else if (FUnknownPrivate::iidEqual(iid, IMidiMapping::iid))
            *obj = static_cast<IMidiMapping*>(this);
        else if (FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid))
            *obj = static_cast<IConnectionPoint*>(this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }
    // The log shows whether a host context was passed. The switch turns the result into
    // kResultFalse.
    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        Log(context != nullptr ? "controller.initialize" : "controller.initialize null");
        return Config() != nullptr && Config()->mFailControllerInitialize ? kResultFalse : kResultOk;
    }
    // Drops the handler reference so it does not outlive the session.
    tresult PLUGIN_API terminate() override
    {
        Log("controller.terminate");
        if (mHandler != nullptr)
            mHandler->release();
        mHandler = nullptr;
        return kResultOk;
    }
    // Accepts any text that IsRefusedState does not refuse; the text is logged either way.
    tresult PLUGIN_API setComponentState(IBStream* state) override
    {
        const std::string text = ReadAll(state);
        Log("controller.setComponentState " + text);
        return IsRefusedState(text) ? kResultFalse : kResultOk;
    }
    tresult PLUGIN_API setState(IBStream* state) override
    {
        const std::string text = ReadAll(state);
        Log("controller.setState " + text);
        return IsRefusedState(text) ? kResultFalse : kResultOk;
    }
    tresult PLUGIN_API getState(IBStream* state) override
    {
        Log("controller.getState");
        // Without a config, it writes empty text, and the result then depends on the stream's
        // write.
        return WriteAll(state, Config() != nullptr ? Config()->mControllerState : "") ? kResultOk : kResultFalse;
    }
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(mValues.size()); }
    // Index 2 yields id 102, with every other field zeroed. An index outside 0 to count - 1 is
    // refused.
    tresult PLUGIN_API getParameterInfo(int32 index, ParameterInfo& info) override
    {
        if (index < 0 || index >= getParameterCount())
            return kResultFalse;
        info = {};
        info.id = kFirstParamId + static_cast<ParamID>(index);
        return kResultOk;
    }
    tresult PLUGIN_API getParamStringByValue(ParamID, ParamValue, String128) override { return kResultFalse; }
    tresult PLUGIN_API getParamValueByString(ParamID, TChar*, ParamValue&) override { return kResultFalse; }
    // Plain and normalized values are the same number in both directions.
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID, ParamValue value) override { return value; }
    ParamValue PLUGIN_API plainParamToNormalized(ParamID, ParamValue value) override { return value; }
    // An unknown id reads as 0.0.
    ParamValue PLUGIN_API getParamNormalized(ParamID id) override
    {
        auto it = mValues.find(id);
        return it != mValues.end() ? it->second : 0.0;
    }
    // Only ids created in the constructor can be set; an unknown id adds no entry.
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override
    {
        auto it = mValues.find(id);
        if (it == mValues.end())
            return kResultFalse;
        it->second = value;
        return kResultOk;
    }
    // The new handler gets its reference before the old one is released, so passing the same
    // handler twice keeps it alive.
    tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override
    {
        Log(handler != nullptr ? "controller.setComponentHandler" : "controller.setComponentHandler null");
        if (handler != nullptr)
            handler->addRef();
        if (mHandler != nullptr)
            mHandler->release();
        mHandler = handler;
        return kResultOk;
    }
    // The name is logged but not checked. The caller owns the new view's single reference.
    IPlugView* PLUGIN_API createView(FIDString name) override
    {
        Log(std::string("controller.createView ") + (name != nullptr ? name : "(null)"));
        return new MockView();
    }
    // Only bus 0, channel 0 maps. CC 7 maps to parameter 100 and CC 64 to 101; every other number
    // returns kResultFalse.
    tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber number, ParamID& id) override
    {
        if (busIndex != 0 || channel != 0 || (number != kMappedController && number != kMappedPedal))
            return kResultFalse;
        id = number == kMappedPedal ? kPedalParamId : kFirstParamId;
        return kResultOk;
    }
    // Stores the peer without a reference.
    tresult PLUGIN_API connect(IConnectionPoint* other) override
    {
        Log(other != nullptr ? "controller.connect" : "controller.connect null");
        mPeer = other;
        return kResultOk;
    }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override
    {
        mPeer = nullptr;
        return kResultOk;
    }
    tresult PLUGIN_API notify(IMessage* message) override
    {
        Log(std::string("controller.notify ") + message->getMessageID());
        message->release();
        return kResultOk;
    }

    std::map<ParamID, ParamValue> mValues;
    IComponentHandler* mHandler = nullptr;
    IConnectionPoint* mPeer = nullptr;
};

// A component whose tag A or B shows in its log lines. It has no audio input, a stereo main output
// and event buses, and its process writes a constant signal.
class MockComponent final : public IComponent, public IAudioProcessor, public IConnectionPoint
{
public:
    MOCK_REFCOUNT(MockComponent)
    explicit MockComponent(char tag) : mTag(tag) {}
    ~MockComponent() { Log(std::string("component ") + mTag + " destroyed"); }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, IComponent::iid) || FUnknownPrivate::iidEqual(iid, IPluginBase::iid)
            || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
            *obj = static_cast<IComponent*>(this);
        else if (FUnknownPrivate::iidEqual(iid, IAudioProcessor::iid))
            *obj = static_cast<IAudioProcessor*>(this);
        else if (FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid))
            *obj = static_cast<IConnectionPoint*>(this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }
    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        Log(std::string("component ") + mTag + (context != nullptr ? " initialize" : " initialize null"));
        return Config() != nullptr && Config()->mFailComponentInitialize ? kResultFalse : kResultOk;
    }
    // Tells the peer to disconnect, which clears the peer's pointer back to this object.
    tresult PLUGIN_API terminate() override
    {
        Log("component.terminate");
        if (mPeer != nullptr)
            mPeer->disconnect(this);
        mPeer = nullptr;
        return kResultOk;
    }
    // Copies the 16-byte controller class id, which the factory's createInstance recognises.
    tresult PLUGIN_API getControllerClassId(TUID classId) override
    {
        std::memcpy(classId, kControllerCid, sizeof(TUID));
        return kResultOk;
    }
    tresult PLUGIN_API setIoMode(IoMode) override { return kResultOk; }
    // Audio out, event out and event in each report 1 bus; audio in reports 0.
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override { return dir == kOutput || type == kEvent ? 1 : 0; }
    // Only audio output bus 0 is described, as a 2-channel main bus. Event buses and other indices
    // return kResultFalse.
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info) override
    {
        if (type != kAudio || dir != kOutput || index != 0)
            return kResultFalse;
        info = {};
        info.mediaType = kAudio;
        info.direction = kOutput;
        info.channelCount = 2;
        info.busType = kMain;
        return kResultOk;
    }
    tresult PLUGIN_API getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kResultFalse; }
    tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override
    {
        Log(std::string("component.activateBus ") + (type == kAudio ? "audio" : "event") + (dir == kInput ? " in " : " out ")
            + std::to_string(index) + (state ? " on" : " off"));
        // Activating or deactivating an audio input is answered with kInvalidArgument; every other
        // bus succeeds.
        return type == kAudio && dir == kInput ? kInvalidArgument : kResultOk;
    }
    tresult PLUGIN_API setActive(TBool state) override
    {
        Log(state ? "component.setActive on" : "component.setActive off");
        return Config() != nullptr && Config()->mFailSetActive && state ? kResultFalse : kResultOk;
    }
    tresult PLUGIN_API setState(IBStream* state) override
    {
        const std::string text = ReadAll(state);
        Log("component.setState " + text);
        return IsRefusedState(text) ? kResultFalse : kResultOk;
    }
    // The failure switch is checked first, so the stream still receives "partial" before the
    // error.
    tresult PLUGIN_API getState(IBStream* state) override
    {
        Log("component.getState");
        if (Config() != nullptr && Config()->mFailComponentGetState)
        {
            WriteAll(state, "partial");
            return kResultFalse;
        }
        return WriteAll(state, Config() != nullptr ? Config()->mComponentState : "") ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) override { return kResultFalse; }
    tresult PLUGIN_API getBusArrangement(BusDirection, int32, SpeakerArrangement&) override { return kResultFalse; }
    // Only 32-bit float samples are accepted.
    tresult PLUGIN_API canProcessSampleSize(int32 size) override { return size == kSample32 ? kResultOk : kResultFalse; }
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    // The sample rate is logged as an int, so 44100.0 appears as "44100 512" for a 512-sample
    // block.
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override
    {
        Log("component.setupProcessing " + std::to_string(static_cast<int>(setup.sampleRate)) + " "
            + std::to_string(setup.maxSamplesPerBlock));
        return kResultOk;
    }
    tresult PLUGIN_API setProcessing(TBool state) override
    {
        Log(state ? "component.setProcessing on" : "component.setProcessing off");
        return kResultOk;
    }
    // Writes 0.5 into every output channel and notes what it was given.
    tresult PLUGIN_API process(ProcessData& data) override
    {
        // Without a config, it fails before counting the call or touching the buffers.
        MockVst3Config* config = Config();
        if (config == nullptr)
            return kResultFalse;
        ++config->mProcessCalls;
        config->mLastNumSamples = data.numSamples;
        config->mLastEvents.clear();
        config->mLastChanges.clear();
        for (int32 i = 0; data.inputEvents != nullptr && i < data.inputEvents->getEventCount(); ++i)
        {
            Event e{};
            data.inputEvents->getEvent(i, e);
            config->mLastEvents.push_back(e);
        }
        // Only the last point of each queue is recorded. For example, points 0.2 then 0.9 record
        // 0.9.
        for (int32 i = 0; data.inputParameterChanges != nullptr && i < data.inputParameterChanges->getParameterCount(); ++i)
        {
            IParamValueQueue* queue = data.inputParameterChanges->getParameterData(i);
            int32 offset = 0;
            ParamValue value = 0;
            queue->getPoint(queue->getPointCount() - 1, offset, value);
            config->mLastChanges.push_back({queue->getParameterId(), value});
        }
        // Every sample of every channel of every output bus is written through the 32-bit buffers.
        for (int32 b = 0; b < data.numOutputs; ++b)
            for (int32 c = 0; c < data.outputs[b].numChannels; ++c)
                for (int32 i = 0; i < data.numSamples; ++i)
                    data.outputs[b].channelBuffers32[c][i] = 0.5f;
        // Thrown after the buffers and the record are already updated.
        if (config->mThrowInProcess)
            throw std::runtime_error("process failure");
        return kResultOk;
    }
    uint32 PLUGIN_API getTailSamples() override { return 0; }
    tresult PLUGIN_API connect(IConnectionPoint* other) override
    {
        Log(other != nullptr ? "component.connect" : "component.connect null");
        mPeer = other;
        return kResultOk;
    }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override
    {
        mPeer = nullptr;
        return kResultOk;
    }
    tresult PLUGIN_API notify(IMessage* message) override
    {
        Log(std::string("component.notify ") + message->getMessageID());
        message->release();
        return kResultOk;
    }

    char mTag;
    IConnectionPoint* mPeer = nullptr;
};

// Declared early so that gFactory can name the type before the class is defined.
class MockFactory;
// The module's one factory while it lives.
inline MockFactory* gFactory = nullptr;

// The factory lists the component classes followed by one controller class, and creates objects by
// comparing the first 16 bytes of the requested class id.
class MockFactory final : public IPluginFactory
{
public:
    MOCK_REFCOUNT(MockFactory)
    ~MockFactory()
    {
        Log("factory.destroyed");
        if (gFactory == this)
            gFactory = nullptr;
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<IPluginFactory*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override
    {
        *info = PFactoryInfo("Mock", "", "", PFactoryInfo::kUnicode);
        return kResultOk;
    }
    // With 1 component class, the count is 2: index 0 is A and index 1 is the controller.
    int32 PLUGIN_API countClasses() override { return NumComponentClasses() + 1; }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
        const int32 components = NumComponentClasses();
        // The index equal to the number of component classes is the controller's slot; anything
        // beyond it is rejected.
        if (index < 0 || index > components)
            return kInvalidArgument;
        if (index < components)
            *info = PClassInfo(index == 0 ? kComponentCidA : kComponentCidB, PClassInfo::kManyInstances,
                               "Audio Module Class", index == 0 ? "Mock A" : "Mock B");
        else
            *info = PClassInfo(kControllerCid, PClassInfo::kManyInstances, "Component Controller Class", "Mock");
        return kResultOk;
    }
    // Class B exists only when more than one component class is listed; an unknown class id
    // returns kNoInterface. queryInterface adds a reference and release then drops the creation
    // reference. On success the caller holds exactly one reference. On failure the object is
    // deleted, so asking class A for IEditController logs "component A destroyed".
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        *obj = nullptr;
        FUnknown* object = nullptr;
        if (std::memcmp(cid, kComponentCidA, 16) == 0)
            object = static_cast<IComponent*>(new MockComponent('A'));
        else if (std::memcmp(cid, kComponentCidB, 16) == 0 && NumComponentClasses() > 1)
            object = static_cast<IComponent*>(new MockComponent('B'));
        else if (std::memcmp(cid, kControllerCid, 16) == 0)
            object = static_cast<IEditController*>(new MockController());
        if (object == nullptr)
            return kNoInterface;
        TUID interfaceId;
        // queryInterface takes a TUID, so the 16 id bytes are copied into one first.
        std::memcpy(interfaceId, iid, sizeof(TUID));
        const tresult result = object->queryInterface(interfaceId, obj);
        object->release();
        return result;
    }

private:
    // Falls back to 1 component class when there is no config.
    static int32 NumComponentClasses() { return Config() != nullptr ? Config()->mNumComponentClasses : 1; }
};
} // namespace MockVst3
