#pragma once
// A controller whose preset manager works on a temporary data folder: it records every value set
// with its source (in order), the notifications it sends, and the errors the manager shows; a
// test decides how the "processor" answers an applied preset. Free of the test framework, so that
// benchmarks drive the preset manager through it too.
#include "JuceMelvoraLib/src/JucedPresetManager.h"
#include "WrapperLib/src/Params/BaseParameter.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "src/StaticLib/SyloController.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Sylo::TestSupport
{
class PresetController : public SyloController
{
public:
    enum class Answer
    {
        kNone,         // the processor never answers
        kDirect,       // answers inside SendNotification (a direct connection)
        kOtherThread,  // answers later from a thread of its own (a queued connection)
    };

    struct SetRecord
    {
        uint32_t mSource;
        ParamId mId;
    };

    void RestoreDefaultStates() override {}
    void StartPresetManager() override
    {
        GetPresetManager()->SetErrorReporter([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(mMutex);
            mErrors.push_back(text);
        });
        GetPresetManager()->Initialize();
        if (mLoadPreferences)
            GetPresetManager()->LoadPreferences();
    }
    // Set before initialize: load "plugin.pref" as a real controller does.
    bool mLoadPreferences = false;
    void Pause(uint32_t) override {}
    bool SendInternalParamToProcessor(BaseParameter*, ParamId) override { return true; }
    void SetParamValue(uint32_t source, ParamId id, const ParamValue& value) override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mRecording)
                mSets.push_back({source, id});
        }
        SyloController::SetParamValue(source, id, value);
    }
    bool SendNotification(int32_t code) override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mNotifications.push_back(code);
        }
        if (code != IControllerProcessorNotifier::kPresetApplied)
            return true;
        switch (mAnswer.load())
        {
        case Answer::kDirect: ReceiveNotification(IControllerProcessorNotifier::kAcknowledged); break;
        case Answer::kOtherThread:
        {
            const int delay = mAnswerDelayMs.load();
            std::thread([this, delay] {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                ReceiveNotification(IControllerProcessorNotifier::kAcknowledged);
                --mPendingAnswers;
            }).detach();
            ++mPendingAnswers;
            break;
        }
        case Answer::kNone: break;
        }
        return true;
    }

    bool WaitIdle(int timeoutMs = 10000) { return WaitForPresetJobs(timeoutMs) == Steinberg::kResultTrue; }
    // Detached answer threads still running must end before the controller goes.
    void WaitForAnswers()
    {
        while (mPendingAnswers.load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void StartRecording()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mSets.clear();
        mRecording = true;
    }
    std::vector<SetRecord> Sets()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSets;
    }
    std::vector<std::string> Errors()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mErrors;
    }
    std::vector<int32_t> Notifications()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mNotifications;
    }

    ParamValue ValueOf(ParamId id) { return GetParameter(id)->GetValue(); }
    float FloatOf(ParamId id) { return GetParameter(id)->GetValue().GetFloat(); }
    using SyloController::StopUiMessages;

    std::atomic<Answer> mAnswer{Answer::kDirect};
    std::atomic<int> mAnswerDelayMs{5};
    std::atomic<int> mPendingAnswers{0};

private:
    std::mutex mMutex;
    bool mRecording = false;
    std::vector<SetRecord> mSets;
    std::vector<std::string> mErrors;
    std::vector<int32_t> mNotifications;
};

// Runs work on the toolkit's message thread, as the editor would, and returns when it is done.
inline void OnMessageThread(const std::function<void()>& work)
{
    juce::MessageManager::getInstance()->callFunctionOnMessageThread(
        [](void* w) -> void* {
            (*static_cast<const std::function<void()>*>(w))();
            return nullptr;
        },
        const_cast<std::function<void()>*>(&work));
}
} // namespace Sylo::TestSupport
