/*
 * Runs one plug-in through the RTAS adaptor as a host would and gathers what it saw into a Result.
 * Run checks the options, then builds a HostEnvironment that swaps in its own settings store,
 * window service and DigiExt hooks, and puts the previous ones back when it is destroyed. A
 * process from the group's first type renders notes and control changes block by block, idles
 * between blocks and may open its editor. Its state chunk is then saved and loaded into a second
 * process of the same type, and WriteWav can store the rendered audio as a float WAV file.
 */
#include "tests/tools/rtassim/RtasSimulator.h"

#include "PlatformLayers/rtas/RtasLibrary.h"
#include "src/rtaswrapper/CAWrapperGroup.h"
#include "src/rtaswrapper/CAWrapperProcess.h"
#include "src/rtaswrapper/SettingsStore.h"
#include "tests/tools/rtassim/X11WindowService.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

namespace Sylo::RtasSim
{
// Options accepted by CheckOptions can then never exceed what CAWrapperProcess takes, because the
// build fails if the two ceilings differ.
static_assert(kMaxSampleRate == CAWrapperProcess::kMaxSampleRate, "the simulator offers the adaptor's rates");

namespace
{
// The simulated host's settings: the installation folder only.
class SimStore final : public ISettingsStore
{
public:
    explicit SimStore(std::string folder) : mFolder(std::move(folder)) {}
    // Answers only the one key and value name of XMelvoraPath, with a string holding the folder's
    // bytes and no terminator; every other lookup returns false and leaves out untouched.
    bool ReadValue(const std::string& key, const std::string& name, SettingsValue& out) override
    {
        if (key != XMelvoraPath::kKey || name != XMelvoraPath::kValueName)
            return false;
        out.mType = SettingsValue::Type::kString;
        out.mBytes.assign(mFolder.begin(), mFolder.end());
        return true;
    }

private:
    std::string mFolder;
};

// Everything the simulated host installs for a run, removed again at its end.
class HostEnvironment
{
public:
    // The order matters: the folder and its vst2.dll link exist before the store that reports the
    // folder is installed, and the window service is chosen before it is asked for the host
    // window. With useX11 set but no reachable display, the X service is dropped and the in-memory
    // one is used instead.
    HostEnvironment(const std::string& plugin, bool useX11)
    {
        char pattern[] = "/tmp/sylo-rtassim-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            mFolder = pattern;
        std::error_code ec;
        // The link targets the plug-in's absolute path so it still resolves from the temporary
        // folder; errors go to ec and are not reported.
        std::filesystem::create_symlink(std::filesystem::absolute(plugin, ec), mFolder + "/vst2.dll", ec);
        mStore = std::make_unique<SimStore>(mFolder);
        // The store and window service in place before the run are kept so the destructor can
        // restore them.
        mPreviousStore = SetSettingsStore(mStore.get());
        if (useX11)
        {
            mX11 = std::make_unique<X11WindowService>();
            if (!mX11->IsOpen())
                mX11.reset();
        }
        mPreviousWindows = SetWindowService(mX11 != nullptr ? static_cast<IWindowService*>(mX11.get()) : &mWindows);
        DigiExt::Reset();
        // Both hooks capture this, so the tick reads the live mTick that Run advances, and only
        // kPort maps to the host window.
        DigiExt::sTickCount = [this] { return mTick; };
        DigiExt::sPortToWindow = [this](intptr_t port) { return port == kPort ? mHostWindow : nullptr; };
        mHostWindow = mX11 != nullptr ? mX11->MakeHostWindow(800, 600)
                                      : mWindows.MakeHostWindow({0, 0, 800, 600}, IWindowService::kVisible);
        mWorld.directMidiInterface = &mMidi;
    }
    // Undoes the constructor in turn: restores the previous store and window service, calls
    // DigiExt::Reset again, then deletes the folder with its link.
    ~HostEnvironment()
    {
        SetSettingsStore(mPreviousStore);
        SetWindowService(mPreviousWindows);
        DigiExt::Reset();
        std::error_code ec;
        if (!mFolder.empty())
            std::filesystem::remove_all(mFolder, ec);
    }

    // The port Run hands the editor; sPortToWindow turns only this value into the host window and
    // any other into null.
    static constexpr intptr_t kPort = 0x5157;
    std::string mFolder;
    std::unique_ptr<SimStore> mStore;
    ISettingsStore* mPreviousStore = nullptr;
    MemoryWindowService mWindows;
    std::unique_ptr<X11WindowService> mX11;
    IWindowService* mPreviousWindows = nullptr;
    void* mHostWindow = nullptr;
    uint32_t mTick = 1;
    DirectMidiInterface mMidi;
    CMIDIWorld mWorld;
};

// Makes and initialises one process: the MIDI world is attached before InitializeEffect and the
// sample rate is set after it. On failure it fills result and returns null, and the process is
// deleted by whichever unique_ptr holds it at that point.
std::unique_ptr<CAWrapperProcess> MakeProcess(CEffectType& type, HostEnvironment& host, int32_t rate,
                                              Result& result)
{
    std::unique_ptr<CEffectProcess> made(type.CreateProcess());
    // An object of any other class is refused with kRtasNoGroup and deleted when made goes out of
    // scope.
    auto* process = dynamic_cast<CAWrapperProcess*>(made.get());
    if (process == nullptr)
    {
        result.mError = kRtasNoGroup;
        result.mMessage = "the type made no process";
        return nullptr;
    }
    made.release();
    std::unique_ptr<CAWrapperProcess> owned(process);
    owned->mMIDIWorld = &host.mWorld;
    if (const ComponentResult error = owned->InitializeEffect(); error != kRtasNoErr)
    {
        result.mError = error;
        result.mMessage = "InitializeEffect failed";
        return nullptr;
    }
    owned->SetSampleRate(rate);
    return owned;
}

// Reads every plug-in parameter through the VST 2 getParameter callback, indices 0 to numParams -
// 1.
std::vector<float> ParamsOf(CAWrapperProcess& process)
{
    Vst2::AEffect* e = process.GetLinker()->mAEffect;
    std::vector<float> out;
    for (int32_t i = 0; i < e->numParams; ++i)
        out.push_back(e->getParameter(e, i));
    return out;
}

// Controls are numbered from 1 to GetNumControls inclusive; v starts at 0.0, which is what is
// stored if the call leaves it unwritten.
std::vector<double> ControlsOf(CAWrapperProcess& process)
{
    std::vector<double> out;
    for (int32_t c = 1; c <= process.GetNumControls(); ++c)
    {
        double v = 0.0;
        process.GetControlValue(c, &v);
        out.push_back(v);
    }
    return out;
}

// Writes the low bytes of v, least significant first: 0x00010203 with bytes 4 goes out as 03 02 01
// 00.
void PutLE(FILE* f, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
}
} // namespace

// Checks only what is knowable without the plug-in; whether a control exists is checked in Run
// once the count is known. The negated range tests also reject NaN, which fails every comparison.
std::string CheckOptions(const Options& options)
{
    const auto text = [](double v) {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%g", v);
        return std::string(buffer);
    };
    if (options.mSampleRate > kMaxSampleRate)
        return "the RTAS adaptor runs at " + std::to_string(kMaxSampleRate) + " Hz at most, not "
               + std::to_string(options.mSampleRate) + " Hz";
    if (options.mSampleRate < kMinSampleRate)
        return "the sample rate must be from " + std::to_string(kMinSampleRate) + " to "
               + std::to_string(kMaxSampleRate) + " Hz, not " + std::to_string(options.mSampleRate);
    if (options.mBlockFrames < 1 || options.mBlockFrames > kMaxBlockFrames)
        return "the block must be from 1 to " + std::to_string(kMaxBlockFrames) + " frames, not "
               + std::to_string(options.mBlockFrames);
    if (!(options.mSeconds > 0.0 && options.mSeconds <= kMaxSeconds))
        return "the length must be above 0 and at most " + text(kMaxSeconds) + " seconds, not "
               + text(options.mSeconds);
    // A positive length can still round to no frames: 0.00005 s at 8000 Hz is 0.4 samples, which
    // llround makes 0.
    if (std::llround(options.mSeconds * options.mSampleRate) < 1)
        return "a length of " + text(options.mSeconds) + " seconds is not one sample long";
    for (const Note& n : options.mNotes)
    {
        if (n.mNote < 0 || n.mNote > 127)
            return "the note " + std::to_string(n.mNote) + " is not a MIDI note (0 to 127)";
        if (n.mVelocity < 1 || n.mVelocity > 127)
            return "the velocity " + std::to_string(n.mVelocity) + " is not a MIDI velocity (1 to 127)";
        // Starts up to kMaxSeconds pass even beyond the render's length; such notes are simply
        // never sent.
        if (!(n.mStart >= 0.0 && n.mStart <= kMaxSeconds))
            return "a note cannot start at " + text(n.mStart) + " seconds";
        if (!(n.mLength > 0.0 && n.mLength <= kMaxSeconds))
            return "a note cannot last " + text(n.mLength) + " seconds";
    }
    for (const ControlChange& c : options.mControls)
    {
        if (c.mControl < 1)
            return "there is no control " + std::to_string(c.mControl) + " (controls count from 1)";
        if (!(c.mValue >= 0.0 && c.mValue <= 1.0))
            return "a control's value must be from 0 to 1, not " + text(c.mValue);
        if (!(c.mTime >= 0.0 && c.mTime <= kMaxSeconds))
            return "a control cannot change at " + text(c.mTime) + " seconds";
    }
    return {};
}

// mError ends as -1 for the simulator's own refusals, a host or plug-in code for a failed call,
// and 0 when every step ran; each failure returns with whatever was gathered so far.
Result Run(const Options& options)
{
    Result result;
    if (std::string why = CheckOptions(options); !why.empty())
    {
        result.mError = -1;
        result.mMessage = std::move(why);
        return result;
    }
    // Declared before the group and the processes, so those are destroyed before the environment
    // restores the previous services and deletes the folder.
    HostEnvironment host(options.mPluginFile, options.mUseX11);
    result.mX11 = host.mX11 != nullptr;
    // The error count is process-wide, so only the difference from this value is charged to the
    // run.
    const int xErrorsBefore = X11WindowService::ErrorCount();
    std::unique_ptr<CEffectGroup> group;
    result.mError = NewPlugIn(&CreateWrapperGroup, group);
    if (result.mError != kRtasNoErr || group == nullptr || group->GetTypes().empty())
    {
        result.mMessage = "the plug-in did not open";
        // A missing group or empty type list can come with a success code; the run then reports
        // kRtasNoGroup.
        if (result.mError == 0)
            result.mError = kRtasNoGroup;
        return result;
    }
    CEffectType& type = *group->GetTypes()[0];
    try
    {
        auto process = MakeProcess(type, host, options.mSampleRate, result);
        if (process == nullptr)
            return result;
        result.mControlCount = process->GetNumControls();
        // Control numbers that CheckOptions let through are checked here against the plug-in's
        // real control count.
        for (const ControlChange& c : options.mControls)
            if (c.mControl > result.mControlCount)
            {
                result.mError = -1;
                result.mMessage = "there is no control " + std::to_string(c.mControl) + " (the plug-in has "
                                  + std::to_string(result.mControlCount) + ")";
                return result;
            }
        result.mPluginHasEditor = (process->GetLinker()->mAEffect->flags & Vst2::effFlagsHasEditor) != 0;

        if (options.mOpenEditor)
        {
            // Follows the host's order: the rect is fetched before the port is set, IsEditorOpen
            // reports whether the editor opened, and a press and release of 'a' then go through
            // HandleKeyEvent.
            Rect rect{};
            process->GetEditorRect(&rect);
            process->SetEditorPort(HostEnvironment::kPort);
            result.mEditorOpened = process->GetLinker()->IsEditorOpen();
            if (host.mX11 != nullptr)
                result.mEditorWindows = host.mX11->ChildCount(host.mHostWindow);
            EventRecord down{3, 'a', 0, 0, 0, 0};
            EventRecord up{4, 'a', 0, 0, 0, 0};
            process->HandleKeyEvent(&down);
            process->HandleKeyEvent(&up);
        }

        // MIDI packets for every note edge, each in the block that holds it.
        struct Edge
        {
            int64_t mFrame;
            uint8_t mBytes[3];
        };
        // Each note gives an on edge at its start frame and an off edge at its end frame: 0.1 s
        // lasting 1.0 s at 48000 Hz gives frames 4800 and 52800.
        std::vector<Edge> edges;
        for (const Note& n : options.mNotes)
        {
            const auto on = static_cast<int64_t>(std::llround(n.mStart * options.mSampleRate));
            const auto off = static_cast<int64_t>(std::llround((n.mStart + n.mLength) * options.mSampleRate));
            edges.push_back({on, {0x90, static_cast<uint8_t>(n.mNote), static_cast<uint8_t>(n.mVelocity)}});
            edges.push_back({off, {0x80, static_cast<uint8_t>(n.mNote), 0}});
        }
        // Stable sorts keep equal times in the order given, so a note short enough for both edges
        // to round to one frame still sends its on before its off.
        std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.mFrame < b.mFrame; });
        std::vector<ControlChange> controls = options.mControls;
        std::stable_sort(controls.begin(), controls.end(),
                         [](const ControlChange& a, const ControlChange& b) { return a.mTime < b.mTime; });

        // Buffers cover main and aux outputs; the inputs stay zero so the plug-in gets silence,
        // and only channels 0 and 1 are collected.
        const int32_t frames = std::max(options.mBlockFrames, 1);
        const auto total = static_cast<int64_t>(std::llround(options.mSeconds * options.mSampleRate));
        const int32_t channels = process->GetMainOutputChannels() + static_cast<int32_t>(process->GetAuxOutputs().size());
        std::vector<std::vector<float>> in(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), 0.0f));
        std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), 0.0f));
        std::vector<float*> inputs, outputs;
        for (int32_t c = 0; c < channels; ++c)
        {
            inputs.push_back(in[static_cast<size_t>(c)].data());
            outputs.push_back(out[static_cast<size_t>(c)].data());
        }
        size_t edge = 0;
        size_t control = 0;
        CEffectMIDIRTASBufferedNode* node = process->GetNode();
        // The last block may be short: 1.5 s at 48000 Hz is 72000 frames, which with 256-frame
        // blocks is 281 full blocks and one of 64.
        for (int64_t start = 0; start < total; start += frames)
        {
            const auto length = static_cast<int32_t>(std::min<int64_t>(frames, total - start));
            // A control change is applied before the block that contains its time, not at its
            // exact frame: 0.5 s at 48000 Hz is frame 24000, set before the block from 23808
            // renders.
            while (control < controls.size() && controls[control].mTime * options.mSampleRate < start + length)
            {
                process->SetControlValue(controls[control].mControl, controls[control].mValue);
                ++control;
            }
            // The node holds only this block's packets, each stamped with its offset in the block:
            // frame 4800 falls in the block from 4608 with timestamp 192. Edges at or after the
            // total length are never sent.
            node->mFixedBuffer.clear();
            while (edge < edges.size() && edges[edge].mFrame < start + length)
            {
                DirectMidiPacket p{};
                p.mTimestamp = static_cast<uint32_t>(std::max<int64_t>(edges[edge].mFrame - start, 0));
                std::memcpy(p.mData, edges[edge].mBytes, 3);
                node->mFixedBuffer.push_back(p);
                ++edge;
            }
            process->RenderAudio(inputs.data(), outputs.data(), length);
            result.mLeft.insert(result.mLeft.end(), out[0].begin(), out[0].begin() + length);
            result.mRight.insert(result.mRight.end(), out[1].begin(), out[1].begin() + length);
            // The host idles between blocks; its tick moves every fourth block.
            host.mTick = 1 + static_cast<uint32_t>(start / frames / 4);
            // Blocks 0 to 3 idle with tick 1, blocks 4 to 7 with tick 2, and so on; the X
            // connection is drained after each idle.
            process->DoIdle();
            if (host.mX11 != nullptr)
                host.mX11->Pump();
        }
        node->mFixedBuffer.clear();

        if (options.mOpenEditor)
        {
            // Port 0 detaches the editor; any child still under the host window afterwards fails
            // the run.
            process->SetEditorPort(0);
            if (host.mX11 != nullptr && host.mX11->ChildCount(host.mHostWindow) != 0)
            {
                result.mError = -1;
                result.mMessage = "the editor left a window behind";
                return result;
            }
        }

        // Save the state chunk as the host does: its size, then the record.
        const auto chunkId = static_cast<OSType>(process->GetLinker()->mUniqueID);
        int32_t size = 0;
        // The reported size includes the chunk header, so the record is allocated for the rest; a
        // size below the header counts as no chunk.
        if (process->GetChunkSize(chunkId, &size) != kRtasNoErr || size < kPlugInChunkHeaderSize)
        {
            result.mError = -1;
            result.mMessage = "no state chunk";
            return result;
        }
        ChunkRecord record(static_cast<size_t>(size - kPlugInChunkHeaderSize));
        if (process->GetChunk(chunkId, record.Get()) != kRtasNoErr)
        {
            result.mError = -1;
            result.mMessage = "the state chunk was not written";
            return result;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(record.Get());
        // Only as many bytes as the record header's fSize states are kept.
        result.mChunkRecord.assign(bytes, bytes + record.Get()->mHeader.fSize);
        result.mControlValues = ControlsOf(*process);
        result.mParamValues = ParamsOf(*process);
        // The first process is destroyed before the second is made, so the chunk alone carries
        // state across.
        process.reset();

        // Reopen the document: a fresh instance gets the chunk back.
        auto restored = MakeProcess(type, host, options.mSampleRate, result);
        if (restored == nullptr)
            return result;
        if (restored->SetChunk(chunkId, record.Get()) != kRtasNoErr)
        {
            result.mError = -1;
            result.mMessage = "the state chunk was refused";
            return result;
        }
        // The host reads the controls back from the plug-in.
        Vst2::AEffect* e = restored->GetLinker()->mAEffect;
        for (int32_t i = 0; i < e->numParams; ++i)
            if (const int32_t c = restored->ControlOfParameter(i); c > 0)
                restored->SetControlValue(c, e->getParameter(e, i));
        result.mRestoredValues = ControlsOf(*restored);
        result.mRestoredParams = ParamsOf(*restored);
    }
    catch (const CDAEError& error)
    {
        // A CDAEError thrown by any step inside the try ends the run with its code.
        result.mError = error.GetErrorCode();
        result.mMessage = "host error";
        return result;
    }
    // Skipped by every early return, so mXErrors stays 0 when the run stops before this point.
    result.mXErrors = X11WindowService::ErrorCount() - xErrorsBefore;
    // The WAV is written only after a complete run; a failed write turns the result into error -1.
    if (!options.mWavPath.empty() && !WriteWav(options.mWavPath, result.mLeft, result.mRight, options.mSampleRate))
    {
        result.mError = -1;
        result.mMessage = "cannot write " + options.mWavPath;
    }
    return result;
}

// Writes a two-channel 32-bit float WAV of the first min(left, right) frames, interleaved left
// then right, with samples in the machine's byte order.
bool WriteWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
              int32_t sampleRate)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const size_t frames = std::min(left.size(), right.size());
    // Eight bytes per frame, two channels of four: 72000 frames take 576000 bytes.
    const auto dataBytes = static_cast<uint32_t>(frames * 2 * 4);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size counts what follows this field: 4 for WAVE, 24 for the fmt chunk and 8 for the
    // data header, plus the samples, so 36 + 576000.
    PutLE(f, 36 + dataBytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, f);
    PutLE(f, 16, 4);
    PutLE(f, 3, 2); // 32-bit float
    PutLE(f, 2, 2);
    PutLE(f, static_cast<uint32_t>(sampleRate), 4);
    // The byte rate is the rate times the 8-byte frame, and the block align that follows is that
    // frame.
    PutLE(f, static_cast<uint32_t>(sampleRate) * 8, 4);
    PutLE(f, 8, 2);
    PutLE(f, 32, 2);
    std::fwrite("data", 1, 4, f);
    PutLE(f, dataBytes, 4);
    for (size_t i = 0; i < frames; ++i)
    {
        std::fwrite(&left[i], 4, 1, f);
        std::fwrite(&right[i], 4, 1, f);
    }
    return std::fclose(f) == 0;
}
} // namespace Sylo::RtasSim
