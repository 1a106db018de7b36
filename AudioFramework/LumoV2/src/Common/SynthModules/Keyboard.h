#pragma once
// The voice's keyboard (module kind 2, voice slot 0): the gate, the velocity and four key-zone
// pitch outputs with glide in its modes, pitch bend and transposition. Pitch outputs are in units
// of 254 semitones (note 69 with no bend and no transposition gives 0).
//
// Outputs: 0 gate; 1-4 zone pitch; 5 velocity (velocity x 0.007874 - 0.5); 6-9 zone gates.
// The voice calls TakeNote when it takes a note and Gate on note on and off.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleIo.h"
#include "AudioFramework/generated/SyloModulePoolTable.h"

#include <cstdint>

namespace Sylo
{
struct Keyboard
{
    static constexpr int kZoneCount = 4;
    // Ports as connections name them.
    enum Output : int
    {
        kOutputGate = 0,
        kOutputFirstZonePitch = 1, // 1-4
        kOutputVelocity = 5,
        kOutputFirstZoneGate = 6,  // 6-9
    };
    static constexpr int kOutputCount = 10;
    static constexpr int kGateOutput = 0;
    static constexpr int kFirstPitchOutput = 1;
    static constexpr int kVelocityOutput = 5;
    static constexpr int kFirstZoneGateOutput = 6;
    static constexpr float kFreshGlideNote = -1.0f;

    // ProgramHeader word 4: glide on and the glide mode.
    static constexpr uint32_t kGlideOnBit = 1u << 20;
    static constexpr int kGlideModeShift = 25;
    static constexpr uint32_t kGlideModeMask = 3u << kGlideModeShift;

    // Zone word: bits 0-7 low note, 8-15 high note, 16-23 reference note, 24 add bend, 25 soft knee.
    static constexpr uint32_t kZoneAddBendBit = 1u << 24;
    static constexpr uint32_t kZoneSoftKneeBit = 1u << 25;

    ModuleHeader mHeader;
    const uint32_t* mVoiceWord;   // the voice's word (its legato flag adds the second bend); may be null
    float mTargetNote;            // n_t, set when the voice takes a note
    float mGlideNote;             // n_c, the note that sounds
    float mOutputNote;            // n_o, the continuous glide position of the stepped mode
    float mGlideElapsed;          // t_e of the stepped mode
    float mBend;                  // smoothed pitch bend, semitones
    float mVelocity;              // 0..127
    float mGate;                  // the gate value of the last Gate call
    float mZoneGates[kZoneCount];
    RateCoefficient mBendSmoothing;
    RateCoefficient mGlideSmoothing;

    // Called when a voice takes the module. A fresh start (keep-state flag clear) leaves the glide
    // unset (-1) with no bend; a keep-state start keeps both.
    void Init(KernelGlobals* globals, KeyboardParameters* parameters, int instance);
    // The voice's note and velocity (0..127); the stepped glide restarts its clock. An unset glide
    // starts at the note the keyboard played last on any voice (the kernel's globals keep it),
    // or at the note itself when none was played yet.
    void TakeNote(int note, int velocity);
    // Note on (a positive value) or off (0): the gate output and the gates of the zones that hold
    // the target note take the value. Written into `outputs` when given, and again every block.
    void Gate(float value, ModuleOutputs* outputs = nullptr);
    // What the module keeps when it is released: no gate, no zone gate.
    void Release();
    bool GateOpen() const { return mGate > 0.0f; }
    void Process(const ModuleInputs& inputs, ModuleOutputs& outputs);
};
static_assert(sizeof(Keyboard) <= kModulePoolRecordBytes[2], "keyboard fits its pool element");

// One zone's pitch in semitones (before the bend) for a note value n.
float KeyboardZonePitch(const KeyboardParameters::Zone& zone, float note);
} // namespace Sylo
