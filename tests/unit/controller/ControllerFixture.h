#pragma once
// A controller under test with a recording host: the component handler records edits and restart
// requests; the controller records its pauses and the values it would send to the processor
// instead of sleeping and sending.
#include "JuceMelvoraLib/src/JucedPresetManager.h"
#include "src/StaticLib/SyloController.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace Sylo::TestSupport
{
class RecordingComponentHandler : public Steinberg::Vst::IComponentHandler
{
public:
    struct Edit
    {
        Steinberg::Vst::ParamID mId;
        double mValue;
    };

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) SMTG_OVERRIDE
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mBegins.push_back(id);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) SMTG_OVERRIDE
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEdits.push_back({id, value});
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) SMTG_OVERRIDE
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEnds.push_back(id);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) SMTG_OVERRIDE
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRestarts.push_back(flags);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE
    {
        QUERY_INTERFACE(iid, obj, Steinberg::FUnknown::iid, Steinberg::Vst::IComponentHandler)
        QUERY_INTERFACE(iid, obj, Steinberg::Vst::IComponentHandler::iid, Steinberg::Vst::IComponentHandler)
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEdits.clear();
        mRestarts.clear();
        mBegins.clear();
        mEnds.clear();
    }
    std::vector<Edit> Edits()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEdits;
    }
    std::vector<Steinberg::int32> Restarts()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRestarts;
    }

    std::mutex mMutex;
    std::vector<Edit> mEdits;
    std::vector<Steinberg::int32> mRestarts;
    std::vector<Steinberg::Vst::ParamID> mBegins;
    std::vector<Steinberg::Vst::ParamID> mEnds;
};

class TestController : public SyloController
{
public:
    struct PauseRecord
    {
        uint32_t mMs;
        std::thread::id mThread;
    };

    // These tests start from the descriptors' defaults; the embedded initial state has tests of its
    // own (state suite).
    void RestoreDefaultStates() override {}
    // Nor do they load the preferences that an earlier test saved (MIDI assignments would leak
    // from one test into the next).
    void StartPresetManager() override { GetPresetManager()->Initialize(); }

    void Pause(uint32_t milliseconds) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPauses.push_back({milliseconds, std::this_thread::get_id()});
    }
    bool SendInternalParamToProcessor(BaseParameter*, ParamId id) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mSentToProcessor.push_back(id);
        return true;
    }
    void UpdatePresetDisplay() override
    {
        mPresetDisplayThread = std::this_thread::get_id();
        ++mPresetDisplayUpdates;
    }
    // A finished preset job applies its values on the toolkit's message thread.
    void OnPresetJobDone(int32_t) override
    {
        SetParamValue(ChangeSources::kPresetLoad, 17, ParamValue(0.125f));
        mJobThread = std::this_thread::get_id();
        ++mJobsDone;
    }
    std::vector<PauseRecord> Pauses()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mPauses;
    }
    std::vector<ParamId> Sent()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSentToProcessor;
    }
    // The preset manager's first library scan at initialize refreshes the display once by itself;
    // tests that count refreshes wait for it and start from zero.
    void WaitForFirstLibraryScan()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (mPresetDisplayUpdates.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        mPresetDisplayUpdates.store(0);
    }
    void ClearRecords()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPauses.clear();
        mSentToProcessor.clear();
    }
    using SyloController::GetDisplayText;

    std::mutex mMutex;
    std::vector<PauseRecord> mPauses;
    std::vector<ParamId> mSentToProcessor;
    std::atomic<int> mPresetDisplayUpdates{0};
    std::thread::id mPresetDisplayThread;
    std::atomic<int> mJobsDone{0};
    std::thread::id mJobThread;
};

// One initialised controller with the recording handler.
class ControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mController = Steinberg::owned(new TestController());
        ASSERT_EQ(mController->initialize(nullptr), Steinberg::kResultOk);
        mController->setComponentHandler(&mHandler);
        mHandler.Clear();
        mController->ClearRecords();
    }
    void TearDown() override
    {
        mController->terminate();
        mController = nullptr;
    }

    float FloatOf(ParamId id) { return mController->GetParameter(id)->GetValue().GetFloat(); }
    uint32_t UIntOf(ParamId id) { return mController->GetParameter(id)->GetValue().GetUInt(); }
    uint32_t Slot(int32_t n) { return UIntOf(InternalParamIds::kFirstMidiCcAssignment + static_cast<uint32_t>(n)); }

    RecordingComponentHandler mHandler;
    Steinberg::IPtr<TestController> mController;
};
} // namespace Sylo::TestSupport
