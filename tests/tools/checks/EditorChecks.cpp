// The editor in a real X11 window: JUCE's VST3 hosting opens it (its frame has a run loop), the
// picture on screen is compared with the headless snapshot, and opening and closing editors and
// instances in any order must leave no X error, crash or assertion report. Needs an X server
// (run under xvfb-run); without one it reports that it was skipped.
#include "../EditorSnapshot.h"
#include "../TestHost.h"
#include "../XProbe.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace Sylo::TestHost
{
namespace
{
// A top-level window holding a plug-in editor, as a host's plug-in window does: it follows the
// editor's size when the plug-in asks for another one.
struct EditorWindow : private juce::ComponentListener
{
    explicit EditorWindow(juce::AudioPluginInstance& instance) : mEditor(instance.createEditor())
    {
        if (mEditor == nullptr)
            return;
        mEditor->addComponentListener(this);
        mHolder.setOpaque(true);
        mHolder.addAndMakeVisible(*mEditor);
        mHolder.setBounds(0, 0, mEditor->getWidth(), mEditor->getHeight());
        mHolder.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        mHolder.setVisible(true);
    }
    ~EditorWindow() override
    {
        if (mEditor != nullptr)
            mEditor->removeComponentListener(this);
        mHolder.removeAllChildren();
        mEditor.reset();
        mHolder.removeFromDesktop();
    }
    uintptr_t NativeWindow() const
    {
        auto* peer = mHolder.getPeer();
        return peer != nullptr ? reinterpret_cast<uintptr_t>(peer->getNativeHandle()) : 0;
    }

    void componentMovedOrResized(juce::Component& c, bool, bool wasResized) override
    {
        if (wasResized)
            mHolder.setSize(c.getWidth(), c.getHeight());
    }

    juce::Component mHolder;
    std::unique_ptr<juce::AudioProcessorEditor> mEditor;
};

void Pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
    XProbe::Sync();
}

// The window as grabbed, for a person to look at.
void SaveGrab(const std::vector<uint32_t>& screen, int width, int height, const juce::File& file)
{
    juce::Image image(juce::Image::RGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt(x, y, juce::Colour(screen[static_cast<size_t>(y * width + x)]));
    file.deleteFile();
    juce::FileOutputStream stream(file);
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream(image, stream);
}

// How long a click's answer may take before it counts as missing: far more than a quiet machine
// needs (well under a second), for a suite that runs in parallel on a busy one.
constexpr int kAnswerMs = 10000;

// Pumps until the editor has the height, at most the given time; returns the milliseconds taken or -1.
int WaitForHeight(EditorWindow& window, int height, int maxMs)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (juce::Time::getMillisecondCounter() - start < static_cast<juce::uint32>(maxMs))
    {
        if (window.mEditor->getHeight() == height)
            return static_cast<int>(juce::Time::getMillisecondCounter() - start);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    return window.mEditor->getHeight() == height ? maxMs : -1;
}

// Clicks on the front's dark rim open and close the top panel (the window grows to 947 and back to
// 696), and a click on the badge shows the about box.
void ClickCheck(CheckContext& c, EditorWindow& window, const juce::Image& reference)
{
    // The rim: the main panel's rows 0..24 lie at view y 35..59, under the toolbar down to 44.
    if (!XProbe::Click(450, 50))
    {
        c.Fail("no XTest extension");
        return;
    }
    const int grown = WaitForHeight(window, 947, kAnswerMs);
    c.Expect(grown >= 0, "a click on the rim did not grow the window to 947 within 10 s (height "
                             + juce::String(window.mEditor->getHeight()) + ")");
    Pump(900); // the movement ends
    // Open, the main panel sits 251 lower: its rim is at view y 286..310.
    XProbe::Click(450, 295);
    const int shrunk = WaitForHeight(window, 696, kAnswerMs);
    c.Expect(shrunk >= 0, "a second click did not shrink the window to 696 within 10 s (height "
                              + juce::String(window.mEditor->getHeight()) + ")");
    std::cout << "  rim clicks: grew in " << grown << " ms, shrank in " << shrunk << " ms" << std::endl;
    Pump(200);

    // The badge (front x 820..856, y 437..470) opens the about box, centred at (175, 198) in the front.
    XProbe::Click(838, 35 + 453);
    Pump(300);
    std::vector<uint32_t> screen;
    std::string grabError;
    if (!XProbe::Grab(window.NativeWindow(), 919, 696, screen, grabError))
    {
        c.Fail(grabError);
        return;
    }
    SaveGrab(screen, 919, 696, juce::File(c.mBundle).getParentDirectory().getChildFile("editor-xvfb-about.png"));
    int changed = 0, light = 0;
    for (int y = 35 + 198 + 210; y < 35 + 198 + 250; ++y)
        for (int x = 175 + 20; x < 175 + 320; ++x)
        {
            const uint32_t p = screen[static_cast<size_t>(y * 919 + x)];
            changed += juce::Colour(p) != reference.getPixelAt(x, y);
            light += juce::Colour(p).getPerceivedBrightness() > 0.8f;
        }
    c.Expect(changed > 5000 && light > 5000, "the about box is not shown after a click on the badge");
    XProbe::Click(450, 300);
    Pump(200);
}

// A press on key 60 of the on-screen keyboard plays middle C while the host renders, and the
// release ends it. Key 60 is the eighth white key of the 613-pixel canvas at front (281, 478); its
// lower part is white key only.
void KeyCheck(CheckContext& c, juce::AudioPluginInstance& plugin, int note, double expectedHz)
{
    const double rate = 48000.0;
    const int block = 512;
    // White keys from note 48: C D E F G A B in each octave.
    static const int kWhiteIndex[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
    const int white = (note - 48) / 12 * 7 + kWhiteIndex[(note - 48) % 12];
    const int x = 281 + static_cast<int>((white + 0.5) * 613.0 / 22.0);
    const int y = 35 + 478 + 130;
    juce::AudioBuffer<float> audio(2, static_cast<int>(rate * 2.0));
    audio.clear();
    juce::AudioBuffer<float> buffer(std::max(2, plugin.getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;
    int written = 0;
    auto renderFor = [&](double seconds) {
        const int end = std::min(audio.getNumSamples(), written + static_cast<int>(seconds * rate));
        while (written + block <= end)
        {
            Pump(2);
            buffer.clear();
            midi.clear();
            plugin.processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                audio.copyFrom(ch, written, buffer, ch, 0, block);
            written += block;
        }
    };
    renderFor(0.2);
    XProbe::Button(x, y, true);
    const int pressedAt = written;
    renderFor(0.8);
    XProbe::Button(x, y, false);
    const int releasedAt = written;
    renderFor(1.0);
    const int skip = static_cast<int>(0.2 * rate);
    const int held = releasedAt - pressedAt - skip;
    const double pitch = EstimatePitch(audio.getReadPointer(0, pressedAt + skip), held, rate);
    const double heldRms = Rms(audio, pressedAt + skip, held);
    const double tailRms = Rms(audio, written - static_cast<int>(0.2 * rate), static_cast<int>(0.2 * rate));
    std::cout << "  key " << note << ": " << pitch << " Hz, held " << heldRms << " rms, 0.8 s after release " << tailRms
              << " rms" << std::endl;
    const juce::String key = "key " + juce::String(note);
    c.Expect(heldRms > 1e-3, "a press on " + key + " played nothing (rms " + juce::String(heldRms) + ")");
    c.Expect(std::abs(1200.0 * std::log2(pitch / expectedHz)) < 10.0,
             key + " played " + juce::String(pitch) + " Hz instead of " + juce::String(expectedHz));
    c.Expect(tailRms < heldRms * 0.1, "the note did not end after the release");
}

// A 75-pixel upward drag of the VCO1 tuning knob through XTest moves the coarse tuning 12 steps up
// (from the default's step 24, no transposition, to step 36, +12 semitones). The knob's centre lies
// at front (256, 114).
void TuningCheck(CheckContext& c, juce::AudioPluginInstance& plugin)
{
    auto& params = plugin.getParameters();
    if (params.size() <= 3)
    {
        c.Fail("no tuning parameter");
        return;
    }
    const int before = static_cast<int>(params[3]->getValue() * 49.0f);
    const int x = 256;
    const int y = 35 + 114;
    XProbe::Button(x, y, true);
    Pump(50);
    for (int step = 1; step <= 15; ++step)
    {
        XProbe::Move(x, y - 5 * step);
        Pump(20);
    }
    XProbe::Button(x, y - 75, false);
    Pump(200);
    const float after = params[3]->getValue();
    const int steps = std::min(static_cast<int>(after * 49.0f), 48) - before;
    std::cout << "  VCO1 coarse: " << steps << " steps up after a 75-pixel drag (value " << after << ")" << std::endl;
    c.Expect(steps == 12, "a 75-pixel drag of the VCO1 knob moved " + juce::String(steps) + " coarse steps, not 12");
    // Heard alone (the mixers' middle is silence, hard sync off), key 69 now plays A5.
    for (int mixer : {22, 23})
        params[mixer]->setValueNotifyingHost(0.5f);
    params[10]->setValueNotifyingHost(0.0f);
    KeyCheck(c, plugin, 69, 880.0);
}

// settings: "--set", "ID=VALUE" pairs for the snapshot.
bool ReferencePicture(const juce::String& bundle, juce::Image& out, juce::String& error,
                      const juce::StringArray& settings = {})
{
    // In a child process: the headless snapshot needs a process without a display.
    const juce::File png = juce::File::createTempFile(".png");
    juce::ChildProcess child;
    juce::StringArray args{juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName(),
                           "snapshot", bundle, png.getFullPathName()};
    args.addArray(settings);
    if (!child.start(args) || !child.waitForProcessToFinish(60000) || child.getExitCode() != 0)
    {
        error = "snapshot failed: " + child.readAllProcessOutput();
        return false;
    }
    out = juce::ImageFileFormat::loadFrom(png);
    png.deleteFile();
    return out.isValid();
}

// Same software renderer on both sides: equal within a small tolerance.
void Compare(CheckContext& c, const juce::Image& reference, const std::vector<uint32_t>& screen, int width,
             int height, int cycle)
{
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const juce::Colour a = reference.getPixelAt(x, y);
            const uint32_t b = screen[static_cast<size_t>(y * width + x)];
            const int dr = std::abs(static_cast<int>(a.getRed()) - static_cast<int>((b >> 16) & 0xff));
            const int dg = std::abs(static_cast<int>(a.getGreen()) - static_cast<int>((b >> 8) & 0xff));
            const int db = std::abs(static_cast<int>(a.getBlue()) - static_cast<int>(b & 0xff));
            if (std::max({dr, dg, db}) > 12)
                ++differing;
        }
    std::cout << "  cycle " << cycle << ": " << differing << " of " << width * height
              << " pixels differ from the snapshot" << std::endl;
    c.Expect(differing <= width * height / 200, "cycle " + juce::String(cycle) + ": the window differs from the snapshot in "
                                                    + juce::String(differing) + " pixels");
}

// Opens the X display for a window check and takes the headless snapshot the window is compared
// with (with the given parameter settings); false when the check cannot go on (skipped or failed).
bool StartWindowCheck(CheckContext& c, juce::Image& reference, const juce::StringArray& settings = {})
{
    if (std::getenv("DISPLAY") == nullptr || !XProbe::Open())
    {
        std::cout << "  skipped: no X display (run under xvfb-run)" << std::endl;
        return false;
    }
    XProbe::CreateWindowManagerAtoms();
    XProbe::InstallErrorHandler();
    juce::String error;
    if (!ReferencePicture(c.mBundle, reference, error, settings))
    {
        c.Fail(error);
        return false;
    }
    return true;
}

void EditorCheck(CheckContext& c)
{
    juce::Image reference;
    if (!StartWindowCheck(c, reference))
        return;
    juce::String error;
    c.Expect(reference.getWidth() == 919 && reference.getHeight() == 696, "snapshot size");

    for (int cycle = 1; cycle <= 3; ++cycle)
    {
        Loaded loaded;
        if (!Load(c.mBundle, 48000.0, 512, loaded, error))
        {
            c.Fail(error);
            return;
        }
        {
            EditorWindow window(*loaded.mInstance);
            if (window.mEditor == nullptr)
            {
                c.Fail("no editor");
                return;
            }
            Pump(1000);
            const int w = window.mEditor->getWidth();
            const int h = window.mEditor->getHeight();
            c.Expect(w == 919 && h == 696, "editor size " + juce::String(w) + "x" + juce::String(h));
            std::vector<uint32_t> screen;
            std::string grabError;
            if (!XProbe::Grab(window.NativeWindow(), reference.getWidth(), reference.getHeight(), screen, grabError))
                c.Fail(grabError);
            else
            {
                Compare(c, reference, screen, reference.getWidth(), reference.getHeight(), cycle);
                if (cycle == 1)
                    SaveGrab(screen, reference.getWidth(), reference.getHeight(),
                             juce::File(c.mBundle).getParentDirectory().getChildFile("editor-xvfb.png"));
            }
            if (cycle == 1)
            {
                ClickCheck(c, window, reference);
                KeyCheck(c, *loaded.mInstance, 60, 261.6256);
                TuningCheck(c, *loaded.mInstance);
            }
        }
        Pump(100);
        loaded.mInstance->releaseResources();
        loaded.mInstance.reset();
        Pump(100);
    }

    // Two instances with their editors open, closed in either order.
    for (int order = 0; order < 2; ++order)
    {
        Loaded a, b;
        if (!Load(c.mBundle, 48000.0, 512, a, error) || !Load(c.mBundle, 48000.0, 512, b, error))
        {
            c.Fail(error);
            return;
        }
        auto wa = std::make_unique<EditorWindow>(*a.mInstance);
        auto wb = std::make_unique<EditorWindow>(*b.mInstance);
        Pump(300);
        if (order == 0)
        {
            wa.reset();
            Pump(100);
            wb.reset();
        }
        else
        {
            wb.reset();
            Pump(100);
            wa.reset();
        }
        Pump(100);
        a.mInstance.reset();
        b.mInstance.reset();
        Pump(100);
    }
    c.Expect(XProbe::ErrorCount() == 0, juce::String(XProbe::ErrorCount()) + " X errors");
    std::cout << "  editor: 3 cycles compared, 2 instance orders, " << XProbe::ErrorCount() << " X errors" << std::endl;
}

// A click on the chorus title of the front's effect strip opens the top panel on the chorus page:
// 1.5 s after the window has grown, it equals the headless snapshot with the top panel open
// (0x8000008D = 1) and the chorus page chosen (0x8000008E = 0.5).
void ChorusTitleCheck(CheckContext& c)
{
    juce::Image reference;
    if (!StartWindowCheck(c, reference, {"--set", "0x8000008D=1", "--set", "0x8000008E=0.5"}))
        return;
    juce::String error;
    c.Expect(reference.getWidth() == 919 && reference.getHeight() == 947, "snapshot size");
    Loaded loaded;
    if (!Load(c.mBundle, 48000.0, 512, loaded, error))
    {
        c.Fail(error);
        return;
    }
    {
        EditorWindow window(*loaded.mInstance);
        if (window.mEditor == nullptr)
        {
            c.Fail("no editor");
            return;
        }
        Pump(1000);
        // The effect strip lies at front (630, 37); the chorus title spans x 33..117, y 133..147 in
        // it, and the front starts at view y 35.
        if (!XProbe::Click(630 + 75, 35 + 37 + 140))
        {
            c.Fail("no XTest extension");
            return;
        }
        // Away from every widget, so that no hover state or tooltip shows in the picture.
        XProbe::Move(1200, 1150);
        const bool grown = WaitForHeight(window, 947, kAnswerMs) >= 0;
        Pump(1500);
        c.Expect(grown, "the top panel is not open 10 s after the click (height "
                            + juce::String(window.mEditor->getHeight()) + ")");
        std::vector<uint32_t> screen;
        std::string grabError;
        if (!XProbe::Grab(window.NativeWindow(), 919, 947, screen, grabError))
            c.Fail(grabError);
        else
        {
            SaveGrab(screen, 919, 947, juce::File(c.mBundle).getParentDirectory().getChildFile("editor-xvfb-chorus.png"));
            Compare(c, reference, screen, 919, 947, 1);
        }
    }
    Pump(100);
    loaded.mInstance->releaseResources();
    loaded.mInstance.reset();
    Pump(100);
    c.Expect(XProbe::ErrorCount() == 0, juce::String(XProbe::ErrorCount()) + " X errors");
    std::cout << "  chorus-title: compared, " << XProbe::ErrorCount() << " X errors" << std::endl;
}

// A click on the toolbar's "next" loads the next preset of the list: soon after, the host sees its
// values. Runs on a library that holds the bank "Next Check" with the presets "A", "B" and "C"
// ("VCF Freq" 0.2, 0.5, 0.8), written beforehand by save-preset (see CMakeLists.txt); without that
// bank or without an X display it reports that it was skipped.
void NextPresetCheck(CheckContext& c)
{
    const juce::File bank = juce::File(juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", ""))
                                .getChildFile("Melvora/Vantorin Qorm V/Preset Library/User/Next Check");
    if (std::getenv("DISPLAY") == nullptr || !bank.isDirectory() || !XProbe::Open())
    {
        std::cout << "  skipped: needs an X display and the bank " << bank.getFullPathName() << std::endl;
        return;
    }
    XProbe::CreateWindowManagerAtoms();
    XProbe::InstallErrorHandler();
    Loaded loaded;
    juce::String error;
    if (!Load(c.mBundle, 48000.0, 512, loaded, error))
    {
        c.Fail(error);
        return;
    }
    auto& params = loaded.mInstance->getParameters();
    juce::AudioProcessorParameter* freq = nullptr;
    for (auto* p : params)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
            if (hosted->getParameterID().getIntValue() == 17)
                freq = p;
    if (freq == nullptr)
    {
        c.Fail("no parameter 17");
        return;
    }
    {
        EditorWindow window(*loaded.mInstance);
        if (window.mEditor == nullptr)
        {
            c.Fail("no editor");
            return;
        }
        // The library's first scan. With no preset loaded yet, the list shows none: a first click on
        // next takes the list's first preset, a second one the second.
        Pump(1500);
        const float initial = freq->getValue();
        auto clickNext = [&](float expected) {
            // "next" lies under "previous" at the right of the preset list (toolbar x 512..528,
            // y 18..34; "previous" covers y 6..22).
            XProbe::Click(520, 30);
            const auto start = juce::Time::getMillisecondCounter();
            while (juce::Time::getMillisecondCounter() - start < static_cast<juce::uint32>(kAnswerMs))
            {
                juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
                if (std::abs(freq->getValue() - expected) < 0.01f)
                    return static_cast<int>(juce::Time::getMillisecondCounter() - start);
            }
            return -1;
        };
        const int firstMs = clickNext(0.2f);
        const float first = freq->getValue();
        Pump(200);
        const int secondMs = clickNext(0.5f);
        std::cout << "  next preset: VCF Freq " << initial << " at the start, " << first << " after " << firstMs
                  << " ms, " << freq->getValue() << " after " << secondMs << " ms" << std::endl;
        c.Expect(firstMs >= 0, "a click on next did not bring the first preset's VCF Freq 0.2 within 10 s ("
                                   + juce::String(first) + ")");
        c.Expect(secondMs >= 0, "a second click on next did not bring the second preset's VCF Freq 0.5 within 10 s ("
                                    + juce::String(freq->getValue()) + ")");
    }
    Pump(100);
    loaded.mInstance->releaseResources();
    loaded.mInstance.reset();
    Pump(100);
    c.Expect(XProbe::ErrorCount() == 0, juce::String(XProbe::ErrorCount()) + " X errors");
    std::cout << "  next-preset: done, " << XProbe::ErrorCount() << " X errors" << std::endl;
}

// Ends the process with a failure when an armed deadline passes: a host that froze cannot go on.
class Deadline
{
public:
    Deadline()
        : mThread([this] {
              std::unique_lock<std::mutex> lock(mMutex);
              while (!mStop)
              {
                  if (!mArmed)
                  {
                      mChanged.wait(lock);
                      continue;
                  }
                  if (mChanged.wait_until(lock, mEnd) == std::cv_status::timeout && mArmed && !mStop)
                  {
                      std::cerr << "  FAIL: " << mWhat << " did not end within " << mLimitMs << " ms (frozen)"
                                << std::endl;
                      std::_Exit(3);
                  }
              }
          })
    {
    }
    ~Deadline()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mChanged.notify_all();
        mThread.join();
    }
    void Arm(const std::string& what, int limitMs)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mWhat = what;
        mLimitMs = limitMs;
        mEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        mArmed = true;
        mChanged.notify_all();
    }
    void Disarm()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mArmed = false;
        mChanged.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mArmed = false;
    bool mStop = false;
    std::string mWhat;
    int mLimitMs = 0;
    std::chrono::steady_clock::time_point mEnd;
    std::thread mThread;
};

// A data folder of its own for one check: XDG_DATA_HOME points into it while the object lives.
class ScratchDataHome
{
public:
    ScratchDataHome()
    {
        mPrevious = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
        const juce::File base = mPrevious.startsWith("/") ? juce::File(mPrevious)
                                                          : juce::File::getSpecialLocation(juce::File::tempDirectory);
        base.createDirectory();
        std::string pattern = base.getChildFile("editor-cycles-XXXXXX").getFullPathName().toStdString();
        if (::mkdtemp(pattern.data()) != nullptr)
            mRoot = juce::File(juce::String(pattern));
        ::setenv("XDG_DATA_HOME", mRoot.getFullPathName().toRawUTF8(), 1);
    }
    ~ScratchDataHome()
    {
        if (mPrevious.isEmpty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", mPrevious.toRawUTF8(), 1);
        mRoot.deleteRecursively();
    }
    juce::File UserBank(const juce::String& bank) const
    {
        return mRoot.getChildFile("Melvora/Vantorin Qorm V/Preset Library/User").getChildFile(bank);
    }

private:
    juce::String mPrevious;
    juce::File mRoot;
};

// A host creates the instance (processor and controller), opens its editor in a window, closes it
// and ends the instance, 40 times over, on a library of 7 presets in 2 banks. Opening the editor
// must never wait for the library's scan for good; each cycle has 2 minutes (about a second on a
// quiet machine) before the check ends the process as frozen.
void EditorCyclesCheck(CheckContext& c)
{
    if (std::getenv("DISPLAY") == nullptr || !XProbe::Open())
    {
        std::cout << "  skipped: no X display (run under xvfb-run)" << std::endl;
        return;
    }
    XProbe::CreateWindowManagerAtoms();
    XProbe::InstallErrorHandler();
    constexpr int kCycles = 40;
    constexpr int kCycleLimitMs = 120000;
    ScratchDataHome home;
    juce::String error;
    {
        Loaded maker;
        if (!Load(c.mBundle, 48000.0, 512, maker, error))
        {
            c.Fail(error);
            return;
        }
        for (int i = 0; i < 7; ++i)
        {
            const juce::File file = home.UserBank(i < 4 ? "Bank One" : "Bank Two").getChildFile("Preset " + juce::String(i) + ".qrmp");
            if (!SavePresetFile(*maker.mInstance, file, error))
            {
                c.Fail(error);
                return;
            }
        }
        maker.mInstance->releaseResources();
    }
    Deadline deadline;
    juce::uint32 longest = 0, total = 0;
    for (int cycle = 1; cycle <= kCycles; ++cycle)
    {
        deadline.Arm("cycle " + std::to_string(cycle), kCycleLimitMs);
        const juce::uint32 start = juce::Time::getMillisecondCounter();
        Loaded loaded;
        if (!Load(c.mBundle, 48000.0, 512, loaded, error))
        {
            c.Fail(error);
            return;
        }
        {
            EditorWindow window(*loaded.mInstance);
            if (window.mEditor == nullptr)
            {
                c.Fail("no editor in cycle " + juce::String(cycle));
                return;
            }
            Pump(20);
        }
        Pump(10);
        loaded.mInstance->releaseResources();
        loaded.mInstance.reset();
        deadline.Disarm();
        const juce::uint32 took = juce::Time::getMillisecondCounter() - start;
        longest = std::max(longest, took);
        total += took;
    }
    c.Expect(XProbe::ErrorCount() == 0, juce::String(XProbe::ErrorCount()) + " X errors");
    std::cout << "  editor-cycles: " << kCycles << " cycles, " << total / kCycles << " ms each on average, longest "
              << longest << " ms, " << XProbe::ErrorCount() << " X errors" << std::endl;
}

const bool sRegistered = RegisterCheck("editor", 900, &EditorCheck);
const bool sCyclesRegistered = RegisterCheck("editor-cycles", 905, &EditorCyclesCheck);
const bool sNextRegistered = RegisterCheck("next-preset", 910, &NextPresetCheck);
const bool sChorusRegistered = RegisterCheck("chorus-title", 920, &ChorusTitleCheck);
} // namespace
} // namespace Sylo::TestHost
