#pragma once
// The real processor (kernel, default program, product mapper) played as a host plays it: host
// blocks of 256 frames (or a chosen size) at a chosen rate and tempo, parameter changes as normalised values, notes
// as note events. The kernel sets its floating-point mode (flush-to-zero, denormals-are-zero) in
// every block, so what these tests measure is what a host hears.
#include "PlatformLayers/vst3/HostSupport.h"
#include "src/StaticLib/SyloProcessor.h"
#include "tests/support/AudioAnalysis.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Sylo::TestSupport
{
struct Stereo
{
    Signal mLeft;
    Signal mRight;
};

// The louder channel's peak.
double Peak(const Stereo& s);
// Whether every sample of both channels is a finite number.
bool Finite(const Stereo& s);

class EngineSoundRig
{
public:
    static constexpr Steinberg::int32 kFrames = 256;

    // Set up and activated as a host does it, ready for its first block.
    explicit EngineSoundRig(double sampleRate, double tempo = 120.0, Steinberg::int32 frames = kFrames);
    ~EngineSoundRig();
    EngineSoundRig(const EngineSoundRig&) = delete;
    EngineSoundRig& operator=(const EngineSoundRig&) = delete;

    double Rate() const { return mRate; }
    Steinberg::int32 Frames() const { return mFrames; }
    // Deactivated and activated again, with the processing set up again in between, as a host
    // does when it stops and restarts its audio.
    void Reactivate();
    void SetTempo(double tempo) { mHost.mContext.tempo = tempo; }
    // The rate the host's process context names from the next host block on.
    void SetContextRate(double rate) { mHost.mContext.sampleRate = rate; }

    // A host parameter, normalised, in the next host block (at a sample offset in it).
    void Set(ParamId id, float normalized, int32_t offset = 0);
    // A stepped host parameter by its value index.
    void SetIndex(ParamId id, int index, int32_t offset = 0);
    // A continuous host parameter by its plain value (the unit the engine takes, e.g. ms, Hz).
    void SetPlain(ParamId id, float plain);
    // The plain value of a continuous host parameter at a normalised value.
    static float PlainOf(ParamId id, float normalized);
    // An internal parameter (as the controller sends it), normalised.
    void SetInternal(ParamId id, float normalized);

    // An internal parameter's whole value (a curve, for instance).
    void SetInternalData(ParamId id, const void* bytes, int32_t size);

    void NoteOn(int key, float velocity = 0.8f, int32_t offset = 0);
    void NoteOff(int key, int32_t offset = 0);

    // Renders whole host blocks covering at least the given time (appended to Output()).
    Stereo Render(double seconds);
    // Renders one host block of the given size (up to kMaxFrames), whatever the rig's own size.
    Stereo RenderFrames(Steinberg::int32 frames);
    static constexpr Steinberg::int32 kMaxFrames = 4096;
    // The samples rendered so far.
    size_t Position() const { return mPosition; }

    // A short, plain sound: VCO1 only, no modulation, no voice programmer or keyboard follow,
    // envelope at full sustain with a quick release, every effect off.
    void PlainSound();
    // The same sound's parameter changes, delivered with the next host block (nothing rendered).
    void SendPlainSound();
    // How long the plain sound takes to let go of a released note (its envelope's release).
    static constexpr double kPlainSoundRelease = 0.02;

    // PlainSound with a sine instead: the sub-oscillator's sine alone, one octave below the key
    // (note 69 plays 220 Hz). It takes VCO1's pitch modulation.
    void SineSound();
    // The same sound's parameter changes, delivered with the next host block (nothing rendered).
    void SendSineSound();

    // The processor's state as a host saves it, and a state restored as a host restores it.
    std::vector<uint8_t> State();
    void Restore(const std::vector<uint8_t>& state);

    SyloProcessor& Processor() { return *mProcessor; }

private:
    // What the sine sound changes in the plain sound.
    void SendSineVoice();

    double mRate;
    Steinberg::int32 mFrames;
    SyloProcessor* mProcessor = nullptr;
    HostProcessData mHost;
    size_t mPosition = 0;
    bool mPendingChanges = false;
};

// Seconds to samples at a rate.
inline size_t Samples(double seconds, double rate) { return static_cast<size_t>(seconds * rate + 0.5); }

// Notes and parameter changes at given times, played through the rig's host blocks: a note lands
// on its own sample, a parameter change at the start of the host block that holds its time.
class Timeline
{
public:
    explicit Timeline(EngineSoundRig& rig) : mRig(rig) {}

    // The action is given the event's offset in its host block.
    void At(double seconds, std::function<void(int32_t offset)> action)
    {
        AtSample(Samples(seconds, mRig.Rate()), std::move(action));
    }
    void AtSample(size_t sample, std::function<void(int32_t offset)> action)
    {
        mEvents.push_back({sample, std::move(action)});
    }
    // Renders up to the given time (whole host blocks), applying what falls into each block.
    Stereo RenderUntil(double seconds) { return RenderUntilSample(Samples(seconds, mRig.Rate())); }
    Stereo RenderUntilSample(size_t end);

private:
    struct Event
    {
        size_t mSample;
        std::function<void(int32_t)> mAction;
    };
    EngineSoundRig& mRig;
    std::vector<Event> mEvents;
};

// First sample at or after `from` whose magnitude exceeds the threshold, or the signal's size.
size_t Onset(const Signal& signal, size_t from, float threshold);

// Frequency of windows of a signal, one value per window (0 where no crossing is found).
std::vector<double> WindowFrequencies(const Signal& signal, double rate, size_t window, size_t from, size_t to);

// The signal minus its slow drift (a centred 5 ms moving average).
Signal WithoutDrift(const Signal& signal, double rate);

// One frequency per cycle, from consecutive rising crossings of the signal without its drift: (time of the cycle's middle in
// seconds from the signal's start, frequency).
struct CyclePitch
{
    double mTime;
    double mFrequency;
};
std::vector<CyclePitch> CycleFrequencies(const Signal& signal, double rate);
// The first time at or after `from` (seconds) at which the per-cycle frequency passes `level`
// (upwards when rising, else downwards), interpolated between cycles; -1 when it never does.
double CrossingTime(const std::vector<CyclePitch>& pitch, double from, double level, bool rising);

// Cents of a frequency against a reference.
double Cents(double frequency, double reference);
} // namespace Sylo::TestSupport
