#include "JuceMelvoraLib/src/JucedController.h"

#include "JuceMelvoraLib/src/JucedMessageThread.h"
#include "JuceMelvoraLib/src/JucedToolkitAccess.h"
#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace Sylo
{
namespace
{
// Live controllers. Hosts create and destroy controllers on their GUI thread; not locked.
std::vector<JucedController*>& ActivePlugins()
{
    static std::vector<JucedController*> sActivePlugins;
    return sActivePlugins;
}


std::u16string ToText(const ParamValue& value)
{
    if (value.GetType() == kString256)
        return value.GetString256()->ToU16String();
    if (value.GetType() == kString32)
        return value.GetString32()->ToU16String();
    return {};
}
} // namespace

// Posted messages reach the controller through a mailbox that every queued message keeps
// alive; the controller detaches from it before it is taken apart, so a message handled on the
// toolkit's thread never reaches a controller that is being destroyed on another thread.
class JucedController::UiMailbox final
{
public:
    explicit UiMailbox(JucedController* owner) : mOwner(owner) {}

    void Deliver(int32_t type, int32_t a, int32_t b, void* pointer)
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        if (mOwner != nullptr)
            mOwner->HandleUiMessage(type, a, b, pointer);
    }

    void Detach()
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        mOwner = nullptr;
    }

private:
    std::recursive_mutex mMutex;
    JucedController* mOwner;
};

// Hands feedback values that arrived off the GUI thread to their parameters, on the message thread.
class JucedController::FeedbackDrain final : public juce::Timer
{
public:
    explicit FeedbackDrain(JucedController& controller) : mController(controller) {}
    void timerCallback() override { mController.ApplyPendingFeedback(); }

private:
    JucedController& mController;
};

JucedController::JucedController(PotardMappingFactory* curveFactory) : BaseController(curveFactory)
{
    if (!JucedMessageThread::IsToolkitInitialised())
        JucedMessageThread::InitialiseToolkit();
    mMailbox = std::make_shared<UiMailbox>(this);
    mFeedbackDrain = std::make_unique<FeedbackDrain>(*this);
    mFeedbackDrain->startTimer(kFeedbackDrainMs);
    // Listed last: a construction that throws leaves no dangling entry behind.
    ActivePlugins().push_back(this);
}

JucedController::~JucedController()
{
    StopUiMessages();
    auto& plugins = ActivePlugins();
    const auto it = std::find(plugins.begin(), plugins.end(), this);
    SYLO_ASSERT(it != plugins.end());
    if (plugins.size() == 1 && it != plugins.end())
        JucedMessageThread::ShutdownToolkit();
    if (it != plugins.end())
        plugins.erase(it);
}

int32_t JucedController::GetActivePluginCount()
{
    return static_cast<int32_t>(ActivePlugins().size());
}

bool JucedController::IsActivePlugin(const JucedController* controller)
{
    const auto& plugins = ActivePlugins();
    return std::find(plugins.begin(), plugins.end(), controller) != plugins.end();
}

bool JucedController::IsGuiThread() const
{
    return BaseController::IsGuiThread() || juce::MessageManager::existsAndIsCurrentThread();
}

void JucedController::PostUiMessage(int32_t type, int32_t a, int32_t b, void* pointer)
{
    if (mMailbox == nullptr)
        return;
    std::shared_ptr<UiMailbox> mailbox = mMailbox;
    juce::MessageManager::callAsync([mailbox, type, a, b, pointer] { mailbox->Deliver(type, a, b, pointer); });
}

void JucedController::StopUiMessages()
{
    if (mMailbox != nullptr)
        mMailbox->Detach();
    if (mFeedbackDrain != nullptr)
    {
        // No callback is running while the message thread is held.
        JucedToolkitAccess access;
        mFeedbackDrain.reset();
    }
}

Steinberg::tresult PLUGIN_API JucedController::terminate()
{
    StopUiMessages();
    return BaseController::terminate();
}

void JucedController::HandleUiMessage(int32_t type, int32_t, int32_t b, void*)
{
    switch (type)
    {
    case kUpdatePresetDisplay: UpdatePresetDisplay(); break;
    case kGetEditorView: GetEditorView(); break;
    case kPresetJobDone: OnPresetJobDone(b); break;
    case kPresetJobFailed: OnPresetJobFailed(); break;
    default: SYLO_ASSERT(0); break;
    }
}

std::u16string JucedController::GetDisplayText(ParamId id, int32_t kind)
{
    BaseParameter* param = GetParameter(id);
    if (!SYLO_ASSERT(param != 0))
        return {};
    return ToText(param->GetDisplayValue(kind));
}

std::u16string JucedController::GetParamTooltipText(ParamId id)
{
    if (InternalParamIds::IsInternalParamKind(ParamBlockKinds::kShared, id))
        return {};
    BaseParameter* param = GetParameter(id);
    if (!SYLO_ASSERT(param != 0))
        return {};
    std::u16string text = param->GetTitle();
    text += u": ";
    text += ToText(param->GetDisplayValue(0));
    text += u" ";
    text += UnitLabels::GetText(ParameterDescriptors::GetDescriptor(id).mUnitLabel);
    return text;
}

void JucedController::ShowParamTooltip(ParamId id, juce::Component* component)
{
    const std::u16string text = GetParamTooltipText(id);
    if (!text.empty())
        ShowTooltipText(component, text);
}

void JucedController::ScheduleTooltipHide(ParamId id)
{
    if (InternalParamIds::IsInternalParamKind(ParamBlockKinds::kShared, id))
        return;
    HideTooltipAt(juce::Time::getMillisecondCounter() + kTooltipHideDelayMs);
}
} // namespace Sylo
