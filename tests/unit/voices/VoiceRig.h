#pragma once
// A kernel whose slot plays, with a voice layout of six modules and stand-in module code: every
// module takes one control buffer; the keyboard keeps its gate; the first envelope ends three
// blocks after its gate closes (at once when it never opened); the VCA adds a constant into the
// voice mix while it sounds.
#include "tests/support/KernelRig.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/AnalogBufferPool.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelPools.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"

#include <cstring>

namespace Sylo::TestSupport
{
// Stand-in module state after the module header.
struct FakeModule
{
    ModuleHeader mHeader;
    SignalBuffer* mBuffer;
    int32_t mGate;
    int32_t mReleaseLeft;
    int32_t mEnded;
    int32_t mProcessed;
    int32_t mNote;
    int32_t mVelocity;
};

constexpr int kFakeReleaseBlocks = 3;
constexpr float kFakeVoiceLevel = 0.01f;

inline int FakeConnect(SyloVoice& voice)
{
    for (int i = 0; i < voice.Layout()->mCount; ++i)
    {
        auto* m = static_cast<FakeModule*>(voice.Module(i));
        m->mBuffer = voice.Globals()->mBufferPool->AllocateControl();
        if (m->mBuffer == nullptr)
            return -1;
    }
    return 0;
}

inline void FakeRelease(void* module, KernelGlobals* globals)
{
    auto* m = static_cast<FakeModule*>(module);
    if (m->mBuffer != nullptr)
        globals->mBufferPool->Release(m->mBuffer);
    m->mBuffer = nullptr;
}

inline void FakeInit(void* module, ModuleKind kind, void* record, int instance, KernelGlobals* globals, bool keepState)
{
    auto* m = static_cast<FakeModule*>(module);
    m->mHeader.Init(globals, record, kind, instance);
    if (!keepState)
    {
        m->mGate = 0;
        m->mReleaseLeft = 0;
        m->mEnded = 0;
    }
}

inline int FakeProcess(void* module, int moduleSlot, SyloVoice& voice)
{
    auto* m = static_cast<FakeModule*>(module);
    ++m->mProcessed;
    if (moduleSlot == kModuleSlot_Envelope1)
    {
        const auto* keyboard = static_cast<const FakeModule*>(voice.ModuleForSlot(kModuleSlot_Keyboard));
        if (keyboard != nullptr && keyboard->mGate != 0)
        {
            m->mReleaseLeft = kFakeReleaseBlocks;
            m->mEnded = 0;
        }
        else if (m->mReleaseLeft == 0 || --m->mReleaseLeft == 0)
        {
            m->mEnded = 1; // its release has ended, or it never started
        }
    }
    else if (moduleSlot == kModuleSlot_Vca)
    {
        for (int i = 0; i < kKernelBlockSize; ++i)
            voice.MixData()[0][i] += kFakeVoiceLevel;
    }
    return 0;
}

inline void FakeKeyboardSetNote(void* keyboard, int note, int velocity)
{
    auto* m = static_cast<FakeModule*>(keyboard);
    m->mNote = note;
    m->mVelocity = velocity;
}

inline void FakeKeyboardGate(void* keyboard, int note, bool on, int)
{
    auto* m = static_cast<FakeModule*>(keyboard);
    m->mGate = on ? 1 : 0;
    m->mNote = note;
}

inline bool FakeGateOpen(const void* keyboard)
{
    return static_cast<const FakeModule*>(keyboard)->mGate != 0;
}

inline bool FakeEnded(const void* envelope)
{
    return static_cast<const FakeModule*>(envelope)->mEnded != 0;
}

inline VoiceModuleOps FakeOps()
{
    VoiceModuleOps ops;
    ops.mInitModule = FakeInit;
    ops.mReleaseModule = FakeRelease;
    ops.mConnectVoice = FakeConnect;
    ops.mProcessModule = FakeProcess;
    ops.mKeyboardSetNote = FakeKeyboardSetNote;
    ops.mKeyboardGate = FakeKeyboardGate;
    ops.mKeyboardGateOpen = FakeGateOpen;
    ops.mEnvelopeEnded = FakeEnded;
    return ops;
}

// Keyboard, ENV1, VCA, VCO1, mixer, filter: pools 2, 1, 1, 4, 2, 6 and six control buffers.
inline VoiceLayout FakeLayout()
{
    VoiceLayout layout;
    const int8_t slots[] = {kModuleSlot_Keyboard, kModuleSlot_Envelope1, kModuleSlot_Vca, kModuleSlot_Oscillator1,
                            kModuleSlot_MiniMixer, kModuleSlot_MultiModeFilter};
    for (int8_t s : slots)
        layout.mSlots[layout.mCount++] = s;
    layout.mControlBuffers = static_cast<uint16_t>(layout.mCount);
    return layout;
}

class VoiceRig : public KernelRig
{
public:
    explicit VoiceRig(int playMode = 0, int voiceCount = 32, bool overrideCount = false)
    {
        SetPlaying();
        SetMulti(playMode, voiceCount, overrideCount);
        Kernel().SetVoiceModuleOps(FakeOps());
        Kernel().SetVoiceLayout(0, FakeLayout());
        // Every module of the layout feeds a connection, so that it renders.
        for (int i = 0; i < FakeLayout().mCount; ++i)
        {
            auto* record = static_cast<ParameterRecordHeader*>(
                Globals().mProgramData->FindParameterRecord(1, FakeLayout().mSlots[i]));
            record->mHeaderWord |= 1u << ParameterRecordHeader::kLeavingShift;
        }
        mStart = FreeCounts();
    }

    void SetMulti(int playMode, int voiceCount, bool overrideCount = false)
    {
        void* multi = Globals().mProgramData->FindParameterRecord(0, kModuleSlot_Multi);
        *RecordField(multi, 8) = (static_cast<uint32_t>(playMode) << kMultiPlayModeShift)
                               | (static_cast<uint32_t>(voiceCount) << kMultiVoiceCountShift)
                               | (overrideCount ? kMultiVoiceCountOverride : 0u);
    }

    // A note through the command ring (the on-screen keyboard's path), carried out after the
    // next block; the key events it makes become voice commands in the block after that.
    void RingNote(bool on, int note, int velocity = 100, int channel = 0)
    {
        const uint32_t status = (on ? 0x90u : 0x80u) | static_cast<uint32_t>(channel);
        PushCommand({MakeCommandWord(kDspCmd_MidiWord, status, static_cast<uint32_t>(note), static_cast<uint32_t>(velocity))});
    }
    void RingWord(uint32_t status, uint32_t data1, uint32_t data2)
    {
        PushCommand({MakeCommandWord(kDspCmd_MidiWord, status, data1, data2)});
    }
    // A host note, handled at the start of the next block.
    void HostNote(bool on, int note, int velocity = 100)
    {
        AddMidiEvent(static_cast<uint8_t>(on ? 0x90 : 0x80), static_cast<uint8_t>(note), static_cast<uint8_t>(velocity));
    }

    int VoiceState(int v) { return Kernel().VoiceAt(v)->State(); }
    int CountInState(int state)
    {
        int n = 0;
        for (int v = 0; v < kKernelVoiceCount; ++v)
            n += VoiceState(v) == state ? 1 : 0;
        return n;
    }
    int Sounding()
    {
        int n = 0;
        for (int v = 0; v < kKernelVoiceCount; ++v)
            n += (VoiceState(v) >= kVoiceState_NOTE_ON && VoiceState(v) <= kVoiceState_RESTART) ? 1 : 0;
        return n;
    }
    int WithModules()
    {
        int n = 0;
        for (int v = 0; v < kKernelVoiceCount; ++v)
            n += Kernel().VoiceAt(v)->HasModules() ? 1 : 0;
        return n;
    }
    // The start counts minus one module set (and its buffers) per voice holding modules.
    ResourceSnapshot ExpectedCounts(int voicesWithModules) const
    {
        ResourceSnapshot expected = mStart;
        const ResourceSnapshot request = FakeLayout().Request();
        for (int i = 0; i < 12; ++i)
            expected.mCounts[i] = static_cast<uint16_t>(expected.mCounts[i] - voicesWithModules * request.mCounts[i]);
        return expected;
    }
    const ResourceSnapshot& Start() const { return mStart; }

private:
    ResourceSnapshot mStart = {};
};

inline bool SameCounts(const ResourceSnapshot& a, const ResourceSnapshot& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}
} // namespace Sylo::TestSupport
