#pragma once
// The edit controller on the GUI toolkit: the process-wide list of live controllers and the
// toolkit's lifetime, GUI-thread messages, and the parameter tooltip rule.
#include "WrapperLib/src/VST3/BaseController.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Sylo
{
class JucedController : public BaseController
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

    // Stops the delivery of posted GUI-thread messages: a message still queued is dropped, one
    // being handled is finished first. Called by terminate and at destruction, before the
    // controller is taken apart.
    void StopUiMessages();

    Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE;

protected:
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

    // How often the message thread hands on feedback values that arrived off the GUI thread.
    static constexpr int kFeedbackDrainMs = 10;

private:
    class UiMailbox;
    class FeedbackDrain;
    std::shared_ptr<UiMailbox> mMailbox;
    std::unique_ptr<FeedbackDrain> mFeedbackDrain;
};
} // namespace Sylo
