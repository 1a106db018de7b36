// What comes out of the program while the slot fades and while its effects are switched: a held
// tone (summed into the voice mix by a stand-in voice) listened to sample by sample.
#include "tests/unit/graph/GraphTestKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Sylo;
using namespace Sylo::TestSupport;

namespace
{
std::vector<float> Render(GraphRig& rig, int blocks, int channel = 0)
{
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        rig.RenderBlock();
        out.insert(out.end(), rig.Output(channel), rig.Output(channel) + kKernelBlockSize);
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
} // namespace

TEST(ProgramFade, MonoPolySwitchFadesAHeldToneToExactZeroOver128Samples)
{
    const std::vector<uint32_t> triggers[] = {
        SetField(0, kModuleSlot_Multi, 8, 0x04200000u),          // "MONO"
        {MakeCommandWord(kDspCmd_ResetSlot, 0)},                  // all sounds off
        SetField(1, kModuleSlot_Arpeggio, 6, 1u),                 // arpeggiator on
    };
    for (const std::vector<uint32_t>& trigger : triggers)
    {
        GraphRig rig;
        ASSERT_TRUE(LoadProgram(rig, UnityOutput));
        rig.Kernel().mToneOn = true;
        Render(rig, 64); // the output stage's gain settles
        std::vector<float> out = Render(rig, 8);
        const float toneJump = MaxJump(out, 0, out.size());
        ASSERT_GT(toneJump, 0.02f);

        rig.PushCommand(trigger);
        // The command runs after this block: the fade is heard in the next four.
        std::vector<float> more = Render(rig, 1 + 4 + 1);
        const size_t fadeStart = out.size() + kKernelBlockSize;
        out.insert(out.end(), more.begin(), more.end());

        // No jump larger than the tone's own (the gain step adds at most amplitude / 128).
        EXPECT_LE(MaxJump(out, 0, fadeStart + 4 * kKernelBlockSize + 1), toneJump * 1.05f);
        // The envelope falls linearly to exact zero at the 128th sample, and stays there.
        for (int n = 0; n < 4 * kKernelBlockSize; ++n)
        {
            const float bound = 1.01f * rig.Kernel().mToneAmplitude * (1.0f - static_cast<float>(n + 1) / 128.0f);
            EXPECT_LE(std::fabs(out[fadeStart + n]), bound + 1e-6f) << "sample " << n;
        }
        EXPECT_EQ(0.0f, out[fadeStart + 127]);
        for (int n = 4 * kKernelBlockSize; n < 5 * kKernelBlockSize; ++n)
            EXPECT_EQ(0.0f, out[fadeStart + n]) << "sample " << n;
        // Both channels fade alike.
        for (int i = 0; i < kKernelBlockSize; ++i)
            EXPECT_EQ(rig.Output(0)[i], rig.Output(1)[i]);
    }
}

TEST(ProgramFade, FadeGainIsContinuousAcrossBlocksAndARestartDuringAFadeGoesOnFromThere)
{
    GraphRig rig;
    ASSERT_TRUE(LoadProgram(rig, UnityOutput));
    SyloProgram& program = rig.Kernel().Program();
    rig.PushCommand({MakeCommandWord(kDspCmd_ResetSlot, 0)});
    rig.RenderBlock();
    rig.RenderBlocks(2);
    EXPECT_FLOAT_EQ(1.0f - 64.0f / 128.0f, program.FadeGain());
    // A second restart while fading keeps the gain and never goes below 0.
    rig.Kernel().RestartSlot(0);
    rig.RenderBlocks(3);
    EXPECT_EQ(0.0f, program.FadeGain());
    EXPECT_TRUE(program.IsFading());
    rig.RenderBlock();
    EXPECT_FALSE(program.IsFading());
    EXPECT_EQ(1.0f, program.FadeGain());
}

namespace
{
// Program option command (code 83, byte 1 = 1).
std::vector<uint32_t> Option(uint32_t option, uint32_t value)
{
    return {0x000C01D3u, option, value};
}

void SetMix(GraphRig& rig, int slot, int field, float mix)
{
    *RecordField(rig.Globals().mProgramData->mLiveBlock->Record(slot), field) = FloatBits(mix);
}
} // namespace

TEST(EffectChain, OptionsSwitchChorusDistortionDelayAndSharesFollowTheirMix)
{
    // Each option switches its own effect (the options come in another order than the switches),
    // and its share rises to that effect's own mix with the 0.001 smoothing per sample.
    struct Case
    {
        uint32_t mOption;
        int mEffect;
        float mExpectedMix;
    };
    const Case cases[] = {
        {0, SyloProgram::kEffect_Chorus, 0.5f},
        {1, SyloProgram::kEffect_Distortion, 0.2f},
        {2, SyloProgram::kEffect_Delay, 0.8f},
    };
    for (const Case& k : cases)
    {
        GraphRig rig;
        ASSERT_TRUE(LoadProgram(rig, UnityOutput));
        SetMix(rig, kModuleSlot_Distortion, 7, 0.2f);
        SetMix(rig, kModuleSlot_Chorus, 5, 0.5f);
        SetMix(rig, kModuleSlot_Delay, 16, 0.8f);
        SyloProgram& program = rig.Kernel().Program();
        rig.Kernel().mToneOn = true;
        rig.PushCommand(Option(k.mOption, 7)); // any nonzero value is on
        rig.RenderBlock();
        EXPECT_EQ(1, program.EffectSwitch(k.mEffect)) << k.mOption;
        for (int e = 0; e < SyloProgram::kEffectCount; ++e)
        {
            if (e != k.mEffect)
            {
                EXPECT_EQ(0, program.EffectSwitch(e));
            }
        }

        // One block: share = mix x (1 - 0.999^32), reached sample by sample.
        rig.RenderBlock();
        EXPECT_NEAR(k.mExpectedMix * (1.0 - std::pow(0.999, 32.0)), program.EffectShare(k.mEffect), 1e-5);
        rig.RenderBlocks(400);
        EXPECT_NEAR(k.mExpectedMix, program.EffectShare(k.mEffect), 1e-4);
        // The chain's output stays finite and sounding with the effect in it.
        float peak = 0.0f;
        for (float v : Render(rig, 4))
        {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_GT(peak, 0.05f) << k.mOption;

        // Off: the share falls back with the same smoothing, the dry signal returns.
        rig.PushCommand(Option(k.mOption, 0));
        rig.RenderBlock();
        rig.RenderBlock();
        EXPECT_NEAR(k.mExpectedMix * std::pow(0.999, 32.0), program.EffectShare(k.mEffect), 2e-3);
    }
}

TEST(EffectChain, ALoadTurnsTheEffectsOffAndAnUnknownOptionFails)
{
    GraphRig rig;
    ASSERT_TRUE(LoadProgram(rig, UnityOutput));
    rig.PushCommand(Option(0, 1));
    rig.PushCommand(Option(2, 1));
    rig.RenderBlocks(2);
    EXPECT_EQ(1, rig.Kernel().Program().EffectSwitch(SyloProgram::kEffect_Chorus));
    EXPECT_EQ(-1, rig.Kernel().SetProgramOption(4, 1));

    ASSERT_TRUE(LoadProgram(rig, UnityOutput));
    for (int e = 0; e < SyloProgram::kEffectCount; ++e)
    {
        EXPECT_EQ(0, rig.Kernel().Program().EffectSwitch(e));
        EXPECT_EQ(0.0f, rig.Kernel().Program().EffectShare(e));
    }
}
