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
    : PresetManager(params, messenger, notifier)
{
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

} // namespace Sylo
