// The standalone program without its window yet: loads the plug-in, connects and restores it,
// plays it on the stored (or the default) audio device with the enabled MIDI inputs, runs until
// the deadline or a termination signal, then saves its last state.
//   QormStandalone [--plugin-path <bundle or library>] [--dead-line <seconds>]
#include "standalonevst3/src/StandalonePaths.h"
#include "standalonevst3/src/Vst3Host.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <pthread.h>
#include <time.h>

int main(int argc, char** argv)
{
    std::string modulePath = Sylo::StandalonePaths::DefaultModulePath();
    int deadLineSeconds = -1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string token = argv[i];
        const std::string value = i + 1 < argc ? argv[i + 1] : "";
        if (token == "--dead-line")
        {
            deadLineSeconds = std::atoi(value.c_str());
            ++i;
        }
        else if (token == "--plugin-path")
        {
            modulePath = value;
            std::printf("--plugin-path option with: %s\n", modulePath.c_str());
            ++i;
        }
    }

    // The termination signals are taken synchronously below; every thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const juce::ScopedJuceInitialiser_GUI toolkit;
    auto* host = new Sylo::Vst3Host();
    if (host->LoadPlugin(modulePath) != 0)
    {
        delete host;
        return 1;
    }
    if (!host->StartDevices())
        std::printf("No audio device could be opened: the instrument stays silent.\n");
    std::fflush(stdout);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(deadLineSeconds, 0));
    for (;;)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        timespec noWait{0, 0};
        if (sigtimedwait(&signals, nullptr, &noWait) > 0)
            break;
        if (deadLineSeconds >= 0 && std::chrono::steady_clock::now() >= end)
            break;
    }
    delete host;
    return 0;
}
