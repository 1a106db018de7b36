#pragma once
// The preset manager on the GUI toolkit: the file manager, the worker thread, the list cache and
// the GUI-thread checks.
#include "WrapperLib/src/Preset/PresetManager.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

namespace Sylo
{
// Runs one job of its client on a thread of its own, "Preset Worker Thread".
class JucedPresetWorkerThread : public PresetWorkerThread, private juce::Thread
{
public:
    JucedPresetWorkerThread(IPresetWorkerThreadClient* client, int32_t kind);
    // Waits until the job has ended; the thread is never killed (that would abort the host).
    ~JucedPresetWorkerThread() override;
    void Run() override;
    void WaitUntilDone() override;

private:
    void run() override;

    IPresetWorkerThreadClient* mClient;
    int32_t mKind;
};

class JucedPresetManager : public PresetManager
{
public:
    JucedPresetManager(ParamManagerInterface* params, IUIThreadMessenger* messenger,
                       IControllerProcessorNotifier* notifier);

protected:
    std::unique_ptr<IPresetListCache> CreatePresetListCache() override;
    std::unique_ptr<IFileManager> CreateFileManager() override;
    std::unique_ptr<PresetWorkerThread> CreateWorkerThread(int32_t kind) override;
};
} // namespace Sylo
