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

namespace
{
// A lane whose gain holds at its fixed point under a target of 1, fed by `input`.
Vca::Lane HeldLane(const float* input, uint32_t seed, float highPass)
{
    const float c = static_cast<float>(std::pow(4.0, -64.0 / 48000.0));
    Vca::Lane lane{};
    lane.mInput = input;
    lane.mInputGain = 1.0f;
    lane.mCoefficient = c;
    lane.mComplement = 1.0f - c;
    lane.mSpread = 0.5f;
    lane.mPreviousTarget = 1.0f;
    lane.mGain = 1.0f;
    lane.mHighPass = highPass;
    lane.mNoise = seed;
    lane.mSharedNoise = seed ^ 0x5555u;
    return lane;
}

// The whole loop's result for `lane`: run in the lanes beside a lane whose gain still moves,
// so that the group cannot take the held-gain loop.
void WholeLoop(Vca::Lane& lane, float* mono)
{
    Vca::Lane moving = lane;
    moving.mTargetStep = 0.01f;
    float movingMono[kBlock];
    Vca::Lane* lanes[2] = {&lane, &moving};
    float* out[2] = {mono, movingMono};
    Vca::RunLanes(lanes, out, 2);
}
} // namespace

// Blocks whose gains hold give, alone and in lanes, what the whole loop gives: with ordinary
// inputs, and with a blocker that lives on the floor noise alone at 0 (an input that cancels the
// voice's own noise leaves it nothing else), which the shorter loops must leave to the whole one.
TEST(VcaLanes, HeldGainBlocksMatchTheWholeLoop)
{
    const KernelMode mode;
    for (bool atZero : {false, true})
        for (int count = 1; count <= Vca::kLanesPerGroup; ++count)
        {
            std::vector<std::vector<float>> inputs(count, std::vector<float>(kBlock));
            std::vector<Vca::Lane> reference;
            for (int l = 0; l < count; ++l)
            {
                const uint32_t seed = 7u + 1000u * static_cast<uint32_t>(l);
                LcgNoise noise{seed};
                for (int i = 0; i < kBlock; ++i)
                {
                    noise.Next();
                    inputs[l][i] = atZero && l == count - 1 ? -((noise.Unsigned() - 0.5f) * 1.5e-4f)
                                                            : 0.3f * std::sin(0.2f * static_cast<float>(i + 5 * l));
                }
                reference.push_back(HeldLane(inputs[l].data(), seed, atZero && l == count - 1 ? 0.0f : 0.01f));
            }
            std::vector<Vca::Lane> alone = reference;
            std::vector<Vca::Lane> grouped = reference;
            float referenceMono[Vca::kLanesPerGroup][kBlock];
            float aloneMono[Vca::kLanesPerGroup][kBlock];
            float groupedMono[Vca::kLanesPerGroup][kBlock];
            Vca::Lane* lanes[Vca::kLanesPerGroup];
            float* mono[Vca::kLanesPerGroup];
            for (int l = 0; l < count; ++l)
            {
                WholeLoop(reference[l], referenceMono[l]);
                Vca::RunLane(alone[l], aloneMono[l]);
                lanes[l] = &grouped[l];
                mono[l] = groupedMono[l];
            }
            Vca::RunLanes(lanes, mono, count);
            for (int l = 0; l < count; ++l)
            {
                const std::string where = std::string(atZero ? "at zero" : "ordinary") + ", lane " + std::to_string(l)
                                          + " of " + std::to_string(count);
                if (atZero && l == count - 1)
                {
                    EXPECT_NE(referenceMono[l][kBlock - 1], 0.0f) << "the floor noise is heard, " << where;
                }
                for (int i = 0; i < kBlock; ++i)
                {
                    ASSERT_TRUE(SameBits(referenceMono[l][i], aloneMono[l][i])) << "alone, " << where << ", sample " << i;
                    ASSERT_TRUE(SameBits(referenceMono[l][i], groupedMono[l][i])) << "grouped, " << where << ", sample " << i;
                }
                for (const Vca::Lane* other : {&alone[l], &grouped[l]})
                {
                    EXPECT_TRUE(SameBits(reference[l].mHighPass, other->mHighPass)) << where;
                    EXPECT_TRUE(SameBits(reference[l].mGain, other->mGain)) << where;
                    EXPECT_EQ(reference[l].mNoise, other->mNoise) << where;
                }
            }
        }
}
} // namespace Sylo
