// Records what a JACK client plays: connects its own input to the given output port as soon as
// that port appears, records until the port or the server goes away (or the time limit), then writes the
// recording (mono, 32-bit float WAV at the server's rate) and reports the server's rate, the
// level and the pitch of the loudest half second.
//   SyloJackCapture <source port> <out.wav> <seconds>
#include "tests/support/AudioAnalysis.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// State shared between the main thread and JACK's process callback. The main thread sizes mSamples
// before activation and reads mCount after deactivation; in between, only the callback advances
// mCount.
struct Recorder
{
    jack_port_t* mPort = nullptr;
    std::vector<float> mSamples;
    // Number of samples written so far. The release store in Process publishes the copied samples
    // before the new count becomes visible.
    std::atomic<size_t> mCount{0};
    // Set from JACK's shutdown callback; the main loop polls it to stop recording before the
    // deadline.
    std::atomic<bool> mServerGone{false};
};

void OnServerShutdown(void* arg)
{
    static_cast<Recorder*>(arg)->mServerGone.store(true);
}

// Runs on JACK's audio thread once per period and copies the input buffer after the samples
// already held. Once mSamples is full, n is 0 and nothing is copied, so the recording never grows
// past its preallocated length.
int Process(jack_nframes_t frames, void* arg)
{
    auto* recorder = static_cast<Recorder*>(arg);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(recorder->mPort, frames));
    size_t count = recorder->mCount.load(std::memory_order_relaxed);
    // Example: a 48000-sample buffer holding 47900 samples and a 256-frame period give n = 100.
    const size_t n = std::min<size_t>(frames, recorder->mSamples.size() - count);
    std::memcpy(recorder->mSamples.data() + count, in, n * sizeof(float));
    recorder->mCount.store(count + n, std::memory_order_release);
    return 0;
}

// Writes a 44-byte RIFF header and then the raw samples, with the header fields in host byte
// order. If the file cannot be opened, nothing is written and no error is reported.
void WriteWav(const std::string& path, const std::vector<float>& samples, unsigned rate)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    const unsigned dataBytes = static_cast<unsigned>(samples.size() * sizeof(float));
    auto u32 = [&](unsigned v) { std::fwrite(&v, 4, 1, file); };
    auto u16 = [&](unsigned short v) { std::fwrite(&v, 2, 1, file); };
    std::fwrite("RIFF", 1, 4, file);
    // The RIFF size leaves out the 8 bytes of "RIFF" and this field: 4 ("WAVE") + 24 (fmt chunk) +
    // 8 (data header) + the data.
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    u32(16);
    u16(3); // IEEE float
    u16(1);
    u32(rate);
    // Byte rate is rate × 1 channel × 4 bytes; block align 4 and 32 bits per sample follow.
    u32(rate * 4);
    u16(4);
    u16(32);
    std::fwrite("data", 1, 4, file);
    u32(dataBytes);
    std::fwrite(samples.data(), sizeof(float), samples.size(), file);
    std::fclose(file);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: SyloJackCapture <source port> <out.wav> <seconds>\n");
        return 2;
    }
    const std::string source = argv[1];
    const std::string wavPath = argv[2];
    // atof gives 0 for a non-number. That means an empty buffer and a loop that ends at once.
    const double seconds = std::atof(argv[3]);

    jack_status_t status{};
    // JackNoStartServer makes the open fail instead of starting a server when none is running.
    jack_client_t* client = jack_client_open("sylo-capture", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::printf("capture: no JACK server (status 0x%x)\n", static_cast<unsigned>(status));
        return 1;
    }
    const unsigned rate = jack_get_sample_rate(client);
    Recorder recorder;
    // The buffer is allocated up front so the process callback never allocates. For example, 2.5 s
    // at 48000 Hz gives 120000 samples.
    recorder.mSamples.assign(static_cast<size_t>(seconds * rate), 0.0f);
    recorder.mPort = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // Both callbacks get a pointer to recorder, which lives on main's stack until the client is
    // closed.
    jack_set_process_callback(client, &Process, &recorder);
    jack_on_shutdown(client, &OnServerShutdown, &recorder);
    if (recorder.mPort == nullptr || jack_activate(client) != 0)
    {
        std::printf("capture: cannot activate\n");
        return 1;
    }
    std::printf("capture: server rate %u\n", rate);
    std::fflush(stdout);

    const std::string own = std::string(jack_get_client_name(client)) + ":in";
    bool connected = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Polls every 20 ms. It connects once the source port exists, and stops at the deadline, on
    // server shutdown, or when an already connected source port disappears.
    while (std::chrono::steady_clock::now() < end && !recorder.mServerGone.load())
    {
        jack_port_t* port = jack_port_by_name(client, source.c_str());
        if (!connected && port != nullptr)
        {
            // On failure connected stays false, so the next pass tries again.
            connected = jack_connect(client, source.c_str(), own.c_str()) == 0;
            if (connected)
            {
                std::printf("capture: connected to %s\n", source.c_str());
                std::fflush(stdout);
            }
        }
        else if (connected && port == nullptr)
            break; // the program has quit
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Deactivating stops the callback before mCount is read, so the count and the samples are
    // final.
    jack_deactivate(client);
    jack_client_close(client);

    std::vector<float> samples(recorder.mSamples.begin(),
                               recorder.mSamples.begin() + static_cast<long>(recorder.mCount.load()));
    WriteWav(wavPath, samples, rate);

    // The loudest half second.
    const size_t window = rate / 2;
    double bestRms = 0.0;
    size_t bestStart = 0;
    // Half-second windows stepped by an eighth of a second; at 48000 Hz that is a 24000-sample
    // window and a 6000-sample step. A recording shorter than one window leaves bestRms and the
    // pitch at 0.
    for (size_t start = 0; start + window <= samples.size(); start += window / 4)
    {
        const double rms = Sylo::TestSupport::Rms(Sylo::TestSupport::Slice(samples, start, start + window));
        if (rms > bestRms)
        {
            bestRms = rms;
            bestStart = start;
        }
    }
    // The pitch is searched between 50 and 5000 Hz, in the loudest window only.
    const double pitch = bestRms > 0.0 ? Sylo::TestSupport::FrequencyByFft(
                                             Sylo::TestSupport::Slice(samples, bestStart, bestStart + window), rate, 50.0, 5000.0)
                                       : 0.0;
    std::printf("capture: %zu samples, connected %s, rms %.4f, pitch %.2f Hz\n", samples.size(),
                connected ? "yes" : "no", bestRms, pitch);
    // Exits with 1 when the source never connected, even though a WAV file was still written.
    return connected ? 0 : 1;
}
