// The standalone program as its end-to-end test runs it: the same application, plus a driver
// that does what a person would do and records what a person would see. It closes the settings
// dialog with a click on its "Close" button (the X server's test extension), waits for the editor
// and the device, keeps a picture of the window, and plays the note A4 (MIDI note 69) by handing a
// note-on to the streamer's MIDI input the way an input device does, then the note-off. Each time
// the device comes back after it stopped (a JACK server restarted), it plays the note again.
//   QormStandaloneTestRun <program arguments> [--screenshot <out.png>] [--idle-cost] [--keys]
// (the program ignores the extra options).
//   --idle-cost: once the note is over, measures the process's CPU time over 10 s of a shown,
//     silent window and prints it with the busiest threads.
//   --keys: drags in the editor and presses Ctrl+comma there (the settings dialog must open;
//     the driver closes it), then drags again and presses Ctrl+Q there (the program must quit).
//   --release-while-down: the first A4 is held; its note-off is sent while the device is away
//     (the status line says the JACK server stopped), and once the device is back the driver
//     waits 6 s and plays C5 (MIDI note 72) instead of A4 (no harmonic of one is near one of the
//     other's), so that a recording after the restart shows whether A4 still sounds.
//   --quit-after-note: quits 2 s after the note-off of the note it played (with --idle-cost, once
//     the idle cost is printed), as the deadline or the close button would.
// Each step follows the one it depends on by a number of the driver's ticks (100 ms apart, later
// on a busy machine) or by what the program shows, never by the clock alone.
#include "standalonevst3/src/StandaloneVST3Application.h"
#include "standalonevst3/src/Vst3Host.h"

#include "JuceMelvoraLib/src/TempDialog.h"
#include "tests/tools/XProbe.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace
{
namespace XProbe = Sylo::TestHost::XProbe;

// CPU time (user + system) of a /proc stat line, in clock ticks.
long long CpuTicks(const std::string& statPath)
{
    std::ifstream in(statPath);
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index)
    {
        if (index == 14)
            utime = std::stoll(field);
        if (index == 15)
        {
            stime = std::stoll(field);
            break;
        }
    }
    return utime + stime;
}

// Every thread of the process: its name and CPU ticks.
std::map<std::string, long long> ThreadTicks()
{
    std::map<std::string, long long> ticks;
    if (DIR* dir = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(dir))
        {
            if (entry->d_name[0] == '.')
                continue;
            const std::string folder = std::string("/proc/self/task/") + entry->d_name;
            std::ifstream comm(folder + "/comm");
            std::string name;
            std::getline(comm, name);
            ticks[name + " (" + entry->d_name + ")"] = CpuTicks(folder + "/stat");
        }
        closedir(dir);
    }
    return ticks;
}

struct DriverOptions
{
    juce::File mScreenshot;
    bool mIdleCost = false;
    bool mKeys = false;
    bool mReleaseWhileDown = false;
    bool mQuitAfterNote = false;
};

class Driver : public juce::Timer
{
public:
    Driver(Sylo::Vst3Host& host, DriverOptions options) : mHost(host), mOptions(std::move(options))
    {
        mScreenshot = mOptions.mScreenshot;
        startTimer(100);
    }

    void timerCallback() override
    {
        ++mTicks;
        Sylo::HostWindow* window = mHost.GetWindow();
        if (window == nullptr)
            return;
        if (Sylo::TempDialog* dialog = window->GetSettingsDialog())
        {
            CloseDialog(*dialog);
            return;
        }
        // The next dialog is a new one, even where it takes the closed one's place in memory.
        mDialog = nullptr;
        Sylo::Vst3Plugin* plugin = mHost.GetPlugin();
        Sylo::HostIOManager* devices = mHost.GetIOManager();
        if (plugin == nullptr || plugin->GetView() == nullptr || devices == nullptr)
            return;
        if (mEditorTick == 0)
        {
            mEditorTick = mTicks;
            std::printf("driver: editor attached, window %dx%d, run loop with %d descriptors\n", window->getWidth(),
                        window->getHeight(), plugin->GetRunLoop().GetDescriptorCount());
        }
        // A second for the editor to paint, then the picture and the note. A window that is not
        // painted yet is pictured again a second later, a few times.
        if (mTicks >= mEditorTick + 10 && (mTicks - mEditorTick) % 10 == 0 && mScreenshotPending)
        {
            const bool last = mTicks >= mEditorTick + 10 * kScreenshotTries;
            mScreenshotPending = TakeScreenshot(*window, mScreenshot, "screenshot", last) < kLitPercent && !last;
        }
        const bool connected = devices->GetStreamer().IsConnected();
        // The status line says when the device runs again; the note follows once the plug-in is
        // back on the audio thread.
        if (devices->GetStatus() != mLastStatus)
        {
            mLastStatus = devices->GetStatus();
            mReplayPending = mLastStatus.startsWith("Connected to the JACK server") || mLastStatus.startsWith("Playing through");
            if (mHolding && mLastStatus.startsWith("The JACK server stopped"))
            {
                Send(juce::MidiMessage::noteOff(1, 69), "note-off 69 while the device is down");
                mHolding = false;
            }
        }
        if (mTicks == mEditorTick + 12 && connected)
        {
            PlayNote(69, "note-on 69", mOptions.mReleaseWhileDown);
        }
        else if (mTicks > mEditorTick + 12 && connected && mReplayPending)
        {
            if (mOptions.mReleaseWhileDown)
            {
                mLaterNoteTick = mTicks + 60;
                mReplayPending = false;
            }
            else
            {
                PlayNote(69, "device back, note-on 69");
            }
        }
        if (mLaterNoteTick != 0 && mTicks == mLaterNoteTick)
        {
            PlayNote(72, "device back, note-on 72");
            mLaterNoteTick = 0;
        }
        if (mNoteOffTick != 0 && mTicks == mNoteOffTick)
        {
            Send(juce::MidiMessage::noteOff(1, mNote), mNote == 69 ? "note-off 69" : "note-off 72");
            mNoteOffTick = 0;
            // The idle cost once the note's release is over; the effect tails may still sound.
            if (mOptions.mIdleCost && mIdleTick == 0)
                mIdleTick = mTicks + 18;
            else if (mOptions.mQuitAfterNote && mQuitTick == 0)
                mQuitTick = mTicks + 20;
        }
        if (mOptions.mKeys)
            PressKeys(*window);
        if (mIdleTick != 0 && mTicks == mIdleTick)
            MeasureIdleCost();
        if (mQuitTick != 0 && mTicks == mQuitTick)
            Quit();
        std::fflush(stdout);
    }

private:
    // A note released 2 s later, or held until the device goes away.
    void PlayNote(int note, const char* what, bool hold = false)
    {
        Send(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), what);
        mNote = note;
        mNoteOffTick = hold ? 0 : mTicks + 20;
        mHolding = hold;
        mReplayPending = false;
    }

    static void Quit()
    {
        std::printf("driver: quitting after the note\n");
        std::fflush(stdout);
        if (auto* application = juce::JUCEApplication::getInstance())
            application->systemRequestedQuit();
    }

    // A drag inside the editor, as on a knob, then a shortcut with the pointer still there. The
    // steps count the ticks with the editor in front and no dialog open; the second drag waits
    // until the dialog that Ctrl+comma opens has come and gone (at most a minute).
    void PressKeys(juce::Component& window)
    {
        const int step = ++mKeyStep;
        if (step == 43 && mDialogsSeen == mDialogsBeforeKey && ++mKeyWaits < 600)
        {
            --mKeyStep;
            return;
        }
        if (step == 42)
            mDialogsBeforeKey = mDialogsSeen;
        if (step != 40 && step != 41 && step != 42 && step != 80 && step != 81 && step != 82)
            return;
        const juce::Rectangle<int> editor = static_cast<Sylo::HostWindow&>(window).GetSubWindow()->getScreenBounds();
        const juce::Point<int> at = editor.getCentre();
        if (step == 40 || step == 80)
        {
            std::printf("driver: dragging in the editor at %d,%d\n", at.x, at.y);
            XProbe::Button(at.x, at.y, true);
        }
        else if (step == 41 || step == 81)
        {
            XProbe::Move(at.x + 12, at.y - 30);
            XProbe::Button(at.x + 12, at.y - 30, false);
        }
        else
        {
            const bool quit = step == 82;
            std::printf("driver: pressing %s over the editor\n", quit ? "Ctrl+Q" : "Ctrl+comma");
            if (!XProbe::ControlKey(quit ? XK_q : XK_comma))
                std::printf("driver: no XTest extension\n");
        }
    }

    // The program's own cost while nothing moves: 10 s of process CPU time, and the threads that
    // used it.
    void MeasureIdleCost()
    {
        // The driver's own ticks are not the program's: it stops for good.
        stopTimer();
        const long long hz = sysconf(_SC_CLK_TCK);
        const auto threadsBefore = ThreadTicks();
        const long long before = CpuTicks("/proc/self/stat");
        const double start = juce::Time::getMillisecondCounterHiRes();
        juce::Timer::callAfterDelay(10000, [quit = mOptions.mQuitAfterNote, hz, threadsBefore, before, start] {
            const double seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
            const long long used = CpuTicks("/proc/self/stat") - before;
            std::printf("driver: idle cost %.2f%% of a core over %.1f s\n", 100.0 * used / hz / seconds, seconds);
            std::vector<std::pair<long long, std::string>> busiest;
            for (const auto& [name, ticks] : ThreadTicks())
            {
                const auto it = threadsBefore.find(name);
                busiest.emplace_back(ticks - (it != threadsBefore.end() ? it->second : 0), name);
            }
            std::sort(busiest.rbegin(), busiest.rend());
            for (size_t i = 0; i < busiest.size() && i < 5 && busiest[i].first > 0; ++i)
                std::printf("driver:   thread %s %.2f%%\n", busiest[i].second.c_str(),
                            100.0 * busiest[i].first / hz / seconds);
            std::fflush(stdout);
            if (quit)
                Quit();
        });
    }

    void CloseDialog(juce::Component& dialog)
    {
        juce::Button* close = nullptr;
        std::vector<juce::Component*> pending{&dialog};
        while (!pending.empty() && close == nullptr)
        {
            juce::Component* c = pending.back();
            pending.pop_back();
            if (auto* button = dynamic_cast<juce::TextButton*>(c); button != nullptr && button->getButtonText() == "Close")
                close = button;
            for (auto* child : c->getChildren())
                pending.push_back(child);
        }
        if (close == nullptr || !close->isShowing())
            return;
        if (&dialog != mDialog)
        {
            mDialog = &dialog;
            mDialogTicks = 0;
            ++mDialogsSeen;
        }
        ++mDialogTicks;
        const auto centre = close->getScreenBounds().getCentre();
        if (mDialogTicks == 4 && mScreenshot != juce::File())
            TakeScreenshot(dialog, mScreenshot.getSiblingFile(mScreenshot.getFileNameWithoutExtension() + "-settings.png"),
                           "settings dialog", true);
        if (mDialogTicks == 5)
        {
            std::printf("driver: settings dialog shown, clicking Close at %d,%d\n", centre.x, centre.y);
            if (!XProbe::Click(centre.x, centre.y))
                close->triggerClick();
        }
        else if (mDialogTicks == 30) // the click did not arrive
        {
            std::printf("driver: the click did not close the dialog\n");
            close->triggerClick();
        }
        std::fflush(stdout);
    }

    // Returns the share of the pixels that are not black, in percent (-1: no picture); says it
    // when told to report.
    int TakeScreenshot(juce::Component& window, const juce::File& file, const char* what, bool report)
    {
        std::vector<uint32_t> pixels;
        std::string error;
        const int w = window.getWidth();
        const int h = window.getHeight();
        if (!XProbe::Grab(reinterpret_cast<uintptr_t>(window.getWindowHandle()), w, h, pixels, error))
        {
            if (report)
                std::printf("driver: no screenshot: %s\n", error.c_str());
            return -1;
        }
        juce::Image image(juce::Image::ARGB, w, h, true);
        int lit = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint32_t p = pixels[static_cast<size_t>(y * w + x)];
                image.setPixelAt(x, y, juce::Colour(p));
                lit += (p & 0x00FFFFFFu) != 0 ? 1 : 0;
            }
        if (file != juce::File())
        {
            file.deleteFile();
            juce::FileOutputStream out(file);
            juce::PNGImageFormat().writeImageToStream(image, out);
        }
        const int percent = lit * 100 / std::max(1, w * h);
        if (report || percent >= kLitPercent)
            std::printf("driver: %s %dx%d, %d%% of the pixels not black\n", what, w, h, percent);
        return percent;
    }

    void Send(const juce::MidiMessage& message, const char* what)
    {
        juce::MidiMessage stamped(message, juce::Time::getMillisecondCounterHiRes() * 0.001);
        mHost.GetIOManager()->GetStreamer().handleIncomingMidiMessage(nullptr, stamped);
        std::printf("driver: %s\n", what);
    }

    // A window with its editor painted has at least this share of its pixels lit.
    static constexpr int kLitPercent = 50;
    static constexpr int kScreenshotTries = 10;

    Sylo::Vst3Host& mHost;
    DriverOptions mOptions;
    juce::File mScreenshot;
    juce::Component* mDialog = nullptr;
    int mTicks = 0;
    int mEditorTick = 0;
    int mDialogTicks = 0;
    int mNoteOffTick = 0;
    int mNote = 69;
    int mLaterNoteTick = 0;
    int mIdleTick = 0;
    int mQuitTick = 0;
    int mKeyStep = 0;
    int mKeyWaits = 0;
    int mDialogsSeen = 0;
    int mDialogsBeforeKey = 0;
    bool mScreenshotPending = true;
    juce::String mLastStatus;
    bool mReplayPending = false;
    bool mHolding = false;
};

class TestRunApplication : public Sylo::StandaloneVST3Application
{
public:
    void initialise(const juce::String& commandLine) override
    {
        juce::StringArray tokens;
        tokens.addTokens(commandLine, " ", "\"");
        const int at = tokens.indexOf("--screenshot");
        if (at >= 0)
            mOptions.mScreenshot = juce::File(tokens[at + 1].unquoted());
        mOptions.mIdleCost = tokens.contains("--idle-cost");
        mOptions.mKeys = tokens.contains("--keys");
        mOptions.mReleaseWhileDown = tokens.contains("--release-while-down");
        mOptions.mQuitAfterNote = tokens.contains("--quit-after-note");
        Sylo::StandaloneVST3Application::initialise(commandLine);
    }
    void shutdown() override
    {
        mDriver.reset();
        Sylo::StandaloneVST3Application::shutdown();
        std::printf("driver: shut down\n");
    }

protected:
    void PrepareHost(Sylo::Vst3Host& host) override
    {
        // A bare X server has no window manager: its atoms are made before any toolkit asks.
        if (XProbe::Open())
            XProbe::CreateWindowManagerAtoms();
        // The driver's timer runs inside the settings dialog's modal loop too.
        mDriver = std::make_unique<Driver>(host, mOptions);
    }

private:
    DriverOptions mOptions;
    std::unique_ptr<Driver> mDriver;
};

juce::JUCEApplicationBase* CreateApplication()
{
    return new TestRunApplication();
}
} // namespace

int main(int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
