/*
 * Checks ProgInputs: the smoothing of its control outputs towards the parameter record, the slot
 * bend and bend modes written into the program header, and the touch and release event machine.
 * ModeWord packs bend mode, touch mode, release mode, bend range and two flags into the record's
 * mode word using the shifts and bits ProgInputs defines. The rig sets the take-record bit and a
 * Multi bend word, connects every output and initialises the module once; tests then call Event
 * directly and run blocks to read outputs, header offsets and the module's event fields.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/ProgInputs.h"
#include "tests/unit/voicedsp/VoiceDspRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace Sylo::VoiceDspTest
{
namespace
{
uint32_t ModeWord(uint32_t bendMode, uint32_t touchMode, uint32_t releaseMode, uint32_t range, bool round, bool takeRecord)
{
    // The bend mode sits unshifted in the low bits; each field must fit below the next field's
    // shift or it spills into it.
    return bendMode | touchMode << ProgInputs::kTouchModeShift | releaseMode << ProgInputs::kReleaseModeShift
         | range << ProgInputs::kBendRangeShift | (round ? ProgInputs::kRoundBendBit : 0u)
         | (takeRecord ? ProgInputs::kTakeRecordValuesBit : 0u);
}

struct ProgInputsRig
{
    ProgInputsRig()
        : mBench(std::make_unique<ModuleBench>(44100.0f)),
          mParams(mBench->LiveRecord<ProgInputsParameters>(kModuleSlot_ProgInputs)),
          mInputs(std::make_unique<ProgInputs>())
    {
        mParams.mModeWord = ProgInputs::kTakeRecordValuesBit;
        // The slot bend depends on this word; the slot bend test replaces it to change the range.
        mBench->LiveRecord<MultiParameters>(kModuleSlot_Multi).mBendWord = 0x05000000u;
        // Every output is connected, since tests read ports up to kOutputCount - 1.
        for (int port = 0; port < ProgInputs::kOutputCount; ++port)
            mBench->ConnectOutput(port);
        mInputs->Init(&mBench->Globals(), &mParams, 0);
    }
    void Steps(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            mBench->RunBlock(*mInputs);
    }
    float Out(int port) const { return mBench->Output(port)[kControlValueLane]; }
    ProgramHeaderParameters& Header() { return mBench->ProgramHeader(); }

    std::unique_ptr<ModuleBench> mBench;
    ProgInputsParameters& mParams;
    std::unique_ptr<ProgInputs> mInputs;
};

TEST(ProgInputsControls, StartLowAndSmoothTowardsTheRecord)
{
    ProgInputsRig rig;
    rig.mParams.mModeWord = ProgInputs::kTakeRecordValuesBit | 5u; // a bend mode that writes nothing
    rig.mParams.mModWheel = 0.3f;
    rig.mParams.mAftertouch = 0.1f;
    rig.mParams.mSpareControl = -0.2f;
    rig.Steps(1);
    // Outputs start at -0.5 and move a tenth of the remaining distance per block: -0.5 + 0.1 x
    // (0.3 + 0.5) = -0.42 for the mod wheel.
    EXPECT_NEAR(rig.Out(ProgInputs::kModWheel), -0.5f + 0.8f * 0.1f, 1e-6f);
    EXPECT_NEAR(rig.Out(ProgInputs::kAftertouch), -0.5f + 0.6f * 0.1f, 1e-6f);
    EXPECT_EQ(rig.Out(4), -0.5f) << "output 4 keeps its start value";
    rig.Steps(9);
    // After ten blocks 0.8 x 0.9^10 = 0.279 of the distance remains, so 0.3 - 0.279 = 0.021.
    EXPECT_NEAR(rig.Out(ProgInputs::kModWheel), 0.3 - 0.8 * std::pow(0.9, 10), 1e-5);
    // The spare starts 0.3 below its target of -0.2.
    EXPECT_NEAR(rig.Out(ProgInputs::kSpare), -0.2 - 0.3 * std::pow(0.9, 10), 1e-5);
    rig.Steps(300);
    EXPECT_NEAR(rig.Out(ProgInputs::kModWheel), 0.3f, 1e-5f);
}

TEST(ProgInputsControls, WithoutTheTakeBitTheRecordIsIgnored)
{
    ProgInputsRig rig;
    rig.mParams.mModWheel = 0.3f;
    rig.mParams.mPitchBend = 0.25f;
    rig.Steps(300);
    // Without the take bit the outputs hold the earlier record values although the record then
    // changes.
    rig.mParams.mModeWord = 0;
    rig.mParams.mModWheel = -0.4f;
    rig.mParams.mPitchBend = -0.5f;
    rig.Steps(300);
    EXPECT_NEAR(rig.Out(ProgInputs::kModWheel), 0.3f, 1e-5f);
    EXPECT_NEAR(rig.Out(ProgInputs::kBend), 0.25f, 1e-5f);
    // Values from the kernel take their place.
    rig.mInputs->SetRawValue(ProgInputs::kModWheel, 0.1f);
    rig.Steps(300);
    EXPECT_NEAR(rig.Out(ProgInputs::kModWheel), 0.1f, 1e-5f);
}

TEST(ProgInputsBend, SlotBendFromTheRawValueAndItsRange)
{
    ProgInputsRig rig;
    rig.mParams.mPitchBend = 0.5f;
    rig.Steps(1);
    EXPECT_FLOAT_EQ(rig.Header().mBendOffset, 2.0f) << "the slot bend is not smoothed here";
    EXPECT_FLOAT_EQ(rig.Header().mSecondBendOffset, 0.0f);
    // Output 4 carries kNoValue when the bend mode does not write it.
    EXPECT_EQ(rig.Out(4), ProgInputs::kNoValue);
    // The on bit with range 7 in the slot range field: -0.25 x 7 x 2 = -3.5.
    rig.mBench->LiveRecord<MultiParameters>(kModuleSlot_Multi).mBendWord = ProgInputs::kSlotBendOnBit | 7u << ProgInputs::kSlotBendRangeShift;
    rig.mParams.mPitchBend = -0.25f;
    rig.Steps(1);
    EXPECT_FLOAT_EQ(rig.Header().mBendOffset, -3.5f);
}

// The event machine feeds the event value; each bend mode uses it in its own way.
TEST(ProgInputsBend, EventValueByBendMode)
{
    struct Case
    {
        uint32_t mBendMode;
        bool mRound;
        float mExpectedBendOffset;
        float mExpectedSecondBendOffset;
        float mOutput4;
    };
    // Range 12, event value 1.04 x 0.25 = 0.26; slot bend 0.
    const Case cases[] = {
        {0, false, 12.0f * 0.26f * 2.0f, 0.0f, ProgInputs::kNoValue},
        {0, true, 6.0f, 0.0f, ProgInputs::kNoValue},
        {1, false, 0.0f, 0.0f, 0.26f},
        {2, false, 0.0f, 0.26f * 24.0f, ProgInputs::kNoValue},
        {3, false, 0.0f, 0.0f, ProgInputs::kNoValue},
    };
    // Mode 0 writes twice range x value, 6.24, or 6 when rounding; mode 1 sends the value to
    // output 4; mode 2 writes range x 2 x value to the second offset; mode 3 writes none of the
    // three.
    for (const Case& c : cases)
    {
        ProgInputsRig rig;
        rig.mParams.mModeWord = ModeWord(c.mBendMode, 0, 0, 12, c.mRound, true);
        rig.mInputs->Event(ProgInputs::kEventTouch, 0.8f);
        rig.mInputs->Event(ProgInputs::kEventValue, 0.25f);
        // 300 blocks let output 4 settle.
        rig.Steps(300);
        EXPECT_NEAR(rig.Header().mBendOffset, c.mExpectedBendOffset, 1e-4f) << c.mBendMode;
        EXPECT_NEAR(rig.Header().mSecondBendOffset, c.mExpectedSecondBendOffset, 1e-4f) << c.mBendMode;
        EXPECT_NEAR(rig.Out(4), c.mOutput4, 1e-5f) << c.mBendMode;
    }
}

// --- The event machine ---------------------------------------------------------------------------

TEST(ProgInputsEvents, ReleaseModes)
{
    struct Case
    {
        uint32_t mReleaseMode;
        double mSeconds;     // return time, 0: none
        float mAfterRelease; // value right after the release
    };
    // Mode 0 drops to 0 at release, modes 1 and 2 return to 0 over 0.18 s and 0.5 s, and mode 3
    // holds the value.
    for (const Case& c : {Case{0, 0.0, 0.0f}, Case{1, 0.18, 0.4f}, Case{2, 0.5, 0.4f}, Case{3, 0.0, 0.4f}})
    {
        ProgInputsRig rig;
        rig.mParams.mModeWord = ModeWord(0, 0, c.mReleaseMode, 12, false, true);
        rig.mInputs->Event(ProgInputs::kEventTouch, 1.0f);
        // Sent divided by 1.04 so that the scaled event value is 0.4.
        rig.mInputs->Event(ProgInputs::kEventValue, 0.4f / 1.04f);
        rig.mInputs->Event(ProgInputs::kEventTouch, 0.0f);
        EXPECT_NEAR(rig.mInputs->mEventValue, c.mAfterRelease, 1e-6f) << c.mReleaseMode;
        // mFlagByte reads 2 after a release in every mode.
        EXPECT_EQ(rig.mInputs->mFlagByte, 2);
        if (c.mSeconds == 0.0)
        {
            EXPECT_EQ(rig.mInputs->mEventState, ProgInputs::kReleased);
            continue;
        }
        EXPECT_EQ(rig.mInputs->mEventState, ProgInputs::kReturning);
        // Return steps, one per block: half way the curvature-3 curve has covered 82%.
        const int blocks = static_cast<int>(std::lround(c.mSeconds * 44100.0 / 32.0));
        for (int b = 0; b < blocks / 2; ++b)
            rig.mInputs->Event(ProgInputs::kEventStep, 0.0f);
        const double covered = (1.0 - std::exp(-1.5)) / (1.0 - std::exp(-3.0));
        EXPECT_NEAR(rig.mInputs->mEventValue, 0.4 * (1.0 - covered), 0.01) << c.mReleaseMode;
        int steps = blocks / 2;
        // The 10 x blocks cap ends the loop if the state never leaves kReturning.
        while (rig.mInputs->mEventState == ProgInputs::kReturning && steps < 10 * blocks)
        {
            rig.mInputs->Event(ProgInputs::kEventStep, 0.0f);
            ++steps;
        }
        // The return must end within two steps of its nominal length, exactly at 0.
        EXPECT_NEAR(steps, blocks, 2) << c.mReleaseMode;
        EXPECT_EQ(rig.mInputs->mEventValue, 0.0f);
        EXPECT_EQ(rig.mInputs->mEventState, ProgInputs::kReleased);
    }
}

TEST(ProgInputsEvents, TouchModeOneCapturesAnOffset)
{
    ProgInputsRig rig;
    rig.mParams.mModeWord = ModeWord(2, 1, 0, 12, false, true);
    EXPECT_EQ(rig.mInputs->mEventState, ProgInputs::kReleased);
    rig.mInputs->Event(ProgInputs::kEventTouch, 0.8f);
    // In touch mode 1 a touch waits for the first value before going active.
    EXPECT_EQ(rig.mInputs->mEventState, ProgInputs::kWaitingForOffset);
    rig.mInputs->Event(ProgInputs::kEventValue, 0.3f);
    EXPECT_EQ(rig.mInputs->mEventState, ProgInputs::kActive);
    EXPECT_EQ(rig.mInputs->mEventValue, 0.0f) << "the first value is the reference";
    EXPECT_EQ(rig.mInputs->mFlagByte, 1);
    rig.mInputs->Event(ProgInputs::kEventValue, 0.4f);
    // Later values are scaled by 1.04 and measured from the reference: 0.416 - 0.312 = 0.104.
    EXPECT_NEAR(rig.mInputs->mEventValue, 1.04f * 0.4f - 1.04f * 0.3f, 1e-6f);
    rig.mInputs->Event(ProgInputs::kEventValue, 0.9f);
    // 0.9 x 1.04 is above 0.5, so the result is 0.5 - 0.312 = 0.188.
    EXPECT_NEAR(rig.mInputs->mEventValue, 0.5f - 1.04f * 0.3f, 1e-6f) << "clamped to 0.5 before the offset";
    // Released, touched again, then released before a value: back to released with no offset.
    rig.mInputs->Event(ProgInputs::kEventTouch, 0.0f);
    rig.mInputs->Event(ProgInputs::kEventTouch, 0.5f);
    EXPECT_EQ(rig.mInputs->mEventState, ProgInputs::kWaitingForOffset);
    rig.mInputs->Event(ProgInputs::kEventTouch, 0.0f);
    // A release while still waiting clears the offset and the flag as well as the state.
    EXPECT_EQ(rig.mInputs->mEventState, ProgInputs::kReleased);
    EXPECT_EQ(rig.mInputs->mOffset, 0.0f);
    EXPECT_EQ(rig.mInputs->mFlagByte, 0);
}

TEST(ProgInputsEvents, TouchDuringTheReturn)
{
    for (uint32_t touchMode : {0u, 1u})
    {
        ProgInputsRig rig;
        rig.mParams.mModeWord = ModeWord(0, touchMode, 1, 12, false, true);
        rig.mInputs->Event(ProgInputs::kEventTouch, 1.0f);
        // In touch mode 1 the first value only sets the reference, so 0.3 is the deflection in
        // both modes.
        if (touchMode == 1)
            rig.mInputs->Event(ProgInputs::kEventValue, 0.0f);
        rig.mInputs->Event(ProgInputs::kEventValue, 0.3f);
        rig.mInputs->Event(ProgInputs::kEventTouch, 0.0f);
        // One step confirms the release started a return instead of dropping to 0.
        rig.mInputs->Event(ProgInputs::kEventStep, 0.0f);
        ASSERT_EQ(rig.mInputs->mEventState, ProgInputs::kReturning);
        rig.mInputs->Event(ProgInputs::kEventTouch, 1.0f);
        // A new touch ends the return: touch mode 0 goes straight to active, touch mode 1 waits
        // for a new reference.
        EXPECT_EQ(rig.mInputs->mEventState, touchMode == 1 ? ProgInputs::kWaitingForOffset : ProgInputs::kActive);
    }
}
} // namespace
} // namespace Sylo::VoiceDspTest
