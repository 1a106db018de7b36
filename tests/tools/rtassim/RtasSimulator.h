#pragma once
// A small Pro Tools stand-in: drives the RTAS adaptor the way that host does. It opens the plug-in
// (group, type, process, InitializeEffect, sample rate), renders blocks with MIDI packets and
// control changes, idles and opens the editor in a window of its own, sends keys, saves the state
// chunk and restores it into a second instance, and can write what it rendered to a WAV file.
#include <cstdint>
#include <string>
#include <vector>

namespace Sylo::RtasSim
{
struct Note
{
    int mNote;
    double mStart;  // seconds
    double mLength; // seconds
    int mVelocity;
};

struct ControlChange
{
    int32_t mControl; // the library's 1-based control
    double mValue;    // 0 .. 1
    double mTime;     // seconds
};

// What the simulator can run: the sample rates from the lowest the instrument runs at up to the
// highest the RTAS adaptor passes on, and renders short enough for a WAV file of a few hundred MB.
constexpr int32_t kMinSampleRate = 8000;
constexpr int32_t kMaxSampleRate = 96000;
constexpr int32_t kMaxBlockFrames = 65536;
constexpr double kMaxSeconds = 600.0;

struct Options
{
    std::string mPluginFile; // the VST 2.4 build ("vst2.dll" is linked to it)
    std::string mWavPath;    // empty: no file
    int32_t mSampleRate = 48000;
    int32_t mBlockFrames = 256;
    double mSeconds = 1.5;
    std::vector<Note> mNotes{{69, 0.1, 1.0, 100}};
    std::vector<ControlChange> mControls;
    bool mOpenEditor = true;
    // Embed the editor in real X windows when an X server is there (else windows in memory).
    bool mUseX11 = true;
};

struct Result
{
    int32_t mError = 0; // the host error code of a failed step, 0 when everything ran
    std::string mMessage;
    std::vector<float> mLeft;
    std::vector<float> mRight;
    int32_t mControlCount = 0;
    std::vector<uint8_t> mChunkRecord;  // the saved state chunk record (header and data)
    std::vector<double> mControlValues;  // after the run, per control from 1
    std::vector<double> mRestoredValues; // the same after restoring the chunk into a second instance
    std::vector<float> mParamValues;     // the plug-in's parameters after the run
    std::vector<float> mRestoredParams;  // ... and in the restored instance
    bool mEditorOpened = false;
    bool mPluginHasEditor = false;  // the plug-in announces an editor
    bool mX11 = false;              // the editor went into real X windows
    int mEditorWindows = -1;        // windows inside the host's window while the editor was open
    int mXErrors = 0;
};

// Why the options cannot be run, in words; empty when they can. Run refuses such options before it
// opens the plug-in (no file is written).
std::string CheckOptions(const Options& options);

Result Run(const Options& options);

bool WriteWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
              int32_t sampleRate);
} // namespace Sylo::RtasSim
