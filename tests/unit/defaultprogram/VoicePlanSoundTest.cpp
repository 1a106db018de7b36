// Voices render through a plan compiled from their program's graph. The plan must sound exactly
// like the general module dispatch it replaces, also across what makes it stale: notes that take
// and give back voices, connections added and removed while voices hold their modules, and amounts
// and polarities changed while they play; and with every voice sounding, when the filters and
// VCAs of many voices run side by side in full groups.
#include "AudioFramework/LumoV2/src/Common/Connections/ConnectionManager.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/DspCommands.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/VoiceModuleDispatch.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloLumoPresetGenerator.h"
#include "WrapperLib/src/Preset/PresetLoader.h"
#include "tests/support/KernelRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace Sylo
{
namespace
{
// AddConnection with the external form, at the sorted place.
std::vector<uint32_t> AddCommand(const Connection& c)
{
    const ExternalConnection e = PackConnection(c);
    std::vector<uint32_t> words(12, 0u);
    words[0] = MakeCommandWord(kDspCmd_AddConnection, 1, 0, kAddAtSortedPlace) | 0x80u;
    std::memcpy(&words[1], e.mBytes, 16);
    return words;
}

// Connection change by key: operation 0 removes, 1 sets amount A, 2 sets the polarity.
std::vector<uint32_t> ChangeCommand(const Connection& c, uint32_t operation, uint32_t value)
{
    return {MakeCommandWord(kDspCmd_OptionOrConnectionChange, 0, 0x10) | 0x80u, 1u | (operation << 8),
            (static_cast<uint32_t>(c.DestinationInput()) << 24) | (static_cast<uint32_t>(c.DestinationSlot()) << 16)
                | (static_cast<uint32_t>(c.SourcePort()) << 8) | static_cast<uint32_t>(c.SourceSlot()),
            c.SubIndex() | ((value & 0xFFFFu) << 8)};
}

using Step = std::function<void(TestSupport::KernelRig&, int block)>;

// Renders the default program for `blocks` blocks with the given voice code, calling `step` before
// each block; returns the left channel.
std::vector<float> Render(const VoiceModuleOps& ops, int blocks, const Step& step)
{
    FixNoiseSeeds(true, 777u);
    TestSupport::KernelRig rig;
    PresetLoader loader(std::make_unique<SyloLumoPresetGenerator>());
    EXPECT_TRUE(loader.LoadProgram(rig.Communicator(), rig.Kernel()));
    rig.Kernel().SetVoiceModuleOps(ops);
    std::vector<float> left;
    for (int b = 0; b < blocks; ++b)
    {
        step(rig, b);
        rig.RenderBlock(2);
        left.insert(left.end(), rig.Output(0), rig.Output(0) + kKernelBlockSize);
        rig.DiscardMessages();
    }
    EXPECT_EQ(rig.Globals().mKernelErrorCount, 0);
    FixNoiseSeeds(false);
    return left;
}

void ExpectSameSamples(const std::vector<float>& planned, const std::vector<float>& dispatched)
{
    ASSERT_EQ(planned.size(), dispatched.size());
    float peak = 0.0f;
    for (size_t i = 0; i < planned.size(); ++i)
    {
        ASSERT_EQ(std::memcmp(&planned[i], &dispatched[i], sizeof(float)), 0)
            << "sample " << i << ": " << planned[i] << " vs " << dispatched[i];
        peak = std::fmax(peak, std::fabs(planned[i]));
    }
    EXPECT_GT(peak, 0.01f); // the comparison is between sounds, not silences
}

VoiceModuleOps DispatchOnly()
{
    VoiceModuleOps ops = ProgramVoiceModuleOps();
    ops.mCompilePlan = nullptr;
    ops.mPlanCurrent = nullptr;
    return ops;
}
} // namespace

TEST(VoicePlan, SoundsLikeTheModuleDispatchThroughNotesAndLiveConnectionChanges)
{
    // A voice LFO that the default program does not have, onto the second oscillator's pitch: a
    // module joins every voice that holds modules, and leaves again.
    const Connection lfo = Connection::Make(kModuleSlot_VoiceLfo, 0, kModuleSlot_Oscillator2, 0, 3000,
                                            kPolarity_Bipolar, 2);
    const Step step = [&](TestSupport::KernelRig& rig, int block) {
        switch (block)
        {
        case 0:
            for (uint8_t note : {48, 55, 60, 64})
                rig.AddMidiEvent(0x90, note, 100);
            break;
        case 30: rig.PushCommand(AddCommand(lfo)); break;
        case 45: rig.AddMidiEvent(0x80, 55, 0); rig.AddMidiEvent(0x90, 67, 90); break;
        case 60: rig.PushCommand(ChangeCommand(lfo, 1, static_cast<uint16_t>(-9000))); break;
        case 75: rig.PushCommand(ChangeCommand(lfo, 2, kPolarity_Inverted)); break;
        case 90: rig.PushCommand(ChangeCommand(lfo, 0, 0)); break;
        case 100: rig.AddMidiEvent(0x90, 72, 127); break;
        case 120: rig.AddMidiEvent(0x80, 48, 0); rig.AddMidiEvent(0x80, 60, 0); break;
        default: break;
        }
    };
    const int blocks = 160;
    const std::vector<float> planned = Render(ProgramVoiceModuleOps(), blocks, step);
    ExpectSameSamples(planned, Render(DispatchOnly(), blocks, step));
}

TEST(VoicePlan, EveryVoiceSoundingSoundsLikeTheModuleDispatch)
{
    // The bench's chord, 32 notes over C2..C6, on the rig's 16 voices (later notes steal): a full
    // group of filter lanes and two of VCA lanes, and groups that are not full while voices are
    // still being taken and after some notes end.
    int sounding = 0;
    const Step step = [&](TestSupport::KernelRig& rig, int block) {
        if (block == 0)
            for (int i = 0; i < 32; ++i)
                rig.AddMidiEvent(0x90, static_cast<uint8_t>(36 + (i * 48 + 15) / 31), 100);
        if (block == 40)
            sounding = rig.Kernel().CountActiveVoices(0);
        if (block == 60)
            for (int i = 0; i < 32; i += 3)
                rig.AddMidiEvent(0x80, static_cast<uint8_t>(36 + (i * 48 + 15) / 31), 0);
    };
    const int blocks = 90;
    const std::vector<float> planned = Render(ProgramVoiceModuleOps(), blocks, step);
    EXPECT_EQ(sounding, 16) << "every voice sounding";
    ExpectSameSamples(planned, Render(DispatchOnly(), blocks, step));
}
} // namespace Sylo
