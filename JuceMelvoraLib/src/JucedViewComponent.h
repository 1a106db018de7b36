#pragma once
// Base of an editor's root component (the content of its scrolling area): owns the editor's
// parameter tooltip, which the editor view creates and hands over.
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Sylo
{
class JucedViewComponent : public juce::Component
{
public:
    JucedViewComponent() = default;
    ~JucedViewComponent() override = default;

    virtual void ShowAboutBox() = 0;

    juce::Component* GetTooltip() const { return mTooltip.get(); }
    // Takes ownership; the previous tooltip (if any) is deleted.
    void SetTooltip(std::unique_ptr<juce::Component> tooltip) { mTooltip = std::move(tooltip); }
    std::unique_ptr<juce::Component> ReleaseTooltip() { return std::move(mTooltip); }

private:
    std::unique_ptr<juce::Component> mTooltip;
};
} // namespace Sylo
