/*
 * Drives a CVModulator on a ModuleBench. The rig fills a live parameter record with scale, offset,
 * bias and fade rate, connects output 0, and then calls Init with the bench globals and that
 * record. Each RunBlock processes one block, after which the value and depth lanes of output 0 are
 * read back. The tests cover how scale, offset, bias and the depth input combine, clamping of the
 * value to ±1, and the fade-in that a rising edge on input 2 restarts.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/CVModulator.h"
#include "tests/support/ModuleBench.h"

#include <gtest/gtest.h>

namespace Sylo
{
namespace
{
using TestSupport::ModuleBench;

struct CVModulatorRig
{
    // mParams refers into the bench's record, so mBench must be declared before it, as it is,
    // because members are initialised in declaration order. Init runs last, after the record holds
    // its defaults.
    CVModulatorRig() : mParams(mBench.LiveRecord<CVModulatorParameters>(kModuleSlot_CVModulator1))
    {
        mParams.mScale = 1.0f;
        mParams.mOffset = 0.5f;
        mParams.mBias = 0.5f;
        mParams.mFadeRate = 0.0f;
        mBench.ConnectOutput(0);
        mMod.Init(&mBench.Globals(), &mParams, 0);
    }
    float Value() const { return mBench.Output(0)[kControlValueLane]; }
    float Depth() const { return mBench.Output(0)[kControlDepthLane]; }

    ModuleBench mBench;
    CVModulatorParameters& mParams;
    CVModulator mMod{};
};

TEST(CVModulator, ScalesOffsetsAndClampsItsSignal)
{
    struct Case
    {
        const char* mName;
        float mScale, mOffset, mBias;
        int mSignalConnections;
        float mSignal;
        int mDepthConnections;
        float mDepthInput;
        float mValue, mDepth;
    };
    // The rows agree with an offset term of 2 × (offset − 0.5) × scale. For example, "unconnected"
    // gives 2 × 0.25 × 2 = 1.0, and "signal with offset" adds 0.2 to the signal's 0.3. "Clamped
    // high" works out to 4 × 0.5 = 2 and is held at 1.
    const Case cases[] = {
        // Without any connection: the offset alone, scaled.
        {"unconnected", 2.0f, 0.75f, 0.5f, 0, 0.0f, 0, 0.0f, 1.0f, 0.5f},
        {"unconnected, no offset", 1.0f, 0.5f, 0.5f, 0, 0.0f, 0, 0.0f, 0.0f, 0.5f},
        // Signal with the default depth of 1: (2 x 0.5 - 1 + 1) x scale x signal.
        {"signal", 1.0f, 0.5f, 0.5f, 1, 0.3f, 0, 0.0f, 0.3f, 0.5f},
        {"signal scaled", 0.5f, 0.5f, 0.5f, 1, 0.4f, 0, 0.0f, 0.2f, 0.25f},
        {"signal with bias", 1.0f, 0.5f, 1.0f, 1, 0.3f, 0, 0.0f, 0.6f, 0.5f},
        {"signal with offset", 1.0f, 0.6f, 0.5f, 1, 0.3f, 0, 0.0f, 0.5f, 0.5f},
        // Depth input replaces the 1: (2 bias - 1 + in1) x scale x in0.
        {"depth input", 1.0f, 0.5f, 0.5f, 1, 0.4f, 1, 0.25f, 0.1f, 0.125f},
        {"depth only", 1.0f, 0.5f, 0.5f, 0, 0.4f, 1, 0.25f, 0.0f, 0.125f},
        {"clamped high", 4.0f, 0.5f, 0.5f, 1, 0.5f, 0, 0.0f, 1.0f, 2.0f},
        {"clamped low", 4.0f, 0.5f, 0.5f, 1, -0.5f, 0, 0.0f, -1.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        CVModulatorRig rig;
        rig.mParams.mScale = c.mScale;
        rig.mParams.mOffset = c.mOffset;
        rig.mParams.mBias = c.mBias;
        rig.mBench.SetInput(0, c.mSignal, c.mSignalConnections);
        rig.mBench.SetInput(1, c.mDepthInput, c.mDepthConnections);
        rig.mBench.RunBlock(rig.mMod);
        EXPECT_NEAR(rig.Value(), c.mValue, 1e-6f) << c.mName;
        EXPECT_NEAR(rig.Depth(), c.mDepth, 1e-6f) << c.mName;
    }
}

TEST(CVModulator, RetriggerRestartsTheFadeIn)
{
    CVModulatorRig rig;
    // With a fade rate of 0.5, each block after the trigger closes half of the remaining gap to
    // the 0.8 signal: 0.4, 0.6, 0.7, 0.75.
    rig.mParams.mFadeRate = 0.5f;
    rig.mBench.SetInput(0, 0.8f);
    rig.mBench.SetInput(2, 1.0f); // trigger in the first block
    rig.mBench.RunBlock(rig.mMod);
    EXPECT_FLOAT_EQ(rig.Value(), 0.0f);
    rig.mBench.SetInput(2, 0.0f);
    const float expected[] = {0.4f, 0.6f, 0.7f, 0.75f};
    for (float e : expected)
    {
        rig.mBench.RunBlock(rig.mMod);
        EXPECT_NEAR(rig.Value(), e, 1e-6f);
    }
    // A held trigger does not restart; a new rising edge does.
    rig.mBench.SetInput(2, 1.0f);
    rig.mBench.RunBlock(rig.mMod);
    EXPECT_FLOAT_EQ(rig.Value(), 0.0f);
    // The trigger stays high here, so this block continues the fade instead of restarting it.
    rig.mBench.RunBlock(rig.mMod);
    EXPECT_NEAR(rig.Value(), 0.4f, 1e-6f);
}
} // namespace
} // namespace Sylo
