/*
 * Holds the toolkit's message-manager lock for an object's lifetime, unless this thread already
 * holds it or no message manager exists.
 */
#include "JuceMelvoraLib/src/JucedToolkitAccess.h"

#include <juce_events/juce_events.h>

namespace Sylo
{
JucedToolkitAccess::JucedToolkitAccess()
{
    // Without a message manager nothing is locked.
    if (!MayTouchComponents() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        mLock = std::make_unique<juce::MessageManagerLock>();
}

JucedToolkitAccess::~JucedToolkitAccess() = default;

bool JucedToolkitAccess::MayTouchComponents()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->currentThreadHasLockedMessageManager();
}
} // namespace Sylo
