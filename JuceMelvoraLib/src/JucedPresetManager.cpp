#include "JuceMelvoraLib/src/JucedPresetManager.h"

#include "JuceMelvoraLib/src/JucedFileManager.h"

#include <juce_events/juce_events.h>

namespace Sylo
{
JucedPresetWorkerThread::JucedPresetWorkerThread(IPresetWorkerThreadClient* client, int32_t kind)
    : juce::Thread("Preset Worker Thread"), mClient(client), mKind(kind)
{
    startThread();
}

JucedPresetWorkerThread::~JucedPresetWorkerThread()
{
    WaitUntilDone();
}

void JucedPresetWorkerThread::run()
{
    Run();
}

void JucedPresetWorkerThread::Run()
{
    mClient->DoJob(mKind);
}

void JucedPresetWorkerThread::WaitUntilDone()
{
    waitForThreadToExit(-1);
}

JucedPresetManager::JucedPresetManager(ParamManagerInterface* params, IUIThreadMessenger* messenger,
                                       IControllerProcessorNotifier* notifier)
    : PresetManager(params, messenger, notifier), mAlive(std::make_shared<AliveToken>())
{
    mAlive->mOwner = this;
}

JucedPresetManager::~JucedPresetManager()
{
    std::lock_guard<std::mutex> lock(mAlive->mMutex);
    mAlive->mOwner = nullptr;
}

std::unique_ptr<IPresetListCache> JucedPresetManager::CreatePresetListCache()
{
    return nullptr;
}

std::unique_ptr<IFileManager> JucedPresetManager::CreateFileManager()
{
    return std::make_unique<JucedFileManager>();
}

std::unique_ptr<PresetWorkerThread> JucedPresetManager::CreateWorkerThread(int32_t kind)
{
    return std::make_unique<JucedPresetWorkerThread>(this, kind);
}

void JucedPresetManager::ScheduleAnswerCheck(uint32_t delayMs)
{
    std::shared_ptr<AliveToken> alive = mAlive;
    juce::Timer::callAfterDelay(int(delayMs), [alive] {
        std::lock_guard<std::mutex> lock(alive->mMutex);
        if (alive->mOwner != nullptr && alive->mOwner->CheckProcessorAnswer())
            alive->mOwner->RunNextQueuedJob();
    });
}
} // namespace Sylo
