#pragma once
// Host calls that touch components may arrive on a thread that is not the toolkit's message
// thread (the plug-in's own message thread runs until an editor gets the host's run loop). Such a
// call holds the toolkit's message-manager lock for its duration; on the message thread itself
// nothing is taken. Never stop the plug-in's own message thread while holding one.
#include <memory>

namespace juce
{
class MessageManagerLock;
}

namespace Sylo
{
class JucedToolkitAccess
{
public:
    JucedToolkitAccess();
    ~JucedToolkitAccess();
    JucedToolkitAccess(const JucedToolkitAccess&) = delete;
    JucedToolkitAccess& operator=(const JucedToolkitAccess&) = delete;

    // True on the message thread or while this thread holds the message-manager lock.
    static bool MayTouchComponents();

private:
    std::unique_ptr<juce::MessageManagerLock> mLock;
};
} // namespace Sylo
