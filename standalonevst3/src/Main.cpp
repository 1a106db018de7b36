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
#include <string>

#include <pthread.h>
#include <time.h>

int main(int argc, char** argv)
{
    // One line as the toolkit's applications get it: arguments with blanks are quoted.
    juce::String commandLine;
    for (int i = 1; i < argc; ++i)
    {
        juce::String argument = juce::CharPointer_UTF8(argv[i]);
        if (argument.containsChar(' ') && !argument.isQuotedString())
            argument = argument.quoted('"');
        commandLine << argument << (i + 1 < argc ? " " : "");
    }
    const Sylo::Vst3Host::CommandLineOptions options =
        Sylo::Vst3Host::ParseCommandLine(commandLine, Sylo::StandalonePaths::DefaultModulePath());
    const int deadLineMs = options.mDeadLineMs;

    // The termination signals are taken synchronously below; every thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const juce::ScopedJuceInitialiser_GUI toolkit;
    auto* host = new Sylo::Vst3Host();
    if (host->LoadPlugin(options.mModulePath) != 0)
    {
        delete host;
        return 1;
    }
    if (!host->StartDevices())
        std::printf("No audio device could be opened: the instrument stays silent.\n");
    std::fflush(stdout);

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(deadLineMs, 0));
    for (;;)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        timespec noWait{0, 0};
        if (sigtimedwait(&signals, nullptr, &noWait) > 0)
            break;
        if (deadLineMs >= 0 && std::chrono::steady_clock::now() >= end)
            break;
    }
    delete host;
    return 0;
}
