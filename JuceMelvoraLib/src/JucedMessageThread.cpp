/*
 * Runs the toolkit's message loop on a thread of its own and hands it over to host run loops.
 * InitialiseToolkit brings the toolkit up once and starts the thread. SuspendForHostRunLoop and
 * ResumeOwnThread count host loops: the thread stops at the first and starts again when the count
 * is back to zero. While a loop is counted, DispatchPendingMessages empties the queue on the
 * caller's thread.
 */
#include "JuceMelvoraLib/src/JucedMessageThread.h"

#include "SharedSources/SyloAssert.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
// The toolkit's Linux event loop (juce_events); returns false when nothing was pending.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace Sylo::JucedMessageThread
{
namespace
{
class MessageThread final : public juce::Thread
{
public:
    MessageThread() : juce::Thread("Plugin Message Thread") {}

    void Start()
    {
        mInitialised.reset();
        startThread(juce::Thread::Priority::high);
        // Waits up to ten seconds for run to make its thread the message thread; after that it
        // returns even if run has not.
        mInitialised.wait(10000);
    }

    void Stop()
    {
        signalThreadShouldExit();
        // A timeout of -1 waits with no limit for run to leave its loop.
        stopThread(-1);
    }

    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        mInitialised.signal();
        while (!threadShouldExit())
        {
            // The 1 ms sleep when nothing was pending keeps the loop from spinning.
            if (!juce::dispatchNextMessageOnSystemQueue(true))
                juce::Thread::sleep(1);
        }
    }

private:
    juce::WaitableEvent mInitialised;
};

// Controllers are created and destroyed on the host's GUI thread; nothing here is locked.
bool sToolkitInitialised = false;
int sHostLoops = 0;
std::unique_ptr<MessageThread> sThread;
} // namespace

void InitialiseToolkit()
{
    if (sToolkitInitialised)
        return;
    sToolkitInitialised = true;
    juce::initialiseJuce_GUI();
    sHostLoops = 0;
    sThread = std::make_unique<MessageThread>();
    sThread->Start();
}

void ShutdownToolkit()
{
    if (!sToolkitInitialised)
        return;
    sToolkitInitialised = false;
    if (sThread != nullptr)
    {
        sThread->Stop();
        sThread.reset();
    }
    sHostLoops = 0;
    // The toolkit goes down on the thread that brought it up.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    juce::shutdownJuce_GUI();
}

bool IsToolkitInitialised() { return sToolkitInitialised; }

bool IsRunning() { return sThread != nullptr && sThread->isThreadRunning(); }

void SuspendForHostRunLoop()
{
    if (!SYLO_ASSERT(sToolkitInitialised))
        return;
    // Only the first suspension stops the thread; later ones only add to the count.
    if (sHostLoops++ == 0 && sThread != nullptr)
        sThread->Stop();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

void ResumeOwnThread()
{
    if (!SYLO_ASSERT(sToolkitInitialised && sHostLoops > 0))
        return;
    // Start makes the restarted thread the message thread again, through run.
    if (--sHostLoops == 0 && sThread != nullptr)
        sThread->Start();
}

void DispatchPendingMessages()
{
    if (!sToolkitInitialised || sHostLoops == 0)
        return;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    // Loops until nothing is pending, so every queued message is handled, not just one.
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
}
} // namespace Sylo::JucedMessageThread
