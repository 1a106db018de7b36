/*
 * Tests the keyboard module's pitch, velocity, gate, bend and glide outputs by running it on a
 * bench block by block. KeyboardRig owns the bench, the keyboard and the program-inputs module,
 * fills every zone with a default word and connects every output before the first Init. Each Step
 * runs ProgInputs and then the keyboard, so the keyboard sees the bend of the same block, and then
 * reads a zone's pitch output as semitones. Tests change parameters, header flags or keyboard
 * state between steps and compare against values worked out from note, reference, scale and rate.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/Keyboard.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ProgInputs.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModuleCommon.h"
#include "tests/unit/voicedsp/VoiceDspRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace Sylo::VoiceDspTest
{
namespace
{
constexpr uint32_t kDefaultZoneWord = 0x01457F00u; // notes 0..127, reference 69, adds the bend
constexpr uint32_t kDefaultSlotBendWord = 0x05000000u; // bend on, 2 semitones

// Packs low into bits 0..7, high into 8..15 and reference into 16..23, then ORs in the flag bits;
// nothing masks the fields, so each must stay within 0..255. ZoneWord(48, 72, 60, false, false)
// gives 48 | 72 << 8 | 60 << 16.
uint32_t ZoneWord(int low, int high, int reference, bool addBend, bool softKnee)
{
    return static_cast<uint32_t>(low) | static_cast<uint32_t>(high) << 8 | static_cast<uint32_t>(reference) << 16
         | (addBend ? Keyboard::kZoneAddBendBit : 0u) | (softKnee ? Keyboard::kZoneSoftKneeBit : 0u);
}

// A keyboard and the program's inputs on one bench, run as the kernel runs them: the program pass
// (ProgInputs) before the voice pass (Keyboard) in every block.
struct KeyboardRig
{
    // mBench is declared before mParams and mInputParams, so it exists when the two references
    // into its live records are bound; reordering the members would bind them to an unbuilt bench.
    KeyboardRig()
        : mBench(std::make_unique<ModuleBench>(44100.0f)),
          mParams(mBench->LiveRecord<KeyboardParameters>(kModuleSlot_Keyboard)),
          mInputParams(mBench->LiveRecord<ProgInputsParameters>(kModuleSlot_ProgInputs)),
          mKeyboard(std::make_unique<Keyboard>()),
          mInputs(std::make_unique<ProgInputs>())
    {
        // Every zone starts from the default word, so a test only has to overwrite the zones it
        // checks.
        for (auto& zone : mParams.mZones)
            zone = {kDefaultZoneWord, 1.0f, 0.0037f};
        // With this bit ProgInputs takes its values from the record, which is why tests can drive
        // the bend by writing mPitchBend.
        mInputParams.mModeWord = ProgInputs::kTakeRecordValuesBit;
        mInputParams.mPitchBend = 0.0f;
        mBench->LiveRecord<MultiParameters>(kModuleSlot_Multi).mBendWord = kDefaultSlotBendWord;
        for (int port = 0; port < Keyboard::kOutputCount; ++port)
            mBench->ConnectOutput(port);
        for (int port = 0; port < ProgInputs::kOutputCount; ++port)
            mInputPorts.ConnectOutput(port);
        mInputs->Init(&mBench->Globals(), &mInputParams, 0);
        // No voice word by default; the legato test points this at a local word of its own.
        mKeyboard->mVoiceWord = nullptr;
        Start();
    }
    void Start() { mKeyboard->Init(&mBench->Globals(), &mParams, 0); }
    // The keep flag must be set before Init runs again, so the new Init keeps the glide state (see
    // the last test, where the glide starts from the earlier note).
    void StartKeepingState()
    {
        mKeyboard->mHeader.mKeepState = ModuleHeader::kKeepStateFlag;
        Start();
    }
    void NoteOn(int note, int velocity = 100)
    {
        mKeyboard->TakeNote(note, velocity);
        // Gate writes the gate output at once, before any block runs.
        mKeyboard->Gate(1.0f, &mBench->Ports().Outputs());
    }
    void SetGlide(bool on, int mode, float time)
    {
        ProgramHeaderParameters& header = mBench->ProgramHeader();
        // Overwrites all header flags, so each call sets both the glide switch and the mode.
        header.mFlags = (on ? Keyboard::kGlideOnBit : 0u) | static_cast<uint32_t>(mode) << Keyboard::kGlideModeShift;
        header.mGlideTime = time;
    }
    // One kernel block; the pitch of a zone in semitones.
    double Step(int zone = 0)
    {
        ModuleBench::Process(*mInputs, mInputPorts);
        mBench->RunBlock(*mKeyboard);
        return Semitones(zone);
    }
    // Pitch outputs carry semitones divided by 254; an output of 12/254 reads back as 12.0.
    double Semitones(int zone = 0) const { return mBench->Output(Keyboard::kFirstPitchOutput + zone)[kControlValueLane] * 254.0; }
    // Rounds to the nearest whole block count at the bench's sample rate.
    int BlocksFor(double seconds) const { return static_cast<int>(std::lround(seconds * mBench->SampleRate() / kKernelBlockSize)); }

    std::unique_ptr<ModuleBench> mBench;
    KeyboardParameters& mParams;
    ProgInputsParameters& mInputParams;
    std::unique_ptr<Keyboard> mKeyboard;
    std::unique_ptr<ProgInputs> mInputs;
    // ProgInputs has ports of its own; the keyboard uses the bench's ports.
    ModulePorts mInputPorts;
};

// --- Pitch per note --------------------------------------------------------------------------

TEST(KeyboardPitch, OutputPerNoteAndTransposition)
{
    struct Case
    {
        int mNote;
        int32_t mTransposition;
        double mSemitones;
    };
    // Pitch is taken relative to the default reference note 69 with transposition added: note 60
    // gives -9, note 69 transposed by -12 gives -12.
    for (const Case& c : {Case{69, 0, 0.0}, Case{81, 0, 12.0}, Case{57, 0, -12.0}, Case{60, 0, -9.0}, Case{69, 2, 2.0},
                          Case{69, -12, -12.0}, Case{0, 0, -69.0}, Case{127, 0, 58.0}})
    {
        KeyboardRig rig;
        rig.mBench->KernelSettings().mTransposition = c.mTransposition;
        rig.NoteOn(c.mNote);
        rig.Step();
        EXPECT_NEAR(rig.mBench->Output(1)[kControlValueLane], c.mSemitones / 254.0, 1e-6) << c.mNote;
    }
    KeyboardRig rig;
    rig.NoteOn(81);
    rig.Step();
    EXPECT_FLOAT_EQ(rig.mBench->Output(1)[kControlValueLane], 12.0f / 254.0f);
}

TEST(KeyboardPitch, NormalZonesHoldTheirLimitsAndScale)
{
    KeyboardRig rig;
    // Zone 1 spans 48..72 around 60 with scale 0.5: note 66 gives (66 - 60) x 0.5 = 3, and notes
    // outside the span are held at the limits, so 40 gives -6 and 100 gives 6.
    rig.mParams.mZones[1] = {ZoneWord(48, 72, 60, false, false), 0.5f, 0.0f};
    struct Case
    {
        int mNote;
        double mSemitones;
    };
    for (const Case& c : {Case{40, -6.0}, Case{48, -6.0}, Case{66, 3.0}, Case{72, 6.0}, Case{100, 6.0}})
    {
        rig.NoteOn(c.mNote);
        rig.Step();
        EXPECT_NEAR(rig.Semitones(1), c.mSemitones, 1e-4) << c.mNote;
    }
}

TEST(KeyboardPitch, SoftKneeZoneIsFlatInsideAndSmoothAtTheKnees)
{
    // Upper slope 2 x 0.75 - 1 = 0.5, lower slope 2 x 0.25 - 1 = -0.5.
    const KeyboardParameters::Zone zone = {ZoneWord(48, 72, 0, false, true), 0.75f, 0.25f};
    EXPECT_FLOAT_EQ(KeyboardZonePitch(zone, 60.0f), 0.0f);
    // Far below the flat span the zone still rises to 9 semitones, the same value as far above.
    EXPECT_FLOAT_EQ(KeyboardZonePitch(zone, 30.0f), 9.0f);
    EXPECT_FLOAT_EQ(KeyboardZonePitch(zone, 90.0f), 9.0f);
    for (float knee : {39.0f, 57.0f, 63.0f, 81.0f})
    {
        const float below = KeyboardZonePitch(zone, knee - 0.001f);
        const float above = KeyboardZonePitch(zone, knee + 0.001f);
        // Each knee is checked for continuity by sampling 0.001 on either side.
        EXPECT_NEAR(below, above, 1e-3f) << knee;
    }
    KeyboardRig rig;
    rig.mParams.mZones[2] = zone;
    rig.NoteOn(90);
    rig.Step();
    EXPECT_NEAR(rig.Semitones(2), 9.0, 1e-4);
}

TEST(KeyboardPitch, VelocityAndGates)
{
    KeyboardRig rig;
    // Zones 1 and 2 split the keys at 59/60, so note 64 opens the gate of zone 2 but not zone 1,
    // while zone 0, which covers all notes, opens as well.
    rig.mParams.mZones[1] = {ZoneWord(0, 59, 60, true, false), 1.0f, 0.0f};
    rig.mParams.mZones[2] = {ZoneWord(60, 127, 60, true, false), 1.0f, 0.0f};
    rig.NoteOn(64, 127);
    EXPECT_EQ(rig.mBench->Output(Keyboard::kGateOutput)[kControlValueLane], 1.0f) << "written at once";
    rig.Step();
    // Velocity 127 maps to 127 x 0.007874 - 0.5, about 0.5.
    EXPECT_NEAR(rig.mBench->Output(Keyboard::kVelocityOutput)[kControlValueLane], 127 * 0.007874 - 0.5, 1e-6);
    EXPECT_EQ(rig.mBench->Output(Keyboard::kGateOutput)[kControlValueLane], 1.0f);
    EXPECT_EQ(rig.mBench->Output(Keyboard::kFirstZoneGateOutput + 0)[kControlValueLane], 1.0f);
    EXPECT_EQ(rig.mBench->Output(Keyboard::kFirstZoneGateOutput + 1)[kControlValueLane], 0.0f);
    EXPECT_EQ(rig.mBench->Output(Keyboard::kFirstZoneGateOutput + 2)[kControlValueLane], 1.0f);
    EXPECT_TRUE(rig.mKeyboard->GateOpen());
    // Closing the gate without outputs changes only the keyboard's state; the listed ports read
    // zero after the next block.
    rig.mKeyboard->Gate(0.0f);
    EXPECT_FALSE(rig.mKeyboard->GateOpen());
    rig.Step();
    for (int port : {0, 6, 7, 8, 9})
        EXPECT_EQ(rig.mBench->Output(port)[kControlValueLane], 0.0f) << port;
}

// --- Bend --------------------------------------------------------------------------------------

TEST(KeyboardBend, FullBendUpGivesTwoSemitonesOnEveryZone)
{
    KeyboardRig rig;
    rig.mInputParams.mPitchBend = 0.5f; // the panel's 1.0
    rig.NoteOn(69);
    const double first = rig.Step();
    // After one block the bend has moved 0.15 of the way to its 2-semitone target, 0.3.
    EXPECT_NEAR(first, 2.0 * 0.15, 1e-5) << "the keyboard smooths the bend by 0.15 per block";
    for (int b = 0; b < 200; ++b)
        rig.Step();
    for (int zone = 0; zone < Keyboard::kZoneCount; ++zone)
        EXPECT_NEAR(rig.Semitones(zone), 2.0, 1e-4) << zone;
    EXPECT_FLOAT_EQ(rig.mBench->ProgramHeader().mBendOffset, 2.0f);
}

TEST(KeyboardBend, ZonesWithoutTheBendBitAndTheSlotSwitch)
{
    KeyboardRig rig;
    // Zone 3 loses its bend bit, so it stays at 0 while zone 0 follows the bend down to -2.
    rig.mParams.mZones[3].mZoneWord = ZoneWord(0, 127, 69, false, false);
    rig.mInputParams.mPitchBend = -0.5f;
    rig.NoteOn(69);
    for (int b = 0; b < 200; ++b)
        rig.Step();
    EXPECT_NEAR(rig.Semitones(0), -2.0, 1e-4);
    EXPECT_NEAR(rig.Semitones(3), 0.0, 1e-6);
    // Range 12 on the slot; then the slot's bend switched off.
    rig.mBench->LiveRecord<MultiParameters>(kModuleSlot_Multi).mBendWord = ProgInputs::kSlotBendOnBit | 12u << ProgInputs::kSlotBendRangeShift;
    for (int b = 0; b < 200; ++b)
        rig.Step();
    EXPECT_NEAR(rig.Semitones(0), -12.0, 1e-4);
    rig.mBench->LiveRecord<MultiParameters>(kModuleSlot_Multi).mBendWord = 12u << ProgInputs::kSlotBendRangeShift;
    for (int b = 0; b < 200; ++b)
        rig.Step();
    EXPECT_NEAR(rig.Semitones(0), 0.0, 1e-4);
}

TEST(KeyboardBend, LegatoVoicesAddTheSecondOffset)
{
    KeyboardRig rig;
    rig.mInputParams.mModeWord = 3; // bend mode 3: word 9 stays 0, word 8 is the slot's bend
    rig.NoteOn(69);
    uint32_t voiceWord = 0;
    // Process is called directly below, so ProgInputs does not run again; the only change between
    // the two runs is the legato bit in this word.
    rig.mKeyboard->mVoiceWord = &voiceWord;
    rig.mBench->ProgramHeader().mSecondBendOffset = 1.5f;
    for (int b = 0; b < 200; ++b)
    {
        rig.mKeyboard->Process(rig.mBench->Ports().Inputs(), rig.mBench->Ports().Outputs());
        rig.mBench->EndBlock();
    }
    EXPECT_NEAR(rig.Semitones(), 0.0, 1e-4);
    voiceWord = kVoiceWordLegatoBit;
    for (int b = 0; b < 200; ++b)
    {
        rig.mKeyboard->Process(rig.mBench->Ports().Inputs(), rig.mBench->Ports().Outputs());
        rig.mBench->EndBlock();
    }
    EXPECT_NEAR(rig.Semitones(), 1.5, 1e-4);
}

// --- Glide -------------------------------------------------------------------------------------

TEST(KeyboardGlide, OffJumpsAtOnce)
{
    KeyboardRig rig;
    rig.SetGlide(false, 0, 10.0f);
    rig.NoteOn(60);
    EXPECT_NEAR(rig.Step(), -9.0, 1e-4);
    rig.NoteOn(72);
    EXPECT_NEAR(rig.Step(), 3.0, 1e-4);
}

// Each time first settles on note 60 with glide off, then glides towards 72.
TEST(KeyboardGlide, ExponentialModeTimeConstant)
{
    for (float time : {0.0f, 2.0f, 10.0f})
    {
        KeyboardRig rig;
        rig.SetGlide(false, 0, time);
        rig.NoteOn(60);
        rig.Step();
        rig.SetGlide(true, 0, time);
        rig.NoteOn(72);
        // Each block keeps this fraction of the remaining distance: time 2 gives 1 - 1/7 = 6/7,
        // and time 0 keeps nothing, so the pitch jumps. The pitch then is 3 - 12 x keep^n,
        // starting from -9.
        const double keep = 1.0 - 1.0 / (3.0 * time + 1.0);
        for (int n = 1; n <= 100; ++n)
        {
            const double pitch = rig.Step();
            if (n == 1 || n == 10 || n == 31 || n == 100)
            {
                EXPECT_NEAR(pitch, 3.0 - 12.0 * std::pow(keep, n), 1e-3) << time << " block " << n;
            }
        }
    }
}

TEST(KeyboardGlide, LinearModeMovesAtItsRateWithoutPassing)
{
    KeyboardRig rig;
    rig.SetGlide(true, 1, 24.0f); // 24 semitones per second
    // Keeping state and setting mGlideNote to 60 makes the glide start from note 60 without
    // playing it.
    rig.StartKeepingState();
    rig.mKeyboard->mGlideNote = 60.0f;
    rig.NoteOn(72);
    const int quarter = rig.BlocksFor(0.25);
    double pitch = 0.0;
    for (int b = 0; b < quarter; ++b)
        pitch = rig.Step();
    // A quarter second at 24 semitones per second moves 6: from -9 (note 60) to -3.
    EXPECT_NEAR(pitch + 9.0, 6.0, 0.05);
    for (int b = 0; b < quarter * 3; ++b)
        pitch = rig.Step();
    // Another three quarters of a second would move 18, but the glide stops at 72, which is 3.
    EXPECT_NEAR(pitch, 3.0, 1e-5) << "arrives and stays";
    EXPECT_EQ(rig.mKeyboard->mGlideNote, 72.0f);
    rig.NoteOn(48);
    for (int b = 0; b < quarter; ++b)
        pitch = rig.Step();
    // Gliding down from 72 towards 48 for a quarter second gives 3 - 6 = -3.
    EXPECT_NEAR(pitch, 3.0 - 6.0, 0.05);
}

TEST(KeyboardGlide, SteppedModeMovesInWholeSemitonesAndArrivesOnTime)
{
    KeyboardRig rig;
    rig.SetGlide(true, 2, 50.0f); // arrives after 0.5 s
    rig.StartKeepingState();
    rig.mKeyboard->mGlideNote = 60.0f;
    // The output note is set as well, so the steps begin from 60.
    rig.mKeyboard->mOutputNote = 60.0f;
    rig.NoteOn(72);
    double previous = -9.0;
    int arrival = -1;
    for (int b = 1; b <= rig.BlocksFor(1.0); ++b)
    {
        const double pitch = rig.Step();
        EXPECT_NEAR(pitch, std::round(pitch), 1e-4) << "whole semitones";
        EXPECT_GE(pitch, previous - 1e-9);
        previous = pitch;
        if (arrival < 0 && std::fabs(pitch - 3.0) < 1e-4)
            arrival = b;
    }
    // Arrival must not be immediate, and it must come no later than one block past 0.5 s.
    EXPECT_GT(arrival, 1);
    EXPECT_LE(arrival, rig.BlocksFor(0.5) + 1);
    EXPECT_NEAR(previous, 3.0, 1e-4);
}

TEST(KeyboardGlide, FrozenModeKeepsTheNote)
{
    KeyboardRig rig;
    rig.NoteOn(60);
    rig.Step();
    // Mode 3 holds the pitch at note 60 (-9) even after note 72 is taken.
    rig.SetGlide(true, 3, 10.0f);
    rig.NoteOn(72);
    for (int b = 0; b < 100; ++b)
        EXPECT_NEAR(rig.Step(), -9.0, 1e-4);
}

TEST(KeyboardGlide, FreshStartPlaysItsOwnNoteAndKeepStateGlidesFromThePreviousNote)
{
    // A voice that has not played before has nothing to glide from: its first note starts at its
    // own pitch instead of gliding up from note -1 (about 8 Hz).
    KeyboardRig rig;
    rig.SetGlide(true, 0, 10.0f);
    rig.NoteOn(60);
    EXPECT_NEAR(rig.Step() + 69.0, 60.0, 1e-3);
    for (int b = 0; b < 1000; ++b)
        rig.Step();
    // The voice takes a new note on the same modules: the glide starts at 60.
    rig.StartKeepingState();
    rig.NoteOn(64);
    // With state kept, time 10 keeps 1 - 1/31 of the distance, so after one block the pitch has
    // moved 4/31 of the way from 60 towards 64.
    EXPECT_NEAR(rig.Step() + 69.0, 60.0 + 4.0 / 31.0, 1e-3);
}
} // namespace
} // namespace Sylo::VoiceDspTest
