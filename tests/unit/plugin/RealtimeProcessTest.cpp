// The built plug-in module as a host runs it: processor and controller from the factory, connected
// through a peer that records the messages and hands them on. Over a minute of playing (notes,
// automation, feedback) the process calls allocate nothing on the audio thread, while the
// controller still receives the processor load and the played notes.
#include "PlatformLayers/vst3/HostSupport.h"
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/VST3/Vst3Messages.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// --- Allocations made by one watched thread (global operator new and the malloc family).
namespace
{
std::atomic<uint64_t> sWatchedAllocations{0};
std::atomic<pthread_t> sWatchedThread{};
std::atomic<bool> sWatching{false};

inline void CountAllocation()
{
    if (sWatching.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), sWatchedThread.load()))
        sWatchedAllocations.fetch_add(1, std::memory_order_relaxed);
}

void* CountedNew(std::size_t size)
{
    CountAllocation();
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new(std::size_t size) { return CountedNew(size); }
void* operator new[](std::size_t size) { return CountedNew(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* malloc(std::size_t size)
{
    CountAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size)
{
    CountAllocation();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size)
{
    CountAllocation();
    return __libc_realloc(p, size);
}
}
#endif

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;
using GetFactoryProc = IPluginFactory* (*)();

// Between processor and controller: records every value the processor sends, then hands the
// message on to the controller (whose notify releases it).
class RecordingForwarder : public IConnectionPoint
{
public:
    explicit RecordingForwarder(IConnectionPoint* controller) : mController(controller) {}
    tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify(IMessage* message) override
    {
        const char* id = nullptr;
        const void* data = nullptr;
        uint32_t size = 0;
        if (Sylo::Vst3Messages::GetWrapperAttribute(message, id, data, size)
            && std::strcmp(id, Sylo::Vst3Messages::kInternalParamToController) == 0 && size == 12)
        {
            uint32_t param = 0;
            float value = 0.0f;
            std::memcpy(&param, data, 4);
            std::memcpy(&value, static_cast<const uint8_t*>(data) + 8, 4);
            std::lock_guard<std::mutex> lock(mMutex);
            mValues.push_back({param, value});
        }
        return mController->notify(message);
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::vector<std::pair<uint32_t, float>> Values()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mValues;
    }

private:
    IConnectionPoint* mController;
    std::mutex mMutex;
    std::vector<std::pair<uint32_t, float>> mValues;
};

template <class I>
I* Query(FUnknown* object)
{
    I* out = nullptr;
    object->queryInterface(I::iid, reinterpret_cast<void**>(&out));
    return out;
}

TEST(PluginRealtime, AMinuteOfPlayingAllocatesNothingOnTheAudioThreadAndFeedbackArrives)
{
    void* module = dlopen(SYLO_PLUGIN_BINARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto getFactory = reinterpret_cast<GetFactoryProc>(dlsym(module, "GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);
    IPluginFactory* factory = getFactory();
    PClassInfo componentInfo{};
    PClassInfo controllerInfo{};
    ASSERT_EQ(factory->getClassInfo(0, &componentInfo), kResultOk);
    ASSERT_EQ(factory->getClassInfo(1, &controllerInfo), kResultOk);

    HostApplication host;
    IComponent* component = nullptr;
    IEditController* controller = nullptr;
    ASSERT_EQ(factory->createInstance(componentInfo.cid, IComponent::iid, reinterpret_cast<void**>(&component)), kResultOk);
    ASSERT_EQ(factory->createInstance(controllerInfo.cid, IEditController::iid, reinterpret_cast<void**>(&controller)), kResultOk);
    ASSERT_EQ(component->initialize(static_cast<IHostApplication*>(&host)), kResultOk);
    ASSERT_EQ(controller->initialize(static_cast<IHostApplication*>(&host)), kResultOk);
    IConnectionPoint* componentPoint = Query<IConnectionPoint>(component);
    IConnectionPoint* controllerPoint = Query<IConnectionPoint>(controller);
    ASSERT_TRUE(componentPoint != nullptr && controllerPoint != nullptr);
    RecordingForwarder forwarder(controllerPoint);
    ASSERT_EQ(componentPoint->connect(&forwarder), kResultOk);
    ASSERT_EQ(controllerPoint->connect(componentPoint), kResultOk);

    IAudioProcessor* processor = Query<IAudioProcessor>(component);
    ASSERT_NE(processor, nullptr);
    constexpr double kRate = 48000.0;
    constexpr int32 kBlock = 512;
    ProcessSetup setup{kRealtime, kSample32, kBlock, kRate};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(component->activateBus(kAudio, kOutput, 0, true), kResultOk);
    ASSERT_EQ(component->setActive(true), kResultOk);
    processor->setProcessing(true);

    Sylo::HostProcessData data(kBlock);
    data.mContext.sampleRate = kRate;
    data.mContext.tempo = 120.0;
    data.mContext.state = ProcessContext::kTempoValid;

    sWatchedThread.store(pthread_self());
    {
        // The counter sees what the module allocates: building a second processor does.
        FUnknown* other = nullptr;
        sWatching.store(true);
        ASSERT_EQ(factory->createInstance(componentInfo.cid, IComponent::iid, reinterpret_cast<void**>(&other)), kResultOk);
        sWatching.store(false);
        EXPECT_GT(sWatchedAllocations.load(), 0u);
        other->release();
    }
    const int calls = static_cast<int>(60.0 * kRate / kBlock);
    uint64_t allocations = 0;
    int firstAllocatingCall = -1;
    bool finite = true;
    for (int call = 0; call < calls; ++call)
    {
        data.mInputEvents.Clear();
        data.mInputChanges.Clear();
        // A chord every half second from the second half second on (the engine is then past the
        // start of its program), released a quarter of a second later.
        const int phase = call < 48 ? -1 : call % 48;
        const int16 root = static_cast<int16>(48 + (call / 48) % 12);
        if (phase == 0 && call + 48 <= calls)
            for (int16 k : {0, 4, 7, 12})
                data.mInputEvents.AddNoteOn(17 * k, 0, static_cast<int16>(root + k), 0.5f + 0.1f * static_cast<float>(k % 4));
        if (phase == 24)
            for (int16 k : {0, 4, 7, 12})
                data.mInputEvents.AddNoteOff(5 * k, 0, static_cast<int16>(root + k));
        // Automation of some sound parameters, eight points a block.
        for (ParamID id : {ParamID(17), ParamID(19), ParamID(4), ParamID(24), ParamID(57), ParamID(0)})
            for (int32 p = 0; p < 8; ++p)
                data.mInputChanges.AddChange(id, p * 64, 0.3 + 0.4 * std::fabs(std::sin(0.001 * (call * 8 + p) + id)));

        ProcessData& d = data.Prepare(kBlock);
        const uint64_t before = sWatchedAllocations.load();
        sWatching.store(true);
        const tresult result = processor->process(d);
        sWatching.store(false);
        const uint64_t made = sWatchedAllocations.load() - before;
        ASSERT_EQ(result, kResultOk);
        if (made > 0 && firstAllocatingCall < 0)
            firstAllocatingCall = call;
        allocations += made;
        for (int32 i = 0; i < kBlock && finite; ++i)
            finite = std::isfinite(data.Channel(0)[i]) && std::isfinite(data.Channel(1)[i]);
    }
    EXPECT_EQ(allocations, 0u) << "first in call " << firstAllocatingCall;
    EXPECT_TRUE(finite);

    // The sender hands the rest over within a few milliseconds; terminate sends what is left.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    processor->setProcessing(false);
    component->setActive(false);
    componentPoint->disconnect(&forwarder);
    controllerPoint->disconnect(componentPoint);
    component->terminate();

    const auto values = forwarder.Values();
    int loads = 0;
    std::map<uint32_t, std::vector<float>> notes;
    for (const auto& [id, value] : values)
    {
        if (id == Sylo::InternalParamIds::kAudioCallback)
        {
            ++loads;
            // Only that a load is measured: how much of the block it takes depends on what else the
            // machine runs, and a busy CI runner can take longer than the block lasts.
            EXPECT_GT(value, 0.0f);
            EXPECT_TRUE(std::isfinite(value));
        }
        else if (id >= Sylo::InternalParamIds::kFirstNoteStatus && id < Sylo::InternalParamIds::kFirstNoteStatus + 128)
        {
            notes[id - Sylo::InternalParamIds::kFirstNoteStatus].push_back(value);
        }
    }
    // Twice a second of audio.
    EXPECT_NEAR(loads, 120, 2);
    // The first chord: C#3 (49) at velocity 0.5, F3 (53) at 0.5 + 0.1 x (4 % 4) = 0.5, G#3 (56) at
    // 0.8, C#4 (61) at 0.5; each note-on is reported with its velocity, its note-off with 0, in
    // order (keys may first report the engine's initial note-offs).
    auto firstOn = [&](uint32_t key) {
        for (size_t i = 0; i < notes[key].size(); ++i)
            if (notes[key][i] != 0.0f)
                return i;
        return notes[key].size();
    };
    for (const auto& [key, velocity] : std::vector<std::pair<uint32_t, float>>{{49, 0.5f}, {53, 0.5f}, {56, 0.8f}, {61, 0.5f}})
    {
        const size_t on = firstOn(key);
        ASSERT_LT(on + 1, notes[key].size()) << "key " << key;
        EXPECT_NEAR(notes[key][on], static_cast<int>(velocity * 127) / 127.0f, 1e-6) << "key " << key;
        EXPECT_EQ(notes[key][on + 1], 0.0f) << "key " << key;
    }
    for (const auto& [key, reported] : notes)
        EXPECT_EQ(reported.back(), 0.0f) << "key " << key << " ends released";

    controller->terminate();
    processor->release();
    componentPoint->release();
    controllerPoint->release();
    component->release();
    controller->release();
    factory->release();
    dlclose(module);
}
} // namespace
