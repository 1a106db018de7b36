// The keyboard-follow transformer on the module bench: the played note picks a point of each
// curve, linear between points, clamped to the keyboard's ends; switches and a missing keyboard
// give 0.
#include "AudioFramework/LumoV2/src/Common/SynthModules/KbdFollowTransformer.h"
#include "tests/support/ModuleBench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Sylo
{
namespace
{
using TestSupport::ModuleBench;

// Keyboard pitch input for a note: 0 at note 69, 1/254 per semitone.
float PitchOf(float note)
{
    return (note - 69.0f) / 254.0f;
}

class KbdFollowTest : public ::testing::Test
{
protected:
    KbdFollowTest() : mParams(mBench.LiveRecord<KbdFollowTransformerParameters>(kModuleSlot_KbdFollowTransformer))
    {
        mParams.mOn = 1;
        for (int k = 0; k < 16; ++k)
        {
            mParams.mOutputOn[k] = 1;
            for (int i = 0; i < 128; ++i)
                mParams.mCurves[k][i] = 0.0f;
        }
        // Curve 0 linear from -0.5 to 0.5; curve 3 a V with its low point at note 60.
        for (int i = 0; i < 128; ++i)
        {
            mParams.mCurves[0][i] = -0.5f + static_cast<float>(i) / 127.0f;
            mParams.mCurves[3][i] = std::fabs(static_cast<float>(i - 60)) / 120.0f;
        }
        mModule.Init(&mBench.Globals(), &mParams, 0);
        for (int k = 0; k < 16; ++k)
            mBench.ConnectOutput(k);
    }

    float Play(float note, int output = 0)
    {
        mBench.SetInput(0, PitchOf(note));
        mBench.RunBlock(mModule);
        return mBench.Output(output)[kControlValueLane];
    }

    ModuleBench mBench{48000.0f};
    KbdFollowTransformerParameters& mParams;
    KbdFollowTransformer mModule{};
};

TEST_F(KbdFollowTest, LinearCurveGivesTheNotesPoint)
{
    struct Case
    {
        float mNote;
        float mExpected;
    };
    const Case cases[] = {
        {0.0f, -0.5f},
        {69.0f, -0.5f + 69.0f / 127.0f}, // about 0.043
        {60.5f, -0.5f + 60.5f / 127.0f}, // between two points
        {127.0f, 0.5f},
        {140.0f, 0.5f},                  // above the keyboard: the last point
        {-20.0f, -0.5f},                 // below it: the first point, no extrapolation
        {-0.5f, -0.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Play(c.mNote), c.mExpected, 2e-5f) << "note " << c.mNote;
    EXPECT_NEAR(Play(69.0f), 0.0433f, 1e-4f);
}

TEST_F(KbdFollowTest, EachOutputFollowsItsOwnCurvePerNote)
{
    // The V curve: 0 at note 60, rising by 1/120 per semitone on both sides.
    for (float note : {36.0f, 48.0f, 60.0f, 72.0f, 96.0f})
        EXPECT_NEAR(Play(note, 3), std::fabs(note - 60.0f) / 120.0f, 1e-5f) << note;
    Play(48.0f, 3);
    EXPECT_NEAR(mBench.Output(0)[kControlValueLane], -0.5f + 48.0f / 127.0f, 1e-5f) << "curve 0 in the same block";
}

TEST_F(KbdFollowTest, SwitchesAndAMissingKeyboardGiveZero)
{
    mParams.mOutputOn[0] = 0;
    EXPECT_EQ(Play(100.0f, 0), 0.0f) << "output switch off";
    EXPECT_NE(Play(100.0f, 3), 0.0f);

    mParams.mOn = 0;
    EXPECT_EQ(Play(100.0f, 3), 0.0f) << "module switched off";

    mParams.mOn = 1;
    mBench.Disconnect(0);
    mBench.RunBlock(mModule);
    for (int k = 0; k < 16; ++k)
        for (int l = 0; l < kControlLaneCount; ++l)
            EXPECT_EQ(mBench.Output(k)[l], 0.0f) << "no keyboard: output " << k;
}

TEST_F(KbdFollowTest, APitchThatIsNotANumberReadsTheFirstPoint)
{
    mBench.SetInput(0, std::numeric_limits<float>::quiet_NaN());
    mBench.RunBlock(mModule);
    EXPECT_EQ(mBench.Output(0)[kControlValueLane], -0.5f);
}
} // namespace
} // namespace Sylo
