#pragma once
// Shared pieces of the command-line test host.
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Sylo::TestHost
{
struct NoteEvent
{
    double mStartSeconds;
    double mLengthSeconds;
    int mNote;
    float mVelocity;
};

struct RenderSettings
{
    double mSampleRate = 48000.0;
    int mBlockSize = 512;
    double mSeconds = 2.0;
    std::vector<NoteEvent> mNotes;
};

struct Loaded
{
    juce::PluginDescription mDescription;
    std::unique_ptr<juce::AudioPluginInstance> mInstance;
};

// Scans the bundle; returns false (with a message) when it holds no plug-in.
bool Describe(const juce::String& bundle, juce::PluginDescription& out, juce::String& error);
// Creates and prepares an instance; `beforeActivation`, when given, is called on the instance
// before it is prepared (a host restoring a saved song does it then).
bool Load(const juce::String& bundle, double sampleRate, int blockSize, Loaded& out, juce::String& error,
          const std::function<bool(juce::AudioPluginInstance&, juce::String&)>& beforeActivation = {});
// Renders the notes in host blocks of the given size; false when the plug-in misbehaved.
bool Render(juce::AudioPluginInstance& plugin, const RenderSettings& settings, juce::AudioBuffer<float>& out,
            juce::String& error);
bool WriteWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

// Measurements of rendered audio.
double Peak(const juce::AudioBuffer<float>& audio, int start = 0, int length = -1);
double Rms(const juce::AudioBuffer<float>& audio, int start = 0, int length = -1);
bool AllFinite(const juce::AudioBuffer<float>& audio);
// Fundamental frequency of a channel segment (autocorrelation refined by parabolic interpolation).
double EstimatePitch(const float* data, int length, double sampleRate, double minHz = 30.0, double maxHz = 5000.0);

// Preset files through the controller's preset manager (the plug-in's private preset-file access):
// the current sound saved as a preset file, or a preset file loaded; both wait until the preset
// manager is idle and fail with the error text the manager showed.
bool SavePresetFile(juce::AudioPluginInstance& plugin, const juce::File& file, juce::String& error);
bool LoadPresetFile(juce::AudioPluginInstance& plugin, const juce::File& file, juce::String& error);
// The preset library as the plug-in's list cache sees it (lines "bank<TAB>name<TAB>F|U" and
// "preset<TAB>bank<TAB>name<TAB>type"), and its export and import archives.
bool ListPresetLibrary(juce::AudioPluginInstance& plugin, juce::String& listing, juce::String& error);
bool ExportPresetArchive(juce::AudioPluginInstance& plugin, const juce::String& bank, const juce::String& type,
                         const juce::String& name, const juce::File& archive, juce::String& error);
bool ImportPresetArchive(juce::AudioPluginInstance& plugin, const juce::File& archive, int answer, juce::String& error);

// The checks CI runs; each reports its failures and returns false on any.
struct CheckContext
{
    juce::String mBundle;
    int mFailures = 0;
    // Lines the plug-in prints that the check expects (what a user reads): a printed line that
    // holds one of these texts is no diagnostic. Emptied after each check.
    juce::StringArray mExpectedOutput;
    void Fail(const juce::String& what);
    void Expect(bool condition, const juce::String& what)
    {
        if (!condition)
            Fail(what);
    }
};
using Check = std::function<void(CheckContext&)>;

// Renders the same note (A3, 48 kHz) through both instances and expects the same level (within
// 1 dB) and pitch (within 1 %) once the sound has settled; `after` names the second instance's
// history in the failure texts ("the restore", "the preset load").
void ExpectSameSound(CheckContext& ctx, juce::AudioPluginInstance& before, juce::AudioPluginInstance& after,
                     const juce::String& afterWhat);

// The plug-in's parameters as a host lists them, by their identifier.
std::map<int, juce::AudioProcessorParameter*> ParametersById(juce::AudioPluginInstance& plugin);

// The `bench` command (Bench.cpp): argv as given to the program.
int DoBench(int argc, char* argv[]);
// Sets the "Polyphony Limit" through the host's state path (Bench.cpp): the saved state with that
// one value changed is restored into the instance, then read back. Returns the voices now
// allowed (2, 3, 4, 6, 8, 12, 16, 24 or 32), or 0 with the error set.
int SetPolyphonyThroughState(juce::AudioPluginInstance& plugin, int voices, juce::String& error);

// Values changed in the plug-in's own saved state before it is restored (Bench.cpp): host
// parameters by id, and the two voice settings kept among the processed internal values.
struct StateEdit
{
    std::map<int, float> mHostValues;  // normalised values by parameter id
    float mMonoPoly = -1.0f;           // "Mono/Poly": 0 "MONO", 1 "POLY"; negative: unchanged
    float mPolyphony = -1.0f;          // "Polyphony Limit" (PolyphonyLimitValue); negative: unchanged
};
// Restores the instance's saved state with the edit applied, as a host restores a saved song;
// false with the error set when the state is not laid out as expected.
bool RestoreEditedState(juce::AudioPluginInstance& plugin, const StateEdit& edit, juce::String& error);
// The stored value of a "Polyphony Limit" of so many voices; negative for a number not offered.
float PolyphonyLimitValue(int voices);

// Checks live in checks/*.cpp and register themselves:
//     static const bool sRegistered = RegisterCheck("name", order, &Function);
// They run in ascending order, then by name.
bool RegisterCheck(const std::string& name, int order, Check check);
std::vector<std::pair<std::string, Check>> AllChecks();
} // namespace Sylo::TestHost
