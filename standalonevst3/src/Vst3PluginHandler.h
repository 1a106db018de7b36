#pragma once
// The component handler that the host gives the plug-in's edit controller. Edits from the
// controller's threads and from the host's MIDI-controller path (audio thread) are collected in
// one parameter-change list while the processor reads the other; the audio thread swaps the two
// once per block. Writers wait for the lock; the audio thread only tries it, and when a writer
// holds it, the processor is given the previous list once more.
#include "PlatformLayers/vst3/HostSupport.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <utility>
#include <vector>

namespace Sylo
{
// One half of the double buffer: the change list and, for each parameter in it, its queue.
struct ParameterChangesBuffer
{
    // Queues that need no allocation: every host parameter of the plug-in fits, so even a full
    // resend of all values (restartComponent) stays within them.
    static constexpr Steinberg::int32 kReservedQueues = 512;

    ParameterChangesBuffer();

    // The queue index of a parameter, or -1.
    Steinberg::int32 FindQueue(Steinberg::Vst::ParamID id) const;
    // Records the queue of a parameter that has none yet (in id order).
    void InsertQueue(Steinberg::Vst::ParamID id, Steinberg::int32 index);
    void Clear();

    HostParameterChanges mChanges;
    // (id, queue index), sorted by id; room reserved for kReservedQueues entries.
    std::vector<std::pair<Steinberg::Vst::ParamID, Steinberg::int32>> mIndexMap;
};

class Vst3PluginHandler : public Steinberg::Vst::IComponentHandler
{
public:
    static constexpr Steinberg::int32 kParamValuesChanged = Steinberg::Vst::kParamValuesChanged;     // 4
    static constexpr Steinberg::int32 kMidiCCAssignmentChanged = Steinberg::Vst::kMidiCCAssignmentChanged; // 32

    Vst3PluginHandler();
    virtual ~Vst3PluginHandler() = default;
    Vst3PluginHandler(const Vst3PluginHandler&) = delete;
    Vst3PluginHandler& operator=(const Vst3PluginHandler&) = delete;

    // FUnknown and IComponentHandler only (no group edits in this host).
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE;

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) SMTG_OVERRIDE { return Steinberg::kResultOk; }
    // Any thread: the value reaches the processor at offset 0 of the block of the next swap; a
    // later edit of the same parameter before that swap replaces it.
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) SMTG_OVERRIDE { return Steinberg::kResultOk; }
    // 4: every value of the controller is sent again; 32: nothing to do (the mapping is asked
    // for at each controller value); any other word, combinations included: kResultFalse.
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) SMTG_OVERRIDE;

    // The controller whose values restartComponent resends (not counted); null to forget it.
    void SetController(Steinberg::Vst::IEditController* controller) { mController.store(controller); }

    // Audio thread (or the GUI thread while no device runs): once per block before process.
    // False when a writer held the lock: the list of the previous block stays the one to read.
    bool SwapParameterChanges();
    // The list the processor reads in this block; audio thread, after the swap.
    Steinberg::Vst::IParameterChanges* GetReadParameterChanges() { return &mBuffers[mReadIndex].mChanges; }

    // The writers' lock (re-entrant for its holder). A writer that holds it across several
    // edits makes them reach the processor in one block; it must not call into the plug-in
    // while holding it.
    juce::ReadWriteLock& GetEditLock() { return mLock; }

private:
    std::atomic<Steinberg::int32> mRefCount{1};
    std::atomic<Steinberg::Vst::IEditController*> mController{nullptr};
    ParameterChangesBuffer mBuffers[2];
    int mReadIndex = 0; // changed only by the swapping thread, under the lock
    juce::ReadWriteLock mLock; // used on its write side only
};
} // namespace Sylo
