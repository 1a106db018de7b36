// The `bench` command: the cost of the instrument as a host sees it, on a fixed protocol that the
// peer instruments are measured on too, so that the figures can be compared in one sitting:
//   48 kHz, N held notes spread over C2..C6 (note_i = 36 + round(i * 48 / (N - 1))), velocity 100,
//   every note-on at frame 0 of the first warm-up block, 0.5 s warm-up, 20 s measured in blocks of
//   32 frames, CPU time of the rendering thread, the process pinned to one core.
// The polyphony limit is raised through the plug-in's state (the last value of the processor's
// chunk), the way a host restores a saved song. The host cannot ask the plug-in how many voices
// sound, so the command listens: each note must be in the chord's output at no more than 20 dB
// below what it has when it plays alone (see CountSoundingVoices). With SYLO_BENCH_DEBUG set it
// prints the powers it compares.
//
// Its output line keeps the anchor's format (key=value pairs, ns_per_voice_sample=...), with
// polyphony= and voices_sounding= added; load_pct is the share of one core.
#include "TestHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace Sylo::TestHost
{
namespace
{
struct BenchOptions
{
    double mRate = 48000.0;
    int mBlock = 32;
    double mSeconds = 20.0;
    double mWarmUp = 0.5;
    int mNotes = 32;
    int mPolyphony = 32;
    int mCpu = -2; // -2: the last core; -1: not pinned
    bool mCheckVoices = true;
};

// The "Polyphony Limit" values in order; the stored value is index / 8.
constexpr int kPolyphonyChoices[] = {2, 3, 4, 6, 8, 12, 16, 24, 32};
constexpr int kPolyphonyChoiceCount = static_cast<int>(sizeof(kPolyphonyChoices) / sizeof(kPolyphonyChoices[0]));
// The processor's chunk: host values (block version 10), then the processed internal values
// (version 7) whose last one, a float, is the polyphony limit.
constexpr int32_t kHostBlockVersion = 10;
constexpr int32_t kProcessedBlockVersion = 7;

double NowNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

double Percentile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5));
    return values[at];
}

std::vector<int> ChordNotes(int count)
{
    std::vector<int> notes;
    for (int i = 0; i < count; ++i)
        notes.push_back(count > 1 ? 36 + static_cast<int>(std::lround(i * 48.0 / (count - 1))) : 60);
    return notes;
}

double NoteHz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

int32_t ReadInt32(const uint8_t* at)
{
    int32_t v = 0;
    std::memcpy(&v, at, sizeof(v));
    return v;
}

// Finds the polyphony limit's float in the processor's chunk; -1 when the chunk is not laid out
// as expected.
long PolyphonyOffset(const juce::MemoryBlock& chunk)
{
    const auto* bytes = static_cast<const uint8_t*>(chunk.getData());
    const long size = static_cast<long>(chunk.getSize());
    if (size < 8 || ReadInt32(bytes) != kHostBlockVersion)
        return -1;
    const long hostBytes = ReadInt32(bytes + 4);
    const long second = 8 + hostBytes;
    if (hostBytes < 0 || second + 8 > size || ReadInt32(bytes + second) != kProcessedBlockVersion)
        return -1;
    const long processedBytes = ReadInt32(bytes + second + 4);
    const long end = second + 8 + processedBytes;
    if (processedBytes < 4 || end > size)
        return -1;
    return end - 4;
}

// Reads the processor's chunk out of the plug-in's saved state; false when it is not laid out as
// expected.
bool ReadProcessorChunk(juce::AudioPluginInstance& plugin, juce::MemoryBlock& chunk,
                        std::unique_ptr<juce::XmlElement>& xml)
{
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    xml = juce::AudioPluginInstance::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    juce::XmlElement* component = xml != nullptr ? xml->getChildByName("IComponent") : nullptr;
    chunk.reset();
    return component != nullptr && chunk.fromBase64Encoding(component->getAllSubText()) && PolyphonyOffset(chunk) >= 0;
}

void WriteFloat(juce::MemoryBlock& chunk, long offset, float value)
{
    std::memcpy(static_cast<uint8_t*>(chunk.getData()) + offset, &value, sizeof(value));
}
} // namespace

bool RestoreEditedState(juce::AudioPluginInstance& plugin, const StateEdit& edit, juce::String& error)
{
    juce::MemoryBlock chunk;
    std::unique_ptr<juce::XmlElement> xml;
    if (!ReadProcessorChunk(plugin, chunk, xml))
    {
        error = "the processor's state is not laid out as expected";
        return false;
    }
    const long hostValues = ReadInt32(static_cast<const uint8_t*>(chunk.getData()) + 4) / 4;
    for (const auto& [id, value] : edit.mHostValues)
    {
        if (id < 0 || id >= hostValues)
        {
            error = "no host parameter " + juce::String(id) + " in the processor's state";
            return false;
        }
        WriteFloat(chunk, 8 + 4L * id, value);
    }
    // "Mono/Poly" is the processed value just before the polyphony limit.
    if (edit.mMonoPoly >= 0.0f)
        WriteFloat(chunk, PolyphonyOffset(chunk) - 4, edit.mMonoPoly);
    if (edit.mPolyphony >= 0.0f)
        WriteFloat(chunk, PolyphonyOffset(chunk), edit.mPolyphony);
    juce::XmlElement* component = xml->getChildByName("IComponent");
    component->deleteAllTextElements();
    component->addTextElement(chunk.toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioPluginInstance::copyXmlToBinary(*xml, state);
    plugin.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    return true;
}

float PolyphonyLimitValue(int voices)
{
    for (int i = 0; i < kPolyphonyChoiceCount; ++i)
        if (kPolyphonyChoices[i] == voices)
            return static_cast<float>(i) / static_cast<float>(kPolyphonyChoiceCount - 1);
    return -1.0f;
}

int SetPolyphonyThroughState(juce::AudioPluginInstance& plugin, int voices, juce::String& error)
{
    StateEdit edit;
    edit.mPolyphony = PolyphonyLimitValue(voices);
    if (edit.mPolyphony < 0.0f)
    {
        error = "polyphony must be one of 2 3 4 6 8 12 16 24 32";
        return 0;
    }
    if (!RestoreEditedState(plugin, edit, error))
        return 0;

    juce::MemoryBlock chunk;
    std::unique_ptr<juce::XmlElement> xml;
    if (!ReadProcessorChunk(plugin, chunk, xml))
    {
        error = "the processor's state is not laid out as expected after the restore";
        return 0;
    }
    float stored = -1.0f;
    std::memcpy(&stored, static_cast<const uint8_t*>(chunk.getData()) + PolyphonyOffset(chunk), sizeof(stored));
    const int storedIndex = static_cast<int>(std::lround(stored * (kPolyphonyChoiceCount - 1)));
    if (storedIndex < 0 || storedIndex >= kPolyphonyChoiceCount)
    {
        error = "the restored polyphony limit is out of range";
        return 0;
    }
    return kPolyphonyChoices[storedIndex];
}

namespace
{
// Power of a frequency in a stretch of audio, summed over the channels (Hann window, Goertzel).
double PowerAt(const juce::AudioBuffer<float>& audio, double hz, double rate)
{
    const int n = audio.getNumSamples();
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    const double coefficient = 2.0 * std::cos(w);
    double power = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const float* x = audio.getReadPointer(c);
        double s1 = 0.0;
        double s2 = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double window = 0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / (n - 1));
            const double s0 = window * x[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        power += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    }
    return power;
}

// Processes one host block with the given events; the buffer is overwritten.
void ProcessBlock(juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear(block.getWritePointer(c), block.getNumSamples());
    plugin.processBlock(block, midi);
}

// Renders `frames` frames in host blocks into `out` (from `at`), with `midi` in the first block.
void RenderFrames(juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& block, juce::MidiBuffer midi, int frames,
                  juce::AudioBuffer<float>* out)
{
    const int size = block.getNumSamples();
    for (int pos = 0; pos < frames; pos += size)
    {
        ProcessBlock(plugin, block, midi);
        midi.clear();
        if (out != nullptr)
            for (int c = 0; c < out->getNumChannels(); ++c)
                out->copyFrom(c, pos, block, c, 0, std::min(size, frames - pos));
    }
}

// The harmonics (1..4) of note `j` that no other note of the chord shares: no harmonic 1..8 of
// another note within 10 cents. Only the fundamental when none is free.
std::vector<int> OwnHarmonics(const std::vector<int>& notes, size_t j, double rate)
{
    std::vector<int> own;
    for (int k = 1; k <= 4; ++k)
    {
        const double hz = k * NoteHz(notes[j]);
        if (hz > 0.45 * rate)
            break;
        bool shared = false;
        for (size_t i = 0; i < notes.size() && !shared; ++i)
            for (int m = 1; m <= 8 && i != j && !shared; ++m)
                shared = std::abs(m * NoteHz(notes[i]) / hz - 1.0) < 0.006;
        if (!shared)
            own.push_back(k);
    }
    if (own.empty())
        own.push_back(1);
    return own;
}

// Counts the chord's notes that sound in `chord` (the last stretch of the measured run, up to 4 s).
// Each note is then played alone in the same instance, with the same warm-up and for as long; a
// note sounds in the chord when, at one of its own harmonics (see OwnHarmonics), the chord's power
// is no more than 20 dB below the note's alone. The sound's detuned oscillators beat slowly, so a
// harmonic can fade for a while in either render: a few seconds and several harmonics keep that
// from deciding. A note without a voice leaves 35 dB and more less there. A silent note can pass
// only when all its harmonics are shared with a lower note that sounds (its octave below); stealing
// takes the oldest voices first, the chord's lowest notes, so those are what a lower limit
// silences, and they are never masked.
int CountSoundingVoices(juce::AudioPluginInstance& plugin, const BenchOptions& options, const std::vector<int>& notes,
                        const juce::AudioBuffer<float>& chord)
{
    const int channels = chord.getNumChannels();
    const int window = chord.getNumSamples();
    const int warm = static_cast<int>(std::lround(options.mWarmUp * options.mRate));
    const size_t count = notes.size();
    juce::AudioBuffer<float> block(channels, options.mBlock);
    juce::AudioBuffer<float> alone(channels, window);

    // Release the chord and let it die away.
    juce::MidiBuffer offs;
    for (int note : notes)
        offs.addEvent(juce::MidiMessage::noteOff(1, note), 0);
    offs.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    const int tailFrames = static_cast<int>(0.05 * options.mRate);
    juce::AudioBuffer<float> tail(channels, tailFrames);
    const auto waitForSilence = [&](juce::MidiBuffer first) {
        RenderFrames(plugin, block, first, options.mBlock, nullptr);
        for (int k = 0; k < 200; ++k) // 10 s at most
        {
            juce::MidiBuffer none;
            RenderFrames(plugin, block, none, tailFrames, &tail);
            if (Peak(tail) < 1e-5)
                return;
        }
    };
    waitForSilence(offs);

    int sounding = 0;
    for (size_t j = 0; j < count; ++j)
    {
        juce::MidiBuffer on;
        on.addEvent(juce::MidiMessage::noteOn(1, notes[j], static_cast<juce::uint8>(100)), 0);
        RenderFrames(plugin, block, on, warm, nullptr);
        alone.clear();
        juce::MidiBuffer none;
        RenderFrames(plugin, block, none, window, &alone);
        bool sounds = false;
        for (int k : OwnHarmonics(notes, j, options.mRate))
        {
            const double own = PowerAt(alone, k * NoteHz(notes[j]), options.mRate);
            const double inChord = PowerAt(chord, k * NoteHz(notes[j]), options.mRate);
            sounds = sounds || (own > 0.0 && inChord >= 0.01 * own);
            if (std::getenv("SYLO_BENCH_DEBUG") != nullptr)
                std::fprintf(stderr, "note %d harmonic %d alone %.4g in chord %.4g\n", notes[j], k, own, inChord);
        }
        if (sounds)
            ++sounding;
        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::noteOff(1, notes[j]), 0);
        waitForSilence(off);
    }
    return sounding;
}

bool PinToCore(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof(set), &set) == 0;
}

int BenchUsage()
{
    std::cerr << "usage: SyloTestHost bench <bundle> [--block N] [--seconds S] [--notes N] [--warmup S] [--rate R]\n"
                 "                         [--polyphony 2|3|4|6|8|12|16|24|32] [--cpu N|none] [--no-voice-check]"
              << std::endl;
    return 2;
}
} // namespace

int DoBench(int argc, char* argv[])
{
    if (argc < 3)
        return BenchUsage();
    const juce::String bundle = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]).getFullPathName();
    BenchOptions options;
    for (int i = 3; i < argc; ++i)
    {
        const juce::String key = argv[i];
        if (key == "--no-voice-check")
        {
            options.mCheckVoices = false;
            continue;
        }
        if (i + 1 >= argc)
            return BenchUsage();
        const juce::String value = argv[++i];
        if (key == "--block")
            options.mBlock = value.getIntValue();
        else if (key == "--seconds")
            options.mSeconds = value.getDoubleValue();
        else if (key == "--notes")
            options.mNotes = value.getIntValue();
        else if (key == "--warmup")
            options.mWarmUp = value.getDoubleValue();
        else if (key == "--rate")
            options.mRate = value.getDoubleValue();
        else if (key == "--polyphony")
            options.mPolyphony = value.getIntValue();
        else if (key == "--cpu")
            options.mCpu = value == "none" ? -1 : value.getIntValue();
        else
            return BenchUsage();
    }
    if (options.mBlock < 1 || options.mBlock > 8192 || options.mSeconds <= 0.0 || options.mNotes < 0
        || options.mNotes > 128 || options.mWarmUp < 0.0 || options.mRate < 8000.0)
        return BenchUsage();

    // The whole process on one core, as `taskset` does for the anchor: threads the plug-in starts
    // later inherit it.
    if (options.mCpu == -2)
        options.mCpu = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) - 1;
    if (options.mCpu >= 0 && !PinToCore(options.mCpu))
    {
        std::cerr << "could not pin to core " << options.mCpu << std::endl;
        return 1;
    }

    Loaded loaded;
    juce::String error;
    if (!Load(bundle, options.mRate, options.mBlock, loaded, error))
    {
        std::cerr << error << std::endl;
        return 1;
    }
    auto& plugin = *loaded.mInstance;
    const int polyphony = SetPolyphonyThroughState(plugin, options.mPolyphony, error);
    if (polyphony == 0)
    {
        std::cerr << error << std::endl;
        return 1;
    }
    const int channels = std::max(plugin.getTotalNumOutputChannels(), 1);
    juce::AudioBuffer<float> block(channels, options.mBlock);
    juce::MidiBuffer none;
    // The restored values reach the engine a block after they are queued: a few silent blocks
    // first, so that the chord meets the raised limit.
    RenderFrames(plugin, block, none, static_cast<int>(0.05 * options.mRate), nullptr);

    const std::vector<int> notes = ChordNotes(options.mNotes);
    juce::MidiBuffer chord;
    for (int note : notes)
        chord.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
    const long totalBlocks = static_cast<long>(std::ceil(options.mSeconds * options.mRate / options.mBlock));
    const long warmBlocks = static_cast<long>(std::ceil(options.mWarmUp * options.mRate / options.mBlock));
    for (long b = 0; b < std::max(1L, warmBlocks); ++b)
    {
        ProcessBlock(plugin, block, chord);
        chord.clear();
    }

    // The last 4 s (at most) are kept for the voice check: long enough that the slow beating of
    // the sound's detuned oscillators cannot empty a note's harmonics for the whole stretch.
    const long measuredFrames = totalBlocks * options.mBlock;
    const long lastFrames = std::min<long>(static_cast<long>(4.0 * options.mRate), measuredFrames);
    const long lastSecondFrames = std::min<long>(static_cast<long>(options.mRate), measuredFrames);
    // Both written inside the timed loop: their pages are touched now, so that the loop takes no
    // page faults on the host's side.
    juce::AudioBuffer<float> last(channels, static_cast<int>(lastFrames));
    for (int c = 0; c < channels; ++c)
        std::fill_n(last.getWritePointer(c), last.getNumSamples(), 0.0f);
    std::vector<double> blockNs(static_cast<size_t>(totalBlocks), 0.0);
    double wallNs = 0.0;
    double maxBlockNs = 0.0;
    double sumSquares = 0.0;
    double sumSquaresLast = 0.0;
    long lastSamples = 0;
    const int cpuFirst = sched_getcpu();
    const double cpu0 = NowNs(CLOCK_THREAD_CPUTIME_ID);
    for (long b = 0; b < totalBlocks; ++b)
    {
        const double w0 = NowNs(CLOCK_MONOTONIC);
        plugin.processBlock(block, none);
        const double w1 = NowNs(CLOCK_MONOTONIC);
        wallNs += w1 - w0;
        maxBlockNs = std::max(maxBlockNs, w1 - w0);
        blockNs[static_cast<size_t>(b)] = w1 - w0;
        const long fromEnd = (totalBlocks - b) * options.mBlock;
        const bool inLast = fromEnd <= lastFrames;
        const bool inLastSecond = fromEnd <= lastSecondFrames;
        for (int c = 0; c < channels; ++c)
        {
            const float* x = block.getReadPointer(c);
            for (int i = 0; i < options.mBlock; ++i)
            {
                const double s = x[i];
                sumSquares += s * s;
                if (inLastSecond)
                    sumSquaresLast += s * s;
            }
            if (inLast)
                last.copyFrom(c, static_cast<int>(lastFrames - fromEnd), block, c, 0, options.mBlock);
        }
        if (inLastSecond)
            lastSamples += static_cast<long>(options.mBlock) * channels;
    }
    const double cpuNs = NowNs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    const int cpuLast = sched_getcpu();

    // -1: not checked.
    const int sounding = !options.mCheckVoices ? -1 : notes.empty() ? 0 : CountSoundingVoices(plugin, options, notes, last);
    plugin.releaseResources();

    const double frames = static_cast<double>(totalBlocks) * options.mBlock;
    const double audioSeconds = frames / options.mRate;
    const double rms = std::sqrt(sumSquares / (frames * channels));
    const double rmsLast = lastSamples > 0 ? std::sqrt(sumSquaresLast / static_cast<double>(lastSamples)) : 0.0;
    const juce::String label = loaded.mDescription.name.replaceCharacter(' ', '_');
    std::printf("plugin=%s rate=%g block=%d notes=%d polyphony=%d voices_sounding=%d audio_s=%.3f cpu_s=%.4f "
                "wall_s=%.4f load_pct=%.3f speed_x=%.1f ns_per_sample=%.2f ns_per_voice_sample=%.3f "
                "max_block_us=%.1f p50_block_us=%.2f p99_block_us=%.2f p999_block_us=%.2f budget_us=%.1f "
                "rms=%.5f rms_dbfs=%.1f rms_last1s=%.5f outs=%d cpu_first=%d cpu_last=%d\n",
                label.toRawUTF8(), options.mRate, options.mBlock, options.mNotes, polyphony, sounding, audioSeconds,
                cpuNs / 1e9, wallNs / 1e9, 100.0 * cpuNs / 1e9 / audioSeconds, audioSeconds / (cpuNs / 1e9),
                cpuNs / frames, options.mNotes > 0 ? cpuNs / frames / options.mNotes : 0.0, maxBlockNs / 1e3,
                Percentile(blockNs, 0.5) / 1e3, Percentile(blockNs, 0.99) / 1e3, Percentile(blockNs, 0.999) / 1e3,
                1e6 * options.mBlock / options.mRate, rms, 20.0 * std::log10(rms + 1e-30), rmsLast, channels, cpuFirst,
                cpuLast);
    std::fflush(stdout);
    if (!std::isfinite(rms))
    {
        std::cerr << "output not finite" << std::endl;
        return 1;
    }
    return 0;
}
} // namespace Sylo::TestHost
