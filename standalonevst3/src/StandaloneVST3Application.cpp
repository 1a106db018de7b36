/*
 * Runs the standalone program on the toolkit's application framework. initialise starts a watch
 * for SIGINT and SIGTERM, creates the host, lets a subclass prepare it and passes it the command
 * line. If Init fails, the return value becomes 1 and quit ends the loop. shutdown deletes the
 * host, drops the default look and feel and its shared instance, then removes the signal watch. A
 * signal's handler only writes into a non-blocking pipe, and a message-loop callback reads it and
 * asks the application to quit, so quitting always runs on the message thread.
 */
#include "standalonevst3/src/StandaloneVST3Application.h"

#include "standalonevst3/src/Vst3Host.h"

#include "SharedSources/SyloIdentity.h"
#include "src/StaticLib/View/SyloLookAndFeel.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Sylo
{
namespace
{
// Ctrl+C in a terminal or a termination request quits like the close button, so the last state
// and the settings are saved: the handler only writes a byte into a pipe that the message loop
// watches.
int sQuitPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char byte = 1;
    // write is one of the calls POSIX allows inside a signal handler. Its result is ignored
    // because a full pipe already holds a pending quit request.
    [[maybe_unused]] const ssize_t written = ::write(sQuitPipe[1], &byte, 1);
}

void WatchTerminationSignals()
{
    // Returns at once when the pipe already exists, so a second call makes no second pipe. Returns
    // also when pipe2 fails, and the signals then keep their default action.
    if (sQuitPipe[0] >= 0 || ::pipe2(sQuitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    juce::LinuxEventLoop::registerFdCallback(sQuitPipe[0], [](int fd) {
        char bytes[16];
        // Reading every waiting byte makes several quick signals cause one wake-up. O_NONBLOCK
        // ends the loop when the pipe is empty.
        while (::read(fd, bytes, sizeof(bytes)) > 0)
        {
        }
        if (auto* application = juce::JUCEApplication::getInstance())
            application->systemRequestedQuit();
    });
    struct sigaction action{};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that the signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void StopWatchingTerminationSignals()
{
    if (sQuitPipe[0] < 0)
        return;
    // The default actions come back before the pipe closes, so a late signal never writes into a
    // closed descriptor.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    juce::LinuxEventLoop::unregisterFdCallback(sQuitPipe[0]);
    ::close(sQuitPipe[0]);
    ::close(sQuitPipe[1]);
    // Back to -1 so that a later WatchTerminationSignals builds the pipe again.
    sQuitPipe[0] = sQuitPipe[1] = -1;
}

juce::String YesNo(bool value)
{
    return value ? "yes" : "no";
}

juce::String Folder(juce::File::SpecialLocationType type)
{
    return juce::File::getSpecialLocation(type).getFullPathName();
}
} // namespace

StandaloneVST3Application::StandaloneVST3Application() = default;

StandaloneVST3Application::~StandaloneVST3Application() = default;

juce::String StandaloneVST3Application::SystemReport()
{
    using juce::SystemStats;
    juce::String report;
    report << "Time and date: " << juce::Time::getCurrentTime().toString(true, true)
           << "\nOperating system: " << SystemStats::getOperatingSystemName()
           << "\nCPU vendor: " << SystemStats::getCpuVendor()
           << "\nCPU speed: " << SystemStats::getCpuSpeedInMegahertz() << "MHz\n"
           << "\nNumber of CPUs: " << SystemStats::getNumCpus()
           << "\nCPU has MMX: " << YesNo(SystemStats::hasMMX())
           << "\nCPU has SSE: " << YesNo(SystemStats::hasSSE())
           << "\nCPU has SSE2: " << YesNo(SystemStats::hasSSE2())
           << "\nCPU has 3DNOW: " << YesNo(SystemStats::has3DNow())
           << "\nMemory size: " << SystemStats::getMemorySizeInMegabytes() << "MB\n"
           << "Current executable file: " << Folder(juce::File::currentExecutableFile)
           << "\nCurrent application file: " << Folder(juce::File::currentApplicationFile)
           << "\nUser home directory: " << Folder(juce::File::userHomeDirectory)
           << "\nUser documents directory: " << Folder(juce::File::userDocumentsDirectory)
           << "\nUser application data directory: " << Folder(juce::File::userApplicationDataDirectory)
           << "\nCommon application data directory: " << Folder(juce::File::commonApplicationDataDirectory)
           << "\nTemp directory: " << Folder(juce::File::tempDirectory) << "\n\n";
    return report;
}

void StandaloneVST3Application::initialise(const juce::String& commandLine)
{
    // The system report goes to the log only when asked for ("--system-report", Vst3Host::Init).
    WatchTerminationSignals();
    mHost = new Vst3Host();
    // The subclass sees the host before Init, while nothing is loaded yet.
    PrepareHost(*mHost);
    if (mHost->Init(commandLine) != 0)
    {
        setApplicationReturnValue(1);
        // The message loop ends as soon as it starts; shutdown follows.
        quit();
    }
}

void StandaloneVST3Application::shutdown()
{
    // Also reached after a failed Init, which leaves the host created.
    if (mHost != nullptr)
    {
        delete mHost;
        mHost = nullptr;
    }
    // No window is left that uses the look and feel.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    if (SyloLookAndFeel::HasInstance())
        SyloLookAndFeel::DeleteInstance();
    // The watch stays until the host is gone, so a signal during teardown only queues a byte.
    StopWatchingTerminationSignals();
}

const juce::String StandaloneVST3Application::getApplicationName()
{
    return Identity::kProductName;
}

const juce::String StandaloneVST3Application::getApplicationVersion()
{
    return Identity::kVersion;
}
} // namespace Sylo
