/*
 * Tests the Envelope module through EnvelopeRig, which puts one envelope on a ModuleBench, drives
 * its gate on input 0 and reads its level from output 0 and its end-of-release pulse from output
 * 1. A parameterised suite compares the level halfway through attack, decay and release with the
 * closed-form curve in CurveFraction. Further tests count blocks per stage against the set times
 * at two sample rates, and check delay, break, no-sustain, sustain and time modulation, the output
 * forms and the retrigger rules that depend on the voice word and the program's single-trigger
 * flag. Parameters are edited through a live record, so changes take effect on the next block.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/Envelope.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModuleCommon.h"
#include "tests/unit/voicedsp/VoiceDspRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace Sylo::VoiceDspTest
{
namespace
{
// One envelope on the bench with its gate input connected and a record like the panel's.
struct EnvelopeRig
{
    explicit EnvelopeRig(float sampleRate = 44100.0f)
        : mBench(std::make_unique<ModuleBench>(sampleRate)),
          mParams(mBench->LiveRecord<EnvelopeParameters>(kModuleSlot_Envelope1)),
          mEnvelope(std::make_unique<Envelope>())
    {
        mParams.mMode = 0;
        mParams.mAttack = 10.0f;
        mParams.mDecay = 100.0f;
        mParams.mRelease = 200.0f;
        mParams.mSustain = 0.5f;
        mParams.mAttackCurve = 1.684f;
        mParams.mBreakLevel = 1.0f;
        mParams.mBreakTime = 0.0f;
        mParams.mInverted = 0;
        mParams.mReleaseCurve = 3.2248f;
        mParams.mDelay = 0.0f;
        mParams.mNoSustain = 0;
        mParams.mDecayCurve = 3.016f;
        mBench->ConnectOutput(0);
        mBench->ConnectOutput(1);
        mBench->SetInput(0, 0.0f);
        // No voice word by default; the retrigger tests point it at a local word of their own.
        mEnvelope->mVoiceWord = nullptr;
        // Init runs only after the record is filled in, so the envelope starts from these values.
        Start();
    }
    // Also called again on a running rig to re-initialise with a keep-state header, as in the
    // single-trigger test.
    void Start() { mEnvelope->Init(&mBench->Globals(), &mParams, 0); }
    void Gate(bool on) { mBench->SetInput(0, on ? 1.0f : 0.0f); }
    // One block; the envelope's level (output value + 0.5 at amplitude 1).
    float Step()
    {
        mBench->RunBlock(*mEnvelope);
        return Level();
    }
    // With amplitude 1 the value lane carries level minus 0.5, so adding 0.5 gives a level from 0
    // to 1.
    float Level() const { return mBench->Output(0)[kControlValueLane] + 0.5f; }
    float GateOut() const { return mBench->Output(1)[kControlValueLane]; }
    // Duration of 32 samples in ms, used as the block length: about 0.7256 ms at 44100 Hz and
    // 0.3333 ms at 96000 Hz.
    double BlockMs() const { return 32000.0 / mBench->SampleRate(); }
    // Steps until the level satisfies a condition; the number of blocks taken (-1: never).
    template <typename Condition>
    int StepUntil(Condition condition, int maxBlocks = 100000)
    {
        // Counting starts at 1 and the condition is checked after each step, so the result
        // includes the block that met it.
        for (int b = 1; b <= maxBlocks; ++b)
            if (condition(Step()))
                return b;
        return -1;
    }

    std::unique_ptr<ModuleBench> mBench;
    EnvelopeParameters& mParams;
    std::unique_ptr<Envelope> mEnvelope;
};

// The segment curve: the fraction of the way covered after t of a stage of time T, curvature k.
double CurveFraction(double t, double T, double k)
{
    // 0 at t = 0 and 1 at t = T; for example k = 1 at t = T/2 gives (1 - e^-0.5) / (1 - e^-1) ≈
    // 0.6225.
    return (1.0 - std::exp(-k * t / T)) / (1.0 - std::exp(-k));
}

// --- Values at half of each stage ------------------------------------------------------------

enum class Stage
{
    kAttack,
    kDecay,
    kRelease,
};

struct HalfTimeCase
{
    Stage mStage;
    float mCurvature;
};

class EnvelopeHalfTime : public ::testing::TestWithParam<HalfTimeCase>
{
};

TEST_P(EnvelopeHalfTime, FollowsTheSegmentCurve)
{
    const HalfTimeCase& c = GetParam();
    constexpr double kStageMs = 500.0;
    constexpr float kSustain = 0.3f;
    EnvelopeRig rig;
    rig.mParams.mSustain = kSustain;
    // Only the stage under test gets 500 ms; the others are 0 so the envelope reaches that stage
    // within a block or so.
    rig.mParams.mAttack = c.mStage == Stage::kAttack ? kStageMs : 0.0f;
    rig.mParams.mDecay = c.mStage == Stage::kDecay ? kStageMs : 0.0f;
    rig.mParams.mRelease = kStageMs;
    rig.mParams.mAttackCurve = c.mCurvature;
    rig.mParams.mDecayCurve = c.mCurvature;
    rig.mParams.mReleaseCurve = c.mCurvature;
    // At 44100 Hz, 250 / 0.7256 ≈ 344.5 rounds down to 344 blocks, so y is taken at 344 × 0.7256 ≈
    // 249.6 ms rather than exactly 250 ms.
    const int halfBlocks = static_cast<int>(kStageMs / 2.0 / rig.BlockMs());
    const double y = CurveFraction(halfBlocks * rig.BlockMs(), kStageMs, c.mCurvature);

    rig.Gate(true);
    float level = 0.0f;
    double expected = 0.0;
    switch (c.mStage)
    {
    case Stage::kAttack:
        for (int b = 0; b < halfBlocks; ++b) // the gate's block is the attack's first step
            level = rig.Step();
        expected = y;
        break;
    case Stage::kDecay:
        rig.Step(); // the attack (0.5 ms) ends in the gate's block
        for (int b = 0; b < halfBlocks; ++b)
            level = rig.Step();
        // The decay covers the span from 1 down to the sustain, so a fraction y of the curve
        // leaves 1 - y of that span still above the sustain.
        expected = kSustain + (1.0 - kSustain) * (1.0 - y);
        break;
    case Stage::kRelease:
        // With attack and decay both 0, 200 blocks (about 145 ms) is plenty to settle on the
        // sustain before the release starts.
        for (int b = 0; b < 200; ++b)
            rig.Step();
        ASSERT_NEAR(rig.Level(), kSustain, 1e-4);
        rig.Gate(false);
        for (int b = 0; b < halfBlocks; ++b)
            level = rig.Step();
        // The release runs from the sustain to 0, so a fraction y covered leaves sustain × (1 -
        // y).
        expected = kSustain * (1.0 - y);
        break;
    }
    EXPECT_NEAR(level, expected, 0.004) << "curvature " << c.mCurvature;
}

std::vector<HalfTimeCase> HalfTimeCases()
{
    std::vector<HalfTimeCase> cases;
    // Three stages times five curvatures give fifteen cases.
    for (Stage s : {Stage::kAttack, Stage::kDecay, Stage::kRelease})
        for (float k : {1.0f, 1.684f, 3.016f, 3.2248f, 10.0f})
            cases.push_back({s, k});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Curves, EnvelopeHalfTime, ::testing::ValuesIn(HalfTimeCases()));

// --- Stage lengths and transitions -----------------------------------------------------------

TEST(EnvelopeStages, EachStageTakesItsTime)
{
    for (float rate : {44100.0f, 96000.0f})
    {
        EnvelopeRig rig(rate);
        rig.mParams.mAttack = 100.0f;
        rig.mParams.mDecay = 300.0f;
        rig.mParams.mRelease = 400.0f;
        rig.mParams.mSustain = 0.0f; // the decay reaches 0: its end is visible
        const double blockMs = rig.BlockMs();
        rig.Gate(true);
        // At 44100 Hz, 100 ms is about 137.8 blocks; at 96000 Hz it is 300 blocks; both must match
        // within 2.
        const int attackBlocks = rig.StepUntil([](float l) { return l >= 1.0f; });
        EXPECT_NEAR(attackBlocks, 100.0 / blockMs, 2.0) << rate;
        const int decayBlocks = rig.StepUntil([](float l) { return l <= 0.0f; });
        EXPECT_NEAR(decayBlocks, 300.0 / blockMs, 2.0) << rate;

        // Raising the sustain and re-gating through the live record gives a release that starts
        // from 0.8 rather than from 0.
        rig.mParams.mSustain = 0.8f;
        rig.Gate(false);
        rig.Step();
        rig.Gate(true);
        for (int b = 0; b < 2000; ++b)
            rig.Step();
        ASSERT_NEAR(rig.Level(), 0.8f, 1e-4);
        rig.Gate(false);
        int releaseBlocks = 0;
        int gatePulses = 0;
        for (int b = 1; b <= 2000; ++b)
        {
            rig.Step();
            // Each block, ReleaseEnded and a gate output of 1 must agree, so the pulse appears
            // exactly when the release ends.
            EXPECT_EQ(rig.mEnvelope->ReleaseEnded(), rig.GateOut() == 1.0f);
            if (rig.GateOut() == 1.0f)
            {
                ++gatePulses;
                releaseBlocks = b;
                EXPECT_EQ(rig.Level(), 0.0f);
            }
        }
        EXPECT_EQ(gatePulses, 1) << "the gate output marks the release's last block only";
        // 400 ms is about 551 blocks at 44100 Hz and 1200 at 96000 Hz.
        EXPECT_NEAR(releaseBlocks, 400.0 / blockMs, 2.0) << rate;
        EXPECT_EQ(rig.mEnvelope->mStage, Envelope::kStageIdle);
    }
}

TEST(EnvelopeStages, ZeroAttackLastsOneBlock)
{
    EnvelopeRig rig;
    rig.mParams.mAttack = 0.0f;
    rig.Gate(true);
    // Even with no attack time the first block is still an attack step, and it ends at the peak.
    EXPECT_EQ(rig.Step(), 1.0f);
}

TEST(EnvelopeStages, GateOffReleasesFromTheCurrentLevelAndRetriggerRestartsTheAttack)
{
    EnvelopeRig rig;
    rig.mParams.mAttack = 200.0f;
    rig.Gate(true);
    // 100 blocks is about 73 ms of a 200 ms attack, so the level is partway up when the gate goes
    // off.
    for (int b = 0; b < 100; ++b)
        rig.Step();
    const float reached = rig.Level();
    ASSERT_GT(reached, 0.3f);
    ASSERT_LT(reached, 1.0f);
    rig.Gate(false);
    const float firstRelease = rig.Step();
    EXPECT_LT(firstRelease, reached);
    // The first release step must start from the level reached, not jump down to the sustain or to
    // 0.
    EXPECT_GT(firstRelease, reached - 0.05f) << "no jump";
    for (int b = 0; b < 20; ++b)
        rig.Step();
    const float released = rig.Level();
    rig.Gate(true);
    const float restarted = rig.Step();
    EXPECT_LT(restarted, released) << "the attack starts from the floor";
    EXPECT_GT(rig.StepUntil([](float l) { return l >= 1.0f; }), 0);
}

TEST(EnvelopeStages, DelayHoldsTheFloorAndAGateOffEndsIt)
{
    EnvelopeRig rig;
    rig.mParams.mDelay = 100.0f;
    rig.Gate(true);
    // Subtracting 1 leaves only the blocks spent at 0; 100 ms is about 137.8 blocks, within 1.5.
    const int silentBlocks = rig.StepUntil([](float l) { return l > 0.0f; }) - 1;
    EXPECT_NEAR(silentBlocks, 100.0 / rig.BlockMs(), 1.5);

    EnvelopeRig early;
    early.mParams.mDelay = 100.0f;
    early.Gate(true);
    for (int b = 0; b < 20; ++b)
        EXPECT_EQ(early.Step(), 0.0f);
    early.Gate(false);
    early.Step();
    // A gate off during the delay goes straight to idle, with no release and so no end-of-release
    // pulse.
    EXPECT_EQ(early.mEnvelope->mStage, Envelope::kStageIdle) << "ended in the gate-off block";
    EXPECT_EQ(early.GateOut(), 0.0f);
    for (int b = 0; b < 300; ++b)
        EXPECT_EQ(early.Step(), 0.0f) << "the delayed attack never starts";
}

TEST(EnvelopeStages, FullSustainWithoutBreakStaysAtThePeak)
{
    EnvelopeRig rig;
    rig.mParams.mSustain = 1.0f;
    rig.mParams.mBreakLevel = 1.0f;
    rig.Gate(true);
    ASSERT_GT(rig.StepUntil([](float l) { return l >= 1.0f; }), 0);
    for (int b = 0; b < 500; ++b)
        ASSERT_NEAR(rig.Step(), 1.0f, 1e-6f) << b;
    EXPECT_EQ(rig.mEnvelope->mStage, Envelope::kStageSustain);
}

TEST(EnvelopeStages, BreakSegmentFallsToTheBreakLevelFirst)
{
    EnvelopeRig rig;
    rig.mParams.mSustain = 0.2f;
    // The break level scales the span between the peak and the sustain.
    rig.mParams.mBreakLevel = 0.5f;   // L = 0.8 x 0.5 + 0.2 = 0.6
    rig.mParams.mBreakTime = 50.0f;
    rig.mParams.mDecay = 1000.0f;
    rig.Gate(true);
    ASSERT_GT(rig.StepUntil([](float l) { return l >= 1.0f; }), 0);
    const int breakBlocks = rig.StepUntil([](float l) { return l <= 0.6f; });
    // 50 ms is about 68.9 blocks.
    EXPECT_NEAR(breakBlocks, 50.0 / rig.BlockMs(), 2.0);
    // Then the slow decay from 0.6 towards 0.2.
    for (int b = 0; b < 100; ++b)
        rig.Step();
    EXPECT_LT(rig.Level(), 0.6f);
    // 100 blocks is about 73 ms of a 1000 ms decay from 0.6, so the level has fallen only part of
    // the way towards 0.2.
    EXPECT_GT(rig.Level(), 0.3f);
}

TEST(EnvelopeStages, NoSustainRunsIntoTheReleaseWhileTheGateIsHeld)
{
    EnvelopeRig rig;
    rig.mParams.mNoSustain = 1;
    rig.mParams.mDecay = 50.0f;
    rig.mParams.mRelease = 50.0f;
    rig.Gate(true);
    bool pulse = false;
    // The pulse must come within 400 blocks even though the gate is never released; 10 + 50 + 50
    // ms is only about 152 blocks.
    for (int b = 0; b < 400 && !pulse; ++b)
    {
        rig.Step();
        pulse = rig.GateOut() == 1.0f;
    }
    EXPECT_TRUE(pulse);
    rig.Step();
    EXPECT_EQ(rig.Level(), 0.0f);
}

TEST(EnvelopeStages, SustainFollowsItsParameterAndModulation)
{
    EnvelopeRig rig;
    rig.mParams.mDecay = 20.0f;
    rig.Gate(true);
    for (int b = 0; b < 500; ++b)
        rig.Step();
    EXPECT_NEAR(rig.Level(), 0.5f, 1e-4f);
    // Input 4 is added to the sustain parameter: 0.5 + 0.25 gives 0.75, and 0.5 + 1.0 is held at
    // 1.
    rig.mBench->SetInput(4, 0.25f);
    for (int b = 0; b < 500; ++b)
        rig.Step();
    EXPECT_NEAR(rig.Level(), 0.75f, 1e-4f);
    rig.mBench->SetInput(4, 1.0f);
    for (int b = 0; b < 500; ++b)
        rig.Step();
    EXPECT_NEAR(rig.Level(), 1.0f, 1e-6f) << "sustain is held within 0..1";
}

TEST(EnvelopeStages, TimeModulationLengthensTheAttack)
{
    // M(0.2, 14000) = (e^1 - 1) / (e^5 - 1) x 14000 = 163.2 ms.
    EXPECT_NEAR(EnvelopeTimeModulation(0.2f, 14000.0f), 163.2f, 0.1f);
    EXPECT_FLOAT_EQ(EnvelopeTimeModulation(1.0f, 14000.0f), 14000.0f);
    EXPECT_FLOAT_EQ(EnvelopeTimeModulation(-1.0f, 22000.0f), -22000.0f);
    EnvelopeRig rig;
    rig.mBench->SetInput(1, 0.2f);
    rig.Gate(true);
    // The modulated 163.2 ms is added to the rig's 10 ms attack: 173.2 ms is about 238.7 blocks.
    EXPECT_NEAR(rig.StepUntil([](float l) { return l >= 1.0f; }), 173.2 / rig.BlockMs(), 2.0);
    EnvelopeRig shortened;
    shortened.mBench->SetInput(1, -1.0f);
    shortened.Gate(true);
    // -1 would subtract 14000 ms from the attack; the time is held at a minimum, so the peak comes
    // in the first block.
    EXPECT_EQ(shortened.StepUntil([](float l) { return l >= 1.0f; }), 1) << "never below 0.5 ms";
}

// Each time input lengthens its own stage and no other: attack, decay (to a sustain of 0) and
// release (from 0.8) measured in blocks with one of the three inputs modulated.
TEST(EnvelopeStages, EachTimeInputLengthensItsOwnStage)
{
    struct Lengths
    {
        int mAttack;
        int mDecay;
        int mRelease;
    };
    // Input 0 is the gate, so passing 0 measures without modulation; only positive inputs are set.
    auto measure = [](int input, float modulation) {
        EnvelopeRig rig;
        rig.mParams.mAttack = 100.0f;
        rig.mParams.mDecay = 300.0f;
        rig.mParams.mRelease = 400.0f;
        rig.mParams.mSustain = 0.0f;
        if (input > 0)
            rig.mBench->SetInput(input, modulation);
        Lengths lengths{};
        rig.Gate(true);
        lengths.mAttack = rig.StepUntil([](float l) { return l >= 1.0f; });
        lengths.mDecay = rig.StepUntil([](float l) { return l <= 0.0f; });
        rig.mParams.mSustain = 0.8f;
        rig.Gate(false);
        rig.Step();
        rig.Gate(true);
        // Waits until the retriggered attack and decay settle on the new 0.8 sustain, so every
        // measured release starts from the same level.
        rig.StepUntil([](float l) { return l >= 0.8f; }, 4000);
        rig.Gate(false);
        lengths.mRelease = 0;
        for (int b = 1; b <= 4000 && lengths.mRelease == 0; ++b)
            if (rig.Step(), rig.GateOut() == 1.0f)
                lengths.mRelease = b;
        return lengths;
    };
    // Matches BlockMs at the rig's default 44100 Hz rate.
    const double blockMs = 32000.0 / 44100.0;
    const Lengths plain = measure(0, 0.0f);
    const struct
    {
        int mInput;
        float mRangeMs;
    } kCases[] = {{Envelope::kInputAttackTime, 14000.0f}, {Envelope::kInputDecayTime, 20000.0f}, {Envelope::kInputReleaseTime, 22000.0f}};
    for (const auto& c : kCases)
    {
        const Lengths modulated = measure(c.mInput, 0.2f);
        // At 0.2 the added time is about 163.2 ms for attack, 233.1 ms for decay and 256.4 ms for
        // release, that is about 225, 321 and 353 blocks.
        const double added = EnvelopeTimeModulation(0.2f, c.mRangeMs) / blockMs;
        const int lengthened[] = {Envelope::kInputAttackTime, Envelope::kInputDecayTime, Envelope::kInputReleaseTime};
        const int before[] = {plain.mAttack, plain.mDecay, plain.mRelease};
        const int after[] = {modulated.mAttack, modulated.mDecay, modulated.mRelease};
        for (int stage = 0; stage < 3; ++stage)
        {
            // Only the stage whose input index matches the modulated one should grow; the other
            // two must keep their unmodulated length within 2 blocks.
            const double expected = before[stage] + (lengthened[stage] == c.mInput ? added : 0.0);
            EXPECT_NEAR(after[stage], expected, 2.0) << "input " << c.mInput << ", stage " << stage;
        }
    }
}

// --- Output forms ----------------------------------------------------------------------------

TEST(EnvelopeOutput, AmplitudeInversionAndAnUnconnectedGate)
{
    EnvelopeRig rig;
    // Input 5 sets the amplitude; at level 0 with amplitude 0.8 the value lane is -0.4 and the
    // depth lane 0.4.
    rig.mBench->SetInput(5, 0.8f);
    rig.Step();
    EXPECT_FLOAT_EQ(rig.mBench->Output(0)[kControlValueLane], -0.4f);
    EXPECT_FLOAT_EQ(rig.mBench->Output(0)[kControlDepthLane], 0.4f);
    rig.mParams.mInverted = 1;
    rig.Step();
    EXPECT_FLOAT_EQ(rig.mBench->Output(0)[kControlValueLane], 0.4f);
    rig.mBench->SetInput(5, -3.0f);
    rig.Step();
    EXPECT_EQ(rig.mBench->Output(0)[kControlValueLane], 0.0f) << "negative amplitude counts as 0";

    EnvelopeRig unconnected;
    // With the gate input disconnected the value lane is -0.5 even though the amplitude is 0.8.
    unconnected.mBench->Disconnect(0);
    unconnected.mBench->SetInput(5, 0.8f);
    unconnected.Step();
    EXPECT_EQ(unconnected.mBench->Output(0)[kControlValueLane], -0.5f);
}

TEST(EnvelopeOutput, TwoLevelModeMovesBetweenItsLevels)
{
    EnvelopeRig rig;
    rig.mParams.mMode = 2;
    rig.mParams.mBreakLevel = 0.6f;   // peak (0.6 + 1) / 2 = 0.8
    rig.mParams.mBreakTime = -0.6f;   // floor (-0.6 + 1) / 2 = 0.2
    // In this mode the break level and break time fields give the two levels, and the 0.5 sustain
    // lies between them.
    rig.mParams.mDecay = 20.0f;
    rig.mParams.mRelease = 20.0f;
    rig.Gate(true);
    float highest = 0.0f;
    for (int b = 0; b < 300; ++b)
        highest = std::max(highest, rig.Step());
    EXPECT_NEAR(highest, 0.8f, 1e-5f);
    EXPECT_NEAR(rig.Level(), 0.5f, 1e-4f);
    rig.Gate(false);
    for (int b = 0; b < 300; ++b)
        rig.Step();
    EXPECT_NEAR(rig.Level(), 0.2f, 1e-6f);
}

TEST(EnvelopeOutput, ZeroCurvatureGivesAStraightFiniteSegment)
{
    EnvelopeRig rig;
    rig.mParams.mAttack = 200.0f;
    // Curvature 0 must give a straight line: about 0.5 halfway and the full 200 ms in total, with
    // no division producing a non-finite level.
    rig.mParams.mAttackCurve = 0.0f;
    rig.Gate(true);
    const int half = static_cast<int>(100.0 / rig.BlockMs());
    float level = 0.0f;
    for (int b = 0; b < half; ++b)
        level = rig.Step();
    ASSERT_TRUE(std::isfinite(level));
    EXPECT_NEAR(level, 0.5f, 0.01f);
    EXPECT_NEAR(rig.StepUntil([](float l) { return l >= 1.0f; }) + half, 200.0 / rig.BlockMs(), 2.0);
    // A negative or NaN curvature must still reach the peak and fall back to exactly 0 within 1000
    // blocks each way.
    for (float curve : {-3.0f, std::nanf("")})
    {
        EnvelopeRig odd;
        odd.mParams.mAttackCurve = curve;
        odd.mParams.mReleaseCurve = curve;
        odd.Gate(true);
        EXPECT_GT(odd.StepUntil([](float l) { return l >= 1.0f; }, 1000), 0) << curve;
        odd.Gate(false);
        EXPECT_GT(odd.StepUntil([](float l) { return l == 0.0f; }, 1000), 0) << curve;
    }
}

// --- Retrigger rules -------------------------------------------------------------------------

TEST(EnvelopeRetrigger, ReleasingVoiceIgnoresAGateOn)
{
    EnvelopeRig rig;
    // A voice word in the releasing state makes a gate on leave the envelope idle.
    uint32_t voiceWord = kVoiceWordStateReleasing << kVoiceWordStateShift;
    rig.mEnvelope->mVoiceWord = &voiceWord;
    rig.Gate(true);
    EXPECT_EQ(rig.Step(), 0.0f);
    EXPECT_EQ(rig.mEnvelope->mStage, Envelope::kStageIdle);
    voiceWord = 6u << kVoiceWordStateShift; // playing
    rig.Gate(false);
    rig.Step();
    rig.Gate(true);
    EXPECT_GT(rig.Step(), 0.0f);
}

TEST(EnvelopeRetrigger, KeepStateStartWithSingleTriggerDoesNotRestartAHeldNote)
{
    for (bool singleTrigger : {true, false})
    {
        EnvelopeRig rig;
        rig.mParams.mDecay = 20.0f;
        rig.mBench->ProgramHeader().mFlags = singleTrigger ? kProgramFlagSingleTrigger : 0u;
        rig.Gate(true);
        for (int b = 0; b < 200; ++b)
            rig.Step();
        ASSERT_NEAR(rig.Level(), 0.5f, 1e-4f);
        // The voice takes a new note on the same modules while the gate stays on.
        rig.mEnvelope->mHeader.mKeepState = ModuleHeader::kKeepStateFlag;
        rig.Start();
        const float next = rig.Step();
        if (singleTrigger)
            EXPECT_NEAR(next, 0.5f, 1e-4f);
        else
            EXPECT_LT(next, 0.2f) << "a new attack from the floor";
    }
}

TEST(EnvelopeRetrigger, SingleTriggerIgnoresAGateOnWhileRunning)
{
    EnvelopeRig rig;
    rig.mParams.mNoSustain = 1; // the gate off does not release it
    rig.mParams.mDecay = 2000.0f;
    rig.mBench->ProgramHeader().mFlags = kProgramFlagSingleTrigger;
    rig.Gate(true);
    for (int b = 0; b < 100; ++b)
        rig.Step();
    const float before = rig.Level();
    rig.Gate(false);
    rig.Step();
    rig.Gate(true);
    // With no sustain, the gate off does not release, and with single trigger the new gate on does
    // not restart, so the level carries on from where it was, still in the decay.
    EXPECT_NEAR(rig.Step(), before, 0.02f);
    EXPECT_EQ(rig.mEnvelope->mStage, Envelope::kStageDecay);
}
} // namespace
} // namespace Sylo::VoiceDspTest
