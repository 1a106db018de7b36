#pragma once
// The standalone program's host object: the plug-in's host context (IHostApplication), which
// makes the message objects for it, and the owner of the settings, the devices, the loaded
// module, the hosted instance and the main window. Message thread only.
#include "standalonevst3/src/HostIOManager.h"
#include "standalonevst3/src/HostWindow.h"
#include "standalonevst3/src/Vst3Plugin.h"
#include "standalonevst3/src/Vst3PluginLoader.h"
#include "SharedSources/SyloIdentity.h"

#include "pluginterfaces/vst/ivsthostapplication.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace Sylo
{
class Vst3Host : public juce::MultiTimer, public Steinberg::Vst::IHostApplication
{
public:
    // What the command line asks for.
    struct CommandLineOptions
    {
        std::string mModulePath;    // the default module unless "--plugin-path" names one
        int mDeadLineMs = -1;       // "--dead-line" seconds x 1000; -1 when not given
        bool mSystemReport = false; // "--system-report": the system report goes to the log
        std::string mError;         // what the program cannot use, in words; empty when all is well
    };
    // Splits the line at blanks (text in double quotes stays one token; two blanks make an empty
    // token). "--dead-line N": N seconds, the next token as a whole number, 0 (quit as soon as
    // the program runs) to kMaxDeadLineSeconds; a token that is not wholly a whole number ("1e3",
    // "3abc", "2 minutes"), a negative or a larger one is refused in mError. "--plugin-path P": the next token without its
    // surrounding quotes, and the line "--plugin-path option with: P" on standard output. The
    // last of each wins; other tokens are ignored.
    static CommandLineOptions ParseCommandLine(const juce::String& commandLine, const std::string& defaultModulePath);
    // The longest deadline a timer can measure in milliseconds (about 24 days).
    static constexpr int kMaxDeadLineSeconds = 2147483;

    static constexpr const char* kWindowTitle = Identity::kProductName;
    static constexpr int kDeadLineTimer = 0;

    Vst3Host();
    // Removes the editor from the window, deletes the window, the device manager owner (the audio
    // thread lets go of the plug-in), the settings file (pending changes are written), the
    // plug-in object (which saves the last state and releases the instances), then the module
    // (which releases the factory and unloads the library).
    ~Vst3Host() override;

    // The command line: "--dead-line" starts timer 0, then the module is opened. 0, or -1 (the
    // reason said) for a command line it refuses or a module it cannot open.
    int Init(const juce::String& commandLine);
    // Settings file, plug-in, the look and feel, the window, the devices (the settings dialog
    // when no device opened or no MIDI input is enabled), then the editor in the window. 0, or
    // -1 when the plug-in cannot be loaded (no window is made).
    int Open(const std::string& modulePath);
    // Timer 0 ("--dead-line") asks the application to quit.
    void timerCallback(int timerID) override;
    Vst3Host(const Vst3Host&) = delete;
    Vst3Host& operator=(const Vst3Host&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE;
    // "Vst3Host Melvora".
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) SMTG_OVERRIDE;
    // Messages and attribute lists, each with one reference for the caller; nothing else.
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;

    // Loads the library at the path (unloading one loaded before). True when its factory is ours.
    bool LoadModule(const std::string& path);
    // Loads the module, creates the instance of its first "Audio Module Class" class, connects
    // its halves and restores its last state. 0, or -1 (after the line "erreur de chargement du
    // module") when the library, its factory or the instance cannot be had; nothing stays loaded.
    int LoadPlugin(const std::string& path);

    // Opens "Standalone.pref" in the product data folder (once).
    juce::PropertiesFile* OpenSettings();
    // After LoadPlugin: creates the device manager owner, which reads the settings and opens the
    // stored audio device; when one opened, the plug-in is connected on the audio thread. The
    // last state was restored before, so the processor is never restored while it processes.
    // `prepare` runs before the device is opened (tests add their device type there). True when a
    // device opened.
    bool StartDevices(const std::function<void(HostIOManager&)>& prepare = {});

    Vst3Plugin* GetPlugin() const { return mPlugin.get(); }
    HostIOManager* GetIOManager() const { return mIOManager.get(); }
    HostWindow* GetWindow() const { return mWindow.get(); }
    juce::PropertiesFile* GetSettings() const { return mSettings.get(); }
    // Test programs add their device types here before the devices open (Open).
    void SetDevicePreparation(std::function<void(HostIOManager&)> prepare) { mPrepareDevices = std::move(prepare); }
    Vst3PluginModule* GetModule() const { return mModule.get(); }

private:
    void UnloadAll();
    // The fixed line of a failed load, then the reason in words.
    static void ReportLoadFailure(const std::string& path, const std::string& reason);

    std::atomic<Steinberg::int32> mRefCount{1};
    std::unique_ptr<juce::PropertiesFile> mSettings;
    std::unique_ptr<HostIOManager> mIOManager;
    std::unique_ptr<Vst3PluginModule> mModule;
    std::unique_ptr<HostWindow> mWindow;
    std::unique_ptr<Vst3Plugin> mPlugin;
    std::function<void(HostIOManager&)> mPrepareDevices;
};
} // namespace Sylo
