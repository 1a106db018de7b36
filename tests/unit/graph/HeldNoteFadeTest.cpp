// The default program with a held note: switching Mono/Poly fades the note out over the four
// blocks of the restart without a click, to exact silence.
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloLumoPresetGenerator.h"
#include "tests/unit/graph/GraphTestKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Sylo;
using namespace Sylo::TestSupport;

namespace
{
std::vector<float> RenderLeft(GraphRig& rig, int blocks)
{
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        rig.RenderBlock();
        out.insert(out.end(), rig.Output(0), rig.Output(0) + kKernelBlockSize);
        rig.DiscardMessages();
    }
    return out;
}

float MaxJump(const std::vector<float>& s, size_t from, size_t to)
{
    float jump = 0.0f;
    for (size_t i = from + 1; i < to; ++i)
        jump = std::max(jump, std::fabs(s[i] - s[i - 1]));
    return jump;
}

float Rms(const std::vector<float>& s, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(s[i]) * s[i];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(to - from)));
}

float Peak(const std::vector<float>& s, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(s[i]));
    return peak;
}
} // namespace

TEST(HeldNoteFade, MonoPolySwitchFadesTheHeldNoteWithoutAClickToExactZero)
{
    const uint32_t modes[] = {0x04200000u /* "MONO" */, 0x00200000u /* "POLY" */};
    for (uint32_t mode : modes)
    {
        GraphRig rig;
        ASSERT_TRUE(LoadProgram(rig, [](ProgramParameterBlock& block, TopArea& top) {
            ProgramCopy copy{&top, &block};
            SyloLumoPresetGenerator generator;
            ASSERT_TRUE(generator.GenerateProgram(copy));
            // A steady note: the LFOs (directly and through the CV modulators) move nothing.
            auto* record = static_cast<ConnectionsParameters*>(block.Record(kModuleSlot_Connections));
            Connection* list = reinterpret_cast<Connection*>(record->mConnections);
            for (int i = 0; i < kDefaultProgramConnectionCount; ++i)
            {
                const int source = list[i].SourceSlot();
                if (source == kModuleSlot_VoiceLfo || source == kModuleSlot_ProgramLfo || source == kModuleSlot_CVModulator1
                    || source == kModuleSlot_CVModulator2)
                    list[i].mAmountA = 0;
            }
        }));
        // Delay and chorus stay off (a load turns every effect off).
        ASSERT_EQ(0, rig.Kernel().Program().EffectSwitch(SyloProgram::kEffect_Delay));
        ASSERT_EQ(0, rig.Kernel().Program().EffectSwitch(SyloProgram::kEffect_Chorus));

        ASSERT_GE(rig.AddMidiEvent(0x90, 81, 100), 0);
        std::vector<float> out = RenderLeft(rig, 400);
        const size_t held = out.size() - 64 * kKernelBlockSize;
        const float toneJump = MaxJump(out, held, out.size());
        const float tonePeak = Peak(out, held, out.size());
        ASSERT_GT(tonePeak, 1e-3f) << "the held note sounds";

        rig.PushCommand(SetField(0, kModuleSlot_Multi, 8, mode));
        const size_t fadeStart = out.size() + kKernelBlockSize; // the command runs after this block
        const std::vector<float> more = RenderLeft(rig, 1 + 4 + 2);
        out.insert(out.end(), more.begin(), more.end());

        // No jump beyond the tone's own (the falling gain adds at most its peak / 128).
        EXPECT_LE(MaxJump(out, held, fadeStart + 128), toneJump + tonePeak / 128.0f + 1e-6f) << std::hex << mode;
        // The note goes on sounding through the fade (a stop at once would give silence here):
        // its level over the 128 samples is that of the held note under a gain falling from 1 to 0
        // (about 0.58 in RMS), and exactly zero from the
        // 128th sample on.
        const float heldRms = Rms(out, held, fadeStart);
        const float fadeRms = Rms(out, fadeStart, fadeStart + 128);
        EXPECT_GT(fadeRms, 0.4f * heldRms) << std::hex << mode;
        EXPECT_LT(fadeRms, 0.75f * heldRms) << std::hex << mode;
        for (size_t i = fadeStart + 127; i < fadeStart + 5 * kKernelBlockSize; ++i)
            EXPECT_EQ(0.0f, out[i]) << "sample " << i - fadeStart;
        EXPECT_EQ(0, rig.ErrorCount());
    }
}
