#include "JuceMelvoraLib/src/JucedController.h"

#include "JuceMelvoraLib/src/JucedMessageThread.h"
#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"

#include <juce_events/juce_events.h>

#include <algorithm>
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

struct UiMessage final : juce::Message
{
    UiMessage(int32_t type, int32_t a, int32_t b, void* pointer) : mType(type), mA(a), mB(b), mPointer(pointer) {}
    int32_t mType;
    int32_t mA;
    int32_t mB;
    void* mPointer;
};

std::u16string ToText(const ParamValue& value)
{
    if (value.GetType() == kString256)
        return value.GetString256()->ToU16String();
    if (value.GetType() == kString32)
        return value.GetString32()->ToU16String();
    return {};
}
} // namespace

class JucedController::UiMessageListener final : public juce::MessageListener
{
public:
    explicit UiMessageListener(JucedController& owner) : mOwner(owner) {}

    void handleMessage(const juce::Message& message) override
    {
        if (const auto* m = dynamic_cast<const UiMessage*>(&message))
            mOwner.HandleUiMessage(m->mType, m->mA, m->mB, m->mPointer);
    }

private:
    JucedController& mOwner;
};

JucedController::JucedController(PotardMappingFactory* curveFactory) : BaseController(curveFactory)
{
    if (!JucedMessageThread::IsToolkitInitialised())
        JucedMessageThread::InitialiseToolkit();
    mMessageListener = std::make_unique<UiMessageListener>(*this);
    // Listed last: a construction that throws leaves no dangling entry behind.
    ActivePlugins().push_back(this);
}

JucedController::~JucedController()
{
    mMessageListener.reset();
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
    if (mMessageListener != nullptr)
        mMessageListener->postMessage(new UiMessage(type, a, b, pointer));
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
