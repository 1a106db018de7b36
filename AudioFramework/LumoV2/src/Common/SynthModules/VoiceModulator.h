#pragma once
// The voice programmer (module kind 39, voice slot 8): eight boards of sixteen row values. When its
// voice starts a note the module chooses one enabled board by the playing mode and, for the rest of
// the note, puts that board's row values on its sixteen control outputs. The board cursor, the
// board of every voice and the number of voices on each board live in the shared parameter record,
// so the playing modes work across all voices of the program.
//
// The voice tells the module its state before each block (SetVoiceState): 5 when it starts a note,
// 7 when the note ends. Outputs 0-15: control values (rows 0-5 assignable, 6-11 the second
// connections of some destinations, 12-15 unused).
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleIo.h"
#include "AudioFramework/generated/SyloModulePoolTable.h"

#include <cstdint>

namespace Sylo
{
struct VoiceModulator
{
    static constexpr int kOutputCount = 16;
    static constexpr int kNoBoard = -1;
    static constexpr int kVoiceCount = 32;

    // Playing modes (word 133).
    enum PlayingMode : int32_t
    {
        kModeForward = 0,        // "FWD"
        kModeBackward = 1,       // "BWD"
        kModeForwardBackward = 2, // "FWD BWD"
        kModeReassign = 3,       // "REASSIGN"
        kModeForwardRetrig = 4,  // "FWD RETRIG"
        kModeRandom = 5,         // "RANDOM"
    };

    // Voice states that the module acts on.
    static constexpr int kStateNoteStart = 5;
    static constexpr int kStateNoteEnd = 7;

    // Cursor word (word 158): bits 0-15 the cursor (signed, -1 none), bits 16-30 the last chosen
    // board, bit 31 the direction of "FWD BWD" (set: moving up).
    static constexpr uint32_t kCursorMask = 0xFFFFu;
    static constexpr int kLastBoardShift = 16;
    static constexpr uint32_t kLastBoardMask = 0x7FFFu << kLastBoardShift;
    static constexpr uint32_t kDirectionUpBit = 1u << 31;

    // The program slot number the board message names (the product has one program).
    static constexpr uint16_t kProgramSlotNumber = 1;

    ModuleHeader mHeader;
    int32_t mBoard;        // board chosen for the current note, -1 none
    int32_t mVoiceState;   // as last told by the voice
    int32_t mLastState;    // the state of the previous block, to see a note start once

    void Init(KernelGlobals* globals, VoiceModulatorParameters* parameters, int instance);
    void SetVoiceState(int state) { mVoiceState = state; }
    void Process(const ModuleInputs& inputs, ModuleOutputs& outputs);

    // The board choice of one note start on the shared record (steps 1-3 of a note start): the
    // chosen board or -1. Posts the board message through the globals' messenger when a board is
    // chosen; a message that cannot be had is dropped.
    static int StartNote(VoiceModulatorParameters& parameters, KernelGlobals* globals, int voice);
    // Gives the voice's board back (note end): its count falls and the voice's entry becomes -1.
    static void EndNote(VoiceModulatorParameters& parameters, int voice);
    // Step 1 alone: the board that the playing mode chooses next (moves the cursor), or -1. An
    // invalid mode raises the kernel error (0, 0) and gives -1.
    static int ChooseBoard(VoiceModulatorParameters& parameters, KernelGlobals* globals);
    // The process-wide generator of "RANDOM", seeded from the clock when the process starts.
    static void SeedRandom(uint32_t seed);
};
static_assert(sizeof(VoiceModulator) <= kModulePoolRecordBytes[7], "voice modulator fits its pool element");
} // namespace Sylo
