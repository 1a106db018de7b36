#pragma once
// One RTAS instance of the instrument: hosts one instance of the VST 2.4 build through its
// linker and presents it to the host: controls (the master bypass, then one per automatable
// parameter), audio and MIDI, the state chunk, the tempo and the editor.
#include "PlatformLayers/rtas/RtasLibrary.h"
#include "PlatformLayers/vst2/VstInterface.h"
#include "src/rtaswrapper/CVST2HostLinker.h"
#include "src/rtaswrapper/ILinkerProcess.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Sylo
{
// The library's MIDI process with the 'midi' chunk written under "Node ID" and read from
// "Node ID" or "OMS Node ID".
class CEffectProcessMIDIPatched : public CEffectProcessMIDI
{
public:
    ComponentResult GetMidiChunkSize(int32_t* size) override;
    ComponentResult SetMidiChunk(const unsigned char* data, size_t size) override;
};

class CAWrapperProcess final : public CEffectProcessRTAS, public CEffectProcessMIDIPatched, public ILinkerProcess
{
public:
    static constexpr int32_t kMidiBufferSize = 512;
    static constexpr int32_t kHighlightEntries = 289;
    static constexpr int32_t kAuxOutputs = 15;
    static constexpr int32_t kMaxSampleRate = 96000;
    static constexpr int32_t kBypassControl = 1;

    explicit CAWrapperProcess(const XMelvoraPath* file);
    ~CAWrapperProcess() override;

    static CEffectProcess* Create(const XMelvoraPath* file);

    // Rendering (the host's render thread)
    void RenderAudio(float** inputs, float** outputs, int32_t frames) override;

    // Controls
    void UpdateControlValueInAlgorithm(int32_t control) override; // applies a control's value
    ComponentResult SetControlValue(int32_t control, double normalized) override;
    ComponentResult GetControlValue(int32_t control, double* normalized) override;
    ComponentResult GetControlDefaultValue(int32_t control, double* normalized) override;
    ComponentResult TouchControl(int32_t control) override;
    ComponentResult ReleaseControl(int32_t control) override;
    ComponentResult SetControlHighlightInfo(int32_t control, int16_t isHighlighted, int16_t color) override;
    // The parameter a control drives (-1 for the bypass and for no control), and back.
    int32_t ParameterOfControl(int32_t control) const;

    // Chunks
    ComponentResult GetChunkSize(OSType chunkID, int32_t* size) override;
    ComponentResult GetChunk(OSType chunkID, SFicPlugInChunk* chunk) override;
    ComponentResult SetChunk(OSType chunkID, SFicPlugInChunk* chunk) override;

    void SetSampleRate(int32_t rate) override;
    ComponentResult InitializeEffect() override;
    bool GetTempo(double* tempo) override;
    bool IsBypassed() const { return mBypassed.load(std::memory_order_acquire); }

    // Editor
    void DoIdle() override; // the library's idle, then the editor's at most once per host tick
    Rect* GetEditorRect(Rect* rect);
    void SetEditorPort(intptr_t port);
    bool HandleKeyEvent(EventRecord* event) override;

    // ILinkerProcess
    int32_t ControlOfParameter(int32_t parameterIndex) override;
    void SetControlValueFromNormalized(int32_t control, double value) override;
    void LibraryIdle() override { DoIdle(); }
    int32_t GetIntegerSampleRate() override { return GetSampleRate(); }

    CVST2HostLinker* GetLinker() const { return mCVST2HostLinker.get(); }
    const std::vector<int32_t>& GetHighlights() const { return mHighlightTable; }

private:
    bool LinkerReady() const;
    void AddControls();
    void SendAllHighlights();

    uint32_t mLastIdleTick = 0;
    std::unique_ptr<CVST2HostLinker> mCVST2HostLinker;
    // Written on the main thread, read on the render thread.
    std::atomic<bool> mBypassed{false};
    CEffectMIDIRTASBufferedNode* mNode = nullptr;
    std::vector<Vst2::VstMidiEvent> mEventRecords;
    std::vector<unsigned char> mEventsBlock; // a VstEvents with kMidiBufferSize pointers
    std::vector<int32_t> mHighlightTable;
    // Each control's parameter and each parameter's control (only automatable parameters have
    // one): the two never drift apart however many parameters have no control.
    std::vector<int32_t> mParamOfControl;
    std::vector<int32_t> mControlOfParam;
    int32_t mReportedChunkSize = -1; // the state chunk size last given to the host
};
} // namespace Sylo
