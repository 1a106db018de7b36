// The VCA's block run for several voices side by side (BeginBlock, RunLanes, FinishBlock) must
// give each voice exactly what its own Process gives, bit for bit, and leave the generator that
// all VCAs share where the Process calls in the same order would have left it.
#include "AudioFramework/LumoV2/src/Common/SynthModules/Vca.h"
#include "tests/support/ModuleBench.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Sylo
{
namespace
{
constexpr int kBlock = kKernelBlockSize;

// The kernel's floating-point mode while an instance lives.
class KernelMode
{
public:
    KernelMode() : mSaved(_mm_getcsr()) { SetKernelFloatingPointMode(); }
    ~KernelMode() { _mm_setcsr(mSaved); }

private:
    unsigned mSaved;
};

struct VcaVoice
{
    Vca mVca{};
    TestSupport::ModulePorts mPorts;
    std::vector<float> mInput = std::vector<float>(kBlock * 40);
};

// Per lane: input amplitude and tone, connection gain. A loud lane, a quiet one, silence, a
// lane whose input went NaN (it must stay in its own lane) and ordinary ones.
struct LaneInput
{
    float mAmplitude;
    float mHz;
    float mGain;
};
const LaneInput kInputs[] = {{0.5f, 220.0f, 1.0f}, {2.0f, 3100.0f, 0.6f}, {0.0f, 0.0f, 1.0f}, {1e-3f, 55.0f, 1.0f},
                             {0.8f, 440.0f, 0.3f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f},
                             {0.3f, 9000.0f, 1.0f}, {0.7f, 130.0f, 0.9f}};

void SetBlockInputs(VcaVoice& v, int lane, int block)
{
    TestSupport::ModulePorts& ports = v.mPorts;
    ports.ConnectOutput(Vca::kOutputLeft);
    ports.ConnectOutput(Vca::kOutputRight);
    // Lane 4 has no input in blocks 10-14: its VCA does nothing and takes no noise.
    if (lane == 4 && block >= 10 && block < 15)
        ports.Disconnect(Vca::kInputAudio);
    else
        ports.ConnectAudio(Vca::kInputAudio, v.mInput.data() + block * kBlock, kInputs[lane].mGain);
    // An envelope-like amplitude that rises and falls, a level and a pan modulation that move;
    // from block 20 on the amplitude holds (a sustain), so that the gains settle.
    const float amplitude = block < 20 ? 0.5f + 0.5f * std::sin(0.3f * static_cast<float>(block + 2 * lane))
                                       : 0.6f + 0.05f * static_cast<float>(lane);
    ports.SetInput(Vca::kInputAmplitude, amplitude);
    ports.SetInput(Vca::kInputLevel, block % 7 == 0 && block < 20 ? 0.2f : 0.0f);
    ports.SetInput(Vca::kInputPan, 0.1f * std::cos(0.2f * static_cast<float>(block * (lane + 1))));
}
} // namespace

TEST(VcaLanes, GroupedBlocksMatchProcessBitForBit)
{
    const KernelMode mode;
    TestSupport::ModuleBench bench(48000.0f);
    auto& params = bench.LiveRecord<VcaParameters>(kModuleSlot_Vca);
    params.mLevel = 0.8f;
    params.mPan = 0.1f;
    params.mOn = 1;
    bench.ProgramHeader().mVcaSpread = 0.7f;
    for (int count = 1; count <= Vca::kLanesPerGroup; ++count)
    {
        std::vector<std::unique_ptr<VcaVoice>> alone;
        std::vector<std::unique_ptr<VcaVoice>> grouped;
        for (int l = 0; l < count; ++l)
            for (auto* set : {&alone, &grouped})
            {
                auto voice = std::make_unique<VcaVoice>();
                const LaneInput& c = kInputs[l];
                for (size_t i = 0; i < voice->mInput.size(); ++i)
                    voice->mInput[i] =
                        c.mHz > 0.0f ? c.mAmplitude * std::sin(6.2831853f * c.mHz * static_cast<float>(i) / 48000.0f) : c.mAmplitude;
                voice->mVca.Init(&bench.Globals(), &params, l, 1000u + static_cast<uint32_t>(l));
                set->push_back(std::move(voice));
            }
        for (int block = 0; block < 40; ++block)
        {
            // Ramps: lane 2 fades in from the first block, lane 3 fades out in block 5.
            for (auto* set : {&alone, &grouped})
                for (int l = 0; l < count; ++l)
                {
                    uint32_t& word = (*set)[l]->mVca.mHeader.mHeaderWord;
                    if ((l == 2 && block == 0) || (l == 3 && block == 5))
                        word = (word & ~ModuleHeader::kRampMask) | (l == 2 ? Vca::kRampStart : Vca::kRampStop);
                    SetBlockInputs(*(*set)[l], l, block);
                    (*set)[l]->mPorts.Inputs().mProgram = ReadProgramWideInputs(bench.Globals());
                }
            const uint32_t sharedBefore = Vca::SharedNoiseState();
            for (int l = 0; l < count; ++l)
                TestSupport::ModuleBench::Process(alone[l]->mVca, alone[l]->mPorts);
            const uint32_t sharedAfter = Vca::SharedNoiseState();
            // Each VCA that runs takes 32 steps of the shared generator.
            LcgNoise steps{sharedBefore};
            for (int l = 0; l < count; ++l)
                if (!(l == 4 && block >= 10 && block < 15))
                    for (int i = 0; i < kBlock; ++i)
                        steps.Next();
            EXPECT_EQ(steps.mState, sharedAfter) << "block " << block;

            Vca::SetSharedNoiseState(sharedBefore);
            Vca::Lane laneStore[Vca::kLanesPerGroup];
            Vca::Lane* lanes[Vca::kLanesPerGroup];
            float monoStore[Vca::kLanesPerGroup][kBlock];
            float* mono[Vca::kLanesPerGroup];
            int running[Vca::kLanesPerGroup];
            int runningCount = 0;
            for (int l = 0; l < count; ++l)
                if (grouped[l]->mVca.BeginBlock(grouped[l]->mPorts.Inputs(), laneStore[l]))
                {
                    lanes[runningCount] = &laneStore[l];
                    mono[runningCount] = monoStore[l];
                    running[runningCount++] = l;
                }
            Vca::RunLanes(lanes, mono, runningCount);
            for (int r = 0; r < runningCount; ++r)
                grouped[running[r]]->mVca.FinishBlock(laneStore[running[r]], monoStore[running[r]], grouped[running[r]]->mPorts.Outputs());
            for (int l = 0; l < count; ++l)
                grouped[l]->mVca.mHeader.EndBlock();
            EXPECT_EQ(Vca::SharedNoiseState(), sharedAfter) << "block " << block;

            for (int l = 0; l < count; ++l)
            {
                const Vca& a = alone[l]->mVca;
                const Vca& g = grouped[l]->mVca;
                const std::string where = "lane " + std::to_string(l) + " in a group of " + std::to_string(count)
                                          + ", block " + std::to_string(block);
                for (int port : {Vca::kOutputLeft, Vca::kOutputRight})
                    for (int i = 0; i < kBlock; ++i)
                        ASSERT_TRUE(SameBits(alone[l]->mPorts.Output(port)[i], grouped[l]->mPorts.Output(port)[i]))
                            << where << ", port " << port << ", sample " << i << ": " << alone[l]->mPorts.Output(port)[i]
                            << " vs " << grouped[l]->mPorts.Output(port)[i];
                EXPECT_TRUE(SameBits(a.mHighPass, g.mHighPass)) << where;
                EXPECT_TRUE(SameBits(a.mGain, g.mGain)) << where;
                EXPECT_EQ(a.mNoise.mState, g.mNoise.mState) << where;
                EXPECT_TRUE(SameBits(a.mLeftGain, g.mLeftGain)) << where;
                EXPECT_EQ(a.mHeader.mHeaderWord, g.mHeader.mHeaderWord) << where;
            }
            bench.EndBlock();
        }
    }
}

// A block with a settled gain whose DC blocker sits at 0 lives on the floor noise alone: an
// input that cancels the voice's own noise leaves the blocker nothing else. Alone (where a held
// gain may take the shorter loop) it gives what the lanes give with the whole loop.
TEST(VcaLanes, ABlockAtZeroKeepsItsFloorNoise)
{
    const KernelMode mode;
    const float c = static_cast<float>(std::pow(4.0, -64.0 / 48000.0));
    for (uint32_t seed : {7u, 123456u, 0xDEADBEEFu})
    {
        float input[kBlock];
        LcgNoise noise{seed};
        for (float& x : input)
        {
            noise.Next();
            x = -((noise.Unsigned() - 0.5f) * 1.5e-4f);
        }
        Vca::Lane lane{};
        lane.mInput = input;
        lane.mInputGain = 1.0f;
        lane.mCoefficient = c;
        lane.mComplement = 1.0f - c;
        lane.mSpread = 0.5f;
        lane.mPreviousTarget = 1.0f;
        lane.mGain = 1.0f; // its own fixed point under a target of 1
        lane.mHighPass = 0.0f;
        lane.mNoise = seed;
        lane.mSharedNoise = seed ^ 0x5555u;

        Vca::Lane alone = lane;
        Vca::Lane grouped[2] = {lane, lane};
        float aloneMono[kBlock];
        float groupedMono[2][kBlock];
        Vca::Lane* lanes[2] = {&grouped[0], &grouped[1]};
        float* mono[2] = {groupedMono[0], groupedMono[1]};
        Vca::RunLane(alone, aloneMono);
        Vca::RunLanes(lanes, mono, 2);
        EXPECT_NE(groupedMono[0][kBlock - 1], 0.0f) << "the floor noise is heard";
        for (int i = 0; i < kBlock; ++i)
            ASSERT_TRUE(SameBits(aloneMono[i], groupedMono[0][i])) << "seed " << seed << ", sample " << i;
        EXPECT_TRUE(SameBits(alone.mHighPass, grouped[0].mHighPass)) << seed;
        EXPECT_EQ(alone.mNoise, grouped[0].mNoise) << seed;
    }
}
} // namespace Sylo
