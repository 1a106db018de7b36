#pragma once
// The program on the toolkit's application framework: start-up makes the host and opens the
// plug-in from the command line; shutdown deletes the host.
#include <juce_gui_basics/juce_gui_basics.h>

namespace Sylo
{
class Vst3Host;

class StandaloneVST3Application : public juce::JUCEApplication
{
public:
    StandaloneVST3Application();
    ~StandaloneVST3Application() override;

    // Host, command line. A failed start makes the message loop end at once (no window).
    void initialise(const juce::String& commandLine) override;
    // Deletes the host (window, devices, settings, plug-in with its last state, module), then the
    // look and feel the windows used.
    void shutdown() override;
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;

    Vst3Host* GetHost() const { return mHost; }

    // Time, system, processor, memory and the special folders, one per line ("--system-report").
    static juce::String SystemReport();

protected:
    // Called with the host before its Init (test programs add their device types there).
    virtual void PrepareHost(Vst3Host&) {}

private:
    Vst3Host* mHost = nullptr;
};
} // namespace Sylo
