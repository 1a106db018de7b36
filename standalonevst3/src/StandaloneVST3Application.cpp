#include "standalonevst3/src/StandaloneVST3Application.h"

#include "standalonevst3/src/Vst3Host.h"

#include "src/StaticLib/View/SyloLookAndFeel.h"

namespace Sylo
{
namespace
{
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
    juce::Logger::outputDebugString(SystemReport() + "\n");
    mHost = new Vst3Host();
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
    if (mHost != nullptr)
    {
        delete mHost;
        mHost = nullptr;
    }
    // No window is left that uses the look and feel.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    if (SyloLookAndFeel::HasInstance())
        SyloLookAndFeel::DeleteInstance();
}

const juce::String StandaloneVST3Application::getApplicationName()
{
    return "Vantorin Qorm V";
}

const juce::String StandaloneVST3Application::getApplicationVersion()
{
    return "1.1.0";
}
} // namespace Sylo
