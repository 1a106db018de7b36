/*
 * Gives each test an in-memory window service and DigiExt hooks, links the chosen plug-in file as
 * the library, and builds CAWrapperProcess objects over it. Each process is given the rig's MIDI
 * world. Ports from MakePort resolve to host windows through the port-to-window hook, and the
 * destructor puts back the window service it replaced.
 */
#pragma once
// An RTAS process over the mock VST 2.4 plug-in, with the host's services in memory.
#include "PlatformLayers/rtas/RtasLibrary.h"
#include "src/rtaswrapper/CAWrapperProcess.h"
#include "tests/unit/rtaslinker/LinkerRig.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Sylo::TestSupport
{
class RtasRig
{
public:
    explicit RtasRig(const char* plugin = SYLO_MOCK_VST2_BINARY)
    {
        mPrevious = SetWindowService(&mWindows);
        DigiExt::Reset();
        // The hook reads mTick on each call, so a test moves the host's tick count by assigning
        // mTick.
        DigiExt::sTickCount = [this] { return mTick; };
        DigiExt::sPortToWindow = [this](intptr_t port) -> void* {
            auto it = std::find(mPorts.begin(), mPorts.end(), port);
            // Ports and host windows are parallel vectors, so a port's index picks its window; an
            // unknown port gives null.
            return it != mPorts.end() ? mHostWindows[static_cast<size_t>(it - mPorts.begin())] : nullptr;
        };
        mInstall.Install(plugin);
        mWorld.directMidiInterface = &mMidi;
    }
    ~RtasRig()
    {
        SetWindowService(mPrevious);
        DigiExt::Reset();
    }

    std::unique_ptr<CAWrapperProcess> MakeProcess(bool initialise = true)
    {
        auto path = mInstall.Path();
        auto process = std::make_unique<CAWrapperProcess>(path.get());
        process->mMIDIWorld = &mWorld;
        if (initialise)
            process->InitializeEffect();
        return process;
    }

    // A host window behind a port.
    intptr_t MakePort(const WindowRect& client)
    {
        mHostWindows.push_back(mWindows.MakeHostWindow(client, 0x10000000));
        // Ports are numbered from 0x1000 in creation order, so the third port is 0x1002 and
        // matches index 2 of mHostWindows.
        mPorts.push_back(static_cast<intptr_t>(0x1000 + mPorts.size()));
        return mPorts.back();
    }

    // The log lines that start with `prefix`.
    static std::vector<std::string> LogLines(const std::string& prefix)
    {
        std::vector<std::string> out;
        // An empty prefix matches every line, and lines shorter than the prefix never match.
        for (const std::string& line : MockVst2::GetLog())
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        return out;
    }

    InstallRig mInstall;
    MemoryWindowService mWindows;
    IWindowService* mPrevious = nullptr;
    DirectMidiInterface mMidi;
    CMIDIWorld mWorld;
    uint32_t mTick = 1;
    std::vector<intptr_t> mPorts;
    std::vector<void*> mHostWindows;
};
} // namespace Sylo::TestSupport
