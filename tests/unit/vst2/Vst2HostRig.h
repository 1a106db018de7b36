/*
 * The rig stores itself in sCurrent so that the static Callback, which the plug-in holds only as a
 * plain function pointer, can find it; tests therefore build a rig before creating the effect and
 * keep it alive while the effect may call back. Each call is appended to mCalls under mLock, and a
 * few opcodes are answered from the rig's public fields. Tests read the log through CallsOf and
 * reset it with ClearCalls. Dispatch, SendMidi and RenderBlocks drive the effect through its own
 * function pointers.
 */
#pragma once
// A minimal VST 2.4 host for the tests: a host callback that logs every call and answers the
// version and the time, and helpers that play notes and render blocks through an AEffect.
#include "PlatformLayers/vst2/VstInterface.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace Sylo::TestSupport
{
// One logged call; the pointer argument is not kept.
struct HostCall
{
    Vst2::VstInt32 mOpcode;
    Vst2::VstInt32 mIndex;
    Vst2::VstIntPtr mValue;
    float mOpt;
};

class Vst2HostRig
{
public:
    // The last rig built is the one the callback uses.
    Vst2HostRig() { sCurrent = this; }
    // Clears sCurrent only if no later rig has taken its place.
    ~Vst2HostRig()
    {
        if (sCurrent == this)
            sCurrent = nullptr;
    }

    static Vst2::VstIntPtr Callback(Vst2::AEffect*, Vst2::VstInt32 opcode, Vst2::VstInt32 index,
                                    Vst2::VstIntPtr value, void*, float opt)
    {
        // With no rig alive every opcode answers 0 and nothing is logged.
        Vst2HostRig* rig = sCurrent;
        if (rig == nullptr)
            return 0;
        // The same lock guards CallsOf and ClearCalls, so the vector is never read while it grows.
        std::lock_guard<std::mutex> lock(rig->mLock);
        rig->mCalls.push_back({opcode, index, value, opt});
        switch (opcode)
        {
        case Vst2::audioMasterVersion:
            // 2400 by default; a test sets 0 to act as a host that answers no version.
            return rig->mVersionAnswer;
        case Vst2::audioMasterGetTime:
            // Filled in the rig's own mTime and returned by address, so it is valid while the rig
            // lives; the tempo flag is set only when mTempo is above 0, which it is not by
            // default.
            rig->mTime.sampleRate = rig->mSampleRate;
            rig->mTime.tempo = rig->mTempo;
            rig->mTime.flags = rig->mTempo > 0.0 ? Vst2::kVstTempoValid : 0;
            return reinterpret_cast<Vst2::VstIntPtr>(&rig->mTime);
        case Vst2::audioMasterGetSampleRate:
            // The rate goes back as an integer: 48000.0 gives 48000.
            return static_cast<Vst2::VstIntPtr>(rig->mSampleRate);
        default:
            return 0;
        }
    }

    // Copies of the matching calls, in the order they arrived.
    std::vector<HostCall> CallsOf(Vst2::VstInt32 opcode)
    {
        std::lock_guard<std::mutex> lock(mLock);
        std::vector<HostCall> out;
        for (const HostCall& c : mCalls)
            if (c.mOpcode == opcode)
                out.push_back(c);
        return out;
    }

    void ClearCalls()
    {
        std::lock_guard<std::mutex> lock(mLock);
        mCalls.clear();
    }

    Vst2::VstIntPtr mVersionAnswer = 2400;
    double mSampleRate = 48000.0;
    double mTempo = 0.0;
    Vst2::VstTimeInfo mTime{};
    std::mutex mLock;
    std::vector<HostCall> mCalls;

    static inline Vst2HostRig* sCurrent = nullptr;
};

inline Vst2::VstIntPtr Dispatch(Vst2::AEffect* e, Vst2::VstInt32 opcode, Vst2::VstInt32 index = 0,
                                Vst2::VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
{
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// Sends one block of MIDI messages (three bytes each, with their frame offsets).
struct MidiMessage
{
    int mOffset;
    unsigned char mBytes[3];
};

inline void SendMidi(Vst2::AEffect* e, const std::vector<MidiMessage>& messages)
{
    // The records and the block both live until Dispatch returns. The block is sizeof(VstEvents)
    // plus one event pointer per message, so the pointer array can run past the header's own
    // array.
    std::vector<Vst2::VstMidiEvent> records(messages.size());
    std::vector<char> block(sizeof(Vst2::VstEvents) + messages.size() * sizeof(Vst2::VstEvent*));
    auto* events = reinterpret_cast<Vst2::VstEvents*>(block.data());
    events->numEvents = static_cast<Vst2::VstInt32>(messages.size());
    events->reserved = 0;
    for (size_t i = 0; i < messages.size(); ++i)
    {
        Vst2::VstMidiEvent& r = records[i];
        std::memset(&r, 0, sizeof(r));
        r.type = Vst2::kVstMidiType;
        // byteSize counts the record without its first 8 bytes.
        r.byteSize = sizeof(Vst2::VstMidiEvent) - 8;
        r.deltaFrames = messages[i].mOffset;
        std::memcpy(r.midiData, messages[i].mBytes, 3);
        events->events[i] = reinterpret_cast<Vst2::VstEvent*>(&r);
    }
    Dispatch(e, Vst2::effProcessEvents, 0, 0, events);
}

// Renders `blocks` blocks of `frames` frames into left and right.
inline void RenderBlocks(Vst2::AEffect* e, int frames, int blocks, std::vector<float>& left, std::vector<float>& right)
{
    // The effect has no inputs, so inputs are nullptr; each block overwrites l and r before they
    // are appended, e.g. 40 blocks of 512 frames add 20480 samples per channel.
    std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
    float* outputs[2] = {l.data(), r.data()};
    for (int b = 0; b < blocks; ++b)
    {
        e->processReplacing(e, nullptr, outputs, frames);
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }
}
} // namespace Sylo::TestSupport
