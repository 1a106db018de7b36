// The standalone program as its end-to-end test runs it: the same application, plus a driver
// that does what a person would do and records what a person would see. It closes the settings
// dialog with a click on its "Close" button (the X server's test extension), waits for the editor
// and the device, keeps a picture of the window, and plays the note A4 (MIDI note 69) by handing a
// note-on to the streamer's MIDI input the way an input device does, then the note-off.
//   QormStandaloneTestRun <program arguments> [--screenshot <out.png>]
// (the program ignores the extra option).
#include "standalonevst3/src/StandaloneVST3Application.h"
#include "standalonevst3/src/Vst3Host.h"

#include "JuceMelvoraLib/src/TempDialog.h"
#include "tests/tools/XProbe.h"

#include <cstdio>
#include <vector>

namespace
{
namespace XProbe = Sylo::TestHost::XProbe;

class Driver : public juce::Timer
{
public:
    Driver(Sylo::Vst3Host& host, juce::File screenshot) : mHost(host), mScreenshot(std::move(screenshot))
    {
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
        // A second for the editor to paint, then the picture and the note.
        if (mTicks == mEditorTick + 10)
            TakeScreenshot(*window, mScreenshot, "screenshot");
        if (mTicks == mEditorTick + 12 && devices->GetStreamer().IsConnected())
            Send(juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(100)), "note-on 69");
        if (mTicks == mEditorTick + 32)
            Send(juce::MidiMessage::noteOff(1, 69), "note-off 69");
        std::fflush(stdout);
    }

private:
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
        ++mDialogTicks;
        const auto centre = close->getScreenBounds().getCentre();
        if (mDialogTicks == 4 && mScreenshot != juce::File())
            TakeScreenshot(dialog, mScreenshot.getSiblingFile(mScreenshot.getFileNameWithoutExtension() + "-settings.png"),
                           "settings dialog");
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

    void TakeScreenshot(juce::Component& window, const juce::File& file, const char* what)
    {
        std::vector<uint32_t> pixels;
        std::string error;
        const int w = window.getWidth();
        const int h = window.getHeight();
        if (!XProbe::Grab(reinterpret_cast<uintptr_t>(window.getWindowHandle()), w, h, pixels, error))
        {
            std::printf("driver: no screenshot: %s\n", error.c_str());
            return;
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
        std::printf("driver: %s %dx%d, %d%% of the pixels not black\n", what, w, h, lit * 100 / std::max(1, w * h));
    }

    void Send(const juce::MidiMessage& message, const char* what)
    {
        juce::MidiMessage stamped(message, juce::Time::getMillisecondCounterHiRes() * 0.001);
        mHost.GetIOManager()->GetStreamer().handleIncomingMidiMessage(nullptr, stamped);
        std::printf("driver: %s\n", what);
    }

    Sylo::Vst3Host& mHost;
    juce::File mScreenshot;
    int mTicks = 0;
    int mEditorTick = 0;
    int mDialogTicks = 0;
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
            mScreenshot = juce::File(tokens[at + 1].unquoted());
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
        mDriver = std::make_unique<Driver>(host, mScreenshot);
    }

private:
    juce::File mScreenshot;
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
