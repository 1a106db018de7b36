#pragma once
// The edit controller on the GUI toolkit: the process-wide list of live controllers and the
// toolkit's lifetime, GUI-thread messages, and the parameter tooltip rule.
#include "WrapperLib/src/Preset/IPresetFileAccess.h"
#include "WrapperLib/src/VST3/BaseController.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Sylo
{
class JucedPresetManager;

class JucedController : public BaseController, public IPresetFileAccess
{
public:
    explicit JucedController(PotardMappingFactory* curveFactory);
    ~JucedController() override;

    // Number of live controllers in the process.
    static int32_t GetActivePluginCount();
    static bool IsActivePlugin(const JucedController* controller);

    // IUIThreadMessenger
    void PostUiMessage(int32_t type, int32_t a, int32_t b, void* pointer) override;
    void HandleUiMessage(int32_t type, int32_t a, int32_t b, void* pointer) override;

    void* GetEditorView() override { return mPlugView; }

    // Tooltips
    void ShowParamTooltip(ParamId id, juce::Component* component) override;
    void ScheduleTooltipHide(ParamId id) override;
    // The tooltip text of a parameter: its title, ": ", its display text, a space and its unit
    // label; empty (no tooltip) for the shared ids.
    virtual std::u16string GetParamTooltipText(ParamId id);

    static constexpr uint32_t kTooltipHideDelayMs = 400;

    // True while no feedback value has come for a while and the drain waits for the next one
    // instead of looking for it.
    bool IsFeedbackDrainWaiting() const;

    // Stops the delivery of posted GUI-thread messages: a message still queued is dropped, one
    // being handled is finished first. Called by terminate and at destruction, before the
    // controller is taken apart.
    void StopUiMessages();

    Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE;

    // The preset manager (made with the controller, started by initialize, stopped by terminate).
    JucedPresetManager* GetPresetManager() { return mPresetManager.get(); }

    // IPresetFileAccess
    Steinberg::tresult PLUGIN_API SavePresetToFile(const char* path) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API LoadPresetFromFile(const char* path) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API WaitForPresetJobs(Steinberg::int32 timeoutMs) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API WaitForLibraryList(Steinberg::int32 timeoutMs) SMTG_OVERRIDE;
    Steinberg::int32 PLUGIN_API GetLastPresetError(char* buffer, Steinberg::int32 size) SMTG_OVERRIDE;
    Steinberg::int32 PLUGIN_API ListLibrary(char* buffer, Steinberg::int32 size) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API ExportPresetArchive(const char* bank, const char* type, const char* name,
                                                      const char* archive) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API ImportPresetArchive(const char* archive, Steinberg::int32 answer) SMTG_OVERRIDE;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return BaseController::addRef(); }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return BaseController::release(); }

protected:
    void StartPresetManager() override;
    void StopPresetManager() override;
    void OnPresetAcknowledged() override;
    bool IsGuiThread() const override;

    // The display text of a parameter (kString256 display value) of a mapping kind.
    std::u16string GetDisplayText(ParamId id, int32_t kind = 0);
    // The editor's tooltip shows the text next to the component.
    virtual void ShowTooltipText(juce::Component*, const std::u16string&) {}
    // The editor's tooltip hides at the given time of the toolkit's millisecond counter.
    virtual void HideTooltipAt(uint32_t) {}
    // The preset manager's job ends (kinds: the job kinds of the preset manager).
    virtual void OnPresetJobDone(int32_t) {}
    virtual void OnPresetJobFailed() {}
    // An error of the preset manager, shown by an open editor (any thread).
    virtual void ShowPresetError(const std::string&) {}

    // How often the message thread hands on feedback values that arrived off the GUI thread
    // while they come; after a look without any it waits for the next one.
    static constexpr int kFeedbackDrainMs = 10;

    // A feedback value woke the waiting drain (the thread that delivered it).
    void OnFeedbackPending() override;

private:
    class UiMailbox;
    class FeedbackDrain;
    class FixedDialogs;
    std::shared_ptr<UiMailbox> mMailbox;
    std::unique_ptr<JucedPresetManager> mPresetManager;
    std::mutex mErrorMutex;
    std::string mLastPresetError;
    int32_t mPresetErrorCount = 0;
    mutable std::mutex mFeedbackDrainMutex; // the drain's lifetime against the threads that wake it
    std::unique_ptr<FeedbackDrain> mFeedbackDrain;
};
} // namespace Sylo
