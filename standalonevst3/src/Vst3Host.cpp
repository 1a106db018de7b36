#include "standalonevst3/src/Vst3Host.h"

#include "standalonevst3/src/StandalonePaths.h"
#include "standalonevst3/src/StandaloneVST3Application.h"
#include "standalonevst3/src/Vst3HostMessages.h"

#include "SharedSources/SyloAssert.h"
#include "src/StaticLib/View/SyloLookAndFeel.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <cstdio>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
namespace
{
constexpr const char* kAudioModuleClass = "Audio Module Class";
constexpr const char* kLoadFailedText = "erreur de chargement du module\n";
constexpr char16_t kHostName[] = u"Vst3Host Melvora";
} // namespace

namespace
{
// "--dead-line" seconds as milliseconds, or -1 with the reason: the whole token is a decimal whole
// number (a minus sign, a fraction, an exponent or a unit is not a number of seconds the program
// can wait: "1e3", "3abc" and "2 minutes" are refused rather than read as 1, 3 and 2), read
// without overflow.
int DeadLineMs(const juce::String& token, bool present, std::string& outError)
{
    const std::string text = token.unquoted().toStdString();
    size_t at = text.size() > 0 && text[0] == '+' ? 1 : 0;
    const bool wholeNumber = at < text.size() && text.find_first_not_of("0123456789", at) == std::string::npos;
    if (!present || !wholeNumber)
    {
        outError = present ? "--dead-line needs a number of seconds (0 or more), not \"" + text + "\""
                           : std::string("--dead-line needs a number of seconds (0 or more) after it");
        return -1;
    }
    long long seconds = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    {
        seconds = seconds * 10 + (text[at] - '0');
        if (seconds > Vst3Host::kMaxDeadLineSeconds)
        {
            outError = "--dead-line " + text + " is too long: at most " + std::to_string(Vst3Host::kMaxDeadLineSeconds)
                       + " seconds (about 24 days)";
            return -1;
        }
    }
    return static_cast<int>(seconds * 1000);
}
} // namespace

Vst3Host::CommandLineOptions Vst3Host::ParseCommandLine(const juce::String& commandLine,
                                                        const std::string& defaultModulePath)
{
    CommandLineOptions options;
    options.mModulePath = defaultModulePath;
    juce::StringArray tokens;
    tokens.addTokens(commandLine, " ", "\"");
    for (int i = 0; i < tokens.size(); ++i)
    {
        const bool hasNext = i + 1 < tokens.size();
        const juce::String next = hasNext ? tokens[i + 1] : juce::String();
        if (tokens[i] == "--dead-line")
        {
            std::string error;
            options.mDeadLineMs = DeadLineMs(next, hasNext, error);
            if (!error.empty())
                options.mError = error;
            ++i;
        }
        else if (tokens[i] == "--plugin-path")
        {
            // A path with blanks comes quoted; the quotes are not part of it.
            options.mModulePath = next.unquoted().toStdString();
            std::printf("--plugin-path option with: %s\n", options.mModulePath.c_str());
            ++i;
        }
        else if (tokens[i] == "--system-report")
        {
            options.mSystemReport = true;
        }
    }
    std::fflush(stdout);
    return options;
}

Vst3Host::Vst3Host() = default;

Vst3Host::~Vst3Host()
{
    stopTimer(kDeadLineTimer);
    UnloadAll();
}

int Vst3Host::Init(const juce::String& commandLine)
{
    const CommandLineOptions options = ParseCommandLine(commandLine, StandalonePaths::DefaultModulePath());
    if (options.mSystemReport)
        juce::Logger::outputDebugString(StandaloneVST3Application::SystemReport() + "\n");
    if (!options.mError.empty())
    {
        // Refused before anything is loaded or opened: the files of the last run stay as they are.
        std::printf("%s.\n", options.mError.c_str());
        std::fflush(stdout);
        return -1;
    }
    if (options.mDeadLineMs >= 0)
        startTimer(kDeadLineTimer, std::max(options.mDeadLineMs, 1));
    return Open(options.mModulePath);
}

int Vst3Host::Open(const std::string& modulePath)
{
    OpenSettings();
    // Without an X server no window can be made (the toolkit would fail on the first window):
    // the program says so and ends before it loads anything.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::printf("No display: the program needs an X server to show its window.\n");
        std::fflush(stdout);
        return -1;
    }
    if (LoadPlugin(modulePath) != 0)
        return -1;
    juce::LookAndFeel::setDefaultLookAndFeel(SyloLookAndFeel::GetInstance());
    mWindow = std::make_unique<HostWindow>(kWindowTitle, mSettings.get());
    const bool deviceOpen = StartDevices(mPrepareDevices);
    // The device watch goes on looking for one (its status line says what for).
    if (!deviceOpen)
        std::printf("No audio device could be opened at start.\n");
    std::fflush(stdout);
    mWindow->SetIOManager(mIOManager.get());
    // The status line: what the device does, and the last state's fate.
    mWindow->SetLastStateNotice(mPlugin->GetLastStateNotice());
    if (mIOManager != nullptr)
    {
        mWindow->SetStatus(mIOManager->GetStatus());
        mIOManager->SetStatusListener([this](const juce::String& status) {
            if (mWindow != nullptr)
                mWindow->SetStatus(status);
        });
    }
    if (!deviceOpen || mIOManager == nullptr || !mIOManager->IsMidiInputEnabled())
        mWindow->ShowAudioMidiSettings();
    // A quit asked for while the dialog was shown (the deadline, the window's close button):
    // the editor is still attached, and the host is torn down as usual.
    mPlugin->AttachView(mWindow.get());
    return 0;
}

void Vst3Host::timerCallback(int timerID)
{
    stopTimer(timerID);
    if (timerID == kDeadLineTimer)
        if (auto* application = juce::JUCEApplication::getInstance())
            application->systemRequestedQuit();
}

void Vst3Host::UnloadAll()
{
    // The editor lives in the window's X11 window: it is removed while that window exists.
    if (mPlugin != nullptr)
        mPlugin->DetachView();
    mWindow.reset();
    mIOManager.reset();
    mSettings.reset();
    mPlugin.reset();
    mModule.reset();
}

tresult PLUGIN_API Vst3Host::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IHostApplication::iid))
    {
        addRef();
        *obj = static_cast<IHostApplication*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API Vst3Host::addRef()
{
    return static_cast<uint32>(++mRefCount);
}

uint32 PLUGIN_API Vst3Host::release()
{
    const int32 count = --mRefCount;
    if (count == 0)
        delete this;
    return static_cast<uint32>(count);
}

tresult PLUGIN_API Vst3Host::getName(String128 name)
{
    if (name == nullptr)
        return kInvalidArgument;
    static_assert(sizeof(kHostName) / sizeof(kHostName[0]) <= 128, "name fits a String128");
    std::memcpy(name, kHostName, sizeof(kHostName));
    return kResultOk;
}

tresult PLUGIN_API Vst3Host::createInstance(TUID cid, TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(cid, IMessage::iid) && FUnknownPrivate::iidEqual(iid, IMessage::iid))
    {
        *obj = static_cast<IMessage*>(new Vst3Message());
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(cid, IAttributeList::iid) && FUnknownPrivate::iidEqual(iid, IAttributeList::iid))
    {
        *obj = static_cast<IAttributeList*>(new Vst3AttributeList());
        return kResultOk;
    }
    *obj = nullptr;
    return kResultFalse;
}

bool Vst3Host::LoadModule(const std::string& path)
{
    if (mModule != nullptr)
        mModule->Unload();
    else
        mModule = std::make_unique<Vst3PluginModule>();
    mModule->mPath = path;
    return mModule->Load();
}

void Vst3Host::ReportLoadFailure(const std::string& path, const std::string& reason)
{
    std::printf("%s", kLoadFailedText);
    std::printf("Cannot load the plug-in module \"%s\": %s.\n", path.c_str(), reason.c_str());
    std::fflush(stdout);
}

int Vst3Host::LoadPlugin(const std::string& path)
{
    if (!LoadModule(path))
    {
        ReportLoadFailure(path, mModule->mError);
        return -1;
    }
    std::printf("Module %s charg\xC3\xA9\n", path.c_str());

    IPluginFactory* factory = mModule->mFactory;
    const int32 count = factory->countClasses();
    for (int32 index = 0; index < count && mPlugin == nullptr; ++index)
    {
        PClassInfo info{};
        if (factory->getClassInfo(index, &info) != kResultOk)
            continue;
        if (std::strncmp(info.category, kAudioModuleClass, PClassInfo::kCategorySize) == 0)
        {
            auto* loader = new Vst3PluginLoader(factory, info, static_cast<IHostApplication*>(this));
            mPlugin = std::make_unique<Vst3Plugin>(loader);
        }
    }

    // No class to host, or an instance that did not come up: the program cannot run.
    if (mPlugin == nullptr || !mPlugin->isValid())
    {
        ReportLoadFailure(path, mPlugin == nullptr ? std::string("it has no class of category \"") + kAudioModuleClass + "\""
                                                   : "its processor or its controller could not be created and initialised");
        UnloadAll();
        return -1;
    }
    // The state is restored before the device may start the processor (StartDevices): setState
    // never runs beside setupProcessing or process.
    if (!mPlugin->initController())
        ReportAssertion("mPlugin->initController() == true", __FILE__, __LINE__);
    std::fflush(stdout);
    return 0;
}

juce::PropertiesFile* Vst3Host::OpenSettings()
{
    if (mSettings == nullptr)
        mSettings = HostIOManager::OpenSettingsFile(juce::File(StandalonePaths::SettingsFilePath()));
    return mSettings.get();
}

bool Vst3Host::StartDevices(const std::function<void(HostIOManager&)>& prepare)
{
    if (mPlugin == nullptr || !mPlugin->isValid() || mIOManager != nullptr)
        return false;
    mIOManager = std::make_unique<HostIOManager>(OpenSettings(), mPlugin.get());
    if (prepare)
        prepare(*mIOManager);
    const bool opened = mIOManager->Initialise();
    if (opened)
        mIOManager->GetStreamer().PushCommand(HostStreamer::kConnect);
    // From now on a device that stops (a JACK server that goes away) is opened again when it
    // comes back.
    mIOManager->WatchDevice();
    return opened;
}
} // namespace Sylo
