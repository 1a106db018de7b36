// The standalone program without its window and devices yet: loads the plug-in, connects and
// restores it, runs until the deadline or a termination signal, then saves its last state.
//   QormStandalone [--plugin-path <bundle or library>] [--dead-line <seconds>]
#include "standalonevst3/src/StandalonePaths.h"
#include "standalonevst3/src/Vst3Host.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

    auto* host = new Sylo::Vst3Host();
    if (host->LoadPlugin(modulePath) != 0)
    {
        host->release();
        return 1;
    }
    if (deadLineSeconds >= 0)
    {
        timespec timeout{deadLineSeconds, 0};
        sigtimedwait(&signals, nullptr, &timeout);
    }
    else
    {
        int signal = 0;
        sigwait(&signals, &signal);
    }
    // Whatever references the plug-in still held were given back when it was released.
    delete host;
    return 0;
}
