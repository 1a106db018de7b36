#pragma once
// Our VST 2.4 adaptor: presents a VST3 processor and its controller to a VST 2.4 host as one
// AEffect. It creates both through the plug-in's factory, connects them directly (messages are
// delivered on the sending thread), and maps the VST 2.4 calls onto them: parameters by index in
// the controller's order, processReplacing with any block size, MIDI events (notes as note
// events, controllers through the controller's MIDI mapping), sample rate, program chunks that
// carry both state chunks, names and parameter properties, the host's tempo, automation towards
// the host and the editor.
//
// Threads: the host's audio thread calls processReplacing and effProcessEvents; every other call
// comes from the host's main or editor thread. Parameter values cross to the audio thread through
// one lock-free slot per parameter (the last value of a block wins); activation and sample-rate
// changes take a lock that the audio thread only tries (a block that finds it taken is silent).
#include "PlatformLayers/vst2/VstInterface.h"
#include "PlatformLayers/vst3/HostSupport.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Steinberg::Vst
{
class HostApplication;
} // namespace Steinberg::Vst

namespace Sylo
{
class Vst2EditorWrapper;

class Vst2Wrapper final : public Steinberg::Vst::IComponentHandler
{
public:
    // The adaptor's own program-chunk format: id, version, the two chunk sizes, then the
    // processor's chunk and the controller's chunk. All numbers little-endian 32-bit.
    static constexpr uint32_t kChunkId = 0x4B433256; // "V2CK" in file order
    static constexpr uint32_t kChunkVersion = 1;
    static constexpr uint32_t kChunkHeaderSize = 16;
    // Parameters beyond this count are not shown to the host.
    static constexpr int32_t kMaxParams = 290;
    // Host blocks longer than this are rendered in parts.
    static constexpr int32_t kMaxSubBlock = 4096;
    static constexpr int32_t kMaxEventsPerBlock = 2048;
    // Program chunks of the adaptor's format are refused above this size.
    static constexpr uint32_t kMaxChunkSize = 64u * 1024u * 1024u;

    // Builds the adaptor around the processor class of the factory; none when the host or the
    // plug-in cannot be set up. The returned AEffect ends with effClose.
    static Vst2::AEffect* Create(Steinberg::IPluginFactory* factory, const Steinberg::TUID processorClassId,
                                 Vst2::VstInt32 uniqueId, Vst2::VstInt32 version, Vst2::HostCallback host);

    // The adaptor that owns an AEffect made by Create (none for a foreign one).
    static Vst2Wrapper* FromEffect(Vst2::AEffect* effect);

    Vst2::AEffect* GetEffect() { return &mEffect; }
    Vst2::VstIntPtr CallHost(Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value, void* ptr,
                             float opt);

    // VST 2.4 calls
    Vst2::VstIntPtr Dispatch(Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value, void* ptr,
                             float opt);
    void SetParameter(Vst2::VstInt32 index, float value);
    float GetParameter(Vst2::VstInt32 index);
    void ProcessReplacing(float** inputs, float** outputs, Vst2::VstInt32 frames);

    // IComponentHandler: the controller's edits go to the host as automation.
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue valueNormalized) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) SMTG_OVERRIDE;

    // Owned by its AEffect, not counted.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

    Steinberg::Vst::IEditController* GetController() { return mController; }
    // The VST 2.4 index of a parameter id, -1 for one the host does not see.
    int32_t IndexOfParam(Steinberg::Vst::ParamID id) const;

private:
    Vst2Wrapper(Vst2::HostCallback host, Vst2::VstInt32 uniqueId, Vst2::VstInt32 version);
    ~Vst2Wrapper();

    bool Setup(Steinberg::IPluginFactory* factory, const Steinberg::TUID processorClassId);
    void TearDown();
    void BuildParamTable();
    void BuildMidiMap();

    // Dispatcher steps
    Vst2::VstIntPtr GetChunk(void** data);
    Vst2::VstIntPtr SetChunk(const void* data, Vst2::VstIntPtr size);
    Vst2::VstIntPtr ProcessEvents(const Vst2::VstEvents* events);
    Vst2::VstIntPtr GetParameterProperties(Vst2::VstInt32 index, Vst2::VstParameterProperties* properties);
    void GetParamText(Vst2::VstInt32 opcode, Vst2::VstInt32 index, char* text);
    bool StringToParameter(Vst2::VstInt32 index, const char* text);
    Vst2::VstIntPtr CanDo(const char* text) const;
    void SetMainsOn(bool on);
    void SetSampleRate(double rate);
    // Stops and restarts processing with the current rate; the caller holds mProcessLock.
    void ApplyProcessSetup();

    // Audio thread
    void AddMidiEvent(const Vst2::VstMidiEvent& event);
    void FillProcessContext();
    void TakePendingParamChanges();
    void RenderPart(float** outputs, int32_t outputCount, int32_t offset, int32_t frames, int32_t eventStart,
                    int32_t eventEnd);

    struct PendingParam
    {
        std::atomic<float> mValue{0.0f};
        std::atomic<bool> mDirty{false};
    };

    Vst2::AEffect mEffect{};
    Vst2::HostCallback mHost;

    Steinberg::IPluginFactory* mFactory = nullptr;
    // The SDK's host application counts no references: owned here, deleted after both sides.
    std::unique_ptr<Steinberg::Vst::HostApplication> mHostApplication;
    Steinberg::Vst::IComponent* mComponent = nullptr;
    Steinberg::Vst::IAudioProcessor* mProcessor = nullptr;
    Steinberg::Vst::IEditController* mController = nullptr;
    Steinberg::Vst::IMidiMapping* mMidiMapping = nullptr;
    Steinberg::Vst::IConnectionPoint* mComponentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* mControllerConnection = nullptr;
    bool mComponentInitialised = false;
    bool mControllerInitialised = false;

    std::vector<Steinberg::Vst::ParameterInfo> mParams;
    std::unordered_map<Steinberg::Vst::ParamID, int32_t> mIndexOfId;
    std::unique_ptr<PendingParam[]> mPending;
    // Parameter id of each (channel, controller) of the MIDI mapping, -1 when unmapped.
    static constexpr int kMidiChannels = 16;
    static constexpr int kMidiControllers = 130; // 0..127, channel aftertouch, pitch bend
    std::unique_ptr<std::atomic<int64_t>[]> mMidiMap;

    std::mutex mProcessLock;
    bool mMainsOn = false;
    bool mProcessingActive = false;
    double mSampleRate = 44100.0;
    int32_t mBlockSize = 1024;

    // Audio-thread records, all sized at construction.
    HostProcessData mProcessData{kMaxSubBlock, 2};
    HostEventList mBlockEvents{kMaxEventsPerBlock};
    // This block's MIDI: note events, and controllers already turned into parameter points.
    struct BlockEvent
    {
        Steinberg::Vst::Event mEvent;
        bool mIsParamPoint;
        Steinberg::Vst::ParamID mParamId;
        double mValue;
    };
    std::vector<BlockEvent> mEventScratch;
    int64_t mSamplePosition = 0;

    std::vector<uint8_t> mChunk; // what effGetChunk hands out, kept until the next call

    std::unique_ptr<Vst2EditorWrapper> mEditor;
    bool mHasEditor = false;
};
} // namespace Sylo
