#pragma once
// One hosted instance of the VST 2.4 build: loads the plug-in file, creates the instance through
// VSTPluginMain with our host callback, keeps what the adaptor needs to know of it, and passes
// parameter values to it. Made and destroyed on the host's main thread.
#include "PlatformLayers/vst2/VstInterface.h"
#include "src/rtaswrapper/XMelvoraHelper.h"

#include <cstdint>
#include <memory>

namespace Sylo
{
class ILinkerProcess;

class CVST2HostLinker
{
public:
    static constexpr int32_t kTag = 0x56535477; // 'VSTw'
    static constexpr int32_t kEffectNameSize = 32;
    static constexpr int32_t kHighlightParameterBase = 100000;

    // Loads the file, creates the instance and enters the linker in the process-wide list.
    // CDAEError -7055 when the file does not load or has no VSTPluginMain, -7054 when that
    // creates no instance; the file is unloaded again in both cases.
    CVST2HostLinker(const XMelvoraPath* file, ILinkerProcess* owner);
    virtual ~CVST2HostLinker();
    CVST2HostLinker(const CVST2HostLinker&) = delete;
    CVST2HostLinker& operator=(const CVST2HostLinker&) = delete;

    void ReadEffectInfo();
    void SetParameter(int32_t index, float value);
    void SendHighlight(int32_t parameterIndex, int32_t value);

    // Shows the plug-in's editor in the host's window of the port: its rectangle, a child window
    // for it, effEditOpen. An editor already open and a plug-in without a rectangle open nothing.
    void OpenEditor(intptr_t port);
    // effEditClose, then the child window is destroyed.
    void CloseEditor();
    bool IsEditorOpen() const { return mEditorOpen; }

    ILinkerProcess* GetOwner() const { return mOwner; }
    const char* GetEffectName() const { return mEffectName.get(); }
    // This instance's time information, which the host callback answers to audioMasterGetTime.
    Vst2::VstTimeInfo& TimeInfo() { return mTimeInfo; }

    Vst2::AEffect* mAEffect = nullptr;
    ILinkerProcess* mOwner = nullptr;
    int16_t mNumInputs = 0;
    int16_t mNumOutputs = 0;
    int32_t mNumParams = 0;
    int32_t mUniqueID = 0;
    int32_t mTag = kTag;
    std::unique_ptr<char[]> mEffectName;
    std::unique_ptr<XMelvoraHelper> mXMelvoraHelper;

private:
    // Unloads and releases what construction made (construction failed or the linker ends).
    void ReleaseLibrary();

    // One record per instance: the render thread of one instance never sees another instance
    // clear it.
    Vst2::VstTimeInfo mTimeInfo{};
    bool mEditorOpen = false;
};
} // namespace Sylo
