// Command-line VST3 test host.
//   SyloTestHost describe <bundle>
//   SyloTestHost params <bundle>
//   SyloTestHost render <bundle> <out.wav> [--rate R] [--block N] [--seconds S] [--note NOTE:START:LEN]...
//   SyloTestHost demo <bundle> <out.wav>
//   SyloTestHost check <bundle> [check-name...]
//   SyloTestHost snapshot <bundle> <out.png> [--set ID=VALUE]...   (headless picture of the editor)
//   SyloTestHost bench <bundle> [--block N] [--seconds S] [--notes N] ...   (cost per voice, see Bench.cpp)
#include "EditorSnapshot.h"
#include "TestHost.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <iostream>

#include <unistd.h>

namespace Sylo::TestHost
{
// Uses the first plug-in type JUCE's VST3 scan reports for the bundle and ignores any further
// ones.
bool Describe(const juce::String& bundle, juce::PluginDescription& out, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundle);
    if (found.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle;
        return false;
    }
    out = *found[0];
    return true;
}

// Steps follow a host's order: buses enabled and rate and block size set before beforeActivation,
// so it sees the final layout, and prepareToPlay last. A false from beforeActivation returns
// without preparing, with its error passed through.
bool Load(const juce::String& bundle, double sampleRate, int blockSize, Loaded& out, juce::String& error,
          const std::function<bool(juce::AudioPluginInstance&, juce::String&)>& beforeActivation)
{
    if (!Describe(bundle, out.mDescription, error))
        return false;
    juce::VST3PluginFormat format;
    out.mInstance = format.createInstanceFromDescription(out.mDescription, sampleRate, blockSize, error);
    if (out.mInstance == nullptr)
    {
        // Keeps the format's own message when it gave one.
        if (error.isEmpty())
            error = "could not create an instance";
        return false;
    }
    out.mInstance->enableAllBuses();
    out.mInstance->setRateAndBufferSizeDetails(sampleRate, blockSize);
    if (beforeActivation && !beforeActivation(*out.mInstance, error))
        return false;
    out.mInstance->prepareToPlay(sampleRate, blockSize);
    return true;
}

// Each block is filled with a marker value before processing, so any sample the plug-in leaves
// unwritten, or any non-finite one, fails the render with its frame and channel. Notes become
// note-on and note-off events on MIDI channel 1 at their offset within the block.
bool Render(juce::AudioPluginInstance& plugin, const RenderSettings& settings, juce::AudioBuffer<float>& out,
            juce::String& error)
{
    // At least one channel, so a plug-in reporting no outputs still gets a buffer to process.
    const int channels = std::max(plugin.getTotalNumOutputChannels(), 1);
    // Example: 2.0 s at 48000 Hz gives 96000 frames, so with blocks of 512 the loop runs 188 times
    // and the last block has 256 frames.
    const int total = static_cast<int>(std::lround(settings.mSeconds * settings.mSampleRate));
    out.setSize(channels, total);
    out.clear();

    struct Timed
    {
        int mFrame;
        juce::MidiMessage mMessage;
    };
    std::vector<Timed> events;
    for (const auto& n : settings.mNotes)
    {
        const int on = static_cast<int>(std::lround(n.mStartSeconds * settings.mSampleRate));
        const int off = static_cast<int>(std::lround((n.mStartSeconds + n.mLengthSeconds) * settings.mSampleRate));
        events.push_back({on, juce::MidiMessage::noteOn(1, n.mNote, n.mVelocity)});
        events.push_back({off, juce::MidiMessage::noteOff(1, n.mNote)});
    }
    // Stable, so events at equal frames keep insertion order and a note of zero length still sends
    // its note-on before its note-off.
    std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) { return a.mFrame < b.mFrame; });

    juce::AudioBuffer<float> block(channels, settings.mBlockSize);
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int pos = 0; pos < total; pos += settings.mBlockSize)
    {
        const int n = std::min(settings.mBlockSize, total - pos);
        // avoidReallocating keeps the memory when a short final block shrinks the buffer.
        block.setSize(channels, n, false, false, true);
        // Garbage in the buffer: a plug-in must write every output sample.
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill(block.getWritePointer(c), 1234.5f, n);
        midi.clear();
        // Delivers every event due before the end of this block; events at or after the total
        // length are never sent.
        while (next < events.size() && events[next].mFrame < pos + n)
        {
            // A negative start time lands on the block's first sample instead of a negative
            // offset.
            midi.addEvent(events[next].mMessage, std::max(0, events[next].mFrame - pos));
            ++next;
        }
        plugin.processBlock(block, midi);
        for (int c = 0; c < channels; ++c)
        {
            const float* src = block.getReadPointer(c);
            for (int i = 0; i < n; ++i)
            {
                if (!std::isfinite(src[i]) || src[i] == 1234.5f)
                {
                    error = juce::String("output not written or not finite at frame ") + juce::String(pos + i)
                            + " channel " + juce::String(c);
                    return false;
                }
            }
            out.copyFrom(c, pos, block, c, 0, n);
        }
    }
    return true;
}

// Writes 24-bit WAV at the given rate, replacing any existing file because a JUCE FileOutputStream
// would otherwise write after its old content.
bool WriteWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    file.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream(file.createOutputStream());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, static_cast<unsigned>(audio.getNumChannels()), 24, {}, 0));
    if (writer == nullptr)
        return false;
    // Released only once the writer exists; when creating it fails, the unique_ptr still deletes
    // the stream.
    stream.release(); // owned by the writer now
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

// A negative length means up to the end of the buffer; the result is the largest absolute sample
// over all channels.
double Peak(const juce::AudioBuffer<float>& audio, int start, int length)
{
    if (length < 0)
        length = audio.getNumSamples() - start;
    double peak = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        peak = std::max(peak, static_cast<double>(audio.getMagnitude(c, start, length)));
    return peak;
}

double Rms(const juce::AudioBuffer<float>& audio, int start, int length)
{
    if (length < 0)
        length = audio.getNumSamples() - start;
    double sum = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        sum += std::pow(static_cast<double>(audio.getRMSLevel(c, start, length)), 2.0);
    return std::sqrt(sum / std::max(1, audio.getNumChannels()));
}

bool AllFinite(const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (!std::isfinite(audio.getSample(c, i)))
                return false;
    return true;
}

// Normalised autocorrelation over a lag range set by the frequency limits: at 48000 Hz with the
// defaults, lags 9 to 1600, the upper one further capped at half the length. Returns 0 when the
// range is empty, the window is silent or no lag qualifies.
double EstimatePitch(const float* data, int length, double sampleRate, double minHz, double maxHz)
{
    const int minLag = std::max(2, static_cast<int>(sampleRate / maxHz));
    const int maxLag = std::min(length / 2, static_cast<int>(sampleRate / minHz));
    if (maxLag <= minLag)
        return 0.0;
    // Sized maxLag + 2 and filled from minLag - 1 to maxLag + 1, so both neighbours of every
    // candidate lag exist for the peak test and the interpolation; minLag is at least 2, so index
    // minLag - 1 is valid.
    std::vector<double> r(static_cast<size_t>(maxLag + 2), 0.0);
    // The window stops maxLag + 1 short of the end, so data[i + lag] stays inside the buffer for
    // the largest lag computed.
    const int window = length - maxLag - 1;
    double energy = 0.0;
    for (int i = 0; i < window; ++i)
        energy += double(data[i]) * data[i];
    if (energy <= 0.0)
        return 0.0;
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double s = 0.0;
        for (int i = 0; i < window; ++i)
            s += double(data[i]) * data[i + lag];
        r[static_cast<size_t>(lag)] = s / energy;
    }
    // The first lag whose correlation comes close to the best one avoids octave errors.
    double best = -1.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
        best = std::max(best, r[static_cast<size_t>(lag)]);
    int chosen = -1;
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const double v = r[static_cast<size_t>(lag)];
        // A candidate must be a local maximum as well as within 90 % of the best value.
        if (v >= 0.9 * best && v >= r[static_cast<size_t>(lag - 1)] && v >= r[static_cast<size_t>(lag + 1)])
        {
            chosen = lag;
            break;
        }
    }
    if (chosen < 0)
        return 0.0;
    // Parabolic interpolation through the chosen lag and its neighbours: r = 0.8, 0.9, 0.85 at
    // lags 109, 110, 111 give denom -0.15 and shift about 0.167, so at 48000 Hz the result is
    // 48000 / 110.167, about 435.7 Hz.
    const double a = r[static_cast<size_t>(chosen - 1)];
    const double b = r[static_cast<size_t>(chosen)];
    const double c = r[static_cast<size_t>(chosen + 1)];
    const double denom = a - 2.0 * b + c;
    const double shift = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
    return sampleRate / (chosen + shift);
}

// Failure lines start with two spaces; DoCheck relies on that to pass them through when they are
// captured while a check runs.
void CheckContext::Fail(const juce::String& what)
{
    ++mFailures;
    std::cout << "  FAIL: " << what << std::endl;
}
} // namespace Sylo::TestHost

namespace
{
using namespace Sylo::TestHost;

int Usage()
{
    std::cerr << "usage: SyloTestHost describe|params|render|demo|check|bench <bundle> ...\n"
                 "       SyloTestHost save-preset <bundle> <file> [id=value ...]\n"
                 "       SyloTestHost load-preset <bundle> <file>\n"
                 "       SyloTestHost list-library <bundle>\n"
                 "       SyloTestHost export-presets <bundle> <archive> [bank [type [name]]]\n"
                 "       SyloTestHost import-presets <bundle> <archive> [overwrite|overwrite-all|keep-local|keep-all]" << std::endl;
    return 2;
}

int DoDescribe(const juce::String& bundle)
{
    juce::PluginDescription d;
    juce::String error;
    if (!Describe(bundle, d, error))
    {
        std::cerr << error << std::endl;
        return 1;
    }
    std::cout << "name: " << d.name << "\nmanufacturer: " << d.manufacturerName << "\nversion: " << d.version
              << "\ncategory: " << d.category << "\ninstrument: " << (d.isInstrument ? "yes" : "no")
              << "\ninputs: " << d.numInputChannels << "\noutputs: " << d.numOutputChannels << std::endl;
    return 0;
}

// Creates a prepared instance at 48000 Hz with blocks of 512 and prints one tab-separated line per
// parameter, numbered by its position in the list.
int DoParams(const juce::String& bundle)
{
    Loaded loaded;
    juce::String error;
    if (!Load(bundle, 48000.0, 512, loaded, error))
    {
        std::cerr << error << std::endl;
        return 1;
    }
    int index = 0;
    for (auto* p : loaded.mInstance->getParameters())
    {
        std::cout << index++ << "\t" << p->getName(128) << "\t" << p->getCurrentValueAsText() << "\t"
                  << p->getLabel() << "\tsteps=" << p->getNumSteps() << "\tdefault=" << p->getDefaultValue()
                  << "\tautomatable=" << (p->isAutomatable() ? 1 : 0) << std::endl;
    }
    loaded.mInstance->releaseResources();
    return 0;
}

// Reads NOTE:START:LEN[:VELOCITY]: "60:0.5:1" gives note 60 from 0.5 s for 1 s at velocity 0.8;
// fewer than three fields is an error. Text that is no number reads as 0 through JUCE's parsing.
bool ParseNote(const juce::String& text, NoteEvent& out)
{
    juce::StringArray parts;
    parts.addTokens(text, ":", "");
    if (parts.size() < 3)
        return false;
    out.mNote = parts[0].getIntValue();
    out.mStartSeconds = parts[1].getDoubleValue();
    out.mLengthSeconds = parts[2].getDoubleValue();
    out.mVelocity = parts.size() > 3 ? static_cast<float>(parts[3].getDoubleValue()) : 0.8f;
    return true;
}

int DoRender(const juce::String& bundle, const juce::File& wav, RenderSettings settings)
{
    Loaded loaded;
    juce::String error;
    if (!Load(bundle, settings.mSampleRate, settings.mBlockSize, loaded, error))
    {
        std::cerr << error << std::endl;
        return 1;
    }
    juce::AudioBuffer<float> audio;
    const bool ok = Render(*loaded.mInstance, settings, audio, error);
    // Released before the result is checked, so both outcomes leave the instance unprepared.
    loaded.mInstance->releaseResources();
    if (!ok)
    {
        std::cerr << "render failed: " << error << std::endl;
        return 1;
    }
    if (!WriteWav(wav, audio, settings.mSampleRate))
    {
        std::cerr << "could not write " << wav.getFullPathName() << std::endl;
        return 1;
    }
    std::cout << "wrote " << wav.getFullPathName() << ": " << audio.getNumSamples() << " frames, peak "
              << Peak(audio) << ", rms " << Rms(audio) << std::endl;
    return 0;
}

RenderSettings DemoPhrase()
{
    // A short phrase: a rising arpeggio, then a chord.
    RenderSettings s;
    s.mSampleRate = 48000.0;
    s.mBlockSize = 256;
    s.mSeconds = 6.0;
    // Eight arpeggio notes start every 0.25 s and last 0.22 s, the last ending at 1.97 s; the
    // chord sounds from 2.25 s to 4.75 s, leaving 1.25 s of the 6 s for its release.
    const int melody[] = {57, 60, 64, 67, 69, 72, 76, 79};
    for (int i = 0; i < 8; ++i)
        s.mNotes.push_back({0.25 * i, 0.22, melody[i], 0.8f});
    for (int note : {57, 64, 69, 72})
        s.mNotes.push_back({2.25, 2.5, note, 0.7f});
    return s;
}

// save-preset: sets the given parameters (id=value, normalised), lets one block deliver them and
// saves the sound as a preset file. load-preset: loads a preset file and prints every parameter.
int DoPreset(const juce::String& bundle, const juce::File& file, bool save, int argc, char* argv[])
{
    Loaded loaded;
    juce::String error;
    if (!Load(bundle, 48000.0, 256, loaded, error))
    {
        std::cerr << error << std::endl;
        return 1;
    }
    auto& plugin = *loaded.mInstance;
    if (save)
    {
        // Words from argv[4] on are id=value assignments; every host parameter whose identifier
        // equals the id is set, and an id matching none is skipped without a message.
        for (int i = 4; i < argc; ++i)
        {
            const juce::String assignment = argv[i];
            const int id = assignment.upToFirstOccurrenceOf("=", false, false).getIntValue();
            const float value = assignment.fromFirstOccurrenceOf("=", false, false).getFloatValue();
            for (auto* p : plugin.getParameters())
                if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
                    if (hosted->getParameterID().getIntValue() == id)
                        p->setValueNotifyingHost(value);
        }
        juce::AudioBuffer<float> warmUp;
        RenderSettings s;
        // 0.05 s is 2400 frames at the default 48000 Hz.
        s.mSeconds = 0.05;
        if (!Render(plugin, s, warmUp, error) || !SavePresetFile(plugin, file, error))
        {
            std::cerr << error << std::endl;
            return 1;
        }
        std::cout << "saved " << file.getFullPathName() << " (" << file.getSize() << " bytes)" << std::endl;
        return 0;
    }
    if (!LoadPresetFile(plugin, file, error))
    {
        std::cerr << error << std::endl;
        return 1;
    }
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
            std::cout << hosted->getParameterID() << " " << p->getValue() << " " << p->getName(64) << std::endl;
    return 0;
}

// list-library: prints the library as the plug-in lists it. export-presets <archive> [bank [type
// [name]]]: writes the user presets that match into an archive. import-presets <archive>
// [overwrite|overwrite-all|keep-local|keep-all]: imports an archive, then prints the library; it
// fails when the import did not start or wrote no preset.
int DoLibrary(const juce::String& bundle, const juce::String& command, int argc, char* argv[])
{
    Loaded loaded;
    juce::String error;
    if (!Load(bundle, 48000.0, 256, loaded, error))
    {
        std::cerr << error << std::endl;
        return 1;
    }
    auto& plugin = *loaded.mInstance;
    // Arguments past the end read as empty text, so the optional bank, type, name and answer
    // default to empty.
    const auto arg = [&](int i) { return i < argc ? juce::String::fromUTF8(argv[i]) : juce::String(); };
    bool ok = true;
    if (command == "export-presets")
    {
        if (argc < 4)
            return Usage();
        const juce::File archive = juce::File::getCurrentWorkingDirectory().getChildFile(arg(3));
        ok = ExportPresetArchive(plugin, arg(4), arg(5), arg(6), archive, error);
        if (ok)
            std::cout << "exported" << std::endl;
    }
    else if (command == "import-presets")
    {
        if (argc < 4)
            return Usage();
        const juce::StringArray answers{"overwrite", "overwrite-all", "keep-local", "keep-all"};
        // No answer means index 0, overwrite; a word not in the list gives -1 and prints usage.
        const int answer = arg(4).isEmpty() ? 0 : answers.indexOf(arg(4));
        if (answer < 0)
            return Usage();
        ok = ImportPresetArchive(plugin, juce::File::getCurrentWorkingDirectory().getChildFile(arg(3)), answer, error);
    }
    juce::String listing;
    // Export prints only "exported"; list-library and a successful import print the listing.
    if (ok && command != "export-presets")
        ok = ListPresetLibrary(plugin, listing, error);
    if (!ok)
    {
        std::cerr << error << std::endl;
        return 1;
    }
    std::cout << listing;
    return 0;
}

// Captures what is written to standard output (the plug-in's diagnostics go there) while a check
// runs. Our own failure lines are written to standard error meanwhile.
class StdoutCapture
{
public:
    // Flushes first so text already buffered goes to the real standard output, then keeps a copy
    // of its descriptor and points descriptor 1 at a temporary file. If either the file or the
    // copy cannot be made, nothing is redirected.
    StdoutCapture()
    {
        std::fflush(stdout);
        mFile = std::tmpfile();
        mSaved = dup(fileno(stdout));
        if (mFile != nullptr && mSaved >= 0)
            dup2(fileno(mFile), fileno(stdout));
    }
    // Restores standard output and returns the lines written meanwhile.
    juce::StringArray Finish()
    {
        juce::StringArray lines;
        // Flushed before restoring so everything written during the check lands in the file.
        std::fflush(stdout);
        if (mSaved >= 0)
        {
            dup2(mSaved, fileno(stdout));
            close(mSaved);
            mSaved = -1;
        }
        if (mFile != nullptr)
        {
            std::rewind(mFile);
            char line[1024];
            // A line longer than 1023 bytes arrives in pieces, each becoming its own entry;
            // trimEnd drops the newline.
            while (std::fgets(line, sizeof(line), mFile) != nullptr)
                lines.add(juce::String(line).trimEnd());
            std::fclose(mFile);
            mFile = nullptr;
        }
        lines.removeEmptyStrings();
        return lines;
    }
    // Calling Finish a second time does nothing, since both members are reset after use.
    ~StdoutCapture() { Finish(); }

private:
    std::FILE* mFile = nullptr;
    int mSaved = -1;
};

// Runs every registered check, or only those named in `only`, each while standard output is
// captured, and counts failures across all of them.
int DoCheck(const juce::String& bundle, const juce::StringArray& only)
{
    CheckContext context;
    context.mBundle = bundle;
    int run = 0;
    for (const auto& [name, check] : AllChecks())
    {
        if (!only.isEmpty() && !only.contains(juce::String(name)))
            continue;
        const int before = context.mFailures;
        std::cout << "check " << name << std::endl;
        {
            // A check passes only if the plug-in printed no diagnostic line while it ran.
            StdoutCapture capture;
            check(context);
            const juce::StringArray printed = capture.Finish();
            // The checks' own lines are indented; anything else came from the plug-in.
            for (const auto& line : printed)
            {
                bool expected = false;
                for (const juce::String& text : context.mExpectedOutput)
                    expected = expected || line.contains(text);
                // Indented lines are tested first, so a check's own output never counts as a
                // diagnostic, even when it matches an expected text.
                if (line.startsWith("  "))
                    std::cout << line << std::endl;
                else if (expected)
                    std::cout << "  printed: " << line << std::endl;
                else
                    context.Fail("diagnostic printed: " + line);
            }
            // Cleared per check so expectations never carry over to the next one.
            context.mExpectedOutput.clear();
        }
        std::cout << (context.mFailures == before ? "  ok" : "  failed") << std::endl;
        ++run;
    }
    std::cout << (run - 0) << " checks run, " << context.mFailures << " failures" << std::endl;
    // A run with no check, such as one whose names match none, also returns 1.
    return context.mFailures == 0 && run > 0 ? 0 : 1;
}
} // namespace

int main(int argc, char* argv[])
{
    // Keeps JUCE initialised for the whole of main, before any plug-in is scanned or loaded.
    juce::ScopedJuceInitialiser_GUI juceInit;
    if (argc < 3)
        return Usage();
    const juce::String command = argv[1];
    // Resolved against the working directory so the plug-in is found by absolute path.
    const juce::String bundle = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]).getFullPathName();

    if (command == "describe")
        return DoDescribe(bundle);
    if (command == "params")
        return DoParams(bundle);
    if (command == "demo")
    {
        if (argc < 4)
            return Usage();
        return DoRender(bundle, juce::File::getCurrentWorkingDirectory().getChildFile(argv[3]), DemoPhrase());
    }
    if (command == "render")
    {
        if (argc < 4)
            return Usage();
        RenderSettings settings;
        // Options are read as key/value pairs; an unknown key or a bad --note prints usage. The
        // block size is kept at least 1 so the render loop always advances.
        for (int i = 4; i + 1 < argc; i += 2)
        {
            const juce::String key = argv[i];
            const juce::String value = argv[i + 1];
            if (key == "--rate")
                settings.mSampleRate = value.getDoubleValue();
            else if (key == "--block")
                settings.mBlockSize = std::max(1, value.getIntValue());
            else if (key == "--seconds")
                settings.mSeconds = value.getDoubleValue();
            else if (key == "--note")
            {
                NoteEvent n{};
                if (!ParseNote(value, n))
                    return Usage();
                settings.mNotes.push_back(n);
            }
            else
                return Usage();
        }
        return DoRender(bundle, juce::File::getCurrentWorkingDirectory().getChildFile(argv[3]), settings);
    }
    if (command == "save-preset" || command == "load-preset")
    {
        if (argc < 4)
            return Usage();
        return DoPreset(bundle, juce::File::getCurrentWorkingDirectory().getChildFile(argv[3]),
                        command == "save-preset", argc, argv);
    }
    if (command == "list-library" || command == "export-presets" || command == "import-presets")
        return DoLibrary(bundle, command, argc, argv);
    // snapshot and bench parse the whole argv themselves.
    if (command == "snapshot")
        return DoSnapshot(argc, argv);
    if (command == "bench")
        return DoBench(argc, argv);
    if (command == "check")
    {
        juce::StringArray only;
        // Names after the bundle restrict the run to those checks.
        for (int i = 3; i < argc; ++i)
            only.add(argv[i]);
        return DoCheck(bundle, only);
    }
    return Usage();
}
