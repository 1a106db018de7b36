// The filter's sample loop run for several voices side by side must give each voice exactly what
// its own loop gives, bit for bit, whatever the other lanes hold; so must whole filter blocks.
#include "AudioFramework/LumoV2/src/Common/SynthModules/MultiModeFilter.h"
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

struct LaneCase
{
    const char* mName;
    float mAmplitude;   // of the input
    float mHz;          // input tone at 48 kHz (0: a ramp-free constant)
    float mG, mK, mCompensation;
    float mGStep, mKStep;
};

// Ordinary, resonant near self-oscillation, driven into the tanh clamp, bright with compensation,
// silent, and a lane that went NaN (it must not leak into the others).
const LaneCase kCases[] = {
    {"plain", 0.3f, 440.0f, 0.05f, 1.2f, 0.0f, 1e-5f, -1e-4f},
    {"resonant", 0.05f, 97.0f, 0.2f, 0.036358833f, 0.0f, 0.0f, 0.0f},
    {"clamped", 40.0f, 1000.0f, 0.9f, 0.5f, 0.0f, -2e-4f, 3e-4f},
    {"bright", 0.8f, 7000.0f, 1.7f, 2.0f, 0.6f, 0.0f, 0.0f},
    {"silent", 0.0f, 0.0f, 0.01f, 2.0f, 0.0f, 0.0f, 0.0f},
    {"nan", std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.1f, 1.0f, 0.0f, 0.0f, 0.0f},
};

struct Voice
{
    std::vector<float> mInput = std::vector<float>(kBlock * 8);
    MultiModeFilter::Lane mLane{};
};

Voice MakeVoice(const LaneCase& c)
{
    Voice v;
    for (size_t i = 0; i < v.mInput.size(); ++i)
        v.mInput[i] = c.mHz > 0.0f ? c.mAmplitude * std::sin(6.2831853f * c.mHz * static_cast<float>(i) / 48000.0f)
                                   : c.mAmplitude;
    MultiModeFilter::Lane& l = v.mLane;
    l.mG = c.mG;
    l.mK = c.mK;
    l.mCompensation = c.mCompensation;
    l.mGStep = c.mGStep;
    l.mKStep = c.mKStep;
    l.mMorph = 0.2f;
    l.mMorphStep = 0.01f;
    l.mWeight = 0.7f;
    l.mWeightStep = -0.02f;
    return v;
}
} // namespace

// The loops take their guarded or unguarded form from the floating-point mode.
class FloatingPointMode
{
public:
    explicit FloatingPointMode(bool flushToZero) : mSaved(_mm_getcsr())
    {
        _mm_setcsr(flushToZero ? (mSaved | 0x8040u) : (mSaved & ~0x8040u));
    }
    ~FloatingPointMode() { _mm_setcsr(mSaved); }

private:
    unsigned mSaved;
};

class FilterLanes : public ::testing::TestWithParam<bool>
{
};

TEST_P(FilterLanes, EachLaneMatchesItsOwnLoopBitForBit)
{
    const FloatingPointMode mode(GetParam());
    const int caseCount = static_cast<int>(sizeof(kCases) / sizeof(kCases[0]));
    // Groups of 1 to 16 lanes, from every starting case, over eight blocks carrying the states:
    // in the widest registers the processor has (AVX here, where it has it) and in SSE registers.
    using Runner = void (*)(MultiModeFilter::Lane* const*, float* const*, int);
    const Runner runners[] = {&MultiModeFilter::RunLanes, &MultiModeFilter::RunLanesNarrow};
    for (int count = 1; count <= MultiModeFilter::kLanesPerGroup; ++count)
    {
        for (int first = 0; first < caseCount * 2; ++first)
        {
            const Runner run = runners[first / caseCount];
            std::vector<Voice> alone;
            std::vector<Voice> grouped;
            for (int l = 0; l < count; ++l)
            {
                alone.push_back(MakeVoice(kCases[(first + l) % caseCount]));
                grouped.push_back(alone.back());
            }
            for (int block = 0; block < 8; ++block)
            {
                float aloneY[MultiModeFilter::kLanesPerGroup][kBlock];
                float groupedY[MultiModeFilter::kLanesPerGroup][kBlock];
                MultiModeFilter::Lane* lanes[MultiModeFilter::kLanesPerGroup];
                float* out[MultiModeFilter::kLanesPerGroup];
                for (int l = 0; l < count; ++l)
                {
                    alone[l].mLane.mInput = alone[l].mInput.data() + block * kBlock;
                    grouped[l].mLane.mInput = grouped[l].mInput.data() + block * kBlock;
                    MultiModeFilter::RunLane(alone[l].mLane, aloneY[l]);
                    lanes[l] = &grouped[l].mLane;
                    out[l] = groupedY[l];
                }
                run(lanes, out, count);
                for (int l = 0; l < count; ++l)
                {
                    const char* name = kCases[(first + l) % caseCount].mName;
                    SCOPED_TRACE(first < caseCount ? "widest registers" : "SSE registers");
                    for (int i = 0; i < kBlock; ++i)
                        ASSERT_TRUE(SameBits(aloneY[l][i], groupedY[l][i]))
                            << name << " in a group of " << count << ", block " << block << ", sample " << i << ": "
                            << aloneY[l][i] << " vs " << groupedY[l][i];
                    EXPECT_TRUE(SameBits(alone[l].mLane.mBand, grouped[l].mLane.mBand)) << name;
                    EXPECT_TRUE(SameBits(alone[l].mLane.mLow, grouped[l].mLane.mLow)) << name;
                    EXPECT_TRUE(SameBits(alone[l].mLane.mPreviousInput, grouped[l].mLane.mPreviousInput)) << name;
                    // The ramps of the next block start where the loop left them.
                    alone[l].mLane.mG += 64 * alone[l].mLane.mGStep;
                    grouped[l].mLane.mG = alone[l].mLane.mG;
                }
            }
        }
    }
}
INSTANTIATE_TEST_SUITE_P(FlushToZero, FilterLanes, ::testing::Values(false, true));
} // namespace Sylo

namespace Sylo
{
namespace
{
// A filter module on its own ports, fed by one of the lane cases' tones, its cutoff and
// resonance moving from block to block so that every ramp of the block is at work.
struct FilterVoice
{
    MultiModeFilter mFilter{};
    TestSupport::ModulePorts mPorts;
    std::vector<float> mInput = std::vector<float>(kBlock * 48);
};
} // namespace

// Whole filter blocks run side by side (BeginBlock, RunLanes with the final stage, FinishBlock)
// give each filter exactly what its own Process gives: output, states and the 50 Hz phase, over
// enough blocks for that phase to wrap, with an output left unconnected in every group.
TEST_P(FilterLanes, GroupedFilterBlocksMatchProcessBitForBit)
{
    const FloatingPointMode mode(GetParam());
    TestSupport::ModuleBench bench(48000.0f);
    auto& params = bench.LiveRecord<MultiModeFilterParameters>(kModuleSlot_MultiModeFilter);
    params.mCutoff = 900.0f;
    params.mResonance = 0.7f;
    params.mMorph = 0.4f;
    params.mFilterSwitch = 1;
    const int caseCount = static_cast<int>(sizeof(kCases) / sizeof(kCases[0]));
    for (int count = 1; count <= MultiModeFilter::kLanesPerGroup; ++count)
    {
        std::vector<std::unique_ptr<FilterVoice>> alone;
        std::vector<std::unique_ptr<FilterVoice>> grouped;
        for (int l = 0; l < count; ++l)
            for (auto* set : {&alone, &grouped})
            {
                auto voice = std::make_unique<FilterVoice>();
                const LaneCase& c = kCases[l % caseCount];
                for (size_t i = 0; i < voice->mInput.size(); ++i)
                    voice->mInput[i] =
                        c.mHz > 0.0f ? c.mAmplitude * std::sin(6.2831853f * c.mHz * static_cast<float>(i) / 48000.0f) : c.mAmplitude;
                voice->mFilter.Init(&bench.Globals(), &params, l, 100u + static_cast<uint32_t>(l));
                if (l != 1)
                    voice->mPorts.ConnectOutput(0);
                set->push_back(std::move(voice));
            }
        for (int block = 0; block < 48; ++block)
        {
            float y[MultiModeFilter::kLanesPerGroup][kBlock];
            MultiModeFilter::Lane laneStore[MultiModeFilter::kLanesPerGroup];
            MultiModeFilter::Lane* lanes[MultiModeFilter::kLanesPerGroup];
            float* out[MultiModeFilter::kLanesPerGroup];
            for (int l = 0; l < count; ++l)
                for (auto* set : {&alone, &grouped})
                {
                    FilterVoice& v = *(*set)[l];
                    v.mPorts.ConnectAudio(MultiModeFilter::kInputAudio, v.mInput.data() + block * kBlock);
                    v.mPorts.SetInput(MultiModeFilter::kInputCutoff, 0.3f * std::sin(0.4f * static_cast<float>(block + l)));
                    v.mPorts.SetInput(MultiModeFilter::kInputResonance, 0.1f * static_cast<float>(l % 3));
                }
            for (int l = 0; l < count; ++l)
            {
                TestSupport::ModuleBench::Process(alone[l]->mFilter, alone[l]->mPorts);
                grouped[l]->mFilter.BeginBlock(grouped[l]->mPorts.Inputs(), laneStore[l]);
                lanes[l] = &laneStore[l];
                out[l] = y[l];
            }
            MultiModeFilter::RunLanes(lanes, out, count);
            for (int l = 0; l < count; ++l)
            {
                MultiModeFilter& g = grouped[l]->mFilter;
                g.FinishBlock(laneStore[l], y[l], grouped[l]->mPorts.Outputs());
                g.mHeader.EndBlock();
                const MultiModeFilter& a = alone[l]->mFilter;
                const std::string where = std::string(kCases[l % caseCount].mName) + " in a group of "
                                          + std::to_string(count) + ", block " + std::to_string(block);
                for (int i = 0; i < kBlock; ++i)
                    ASSERT_TRUE(SameBits(alone[l]->mPorts.Output(0)[i], grouped[l]->mPorts.Output(0)[i]))
                        << where << ", sample " << i;
                EXPECT_TRUE(SameBits(a.mPreviousOutput, g.mPreviousOutput)) << where;
                EXPECT_TRUE(SameBits(a.mPhase50, g.mPhase50)) << where;
                EXPECT_TRUE(SameBits(a.mBand, g.mBand)) << where;
                EXPECT_TRUE(SameBits(a.mLow, g.mLow)) << where;
            }
            bench.EndBlock();
        }
        // The phase has gone once round (30 blocks a period at 48 kHz).
        EXPECT_LT(alone[0]->mFilter.mPhase50, 6.2831853f * 0.75f);
    }
}
} // namespace Sylo
